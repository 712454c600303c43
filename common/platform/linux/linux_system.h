// The system calls of the DOS services on Linux, made on the running system: the controlling
// terminal (or standard error) as the console, fd 1 as standard output, the files and directories
// through their descriptors, and the DOS attributes' permission bits and extended attribute. Its
// methods are defined by job: start_up.cpp (the process as it starts), terminal.cpp (console,
// keyboard, speaker, clock), signals.cpp, and linux_system.cpp (files, directories, attributes).
#pragma once

#include <signal.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/block_cache.h"
#include "common/platform/linux/file_io.h"
#include "common/platform/posix/system_calls.h"

namespace platform::linux_host {

using posix::EntryFacts;
using posix::EntryName;
using posix::HostHandle;
using posix::kEndOfKeyInput;
using posix::kNoKeyByte;

class LinuxSystem final : public posix::SystemCalls {
 public:
  LinuxSystem(int argc, char** argv);
  ConsoleFacts Console() override;
  ConsoleChanges TakeConsoleChanges() override;
  HostResult<> WriteConsole(std::string_view bytes) override;
  HostResult<> WriteStandardOutput(std::string_view bytes) override;
  int ReadKeyByte(int timeoutMilliseconds) override;
  int KeyBytesWaiting() override;
  void Sound(int hertz) override;
  void Sleep(int milliseconds) override;
  ClockReading ReadClock() override;
  const std::vector<std::string>& Arguments() override;
  [[noreturn]] void Exit(int code) override;
  EntryFacts Inspect(const EntryName& entry) override;
  HostResult<std::vector<std::string>> ListDirectory(const std::string& path) override;
  HostResult<> MayListDirectory(const std::string& path) override;
  uint64_t DirectoryVersion(const std::string& path) override;
  HostResult<DirectoryHandle> OpenDirectory(const EntryName& entry) override;
  HostResult<DirectoryListing> ReadDirectory(DirectoryHandle directory) override;
  void CloseDirectory(DirectoryHandle directory) override;
  uint64_t DirectoryBirth(DirectoryHandle directory) override;
  std::string CurrentDirectory() override;
  HostResult<HostHandle> OpenFile(const std::string& path, bool forWriting, bool forReading) override;
  HostResult<HostHandle> OpenFileToReplace(const EntryName& entry) override;
  HostResult<EntryType> OpenedFileType(HostHandle file) override;
  HostResult<HostHandle> CreateFile(const std::string& path, uint32_t mode) override;
  HostResult<HostHandle> CreateNewFile(const std::string& path, uint32_t mode) override;
  HostResult<int64_t> ReadFile(HostHandle file, void* buffer, int64_t count) override;
  HostResult<InPlaceBytes> ReadFileInPlace(HostHandle file, int64_t count) override;
  HostResult<> WriteFile(HostHandle file, const void* buffer, int64_t count) override;
  HostResult<> SeekFile(HostHandle file, int64_t position) override;
  HostResult<int64_t> FileSize(HostHandle file) override;
  HostResult<> CloseFile(HostHandle file) override;
  HostResult<> RenameFile(const std::string& from, const std::string& to) override;
  HostResult<> RemoveFile(const std::string& path) override;
  HostResult<std::string> ReadLink(const std::string& path) override;
  HostResult<> ChangeOwner(HostHandle file, uint32_t owner, uint32_t group) override;
  HostResult<> SyncFile(HostHandle file) override;
  HostResult<> SyncDirectory(DirectoryHandle directory) override;
  HostResult<> TruncateFile(HostHandle file, int64_t length) override;
  HostResult<> ReserveFile(HostHandle file, int64_t length) override;
  void HoldEndingSignals(bool hold) override;
  bool ReadsInParallel() override {
    readsShared_ = true;
    return true;
  }
  std::string RunOwnText() override;
  uint32_t EffectiveUser() override;
  std::optional<std::string> EnvironmentVariable(const std::string& name) override;
  HostResult<HostHandle> CreateUnnamedFile(const std::string& directory, uint32_t mode) override;
  HostResult<> LinkFile(HostHandle file, const std::string& path) override;
  HostResult<> SyncFileSystem(HostHandle file) override;
  HostResult<> ChangeFileMode(HostHandle file, uint32_t mode) override;
  HostResult<> WriteFileAttribute(HostHandle file, const std::string& name, const std::string& value) override;
  HostResult<> ChangeMode(const EntryName& entry, uint32_t mode) override;
  uint32_t FileCreationMask() override;
  HostResult<std::optional<std::string>> ReadExtendedAttribute(const EntryName& entry,
                                                               const std::string& name) override;
  HostResult<std::vector<std::string>> ListExtendedAttributes(const std::string& path) override;
  HostResult<> WriteExtendedAttribute(const EntryName& entry, const std::string& name,
                                      const std::string& value) override;
  HostResult<> RemoveExtendedAttribute(const EntryName& entry, const std::string& name) override;
  HostResult<> ChangeWouldFail(const EntryName& entry, const EntryFacts& facts) override;

