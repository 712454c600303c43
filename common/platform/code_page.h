// Code page 437, the character set the suite's texts were drawn in, and its mapping to the Unicode
// characters a terminal shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The Unicode character that shows code page 437 code on screen (control codes as their glyphs).
char32_t Cp437ToUnicode(uint8_t code);
// The code page 437 code of a Unicode character, or '?' when the code page has none.
uint8_t UnicodeToCp437(char32_t character);
// Appends the UTF-8 form of a character.
void AppendUtf8(std::string& out, char32_t character);

// A file name as the console is to show it: every control character, 7, 8, 10 and 13 included, as its
// code page 437 glyph, so that a name can never move the cursor or overwrite its own line.
std::string ShownName(std::string_view name);

// One character of a text as the console shows it: either a character to put in a cell, or one of
// the four controls the console interprets (7, 8, 10, 13).
struct ScreenCharacter {
  char32_t character;
  bool isControl;
};
// Splits host text (UTF-8) into screen characters. Control characters other than 7, 8, 10 and 13,
// C1 controls and bytes that are not valid UTF-8 become their code page 437 glyphs.
void DecodeForScreen(std::string_view text, std::vector<ScreenCharacter>& out);

}  // namespace platform
