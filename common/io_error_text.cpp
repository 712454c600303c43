/*
 * Captures the platform's last I/O result in IoErrorCode and words it from a table. An open or
 * create is followed at once by IoFailed, so the code that IoErrorCodeText words afterwards
 * belongs to that operation; a later IoFailed overwrites it.
 */
#include "common/io_error_text.h"

namespace io_error_text {
namespace {

struct CodeMessage {
  uint8_t code;
  const char* message;
};

constexpr CodeMessage kMessages[] = {
    {0, "No error"},
    {1, "Invalid DOS function number"},
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many files open"},
    {5, "File access denied"},
    {6, "Invalid file handle"},
    {8, "Not enough memory"},
    {10, "Invalid environment"},
    {11, "Invalid format"},
    {12, "Invalid file access code"},
    {15, "Invalid drive number"},
    {16, "Cannot remove current directory"},
    {17, "Cannot rename across drives"},
    {18, "No more files"},
    {100, "Disk read error"},
    {101, "Disk write error"},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Invalid numeric format"},
};

}  // namespace

std::string IoErrorText(uint8_t code) {
  // Codes in the table's gaps fall through: 7 reads "Unknown error code #7".
  for (const CodeMessage& entry : kMessages)
    if (entry.code == code) return entry.message;
  return "Unknown error code #" + std::to_string(code);
}

std::string IoErrorCodeText() { return IoErrorText(IoErrorCode); }

bool IoFailed() {
  IoErrorCode = static_cast<uint8_t>(platform::LastIoError() & 0xFF);
  return IoErrorCode != 0;
}

bool OpenRecordFile(platform::RecordFile& file, uint16_t recordSize) {
  file.Open(recordSize, platform::IoCheck::Tested);
  return !IoFailed();
}

bool CreateRecordFile(platform::RecordFile& file, uint16_t recordSize) {
  file.Create(recordSize, platform::IoCheck::Tested);
  return !IoFailed();
}

void StartIoErrorText() {
  IoErrorCode = 0;
  // FileOpenMode belongs to the platform layer and governs how existing files are opened, so this
  // step has to run before the first OpenRecordFile.
  platform::FileOpenMode = 0x20;
}

}  // namespace io_error_text
