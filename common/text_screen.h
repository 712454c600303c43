// The console text layer: highlighting, cursor styles, centred text, lines and boxes drawn in the
// code page 437 box characters (optionally joined where lines cross), exploding boxes, clearing and
// recolouring of rectangles, the binding of text output to the screen or to standard output, and the
// emptying of the keyboard.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace text_screen {

// Box drawing and the like are code page 437 codes; texts are host text (UTF-8).
using BoxChar = uint8_t;

inline constexpr bool ClearInteriorDefault = false;
inline constexpr bool PaintBackgroundDefault = false;
inline constexpr bool ExplodeDefault = false;

struct BoxCorners {
  uint8_t left = 0, top = 0, right = 0, bottom = 0;
};

// Module state; InitTextScreen sets the start values.
inline uint8_t CursorMode = 0;
inline uint8_t LastCentredColumn = 0;
inline uint8_t LastCentredRow = 0;
inline BoxCorners LastBox;
inline bool JoinLines = false;
inline bool ClearInterior = ClearInteriorDefault;      // one-shot
inline bool PaintBackground = PaintBackgroundDefault;  // one-shot
inline bool AdvanceAfterLastCorner = true;
inline bool Explode = ExplodeDefault;  // one-shot
inline uint8_t ExplodeSteps = 20;      // one-shot
inline uint8_t MachineExplodeSteps = 20;

// The code of each box character 179 to 218: single strokes left, down, right, up in bits 0 to 3,
// double strokes in bits 4 to 7.
extern const uint8_t BoxCharCodes[40];

bool IsMonochromeMode();
bool IsColourTextMode();
void HighlightOn();
void HighlightOff();
void NormalVideo();
// 0 normal, 1 hidden, 2 block; any other mode is recorded and leaves the shape alone.
void SetCursorMode(uint8_t mode);

uint8_t ScreenColumns();
uint8_t WindowWidth();
uint8_t WindowHeight();
void PutCharInPlace(BoxChar character);
void ClearRectangle(int left, int top, int right, int bottom);
void PaintRectangle(int left, int top, int right, int bottom, bool setForeground, bool setBackground);

// The current text output: the screen, or standard output after UseStandardStreams. A failing
// write ends the program through IoCheckStop.
void Write(std::string_view text);
void WriteBoxChar(BoxChar character);
void LineEnd();

void WriteCentred(std::string_view text);
void WriteCentredLine(std::string_view text);

BoxChar FindBoxChar(uint8_t code);
BoxChar JoinBoxChar(BoxChar character);
void DrawHorizontalLine(uint8_t column, uint8_t row, uint8_t count, BoxChar character);
void DrawVerticalLine(uint8_t column, uint8_t row, uint8_t count, BoxChar character);
void DrawBox(int16_t x, int16_t y, int16_t width, int16_t height, BoxChar top, BoxChar bottom, BoxChar left,
             BoxChar right, BoxChar topLeft, BoxChar topRight, BoxChar bottomLeft, BoxChar bottomRight);
// Single lines across, double lines down: the banner box.
void DrawDoubleSidedBox(int16_t x, int16_t y, int16_t width, int16_t height);

void UseScreenStreams();
void UseStandardStreams();
void FlushKeyboard();

void InitTextScreen();

}  // namespace text_screen
