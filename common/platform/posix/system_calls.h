// The system calls that the DOS services on a POSIX system (this folder) are written on.
// linux_host::LinuxSystem (linux/linux_system.h) makes them on the running system, and the tests'
// MemorySystem (tests/support/memory_system.h) on a machine held in memory, so that the same policy
// is tested in memory and in the contract tests on both.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/directory.h"
#include "common/platform/host.h"

namespace platform::posix {

// Results of SystemCalls::ReadKeyByte besides a byte value.
inline constexpr int kNoKeyByte = -1;      // nothing arrived within the timeout
inline constexpr int kEndOfKeyInput = -2;  // the keyboard (standard input) is at its end

// What the host knows of one directory entry (of what it points to, for a followed symbolic link).
struct EntryFacts {
  bool exists = false;
  int lookupError = 0;  // where !exists: 0 when nothing has the name, else the DOS error of looking it up
  bool isDirectory = false;
  bool isSymbolicLink = false;
  bool isDangling = false;  // a symbolic link whose target does not exist
  bool isSpecial = false;   // a FIFO, socket or device: never opened to be checked
  uint32_t mode = 0;        // permission bits (07777)
  int64_t size = 0;
  uint32_t owner = 0, group = 0;
  uint64_t links = 1;              // hard links to the file
  uint64_t device = 0, inode = 0;  // the file's identity
  uint64_t mount = 0;              // the mount it is reached through, when mountKnown
  bool mountKnown = false;
  Immutability immutability = Immutability::NotKnown;
  std::string targetName;  // of a followed symbolic link: the last component of what it points to
};

// An entry as a walk names it: relative to an open directory (with kNoDirectory, name is a path), its
// last component taken as it is (a symbolic link as the link) unless followLink. With an inode, it is
// the file that was looked up as that device and inode: a change reaches that file or fails, never one
// that another process has put in its place since. An empty name with an open directory is that
// directory itself, as the walk holds it (Inspect of it is fstat, no name looked up again); so is an
// empty name with an open file, where the host can tell (the running system can).
struct EntryName {
  EntryName() = default;
  EntryName(const std::string& path) : name(path) {}  // a path, links followed
  EntryName(const char* path) : name(path) {}
  DirectoryHandle directory = kNoDirectory;
  std::string name;
  bool followLink = true;
  uint64_t device = 0, inode = 0;  // 0: whatever the name finds
  // The type the directory's listing gave the name (Unknown where none): the host may hold an entry
  // listed as a file or a directory open while it is read, so that a change that follows reaches it
  // through that descriptor.
  EntryType listedType = EntryType::Unknown;
};

// An open file of the host; -1 is no file.
using HostHandle = int;

// Every file operation gives a HostResult, whose failure is a DOS error code (2 file not found, 3 path
// not found, 5 access denied, 100 read error, 101 write error, 150 write-protected ...).
class SystemCalls {
 public:
  virtual ~SystemCalls() = default;

  // Console device and standard output.
  virtual ConsoleFacts Console() = 0;
  // What happened to the terminal since the last call (a stop and continue, a new size).
  virtual ConsoleChanges TakeConsoleChanges() = 0;
  // Writes bytes to the console device (terminal or standard error); the DOS error of a write that
  // failed (6 where standard error, the console, was closed when the program started).
  virtual HostResult<> WriteConsole(std::string_view bytes) = 0;
  // Writes bytes to fd 1 unbuffered; the DOS error of a write that failed (6 where fd 1 was closed
  // when the program started).
  virtual HostResult<> WriteStandardOutput(std::string_view bytes) = 0;
  // One byte from the keyboard (the console terminal in raw mode, else standard input), waiting at
  // most timeoutMilliseconds (negative: without limit); kNoKeyByte or kEndOfKeyInput otherwise.
  virtual int ReadKeyByte(int timeoutMilliseconds) = 0;
  // The number of bytes the keyboard holds now; -1 when it cannot tell (a device such as /dev/zero).
  virtual int KeyBytesWaiting() = 0;
  // The PC speaker at hertz, or off for 0. Hosts without a speaker ring the bell or do nothing.
  virtual void Sound(int hertz) = 0;
  virtual void Sleep(int milliseconds) = 0;
  virtual ClockReading ReadClock() = 0;
  virtual const std::vector<std::string>& Arguments() = 0;
  // Puts the terminal back as it was found and ends the process with code; never returns.
  [[noreturn]] virtual void Exit(int code) = 0;

