// ebctext in process: the whole EBCDIC table, the lead block and its length line, the two codes
// that end a line, text across blocks, random documents against their rows, the usage and
// open-failure lines, and nothing ever written to standard output.
#include "ebctext/ebctext.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/io_error_text.h"
#include "common/platform/host.h"
#include "ebctext/ebcdic_table.h"
#include "support/memory_system.h"

namespace {

using namespace std::string_literals;

TEST(EbcdicToAscii, EveryByteOfTheTable) {
  std::map<int, char> expected = {
      {0x06, '\r'}, {0x15, '\r'}, {0x40, ' '}, {0x4A, '['},  {0x4B, '.'}, {0x4C, '<'},  {0x4D, '('}, {0x4E, '+'},
      {0x4F, '!'},  {0x50, '&'},  {0x5A, ']'}, {0x5B, '$'},  {0x5C, '*'}, {0x5D, ')'},  {0x5E, ';'}, {0x5F, '^'},
      {0x60, '-'},  {0x61, '/'},  {0x6B, ','}, {0x6C, '%'},  {0x6D, '_'}, {0x6E, '>'},  {0x6F, '?'}, {0x79, '`'},
      {0x7A, ':'},  {0x7B, '#'},  {0x7C, '@'}, {0x7D, '\''}, {0x7E, '='}, {0x7F, '"'},  {0x8A, '<'}, {0x8B, '>'},
      {0xA1, '~'},  {0xBB, '|'},  {0xBF, '='}, {0xC0, '{'},  {0xD0, '}'}, {0xE0, '\\'},
  };
  const struct {
    int first;
    char from, to;
  } ranges[] = {{0x81, 'a', 'i'}, {0x91, 'j', 'r'}, {0xA2, 's', 'z'}, {0xC1, 'A', 'I'},
                {0xD1, 'J', 'R'}, {0xE2, 'S', 'Z'}, {0xF0, '0', '9'}};
  for (const auto& range : ranges)
    for (char c = range.from; c <= range.to; ++c) expected[range.first + (c - range.from)] = c;
  ASSERT_EQ(expected.size(), 100u);
  for (int byte = 0; byte <= 255; ++byte) {
    SCOPED_TRACE(byte);
    const auto found = expected.find(byte);
    EXPECT_EQ(ebctext::EbcdicToAscii(static_cast<uint8_t>(byte)), found == expected.end() ? 0 : found->second);
  }
}

// Every byte at every place of a block and of its tail, which are converted by different routes.
TEST(EbcdicToAscii, BlocksGiveWhatEachByteGives) {
  std::vector<uint8_t> bytes;
  for (int round = 0; round < 67; ++round)
    for (int byte = 0; byte <= 255; ++byte) bytes.push_back(static_cast<uint8_t>(byte * 7 + round));
  for (const size_t length : {bytes.size(), size_t{4096}, size_t{95}, size_t{31}, size_t{1}}) {
    SCOPED_TRACE(length);
    std::vector<uint8_t> characters(length);
    ebctext::EbcdicToAsciiBlock(bytes.data(), length, characters.data());
    for (size_t index = 0; index < length; ++index)
      ASSERT_EQ(characters[index], ebctext::EbcdicToAscii(bytes[index])) << "at " << index;
  }
}

class EbctextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.AddDirectory("/docs");
    host.currentDirectory = "/docs";
    platform::InstallSystem(host);
  }
  void TearDown() override { platform::FileOpenMode = 2; }

  int Ebctext(std::vector<std::string> arguments) {
    host.arguments = std::move(arguments);
    host.console.clear();
    return platform::RunProgramInMemory(host, [] {
      program_frame::StartProgram(ebctext::kProgram);
      ebctext::kProgram.run();
    });
  }
  // A document: a lead block of 4096 bytes that would all show if converted, then the text.
  static std::string Document(const std::string& text) { return std::string(4096, '\xC1') + text; }

  platform::MemorySystem host;
};

