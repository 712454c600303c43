// The user.DOSATTRIB codec: Samba's binary layouts of every version it reads, the plain text form,
// values that are truncated or malformed, and a change that keeps everything but the attribute word.
#include "common/platform/posix/dos_attribute_value.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::DecodeDosAttributeValue;
using platform::EncodeDosAttributeValue;
using namespace std::string_literals;

// Bytes written as hex pairs, blanks ignored.
std::string Bytes(const std::string& hex) {
  std::string bytes;
  for (size_t at = 0; at < hex.size(); ++at) {
    if (hex[at] == ' ') continue;
    bytes += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
    ++at;
  }
  return bytes;
}

const std::string kCreationTime = "bc 4b 58 14 19 93 dd 01";
// What Samba 4.17 stores after "setmode +h" on a new file: version 5, valid flags 11h (attributes
// and creation time), attributes 02h, the creation time.
const std::string kVersion5 = Bytes("00 00 05 00 05 00 00 00 11 00 00 00 02 00 00 00" + kCreationTime);
// Version 3 with the attributes also as text in front, as older Samba wrote it: "0x22", NUL, a pad
// byte, the versions, pad to 4, valid flags, attributes, EA size, size, allocation size, two times.
const std::string kVersion3 = "0x22\0"s + Bytes("00 03 00 03 00 00 00  11 00 00 00  22 00 00 00  00 00 00 00") +
                              Bytes("00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00") + Bytes(kCreationTime) +
                              Bytes("00 00 00 00 00 00 00 00");

TEST(DosAttributeValue, DecodesTheFormsSambaAndWineWrite) {
  const struct {
    const char* what;
    std::string value;
    bool decodes;
    bool valid;
    uint32_t attributes;
  } cases[] = {
      {"version 5", kVersion5, true, true, 0x02},
      {"version 5, attributes not marked valid",
       Bytes("00 00 05 00 05 00 00 00 10 00 00 00 02 00 00 00" + kCreationTime), true, false, 0},
      {"version 5 with bytes after it", kVersion5 + "\1\2"s, true, true, 0x02},
      {"version 4", Bytes("00 00 04 00 04 00 00 00 11 00 00 00 04 00 00 00" + std::string(16, '0') + kCreationTime),
       true, true, 0x04},
      {"version 3 after its text", kVersion3, true, true, 0x22},
      {"version 1, always valid", Bytes("00 00 01 00 01 00 00 00 21 00 00 00" + std::string(72, '0')), true, true,
       0x21},
      {"version 2 and its name",
       Bytes("00 00 02 00 02 00 00 00 00 00 00 00 06 00 00 00" + std::string(88, '0')) + "x\0"s, true, true, 0x06},
      {"plain text", "0x22", true, true, 0x22},
      {"plain text in capitals", "0X24", true, true, 0x24},
      {"plain text and its NUL", "0x2\0"s, true, true, 0x02},
      {"plain text with more than the DOS bits", "0x2010", true, true, 0x2010},
      {"version 5 cut short", kVersion5.substr(0, 23), false, false, 0},
      {"only the versions", Bytes("00 00 05 00 05 00"), false, false, 0},
      {"switch unlike the version", Bytes("00 00 05 00 04 00 00 00 11 00 00 00 02 00 00 00" + kCreationTime), false,
       false, 0},
      {"unknown version", Bytes("00 00 06 00 06 00 00 00 11 00 00 00 02 00 00 00" + kCreationTime), false, false, 0},
      {"version 2 without the end of its name",
       Bytes("00 00 02 00 02 00 00 00 00 00 00 00 06 00 00 00" + std::string(88, '0')) + "x", false, false, 0},
      {"only NUL bytes", "\0\0\0\0"s, false, false, 0},
      {"empty", "", false, false, 0},
      {"no digits", "0x", false, false, 0},
      {"not hex", "0x2z", false, false, 0},
      {"a word", "hidden", false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto decoded = DecodeDosAttributeValue(c.value);
    ASSERT_EQ(decoded.has_value(), c.decodes);
    if (!decoded) continue;
    EXPECT_EQ(decoded->attributesValid, c.valid);
    EXPECT_EQ(decoded->attributes, c.attributes);
  }
}

TEST(DosAttributeValue, AChangeRewritesOnlyTheAttributeWord) {
  // The creation time and every other byte stay; only the attributes byte moves from 02h to 07h.
  EXPECT_EQ(EncodeDosAttributeValue(DecodeDosAttributeValue(kVersion5), 0x07),
            Bytes("00 00 05 00 05 00 00 00 11 00 00 00 07 00 00 00" + kCreationTime));
  // Attributes that were not marked valid are marked so.
  EXPECT_EQ(
      EncodeDosAttributeValue(
          DecodeDosAttributeValue(Bytes("00 00 05 00 05 00 00 00 10 00 00 00 00 00 00 00" + kCreationTime)), 0x22),
      Bytes("00 00 05 00 05 00 00 00 11 00 00 00 22 00 00 00" + kCreationTime));
  // A text of hex digits in front follows the attributes; the layout after it is aligned again.
  std::string expected = "0x1\0"s + Bytes("03 00 03 00") + kVersion3.substr(12);
  expected[8 + 4] = 0x01;  // the fields begin at 8 now
  EXPECT_EQ(EncodeDosAttributeValue(DecodeDosAttributeValue(kVersion3), 0x01), expected);
  EXPECT_EQ(EncodeDosAttributeValue(DecodeDosAttributeValue(expected), 0x22), kVersion3);
  // A file with no value, or a value in the plain form, gets the plain form.
  EXPECT_EQ(EncodeDosAttributeValue(std::nullopt, 0x26), "0x26");
  EXPECT_EQ(EncodeDosAttributeValue(DecodeDosAttributeValue("0x22\0"s), 0x0), "0x0");
  EXPECT_EQ(EncodeDosAttributeValue(DecodeDosAttributeValue("0X2"), 0x2021), "0x2021");
}

}  // namespace
