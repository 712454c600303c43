// The terminal renderer of the Linux host: a virtual screen's changes as ANSI sequences, sent with
// relative cursor motions only (CR, up, down, left, right by n, and a line feed only where the screen
// scrolls), so that the picture is right wherever the terminal's cursor was when the program started.
// Attributes are SGR sequences: 07h is the terminal's default colours, the PC palette maps to ANSI's.
#include <string>

#include "common/platform/code_page.h"
#include "common/platform/virtual_screen.h"

namespace platform {
namespace {

// The SGR sequence that shows a PC attribute byte.
std::string AttributeSequence(uint8_t attribute) {
  // PC colour numbers to ANSI ones: the PC has blue in bit 0, ANSI has red there.
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  std::string s = "\x1b[0";
  const int foreground = attribute & 0x07;
  const int background = (attribute >> 4) & 0x07;
  if (attribute & 0x08) s += ";1";
  if (attribute & 0x80) s += ";5";
  if (!(foreground == 7 && background == 0)) {
    s += ";3" + std::to_string(kAnsi[foreground]);
    s += ";4" + std::to_string(kAnsi[background]);
  }
  s += "m";
  return s;
}

}  // namespace

void VirtualScreen::SendCell(int column, int row) {
  const ScreenCell& cell = At(column, row);
  MoveTerminalCursor(column, row);
  SendAttribute(cell.Attribute());
  AppendUtf8(out_, cell.Character());
  if (++realColumn_ >= columns_) {
    realColumn_ = columns_ - 1;
    pendingWrap_ = true;
  }
}

void VirtualScreen::ShowRow(int row) {
  // The terminal row may hold anything (a prompt, an unfinished line); it is erased whole, and what
  // is not blank in the erased row's attribute is sent.
  shown_[row] = true;
  const ScreenCell blank{U' ', At(0, row).Attribute()};
  MoveTerminalCursor(realColumn_, row);
  SendAttribute(blank.Attribute());
  out_ += "\x1b[2K";
  for (int column = 0; column < columns_; ++column)
    if (At(column, row) != blank) SendCell(column, row);
}

void VirtualScreen::MoveTerminalCursor(int column, int row) {
  if (pendingWrap_ || !realColumnKnown_) {
    out_ += '\r';
    realColumn_ = 0;
    pendingWrap_ = false;
    realColumnKnown_ = true;
  }
  if (row < realRow_) out_ += "\x1b[" + std::to_string(realRow_ - row) + "A";
  if (row > realRow_) out_ += "\x1b[" + std::to_string(row - realRow_) + "B";
  realRow_ = row;
  if (column == realColumn_) return;
  if (column == 0)
    out_ += '\r';
  else if (column > realColumn_)
    out_ += "\x1b[" + std::to_string(column - realColumn_) + "C";
  else
    out_ += "\x1b[" + std::to_string(realColumn_ - column) + "D";
  realColumn_ = column;
}

void VirtualScreen::SendAttribute(uint8_t value) {
  if (sentAttribute_ == value) return;
  out_ += AttributeSequence(value);
  sentAttribute_ = value;
}

void VirtualScreen::SendBell() { out_ += '\a'; }

void VirtualScreen::SendWholeScreenScroll() {
  // The terminal scrolls itself when a line feed is sent on its bottom row.
  MoveTerminalCursor(realColumn_, rows_ - 1);
  SendAttribute(attribute);
  out_ += "\r\n";
  realColumn_ = 0;
}

void VirtualScreen::SendScreenClear() {
  SendAttribute(attribute);
  out_ += "\x1b[H\x1b[2J";
  realColumn_ = realRow_ = 0;
  pendingWrap_ = false;
  realColumnKnown_ = true;
}

void VirtualScreen::SendEraseToLineEnd(int column, int row) {
  MoveTerminalCursor(column, row);
  SendAttribute(attribute);
  out_ += "\x1b[K";
}

void VirtualScreen::SendCursor() {
  if (sentCursorVisible_ != static_cast<int>(cursorVisible_)) {
    out_ += cursorVisible_ ? "\x1b[?25h" : "\x1b[?25l";
    sentCursorVisible_ = cursorVisible_;
  }
  // Until a cell is drawn the picture has not begun, and the cursor stays where the shell left it:
  // a program that shows nothing must not move it back over an unfinished line.
  if (!realColumnKnown_) return;
  if (!out_.empty() || pendingWrap_ || realColumn_ != cursorColumn || realRow_ != cursorRow)
    MoveTerminalCursor(cursorColumn, cursorRow);
}

void VirtualScreen::SendFreshStart() {
  // A terminal that reflows its lines to a new width (tmux, VTE, kitty) has moved them, and the
  // cursor with them, so the rows the renderer counted from are no longer where it thinks: only the
  // start of the cursor's own line is known. The screen is erased from there and that row drawn
  // again; the rows below it are drawn whole when they are next written, as every row is now. The
  // erase begins in the second column: from the top left corner it would clear the whole screen,
  // which tmux keeps in its history first; the first column goes with the row's own erase.
  out_ += '\r';
  SendAttribute(attribute);
  realColumn_ = 0;
  if (columns_ > 1) {
    out_ += "\x1b[C";
    realColumn_ = 1;
  }
  out_ += "\x1b[J";
  realRow_ = cursorRow;
  pendingWrap_ = false;
  ShowRow(cursorRow);
}

void VirtualScreen::SendFinish() {
  if (sentAttribute_ != 7) SendAttribute(7);
}

}  // namespace platform
