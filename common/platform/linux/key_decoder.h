// Turns what a terminal sends for a key into PC key codes: one code for an ordinary key, 0 and the
// scan code for a key that sends an escape sequence (arrows, function keys, Home, Delete ...).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace platform {

// The key codes of one complete escape sequence (it begins with ESC); empty when the sequence is not
// a key the PC keyboard has.
std::vector<uint8_t> DecodeEscapeSequence(std::string_view sequence);
// Whether sequence (beginning with ESC) is complete: ESC [ ... final byte, ESC O x, or ESC x.
bool EscapeSequenceComplete(std::string_view sequence);

}  // namespace platform
