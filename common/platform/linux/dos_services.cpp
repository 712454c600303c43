// The host calls of the DOS services on Linux, made on the Linux host in use: the terminal's escape
// sequences turned into PC key codes, files whose DOS read-only attribute refuses writing, and '/' as
// the separator of composed paths.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "common/platform/directory.h"
#include "common/platform/host.h"
#include "common/platform/linux/dos_attributes.h"
#include "common/platform/linux/key_decoder.h"
#include "common/platform/linux/linux_host.h"
#include "common/platform/posix/ansi_renderer.h"

namespace platform {
namespace {

constexpr uint32_t kNewFileMode = 0666;  // less the creation mask
// How long the rest of a key's escape sequence may take to arrive after its ESC.
constexpr int kSequenceFollowMilliseconds = 30;
// Longer than any sequence a terminal sends for a key or a report; the rest of one longer still is
// read as keys.
constexpr size_t kLongestSequence = 64;

// The DOS read-only attribute refuses writing to everyone, the superuser included.
bool HasReadOnlyAttribute(const std::string& path) { return FileIsReadOnly(path); }

}  // namespace

ConsoleFacts HostConsole() { return CurrentHost().Console(); }
ConsoleChanges HostConsoleChanges() { return CurrentHost().TakeConsoleChanges(); }
// A console or standard output that cannot be written is a write failure, whatever the system said.
// There is one console at a time: each screen's changes begin with its start, which the renderer
// starts again from.
HostResult<> HostShowScreen(const ScreenChanges& changes) {
  static AnsiRenderer renderer;
  static std::string drawn;
  std::string_view bytes = changes.text;
  if (!changes.list.empty()) {
    drawn.clear();
    renderer.Render(changes, drawn);
    bytes = drawn;
  }
  if (bytes.empty() || CurrentHost().WriteConsole(bytes)) return {};
  return HostFailure(kDiskWriteError, kDiskWriteError);
}

HostResult<> HostWriteStandardOutput(std::string_view bytes) {
  if (CurrentHost().WriteStandardOutput(bytes)) return {};
  return HostFailure(kDiskWriteError, kDiskWriteError);
}

KeyCodes HostReadKey(int timeoutMilliseconds) {
  Host& host = CurrentHost();
  KeyCodes key;
  const int byte = host.ReadKeyByte(timeoutMilliseconds);
  if (byte == kNoKeyByte) return key;
  if (byte == kEndOfKeyInput) {
    key.endOfInput = true;
    return key;
  }
  // Standard input as the keyboard gives its bytes as they are.
  if (!host.Console().isTerminal) {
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
      const int following = host.ReadKeyByte(kSequenceFollowMilliseconds);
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
  const int bytes = CurrentHost().KeyBytesWaiting();
  return bytes < 0 ? kUnknown : std::min(bytes, kMost);
}

void HostSound(int hertz) { CurrentHost().Sound(hertz); }
void HostSleep(int milliseconds) { CurrentHost().Sleep(milliseconds); }
ClockReading HostClock() { return CurrentHost().ReadClock(); }
const std::vector<std::string>& HostArguments() { return CurrentHost().Arguments(); }
void HostExit(int code) {
  CurrentHost().Exit(code);
  std::abort();  // a host's Exit never returns
}

// A result of the Linux host with its handle widened to the seam's.
HostResult<FileHandle> AsFileHandle(const HostResult<HostHandle>& opened) {
  if (opened.Failed()) return HostFailure<FileHandle>(opened.error, opened.error);
  return {opened.value};
}

HostResult<FileHandle> HostOpenFile(const std::string& path, bool reading, bool writing) {
  if (writing && HasReadOnlyAttribute(path)) return HostFailure<FileHandle>(kAccessDenied, kAccessDenied);
  return AsFileHandle(CurrentHost().OpenFile(path, writing, reading));
}

HostResult<FileHandle> HostOpenRegularFile(const std::string& path, bool reading, bool writing) {
  if (writing && HasReadOnlyAttribute(path)) return HostFailure<FileHandle>(kAccessDenied, kAccessDenied);
  return AsFileHandle(CurrentHost().OpenRegularFile(path, writing, reading));
}

HostResult<FileHandle> HostCreateFile(const std::string& path, bool mustBeNew) {
  if (HasReadOnlyAttribute(path)) return HostFailure<FileHandle>(kAccessDenied, kAccessDenied);
  Host& host = CurrentHost();
  return AsFileHandle(mustBeNew ? host.CreateNewFile(path, kNewFileMode) : host.CreateFile(path, kNewFileMode));
}

HostResult<int64_t> HostReadFile(FileHandle file, void* buffer, int64_t count) {
  return CurrentHost().ReadFile(static_cast<HostHandle>(file), buffer, count);
}

HostResult<InPlaceBytes> HostReadFileInPlace(FileHandle file, int64_t count) {
  return CurrentHost().ReadFileInPlace(static_cast<HostHandle>(file), count);
}

HostResult<> HostWriteFile(FileHandle file, const void* buffer, int64_t count) {
  return CurrentHost().WriteFile(static_cast<HostHandle>(file), buffer, count);
}

HostResult<> HostSeekFile(FileHandle file, int64_t position) {
  return CurrentHost().SeekFile(static_cast<HostHandle>(file), position);
}

HostResult<int64_t> HostFileSize(FileHandle file) { return CurrentHost().FileSize(static_cast<HostHandle>(file)); }

HostResult<> HostCloseFile(FileHandle file) { return CurrentHost().CloseFile(static_cast<HostHandle>(file)); }

HostResult<std::vector<std::string>> HostListDirectory(const std::string& path) {
  return CurrentHost().ListDirectory(path);
}

HostResult<DirectoryHandle> HostOpenDirectory(const std::string& hostPath) {
  return CurrentHost().OpenDirectory(EntryName(hostPath));
}

HostResult<DirectoryHandle> HostOpenDirectoryBelow(const EntryAttributes& found) {
  EntryName entry;
  entry.directory = found.directory;
  entry.name = found.directory == kNoDirectory ? found.hostPath : found.name;
  entry.followLink = false;
  entry.device = found.volume;
  entry.inode = found.fileIndex;
  return CurrentHost().OpenDirectory(entry);
}

HostResult<DirectoryHandle> HostOpenDirectoryAbove(DirectoryHandle below, const EntryAttributes& found) {
  // ".." leads wherever the directory below has been moved: only a known identity makes it safe.
  if (found.fileIndex == 0) return HostFailure<DirectoryHandle>(kPathNotFound, kPathNotFound);
  EntryName entry;
  entry.directory = below;
  entry.name = "..";
  entry.followLink = false;
  entry.device = found.volume;
  entry.inode = found.fileIndex;
  return CurrentHost().OpenDirectory(entry);
}

bool HostMayFollowLink(DirectoryHandle directory, const std::string& name) {
  return CurrentHost().MayFollowLink(directory, name);
}

HostResult<std::vector<DirectoryEntry>> HostReadDirectory(DirectoryHandle directory) {
  return CurrentHost().ReadDirectory(directory);
}

void HostCloseDirectory(DirectoryHandle directory) { CurrentHost().CloseDirectory(directory); }

std::string HostJoinPath(const std::string& directory, std::string_view name) {
  if (directory == ".") return std::string(name);
  // Made once at its whole length: a walk joins a path for every entry.
  std::string joined;
  joined.reserve(directory.size() + 1 + name.size());
  joined += directory;
  if (joined.empty() || joined.back() != '/') joined += '/';
  joined += name;
  return joined;
}

}  // namespace platform
