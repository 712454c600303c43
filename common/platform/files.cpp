#include "common/platform/files.h"

#include <string.h>

#include "common/platform/host.h"
#include "common/platform/platform.h"

namespace platform {
namespace {

int lastIoError = 0;

}  // namespace

const uint8_t* SearchBackward(const uint8_t* begin, const uint8_t* end, uint8_t value) {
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

bool RecordFile::Ready(IoCheck check, bool forReading, bool forWriting) const {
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
  const int access = openMode & 0x07, sharing = (openMode >> 4) & 0x07;
  if (access > 2 || sharing > 4 || recordSize == 0) return Finish(kInvalidAccess, check);
  if (IsOpen() && !Close(check)) return false;
  platform::HostPath resolved{name_, 0};
  if (!nameIsHostPath_) resolved = ResolveDosPath(name_);
  if (resolved.error != 0) return Finish(resolved.error, check);
  const bool reading = access != 1, writing = access != 0;
  const auto share = static_cast<FileSharing>(sharing);
  const HostResult<FileHandle> opened = onlyRegular_ ? HostOpenRegularFile(resolved.path, reading, writing, share)
                                                     : HostOpenFile(resolved.path, reading, writing, share);
  if (opened.Failed()) return Finish(opened.Error(), check);
  handle_ = opened.Value();
  hostPath_ = resolved.path;
  readable_ = reading;
  writable_ = writing;
  recordSize_ = recordSize;
  position_ = 0;
  return Finish(0, check);
}

bool RecordFile::Create(uint16_t recordSize, IoCheck check) { return Create(recordSize, check, false); }

bool RecordFile::CreateNew(uint16_t recordSize, IoCheck check) { return Create(recordSize, check, true); }

bool RecordFile::Create(uint16_t recordSize, IoCheck check, bool mustBeNew) {
  if (recordSize == 0) return Finish(kInvalidAccess, check);
  if (IsOpen() && !Close(check)) return false;
  platform::HostPath resolved{name_, 0};
  if (!nameIsHostPath_) resolved = ResolveDosPath(name_);
  if (resolved.error != 0) return Finish(resolved.error, check);
  const HostResult<FileHandle> created = HostCreateFile(resolved.path, mustBeNew);
  if (created.Failed()) return Finish(created.Error(), check);
  handle_ = created.Value();
  hostPath_ = resolved.path;
  readable_ = writable_ = true;
  recordSize_ = recordSize;
  position_ = 0;
  return Finish(0, check);
}

bool RecordFile::ReadRecord(void* record, IoCheck check) {
  if (!Ready(check, true, false)) return false;
  const HostResult<int64_t> got = HostReadFile(handle_, record, recordSize_);
  if (got.Failed()) return Finish(got.Error(), check);
  position_ += got.Value();
  return Finish(got.Value() == recordSize_ ? 0 : kDiskReadError, check);
}

bool RecordFile::WriteRecord(const void* record, IoCheck check) {
  if (!Ready(check, false, true)) return false;
  const HostResult<> written = HostWriteFile(handle_, record, recordSize_);
  if (written.Failed()) {
    // Part of the record may be on disk; where the file stands is no longer known.
    const HostResult<int64_t> size = HostFileSize(handle_);
    if (!size.Failed()) position_ = size.Value();
    return Finish(written.Error(), check);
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
  const HostResult<int64_t> got = HostReadFile(handle_, buffer, count * recordSize_);
  if (got.Failed()) {
    Finish(got.Error(), check);
    return 0;
  }
  position_ += got.Value();
  Finish(0, check);
  return got.Value() / recordSize_;
}

int64_t RecordFile::ReadBlockInPlace(const uint8_t*& bytes, int64_t count, IoCheck check) {
  bytes = nullptr;
  if (!Ready(check, true, false)) return 0;
  if (count <= 0) {
    Finish(0, check);
    return 0;
  }
  const int64_t wanted = count * recordSize_;
  const HostResult<InPlaceBytes> kept = HostReadFileInPlace(handle_, wanted);
  if (kept.Failed()) {
    Finish(kept.Error(), check);
    return 0;
  }
  if (kept.Value().bytes == nullptr) {
    if (ownBytes_.size() < static_cast<size_t>(wanted + kInPlaceSlack))
      ownBytes_.resize(static_cast<size_t>(wanted + kInPlaceSlack));
    bytes = ownBytes_.data();
    return ReadBlock(ownBytes_.data(), count, check);
  }
  bytes = kept.Value().bytes;
  position_ += kept.Value().count;
  Finish(0, check);
  return kept.Value().count / recordSize_;
}

bool RecordFile::Seek(int64_t position, IoCheck check) {
  if (!Ready(check, false, false)) return false;
  if (position < 0) return Finish(kDiskReadError, check);
  const HostResult<> moved = HostSeekFile(handle_, position * recordSize_);
  if (moved.Failed()) return Finish(moved.Error(), check);
  position_ = position * recordSize_;
  return Finish(0, check);
}

int64_t RecordFile::Size(IoCheck check) {
  if (!Ready(check, false, false)) return -1;
  const HostResult<int64_t> size = HostFileSize(handle_);
  if (size.Failed()) {
    Finish(size.Error(), check);
    return -1;
  }
  Finish(0, check);
  return size.Value() / recordSize_;
}

bool RecordFile::AtEnd(IoCheck check) {
  const int64_t size = Size(check);
  if (size < 0) return true;
  return Position() >= size;
}

bool RecordFile::Close(IoCheck check) {
  if (!Ready(check, false, false)) return false;
  const HostResult<> closed = HostCloseFile(handle_);
  handle_ = -1;
  readable_ = writable_ = false;
  return Finish(closed.Error(), check);
}

}  // namespace platform
