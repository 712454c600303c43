// revlines: types one text file to standard output line by line, the last line first. A line begins
// at a carriage return (the file's first line at its start) and runs to the next one; each line is
// written with the line break in front of it, and the file's first line gets a CR LF of its own. The
// file is seen through one 4096-byte window (read_window.h), whatever its size, and positions are
// 64-bit, so files beyond 2 GiB are typed too. Exit codes: 0 after typing, 1 after the instructions
// or an error report (too many parameters, a file that cannot be opened), 0 after the general
// information screen ("/!"), and the failure's code when a read or a write fails.
#include "revlines/revlines.h"

#include <cstring>
#include <string>
#include <string_view>

#include "common/io_error_text.h"
#include "common/platform/code_page.h"
#include "common/platform/platform.h"
#include "common/program_frame.h"
#include "common/text_screen.h"
#include "revlines/read_window.h"

namespace revlines {
namespace {

std::string InputFileName;
platform::RecordFile InputFile;
ReadWindow Window;
int64_t ScanPosition = 0;
int64_t LineStart = 0;
int64_t LineEnd = 0;

// The typed bytes on their way to standard output, sent in pieces of a fixed size.
constexpr size_t kOutputSize = size_t{32} * 1024;
char OutputBuffer[kOutputSize];
size_t OutputUsed = 0;

void FlushOutput() {
  if (OutputUsed > 0) text_screen::Write(std::string_view(OutputBuffer, OutputUsed));
  OutputUsed = 0;
  platform::StandardFlush();
}

// Bytes to type that do not fit the fixed-size copy below.
void OutputPieces(const uint8_t* bytes, size_t count) {
  while (count > 0) {
    if (OutputUsed == kOutputSize) FlushOutput();
    const size_t room = kOutputSize - OutputUsed;
    const size_t piece = count < room ? count : room;
    std::memcpy(OutputBuffer + OutputUsed, bytes, piece);
    OutputUsed += piece;
    bytes += piece;
    count -= piece;
  }
}

// Bytes to type; the kWindowSlack bytes after them must be readable.
inline void Output(const uint8_t* bytes, size_t count) {
  // A short run, the common case, is copied as one block of fixed size.
  if (count <= kWindowSlack && kOutputSize - OutputUsed >= kWindowSlack) [[likely]] {
    std::memcpy(OutputBuffer + OutputUsed, bytes, kWindowSlack);
    OutputUsed += count;
    return;
  }
  OutputPieces(bytes, count);
}

// A read that fails in the middle of typing: what was typed so far stays written.
void TypingFailed(int code) {
  FlushOutput();
  platform::IoCheckStop(code);
}

[[noreturn]] void ReportError(const std::string& message) {
  text_screen::UseScreenStreams();
  program_frame::ReportError(message);
}

void ParseCommandLine() {
  if (platform::ArgumentCount() == 0) program_frame::ShowInstructions();
  if (platform::ArgumentCount() > 1) ReportError("Too many parameters");
  if (platform::Argument(1) == "/!") program_frame::ShowGeneralInformation();
  InputFileName = platform::Argument(1);
}

void OpenInput() {
  InputFile = platform::RecordFile{};
  InputFile.Assign(InputFileName);
  if (!io_error_text::OpenRecordFile(InputFile, 1))
    ReportError(io_error_text::IoErrorCodeText() + " - " + platform::ShownName(InputFileName));
}

// Pipes, devices and /proc files state a size of 0 whatever they hold. Such an input cannot be typed
// from its end, and typing nothing would pass for an empty file: it is reported instead.
void CheckInputHasSize(int64_t size) {
  if (size != 0) return;
  uint8_t probe = 0;
  if (InputFile.ReadBlock(&probe, 1) == 0) return;
  ReportError(io_error_text::IoErrorText(kDiskReadError) + " - " + platform::ShownName(InputFileName));
}

void TypeBackwards() {
  const int64_t size = InputFile.Size();
  CheckInputHasSize(size);
  ScanPosition = LineStart = LineEnd = size - 1;
  StartWindow(Window, InputFile);
  Window.Failed = TypingFailed;
  if (size == 0) return;
  static const uint8_t kLineBreak[kWindowSlack] = {13, 10};
  do {
    TypeLinesInWindow(Window, ScanPosition, LineEnd, Output);
    ScanPosition = ScanBackward(Window, ScanPosition);
    LineStart = ScanPosition;
    if (LineStart == 0) Output(kLineBreak, 2);
    CopyForward(Window, LineStart, LineEnd, Output);
    ScanPosition = LineStart - 1;
    LineEnd = LineStart - 1;
  } while (LineStart != 0);
}

}  // namespace

void Run() {
  ParseCommandLine();
  text_screen::UseStandardStreams();
  OpenInput();
  OutputUsed = 0;
  TypeBackwards();
  FlushOutput();
  InputFile.Close();
  platform::ExitWithCode(0);
}

const program_frame::Program kProgram = {
    .texts =
        {
            .bannerText = "Revlines (v1.3 1/12/92) Copyright (c) 1992, Pelko Software Ltd.",
            .usageLine = "Usage: revlines [file] [/!]",
            .helpLines = {"Types the text file specified line by line backwards.",
                          "/! - Display general program and Pelko information."},
        },
    .moduleStarts = {io_error_text::StartIoErrorText},
    .run = Run,
};

}  // namespace revlines
