// ebctext: types a DisplayWrite 4 document, whose text is EBCDIC, on the console as readable text.
// The first 4096 bytes (the document's lead block) are passed over and only their count is shown;
// every later byte goes through the EBCDIC table, its printable characters are shown and the codes
// 06h and 15h end the line. Everything goes to the console, never to standard output. It has no
// frame: no banner, no switches, no "Error: " prefix and no tone. Exit codes: 0 after typing, 1
// after the usage lines or a file that cannot be opened, the failure's code when a read fails.
#include "ebctext/ebctext.h"

#include <string>
#include <string_view>

#include "common/io_error_text.h"
#include "common/platform/platform.h"
#include "common/text_helpers.h"
#include "ebctext/ebcdic_table.h"

namespace ebctext {
namespace {

constexpr int64_t kBlockSize = 4096;

platform::RecordFile Document;
uint8_t BlockBuffer[kBlockSize];
uint16_t BlockLength = 0;

void WriteLine(std::string_view text) {
  platform::ConsoleWrite(text);
  platform::ConsoleLineEnd();
}

void ReadBlock() { BlockLength = static_cast<uint16_t>(Document.ReadBlock(BlockBuffer, kBlockSize)); }

// Converts the block and shows it; the characters between two line ends go to the console at once.
// Every converted character is stored, and kept only when it is in the shown set.
void ShowBlock() {
  char shown[kBlockSize];
  char* kept = shown;
  for (const uint8_t* byte = BlockBuffer; byte < BlockBuffer + BlockLength; ++byte) {
    const uint8_t character = EbcdicToAscii(*byte);
    *kept = static_cast<char>(character);
    kept += static_cast<unsigned>(character) - 32u < 96u;
    if (character == kLineEnd) {
      platform::ConsoleWrite(std::string_view(shown, static_cast<size_t>(kept - shown)));
      platform::ConsoleLineEnd();
      kept = shown;
    }
  }
  platform::ConsoleWrite(std::string_view(shown, static_cast<size_t>(kept - shown)));
}

}  // namespace

[[noreturn]] void Run() {
  if (platform::ArgumentCount() != 1) {
    WriteLine("Usage: ebctext [file]");
    WriteLine("Types the Displaywrite 4 EBCDIC file specified.");
    platform::ExitWithCode(1);
  }
  const std::string name = platform::Argument(1);
  Document = platform::RecordFile{};
  Document.Assign(name);
  if (!io_error_text::OpenRecordFile(Document, 1)) {
    WriteLine(text_helpers::ShortText(io_error_text::IoErrorCodeText() + " - " + name));
    platform::ExitWithCode(1);
  }
  BlockLength = 0;
  if (!Document.AtEnd()) ReadBlock();
  WriteLine(std::to_string(BlockLength));
  while (!Document.AtEnd()) {
    ReadBlock();
    ShowBlock();
  }
  Document.Close();
  platform::ExitWithCode(0);
}

void Start() {
  platform::StartConsole();
  io_error_text::StartIoErrorText();
}

[[noreturn]] int Main(int argc, char** argv) {
  platform::UseHost(platform::LinuxHost(argc, argv));
  Start();
  Run();
  platform::ExitWithCode(0);
}

}  // namespace ebctext

#ifndef SUITE_NO_MAIN
int main(int argc, char** argv) { return ebctext::Main(argc, argv); }
#endif
