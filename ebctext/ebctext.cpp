// ebctext: types a DisplayWrite 4 document, whose text is EBCDIC, on the console as readable text.
// The first 4096 bytes (the document's lead block) are passed over and only their count is shown;
// every later byte goes through the EBCDIC table, its printable characters are shown and the codes
// 06h and 15h end the line. Everything goes to the console, never to standard output. It has no
// frame: no banner, no switches, no "Error: " prefix and no tone. Exit codes: 0 after typing, 1
// after the usage lines or a file that cannot be opened, the failure's code when a read fails.
#include "ebctext/ebctext.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "common/io_error_text.h"
#include "common/platform/code_page.h"
#include "common/platform/platform.h"
#include "common/program_frame.h"
#include "common/text_helpers.h"
#include "ebctext/ebcdic_table.h"

namespace ebctext {
namespace {

constexpr int64_t kBlockSize = 4096;

platform::RecordFile Document;
// The block's bytes, where the read left them.
const uint8_t* BlockBuffer = nullptr;
uint16_t BlockLength = 0;

void WriteLine(std::string_view text) {
  platform::ConsoleWrite(text);
  platform::ConsoleLineEnd();
}

// The document is at its end once a read delivers nothing. Its stated size is not trusted: pipes,
// devices and /proc files state 0 whatever they hold, and a sysfs file states more than it has.
bool DocumentEnded = false;

// The converted text of blocks not yet shown. A document that states its size is a file whose reads
// do not wait for a writer, so its blocks are shown a few at a time, which costs the console less
// per line; any other document (a pipe, a device) has each block shown as soon as it is read.
constexpr size_t kGatheredBlocks = 4;
uint8_t Gathered[kGatheredBlocks * kBlockSize];
size_t GatheredLength = 0;
size_t BlocksToGather = 1;
size_t BlocksGathered = 0;

void ShowGathered() {
  platform::ConsoleWriteLines(std::string_view(reinterpret_cast<const char*>(Gathered), GatheredLength),
                              static_cast<char>(kLineEnd));
  GatheredLength = 0;
  BlocksGathered = 0;
}

// A failed read ends the program with its code once what was read before it is shown.
void ReadBlock() {
  BlockLength = static_cast<uint16_t>(Document.ReadBlockInPlace(BlockBuffer, kBlockSize, platform::IoCheck::Tested));
  if (const int error = platform::LastIoError(); error != 0) {
    ShowGathered();
    platform::IoCheckStop(error);
  }
  DocumentEnded = BlockLength == 0;
}

// Converts the block and shows it: its characters in the shown set (32 to 127) go to the console,
// and 06h and 15h (converted to 13) end the line.
void ShowBlock() {
  uint8_t* converted = Gathered + GatheredLength;
  EbcdicToAsciiBlock(BlockBuffer, BlockLength, converted);
  // The table gives nothing but 0, 13 and shown characters, so dropping the 0s leaves the lines
  // as they are shown, and the blocks go to the console at once.
  uint8_t* end = converted + BlockLength;
  if (std::memchr(converted, kNoCharacter, BlockLength) != nullptr) end = std::remove(converted, end, kNoCharacter);
  GatheredLength = static_cast<size_t>(end - Gathered);
  if (++BlocksGathered == BlocksToGather || DocumentEnded) ShowGathered();
}

}  // namespace

[[noreturn]] void Run() {
  if (platform::ArgumentCount() != 1) {
    WriteLine("Usage: ebctext [file]");
    WriteLine("Types the Displaywrite 4 EBCDIC file specified.");
    platform::ExitWithCode(program_frame::InstructionsExitCode(1));
  }
  const std::string name = platform::Argument(1);
  Document = platform::RecordFile{};
  Document.Assign(name);
  if (!io_error_text::OpenRecordFile(Document, 1)) {
    WriteLine(text_helpers::ShortText(io_error_text::IoErrorCodeText() + " - " + platform::ShownName(name)));
    platform::ExitWithCode(1);
  }
  BlockLength = 0;
  GatheredLength = BlocksGathered = 0;
  BlocksToGather = Document.Size(platform::IoCheck::Tested) > 0 ? kGatheredBlocks : 1;
  (void)platform::LastIoError();
  ReadBlock();
  WriteLine(std::to_string(BlockLength));
  while (!DocumentEnded) {
    ReadBlock();
    ShowBlock();
  }
  Document.Close();
  platform::ExitWithCode(0);
}

const program_frame::Program kProgram = {
    .texts = {},
    .moduleStarts = {io_error_text::StartIoErrorText},
    .run = Run,
    .withFrame = false,
};

}  // namespace ebctext