TEST_F(EbctextTest, LeadBlockShowsOnlyItsLength) {
  const struct {
    std::string document;
    std::string console;
  } cases[] = {
      {"", "0\n"},
      {std::string(100, '\xC1'), "100\n"},
      {std::string(4096, '\xC1'), "4096\n"},
      {std::string(4097, '\xC1'), "4096\nA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document.size());
    host.AddFile("/docs/letter.dw4", c.document);
    EXPECT_EQ(Ebctext({"letter.dw4"}), 0);
    EXPECT_EQ(host.console, c.console);
    EXPECT_EQ(host.standardOutput, "");
  }
}

TEST_F(EbctextTest, OnlySixAndFifteenHexEndLines) {
  host.AddFile("/docs/Letter.DW4", Document("\xC1\x06\xC2\x15\xC3\x0D\xC4\x25\xC5\x00\x41\x8A\x8B\xBF"s), 0444);
  EXPECT_EQ(Ebctext({"LETTER.dw4"}), 0);
  EXPECT_EQ(host.console, "4096\nA\nB\nCDE<>=");
  EXPECT_EQ(host.standardOutput, "");
}

TEST_F(EbctextTest, TextAcrossBlocksAndLongLinesWrap) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "\xC8\x85\x93\x93\x96\x40\xF1\xF2\xF3\x15";  // "Hello 123"
  text += std::string(100, '\x81') + "\x15";
  host.AddFile("/docs/long.dw4", Document(text));
  EXPECT_EQ(Ebctext({"long.dw4"}), 0);
  std::string expected = "4096\n";
  for (int i = 0; i < 300; ++i) expected += "Hello 123\n";
  expected += std::string(80, 'a') + "\n" + std::string(20, 'a') + "\n";
  EXPECT_EQ(host.console, expected);
}

// A random document against what typing it on an 80-column transcript means: the length line, then
// each line's shown characters cut into rows of 80 (a line filling its last row whole is followed by
// an empty one), each row without its trailing blanks, the rows one a line.
TEST_F(EbctextTest, RandomDocumentsGiveTheirRows) {
  std::mt19937 random(15);
  const auto pick = [&](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
  for (int run = 0; run < 12; ++run) {
    SCOPED_TRACE(run);
    std::string body;
    while (body.size() < 30000) {
      constexpr int kLengths[] = {0, 1, 79, 80, 81, 160, 161, 400};
      const int length = pick(3) == 0 ? kLengths[pick(8)] : pick(70);
      for (int i = 0; i < length; ++i) {
        // Mostly letters and blanks; now and then any byte, most of which have no shown form.
        const int kind = pick(20);
        body += static_cast<char>(kind == 0 ? pick(256) : kind < 5 ? 0x40 : 0xC1 + pick(9));
      }
      if (pick(4) == 0) body.append(pick(90), '\x40');
      body += pick(2) ? '\x15' : '\x06';
    }
    if (run % 2) body.resize(body.size() - 1 - pick(100));  // the last line unended
    host.AddFile("/docs/random.dw4", Document(body));
    ASSERT_EQ(Ebctext({"random.dw4"}), 0);
    std::string expected = "4096", line;
    const auto endRow = [&](size_t length) {
      std::string row = line.substr(0, length);
      row.erase(row.find_last_not_of(' ') + 1);
      expected += "\n" + row;
      line.erase(0, length);
    };
    for (const char byte : body) {
      const uint8_t character = ebctext::EbcdicToAscii(static_cast<uint8_t>(byte));
      if (character == ebctext::kLineEnd) {
        while (line.size() >= 80) endRow(80);
        endRow(line.size());
      } else if (character != ebctext::kNoCharacter) {
        line += static_cast<char>(character);
      }
    }
    while (line.size() >= 80) endRow(80);
    endRow(line.size());
    EXPECT_EQ(host.console, expected);
  }
}

// The document ends where a read delivers nothing, whatever size the file states: a sysfs file
// states more than it holds, a pipe or /proc file states 0.
TEST_F(EbctextTest, StatedSizeNeitherEndsNorProlongsTheDocument) {
  const struct {
    int64_t statedSize;
    std::string document;
    std::string console;
  } cases[] = {
      {8192, std::string(23, '\xC1'), "23\n"},
      {0, Document("\xC8\x89\x15"), "4096\nHi\n"},
      {0, "", "0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statedSize);
    host.AddFile("/docs/piped.dw4", c.document);
    host.Find("/docs/piped.dw4")->statedSize = c.statedSize;
    host.reads = 0;
    EXPECT_EQ(Ebctext({"piped.dw4"}), 0);
    EXPECT_EQ(host.console, c.console);
    EXPECT_LE(host.reads, 3);
  }
}

TEST_F(EbctextTest, UsageAndOpenFailureLines) {
  host.AddFile("/docs/a.dw4", "x");
  const std::string usage = "Usage: ebctext [file]\nTypes the Displaywrite 4 EBCDIC file specified.\n";
  const struct {
    std::vector<std::string> arguments;
    std::string console;
  } cases[] = {
      {{}, usage},
      {{"a.dw4", "a.dw4"}, usage},
      {{"!"}, "File not found - !\n"},
      {{"NOWHERE\\A.DW4"}, "Path not found - NOWHERE\\A.DW4\n"},
      {{"B:A.DW4"}, "Invalid drive number - B:A.DW4\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    host.reads = 0;
    EXPECT_EQ(Ebctext(c.arguments), 1);
    EXPECT_EQ(host.console, c.console);
    EXPECT_EQ(host.standardOutput, "");
    EXPECT_EQ(host.reads, 0);
    EXPECT_TRUE(host.events.empty());
  }
}

}  // namespace
