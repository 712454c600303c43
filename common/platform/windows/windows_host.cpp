// The Windows host: the process's console (or, with every handle redirected, standard error as a
// transcript), the standard handles, the keyboard as console key events, the speaker through Beep,
// and files through Win32 handles.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/platform/code_page.h"
#include "common/platform/host.h"
#include "common/platform/windows/win32.h"

namespace platform {

namespace windows {

std::wstring Wide(std::string_view text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string Narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size, nullptr, nullptr);
  return narrow;
}

namespace {

// Below the 260 of MAX_PATH by the room a directory's search adds to its path ("\\*") and that
// CreateDirectory keeps for an 8.3 name.
constexpr size_t kLongPath = MAX_PATH - 12;

std::wstring WholePath(const std::wstring& path) {
  std::wstring whole(path.size() + MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(whole.size()), whole.data(), nullptr);
    if (length == 0) return path;
    if (length < whole.size()) {
      whole.resize(length);
      return whole;
    }
    whole.resize(length);
  }
}

std::wstring Prefixed(std::wstring whole) {
  if (whole.size() < kLongPath || whole.starts_with(L"\\\\?\\") || whole.starts_with(L"\\\\.\\")) return whole;
  if (whole.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + whole.substr(2);
  return L"\\\\?\\" + whole;
}

}  // namespace

namespace {
std::mutex removedOnBreakLock;
std::wstring removedOnBreak;
}  // namespace

void RemoveOnBreak(std::wstring path) {
  std::lock_guard<std::mutex> held(removedOnBreakLock);
  removedOnBreak = std::move(path);
}

// Made whole in every case: a short relative path may be long beside the current directory.
std::wstring ApiPath(std::string_view path) { return path.empty() ? std::wstring() : Prefixed(WholePath(Wide(path))); }

int DosError(DWORD error, int whenUnknown) {
  switch (error) {
    case ERROR_SUCCESS: return whenUnknown;
    case ERROR_FILE_NOT_FOUND: return kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return kPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES: return kTooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_CANNOT_MAKE: return kAccessDenied;
    case ERROR_INVALID_HANDLE: return kInvalidHandle;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return kNotEnoughMemory;
    case ERROR_INVALID_DRIVE: return kInvalidDrive;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return kNameTaken;
    case ERROR_WRITE_PROTECT: return kWriteProtected;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return kDiskWriteError;
    default: return whenUnknown;
  }
}

}  // namespace windows

using windows::ApiPath;
using windows::DosError;
using windows::kShareAll;
using windows::LastDosError;
using windows::Narrow;
using windows::Wide;

namespace {

bool IsConsoleHandle(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

bool WriteAll(HANDLE handle, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(handle, bytes, piece, &written, nullptr)) return false;
    if (written == 0) {
      SetLastError(ERROR_DISK_FULL);
      return false;
    }
    bytes += written;
    size -= written;
  }
  return true;
}

// A read that fails once the file is open is a disk read error whatever the reason, and a write
// that fails a disk write error unless the medium is write-protected; a bad handle is itself.
int ReadFailure() { return GetLastError() == ERROR_INVALID_HANDLE ? kInvalidHandle : kDiskReadError; }
int WriteFailure() {
  const DWORD error = GetLastError();
  return error == ERROR_INVALID_HANDLE  ? kInvalidHandle
         : error == ERROR_WRITE_PROTECT ? kWriteProtected
                                        : kDiskWriteError;
}

