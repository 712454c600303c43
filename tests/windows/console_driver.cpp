// Prepares the console it shares with a program, then runs the program in it and ends with its exit
// code: for the console tests under Wine, which cannot otherwise put the console in these states.
//
//   console_driver [/buffer ROWS] [/colour HH] [/fill N] [/write TEXT] [/ahead] [/shrink ROWS]
//                  [/hold FILE | /holdread FILE] [/report FILE] PROGRAM [ARGUMENT ...]
//   console_driver /version FILE
//
// /buffer ROWS gives the console's buffer that many rows. /colour HH colours the whole buffer and
// its new text in attribute HH (hexadecimal), as the console's own `color` does. /fill N writes N
// numbered lines to the console first, so that its buffer is full and the cursor on its bottom row.
// /write TEXT writes TEXT without a line end, as `<nul set /p =TEXT` leaves it. /ahead puts key
// events in the console's input first, as a shell leaves them when a key is typed ahead: the key-up
// of the Enter that ran the command, then a 'q' pressed and let go. /shrink ROWS waits until the
// program has hidden the cursor (the redrawn clock), cuts the buffer to ROWS rows, waits until the
// program has drawn its cursor inside them, and types 'q'. /hold FILE holds FILE open for writing
// (sharing reading and writing) while the program runs, /holdread FILE for reading. /report FILE writes the console's
// buffer to FILE once the program has ended: a first line "attribute HH cursor X Y", then each row as its text,
// trailing blanks removed, a tab, and its attributes as runs ("1e*80"). PROGRAM is one of the suite's, in this
// program's own folder. /version writes the product name, product version and description of FILE's version resource to
// standard output, a line each, as Explorer's Properties read them, and needs no console.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

INPUT_RECORD KeyEvent(bool down, WORD virtualKey, WORD scanCode, wchar_t character) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down;
  record.Event.KeyEvent.wRepeatCount = 1;
  record.Event.KeyEvent.wVirtualKeyCode = virtualKey;
  record.Event.KeyEvent.wVirtualScanCode = scanCode;
  record.Event.KeyEvent.uChar.UnicodeChar = character;
  return record;
}

// The version resource's strings of a file, read as Explorer reads them.
int ShowVersion(const wchar_t* file) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file, &ignored);
  if (size == 0) return 121;
  std::string data(size, '\0');
  if (!GetFileVersionInfoW(file, 0, size, data.data())) return 121;
  for (const wchar_t* name : {L"ProductName", L"ProductVersion", L"FileDescription"}) {
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    wchar_t* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), key.c_str(), reinterpret_cast<void**>(&value), &length)) return 122;
    std::printf("%ls\n", value);
  }
  return 0;
}

int Fail(const char* what) {
  std::fprintf(stderr, "console_driver: %s failed (error %lu)\n", what, GetLastError());
  return 120;
}

// Polls the console until ready says so, for at most twenty seconds.
template <typename Ready>
bool WaitFor(Ready ready) {
  for (int tries = 0; tries < 400; ++tries) {
    if (ready()) return true;
    Sleep(50);
  }
  return false;
}

bool SetBufferRows(HANDLE output, int rows) {
  CONSOLE_SCREEN_BUFFER_INFO screen{};
  if (!GetConsoleScreenBufferInfo(output, &screen)) return false;
  const SHORT windowRows = static_cast<SHORT>(screen.srWindow.Bottom - screen.srWindow.Top + 1);
  if (rows < windowRows) {
    // A window taller than the buffer is refused: the window shrinks first.
    SMALL_RECT window{0, 0, static_cast<SHORT>(screen.srWindow.Right - screen.srWindow.Left),
                      static_cast<SHORT>(rows - 1)};
    if (!SetConsoleWindowInfo(output, TRUE, &window)) return false;
  }
  return SetConsoleScreenBufferSize(output, {screen.dwSize.X, static_cast<SHORT>(rows)});
}

