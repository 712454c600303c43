// ebctext: types a DisplayWrite 4 document, whose text is EBCDIC, on the console as readable text.
// The first 4096 bytes (the document's lead block) are passed over and only their count is shown;
// every later byte goes through the EBCDIC table, its printable characters are shown and the codes
// 06h and 15h end the line. Everything goes to the console, never to standard output. It has no
// frame: no banner, no switches, no "Error: " prefix and no tone. Exit codes: 0 after typing, 1
// after the usage lines or a file that cannot be opened, the failure's code when a read fails.
#include "ebctext/ebctext.h"

#include <bit>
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
uint8_t BlockBuffer[kBlockSize];
uint16_t BlockLength = 0;

void WriteLine(std::string_view text) {
  platform::ConsoleWrite(text);
  platform::ConsoleLineEnd();
}

// The document is at its end once a read delivers nothing. Its stated size is not trusted: pipes,
// devices and /proc files state 0 whatever they hold, and a sysfs file states more than it has.
bool DocumentEnded = false;

void ReadBlock() {
  BlockLength = static_cast<uint16_t>(Document.ReadBlock(BlockBuffer, kBlockSize));
  DocumentEnded = BlockLength == 0;
}

// Shows the converted characters of one line that are in the shown set (32 to 127); mayHoldZero is
// false when the line's block has no 0.
void ShowLine(const uint8_t* begin, const uint8_t* end, bool mayHoldZero) {
  const auto length = static_cast<size_t>(end - begin);
  // The table gives nothing but 0, 13 and shown characters, so a line without a 0 is shown whole.
  if (!mayHoldZero || std::memchr(begin, kNoCharacter, length) == nullptr) {
    platform::ConsoleWrite(std::string_view(reinterpret_cast<const char*>(begin), length));
    return;
  }
  char shown[kBlockSize];
  size_t count = 0;
  for (const uint8_t* character = begin; character < end; ++character)
    if (*character >= 32 && *character <= 127) shown[count++] = static_cast<char>(*character);
  platform::ConsoleWrite(std::string_view(shown, count));
}

// Converts the block, then shows it line by line: each line's characters go to the console at once,
// and 06h and 15h (converted to 13) end the line.
void ShowBlock() {
  uint8_t converted[kBlockSize];
  // Eight characters are gathered into one word and stored at once; the compiler's own vectorising
  // of this loop stores its pieces and loads them back, which costs more than the lookups.
  uint16_t index = 0;
  for (; index + 8 <= BlockLength; index += 8) {
    uint64_t word = 0;
    for (int byte = 0; byte < 8; ++byte) {
      const int shift = std::endian::native == std::endian::little ? 8 * byte : 56 - 8 * byte;
      word |= static_cast<uint64_t>(EbcdicToAscii(BlockBuffer[index + byte])) << shift;
    }
    std::memcpy(converted + index, &word, sizeof word);
  }
  for (; index < BlockLength; ++index) converted[index] = EbcdicToAscii(BlockBuffer[index]);
  const uint8_t* line = converted;
  const uint8_t* const end = converted + BlockLength;
  const bool mayHoldZero = std::memchr(converted, kNoCharacter, BlockLength) != nullptr;
  for (;;) {
    const auto* lineEnd = static_cast<const uint8_t*>(std::memchr(line, kLineEnd, static_cast<size_t>(end - line)));
    ShowLine(line, lineEnd != nullptr ? lineEnd : end, mayHoldZero);
    if (lineEnd == nullptr) return;
    platform::ConsoleLineEnd();
    line = lineEnd + 1;
  }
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
    WriteLine(text_helpers::ShortText(io_error_text::IoErrorCodeText() + " - " + platform::ShownName(name)));
    platform::ExitWithCode(1);
  }
  BlockLength = 0;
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
