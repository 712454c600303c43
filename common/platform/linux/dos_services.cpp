// The host calls of the DOS services on Linux, made on the Linux host in use: the terminal's escape
// sequences turned into PC key codes, files whose missing write permission is the DOS read-only
// attribute, and '/' as the separator of composed paths.
#include <cstdlib>
#include <string>

#include "common/platform/directory.h"
#include "common/platform/host.h"
#include "common/platform/linux/key_decoder.h"
#include "common/platform/linux/linux_host.h"

namespace platform {
namespace {

constexpr int kAccessDenied = 5;
constexpr int kFileNotFound = 2;
constexpr int kDiskReadError = 100;
constexpr int kDiskWriteError = 101;
constexpr uint32_t kNewFileMode = 0666;  // less the creation mask
// How long the rest of a key's escape sequence may take to arrive after its ESC.
constexpr int kSequenceFollowMilliseconds = 30;

// A file without any write permission bit carries the DOS read-only attribute, which refuses
// writing to everyone, the superuser included.
bool HasReadOnlyAttribute(const std::string& path) {
  const EntryFacts facts = CurrentHost().Inspect(path);
  return facts.exists && !facts.isDangling && !facts.isDirectory && (facts.mode & 0222) == 0;
}

}  // namespace

ConsoleFacts HostConsole() { return CurrentHost().Console(); }
bool HostShowScreen(std::string_view bytes) { return CurrentHost().WriteConsole(bytes); }
bool HostWriteStandardOutput(std::string_view bytes) { return CurrentHost().WriteStandardOutput(bytes); }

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
  if (byte != 27) {
    key.codes.push_back(byte == 127 ? 8 : static_cast<uint8_t>(byte));
    return key;
  }
  std::string sequence(1, '\x1b');
  while (!EscapeSequenceComplete(sequence) && sequence.size() < 16) {
    const int next = host.ReadKeyByte(kSequenceFollowMilliseconds);
    if (next < 0) break;
    sequence += static_cast<char>(next);
  }
  if (sequence.size() == 1)
    key.codes.push_back(27);
  else
    key.codes = DecodeEscapeSequence(sequence);
  return key;
}

void HostSound(int hertz) { CurrentHost().Sound(hertz); }
void HostSleep(int milliseconds) { CurrentHost().Sleep(milliseconds); }
ClockReading HostClock() { return CurrentHost().ReadClock(); }
const std::vector<std::string>& HostArguments() { return CurrentHost().Arguments(); }
void HostExit(int code) {
  CurrentHost().Exit(code);
  std::abort();  // a host's Exit never returns
}

HostResult<FileHandle> HostOpenFile(const std::string& path, bool reading, bool writing) {
  if (writing && HasReadOnlyAttribute(path)) return HostFailure<FileHandle>(kAccessDenied, kAccessDenied);
  int error = 0;
  const HostHandle handle = CurrentHost().OpenFile(path, writing, reading, error);
  if (handle < 0) return HostFailure<FileHandle>(error, kFileNotFound);
  return {handle};
}

HostResult<FileHandle> HostCreateFile(const std::string& path, bool mustBeNew) {
  if (HasReadOnlyAttribute(path)) return HostFailure<FileHandle>(kAccessDenied, kAccessDenied);
  Host& host = CurrentHost();
  int error = 0;
  const HostHandle handle =
      mustBeNew ? host.CreateNewFile(path, kNewFileMode, error) : host.CreateFile(path, kNewFileMode, error);
  if (handle < 0) return HostFailure<FileHandle>(error, kDiskWriteError);
  return {handle};
}

HostResult<int64_t> HostReadFile(FileHandle file, void* buffer, int64_t count) {
  int error = 0;
  const int64_t got = CurrentHost().ReadFile(static_cast<HostHandle>(file), buffer, count, error);
  if (got < 0) return HostFailure<int64_t>(error, kDiskReadError);
  return {got};
}

HostResult<> HostWriteFile(FileHandle file, const void* buffer, int64_t count) {
  int error = 0;
  if (!CurrentHost().WriteFile(static_cast<HostHandle>(file), buffer, count, error))
    return HostFailure(error, kDiskWriteError);
  return {};
}

HostResult<> HostSeekFile(FileHandle file, int64_t position) {
  int error = 0;
  if (!CurrentHost().SeekFile(static_cast<HostHandle>(file), position, error))
    return HostFailure(error, kDiskReadError);
  return {};
}

HostResult<int64_t> HostFileSize(FileHandle file) {
  int error = 0;
  const int64_t size = CurrentHost().FileSize(static_cast<HostHandle>(file), error);
  if (size < 0) return HostFailure<int64_t>(error, kDiskReadError);
  return {size};
}

HostResult<> HostCloseFile(FileHandle file) {
  int error = 0;
  if (!CurrentHost().CloseFile(static_cast<HostHandle>(file), error)) return HostFailure(error, kDiskWriteError);
  return {};
}

HostResult<std::vector<std::string>> HostListDirectory(const std::string& path) {
  HostResult<std::vector<std::string>> result;
  int error = 0;
  if (!CurrentHost().ListDirectory(path, result.value, error))
    return HostFailure<std::vector<std::string>>(error, kFileNotFound);
  return result;
}

HostResult<DirectoryHandle> HostOpenDirectory(const std::string& hostPath) {
  int error = 0;
  const DirectoryHandle directory = CurrentHost().OpenDirectory(EntryName(hostPath), error);
  if (directory == kNoDirectory) return HostFailure<DirectoryHandle>(error, kPathNotFound);
  return {directory};
}

HostResult<DirectoryHandle> HostOpenDirectoryBelow(const EntryAttributes& found) {
  EntryName entry;
  entry.directory = found.directory;
  entry.name = found.directory == kNoDirectory ? found.hostPath : found.name;
  entry.followLink = false;
  entry.device = found.device;
  entry.inode = found.inode;
  int error = 0;
  const DirectoryHandle directory = CurrentHost().OpenDirectory(entry, error);
  if (directory == kNoDirectory) return HostFailure<DirectoryHandle>(error, kPathNotFound);
  return {directory};
}

HostResult<std::vector<DirectoryEntry>> HostReadDirectory(DirectoryHandle directory) {
  HostResult<std::vector<DirectoryEntry>> result;
  int error = 0;
  if (!CurrentHost().ReadDirectory(directory, result.value, error))
    return HostFailure<std::vector<DirectoryEntry>>(error, kDiskReadError);
  return result;
}

void HostCloseDirectory(DirectoryHandle directory) { CurrentHost().CloseDirectory(directory); }

std::string HostJoinPath(const std::string& directory, std::string_view name) {
  if (directory == ".") return std::string(name);
  if (!directory.empty() && directory.back() == '/') return directory + std::string(name);
  return directory + "/" + std::string(name);
}

}  // namespace platform
