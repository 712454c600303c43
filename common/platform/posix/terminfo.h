// The parts of a compiled terminfo entry the console needs: the number of colours the terminal shows,
// and whether it can move its cursor and erase, which the drawing of a screen takes for granted.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The "colors" number of a compiled terminfo entry, in the legacy format (16-bit numbers) or the
// extended one (32-bit numbers); -1 when the bytes are no such entry or it gives no colour count.
int ColoursInTerminfoEntry(std::string_view entry);

// Whether the bytes are a compiled entry of a terminal that cannot draw a screen in place: one
// without cursor motion (an address, or both an up and a right motion) or without an erase to the
// line end, as a printer or the generic dumb terminal. False for bytes that are no entry.
bool TerminfoEntryIsPlain(std::string_view entry);

// What a terminal whose entry does not give the ANSI sequences draws a screen with: its one-step
// cursor motions, its erases and its attributes, without parameters or padding. An empty attribute
// or visibility string is one the terminal does not have.
struct TerminalStrings {
  std::string up, down, right, left;
  std::string eraseToLineEnd, eraseDown, clearScreen;
  std::string normal, bold, blink;
  std::string hideCursor, showCursor;
};
// Whether the entry's erase to the line end is the ANSI one, as every terminal's is that takes the
// ANSI sequences.
bool TerminfoEntryIsAnsi(std::string_view entry);
// The entry's strings, where it gives each one-step motion and both erases; nullopt otherwise.
std::optional<TerminalStrings> TerminfoDrawingStrings(std::string_view entry);

}  // namespace platform
