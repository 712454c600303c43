// The boundary between the suite and the operating system, in the terms of the DOS and PC services.
// Everything above it (the services of platform.h, files.h, directory.h and dos_path.h, the library,
// the programs) reaches the machine only through these calls. Each system's folder beneath
// common/platform (linux/, windows/) defines them, with its own policy below them, and the build links
// the folder of the system it builds for: the shared code never sees a host's own notions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/screen_changes.h"

namespace platform {

// The date and time as the clock gives them.
struct ClockReading {
  uint16_t year = 1980;
  uint8_t month = 1;      // 1 to 12
  uint8_t day = 1;        // 1 to 31
  uint8_t dayOfWeek = 2;  // 0 Sunday to 6 Saturday
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  uint8_t hundredths = 0;
  uint16_t microseconds = 0;  // into the hundredth, 0 to 9999, where the host's clock tells them
};

// What the console device is and what it can show.
struct ConsoleFacts {
  bool isTerminal = false;  // false: standard error, written as a transcript
  // The machine's own display (a Linux virtual console): a VGA, with a speaker beside it.
  bool isMachineDisplay = false;
  int columns = 80;
  int rows = 25;
  int colours = 0;        // colours the terminal shows; 0 when none or not a terminal
  bool noColour = false;  // the user asked for no colour (NO_COLOR, TERM=dumb)
  // A terminal that cannot move its cursor or erase (TERM=dumb, a printer): it is sent plain lines.
  bool plainText = false;
  bool standardOutputIsConsole = false;
  // Standard output is a terminal, the console or another one: it never gets control characters raw.
  bool standardOutputIsTerminal = false;
};

// The DOS error codes that host calls report.
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidHandle = 6;
inline constexpr int kInvalidDrive = 15;
inline constexpr int kNameTaken = 80;
inline constexpr int kDiskReadError = 100;
inline constexpr int kDiskWriteError = 101;
inline constexpr int kWriteProtected = 150;

// The value of a call that succeeds with nothing to give.
struct NoValue {};

// The result of a host call: its value, or the DOS error code of its failure. A failure always
// carries a code: HostFailure takes the call's own code for a failure the host could not name.
template <typename Value = NoValue>
struct HostResult {
  Value value{};
  int error = 0;  // 0, or the DOS error code
  bool Failed() const { return error != 0; }
};

template <typename Value = NoValue>
HostResult<Value> HostFailure(int error, int whenUnknown) {
  return {Value{}, error != 0 ? error : whenUnknown};
}

// An open file of the host; -1 is no file.
using FileHandle = int64_t;

// What the keyboard gave for one key: its PC codes (one for an ordinary key, 0 and the scan code for
// an extended one), none when nothing arrived in time, or the end of the keyboard input.
struct KeyCodes {
  std::vector<uint8_t> codes;
  bool endOfInput = false;
};

// The host of the system the programs are built for; what it is belongs to the host's folder.
class Host;
// The host serving the running process, made on first use.
Host& NativeHost(int argc, char** argv);
// The host in use; the frame installs the native host, the in-process tests one held in memory.
Host& CurrentHost();
void UseHost(Host& host);

// --- Console, keyboard, speaker, clock, command line, exit -----------------------------------------

ConsoleFacts HostConsole();
// What happened to the console terminal since this was last asked.
struct ConsoleChanges {
  bool resumed = false;  // the program was stopped and continued: the terminal may show anything
  bool resized = false;  // the terminal has a new size, which HostConsole gives
};
ConsoleChanges HostConsoleChanges();
// Shows the screen's changes on the console device: a terminal's drawn by the host's renderer, a
// transcript's text written.
HostResult<> HostShowScreen(const ScreenChanges& changes);
// Writes bytes to standard output unbuffered.
HostResult<> HostWriteStandardOutput(std::string_view bytes);
// One key, waiting at most timeoutMilliseconds (negative: without limit).
KeyCodes HostReadKey(int timeoutMilliseconds);
// At least as many as the key codes waiting now (none is waited for), and at most a bound, so that
// emptying a keyboard that never runs dry still ends.
int HostKeysWaiting();
// The PC speaker at hertz, or off for 0. Hosts without a speaker ring the bell or do nothing.
void HostSound(int hertz);
void HostSleep(int milliseconds);
ClockReading HostClock();
// The command line's words, kept by the host for the whole run, so that reading one costs no copy.
const std::vector<std::string>& HostArguments();
// Puts the console back as it was found and ends the process with code; never returns.
[[noreturn]] void HostExit(int code);

// --- Files -----------------------------------------------------------------------------------------
// Paths are host paths, as ResolveDosPath gives them.

// Opens an existing file; a file with the DOS read-only attribute refuses writing (5) to every user.
HostResult<FileHandle> HostOpenFile(const std::string& path, bool reading, bool writing);
// The same for a file that must be a regular file: a FIFO, a device or a directory is refused with 5,
// and the open never waits.
HostResult<FileHandle> HostOpenRegularFile(const std::string& path, bool reading, bool writing);
// Creates a file, or empties an existing one, for reading and writing; mustBeNew: a name that
// anything holds already, a symbolic link included, fails with 80.
HostResult<FileHandle> HostCreateFile(const std::string& path, bool mustBeNew);
// Up to count bytes; the count read, 0 at the end.
HostResult<int64_t> HostReadFile(FileHandle file, void* buffer, int64_t count);
// Bytes a read left where the host keeps them: count of them from bytes on, and kInPlaceSlack more
// after them that may be read.
struct InPlaceBytes {
  const uint8_t* bytes = nullptr;
  int64_t count = 0;
};
inline constexpr int64_t kInPlaceSlack = 128;
// Up to count bytes, as HostReadFile reads them, left where the host keeps them for this file, valid
// until the next call on it. Null bytes and no failure where it keeps none: HostReadFile serves then.
HostResult<InPlaceBytes> HostReadFileInPlace(FileHandle file, int64_t count);
// All count bytes, or a failure.
HostResult<> HostWriteFile(FileHandle file, const void* buffer, int64_t count);
HostResult<> HostSeekFile(FileHandle file, int64_t position);
HostResult<int64_t> HostFileSize(FileHandle file);
HostResult<> HostCloseFile(FileHandle file);
// The names in a directory, "." and ".." excluded, in no particular order.
HostResult<std::vector<std::string>> HostListDirectory(const std::string& path);
// A path composed of a directory and a name, with the host's separator.
std::string HostJoinPath(const std::string& directory, std::string_view name);

}  // namespace platform