// The console's buffer as /report writes it.
bool Report(HANDLE output, const wchar_t* file) {
  CONSOLE_SCREEN_BUFFER_INFO screen{};
  if (!GetConsoleScreenBufferInfo(output, &screen)) return false;
  const int columns = screen.dwSize.X, rows = screen.dwSize.Y;
  std::vector<CHAR_INFO> cells(static_cast<size_t>(columns) * rows);
  for (int row = 0; row < rows; ++row) {
    SMALL_RECT area{0, static_cast<SHORT>(row), static_cast<SHORT>(columns - 1), static_cast<SHORT>(row)};
    if (!ReadConsoleOutputW(output, cells.data() + static_cast<size_t>(row) * columns, {static_cast<SHORT>(columns), 1},
                            {0, 0}, &area))
      return false;
  }
  std::wstring text;
  wchar_t line[64];
  std::swprintf(line, 64, L"attribute %02x cursor %d %d\n", screen.wAttributes & 0xFF, screen.dwCursorPosition.X,
                screen.dwCursorPosition.Y);
  text += line;
  for (int row = 0; row < rows; ++row) {
    const CHAR_INFO* cell = cells.data() + static_cast<size_t>(row) * columns;
    std::wstring characters;
    for (int column = 0; column < columns; ++column) characters += cell[column].Char.UnicodeChar;
    characters.erase(characters.find_last_not_of(L' ') + 1);
    text += characters + L"\t";
    for (int column = 0; column < columns;) {
      int end = column;
      while (end < columns && cell[end].Attributes == cell[column].Attributes) ++end;
      std::swprintf(line, 64, L"%s%02x*%d", column == 0 ? L"" : L" ", cell[column].Attributes & 0xFF, end - column);
      text += line;
      column = end;
    }
    text += L"\n";
  }
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
  HANDLE written = CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (written == INVALID_HANDLE_VALUE) return false;
  DWORD count = 0;
  const bool whole =
      WriteFile(written, bytes.data(), static_cast<DWORD>(bytes.size()), &count, nullptr) && count == bytes.size();
  return CloseHandle(written) && whole;
}

}  // namespace

