// exitset: ends at once with the exit code its first argument gives (the first run of digits in it,
// modulo 256; 255 when there is none), so that a batch file can set its ErrorLevel. With no argument
// it shows its instructions (exit code 1); "!" shows the general information screen (exit code 0).
#include "exitset/exitset.h"

#include "common/platform/platform.h"
#include "common/program_frame.h"
#include "common/text_helpers.h"

namespace exitset {
namespace {

void Run() {
  if (platform::ArgumentCount() < 1) program_frame::ShowInstructions();
  const std::string argument = text_helpers::ShortText(platform::Argument(1));
  if (argument == "!") program_frame::ShowGeneralInformation();
  platform::ExitWithCode(text_helpers::DigitsInText(argument) & 0xFF);
}

}  // namespace

const program_frame::Program kProgram = {
    .texts =
        {
            .bannerText = "Exitset (v1.3 1/12/92) Copyright (c) 1992 Pelko Software Ltd",
            .usageLine = "Usage: exitset n [!]",
            .helpLines = {"Sets the return code or batch file \"ErrorLevel\" to \"n\", where 0 <=n<= 255.",
                          "! - Display general program and Pelko information."},
            .emptyRowAfterHelp = true,
        },
    .moduleStarts = {},
    .run = Run,
};

}  // namespace exitset
