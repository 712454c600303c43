// The value of the extended attribute user.DOSATTRIB in the forms that Samba and Wine write: the plain
// text "0x" and hex digits (Wine, older Samba, and this suite for a file that has no value yet), and
// Samba's binary layout: a NUL-terminated text, a 16-bit version, the version again as the union's
// switch, then the fields of that version, little-endian, each aligned to its size up to 4 bytes from
// the value's start. A value is decoded into its attribute word and the rest of what it holds, so
// that a change writes back the same layout with only the attribute word changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct DosAttributeValue {
  bool attributesValid = false;  // the value says its attribute word holds the attributes
  uint32_t attributes = 0;       // the attribute word when it is valid, else 0
  bool isBinary = false;
  std::string text;  // the plain form whole, or the text before the binary layout (often empty)
  uint16_t version = 0;
  std::string fields;          // the version's fields as stored, and anything stored after them
  size_t attributesAt = 0;     // where the attribute word is in fields
  bool hasValidFlags = false;  // fields begin with the word of flags that says which fields are valid
};

// The value decoded; nothing when it is in no form that Samba or Wine write: not "0x" and hex digits
// (NUL bytes may follow), or a binary layout that is truncated, of an unknown version, or whose
// switch differs from its version.
std::optional<DosAttributeValue> DecodeDosAttributeValue(std::string_view value);

// The value that holds attributes. With nothing decoded, or a plain form, it is the plain form
// ("0x" and lower-case hex digits); otherwise the decoded layout with its attribute word replaced and
// marked valid, its other fields as they were. A leading text that held hex digits is rewritten to
// the new attributes, so a reader of the text alone sees them too.
std::string EncodeDosAttributeValue(const std::optional<DosAttributeValue>& stored, uint32_t attributes);

}  // namespace platform
