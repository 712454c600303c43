// The system calls in use, and the calls of the DOS services that they answer as they are: the
// policy's own files hold the calls it adds a rule to.
#include "common/platform/posix/system_calls.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform {
namespace posix {
namespace {

SystemCalls* systemInUse = nullptr;
int systemsUsed = 0;

}  // namespace

SystemCalls& System() { return *systemInUse; }
void UseSystem(SystemCalls& system) {
  systemInUse = &system;
  ++systemsUsed;
}
int SystemsUsed() { return systemsUsed; }

}  // namespace posix

bool HostStarted() { return posix::systemInUse != nullptr; }

using posix::HostHandle;
using posix::System;

ConsoleFacts HostConsole() { return System().Console(); }
ConsoleChanges HostConsoleChanges() { return System().TakeConsoleChanges(); }
HostResult<> HostWriteStandardOutput(std::string_view bytes) { return System().WriteStandardOutput(bytes); }
void HostSound(int hertz) { System().Sound(hertz); }
void HostSleep(int milliseconds) { System().Sleep(milliseconds); }
ClockReading HostClock() { return System().ReadClock(); }
const std::vector<std::string>& HostArguments() { return System().Arguments(); }

// An open file of the seam is one of the system's, as it gave it.
HostResult<int64_t> HostReadFile(FileHandle file, void* buffer, int64_t count) {
  return System().ReadFile(static_cast<HostHandle>(file), buffer, count);
}
HostResult<InPlaceBytes> HostReadFileInPlace(FileHandle file, int64_t count) {
  return System().ReadFileInPlace(static_cast<HostHandle>(file), count);
}
HostResult<> HostWriteFile(FileHandle file, const void* buffer, int64_t count) {
  return System().WriteFile(static_cast<HostHandle>(file), buffer, count);
}
HostResult<> HostSeekFile(FileHandle file, int64_t position) {
  return System().SeekFile(static_cast<HostHandle>(file), position);
}
HostResult<int64_t> HostFileSize(FileHandle file) { return System().FileSize(static_cast<HostHandle>(file)); }
HostResult<> HostCloseFile(FileHandle file) { return System().CloseFile(static_cast<HostHandle>(file)); }
HostResult<std::vector<std::string>> HostListDirectory(const std::string& path) { return System().ListDirectory(path); }

HostResult<DirectoryHandle> HostOpenDirectory(const std::string& hostPath) {
  return System().OpenDirectory(posix::EntryName(hostPath));
}
uint64_t HostDirectoryBirth(DirectoryHandle directory) { return System().DirectoryBirth(directory); }

}  // namespace platform
