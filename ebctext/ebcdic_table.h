// The EBCDIC table of ebctext: code page 500 for the printable ASCII characters, three more bytes
// that DisplayWrite 4 documents use, and the two line-ending codes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ebctext {

inline constexpr uint8_t kNoCharacter = 0;
inline constexpr uint8_t kLineEnd = 13;

namespace table_detail {

struct Run {
  uint8_t firstByte;
  const char* characters;  // for firstByte, firstByte + 1, ...
};

// The bytes with a character, in runs of consecutive bytes.
inline constexpr Run kRuns[] = {
    {0x06, "\r"},       {0x15, "\r"},         {0x40, " "},           {0x4A, "[.<(+!&"},    {0x5A, "]$*);^-/"},
    {0x6B, ",%_>?"},    {0x79, "`:#@'=\""},   {0x81, "abcdefghi<>"}, {0x91, "jklmnopqr"},  {0xA1, "~stuvwxyz"},
    {0xBB, "|"},        {0xBF, "="},          {0xC0, "{ABCDEFGHI"},  {0xD0, "}JKLMNOPQR"}, {0xE0, "\\"},
    {0xE2, "STUVWXYZ"}, {0xF0, "0123456789"},
};

constexpr std::array<uint8_t, 256> MakeTable() {
  std::array<uint8_t, 256> table{};
  for (const Run& run : kRuns)
    for (int i = 0; run.characters[i] != '\0'; ++i) table[run.firstByte + i] = static_cast<uint8_t>(run.characters[i]);
  return table;
}

inline constexpr std::array<uint8_t, 256> kTable = MakeTable();

}  // namespace table_detail

// The character code for a document byte: 32 to 126, kLineEnd for 06h and 15h, else kNoCharacter.
inline uint8_t EbcdicToAscii(uint8_t byte) { return table_detail::kTable[byte]; }
// The character codes for length document bytes, as EbcdicToAscii gives them, many at a time.
void EbcdicToAsciiBlock(const uint8_t* bytes, size_t length, uint8_t* characters);

}  // namespace ebctext