// The entry point that -municode links to; MinGW's headers do not declare it.
int wmain(int argc, wchar_t** argv);

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wcscmp(argv[1], L"/version") == 0) return ShowVersion(argv[2]);
  int fill = 0, bufferRows = 0, colour = -1, shrink = 0;
  const wchar_t* written = nullptr;
  const wchar_t* held = nullptr;
  DWORD heldFor = 0;
  const wchar_t* report = nullptr;
  bool ahead = false;
  int at = 1;
  for (; at < argc; ++at) {
    const auto option = [&](const wchar_t* name) { return std::wcscmp(argv[at], name) == 0 && at + 1 < argc; };
    if (option(L"/fill")) {
      fill = static_cast<int>(std::wcstol(argv[++at], nullptr, 10));
    } else if (option(L"/buffer")) {
      bufferRows = static_cast<int>(std::wcstol(argv[++at], nullptr, 10));
    } else if (option(L"/colour")) {
      colour = static_cast<int>(std::wcstol(argv[++at], nullptr, 16));
    } else if (option(L"/shrink")) {
      shrink = static_cast<int>(std::wcstol(argv[++at], nullptr, 10));
    } else if (option(L"/write")) {
      written = argv[++at];
    } else if (option(L"/hold")) {
      held = argv[++at];
      heldFor = GENERIC_WRITE;
    } else if (option(L"/holdread")) {
      held = argv[++at];
      heldFor = GENERIC_READ;
    } else if (option(L"/report")) {
      report = argv[++at];
    } else if (std::wcscmp(argv[at], L"/ahead") == 0) {
      ahead = true;
    } else {
      break;
    }
  }
  if (at == argc) return Fail("finding the program's name");
  // The console is needed only to prepare it or report it: with /hold alone the program runs on the
  // standard handles, redirected or not.
  const bool preparing =
      fill > 0 || bufferRows > 0 || colour >= 0 || shrink > 0 || written != nullptr || report != nullptr || ahead;
  HANDLE output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  if (preparing && (output == INVALID_HANDLE_VALUE || input == INVALID_HANDLE_VALUE))
    return Fail("opening the console");
  if (bufferRows > 0 && !SetBufferRows(output, bufferRows)) return Fail("sizing the buffer");
  if (colour >= 0) {
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    DWORD done = 0;
    if (!GetConsoleScreenBufferInfo(output, &screen) || !SetConsoleTextAttribute(output, static_cast<WORD>(colour)) ||
        !FillConsoleOutputAttribute(output, static_cast<WORD>(colour),
                                    static_cast<DWORD>(screen.dwSize.X) * screen.dwSize.Y, {0, 0}, &done))
      return Fail("colouring the console");
  }
  for (int line = 1; line <= fill; ++line) {
    const std::wstring text = L"old line " + std::to_wstring(line) + L"\r\n";
    DWORD written = 0;
    if (!WriteConsoleW(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr))
      return Fail("writing to the console");
  }
  if (written != nullptr) {
    DWORD count = 0;
    if (!WriteConsoleW(output, written, static_cast<DWORD>(std::wcslen(written)), &count, nullptr))
      return Fail("writing to the console");
  }
  HANDLE holding = INVALID_HANDLE_VALUE;
  if (held != nullptr) {
    holding = CreateFileW(held, heldFor, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (holding == INVALID_HANDLE_VALUE) return Fail("holding the file");
  }
  if (ahead) {
    const INPUT_RECORD events[] = {KeyEvent(false, VK_RETURN, 0x1C, L'\r'), KeyEvent(true, 'Q', 0x10, L'q'),
                                   KeyEvent(false, 'Q', 0x10, L'q')};
    DWORD written = 0;
    if (!WriteConsoleInputW(input, events, 3, &written) || written != 3) return Fail("writing the key events");
  }

  // The program in this program's folder, its arguments quoted as the C runtime splits them (none of
  // the tests' arguments holds a quote or ends in a backslash).
  std::wstring folder(MAX_PATH, L'\0');
  folder.resize(GetModuleFileNameW(nullptr, folder.data(), static_cast<DWORD>(folder.size())));
  folder.resize(folder.find_last_of(L'\\') + 1);
  std::wstring line = L"\"" + folder + argv[at] + L".exe\"";
  for (int word = at + 1; word < argc; ++word) line += std::wstring(L" \"") + argv[word] + L"\"";
  // The program gets this program's standard handles, whatever they are; the held file is not
  // inherited.
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  start.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &process))
    return Fail("starting the program");
  // The program's Ctrl-C is its own: this one waits for it to end and gives its exit code.
  SetConsoleCtrlHandler(nullptr, TRUE);
  if (shrink > 0) {
    const auto hidden = [&] {
      CONSOLE_CURSOR_INFO shape{};
      return GetConsoleCursorInfo(output, &shape) && !shape.bVisible;
    };
    if (!WaitFor([&] { return hidden() || WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0; }))
      return Fail("waiting for the hidden cursor");
    if (!SetBufferRows(output, shrink)) return Fail("cutting the buffer");
    // The program draws its clock again inside the buffer, or has ended.
    WaitFor([&] {
      CONSOLE_SCREEN_BUFFER_INFO screen{};
      std::wstring row(80, L' ');
      DWORD got = 0;
      return WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0 ||
             (GetConsoleScreenBufferInfo(output, &screen) &&
              ReadConsoleOutputCharacterW(output, row.data(), 80, {0, screen.dwCursorPosition.Y}, &got) &&
              row.find(L" - ") != std::wstring::npos);
    });
    const INPUT_RECORD key[] = {KeyEvent(true, 'Q', 0x10, L'q'), KeyEvent(false, 'Q', 0x10, L'q')};
    DWORD count = 0;
    if (!WriteConsoleInputW(input, key, 2, &count)) return Fail("typing the key");
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  if (holding != INVALID_HANDLE_VALUE) CloseHandle(holding);
  if (report != nullptr && !Report(output, report)) return Fail("reporting the console");
  return static_cast<int>(code);
}
