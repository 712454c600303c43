// The Linux host: the system calls that the Linux policy beneath the DOS services is written on.
// RealHost (linux_host.cpp) makes them on the running system, MemoryHost (memory_host.h) on a machine
// held in memory, so that the same policy is tested in memory and in the contract tests on both.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/host.h"

namespace platform {

// Results of Host::ReadKeyByte besides a byte value.
inline constexpr int kNoKeyByte = -1;      // nothing arrived within the timeout
inline constexpr int kEndOfKeyInput = -2;  // the keyboard (standard input) is at its end

// What the host knows of one directory entry.
struct EntryFacts {
  bool exists = false;
  bool isDirectory = false;  // of what the entry points to, for a symbolic link
  bool isSymbolicLink = false;
  bool isDangling = false;  // a symbolic link whose target does not exist
  uint32_t mode = 0;        // permission bits (07777) of what the entry points to
  int64_t size = 0;
};

// An open file of the host; -1 is no file.
using HostHandle = int;

// Every file operation reports failure as a DOS error code (2 file not found, 3 path not found,
// 5 access denied, 100 read error, 101 write error, 150 write-protected ...); 0 is success.
class Host {
 public:
  virtual ~Host() = default;

  // Console device and standard output.
  virtual ConsoleFacts Console() = 0;
  // Writes bytes to the console device (terminal or standard error); false when the write failed.
  virtual bool WriteConsole(std::string_view bytes) = 0;
  // Writes bytes to fd 1 unbuffered; false when the write failed.
  virtual bool WriteStandardOutput(std::string_view bytes) = 0;
  // One byte from the keyboard (the console terminal in raw mode, else standard input), waiting at
  // most timeoutMilliseconds (negative: without limit); kNoKeyByte or kEndOfKeyInput otherwise.
  virtual int ReadKeyByte(int timeoutMilliseconds) = 0;
  // The PC speaker at hertz, or off for 0. Hosts without a speaker ring the bell or do nothing.
  virtual void Sound(int hertz) = 0;
  virtual void Sleep(int milliseconds) = 0;
  virtual ClockReading ReadClock() = 0;
  virtual const std::vector<std::string>& Arguments() = 0;
  // Puts the terminal back as it was found and ends the process with code; never returns.
  [[noreturn]] virtual void Exit(int code) = 0;

  // Files. Paths are host paths ('/' separators).
  virtual EntryFacts Inspect(const std::string& path) = 0;
  // The names in a directory, "." and ".." excluded, in no particular order; false and error on failure.
  virtual bool ListDirectory(const std::string& path, std::vector<std::string>& names, int& error) = 0;
  virtual std::string CurrentDirectory() = 0;
  virtual HostHandle OpenFile(const std::string& path, bool forWriting, bool forReading, int& error) = 0;
  // Creates or truncates a file for reading and writing; mode is used for a new file (less the umask).
  virtual HostHandle CreateFile(const std::string& path, uint32_t mode, int& error) = 0;
  // Creates a file that must not exist yet, not even as a symbolic link; error 80 when it does.
  virtual HostHandle CreateNewFile(const std::string& path, uint32_t mode, int& error) = 0;
  // Reads up to count bytes; the count read (0 at the end), or -1 and error.
  virtual int64_t ReadFile(HostHandle file, void* buffer, int64_t count, int& error) = 0;
  // Writes all bytes; false and error when fewer could be written.
  virtual bool WriteFile(HostHandle file, const void* buffer, int64_t count, int& error) = 0;
  virtual bool SeekFile(HostHandle file, int64_t position, int& error) = 0;
  virtual int64_t FileSize(HostHandle file, int& error) = 0;
  virtual bool CloseFile(HostHandle file, int& error) = 0;
  virtual bool RenameFile(const std::string& from, const std::string& to, int& error) = 0;
  virtual bool RemoveFile(const std::string& path, int& error) = 0;
  virtual bool ChangeMode(const std::string& path, uint32_t mode, int& error) = 0;
  virtual uint32_t FileCreationMask() = 0;
  // Extended attribute value; false with error 0 when the attribute is absent; error 5 when the file
  // system keeps no user attributes.
  virtual bool ReadExtendedAttribute(const std::string& path, const std::string& name, std::string& value,
                                     int& error) = 0;
  virtual bool WriteExtendedAttribute(const std::string& path, const std::string& name, const std::string& value,
                                      int& error) = 0;
  // Checks that the entry could be changed (not immutable, not another user's, not on a read-only
  // medium) without changing it; the DOS error a change would get, or 0.
  virtual int ChangeWouldFail(const std::string& path) = 0;
};

// A host on the running system, made afresh as NativeHost makes its own: for the contract tests, which
// also make one in a child process on a pseudo-terminal.
std::unique_ptr<Host> MakeRealHost(int argc, char** argv);

}  // namespace platform
