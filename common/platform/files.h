// DOS files as record files: a file bound to a name, opened with a record size and read and written
// in whole records, with the result of the last operation kept for LastIoError. Positions and sizes
// are 64-bit counts of records.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/host.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

// The DOS access-and-sharing byte with which existing files are opened: access bits 0 to 2 are
// 0 read, 1 write, 2 read and write; sharing bits 4 to 6 are FileSharing's (any other value of
// either fails with 12), kept where the host's files have sharing modes; the inheritance bit has
// no meaning on the host and is ignored.
inline uint8_t FileOpenMode = 2;

// How an operation treats its failure: Stop ends the program through IoCheckStop with the code;
// Tested leaves the code for the caller to read with LastIoError.
enum class IoCheck { Stop, Tested };

// The result of the last file operation (0, DOS codes 1 to 18, 100 to 106, 150 and above); reading
// it clears it.
int LastIoError();

// The last byte equal to value in [begin, end), or nullptr: the C library's vectorised search where
// the host has one, for the loops that read file buffers backwards.
const uint8_t* SearchBackward(const uint8_t* begin, const uint8_t* end, uint8_t value);

// A bit for each of the 64 bytes from begin that equals value, bit n for begin[n]; without a branch
// per byte where the processor compares 16 bytes at once.
inline uint64_t ByteMask64(const uint8_t* begin, uint8_t value) {
  uint64_t found = 0;
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(value));
  for (ptrdiff_t part = 0; part < 4; ++part) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + 16 * part));
    found |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted))))
             << (16 * part);
  }
#else
  for (int byte = 0; byte < 64; ++byte) found |= static_cast<uint64_t>(begin[byte] == value) << byte;
#endif
  return found;
}

// The last byte equal to value among the 64 before end, or nullptr.
inline const uint8_t* LastByteInLast64(const uint8_t* end, uint8_t value) {
  const uint64_t found = ByteMask64(end - 64, value);
  return found != 0 ? end - 64 + (63 - std::countl_zero(found)) : nullptr;
}

// The same as SearchBackward, first looking at the 128 bytes before end 64 at a time, since the lines
// of a text are mostly shorter than that.
inline const uint8_t* LastByteIn(const uint8_t* begin, const uint8_t* end, uint8_t value) {
  for (int chunk = 0; chunk < 2 && end - begin >= 64; ++chunk) {
    if (const uint8_t* found = LastByteInLast64(end, value)) return found;
    end -= 64;
  }
  return SearchBackward(begin, end, value);
}

class RecordFile {
 public:
  // Binds a name typed the DOS way (C:, backslashes, any letter case), resolved when opened.
  void Assign(std::string_view name);
  // Binds a host path, used exactly as it is.
  void AssignHostPath(std::string_view path);
  const std::string& Name() const { return name_; }
  // The host path the file was opened under (empty before).
  const std::string& HostPath() const { return hostPath_; }
  bool IsOpen() const { return handle_ >= 0; }

  // Makes the opens that follow refuse anything but a regular file (a FIFO, a device) with 5.
  void AcceptOnlyRegularFile() { onlyRegular_ = true; }
  // Opens the existing file with FileOpenMode at its start; false on failure.
  bool Open(uint16_t recordSize, IoCheck check = IoCheck::Stop);
  // The same with an open mode of the caller's instead of FileOpenMode.
  bool Open(uint16_t recordSize, IoCheck check, uint8_t openMode);
  // Creates the file, or truncates an existing one, for reading and writing. False on failure.
  bool Create(uint16_t recordSize, IoCheck check = IoCheck::Stop);
  // Creates a file of a name that nothing has yet (a symbolic link of that name counts); error 80
  // when the name is taken.
  bool CreateNew(uint16_t recordSize, IoCheck check = IoCheck::Stop);
  // One whole record; a short one fails with 100 (read) or 101 (write).
  bool ReadRecord(void* record, IoCheck check = IoCheck::Stop);
  bool WriteRecord(const void* record, IoCheck check = IoCheck::Stop);
  // Up to count records; the number of whole records read (0 at the end and on failure).
  int64_t ReadBlock(void* buffer, int64_t count, IoCheck check = IoCheck::Stop);
  // The same read, its bytes left where the host keeps them, or else in a buffer of the file's own:
  // bytes points at them until the next call on the file, and kInPlaceSlack bytes after them may be
  // read.
  int64_t ReadBlockInPlace(const uint8_t*& bytes, int64_t count, IoCheck check = IoCheck::Stop);
  // To record number position, 0-based.
  bool Seek(int64_t position, IoCheck check = IoCheck::Stop);
  // The size in whole records; -1 on failure.
  int64_t Size(IoCheck check = IoCheck::Stop);
  // The position, 0-based, in records.
  int64_t Position() const { return position_ / recordSize_; }
  // True when the position is at or past the last record (and on failure).
  bool AtEnd(IoCheck check = IoCheck::Stop);
  bool Close(IoCheck check = IoCheck::Stop);

 private:
  bool Create(uint16_t recordSize, IoCheck check, bool mustBeNew);
  static bool Finish(int error, IoCheck check);
  bool Ready(IoCheck check, bool forReading, bool forWriting) const;

  std::string name_;
  bool nameIsHostPath_ = false;
  bool onlyRegular_ = false;
  std::string hostPath_;
  FileHandle handle_ = -1;
  bool readable_ = false;
  bool writable_ = false;
  uint32_t recordSize_ = 128;
  int64_t position_ = 0;           // in bytes
  std::vector<uint8_t> ownBytes_;  // where ReadBlockInPlace reads when the host keeps no bytes
};

}  // namespace platform
