// vidkind: reports the display adapter as its exit code, 0 to 10, for a batch file to test. Without
// arguments it also shows its instructions, which list the type numbers, and the type it detected;
// with any argument other than "!" it works silently. "!" shows the general information screen and
// ends with exit code 0.
#include <string>

#include "vidkind/vidkind.h"

#include "common/platform/platform.h"
#include "common/program_frame.h"
#include "common/text_screen.h"

namespace vidkind {
namespace {

// The adapter types, by number.
const char* const kTypeNames[] = {
    "Monochrome or unknown", "CGA",           "MCGA", "EGA",     "EGA 64", "EGA Monochrome", "Reserved",
    "Hercules Monochrome",   "AT&T 400 line", "VGA",  "3270 PC",
};

constexpr char kUsageLine[] = "Usage: vidkind [!]";

void WriteLine(const std::string& text) {
  text_screen::Write(text);
  text_screen::LineEnd();
}

// The banner, the type list and the type detected; unlike the other programs' instructions these
// do not end the program.
void ShowVidkindInstructions(int type) {
  program_frame::ShowBanner();
  text_screen::WriteCentredLine(kUsageLine);
  text_screen::HighlightOff();
  text_screen::LineEnd();
  WriteLine("Determines the screen type in use and sets the error return code matching");
  WriteLine("one of the following:");
  for (int number = 0; number <= 10; ++number) {
    const std::string digits = std::to_string(number);
    WriteLine(std::string(26 - digits.size(), ' ') + digits + " - " + kTypeNames[number]);
  }
  WriteLine("");
  WriteLine("! - Display general program and Pelko information.");
  WriteLine("Enter any parameter other than ! to remove these instructions.");
  WriteLine("");
  text_screen::HighlightOn();
  text_screen::Write("Type detected was " + std::to_string(type));
  text_screen::NormalVideo();
  text_screen::LineEnd();
}

void Run() {
  if (platform::Argument(1) == "!") program_frame::ShowGeneralInformation();
  int type = platform::DetectDisplayAdapter();
  if (type < 0) type = 0;
  if (platform::ArgumentCount() == 0) {
    ShowVidkindInstructions(type);
    platform::ExitWithCode(program_frame::InstructionsExitCode(type));
  }
  platform::ExitWithCode(type);
}

}  // namespace

const program_frame::Program kProgram = {
    .texts =
        {
            .bannerText = "Vidkind (v1.3 1/12/92) (c) 1992 Pelko Software Limited",
            .usageLine = kUsageLine,
            .helpLines = {},
            .lineEndsAfterBanner = 1,
        },
    .moduleStarts = {},
    .run = Run,
};

}  // namespace vidkind
