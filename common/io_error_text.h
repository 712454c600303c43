// File opening with its result captured, and the short English message for each result code, so
// that a program can test an open with one call and word the failure afterwards.
#pragma once

#include <cstdint>
#include <string>

#include "common/platform/files.h"

namespace io_error_text {

// The code captured by the last OpenRecordFile, CreateRecordFile or IoFailed; 0 is success.
inline uint8_t IoErrorCode = 0;

// The message for a result code; a code without one reads "Unknown error code #" and the code.
std::string IoErrorText(uint8_t code);
// IoErrorText of IoErrorCode.
std::string IoErrorCodeText();
// Takes LastIoError into IoErrorCode; true when it is not 0.
bool IoFailed();
// Opens the bound, existing file with FileOpenMode and the record size; true on success, else the
// file stays closed and IoErrorCode holds the code.
bool OpenRecordFile(platform::RecordFile& file, uint16_t recordSize);
// Creates (or truncates) the bound file for reading and writing; true on success, as OpenRecordFile.
bool CreateRecordFile(platform::RecordFile& file, uint16_t recordSize);

// The module's start step: IoErrorCode 0, and existing files opened for reading, others denied
// writing (FileOpenMode 20h).
void StartIoErrorText();

}  // namespace io_error_text
