// Prepares the console it shares with a program, then runs the program in it and ends with its exit
// code: for the console tests under Wine, which cannot otherwise put the console in these states.
//
//   console_driver [/fill N] [/ahead] PROGRAM [ARGUMENT ...]
//   console_driver /version FILE
//
// /fill N writes N numbered lines to the console first, so that its buffer is full and the cursor on
// its bottom row. /ahead puts key events in the console's input first, as a shell leaves them when a
// key is typed ahead: the key-up of the Enter that ran the command, then a 'q' pressed and let go.
// PROGRAM is one of the suite's, in this program's own folder. /version writes the product name,
// product version and description of FILE's version resource to standard output, a line each, as
// Explorer's Properties read them, and needs no console.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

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

}  // namespace

// The entry point that -municode links to; MinGW's headers do not declare it.
int wmain(int argc, wchar_t** argv);

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wcscmp(argv[1], L"/version") == 0) return ShowVersion(argv[2]);
  int fill = 0;
  bool ahead = false;
  int at = 1;
  for (; at < argc; ++at) {
    if (std::wcscmp(argv[at], L"/fill") == 0 && at + 1 < argc) {
      fill = static_cast<int>(std::wcstol(argv[++at], nullptr, 10));
    } else if (std::wcscmp(argv[at], L"/ahead") == 0) {
      ahead = true;
    } else {
      break;
    }
  }
  if (at == argc) return Fail("finding the program's name");
  HANDLE output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  if (output == INVALID_HANDLE_VALUE || input == INVALID_HANDLE_VALUE) return Fail("opening the console");
  for (int line = 1; line <= fill; ++line) {
    const std::wstring text = L"old line " + std::to_wstring(line) + L"\r\n";
    DWORD written = 0;
    if (!WriteConsoleW(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr))
      return Fail("writing to the console");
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
  STARTUPINFOW start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &process))
    return Fail("starting the program");
  // The program's Ctrl-C is its own: this one waits for it to end and gives its exit code.
  SetConsoleCtrlHandler(nullptr, TRUE);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  return static_cast<int>(code);
}
