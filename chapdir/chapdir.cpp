// chapdir: makes the current directory the one Ventura Publisher loads chapters, text and pictures
// from and saves them to. It reads the 1532-byte default information file def_vp.inf from the
// directory given on its command line, puts the current directory into eleven fields and writes
// the result as that directory's vp.inf; every other byte is copied. The new vp.inf is written to
// a temporary file beside it and renamed over the old one only once it is whole, so a failure never
// leaves a damaged one. Exit codes: 0 on success (nothing is shown), 1 after the instructions or an
// error report, 0 after the general information screen ("/!"), and the failure's code when writing
// the new file fails.
#include "chapdir/chapdir.h"

#include <string>
#include <string_view>

#include "common/io_error_text.h"
#include "common/platform/code_page.h"
#include "common/platform/files.h"
#include "common/platform/host.h"
#include "common/platform/platform.h"
#include "common/program_frame.h"

namespace chapdir {
namespace {

constexpr uint16_t kRecordSize = 1532;
constexpr uint8_t kPathNotFound = 3;

std::string Path;
uint8_t VpInfRecord[kRecordSize];

[[noreturn]] void ReportFileError(const std::string& fileName) {
  program_frame::ReportError(io_error_text::IoErrorCodeText() + " - " + platform::ShownName(fileName));
}

void ReadDefaults(const std::string& inputName) {
  platform::RecordFile input;
  input.Assign(inputName);
  // A FIFO would hold the program, a device give any bytes.
  input.AcceptOnlyRegularFile();
  if (!io_error_text::OpenRecordFile(input, kRecordSize)) {
    // Where the command line makes a final backslash before a closing quote a quote of the path, a
    // path that ends in a quote is most likely one typed that way.
    if (!Path.empty() && Path.back() == '"' && platform::HostBackslashQuotesAQuote())
      program_frame::ReportError(io_error_text::IoErrorCodeText() + " (it ends in a quote: end it with \\\\) - " +
                                 platform::ShownName(Path));
    ReportFileError(inputName);
  }
  input.ReadRecord(VpInfRecord, platform::IoCheck::Tested);
  if (io_error_text::IoFailed()) ReportFileError(inputName);
  input.Close();
}

// Where vp.inf cannot be replaced, the failure is reported as a file error; where writing the new
// one fails, the old one stays whole and the program ends with the failure's code.
void WriteVpInf(const std::string& outputName) {
  const platform::HostPath resolved = platform::ResolveDosPath(outputName);
  int error = resolved.error;
  platform::ReplaceStage stage = platform::ReplaceStage::Preparing;
  if (error == 0) {
    const platform::ReplaceResult replaced =
        platform::ReplaceFile(resolved.path, std::string_view(reinterpret_cast<const char*>(VpInfRecord), kRecordSize));
    error = replaced.result.Error();
    stage = replaced.stage;
  }
  if (error == 0) return;
  if (stage == platform::ReplaceStage::Writing) platform::IoCheckStop(error);
  io_error_text::IoErrorCode = static_cast<uint8_t>(error);
  ReportFileError(outputName);
}

void PutPattern(const std::string& workDirectory, std::string_view pattern, size_t field, size_t width) {
  PutField(workDirectory + std::string(pattern), VpInfRecord + field, width);
}

void RewriteVpInf() {
  ReadDefaults(Path + "def_vp.inf");
  std::string workDirectory = platform::CurrentDirectory();
  // A current directory that has been removed has no name to put in the fields: vp.inf is left alone.
  if (workDirectory.empty()) program_frame::ReportError(io_error_text::IoErrorText(kPathNotFound) + " - .");
  if (workDirectory.back() != '\\') workDirectory += '\\';
  PutPattern(workDirectory, "DEFAULT.STY", 50, 64);
  PutPattern(workDirectory, "UNTITLED.CHP  (DEFAULT.STY)", 147, 41);
  PutPattern(workDirectory, "*.CHP", 316, 64);
  PutField("", VpInfRecord + 380, 20);
  PutPattern(workDirectory, "*.STY", 400, 64);
  PutField("", VpInfRecord + 464, 20);
  PutPattern(workDirectory, "*.PUB", 484, 64);
  PutPattern(workDirectory, "*.TXT", 562, 64);
  PutPattern(workDirectory, "*.GEM", 626, 64);
  PutPattern(workDirectory, "*.IMG", 690, 64);
  PutPattern(workDirectory, "*.C00", 1138, 64);
  WriteVpInf(Path + "vp.inf");
}

}  // namespace

void PutField(std::string_view text, uint8_t* field, size_t width) {
  for (size_t i = 0; i < width; ++i) field[i] = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
}

void Run() {
  if (platform::ArgumentCount() == 0) program_frame::ShowInstructions();
  if (platform::ArgumentCount() > 1) program_frame::ReportError("Too many parameters");
  if (platform::Argument(1) == "/!") program_frame::ShowGeneralInformation();
  Path = platform::Argument(1);
  RewriteVpInf();
  platform::ExitWithCode(0);
}

const program_frame::Program kProgram = {
    .texts =
        {
            .bannerText = "Chapdir (v1.7 1/12/92) (c) 1992 by Pelko Software Ltd",
            .usageLine = "Usage: chapdir path [/!]",
            .helpLines =
                {
                    "This program modifies Ventura Publisher v1.1 VP.INF information file",
                    "so that the current work directory becomes the directory used for loading and",
                    "saving chapters, text, images, etc. (The default style loading and saving",
                    "directory cannot be changed as it appears to be coded into the software.)",
                    "",
                    "Path specifies the full path to the Ventura program files. A DEF_VP.INF",
                    "default information file is assumed to exist in this path.",
                    "",
                    "/! - Display general program and Pelko information.",
                },
        },
    .moduleStarts = {io_error_text::StartIoErrorText},
    .run = Run,
};

}  // namespace chapdir
