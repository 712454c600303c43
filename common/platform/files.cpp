#include "common/platform/files.h"

#include <string.h>

#include "common/platform/dos_path.h"
#include "common/platform/platform.h"

namespace platform {
namespace {

constexpr int kInvalidAccessCode = 12;
constexpr int kDiskReadError = 100;
constexpr int kDiskWriteError = 101;
constexpr int kFileNotOpen = 103;
constexpr int kNotOpenForInput = 104;
constexpr int kNotOpenForOutput = 105;

constexpr int kAccessDenied = 5;

int lastIoError = 0;

// A file without any write permission bit carries the DOS read-only attribute, which refuses
// writing to everyone, the superuser included.
bool HasReadOnlyAttribute(const std::string& path) {
  const EntryFacts facts = CurrentHost().Inspect(path);
  return facts.exists && !facts.isDangling && !facts.isDirectory && (facts.mode & 0222) == 0;
}

}  // namespace

const uint8_t* LastByteIn(const uint8_t* begin, const uint8_t* end, uint8_t value) {
  if (end <= begin) return nullptr;
#if defined(__GLIBC__) || defined(__linux__)
  return static_cast<const uint8_t*>(memrchr(begin, value, static_cast<size_t>(end - begin)));
#else
  while (end > begin)
    if (*--end == value) return end;
  return nullptr;
#endif
}

int LastIoError() {
  const int error = lastIoError;
  lastIoError = 0;
  return error;
}

bool RecordFile::Finish(int error, IoCheck check) {
  lastIoError = error;
  if (error != 0 && check == IoCheck::Stop) IoCheckStop(error);
  return error == 0;
}

bool RecordFile::Ready(IoCheck check, bool forReading, bool forWriting) {
  if (!IsOpen()) return Finish(kFileNotOpen, check);
  if (forReading && !readable_) return Finish(kNotOpenForInput, check);
  if (forWriting && !writable_) return Finish(kNotOpenForOutput, check);
  return true;
}

void RecordFile::Assign(std::string_view name) {
  name_ = std::string(name);
  nameIsHostPath_ = false;
}

void RecordFile::AssignHostPath(std::string_view path) {
  name_ = std::string(path);
  nameIsHostPath_ = true;
}

bool RecordFile::Open(uint16_t recordSize, IoCheck check) { return Open(recordSize, check, FileOpenMode); }

bool RecordFile::Open(uint16_t recordSize, IoCheck check, uint8_t openMode) {
  const int access = openMode & 0x07;
  if (access > 2 || recordSize == 0) return Finish(kInvalidAccessCode, check);
  if (IsOpen() && !Close(check)) return false;
  platform::HostPath resolved{name_, 0};
  if (!nameIsHostPath_) resolved = ResolveDosPath(name_);
  if (resolved.error != 0) return Finish(resolved.error, check);
  int error = 0;
  const bool reading = access != 1, writing = access != 0;
  if (writing && HasReadOnlyAttribute(resolved.path)) return Finish(kAccessDenied, check);
  const HostHandle handle = CurrentHost().OpenFile(resolved.path, writing, reading, error);
  if (handle < 0) return Finish(error == 0 ? 2 : error, check);
  handle_ = handle;
  hostPath_ = resolved.path;
  readable_ = reading;
  writable_ = writing;
  recordSize_ = recordSize;
  position_ = 0;
  return Finish(0, check);
}

bool RecordFile::Create(uint16_t recordSize, IoCheck check, uint32_t mode) {
  return Create(recordSize, check, mode, false);
}

bool RecordFile::CreateNew(uint16_t recordSize, IoCheck check, uint32_t mode) {
  return Create(recordSize, check, mode, true);
}

bool RecordFile::Create(uint16_t recordSize, IoCheck check, uint32_t mode, bool mustBeNew) {
  if (recordSize == 0) return Finish(kInvalidAccessCode, check);
  if (IsOpen() && !Close(check)) return false;
  platform::HostPath resolved{name_, 0};
  if (!nameIsHostPath_) resolved = ResolveDosPath(name_);
  if (resolved.error != 0) return Finish(resolved.error, check);
  if (HasReadOnlyAttribute(resolved.path)) return Finish(kAccessDenied, check);
  int error = 0;
  const HostHandle handle = mustBeNew ? CurrentHost().CreateNewFile(resolved.path, mode, error)
                                      : CurrentHost().CreateFile(resolved.path, mode, error);
  if (handle < 0) return Finish(error == 0 ? kDiskWriteError : error, check);
  handle_ = handle;
  hostPath_ = resolved.path;
  readable_ = writable_ = true;
  recordSize_ = recordSize;
  position_ = 0;
  return Finish(0, check);
}

bool RecordFile::ReadRecord(void* record, IoCheck check) {
  if (!Ready(check, true, false)) return false;
  int error = 0;
  const int64_t got = CurrentHost().ReadFile(handle_, record, recordSize_, error);
  if (got < 0) return Finish(error == 0 ? kDiskReadError : error, check);
  position_ += got;
  return Finish(got == recordSize_ ? 0 : kDiskReadError, check);
}

bool RecordFile::WriteRecord(const void* record, IoCheck check) {
  if (!Ready(check, false, true)) return false;
  int error = 0;
  if (!CurrentHost().WriteFile(handle_, record, recordSize_, error)) {
    // Part of the record may be on disk; where the file stands is no longer known.
    int ignored = 0;
    const int64_t size = CurrentHost().FileSize(handle_, ignored);
    if (size >= 0) position_ = size;
    return Finish(error == 0 ? kDiskWriteError : error, check);
  }
  position_ += recordSize_;
  return Finish(0, check);
}

int64_t RecordFile::ReadBlock(void* buffer, int64_t count, IoCheck check) {
  if (!Ready(check, true, false)) return 0;
  if (count <= 0) {
    Finish(0, check);
    return 0;
  }
  int error = 0;
  const int64_t got = CurrentHost().ReadFile(handle_, buffer, count * recordSize_, error);
  if (got < 0) {
    Finish(error == 0 ? kDiskReadError : error, check);
    return 0;
  }
  position_ += got;
  Finish(0, check);
  return got / recordSize_;
}

bool RecordFile::Seek(int64_t position, IoCheck check) {
  if (!Ready(check, false, false)) return false;
  int error = 0;
  if (position < 0) return Finish(kDiskReadError, check);
  if (!CurrentHost().SeekFile(handle_, position * recordSize_, error))
    return Finish(error == 0 ? kDiskReadError : error, check);
  position_ = position * recordSize_;
  return Finish(0, check);
}

int64_t RecordFile::Size(IoCheck check) {
  if (!Ready(check, false, false)) return -1;
  int error = 0;
  const int64_t size = CurrentHost().FileSize(handle_, error);
  if (size < 0) {
    Finish(error == 0 ? kDiskReadError : error, check);
    return -1;
  }
  Finish(0, check);
  return size / recordSize_;
}

bool RecordFile::AtEnd(IoCheck check) {
  const int64_t size = Size(check);
  if (size < 0) return true;
  return Position() >= size;
}

bool RecordFile::Close(IoCheck check) {
  if (!Ready(check, false, false)) return false;
  int error = 0;
  const bool closed = CurrentHost().CloseFile(handle_, error);
  handle_ = -1;
  readable_ = writable_ = false;
  return Finish(closed ? 0 : (error == 0 ? kDiskWriteError : error), check);
}

}  // namespace platform
