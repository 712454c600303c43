// A machine held wholly in memory, for the in-process tests: a console that records its bytes, scripted
// keys, a clock that stands still, a recorded speaker, and a small file tree.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/platform/posix/system_calls.h"

namespace platform {

// Thrown by MemorySystem::Exit, so a test sees where and with which code a program ended.
struct ProgramExit {
  int code;
};

class MemorySystem : public posix::SystemCalls {
 public:
  using EntryFacts = posix::EntryFacts;
  using EntryName = posix::EntryName;
  using HostHandle = posix::HostHandle;

  struct Node {
    bool isDirectory = false;
    std::string data;
    uint32_t mode = 0644;
    std::map<std::string, std::string> extendedAttributes;
    std::string linkTarget;     // not empty: a symbolic link
    int changeFailure = 0;      // the DOS error that changing this entry gets (5 immutable, 150 read-only medium)
    int64_t unreadableAt = -1;  // a read that reaches this offset fails with 100, as over a bad sector
    int64_t statedSize = -1;    // the size the host states when it is not the data's (sysfs, /proc, a pipe)
    bool attributesUnreadable = false;  // reading its extended attributes is refused (no read permission)
    bool isSpecial = false;             // a FIFO, socket or device
    int links = 1;                      // hard links to it (the others are not modelled)
    uint32_t owner = 0, group = 0;
    int renameFailure = 0;  // the DOS error of renaming over it (5 for a bind-mounted file)
    int syncs = 0;          // SyncFile and SyncDirectory calls
    uint64_t inode = 0;
    uint64_t birth = 0;  // when it was made, as a count of the nodes made before it
    // A directory whose listing fails with this DOS error after giving listedBeforeFailure names.
    int listingFailure = 0;
    size_t listedBeforeFailure = 0;
  };

  MemorySystem();

  ConsoleFacts facts;             // a transcript of 80 x 25 unless a test says otherwise
  ConsoleChanges consoleChanges;  // given once, to the next TakeConsoleChanges
  std::vector<std::string> arguments;
  ClockReading clock;
  std::deque<ClockReading> laterClockReadings;  // each reading takes the next of these, then `clock` again
  int clockReadings = 0;
  std::string console;         // every byte sent to the console device
  std::string standardOutput;  // every byte written to fd 1
  bool standardOutputFails = false;
  std::deque<int> keyBytes;           // what the keyboard will give, byte by byte
  bool keyboardEnds = false;          // after keyBytes, the keyboard is at its end (else nothing arrives)
  std::vector<int> keyWaits;          // the timeout of each look at the keyboard that found nothing
  std::vector<std::string> events;    // "tone 900", "silence", "pause 300", in order
  std::map<std::string, Node> nodes;  // by absolute path; "/" always exists
  std::string currentDirectory = "/";
  uint32_t creationMask = 022;
  std::map<std::string, std::string> environment;  // the variables that are set
  uint32_t effectiveUser = 0;                      // the user the program acts as; nodes' owners are set in `nodes`
  bool extendedAttributesSupported = true;
  int64_t spaceLeft = -1;  // bytes that writes may still add; -1 without limit
  // Symbolic links (path to target) that another user makes just after a lookup finds the path free.
  std::map<std::string, std::string> linksMadeAfterLookup;

  void AddDirectory(const std::string& path);
  void AddFile(const std::string& path, const std::string& data, uint32_t mode = 0644);
  void AddLink(const std::string& path, const std::string& target);
  // The node a path names after links are followed, or nullptr.
  Node* Find(const std::string& path);
  // Absolute form of a path, "." and ".." taken out, links not followed.
  std::string Absolute(const std::string& path) const;

  ConsoleFacts Console() override { return facts; }
  ConsoleChanges TakeConsoleChanges() override { return std::exchange(consoleChanges, {}); }
  HostResult<> WriteConsole(std::string_view bytes) override;
  HostResult<> WriteStandardOutput(std::string_view bytes) override;
  int ReadKeyByte(int timeoutMilliseconds) override;
  int KeyBytesWaiting() override { return static_cast<int>(keyBytes.size()); }
  void Sound(int hertz) override;
  void Sleep(int milliseconds) override;
  ClockReading ReadClock() override;
  const std::vector<std::string>& Arguments() override { return arguments; }
  [[noreturn]] void Exit(int code) override;

