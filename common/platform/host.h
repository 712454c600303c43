// The boundary between the suite and the operating system, in the terms of the DOS and PC services.
// Everything above it (the services of platform.h, files.h and directory.h, the library, the programs)
// reaches the machine only through these calls, and everything a host defines is declared here. Each
// system's host beneath common/platform (linux/ over the policy of posix/, and windows/) defines them,
// and the build links the host of the system it builds for: the shared code never sees a host's own
// notions. The one thing a host gives in its own terms, what it read of an entry for a later change, is
// the HostEntryState of its host_entry_state.h, which the build finds on the include path beside it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/platform/screen_changes.h"
#include "host_entry_state.h"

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
  int colours = 0;  // colours the terminal shows; 0 when none or not a terminal
  // The attribute of the console's text where the program starts, where the console tells it; the
  // program draws in it and leaves it as it was.
  uint8_t normalAttribute = 7;
  bool noColour = false;  // the user asked for no colour (NO_COLOR, TERM=dumb)
  // A terminal that cannot move its cursor or erase (TERM=dumb, a printer): it is sent plain lines.
  bool plainText = false;
  // Where the console's cursor is at the start, 0-based on its screen, where the console tells it
  // (-1: not known, column 1 of the bottom row), and what the screen shows then, its cells row by
  // row (none: not known, taken as blank).
  int cursorColumn = -1, cursorRow = -1;
  std::vector<ScreenCell> shownCells;
  bool standardOutputIsConsole = false;
  // Standard output is a terminal, the console or another one: it never gets control characters raw.
  bool standardOutputIsTerminal = false;
};

// The DOS error codes that the calls below the programs report: the one table that names them.
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidHandle = 6;
inline constexpr int kNotEnoughMemory = 8;
inline constexpr int kInvalidAccess = 12;
inline constexpr int kInvalidDrive = 15;
inline constexpr int kNoMoreFiles = 18;
inline constexpr int kNameTaken = 80;
inline constexpr int kDiskReadError = 100;
inline constexpr int kDiskWriteError = 101;
inline constexpr int kFileNotOpen = 103;
inline constexpr int kNotOpenForInput = 104;
inline constexpr int kNotOpenForOutput = 105;
inline constexpr int kWriteProtected = 150;

// The value of a call that succeeds with nothing to give.
struct NoValue {};

// The failure of a call below the programs: its DOS error code, never 0. It becomes the result of
// any call, whatever its value's type, so that a call fails with `return HostError(kAccessDenied);`.
class HostError {
 public:
  constexpr explicit HostError(int code) : code_(code) {}
  constexpr int Code() const { return code_; }

 private:
  int code_;
};

// The failure of a call with its own code, or with whenUnknown where the call could not name one (0).
constexpr HostError HostErrorOr(int code, int whenUnknown) { return HostError(code != 0 ? code : whenUnknown); }

// The result of a call that can fail: its value, or the DOS error code of its failure. A failure
// always carries a code, and its value cannot be read: Value() on a failure ends the program, as a
// fault of the code.
template <typename T = NoValue>
class [[nodiscard]] HostResult {
 public:
  HostResult() = default;
  // Not explicit, so that a call returns its value as `return {value};` and its failure as a HostError.
  HostResult(T value) : value_(std::move(value)) {}
  HostResult(HostError failure) : error_(failure.Code()) {}

  bool Failed() const { return error_ != 0; }
  // 0, or the DOS error code.
  int Error() const { return error_; }
  const T& Value() const& {
    if (error_ != 0) std::abort();
    return value_;
  }
  T& Value() & {
    if (error_ != 0) std::abort();
    return value_;
  }
  T&& Value() && {
    if (error_ != 0) std::abort();
    return std::move(value_);
  }

 private:
  T value_{};
  int error_ = 0;
};

// An open file of the host; -1 is no file.
using FileHandle = int64_t;

// What the keyboard gave for one key: its PC codes (one for an ordinary key, 0 and the scan code for
// an extended one), none when nothing arrived in time, or the end of the keyboard input.
struct KeyCodes {
  std::vector<uint8_t> codes;
  bool endOfInput = false;
};

// Starts the host of the running process with its command line: its console, its signals, its standard
// handles. The frame calls it once; the in-process tests put a machine held in memory in its place.
void StartHost(int argc, char** argv);

// --- Console, keyboard, speaker, clock, command line, exit -----------------------------------------