 private:
  // A FIFO without a writer would hold the open until one comes: the open never waits, and what it
  // opened reads and writes as usual after it.

  // A walk's entry that a change is likely to follow (the one read before it was changed) is read
  // through a descriptor of its own, opened for reading only where the listing says it is a file or
  // a directory, and held until the next such reading: its change then goes through the descriptor,
  // which is that very file, with no name looked up again. True with facts filled where it was held.
  bool InspectHeld(const EntryName& entry, EntryFacts& facts);
  // The held descriptor where it is the file that entry names by its identity, else -1. A walk's
  // change through it counts toward holding the next reading.
  int HeldFd(const EntryName& entry) const;
  int ChangedHeldFd(const EntryName& entry);
  void LetGoHeld();
  // Whether entry is, by its identity, the walk's entry read last, and its mount keeps no values;
  // and, where the kernel has said so for the entry read last, learning it for its mount.
  bool LastReadIs(const EntryName& entry);
  bool IsLastRead(const EntryName& entry) const;  // with learnt_ held
  bool KeepsNoValues(const EntryName& entry);
  void LearnNoValues(const EntryName& entry);
  // Read-only is a property of the mount (a bind mount can be read-only over a writable one), so the
  // answer is kept per mount; without a mount id it is asked of the entry every time.
  bool MountIsReadOnly(const EntryName& entry, const EntryFacts& facts);
  static bool RaiseDescriptorLimit();
  static void EnterRawMode();
  // The terminal's size into the facts; true when it changed.
  bool ReadTerminalSize();
  void FindFacts();

  std::vector<std::string> arguments_;
  ConsoleFacts facts_;
  std::map<uint64_t, bool> readOnlyMounts_;
  // What the kernel answered once for a mount and is not asked again: the mounts whose files have no
  // inode flags (FUSE answers ENOTTY for each) and those that keep no extended attributes. The
  // readings made ahead of a walk share the second, and the last reading, under learnt_.
  std::set<uint64_t> mountsWithoutFlags_;
  std::set<uint64_t> mountsWithoutValues_;
  std::mutex learnt_;
  std::atomic<bool> readsShared_ = false;  // once readings are made on other threads too
  // learnt_ held where readings are shared.
  std::unique_lock<std::mutex> Learnt();
  struct HeldEntry {
    int fd = -1;
    uint64_t device = 0, inode = 0, mount = 0;
    bool mountKnown = false;
  };
  HeldEntry held_;
  // The mount of the walk's entry read last, for what is learnt per mount.
  struct LastRead {
    LastRead() = default;
    explicit LastRead(const EntryFacts& facts);
    bool exists = false, mountKnown = false, isDirectory = false, isSpecial = false, isSymbolicLink = false;
    uint64_t device = 0, inode = 0, mount = 0;
  };
  LastRead lastRead_;
  bool lastReadChanged_ = false;
  sigset_t signalsBefore_{};
  int signalHolds_ = 0;
  uint64_t ownTexts_ = 0;
  // Files open for reading only, read through a block cache at a position of their own.
  static_assert(BlockCache::kSlack >= kInPlaceSlack);
  struct CachedFile {
    explicit CachedFile(int fd) : cache(fd, ReadAll) {}
    BlockCache cache;
    int64_t position = 0;
  };
  std::map<int, CachedFile> cachedFiles_;
};

}  // namespace platform::linux_host
