#include "common/program_frame.h"

#include <cstring>

#include "common/platform/code_page.h"
#include "common/platform/platform.h"
#include "common/text_helpers.h"
#include "common/text_screen.h"

namespace program_frame {
namespace {

// Points into the Program given to StartProgram and owns nothing, so that Program must stay alive
// as long as screens are shown.
const ProgramTexts* texts = nullptr;
// The instructions were asked for with --help.
bool helpAsked = false;

const ProgramTexts& Texts() {
  // Before StartProgram has run, the screens get empty texts instead of a null pointer.
  static const ProgramTexts none;
  return texts != nullptr ? *texts : none;
}

// The general information screen below its title; an empty string is an empty row.
const char* const kGeneralInformation[] = {
    "",
    "This program is one of many from the Pelko range developed over several",
    "years to \"fill the holes\" left by MS-DOS and other utilities. All have been",
    "carefully designed to minimise memory usage, disk I/O and provide a consistent",
    "command line interface.",
    "",
    "If you like this program and use it, please send your name and address, your",
    "preferred diskette size and format and a donation (in dollars or pounds, to",
    "cover postage and handling). In return you will receive printed documentation,",
    "free updates and information on this and other Pelko products. Send to....",
    "",
    "   Pelko Software",
    "   14 Nowhere Lane, Fictional Town",
    "   Imaginary County ZZ9 9ZZ, England",
    "   Telephone 0000 000000",
    "",
    "Bug reports, suggestions for enhancements or new programs most welcome.",
    "MS-DOS, MS-Windows and UNIX environments catered for.",
    "",
    "This program may be passed on to others and used free of charge, but it",
    "must not be modified in any way. It is provided as it is and you use it",
    "entirely at your own risk.",
};

}  // namespace

void StartProgram(const Program& program) {
  // The instructions that --help asks for are plain lines of standard output, for a pager or a file.
  platform::StartConsole(helpAsked ? platform::ConsoleTarget::StandardOutput : platform::ConsoleTarget::Device);
  if (program.withFrame) {
    ResetErrorSignal();
    SignalAsBell = false;
    text_screen::InitTextScreen();
  }
  for (void (*start)() : program.moduleStarts) start();
  texts = &program.texts;
}

void Main(int argc, char** argv, const Program& program, const char* name) {
  // A Linux program's habits; the Windows host reads its command line itself, and there the programs
  // keep their own arguments only.
#ifdef _WIN32
  const bool linuxHabits = false;
#else
  // With argc at 2, argv[1] exists and the comparisons below can read it; beside other arguments
  // --help is passed on as it is.
  const bool linuxHabits = argc == 2;
#endif
  const bool versionAsked = linuxHabits && std::strcmp(argv[1], "--version") == 0;
  // The array stays valid for a host that keeps it, since Main never returns. Without a help
  // argument its second entry is null and ends the list, which fits an argc of 1.
  char* helpArguments[] = {argv[0], const_cast<char*>(program.helpArgument), nullptr};
  if (linuxHabits && std::strcmp(argv[1], "--help") == 0) {
    helpAsked = true;
    argc = program.helpArgument != nullptr ? 2 : 1;
    argv = helpArguments;
  }
  // Comes after the swap above, so that the host gets the help argument and not --help itself.
  platform::StartHost(argc, argv);
  StartProgram(program);
  if (versionAsked) {
    // A line of standard output, ended as all the programs end theirs.
    platform::StandardWrite(std::string(name) + " (dosutils) " DOSUTILS_VERSION "\r\n");
    platform::ExitWithCode(0);
  }
  program.run();
  platform::ExitWithCode(0);
}

int InstructionsExitCode(int usual) { return helpAsked ? 0 : usual; }

uint16_t BannerWidth() {
  int length = 0;
  for (char c : Texts().bannerText)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++length;
  // Two box sides and one blank inside each: a text of 20 characters gives a box 24 wide.
  return static_cast<uint16_t>(length + 4);
}

void ShowBanner() {
  text_screen::HighlightOn();
  text_screen::DrawDoubleSidedBox(0, static_cast<int16_t>(platform::CursorRow()), static_cast<int16_t>(BannerWidth()),
                                  3);
  // The box leaves the cursor on its bottom row, so one row up is the middle row, where the text
  // goes.
  platform::MoveCursor(platform::CursorColumn(), platform::CursorRow() - 1);
  text_screen::WriteCentredLine(Texts().bannerText);
  // The first line end only reaches the box's bottom row; it takes the second to get below it.
  for (int i = 0; i < Texts().lineEndsAfterBanner; ++i) text_screen::LineEnd();
}

void ShowInstructions() {
  const ProgramTexts& t = Texts();
  ShowBanner();
  text_screen::WriteCentredLine(t.usageLine);
  text_screen::HighlightOff();
  text_screen::LineEnd();
  for (size_t i = 0; i < t.helpLines.size(); ++i) {
    text_screen::Write(t.helpLines[i]);
    if (i + 1 == t.helpLines.size()) text_screen::NormalVideo();
    text_screen::LineEnd();
  }
  // The loop resets the attribute at the last help line; without help lines it never runs, so that
  // is done here.
  if (t.helpLines.empty()) text_screen::NormalVideo();
  if (t.emptyRowAfterHelp) text_screen::LineEnd();
  platform::ExitWithCode(InstructionsExitCode(1));
}

void ReportError(const std::string& message) {
  text_screen::HighlightOn();
  ErrorSignal();
  // A message quotes outside text (an argument, a name), which shows every control as its glyph so
  // that it can never overwrite its own line; the messages' own words hold no control.
  text_screen::Write("Error: " + platform::ShownName(text_helpers::ShortText(message)));
  text_screen::LineEnd();
  ShowInstructions();
}

void ShowGeneralInformation() {
  text_screen::HighlightOff();
  platform::ClearWindow();
  text_screen::WriteCentredLine("- GENERAL INFORMATION -");
  for (const char* row : kGeneralInformation) {
    text_screen::Write(row);
    text_screen::LineEnd();
  }
  text_screen::NormalVideo();
  platform::ExitWithCode(0);
}

void ErrorSignal() {
  // The counter is an int, so a SignalCount of 255 still ends the loop; a count of 0 gives no
  // signal.
  for (int i = 1; i <= SignalCount; ++i) {
    if (SignalAsBell) {
      text_screen::Write("\a");
      continue;
    }
    platform::Tone(SignalFrequency);
    platform::Pause(SignalDuration * 10);
    platform::Silence();
    // The gap lies between tones only: a count of 3 pauses twice, 100 ms each by default.
    if (i < SignalCount) platform::Pause(SignalGap * 10);
  }
  ResetErrorSignal();
}

void ResetErrorSignal() {
  SignalFrequency = 900;
  SignalDuration = 30;
  SignalCount = 1;
  SignalGap = 10;
}

}  // namespace program_frame
