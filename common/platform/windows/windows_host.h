// The Windows host: the process's console (or, with every handle redirected, standard error as a
// transcript), the standard handles, the keyboard as console key events, the speaker through Beep,
// and files through Win32 handles. Its methods are defined by job: start_up.cpp (the process as it
// starts and ends), console.cpp (the console, the speaker and the clock), console_renderer.cpp
// (drawing the screen's changes), keyboard.cpp (the keys) and files.cpp (the open files).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/platform/host.h"
#include "common/platform/windows/win32.h"

namespace platform {

// The running process as the suite sees it: its console, standard handles, keyboard and open files.
class WindowsHost {
 public:
  WindowsHost();

  // console.cpp
  void FindConsole();
  void TakeAttribute(const CONSOLE_SCREEN_BUFFER_INFO& screen);
  void TakeCursor(const CONSOLE_SCREEN_BUFFER_INFO& screen);
  void TakeWindow(const CONSOLE_SCREEN_BUFFER_INFO& screen);
  bool FollowWindow();
  bool BufferChangedUnder();
  void PutConsoleBack();
  static BOOL WINAPI OnConsoleBreak(DWORD event);

  // console_renderer.cpp
  bool Draw(const ScreenChanges& changes);
  bool Scroll(uint8_t attribute);

  // keyboard.cpp
  KeyCodes ReadConsoleKey(int timeoutMilliseconds);
  KeyCodes ReadInputKey(int timeoutMilliseconds);
  void ReadStandardInput();

  // files.cpp
  HANDLE File(FileHandle file) const;
  HostResult<FileHandle> Keep(HANDLE handle, int whenUnknown);

  std::vector<std::string> arguments;
  ConsoleFacts facts;
  HANDLE standardInput = INVALID_HANDLE_VALUE;
  HANDLE standardOutput = INVALID_HANDLE_VALUE;
  HANDLE standardError = INVALID_HANDLE_VALUE;
  HANDLE consoleOutput = INVALID_HANDLE_VALUE;
  HANDLE consoleInput = INVALID_HANDLE_VALUE;
  bool console = false;
  DWORD savedInputMode = 0;
  CONSOLE_CURSOR_INFO savedCursor{};
  bool cursorTouched = false;
  WORD savedAttribute = 7;
  // The console's buffer, the buffer row that the screen's top row is drawn on, and the screen row
  // the cursor was last placed on.
  int bufferColumns = 80;
  int bufferRows = 25;
  int screenTop = 0;
  int cursorRow = 0;
  // A drawing found the buffer of a new size, which the screen follows at the next look.
  bool bufferCut = false;
  // What the renderer last did to the console's cursor: its visibility (-1 not yet set) and place;
  // and how much it has drawn since, counted as the console's drawing was always counted, so that the
  // cursor is placed in the same pieces.
  int shownCursor = -1;
  int placedColumn = 0;
  int placedRow = 0;
  size_t unplaced = 0;
  // Held while the console is drawn on, and by a Ctrl-C that puts it back.
  std::mutex drawing;
  static inline WindowsHost* consoleHost = nullptr;
  bool keyboardRaw = false;
  struct {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<uint8_t> bytes;
    bool ended = false;
    bool reading = false;
    std::thread reader;
  } input;
  int toneHertz = 0;
  std::vector<HANDLE> files;
};

namespace windows {

// The host that StartHost made.
WindowsHost& RunningHost();

// Writes all size bytes; false with the last error set when it could not.
bool WriteAll(HANDLE handle, const void* data, size_t size);

// A read that fails once the file is open is a disk read error whatever the reason, and a write
// that fails a disk write error unless the medium is write-protected; a bad handle is itself.
int ReadFailure();
int WriteFailure();

}  // namespace windows

}  // namespace platform