// The words of a command line, split as the C runtime splits them: white space between words,
// double quotes grouping, and a backslash escaping only the quotes it stands before (2n backslashes
// and a quote give n backslashes and a grouping quote, 2n+1 give n and a quote of the word). Inside a
// group, two quotes give one. The program's own name, first, ends at white space outside quotes,
// and is left out. Splitting here spares every program the shell's library, and with it the
// window system's, which a console program never uses.
std::vector<std::wstring> CommandLineWords(std::wstring_view line) {
  const auto space = [](wchar_t c) { return c == L' ' || c == L'\t'; };
  size_t at = 0;
  for (bool quoted = false; at < line.size() && (quoted || !space(line[at])); ++at)
    if (line[at] == L'"') quoted = !quoted;
  std::vector<std::wstring> words;
  for (;;) {
    while (at < line.size() && space(line[at])) ++at;
    if (at == line.size()) return words;
    std::wstring word;
    bool grouped = false;
    while (at < line.size() && (grouped || !space(line[at]))) {
      if (line[at] != L'\\' && line[at] != L'"') {
        word += line[at++];
        continue;
      }
      size_t backslashes = 0;
      while (at < line.size() && line[at] == L'\\') ++backslashes, ++at;
      if (at == line.size() || line[at] != L'"') {
        word.append(backslashes, L'\\');
        continue;
      }
      word.append(backslashes / 2, L'\\');
      if (backslashes % 2 == 1) {
        word += L'"';
      } else if (grouped && at + 1 < line.size() && line[at + 1] == L'"') {
        word += L'"';
        ++at;
      } else {
        grouped = !grouped;
      }
      ++at;
    }
    words.push_back(std::move(word));
  }
}

bool IsModifierKey(WORD key) {
  return key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU || key == VK_CAPITAL || key == VK_NUMLOCK ||
         key == VK_SCROLL || key == VK_LWIN || key == VK_RWIN;
}

}  // namespace

namespace {

// A cell as the console holds it: a character past the 16-bit range takes two of its cells, the two
// halves of its UTF-16 pair, as the console's own output gives them.
void AppendConsoleCells(std::vector<CHAR_INFO>& run, const ScreenCell& cell) {
  CHAR_INFO held{};
  held.Attributes = cell.Attribute();
  const char32_t character = cell.Character();
  if (character <= 0xFFFF) {
    held.Char.UnicodeChar = static_cast<WCHAR>(character);
    run.push_back(held);
    return;
  }
  held.Char.UnicodeChar = static_cast<WCHAR>(0xD800 + ((character - 0x10000) >> 10));
  run.push_back(held);
  held.Char.UnicodeChar = static_cast<WCHAR>(0xDC00 + ((character - 0x10000) & 0x3FF));
  run.push_back(held);
}

}  // namespace

// The running process as the suite sees it: its console, standard handles, keyboard and open files.
class WindowsHost {
 public:
  WindowsHost() {
    for (const std::wstring& word : CommandLineWords(GetCommandLineW())) arguments.push_back(Narrow(word));
    standardInput = GetStdHandle(STD_INPUT_HANDLE);
    standardOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    standardError = GetStdHandle(STD_ERROR_HANDLE);
    FindConsole();
  }

