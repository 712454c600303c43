#include "ebctext/ebcdic_table.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define EBCTEXT_WITH_AVX2 1
#endif

namespace ebctext {
namespace {

// Eight characters are gathered into one word and stored at once; the compiler's own vectorising
// of this loop stores its pieces and loads them back, which costs more than the lookups.
void ConvertByWords(const uint8_t* bytes, size_t length, uint8_t* characters) {
  size_t index = 0;
  for (; index + 8 <= length; index += 8) {
    uint64_t word = 0;
    for (int byte = 0; byte < 8; ++byte) {
      const int shift = std::endian::native == std::endian::little ? 8 * byte : 56 - 8 * byte;
      word |= static_cast<uint64_t>(EbcdicToAscii(bytes[index + byte])) << shift;
    }
    std::memcpy(characters + index, &word, sizeof word);
  }
  for (; index < length; ++index) characters[index] = EbcdicToAscii(bytes[index]);
}

#ifdef EBCTEXT_WITH_AVX2
// The table's sixteen rows of sixteen characters (a row per high half of the byte), each twice,
// for the two halves of a 32-byte register.
struct TableRows {
  alignas(32) uint8_t rows[16][32];
};
constexpr TableRows MakeTableRows() {
  TableRows table{};
  for (int byte = 0; byte < 256; ++byte) {
    table.rows[byte >> 4][byte & 15] = table_detail::kTable[byte];
    table.rows[byte >> 4][16 + (byte & 15)] = table_detail::kTable[byte];
  }
  return table;
}
constexpr TableRows kTableRows = MakeTableRows();

// The rows that hold any character: a row without one adds nothing to the shuffles' sum.
constexpr bool RowHasCharacters(int row) {
  for (int column = 0; column < 16; ++column)
    if (kTableRows.rows[row][column] != 0) return true;
  return false;
}
constexpr int CountRowsWithCharacters() {
  int count = 0;
  for (int row = 0; row < 16; ++row) count += RowHasCharacters(row) ? 1 : 0;
  return count;
}
struct RowsWithCharacters {
  int rows[CountRowsWithCharacters()];
};
constexpr RowsWithCharacters MakeRowsWithCharacters() {
  RowsWithCharacters found{};
  int count = 0;
  for (int row = 0; row < 16; ++row)
    if (RowHasCharacters(row)) found.rows[count++] = row;
  return found;
}
constexpr RowsWithCharacters kRowsWithCharacters = MakeRowsWithCharacters();

// The lookups, one a byte, were most of a document's time; with AVX2 32 bytes go at once. Each row of
// the table is a 16-character shuffle, taken for the bytes whose high half is that row's number:
// every other byte has its top bit set first (a saturating add), and the shuffle gives 0 for it.
__attribute__((target("avx2"))) void ConvertWithAvx2(const uint8_t* bytes, size_t length, uint8_t* characters) {
  size_t index = 0;
  for (; index + 32 <= length; index += 32) {
    const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + index));
    __m256i converted = _mm256_setzero_si256();
    for (const int row : kRowsWithCharacters.rows) {
      const __m256i inRow = _mm256_adds_epu8(_mm256_xor_si256(block, _mm256_set1_epi8(static_cast<char>(row << 4))),
                                             _mm256_set1_epi8(0x70));
      const __m256i rowCharacters = _mm256_load_si256(reinterpret_cast<const __m256i*>(kTableRows.rows[row]));
      converted = _mm256_or_si256(converted, _mm256_shuffle_epi8(rowCharacters, inRow));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(characters + index), converted);
  }
  ConvertByWords(bytes + index, length - index, characters + index);
}
#endif

}  // namespace

void EbcdicToAsciiBlock(const uint8_t* bytes, size_t length, uint8_t* characters) {
#ifdef EBCTEXT_WITH_AVX2
  static const bool withAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
  if (withAvx2) return ConvertWithAvx2(bytes, length, characters);
#endif
  ConvertByWords(bytes, length, characters);
}

}  // namespace ebctext
