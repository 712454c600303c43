// The I/O error module: the message of every code, IoFailed reading LastIoError once, and the open
// and create wrappers with the read-only open mode the module's start sets.
#include "common/io_error_text.h"

#include <gtest/gtest.h>

#include <map>

#include "common/platform/host.h"
#include "common/platform/platform.h"
#include "support/memory_system.h"

namespace {

using namespace io_error_text;

TEST(IoErrorText, EveryCodeHasItsMessage) {
  const std::map<int, std::string> listed = {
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
  for (int code = 0; code <= 255; ++code) {
    SCOPED_TRACE(code);
    const auto found = listed.find(code);
    EXPECT_EQ(IoErrorText(static_cast<uint8_t>(code)),
              found != listed.end() ? found->second : "Unknown error code #" + std::to_string(code));
  }
  EXPECT_EQ(IoErrorText(7), "Unknown error code #7");
  EXPECT_EQ(IoErrorText(150), "Unknown error code #150");
}

class IoErrorTextFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    host.AddDirectory("/docs");
    host.AddFile("/docs/Locked.DOC", "text", 0444);
    host.currentDirectory = "/docs";
    platform::InstallSystem(host);
    StartIoErrorText();
    platform::LastIoError();
  }
  void TearDown() override { platform::FileOpenMode = 2; }

  platform::MemorySystem host;
};

TEST_F(IoErrorTextFiles, StartOpensExistingFilesForReadingOnly) {
  EXPECT_EQ(platform::FileOpenMode, 0x20);
  EXPECT_EQ(IoErrorCode, 0);
  platform::RecordFile file;
  file.Assign("locked.doc");
  EXPECT_TRUE(OpenRecordFile(file, 1));
  EXPECT_EQ(IoErrorCodeText(), "No error");
  char byte = 0;
  EXPECT_FALSE(file.WriteRecord(&byte, platform::IoCheck::Tested));
  EXPECT_TRUE(IoFailed());
  EXPECT_EQ(IoErrorCodeText(), "File not open for output");
  EXPECT_FALSE(IoFailed());  // LastIoError was cleared by the reading
}

TEST_F(IoErrorTextFiles, FailedOpensKeepTheirCode) {
  const struct {
    const char* name;
    const char* text;
  } cases[] = {{"NOTES.TXT", "File not found"},
               {"NOWHERE\\NOTES.TXT", "Path not found"},
               {"B:NOTES.TXT", "Invalid drive number"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::RecordFile file;
    file.Assign(c.name);
    EXPECT_FALSE(OpenRecordFile(file, 1));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(platform::LastIoError(), 0);
    // Later successful calls not made through the module leave the code alone.
    platform::RecordFile other;
    other.Assign("locked.doc");
    other.Open(1);
    other.Close();
    EXPECT_EQ(IoErrorCodeText(), c.text);
  }
}

TEST_F(IoErrorTextFiles, CreateTruncatesAndRefusesReadOnlyFiles) {
  host.AddFile("/docs/old.txt", "old contents");
  platform::RecordFile file;
  file.Assign("OLD.TXT");
  EXPECT_TRUE(CreateRecordFile(file, 4));
  EXPECT_EQ(host.nodes["/docs/old.txt"].data, "");
  EXPECT_TRUE(file.WriteRecord("abcd"));
  file.Close();
  platform::RecordFile locked;
  locked.Assign("locked.doc");
  EXPECT_FALSE(CreateRecordFile(locked, 4));
  EXPECT_EQ(IoErrorCodeText(), "File access denied");
  host.nodes["/docs/old.txt"].changeFailure = 150;
  EXPECT_FALSE(CreateRecordFile(file, 4));
  EXPECT_EQ(IoErrorCodeText(), "Unknown error code #150");
}

}  // namespace