ConsoleFacts HostConsole();
// What happened to the console terminal since this was last asked.
struct ConsoleChanges {
  bool resumed = false;  // the program was stopped and continued: the terminal may show anything
  bool resized = false;  // the terminal has a new size, which HostConsole gives
};
ConsoleChanges HostConsoleChanges();
// The console's kind, the one rule for the screen and the host's renderer alike.
inline ConsoleKind KindOfConsole(const ConsoleFacts& facts) {
  if (!facts.isTerminal) return ConsoleKind::Transcript;
  return facts.plainText ? ConsoleKind::PlainTerminal : ConsoleKind::Terminal;
}
// Shows the screen's changes on the console device, through the renderer of the console's kind,
// chosen once from its facts. A renderer sends its output in pieces of its own making, so a piece
// may wait for more changes; changes that end with their cursor (Cursor) are sent whole.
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
// Whether the command line takes a backslash before a double quote as a quote of the word, as the
// Windows C runtime splits it: a quoted folder typed with its final backslash ("C:\Work\") then
// reaches the program ending in a quote. A shell that removes the quotes itself has no such trap.
bool HostBackslashQuotesAQuote();
// Puts the console back as it was found and ends the process with code; never returns.
[[noreturn]] void HostExit(int code);
// Whether StartHost has made the host (or a test has put its own in place).
bool HostStarted();
// Where the host has not been started (memory ran out before it could be): the line given written to
// the standard error as it is, with the host's line end and nothing allocated for it, and the process
// ended with code.
[[noreturn]] void HostStopUnstarted(std::string_view line, int code);

// --- Files -----------------------------------------------------------------------------------------
// Paths are host paths, as ResolveDosPath gives them.

// The sharing part of a DOS open mode (its bits 4 to 6): what other programs may do with a file while
// this one holds it open. A host whose files have no sharing modes opens them as if none was asked.
enum class FileSharing : uint8_t { Compatibility = 0, DenyAll = 1, DenyWrite = 2, DenyRead = 3, DenyNone = 4 };

// Opens an existing file; a file with the DOS read-only attribute refuses writing (5) to every user,
// and one that another program holds in a way the sharing denies is refused with 5.
HostResult<FileHandle> HostOpenFile(const std::string& path, bool reading, bool writing,
                                    FileSharing sharing = FileSharing::Compatibility);
// The same for a file that must be a regular file: a FIFO, a device or a directory is refused with 5,
// and the open never waits.
HostResult<FileHandle> HostOpenRegularFile(const std::string& path, bool reading, bool writing,
                                           FileSharing sharing = FileSharing::Compatibility);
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

// How far replacing a file got: Preparing, the file could not be taken over (it cannot be written, or
// no new copy could be made) and nothing changed; Writing, the new contents were being written, and a
// failure there leaves the old file whole.
enum class ReplaceStage : uint8_t { Preparing, Writing };

// What replacing a file came to: its result, and the stage it reached, which a failure keeps too.
struct [[nodiscard]] ReplaceResult {
  HostResult<> result;
  ReplaceStage stage = ReplaceStage::Preparing;
};

// A replacement that reached stage: a success for an error of 0, else its failure.
inline ReplaceResult ReplaceReached(ReplaceStage stage, int error) {
  return {error != 0 ? HostResult<>(HostError(error)) : HostResult<>{}, stage};
}

// Replaces the file at a host path with contents, whole, keeping it the same file to the user.
ReplaceResult ReplaceFile(const std::string& hostPath, std::string_view contents);

// --- DOS paths -------------------------------------------------------------------------------------
// DOS path syntax on the host: '\' and '/' both separate, a drive letter names one of the host's
// drives, names are found whatever their letter case, and the current directory reads as C:\...
// (on Linux C: is the root and the only drive).

struct HostPath {
  std::string path;  // the host path; for a missing entry, as far as it could be resolved
  // 15 for a drive the host does not have, 5 where a symbolic link on the way to the last component
  // may not be followed (the rule for shared folders), or a link's read error; 0 otherwise (a missing
  // file is found out by using it)
  int error = 0;
  bool exactName = false;  // the text as typed names an existing entry, whatever separators it holds
};

// The host path that a path typed by the user names: exactly as typed when that exists, otherwise
// with C:, backslashes and letter case interpreted as DOS would.
HostPath ResolveDosPath(std::string_view typed);
// Whether the text as typed names an existing entry, as ResolveDosPath's exactName says, with one look
// and no directory read.
bool NamesExistingEntry(std::string_view typed);
// Whether every symbolic link met on the way to a host path, its last component's included, may be
// followed under the rule for shared folders: 5 where one may not, a link's read error as it came.
HostResult<> HostFollowFolderLinks(const std::string& hostPath);
// "C:" and the current directory with backslashes ("C:\home\ann"); the root is "C:\".
// Empty when the current directory cannot be read (it has been removed).
std::string CurrentDirectory();

