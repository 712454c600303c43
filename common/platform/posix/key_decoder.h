// Turns what a terminal sends for a key into PC key codes: one code for an ordinary key, 0 and the
// scan code for a key that sends an escape sequence (arrows, function keys, Home, Delete ...).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace platform {

// The key codes of one escape sequence (it begins with ESC), complete or cut short: ESC alone is the
// Esc key, ESC and one more byte that key with Alt (27 and its code), a sequence of a key the PC
// keyboard has 0 and its scan code. Any other sequence (a key the PC has not, a paste's bracket, a
// report the terminal sends) is still one key, 0 then the scan code 0, so that it is taken whole and
// what follows it stays keys of their own.
std::vector<uint8_t> DecodeEscapeSequence(std::string_view sequence);
// Whether sequence (beginning with ESC) is complete: ESC [ ... final byte, ESC O x, or ESC x.
bool EscapeSequenceComplete(std::string_view sequence);
// Whether the byte that follows an incomplete sequence belongs to it. One that cannot (a control
// inside ESC [ ..., or a second ESC) ends the sequence before it and is a key of its own.
bool EscapeSequenceTakes(std::string_view sequence, uint8_t next);

}  // namespace platform
