// The keyboard of the Windows host: the console's key events, or standard input's bytes without a
// console.
#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "common/platform/code_page.h"
#include "common/platform/host.h"
#include "common/platform/windows/windows_host.h"

namespace platform {

using windows::RunningHost;

namespace {

bool IsModifierKey(WORD key) {
  return key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU || key == VK_CAPITAL || key == VK_NUMLOCK ||
         key == VK_SCROLL || key == VK_LWIN || key == VK_RWIN;
}

}  // namespace

// Key events of the console: a character gives its code page 437 code, an extended key 0 and its
// scan code, as the PC's keyboard service did. A character that code page 437 has no code for is
// still a key: it gives '?', the code page's stand-in, once for the character (a pair of UTF-16
// surrogates is one). Events that are not a key going down (a key let go, the mouse, focus, a
// window resized) are passed over: only an empty queue means that no key is waiting.
KeyCodes WindowsHost::ReadConsoleKey(int timeoutMilliseconds) {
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
KeyCodes WindowsHost::ReadInputKey(int timeoutMilliseconds) {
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

void WindowsHost::ReadStandardInput() {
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

}  // namespace platform