  void FindConsole() {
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
  void TakeAttribute(const CONSOLE_SCREEN_BUFFER_INFO& screen) {
    savedAttribute = screen.wAttributes;
    facts.normalAttribute = static_cast<uint8_t>(screen.wAttributes & 0xFF);
  }

  // The screen is the console's window, with the cursor and the text where the console has them, as
  // DOS found them on the screen: a program goes on from a batch file's `set /p` prompt. A cursor that
  // the window was scrolled away from is on the screen's bottom row.
  void TakeCursor(const CONSOLE_SCREEN_BUFFER_INFO& screen) {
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
  void TakeWindow(const CONSOLE_SCREEN_BUFFER_INFO& screen) {
    facts.columns = std::clamp(screen.srWindow.Right - screen.srWindow.Left + 1, 1, 255);
    facts.rows = std::clamp(screen.srWindow.Bottom - screen.srWindow.Top + 1, 1, 255);
    bufferColumns = std::max<int>(screen.dwSize.X, facts.columns);
    bufferRows = std::max<int>(screen.dwSize.Y, facts.rows);
  }

  // A window or a buffer of a new size: the screen's cursor stays on its row, or on the new bottom
  // row where that is above it (the virtual screen drops the rows above), and that row is drawn where
  // the console now has its cursor, which it may have moved in rewrapping its rows or in cutting the
  // buffer; the screen ends inside the buffer.
  bool FollowWindow() {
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
  bool BufferChangedUnder() {
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    if (!GetConsoleScreenBufferInfo(consoleOutput, &screen) ||
        (screen.dwSize.X == bufferColumns && screen.dwSize.Y == bufferRows))
      return false;
    bufferCut = true;
    return true;
  }

  // The console as it was found: the keyboard's mode, the cursor and the colours of new text.
  void PutConsoleBack() {
    if (!console) return;
    SetConsoleMode(consoleInput, savedInputMode);
    if (cursorTouched) SetConsoleCursorInfo(consoleOutput, &savedCursor);
    SetConsoleTextAttribute(consoleOutput, savedAttribute);
  }

  // Runs on a thread of its own while the program goes on: the drawing in progress is let finish,
  // and none begins after it, so nothing hides the cursor again before the process ends.
  static BOOL WINAPI OnConsoleBreak(DWORD event) {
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

  // The renderer of the Windows host: a screen's changes drawn with the console API, at absolute
  // places, so there is no cursor to move on the way. Cells carry their own attribute, which is the
  // console's own format, so there is no attribute state to keep.
  bool Draw(const ScreenChanges& changes) {
    std::lock_guard<std::mutex> held(drawing);
    std::vector<CHAR_INFO> run;
    bool drawn = true;
    // A row's cells from column, as one write.
    const auto drawCells = [&](int column, int row, const ScreenCell* cells, int count) {
      const int at = screenTop + row;
      if (at < 0 || at >= bufferRows || count <= 0) return;
      run.clear();
      for (int i = 0; i < count; ++i) AppendConsoleCells(run, cells[i]);
      const int width = std::min(static_cast<int>(run.size()), bufferColumns - column);
      if (width <= 0) return;
      SMALL_RECT area{static_cast<SHORT>(column), static_cast<SHORT>(at), static_cast<SHORT>(column + width - 1),
                      static_cast<SHORT>(at)};
      drawn = WriteConsoleOutputW(consoleOutput, run.data(), {static_cast<SHORT>(width), 1}, {0, 0}, &area) && drawn;
    };
    const auto fill = [&](int column, int row, int count, uint8_t attribute) {
      const int at = screenTop + row;
      if (at < 0 || at >= bufferRows || count <= 0) return;
      DWORD done = 0;
      const COORD from{static_cast<SHORT>(column), static_cast<SHORT>(at)};
      drawn = FillConsoleOutputCharacterW(consoleOutput, L' ', static_cast<DWORD>(count), from, &done) && drawn;
      drawn = FillConsoleOutputAttribute(consoleOutput, attribute, static_cast<DWORD>(count), from, &done) && drawn;
    };
    // The cursor's visibility, and its place once anything was drawn or it moved.
    const auto placeCursor = [&](const ScreenChange& change) {
      if (shownCursor != change.count) {
        CONSOLE_CURSOR_INFO cursor = savedCursor;
        cursor.bVisible = change.count != 0;
        drawn = SetConsoleCursorInfo(consoleOutput, &cursor) && drawn;
        cursorTouched = true;
        shownCursor = change.count;
        unplaced += 2;
      }
      if (unplaced > 0 || placedColumn != change.column || placedRow != change.row) {
        placedColumn = change.column;
        placedRow = cursorRow = change.row;
        const int row = screenTop + cursorRow;
        if (row >= 0 && row < bufferRows)
          drawn =
              SetConsoleCursorPosition(consoleOutput, {static_cast<SHORT>(placedColumn), static_cast<SHORT>(row)}) &&
              drawn;
      }
      unplaced = 0;
    };
    // Each cell as 8 bytes, a scroll or clear as 2, an erase as 6 and a bell as 1.
    constexpr size_t kCellSize = 8, kScrollSize = 2, kEraseSize = 6;
    for (const ScreenChange& change : changes.list) {
      const ScreenCell* cells = changes.cells.data() + change.first;
      switch (change.kind) {
        case ScreenChange::Kind::Start:
          shownCursor = -1;
          placedColumn = 0;
          placedRow = change.row - 1;
          unplaced = 0;
          break;
        case ScreenChange::Kind::Cells:
        case ScreenChange::Kind::Row:
          drawCells(change.column, change.row, cells, change.count);
          unplaced += kCellSize * change.count;
          break;
        case ScreenChange::Kind::Scroll:
          drawn = Scroll(change.attribute) && drawn;
          unplaced += kScrollSize;
          break;
        case ScreenChange::Kind::Clear: {
          CONSOLE_SCREEN_BUFFER_INFO screen{};
          if (GetConsoleScreenBufferInfo(consoleOutput, &screen))
            screenTop = std::min<int>(screen.srWindow.Top, bufferRows - facts.rows);
          else
            drawn = false;
          for (int row = 0; row < facts.rows; ++row) fill(0, row, bufferColumns, change.attribute);
          unplaced += kScrollSize;
          break;
        }
        case ScreenChange::Kind::Erase:
          fill(change.column, change.row, facts.columns - change.column, change.attribute);
          unplaced += kEraseSize;
          break;
        case ScreenChange::Kind::Bell: {
          DWORD written = 0;
          drawn = WriteConsoleW(consoleOutput, L"\a", 1, &written, nullptr) && drawn;
          ++unplaced;
          break;
        }
        case ScreenChange::Kind::Forget:
          placedColumn = 0;
          placedRow = change.row;
          shownCursor = -1;
          break;
        case ScreenChange::Kind::Resize:
          placedColumn = std::min<int>(placedColumn, change.column - 1);
          placedRow = std::clamp(placedRow - change.count, 0, change.row - 1);
          break;
        // The console is drawn at absolute places, which a new size does not move; its own colours
        // were never changed, since each cell was written with its attribute.
        case ScreenChange::Kind::FreshStart:
        case ScreenChange::Kind::Finish: break;
        // A plain terminal's: the Windows console always moves its cursor.
        case ScreenChange::Kind::Line:
        case ScreenChange::Kind::CursorLine: break;
        case ScreenChange::Kind::WriteEnd:
          if (unplaced >= kConsolePieceLimit) placeCursor(change);
          break;
        case ScreenChange::Kind::Cursor: placeCursor(change); break;
      }
    }
    return drawn || BufferChangedUnder();
  }

  // A new row below, as the console's own output gives one on its bottom row: the window moves down
  // one row within the buffer, and once it has reached the buffer's end the whole buffer moves up,
  // its first row dropped, so that the rows leaving the window stay in the console's history.
  bool Scroll(uint8_t attribute) {
    if (screenTop + facts.rows < bufferRows) {
      ++screenTop;
      return true;
    }
    CHAR_INFO blank{};
    blank.Char.UnicodeChar = L' ';
    blank.Attributes = attribute;
    if (bufferRows == 1) {
      DWORD done = 0;
      return FillConsoleOutputCharacterW(consoleOutput, L' ', static_cast<DWORD>(bufferColumns), {0, 0}, &done) &&
             FillConsoleOutputAttribute(consoleOutput, attribute, static_cast<DWORD>(bufferColumns), {0, 0}, &done);
    }
    // The rows from the buffer's second on move to its first: a destination above the buffer's first
    // row is refused by some consoles.
    const SMALL_RECT below{0, 1, static_cast<SHORT>(bufferColumns - 1), static_cast<SHORT>(bufferRows - 1)};
    return ScrollConsoleScreenBufferW(consoleOutput, &below, nullptr, {0, 0}, &blank);
  }

  // Key events of the console: a character gives its code page 437 code, an extended key 0 and its
  // scan code, as the PC's keyboard service did. A character that code page 437 has no code for is
  // still a key: it gives '?', the code page's stand-in, once for the character (a pair of UTF-16
  // surrogates is one). Events that are not a key going down (a key let go, the mouse, focus, a
  // window resized) are passed over: only an empty queue means that no key is waiting.
  KeyCodes ReadConsoleKey(int timeoutMilliseconds) {
    KeyCodes key;
    if (!keyboardRaw) {
      SetConsoleMode(consoleInput, savedInputMode & ~DWORD{ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT});
      keyboardRaw = true;
    }
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(std::max(timeoutMilliseconds, 0));
    for (;;) {
      const ULONGLONG now = GetTickCount64();
      const DWORD wait = timeoutMilliseconds < 0 ? INFINITE : static_cast<DWORD>(deadline > now ? deadline - now : 0);
      if (WaitForSingleObject(consoleInput, wait) != WAIT_OBJECT_0) return key;
      INPUT_RECORD record{};
      DWORD got = 0;
      if (!ReadConsoleInputW(consoleInput, &record, 1, &got) || got == 0) {
        key.endOfInput = true;
        return key;
      }
      if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) {
        const KEY_EVENT_RECORD& event = record.Event.KeyEvent;
        const wchar_t character = event.uChar.UnicodeChar;
        if (character >= 0xDC00 && character <= 0xDFFF) {
          // The second half of a character that its first half gave already.
        } else if (character != 0) {
          key.codes.push_back(character >= 0xD800 && character <= 0xDBFF ? '?' : UnicodeToCp437(character));
        } else if (event.wVirtualScanCode != 0 && !IsModifierKey(event.wVirtualKeyCode)) {
          key.codes = {0, static_cast<uint8_t>(event.wVirtualScanCode)};
        }
        if (!key.codes.empty()) return key;
      }
    }
  }

  // Standard input as the keyboard: a byte waiting is a key, and its end is the end of the keys. A
  // pipe cannot be asked everywhere whether a byte is waiting (Wine has no PeekNamedPipe for it), so
  // a thread of its own reads it, and the keyboard waits on what the thread brought.
  KeyCodes ReadInputKey(int timeoutMilliseconds) {
    KeyCodes key;
    std::unique_lock<std::mutex> lock(input.lock);
    if (!input.reading) {
      input.reader = std::thread([this] { ReadStandardInput(); });
      input.reading = true;
      // Input that was there before the program started is waiting at once: the first read is
      // given a moment to bring it.
      if (timeoutMilliseconds >= 0) timeoutMilliseconds = std::max(timeoutMilliseconds, 50);
    }
    const auto arrived = [this] { return !input.bytes.empty() || input.ended; };
    if (timeoutMilliseconds < 0)
      input.changed.wait(lock, arrived);
    else if (!input.changed.wait_for(lock, std::chrono::milliseconds(timeoutMilliseconds), arrived))
      return key;
    if (input.bytes.empty()) {
      key.endOfInput = true;
      return key;
    }
    key.codes.push_back(input.bytes.front());
    input.bytes.pop_front();
    return key;
  }

  void ReadStandardInput() {
    for (;;) {
      char buffer[256];
      DWORD got = 0;
      const bool read = standardInput != nullptr && standardInput != INVALID_HANDLE_VALUE &&
                        ReadFile(standardInput, buffer, sizeof buffer, &got, nullptr) && got > 0;
      std::lock_guard<std::mutex> lock(input.lock);
      if (read)
        input.bytes.insert(input.bytes.end(), buffer, buffer + got);
      else
        input.ended = true;
      input.changed.notify_all();
      if (!read) return;
    }
  }

  HANDLE File(FileHandle file) const {
    return file >= 0 && static_cast<size_t>(file) < files.size() ? files[static_cast<size_t>(file)]
                                                                 : INVALID_HANDLE_VALUE;
  }

  // An opened handle as the suite's file, or the failure; a directory is not a file to DOS.
  HostResult<FileHandle> Keep(HANDLE handle, int whenUnknown) {
    if (handle == INVALID_HANDLE_VALUE) return HostErrorOr(LastDosError(whenUnknown), whenUnknown);
    BY_HANDLE_FILE_INFORMATION facts{};
    if (GetFileInformationByHandle(handle, &facts) && (facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      CloseHandle(handle);
      return HostError(kAccessDenied);
    }
    for (size_t i = 0; i < files.size(); ++i) {
      if (files[i] == INVALID_HANDLE_VALUE) {
        files[i] = handle;
        return {static_cast<FileHandle>(i)};
      }
    }
    files.push_back(handle);
    return {static_cast<FileHandle>(files.size() - 1)};
  }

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

namespace {

WindowsHost* runningHost = nullptr;

WindowsHost& RunningHost() { return *runningHost; }

}  // namespace

// The command line is read as Windows gives it, in UTF-16, not from argv.
void StartHost(int /*argc*/, char** /*argv*/) {
  static WindowsHost host;
  runningHost = &host;
}

bool HostStarted() { return runningHost != nullptr; }

void HostStopUnstarted(std::string_view line, int code) {
  const HANDLE standardError = GetStdHandle(STD_ERROR_HANDLE);
  DWORD written = 0;
  // The process ends with the code either way.
  (void)WriteFile(standardError, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  (void)WriteFile(standardError, "\r\n", 2, &written, nullptr);
  ExitProcess(static_cast<UINT>(code));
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

int HostKeysWaiting() {
  // Every key is at least one console event or one byte; a pipe whose bytes have not all arrived
  // yet is taken as a full one.
  constexpr int kUnknown = 4096, kMost = 64 * 1024;
  WindowsHost& host = RunningHost();
  if (host.console) {
    DWORD events = 0;
    if (!GetNumberOfConsoleInputEvents(host.consoleInput, &events)) return kUnknown;
    return static_cast<int>(std::min<DWORD>(events, kMost));
  }
  std::lock_guard<std::mutex> lock(host.input.lock);
  if (!host.input.ended) return kUnknown;
  return static_cast<int>(std::min<size_t>(host.input.bytes.size() + 1, kMost));
}

KeyCodes HostReadKey(int timeoutMilliseconds) {
  WindowsHost& host = RunningHost();
  return host.console ? host.ReadConsoleKey(timeoutMilliseconds) : host.ReadInputKey(timeoutMilliseconds);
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

const std::vector<std::string>& HostArguments() { return RunningHost().arguments; }

// CommandLineWords splits the line so.
bool HostBackslashQuotesAQuote() { return true; }

void HostExit(int code) {
  WindowsHost& host = RunningHost();
  {
    std::lock_guard<std::mutex> held(host.drawing);
    host.PutConsoleBack();
  }
  // A reader that has seen the end of standard input is let finish first: Wine may kill a process
  // that ends while one of its threads is ending (exit code 137). One still waiting in ReadFile is
  // ended with the process.
  bool inputEnded = false;
  {
    std::lock_guard<std::mutex> lock(host.input.lock);
    inputEnded = host.input.ended;
  }
  if (host.input.reader.joinable()) {
    if (inputEnded)
      host.input.reader.join();
    else
      host.input.reader.detach();
  }
  ExitProcess(static_cast<UINT>(code));
}

namespace {

// A DOS sharing mode as what the file shares with others: deny write shares reading only, so a file
// another program holds open for writing is refused (a sharing violation, 5), as DOS refused an open
// whose sharing conflicts. Compatibility mode and deny none share everything.
DWORD ShareMode(FileSharing sharing) {
  switch (sharing) {
    case FileSharing::DenyAll: return 0;
    case FileSharing::DenyWrite: return FILE_SHARE_READ;
    case FileSharing::DenyRead: return FILE_SHARE_WRITE;
    case FileSharing::Compatibility:
    case FileSharing::DenyNone: break;
  }
  return kShareAll;
}

}  // namespace

HostResult<FileHandle> HostOpenFile(const std::string& path, bool reading, bool writing, FileSharing sharing) {
  const DWORD access = (reading ? GENERIC_READ : 0) | (writing ? GENERIC_WRITE : 0);
  return RunningHost().Keep(CreateFileW(ApiPath(path).c_str(), access, ShareMode(sharing), nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr),
                            kFileNotFound);
}

HostResult<FileHandle> HostOpenRegularFile(const std::string& path, bool reading, bool writing, FileSharing sharing) {
  const HostResult<FileHandle> opened = HostOpenFile(path, reading, writing, sharing);
  if (opened.Failed() || GetFileType(RunningHost().File(opened.Value())) == FILE_TYPE_DISK) return opened;
  (void)HostCloseFile(opened.Value());  // refused before anything was read or written
  return HostError(kAccessDenied);
}

HostResult<FileHandle> HostCreateFile(const std::string& path, bool mustBeNew) {
  return RunningHost().Keep(CreateFileW(ApiPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                                        mustBeNew ? CREATE_NEW : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr),
                            kDiskWriteError);
}

HostResult<int64_t> HostReadFile(FileHandle file, void* buffer, int64_t count) {
  HANDLE handle = RunningHost().File(file);
  if (handle == INVALID_HANDLE_VALUE) return HostError(kInvalidHandle);
  int64_t total = 0;
  auto* bytes = static_cast<char*>(buffer);
  while (total < count) {
    const DWORD piece = static_cast<DWORD>(std::min<int64_t>(count - total, 1 << 30));
    DWORD got = 0;
    if (!ReadFile(handle, bytes + total, piece, &got, nullptr)) {
      if (GetLastError() == ERROR_BROKEN_PIPE || GetLastError() == ERROR_HANDLE_EOF) break;
      return HostErrorOr(ReadFailure(), kDiskReadError);
    }
    if (got == 0) break;
    total += got;
  }
  return {total};
}

// The system's own file cache serves the reads of a window; no bytes are kept here.
HostResult<InPlaceBytes> HostReadFileInPlace(FileHandle /*file*/, int64_t /*count*/) { return {}; }

HostResult<> HostWriteFile(FileHandle file, const void* buffer, int64_t count) {
  HANDLE handle = RunningHost().File(file);
  if (handle == INVALID_HANDLE_VALUE) return HostError(kInvalidHandle);
  if (!WriteAll(handle, buffer, static_cast<size_t>(count))) return HostErrorOr(WriteFailure(), kDiskWriteError);
  return {};
}

HostResult<> HostSeekFile(FileHandle file, int64_t position) {
  LARGE_INTEGER to{};
  to.QuadPart = position;
  if (!SetFilePointerEx(RunningHost().File(file), to, nullptr, FILE_BEGIN))
    return HostErrorOr(ReadFailure(), kDiskReadError);
  return {};
}

HostResult<int64_t> HostFileSize(FileHandle file) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(RunningHost().File(file), &size)) return HostErrorOr(ReadFailure(), kDiskReadError);
  return {size.QuadPart};
}

HostResult<> HostCloseFile(FileHandle file) {
  WindowsHost& host = RunningHost();
  HANDLE handle = host.File(file);
  if (handle == INVALID_HANDLE_VALUE) return HostError(kInvalidHandle);
  host.files[static_cast<size_t>(file)] = INVALID_HANDLE_VALUE;
  if (!CloseHandle(handle)) return HostErrorOr(WriteFailure(), kDiskWriteError);
  return {};
}

HostResult<std::vector<std::string>> HostListDirectory(const std::string& path) {
  HostResult<std::vector<std::string>> result;
  const std::string pattern = HostJoinPath(path.empty() ? "." : path, "*");
  WIN32_FIND_DATAW found{};
  HANDLE search =
      FindFirstFileExW(ApiPath(pattern).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    // A directory with no entries at all (a drive's empty root) is not a failure.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return result;
    return HostErrorOr(LastDosError(kFileNotFound), kFileNotFound);
  }
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") result.Value().push_back(Narrow(name));
  } while (FindNextFileW(search, &found));
  const DWORD ended = GetLastError();
  FindClose(search);
  if (ended != ERROR_NO_MORE_FILES) return HostErrorOr(DosError(ended, 0), kDiskReadError);
  return result;
}

std::string HostJoinPath(const std::string& directory, std::string_view name) {
  if (directory == ".") return std::string(name);
  if (!directory.empty() && (directory.back() == '\\' || directory.back() == '/' || directory.back() == ':'))
    return directory + std::string(name);
  return directory + "\\" + std::string(name);
}

}  // namespace platform
