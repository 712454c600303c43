/*
 * Writes text, lines and boxes at the cursor, and clears or recolours rectangles of the screen.
 * Write, WriteBoxChar and LineEnd choose between the console and standard output by one shared
 * flag, and the line and box routines send their output through them. DrawBox builds on the line
 * routines and, for an exploding box, is called back by RunExplosion for each growing frame.
 * Explode, ClearInterior and PaintBackground are shared settings that a caller sets before a box
 * and that return to their defaults once it is drawn. InitTextScreen puts the shared state in
 * order and belongs before the first drawing.
 */
#include "common/text_screen.h"

#include <algorithm>
#include <cmath>

#include "common/platform/code_page.h"
#include "common/platform/platform.h"

namespace text_screen {

// Indexed by the character less kFirstBoxChar. JoinBoxChar combines these codes bit by bit and
// FindBoxChar searches them for the result, so a changed entry alters which characters join.
const uint8_t BoxCharCodes[40] = {
    0x0A, 0x0B, 0x1A, 0xA1, 0x21, 0x12, 0xB0, 0xA0, 0x30, 0x90,  // 179 to 188
    0x81, 0x18, 0x03, 0x0C, 0x0D, 0x07, 0x0E, 0x05, 0x0F, 0x4A,  // 189 to 198
    0xA4, 0xC0, 0x60, 0xD0, 0x70, 0xE0, 0x50, 0xF0, 0x58, 0x85,  // 199 to 208
    0x52, 0x25, 0x84, 0x48, 0x42, 0x24, 0xA5, 0x5A, 0x09, 0x06,  // 209 to 218
};

namespace {

constexpr BoxChar kFirstBoxChar = 179;
constexpr BoxChar kLastBoxChar = 218;
bool standardStreams = false;

// Guards the table: a character outside this range must not be used as an index into BoxCharCodes.
bool IsBoxChar(BoxChar c) { return c >= kFirstBoxChar && c <= kLastBoxChar; }

// The number of characters a text shows as (UTF-8 continuation bytes do not count).
int ShownLength(std::string_view text) {
  int length = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++length;
  return length;
}

// Joining reads the cell under the cursor, so the cursor must already be where the character goes.
void WriteLineChar(BoxChar character) { WriteBoxChar(JoinLines ? JoinBoxChar(character) : character); }

int RoundHalfAway(double value) {
  // A half goes away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
  return static_cast<int>(value < 0 ? std::ceil(value - 0.5) : std::floor(value + 0.5));
}

// The rectangle cut to the screen; false when nothing of it is on the screen.
bool ClipToScreen(int& left, int& top, int& right, int& bottom) {
  left = std::max(left, 1);
  top = std::max(top, 1);
  right = std::min(right, static_cast<int>(platform::VideoModeInfo().columns));
  bottom = std::min(bottom, platform::ScreenRows());
  return left <= right && top <= bottom;
}

}  // namespace

bool IsMonochromeMode() { return platform::StartVideoMode() == 7; }
bool IsColourTextMode() { return platform::StartVideoMode() == 1 || platform::StartVideoMode() == 3; }

void HighlightOn() {
  // Only bit 0x08 of the attribute changes, so the other bits survive. In the colour text modes
  // the highlight has no effect.
  if (!IsColourTextMode()) platform::SetCurrentAttribute(platform::CurrentAttribute() | 0x08);
}

void HighlightOff() {
  if (!IsColourTextMode()) platform::SetCurrentAttribute(platform::CurrentAttribute() & ~0x08);
}

void NormalVideo() { platform::SetCurrentAttribute(platform::NormalAttribute()); }

void SetCursorMode(uint8_t mode) {
  // A mode other than 0, 1 or 2 is still recorded here, but the cursor keeps its shape.
  CursorMode = mode;
  const bool mono = IsMonochromeMode();
  switch (mode) {
    case 0: platform::SetCursorShape(mono ? 11 : 6, mono ? 12 : 7); break;
    case 1: platform::SetCursorShape(0x21, 1); break;
    case 2: platform::SetCursorShape(0, mono ? 12 : 7); break;
    default: break;
  }
}

uint8_t ScreenColumns() { return platform::VideoModeInfo().columns; }

uint8_t WindowWidth() {
  const platform::Window w = platform::ActiveWindow();
  // Both edges belong to the window: 1 to 80 is 80 columns.
  return static_cast<uint8_t>(w.right - w.left + 1);
}

uint8_t WindowHeight() {
  const platform::Window w = platform::ActiveWindow();
  return static_cast<uint8_t>(w.bottom - w.top + 1);
}

void PutCharInPlace(BoxChar character) { platform::WriteCellsAtCursor(character, platform::CurrentAttribute(), 1); }

void ClearRectangle(int left, int top, int right, int bottom) {
  if (right < left || bottom < top) return;
  if (!ClipToScreen(left, top, right, bottom)) return;
  const platform::Window saved = platform::ActiveWindow();
  // ClearWindow acts on the active window, so the rectangle becomes that window for a moment.
  // Without the restore below, later output would stay confined to it.
  platform::SetWindow(left, top, right, bottom);
  platform::ClearWindow();
  platform::RestoreWindow(saved);
}

void PaintRectangle(int left, int top, int right, int bottom, bool setForeground, bool setBackground) {
  // The mask holds the bits each cell keeps and add those it gets. With both flags set the mask
  // ends as 0xFF - 0x0F - 0x70 = 0x80, so the cell's own top bit is kept in any case.
  uint8_t mask = 0xFF;
  uint8_t add = 0;
  if (setForeground) {
    add = static_cast<uint8_t>(add + (platform::CurrentAttribute() & 0x0F));
    mask = static_cast<uint8_t>(mask - 0x0F);
  }
  if (setBackground) {
    add = static_cast<uint8_t>(add + (platform::CurrentAttribute() & 0x70));
    mask = static_cast<uint8_t>(mask - 0x70);
  }
  if (right < left || bottom < top || !ClipToScreen(left, top, right, bottom)) return;
  const int columns = ScreenColumns();
  for (int row = top; row <= bottom; ++row)
    for (int column = left; column <= right; ++column) {
      // A cell takes two bytes, the character and then its attribute, hence the final 1. On 80
      // columns, row 2, column 3 gives (80 + 2) * 2 + 1 = 165.
      const int offset = ((row - 1) * columns + (column - 1)) * 2 + 1;
      platform::WriteVideoByte(offset, static_cast<uint8_t>((platform::ReadVideoByte(offset) & mask) | add));
    }
}

void Write(std::string_view text) {
  if (standardStreams)
    platform::StandardWrite(text);
  else
    platform::ConsoleWrite(text);
}

void WriteBoxChar(BoxChar character) {
  if (standardStreams) {
    std::string glyph;
    // Standard output takes UTF-8, so the code page 437 character is converted first; the console
    // takes the code itself.
    platform::AppendUtf8(glyph, platform::Cp437ToUnicode(character));
    platform::StandardWrite(glyph);
  } else {
    platform::ConsoleWriteCode(character);
  }
}

void LineEnd() {
  if (standardStreams)
    platform::StandardWrite("\r\n");
  else
    platform::ConsoleLineEnd();
}

void WriteCentred(std::string_view text) {
  // Counted in characters, not bytes, so accented letters do not shift the text. In a window of 80
  // columns, 21 characters start at 59 / 2 + 1 = column 30.
  const int column = (WindowWidth() - ShownLength(text)) / 2 + 1;
  LastCentredColumn = static_cast<uint8_t>(column);
  // Recorded before the text is written, since writing moves the cursor.
  LastCentredRow = static_cast<uint8_t>(platform::CursorRow());
  platform::MoveCursor(column, platform::CursorRow());
  Write(text);
}

void WriteCentredLine(std::string_view text) {
  WriteCentred(text);
  LineEnd();
}

BoxChar FindBoxChar(uint8_t code) {
  for (int c = kFirstBoxChar; c <= kLastBoxChar; ++c)
    if (BoxCharCodes[c - kFirstBoxChar] == code) return static_cast<BoxChar>(c);
  // 0 lies outside the box characters, so it can mean that none has this code.
  return 0;
}

BoxChar JoinBoxChar(BoxChar character) {
  const BoxChar onScreen = platform::ReadCellAtCursor().character;
  if (!IsBoxChar(onScreen) || !IsBoxChar(character)) return character;
  const uint8_t n = BoxCharCodes[character - kFirstBoxChar];
  const uint8_t o = BoxCharCodes[onScreen - kFirstBoxChar];
  // The nibbles of the new code are exchanged to find the bits of the old one that clash with it;
  // those are dropped and the rest is added. With n 0x05 the swapped value is 0x50: an o of 0x0A
  // keeps its bits and gives 0x0F, while an o of 0x50 loses them all and leaves 0x05.
  const auto swapped = static_cast<uint8_t>(((n & 0x0F) << 4) | (n >> 4));
  const auto combined = static_cast<uint8_t>(n | (o & ~swapped));
  const BoxChar joined = FindBoxChar(combined);
  // A combination that no box character has falls back to the new character, which then replaces
  // the old one.
  return joined != 0 ? joined : character;
}

void DrawHorizontalLine(uint8_t column, uint8_t row, uint8_t count, BoxChar character) {
  int x = column;
  int y = row;
  // Column 0 asks for a centred line, row 0 for the middle row: 20 characters in 80 columns start
  // at column 31.
  if (x == 0) x = (WindowWidth() - count) / 2 + 1;
  if (y == 0) y = WindowHeight() / 2;
  platform::MoveCursor(x, y);
  for (int i = 0; i < count; ++i) WriteLineChar(character);
}

void DrawVerticalLine(uint8_t column, uint8_t row, uint8_t count, BoxChar character) {
  int x = column;
  int y = row;
  if (x == 0) x = WindowWidth() / 2;
  if (y == 0) y = (WindowHeight() - count) / 2 + 1;
  for (int j = 1; j <= count; ++j) {
    // Set again for each character, because writing the one before has moved the cursor on.
    platform::MoveCursor(x, y);
    WriteLineChar(character);
    // On the window's last row y cannot grow; a line end there scrolls the window up, so the next
    // character takes the same row below the last.
    if (y < WindowHeight())
      ++y;
    else if (j < count && x > 1)
      LineEnd();
  }
}

namespace {

void RunExplosion(int x, int y, int width, int height, const BoxChar (&edges)[8]) {
  // Cleared first, because the frames below are drawn by DrawBox, which would otherwise start
  // another explosion.
  Explode = false;
  // The first frame's corner is a whole cell; only the steps from it are fractions.
  const int startColumn = x + width / 2 - 1;
  const int startRow = y + height / 2 - 1;
  double cx = startColumn;
  double cy = startRow;
  double cw = 2;
  double ch = 2;
  // Each frame moves the left edge by one step and widens the box by two, so the right edge moves
  // as far the other way. A width of 40 in 20 steps moves each side by 2 columns.
  const double sx = static_cast<double>(width) / ExplodeSteps;
  const double sy = static_cast<double>(height) / ExplodeSteps;
  const double gw = 2 * sx;
  const double gh = 2 * sy;
  // Stops as soon as either the column or the row reaches the box's own corner; DrawBox then draws
  // the full size itself.
  while (x < cx && y < cy) {
    // DrawBox puts this back to its default after every box, so each frame has to ask again to
    // wipe the one before.
    ClearInterior = true;
    DrawBox(static_cast<int16_t>(RoundHalfAway(cx)), static_cast<int16_t>(RoundHalfAway(cy)),
            static_cast<int16_t>(RoundHalfAway(cw)), static_cast<int16_t>(RoundHalfAway(ch)), edges[0], edges[1],
            edges[2], edges[3], edges[4], edges[5], edges[6], edges[7]);
    cx -= sx;
    cy -= sy;
    cw += gw;
    ch += gh;
  }
  Explode = ExplodeDefault;
  ExplodeSteps = MachineExplodeSteps;
  // Makes the final box clear away the last frame.
  ClearInterior = true;
}

// Resolves a box position: 0 centres, -1 centres in the first half, -2 in the second.
int ResolvePosition(int position, int size, int extent) {
  // With an extent of 80, a size of 20 gives column 31 for 0, 11 for -1 and 51 for -2. A size of
  // 50 does not fit in a half, so -1 starts at 1 and -2 ends at the far edge, starting at 31.
  const int half = extent / 2;
  switch (position) {
    case 0: return (extent - size) / 2 + 1;
    case -1: return half >= size ? (half - size) / 2 + 1 : 1;
    case -2: return half >= size ? (half - size) / 2 + half + 1 : extent - size + 1;
    default: return position;
  }
}

}  // namespace

void DrawBox(int16_t x, int16_t y, int16_t width, int16_t height, BoxChar top, BoxChar bottom, BoxChar left,
             BoxChar right, BoxChar topLeft, BoxChar topRight, BoxChar bottomLeft, BoxChar bottomRight) {
  const int bx = ResolvePosition(x, width, WindowWidth());
  const int by = ResolvePosition(y, height, WindowHeight());
  if (Explode) {
    const BoxChar edges[8] = {top, bottom, left, right, topLeft, topRight, bottomLeft, bottomRight};
    RunExplosion(bx, by, width, height, edges);
  }
  // Set after the explosion, whose frames also pass through here and leave their own positions.
  LastBox = {static_cast<uint8_t>(bx), static_cast<uint8_t>(by), static_cast<uint8_t>(bx + width - 1),
             static_cast<uint8_t>(by + height - 1)};
  if (ClearInterior)
    ClearRectangle(bx, by, bx + width - 1, by + height - 1);
  else if (PaintBackground)
    PaintRectangle(bx, by, bx + width - 1, by + height - 1, false, true);
  ClearInterior = ClearInteriorDefault;
  PaintBackground = PaintBackgroundDefault;

  // The corners are written separately, so width and height must be at least 2; anything smaller
  // would wrap round in the unsigned counts.
  const auto inner = static_cast<uint8_t>(width - 2);
  const auto sides = static_cast<uint8_t>(height - 2);
  platform::MoveCursor(bx, by);
  WriteBoxChar(topLeft);
  DrawHorizontalLine(static_cast<uint8_t>(platform::CursorColumn()), static_cast<uint8_t>(platform::CursorRow()), inner,
                     top);
  WriteBoxChar(topRight);
  // A box that reaches the window's right edge has already wrapped to column 1 of the next row;
  // another line end would leave a row out.
  if (platform::CursorColumn() > 1) LineEnd();
  DrawVerticalLine(static_cast<uint8_t>(bx), static_cast<uint8_t>(platform::CursorRow()), sides, left);
  // Counts back from the last row of the left side to its first: a box of height 5 at row 10 ends
  // that side on row 13, and 13 - 2 = 11. Starting from the cursor stays right when the left side
  // has scrolled the window.
  DrawVerticalLine(static_cast<uint8_t>(bx + width - 1), static_cast<uint8_t>(platform::CursorRow() - (height - 3)),
                   sides, right);
  if (platform::CursorColumn() > 1) LineEnd();
  platform::MoveCursor(bx, platform::CursorRow());
  WriteBoxChar(bottomLeft);
  DrawHorizontalLine(static_cast<uint8_t>(platform::CursorColumn()), static_cast<uint8_t>(platform::CursorRow()), inner,
                     bottom);
  // Unlike the clearing and painting settings, this one is not reset after a box and lasts until
  // it is changed or InitTextScreen runs.
  if (AdvanceAfterLastCorner)
    WriteBoxChar(bottomRight);
  else
    PutCharInPlace(bottomRight);
}

void DrawDoubleSidedBox(int16_t x, int16_t y, int16_t width, int16_t height) {
  DrawBox(x, y, width, height, 196, 196, 186, 186, 214, 183, 211, 189);
}

void UseScreenStreams() {
  // Flushed before the switch, so that earlier standard output comes ahead of what the console
  // writes next.
  if (standardStreams) platform::StandardFlush();
  standardStreams = false;
}

void UseStandardStreams() { standardStreams = true; }

void FlushKeyboard() {
  // Only the keys waiting when it begins: under `yes |` or from /dev/zero the keyboard never runs dry.
  for (int waiting = platform::KeysWaitingNow(); waiting > 0 && platform::KeyWaiting(); --waiting)
    platform::ReadKeyCode();
}

void InitTextScreen() {
  standardStreams = false;
  JoinLines = false;
  ClearInterior = ClearInteriorDefault;
  PaintBackground = PaintBackgroundDefault;
  AdvanceAfterLastCorner = true;
  SetCursorMode(0);
  Explode = ExplodeDefault;
  switch (platform::MachineModelByte()) {
    case 0xFF:
    case 0xFE:
    case 0xFD:
    case 0xF9: MachineExplodeSteps = 7; break;
    case 0xFC: MachineExplodeSteps = 30; break;
    default: MachineExplodeSteps = 20; break;
  }
  // Has to follow the choice above, which sets the steps by machine model; RunExplosion returns to
  // the same number after each explosion.
  ExplodeSteps = MachineExplodeSteps;
}

}  // namespace text_screen
