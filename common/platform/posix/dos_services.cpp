// The console, keyboard, speaker, clock, command line and exit of the DOS services on a POSIX
// system, made on the system calls in use: the terminal's escape sequences turned into PC key codes.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "common/platform/directory.h"
#include "common/platform/host.h"
#include "common/platform/posix/console_renderer.h"
#include "common/platform/posix/key_decoder.h"
#include "common/platform/posix/system_calls.h"
#include "common/platform/posix/terminal_facts.h"

namespace platform {

using posix::kEndOfKeyInput;
using posix::kNoKeyByte;
using posix::System;
using posix::SystemCalls;

namespace {

// How long the rest of a key's escape sequence may take to arrive after its ESC.
constexpr int kSequenceFollowMilliseconds = 30;
// Longer than any sequence a terminal sends for a key or a report; the rest of one longer still is
// read as keys.
constexpr size_t kLongestSequence = 64;

}  // namespace

namespace {

// The console as these services draw it: the renderer of its kind, made once for the system in use,
// from its console's facts.
struct Console {
  std::unique_ptr<ConsoleRenderer> renderer;
  int forSystem = -1;
  // The code of the write that failed last: a handle closed at start gives an invalid handle's.
  int failedWrite = 0;
};
Console console;

bool WriteToConsole(std::string_view bytes) {
  const HostResult<> written = bytes.empty() ? HostResult<>{} : System().WriteConsole(bytes);
  if (!written.Failed()) return true;
  console.failedWrite = written.Error();
  return false;
}

}  // namespace

// A console that cannot be written is a write failure, or a handle closed at start one of an invalid
// handle.
HostResult<> HostShowScreen(const ScreenChanges& changes) {
  if (console.forSystem != posix::SystemsUsed()) {
    const ConsoleKind kind = KindOfConsole(System().Console());
    console.renderer =
        MakeConsoleRenderer(kind, kind == ConsoleKind::Terminal ? posix::OwnTerminalStrings(System()) : std::nullopt);
    console.forSystem = posix::SystemsUsed();
  }
  console.failedWrite = 0;
  if (console.renderer->Show(changes, WriteToConsole)) return {};
  return HostErrorOr(console.failedWrite, kDiskWriteError);
}

KeyCodes HostReadKey(int timeoutMilliseconds) {
  SystemCalls& system = System();
  KeyCodes key;
  const int byte = system.ReadKeyByte(timeoutMilliseconds);
  if (byte == kNoKeyByte) return key;
  if (byte == kEndOfKeyInput) {
    key.endOfInput = true;
    return key;
  }
  // Standard input as the keyboard gives its bytes as they are.
  if (!system.Console().isTerminal) {
    key.codes.push_back(static_cast<uint8_t>(byte));
    return key;
  }
  // A byte that ends an escape sequence without belonging to it is the next key, read on here.
  for (int next = byte;;) {
    if (next != 27) {
      key.codes.push_back(next == 127 ? 8 : static_cast<uint8_t>(next));
      return key;
    }
    std::string sequence(1, '\x1b');
    next = -1;
    while (!EscapeSequenceComplete(sequence) && sequence.size() < kLongestSequence) {
      const int following = system.ReadKeyByte(kSequenceFollowMilliseconds);
      if (following < 0) break;
      if (!EscapeSequenceTakes(sequence, static_cast<uint8_t>(following))) {
        next = following;
        break;
      }
      sequence += static_cast<char>(following);
    }
    const std::vector<uint8_t> codes = DecodeEscapeSequence(sequence);
    key.codes.insert(key.codes.end(), codes.begin(), codes.end());
    if (next < 0) return key;
  }
}

int HostKeysWaiting() {
  // A key is never shorter than one byte; a keyboard that cannot tell is taken as a terminal's full
  // input queue, and more than a pipe holds is never waiting at once.
  constexpr int kUnknown = 4096, kMost = 64 * 1024;
  const int bytes = System().KeyBytesWaiting();
  return bytes < 0 ? kUnknown : std::min(bytes, kMost);
}

bool HostBackslashQuotesAQuote() { return false; }
void HostExit(int code) {
  System().Exit(code);
  std::abort();  // a host's Exit never returns
}

}  // namespace platform
