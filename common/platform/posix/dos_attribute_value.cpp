#include "common/platform/posix/dos_attribute_value.h"

#include <algorithm>

namespace platform {
namespace {

// The flag in a version's valid flags that says the attribute word holds the attributes.
constexpr uint32_t kAttributesAreValid = 0x01;

// The fields of a version as Samba lays them out: their size (a name that ends in NUL may follow),
// where the attribute word is, and whether a word of valid flags comes first.
struct VersionLayout {
  uint16_t version;
  size_t size;
  size_t attributesAt;
  bool hasValidFlags;
  bool endsInName;
};

// 1: attributes, EA size, size, allocation size, creation and change times. 2 (read only by Samba,
// never written any more): flags, then the fields of 1, a write time and a name. 3: valid flags,
// then the fields of 1. 4: valid flags, attributes, an inode time and the creation time.
// 5: valid flags, attributes and the creation time.
constexpr VersionLayout kLayouts[] = {
    {1, 40, 0, false, false}, {2, 52, 4, false, true}, {3, 44, 4, true, false},
    {4, 24, 4, true, false},  {5, 16, 4, true, false},
};

uint32_t Word32(std::string_view bytes, size_t at) {
  uint32_t word = 0;
  for (int i = 3; i >= 0; --i) word = word << 8 | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
  return word;
}

uint16_t Word16(std::string_view bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
}

void PutWord32(std::string& bytes, size_t at, uint32_t word) {
  for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(word >> (8 * i) & 0xFF);
}

void AppendWord16(std::string& bytes, uint16_t word) {
  bytes += static_cast<char>(word & 0xFF);
  bytes += static_cast<char>(word >> 8);
}

size_t Aligned(size_t at, size_t alignment) { return (at + alignment - 1) / alignment * alignment; }

// "0x" and at least one hex digit, the attribute word they spell (its low 32 bits).
std::optional<uint32_t> HexText(std::string_view text) {
  if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return std::nullopt;
  uint32_t word = 0;
  for (const char c : text.substr(2)) {
    int digit = -1;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    word = word << 4 | static_cast<uint32_t>(digit);
  }
  return word;
}

std::string PlainText(uint32_t attributes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string digits;
  do {
    digits += kDigits[attributes & 0x0F];
    attributes >>= 4;
  } while (attributes != 0);
  std::reverse(digits.begin(), digits.end());
  return "0x" + digits;
}

std::optional<DosAttributeValue> DecodeBinary(std::string_view value, size_t textEnd) {
  DosAttributeValue decoded;
  decoded.isBinary = true;
  decoded.text = std::string(value.substr(0, textEnd));
  size_t at = Aligned(textEnd + 1, 2);
  if (at + 4 > value.size()) return std::nullopt;
  decoded.version = Word16(value, at);
  if (Word16(value, at + 2) != decoded.version) return std::nullopt;
  at = Aligned(at + 4, 4);
  const auto* const layout = std::find_if(std::begin(kLayouts), std::end(kLayouts),
                                          [&](const VersionLayout& known) { return known.version == decoded.version; });
  if (layout == std::end(kLayouts) || at > value.size() || value.size() - at < layout->size) return std::nullopt;
  decoded.fields = std::string(value.substr(at));
  if (layout->endsInName && decoded.fields.find('\0', layout->size) == std::string::npos) return std::nullopt;
  decoded.attributesAt = layout->attributesAt;
  decoded.hasValidFlags = layout->hasValidFlags;
  decoded.attributesValid = !decoded.hasValidFlags || (Word32(decoded.fields, 0) & kAttributesAreValid) != 0;
  if (decoded.attributesValid) decoded.attributes = Word32(decoded.fields, decoded.attributesAt);
  return decoded;
}

}  // namespace

std::optional<DosAttributeValue> DecodeDosAttributeValue(std::string_view value) {
  const size_t textEnd = std::min(value.find('\0'), value.size());
  // NUL bytes after the text alone still make the plain form: no version can be 0.
  if (std::all_of(value.begin() + static_cast<std::ptrdiff_t>(textEnd), value.end(), [](char c) { return c == 0; })) {
    const std::optional<uint32_t> word = HexText(value.substr(0, textEnd));
    if (!word) return std::nullopt;
    DosAttributeValue decoded;
    decoded.attributesValid = true;
    decoded.attributes = *word;
    decoded.text = std::string(value.substr(0, textEnd));
    return decoded;
  }
  return DecodeBinary(value, textEnd);
}

std::string EncodeDosAttributeValue(const std::optional<DosAttributeValue>& stored, uint32_t attributes) {
  if (!stored || !stored->isBinary) return PlainText(attributes);
  std::string value = HexText(stored->text) ? PlainText(attributes) : stored->text;
  value += '\0';
  value.resize(Aligned(value.size(), 2), '\0');
  AppendWord16(value, stored->version);
  AppendWord16(value, stored->version);
  value.resize(Aligned(value.size(), 4), '\0');
  const size_t fieldsAt = value.size();
  value += stored->fields;
  PutWord32(value, fieldsAt + stored->attributesAt, attributes);
  if (stored->hasValidFlags) PutWord32(value, fieldsAt, Word32(value, fieldsAt) | kAttributesAreValid);
  return value;
}

}  // namespace platform