// --- Directories and attributes --------------------------------------------------------------------
// How the attributes are kept is the host's; directory.h searches and walks on these calls.

// A directory opened for a search, whose entries are looked up relative to it; kNoDirectory is none.
using DirectoryHandle = int;
inline constexpr DirectoryHandle kNoDirectory = -1;

// One name of a directory's listing, with the type the listing gives (Unknown where it gives none).
enum class EntryType : uint8_t { Unknown, File, Directory, SymbolicLink, Special };
struct DirectoryEntry {
  std::string name;
  EntryType type = EntryType::Unknown;
};

// One reading of an entry's attributes. A set given it compares with what was read instead of
// reading the entry again, so a walk reads each entry once.
struct EntryAttributes {
  std::string hostPath;
  int error = 0;            // 0, or the DOS error of reading (2 for a dangling symbolic link)
  uint16_t attributes = 0;  // high byte 0
  bool exists = false;      // false: nothing has the name (a dangling symbolic link exists)
  bool isSymbolicLink = false;
  // What else the host read of the entry, in the host's own terms, for a later set.
  HostEntryState state;
  // Where the entry is and which file it was, so that a later set reaches exactly that file: a name in
  // an open directory of a search (or, with kNoDirectory, the host path), looked through a symbolic
  // link only where followLink, and the file's identity as the host knows it (the volume it is on and
  // its number there).
  DirectoryHandle directory = kNoDirectory;
  std::string name;
  bool followLink = true;
  uint64_t volume = 0, fileIndex = 0;
};

// The reading of the entry at a host path that is already resolved. Its error is part of the reading,
// not a failure apart from it: a reading that failed still says what is there (a dangling symbolic
// link, a name that cannot be looked up), which a walk reports, and a set given it fails with it.
EntryAttributes ReadEntryAttributes(const std::string& hostPath);
// Sets read-only, hidden, system and archive of the entry that read describes, as SetFileAttributes
// (directory.h) does, taking what was read as what the entry holds now; read.error when the reading
// failed.
HostResult<> SetEntryAttributes(const EntryAttributes& read, uint16_t attributes);
// The same reading of the entry name of an open directory of a search, looked through a symbolic
// link only where followLink; hostPath is how it is reached, for its name (a walk's levels below the
// top give the name alone: a host that reaches entries by path joins its own). listed is the type the
// directory's listing gave the name, which a host may use to hold the entry open for a change.
EntryAttributes ReadEntryAttributesIn(DirectoryHandle directory, const std::string& name, bool followLink,
                                      std::string hostPath, EntryType listed = EntryType::Unknown);

// Directories opened for searches: by host path, links followed; or the directory that found is,
// relative to the open directory it was found in, never through a symbolic link and only while it is
// the one that was read.
HostResult<DirectoryHandle> HostOpenDirectory(const std::string& hostPath);
HostResult<DirectoryHandle> HostOpenDirectoryBelow(const EntryAttributes& found);
// The directory that found is again, as the parent of below (an open directory inside it), only while
// it is still the one that was read.
HostResult<DirectoryHandle> HostOpenDirectoryAbove(DirectoryHandle below, const EntryAttributes& found);
// Whether a walk may look through the symbolic link name of an open directory: not where the folder
// is sticky and others may write it, and the link belongs neither to the user nor to the folder's owner.
bool HostMayFollowLink(DirectoryHandle directory, const std::string& name);
// What tells an open directory from one made later that got the same device and inode number (a file
// system reuses a freed inode's number): its birth time, or else its inode's generation; 0 where the
// host can tell neither.
uint64_t HostDirectoryBirth(DirectoryHandle directory);
// The entries of an open directory, "." and ".." excluded, in no particular order. A listing that fails
// part-way gives the entries read before the failure, with its error in stoppedBy; one that read none
// fails.
struct DirectoryListing {
  std::vector<DirectoryEntry> entries;
  int stoppedBy = 0;  // 0, or the DOS error that ended the listing after entries
};
HostResult<DirectoryListing> HostReadDirectory(DirectoryHandle directory);
void HostCloseDirectory(DirectoryHandle directory);

}  // namespace platform
