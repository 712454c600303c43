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
#include "common/platform/dos_path.h"
#include "common/platform/files.h"
#include "common/platform/platform.h"
#include "common/program_frame.h"
#include "common/text_helpers.h"

namespace chapdir {
namespace {

constexpr uint16_t kRecordSize = 1532;
constexpr uint8_t kWriteAccess = 0x01;

std::string Path;
uint8_t VpInfRecord[kRecordSize];

// The new vp.inf while it is being written.
struct Replacement {
  platform::RecordFile file;
  std::string target;  // the host path of vp.inf
  bool targetExists = false;
  uint32_t targetMode = 0;
};
Replacement NewVpInf;

[[noreturn]] void ReportFileError(const std::string& fileName) {
  program_frame::ReportError(text_helpers::ShortText(io_error_text::IoErrorCodeText() + " - " + fileName));
}

void ReadDefaults(const std::string& inputName) {
  platform::RecordFile input;
  input.Assign(inputName);
  if (!io_error_text::OpenRecordFile(input, kRecordSize)) ReportFileError(inputName);
  input.ReadRecord(VpInfRecord, platform::IoCheck::Tested);
  if (io_error_text::IoFailed()) ReportFileError(inputName);
  input.Close();
}

// The temporary file beside the target, under a name that nothing had: it is created only where no
// entry (not even a symbolic link) of that name exists, so it can never stand for another file.
void CreateTemporaryBeside(const std::string& target, const std::string& outputName) {
  constexpr int kNameTaken = 80;
  const size_t slash = target.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  for (int attempt = 0;; ++attempt) {
    NewVpInf.file.AssignHostPath(directory + "." + name + ".new" + (attempt ? std::to_string(attempt) : ""));
    NewVpInf.file.CreateNew(kRecordSize, platform::IoCheck::Tested);
    if (!io_error_text::IoFailed()) return;
    if (io_error_text::IoErrorCode != kNameTaken) ReportFileError(outputName);
  }
}

// Where the old file could not be replaced, the new one is reported as it would be if it were
// created in its place: a read-only vp.inf gives "File access denied".
void StartReplacement(const std::string& outputName) {
  const platform::HostPath resolved = platform::ResolveDosPath(outputName);
  if (resolved.error != 0) {
    io_error_text::IoErrorCode = static_cast<uint8_t>(resolved.error);
    ReportFileError(outputName);
  }
  NewVpInf = Replacement{};
  NewVpInf.target = resolved.path;
  const platform::EntryFacts old = platform::CurrentHost().Inspect(resolved.path);
  if (old.exists && !old.isDangling) {
    platform::RecordFile probe;
    probe.AssignHostPath(resolved.path);
    probe.Open(kRecordSize, platform::IoCheck::Tested, kWriteAccess);
    if (io_error_text::IoFailed()) ReportFileError(outputName);
    probe.Close();
    NewVpInf.targetExists = true;
    NewVpInf.targetMode = old.mode;
  }
  CreateTemporaryBeside(resolved.path, outputName);
}

// Ends through the run-time error report, the old vp.inf untouched and the temporary file gone.
[[noreturn]] void AbandonReplacement(int code) {
  if (NewVpInf.file.IsOpen()) NewVpInf.file.Close(platform::IoCheck::Tested);
  int ignored = 0;
  platform::CurrentHost().RemoveFile(NewVpInf.file.Name(), ignored);
  platform::IoCheckStop(code);
}

void FinishReplacement() {
  NewVpInf.file.WriteRecord(VpInfRecord, platform::IoCheck::Tested);
  if (const int error = platform::LastIoError()) AbandonReplacement(error);
  NewVpInf.file.Close(platform::IoCheck::Tested);
  if (const int error = platform::LastIoError()) AbandonReplacement(error);
  platform::Host& host = platform::CurrentHost();
  int error = 0;
  if (NewVpInf.targetExists && !host.ChangeMode(NewVpInf.file.Name(), NewVpInf.targetMode, error))
    AbandonReplacement(error);
  if (!host.RenameFile(NewVpInf.file.Name(), NewVpInf.target, error)) AbandonReplacement(error);
}

void PutPattern(const std::string& workDirectory, std::string_view pattern, size_t field, size_t width) {
  PutField(workDirectory + std::string(pattern), VpInfRecord + field, width);
}

void RewriteVpInf() {
  ReadDefaults(Path + "def_vp.inf");
  StartReplacement(Path + "vp.inf");
  std::string workDirectory = platform::CurrentDirectory();
  if (workDirectory.empty() || workDirectory.back() != '\\') workDirectory += '\\';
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
  FinishReplacement();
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