  // Files. Paths are host paths ('/' separators).
  virtual EntryFacts Inspect(const EntryName& entry) = 0;
  // The names in a directory, "." and ".." excluded, in no particular order.
  virtual HostResult<std::vector<std::string>> ListDirectory(const std::string& path) = 0;
  // Whether the directory may be listed, found out without listing it (a million names take long).
  virtual HostResult<> MayListDirectory(const std::string& path) = 0;
  // A number that changes whenever a name is added to the directory, taken from it or renamed in it
  // (its change time); 0 where the host cannot tell, and then a listing kept is never taken as current.
  virtual uint64_t DirectoryVersion(const std::string& path) = 0;
  // Opens a directory for a walk (never through a symbolic link unless entry.followLink).
  virtual HostResult<DirectoryHandle> OpenDirectory(const EntryName& entry) = 0;
  // The entries of an open directory, "." and ".." excluded, in no particular order; a listing that
  // fails part-way gives what it read with the error.
  virtual HostResult<DirectoryListing> ReadDirectory(DirectoryHandle directory) = 0;
  virtual void CloseDirectory(DirectoryHandle directory) = 0;
  // As HostDirectoryBirth: what tells an open directory from a later one with the same inode number.
  virtual uint64_t DirectoryBirth(DirectoryHandle directory) = 0;
  // The current directory's path; empty when it has none (it has been removed).
  virtual std::string CurrentDirectory() = 0;
  // Opens whatever the name holds, never waiting (a FIFO without a writer opens at once); which opens
  // are refused (a directory, anything but a regular file) is the policy's, asked of the open file.
  virtual HostResult<HostHandle> OpenFile(const std::string& path, bool forWriting, bool forReading) = 0;
  // Opens for writing the regular file that entry names, never through a symbolic link, and only while
  // it is the file that was looked up as entry's device and inode (5 otherwise). It never waits but
  // for a lease that another program holds on the file (a file server's), which it breaks.
  virtual HostResult<HostHandle> OpenFileToReplace(const EntryName& entry) = 0;
  // What an open file is: a regular file (File), a directory, or something else (Special).
  virtual HostResult<EntryType> OpenedFileType(HostHandle file) = 0;
  // Creates or truncates a file for reading and writing; mode is used for a new file (less the umask).
  virtual HostResult<HostHandle> CreateFile(const std::string& path, uint32_t mode) = 0;
  // Creates a file that must not exist yet, not even as a symbolic link; error 80 when it does.
  virtual HostResult<HostHandle> CreateNewFile(const std::string& path, uint32_t mode) = 0;
  // Reads up to count bytes; the count read (0 at the end).
  virtual HostResult<int64_t> ReadFile(HostHandle file, void* buffer, int64_t count) = 0;
  // As HostReadFileInPlace: a host that keeps no bytes of its files gives none.
  virtual HostResult<InPlaceBytes> ReadFileInPlace(HostHandle file, int64_t count) = 0;
  // Writes all bytes; a failure when fewer could be written.
  virtual HostResult<> WriteFile(HostHandle file, const void* buffer, int64_t count) = 0;
  virtual HostResult<> SeekFile(HostHandle file, int64_t position) = 0;
  virtual HostResult<int64_t> FileSize(HostHandle file) = 0;
  virtual HostResult<> CloseFile(HostHandle file) = 0;
  virtual HostResult<> RenameFile(const std::string& from, const std::string& to) = 0;
  virtual HostResult<> RemoveFile(const std::string& path) = 0;
  // What a symbolic link holds; empty when the path is no symbolic link or names nothing. Any other
  // failure to read it (a read error, no memory, no permission) is a failure: it may well be a link.
  virtual HostResult<std::string> ReadLink(const std::string& path) = 0;
  virtual HostResult<> ChangeOwner(HostHandle file, uint32_t owner, uint32_t group) = 0;
  // Flushes the file's data to the disk.
  virtual HostResult<> SyncFile(HostHandle file) = 0;
  // Flushes the entries of a directory opened with OpenDirectory; 5 where it was opened only for
  // looking names up (a directory that may be searched but not read).
  virtual HostResult<> SyncDirectory(DirectoryHandle directory) = 0;
  virtual HostResult<> TruncateFile(HostHandle file, int64_t length) = 0;
  // Makes sure the first length bytes of the file can be written whole (their room on the disk, the
  // file size limit), its size unchanged; success where the file system cannot say.
  virtual HostResult<> ReserveFile(HostHandle file, int64_t length) = 0;
  // Holds (true) every signal that could end the program, or lets them go (false): one that arrives
  // while they are held takes effect when they are let go. Holds nest: the last let-go lets them go.
  virtual void HoldEndingSignals(bool hold) = 0;
  // Whether Inspect and ReadExtendedAttribute of names in an open directory (no listed type given) may
  // be called from several threads at once, for readings made ahead of a walk; asked before the
  // first such call, so that a host may prepare for them.
  virtual bool ReadsInParallel() = 0;
  // A text that is this run's alone, different at each call: for names that no other run ever takes.
  virtual std::string RunOwnText() = 0;
  // The value of an environment variable; none when it is not set.
  virtual std::optional<std::string> EnvironmentVariable(const std::string& name) = 0;
  // The user the program acts as (its effective user id).
  virtual uint32_t EffectiveUser() = 0;
  // A file with no name yet in directory, open for reading and writing, with mode (O_TMPFILE), which
  // vanishes unless LinkFile names it; a failure where the file system makes no such files.
  virtual HostResult<HostHandle> CreateUnnamedFile(const std::string& directory, uint32_t mode) = 0;
  // Gives an open file a name that nothing holds yet (not even a symbolic link); 80 when one does.
  virtual HostResult<> LinkFile(HostHandle file, const std::string& path) = 0;
  // Flushes all of the file system that holds an open file (syncfs): for a directory that cannot be
  // opened to be flushed itself.
  virtual HostResult<> SyncFileSystem(HostHandle file) = 0;
  // The mode and an extended attribute of an open file, set through its descriptor, never by name.
  virtual HostResult<> ChangeFileMode(HostHandle file, uint32_t mode) = 0;
  virtual HostResult<> WriteFileAttribute(HostHandle file, const std::string& name, const std::string& value) = 0;
  virtual HostResult<> ChangeMode(const EntryName& entry, uint32_t mode) = 0;
  virtual uint32_t FileCreationMask() = 0;
  // Extended attribute value; no value (and no failure) when the attribute is absent or the file system
  // keeps none; error 5 when it may not be read (no read permission).
  virtual HostResult<std::optional<std::string>> ReadExtendedAttribute(const EntryName& entry,
                                                                       const std::string& name) = 0;
  // The names of all the extended attributes of the file at path (access lists and security labels
  // included); none where the file system keeps none.
  virtual HostResult<std::vector<std::string>> ListExtendedAttributes(const std::string& path) = 0;
  // Error 5 when the file system keeps no user attributes.
  virtual HostResult<> WriteExtendedAttribute(const EntryName& entry, const std::string& name,
                                              const std::string& value) = 0;
  // Removes the extended attribute; success when it is already absent. A host that cannot refuses (5).
  virtual HostResult<> RemoveExtendedAttribute(const EntryName& entry, const std::string& name) = 0;
  // Checks that the entry that facts describe could be changed (not immutable, not another user's,
  // not on a read-only medium) without changing it; the DOS error a change would get as the failure.
  virtual HostResult<> ChangeWouldFail(const EntryName& entry, const EntryFacts& facts) = 0;
};

// The system calls in use: the running system's once StartHost has run, or a test's machine.
SystemCalls& System();
// Puts a system in place, the running one or a test's machine: what the policy made for the one
// before (the console's renderer, the kept listing of a directory) is made again for it.
void UseSystem(SystemCalls& system);
// How many times UseSystem has been called, which tells what was made for another system.
int SystemsUsed();

// Whether the system's rule for links in shared folders (fs.protected_symlinks) lets this user follow
// the symbolic link that link names, itself not followed: a name in an open directory (a walk's, whose
// folder is the directory it holds) or a path (whose folder is looked up by its path). In a sticky
// folder that everyone may write, only a link of the user's own or of the folder's owner is followed,
// since anyone else may have planted it there. Error 5 when it is refused; the lookup's error when the
// folder or the link cannot be looked up (2 or 3 where nothing has the name).
HostResult<> MayFollowLink(const EntryName& link);

// A path with every symbolic link met on its way followed, each only where MayFollowLink lets this user
// follow it, as the kernel's own rule is applied to every link of a path, not only to its last one. The
// path given holds no link then, and its last component is no link (or names nothing yet). 5 where a
// link is refused, 3 for a chain of more than 40 links, a link's read error as it came.
HostResult<std::string> FollowLinks(const std::string& path);

}  // namespace platform::posix
