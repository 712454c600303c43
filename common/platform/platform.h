// The DOS and PC services the suite is written against: the console (a virtual text screen shown on
// the terminal or written as a transcript), the keyboard, the speaker, the clock, the command line and
// the exit code. File services are in files.h, directory search and attributes in directory.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/platform/host.h"

namespace platform {

// Where the console is written: on the console device (a terminal, or standard error as a
// transcript), or on standard output as the transcript of an 80 by 25 screen, its lines ended in
// CR LF, whatever the console device is: the instructions --help asks for, for a pager or a file.
enum class ConsoleTarget { Device, StandardOutput };

// Starts the console: video mode, normal attribute, screen size, whole-screen window, cursor in
// column 1 of the bottom row. Run once before a program's own code (and by each in-process test).
void StartConsole(ConsoleTarget target = ConsoleTarget::Device);

// --- Console ---------------------------------------------------------------------------------------

// Writes text at the cursor in CurrentAttribute, as the DOS console does: 13 to column 1, 10 down,
// 7 the bell, 8 left; wraps at the window's right edge and scrolls below its bottom row. Other control
// characters and bytes that are not UTF-8 show as their code page 437 glyphs.
void ConsoleWrite(std::string_view text);
// One character by its code page 437 code (box drawing, 0F1h ...), written like ConsoleWrite.
void ConsoleWriteCode(uint8_t code);
void ConsoleLineEnd();
// Writes text whose lines are ended by lineEnd: each line as ConsoleWrite, each lineEnd as
// ConsoleLineEnd. A typed document is written many lines at a call.
void ConsoleWriteLines(std::string_view text, char lineEnd);

uint8_t CurrentAttribute();
void SetCurrentAttribute(uint8_t attribute);
uint8_t NormalAttribute();
uint8_t StartVideoMode();

struct Window {
  int left = 1, top = 1, right = 80, bottom = 25;  // screen coordinates, 1-based
};
Window ActiveWindow();
// Puts a window back without moving the cursor.
void RestoreWindow(Window window);
// Ignored unless ordered and on the screen; the cursor goes to the window's top left.
void SetWindow(int left, int top, int right, int bottom);
void ClearWindow();
void ClearToLineEnd();
// Window coordinates, 1-based; a position outside the window is ignored.
void MoveCursor(int column, int row);
int CursorColumn();
int CursorRow();
// The cursor's row counted as if the screen never scrolled (rows scrolled off above count too), so
// that a row is found again after output scrolled the window.
int64_t CursorLineNumber();

bool KeyWaiting();
// At least as many as the key codes waiting now, and a bounded number: what emptying the keyboard
// takes, so that it ends even when keys keep arriving.
int KeysWaitingNow();
// Takes one key code, waiting for it; an extended key gives 0 and then its scan code.
uint8_t ReadKeyCode();
// Waits until a key is waiting or the time is up; true when a key is waiting.
bool WaitForKey(int milliseconds);
// Waits until a key is waiting or the clock's hundredths are no longer hundredths, waking once a
// hundredth, just after it begins (as a program waits for the timer's tick); true when a key is waiting.
bool WaitForKeyWhileHundredth(uint8_t hundredths);

void Tone(int hertz);
void Silence();
void Pause(int milliseconds);

// --- BIOS ------------------------------------------------------------------------------------------

struct VideoMode {
  uint8_t mode = 3;
  uint8_t columns = 80;
};
VideoMode VideoModeInfo();
// The number of text rows on the screen.
int ScreenRows();
// Bit 5 of start hides the cursor; any other shape shows it.
void SetCursorShape(uint8_t start, uint8_t end);
struct Cell {
  uint8_t character = ' ';  // code page 437
  uint8_t attribute = 7;
};
Cell ReadCellAtCursor();
// Writes count copies of the cell from the cursor on, in the row; no cursor move, no scrolling.
void WriteCellsAtCursor(uint8_t character, uint8_t attribute, int count);
// The text video buffer of page 0: a character byte and an attribute byte per cell, row by row.
uint8_t ReadVideoByte(int offset);
void WriteVideoByte(int offset, uint8_t value);
uint8_t MachineModelByte();
// 1 to 10 for a recognised colour display, negative when none is.
int16_t DetectDisplayAdapter();

// --- DOS -------------------------------------------------------------------------------------------

ClockReading ReadSystemDate();
ClockReading ReadSystemTime();
int ArgumentCount();
// Argument i, 1-based; empty when there is none.
std::string Argument(int index);

// Standard output (handle 1). On the console it is the console; elsewhere bytes pass unchanged.
bool StandardOutputIsConsole();
// Writes bytes to standard output; a failure ends the program through IoCheckStop.
void StandardWrite(std::string_view bytes);
// Sends what standard output holds at once; a failure ends the program through IoCheckStop.
void StandardFlush();

// Flushes standard output and the console, then ends with the low 8 bits of code. A failed flush
// ends the program through IoCheckStop instead.
[[noreturn]] void ExitWithCode(int code);
// Ends the program after a failing operation that it does not test: "Runtime error " and the code on
// the console, exit code the code.
[[noreturn]] void IoCheckStop(int code);

}  // namespace platform