  EntryFacts Inspect(const EntryName& entry) override;
  HostResult<std::vector<std::string>> ListDirectory(const std::string& path) override;
  HostResult<> MayListDirectory(const std::string& path) override;
  // No directory here tells its changes: a listing kept is never taken as current.
  uint64_t DirectoryVersion(const std::string& /*path*/) override { return 0; }
  HostResult<DirectoryHandle> OpenDirectory(const EntryName& entry) override;
  HostResult<DirectoryListing> ReadDirectory(DirectoryHandle directory) override;
  void CloseDirectory(DirectoryHandle directory) override { openDirectories.erase(directory); }
  uint64_t DirectoryBirth(DirectoryHandle directory) override;
  std::string CurrentDirectory() override { return currentDirectory; }
  HostResult<HostHandle> OpenFile(const std::string& path, bool forWriting, bool forReading) override;
  HostResult<HostHandle> OpenFileToReplace(const EntryName& entry) override;
  HostResult<EntryType> OpenedFileType(HostHandle file) override;
  HostResult<HostHandle> CreateFile(const std::string& path, uint32_t mode) override;
  HostResult<HostHandle> CreateNewFile(const std::string& path, uint32_t mode) override;
  HostResult<int64_t> ReadFile(HostHandle file, void* buffer, int64_t count) override;
  // It keeps no bytes where a read could leave them: ReadFile serves.
  HostResult<InPlaceBytes> ReadFileInPlace(HostHandle /*file*/, int64_t /*count*/) override { return {}; }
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
  HostResult<> ChangeFileMode(HostHandle file, uint32_t mode) override;
  HostResult<> WriteFileAttribute(HostHandle file, const std::string& name, const std::string& value) override;
  HostResult<> ChangeMode(const EntryName& entry, uint32_t mode) override;
  uint32_t FileCreationMask() override { return creationMask; }
  uint32_t EffectiveUser() override { return effectiveUser; }
  // No signals arrive here, and it is read from one thread.
  void HoldEndingSignals(bool /*hold*/) override {}
  bool ReadsInParallel() override { return false; }
  std::string RunOwnText() override;
  // It makes no unnamed files and has no file system to flush whole: the replacement's other ways serve.
  HostResult<HostHandle> CreateUnnamedFile(const std::string& /*directory*/, uint32_t /*mode*/) override {
    return HostError(kAccessDenied);
  }
  HostResult<> LinkFile(HostHandle /*file*/, const std::string& /*path*/) override { return HostError(kAccessDenied); }
  HostResult<> SyncFileSystem(HostHandle /*file*/) override { return HostError(kAccessDenied); }
  std::optional<std::string> EnvironmentVariable(const std::string& name) override {
    const auto found = environment.find(name);
    if (found == environment.end()) return std::nullopt;
    return found->second;
  }
  HostResult<std::optional<std::string>> ReadExtendedAttribute(const EntryName& entry,
                                                               const std::string& name) override;
  HostResult<std::vector<std::string>> ListExtendedAttributes(const std::string& path) override;
  HostResult<> WriteExtendedAttribute(const EntryName& entry, const std::string& name,
                                      const std::string& value) override;
  HostResult<> RemoveExtendedAttribute(const EntryName& entry, const std::string& name) override;
  HostResult<> ChangeWouldFail(const EntryName& entry, const EntryFacts& facts) override;

  struct OpenFileState {
    std::string path;
    int64_t position = 0;
    bool readable = false;
    bool writable = false;
  };
  std::map<HostHandle, OpenFileState> openFiles;
  std::map<DirectoryHandle, std::string> openDirectories;
  bool ownerChangeRefused = false;  // ChangeOwner fails with 5, as for a user who is not the superuser
  int reads = 0;                    // ReadFile calls
  int listings = 0;                 // ListDirectory calls
  int seeks = 0;                    // SeekFile calls

 private:
  EntryFacts InspectNow(const EntryName& entry);
  // The absolute path an entry names, its last component not followed.
  std::string AbsoluteOf(const EntryName& entry) const;
  // The node an entry names (following its last link where it says so, and only when it is still the
  // node of its inode); nullptr and the error when there is none.
  Node* EntryNode(const EntryName& entry, int& error);
  // The node whose extended attributes a call reads or writes; nullptr and the error when there is none.
  Node* AttributeNode(const EntryName& entry, int& error);
  uint64_t nextInode_ = 1;
  std::string FollowLinks(const std::string& absolute, int depth) const;
  int MissingError(const std::string& absolute) const;
  HostHandle nextHandle_ = 3;
};

// Puts system in place of the host for an in-process test and starts the console on it, as a run
// starts: nothing made for the machine before it is kept.
void InstallSystem(posix::SystemCalls& system);

// Installs host, starts the console and runs body as a program; the exit code it ended with
// (body returning without exiting counts as ExitWithCode(0)).
int RunProgramInMemory(MemorySystem& host, const std::function<void()>& body);

}  // namespace platform
