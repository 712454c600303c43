// The console of the Windows host, with the speaker and the clock: the console the process has (or,
// without one, standard error as a transcript) taken as the screen, followed when its window
// changes, and put back as it was found at the end and on Ctrl-C.
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "common/platform/host.h"
#include "common/platform/windows/windows_host.h"

namespace platform {

namespace windows {

namespace {
std::mutex removedOnBreakLock;
std::wstring removedOnBreak;
}  // namespace

void RemoveOnBreak(std::wstring path) {
  std::lock_guard<std::mutex> held(removedOnBreakLock);
  removedOnBreak = std::move(path);
}

}  // namespace windows

using windows::RunningHost;
using windows::WriteAll;
using windows::WriteFailure;

namespace {

bool IsConsoleHandle(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

}  // namespace

void WindowsHost::FindConsole() {
  const char* noColour = std::getenv("NO_COLOR");
  facts.noColour = noColour != nullptr && *noColour != '\0';
  consoleOutput = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  consoleInput = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  if (!IsConsoleHandle(consoleOutput) || !IsConsoleHandle(consoleInput)) return;
  console = true;
  GetConsoleMode(consoleInput, &savedInputMode);
  GetConsoleCursorInfo(consoleOutput, &savedCursor);
  facts.isTerminal = true;
  facts.colours = 256;
  CONSOLE_SCREEN_BUFFER_INFO screen{};
  if (GetConsoleScreenBufferInfo(consoleOutput, &screen)) {
    TakeAttribute(screen);
    TakeWindow(screen);
    TakeCursor(screen);
  }
  facts.standardOutputIsConsole = IsConsoleHandle(standardOutput);
  // Ctrl-C and Ctrl-Break end the program as they would, but with the console put back first.
  consoleHost = this;
  SetConsoleCtrlHandler(OnConsoleBreak, TRUE);
}

// The console's colours are the screen's normal attribute: the programs draw their own over them,
// and new text is in them again at exit. Only the low byte is a PC attribute; the rest (a cell's
// grid lines) is put back as it was.
void WindowsHost::TakeAttribute(const CONSOLE_SCREEN_BUFFER_INFO& screen) {
  savedAttribute = screen.wAttributes;
  facts.normalAttribute = static_cast<uint8_t>(screen.wAttributes & 0xFF);
}

// The screen is the console's window, with the cursor and the text where the console has them, as
// DOS found them on the screen: a program goes on from a batch file's `set /p` prompt. A cursor that
// the window was scrolled away from is on the screen's bottom row.
void WindowsHost::TakeCursor(const CONSOLE_SCREEN_BUFFER_INFO& screen) {
  const int column = screen.dwCursorPosition.X, row = screen.dwCursorPosition.Y;
  screenTop = screen.srWindow.Top;
  if (row < screenTop || row >= screenTop + facts.rows) screenTop = row - (facts.rows - 1);
  screenTop = std::clamp(screenTop, 0, bufferRows - facts.rows);
  cursorRow = std::clamp(row - screenTop, 0, facts.rows - 1);
  facts.cursorColumn = std::min(column, facts.columns - 1);
  facts.cursorRow = cursorRow;
  // A row at a time: a console reads only so much in one call.
  std::vector<CHAR_INFO> shown(static_cast<size_t>(facts.columns) * facts.rows);
  for (int at = 0; at < facts.rows; ++at) {
    SMALL_RECT area{0, static_cast<SHORT>(screenTop + at), static_cast<SHORT>(facts.columns - 1),
                    static_cast<SHORT>(screenTop + at)};
    if (!ReadConsoleOutputW(consoleOutput, shown.data() + static_cast<size_t>(at) * facts.columns,
                            {static_cast<SHORT>(facts.columns), 1}, {0, 0}, &area))
      return;
  }
  facts.shownCells.reserve(shown.size());
  for (const CHAR_INFO& cell : shown)
    facts.shownCells.emplace_back(cell.Char.UnicodeChar == 0 ? U' ' : cell.Char.UnicodeChar,
                                  static_cast<uint8_t>(cell.Attributes & 0xFF));
}

// The screen is the console's window, as far as a text screen goes, in a buffer at least as large.
void WindowsHost::TakeWindow(const CONSOLE_SCREEN_BUFFER_INFO& screen) {
  facts.columns = std::clamp(screen.srWindow.Right - screen.srWindow.Left + 1, 1, 255);
  facts.rows = std::clamp(screen.srWindow.Bottom - screen.srWindow.Top + 1, 1, 255);
  bufferColumns = std::max<int>(screen.dwSize.X, facts.columns);
  bufferRows = std::max<int>(screen.dwSize.Y, facts.rows);
}

// A window or a buffer of a new size: the screen's cursor stays on its row, or on the new bottom
// row where that is above it (the virtual screen drops the rows above), and that row is drawn where
// the console now has its cursor, which it may have moved in rewrapping its rows or in cutting the
// buffer; the screen ends inside the buffer.
bool WindowsHost::FollowWindow() {
  CONSOLE_SCREEN_BUFFER_INFO screen{};
  if (!console || !GetConsoleScreenBufferInfo(consoleOutput, &screen)) return false;
  const int columns = facts.columns, rows = facts.rows, oldColumns = bufferColumns, oldRows = bufferRows;
  TakeWindow(screen);
  const bool changed = bufferCut || facts.columns != columns || facts.rows != rows || bufferColumns != oldColumns ||
                       bufferRows != oldRows;
  bufferCut = false;
  if (!changed) return false;
  cursorRow = std::min(cursorRow, facts.rows - 1);
  screenTop = std::clamp(screen.dwCursorPosition.Y - cursorRow, 0, bufferRows - facts.rows);
  return true;
}

// A drawing that failed because the buffer changed its size under it is no failure: the screen
// follows the buffer at the next look at the console, and is drawn again then.
bool WindowsHost::BufferChangedUnder() {
  CONSOLE_SCREEN_BUFFER_INFO screen{};
  if (!GetConsoleScreenBufferInfo(consoleOutput, &screen) ||
      (screen.dwSize.X == bufferColumns && screen.dwSize.Y == bufferRows))
    return false;
  bufferCut = true;
  return true;
}

// The console as it was found: the keyboard's mode, the cursor and the colours of new text.
void WindowsHost::PutConsoleBack() {
  if (!console) return;
  SetConsoleMode(consoleInput, savedInputMode);
  if (cursorTouched) SetConsoleCursorInfo(consoleOutput, &savedCursor);
  SetConsoleTextAttribute(consoleOutput, savedAttribute);
}

// Runs on a thread of its own while the program goes on: the drawing in progress is let finish,
// and none begins after it, so nothing hides the cursor again before the process ends.
BOOL WINAPI WindowsHost::OnConsoleBreak(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  WindowsHost* host = consoleHost;
  if (host == nullptr) return FALSE;
  host->drawing.lock();
  host->PutConsoleBack();
  // A file still open is removed once the process has ended and closed it.
  windows::removedOnBreakLock.lock();
  if (!windows::removedOnBreak.empty()) DeleteFileW(windows::removedOnBreak.c_str());
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

ConsoleFacts HostConsole() { return RunningHost().facts; }

HostResult<> HostShowScreen(const ScreenChanges& changes) {
  WindowsHost& host = RunningHost();
  bool shown = true;
  if (host.console) {
    shown = host.Draw(changes);
  } else {
    // The transcript's lines end in CR LF, as every Windows text file's do; its rows hold no
    // control characters, so each line feed is a line end.
    const std::string& bytes = changes.text;
    std::string lines;
    lines.reserve(bytes.size() + bytes.size() / 16);
    for (const char c : bytes) {
      if (c == '\n') lines += '\r';
      lines += c;
    }
    shown = WriteAll(host.standardError, lines.data(), lines.size());
  }
  if (!shown) return HostErrorOr(WriteFailure(), kDiskWriteError);
  return {};
}

// A reader that went away (a pipe to a program that stopped reading) ends the program quietly, as it
// ends a filter on Linux, but with the code of a failed write, so that a script can tell.
HostResult<> HostWriteStandardOutput(std::string_view bytes) {
  if (WriteAll(RunningHost().standardOutput, bytes.data(), bytes.size())) return {};
  const DWORD error = GetLastError();
  if (error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED)
    HostExit(kDiskWriteError);
  return HostErrorOr(WriteFailure(), kDiskWriteError);
}

// A console window that changed size gives the screen its new size; the screen is then drawn again
// as it is, since the console may have moved or cut its rows. A console program is never stopped and
// continued.
ConsoleChanges HostConsoleChanges() {
  ConsoleChanges changes;
  changes.resized = changes.resumed = RunningHost().FollowWindow();
  return changes;
}

// The speaker has no on and off on Windows, only a tone of a length: a tone asked for sounds during
// the pause that follows it. A transcript has no sound.
void HostSound(int hertz) {
  WindowsHost& host = RunningHost();
  host.toneHertz = host.console && hertz >= 37 && hertz <= 32767 ? hertz : 0;
}

void HostSleep(int milliseconds) {
  if (milliseconds <= 0) return;
  const int hertz = RunningHost().toneHertz;
  const ULONGLONG start = GetTickCount64();
  if (hertz != 0) Beep(static_cast<DWORD>(hertz), static_cast<DWORD>(milliseconds));
  // Beep may return at once (no speaker, or Wine); the pause lasts all the same.
  const ULONGLONG spent = GetTickCount64() - start;
  if (spent < static_cast<ULONGLONG>(milliseconds)) Sleep(static_cast<DWORD>(milliseconds - spent));
}

ClockReading HostClock() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  ClockReading r;
  r.year = now.wYear;
  r.month = static_cast<uint8_t>(now.wMonth);
  r.day = static_cast<uint8_t>(now.wDay);
  r.dayOfWeek = static_cast<uint8_t>(now.wDayOfWeek);
  r.hour = static_cast<uint8_t>(now.wHour);
  r.minute = static_cast<uint8_t>(now.wMinute);
  r.second = static_cast<uint8_t>(now.wSecond);
  r.hundredths = static_cast<uint8_t>(now.wMilliseconds / 10);
  r.microseconds = static_cast<uint16_t>(now.wMilliseconds % 10 * 1000);
  return r;
}

}  // namespace platform
