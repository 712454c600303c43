// Record files over the in-memory host: records and blocks, short reads and writes, seeks and sizes
// in records, 64-bit positions, the access bits of FileOpenMode, LastIoError read once, and the
// run-time error report for a failure the caller does not test.
#include "common/platform/files.h"

#include <gtest/gtest.h>

#include <string>

#include "common/platform/host.h"
#include "common/platform/platform.h"
#include "support/memory_system.h"

namespace {

using platform::IoCheck;
using platform::LastIoError;
using platform::RecordFile;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.AddDirectory("/data");
    host.AddFile("/data/Ten.Bin", "0123456789");
    host.AddFile("/data/locked.txt", "abc", 0444);
    host.currentDirectory = "/data";
    platform::InstallSystem(host);
    platform::FileOpenMode = 2;
    LastIoError();
  }
  void TearDown() override { platform::FileOpenMode = 2; }

  platform::MemorySystem host;
};

TEST_F(FilesTest, RecordsBlocksSeeksAndSizesCountInRecords) {
  RecordFile file;
  file.Assign("C:\\DATA\\TEN.BIN");
  ASSERT_TRUE(file.Open(3, IoCheck::Tested));
  EXPECT_EQ(file.HostPath(), "/data/Ten.Bin");
  EXPECT_EQ(file.Size(), 3);
  char record[3];
  EXPECT_TRUE(file.ReadRecord(record));
  EXPECT_EQ(std::string(record, 3), "012");
  EXPECT_EQ(file.Position(), 1);
  char block[12] = {};
  EXPECT_EQ(file.ReadBlock(block, 4), 2);  // six bytes left: two whole records and one more byte
  EXPECT_EQ(std::string(block, 7), "3456789");
  EXPECT_TRUE(file.AtEnd());
  EXPECT_TRUE(file.Seek(1));
  EXPECT_FALSE(file.AtEnd());
  EXPECT_EQ(file.ReadBlock(block, 1), 1);
  EXPECT_EQ(std::string(block, 3), "345");
  EXPECT_TRUE(file.Close());
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(LastIoError(), 0);
}

TEST_F(FilesTest, ShortRecordsFailWithReadAndWriteErrors) {
  RecordFile file;
  file.Assign("ten.bin");
  ASSERT_TRUE(file.Open(4));
  ASSERT_TRUE(file.Seek(2));
  char record[4];
  EXPECT_FALSE(file.ReadRecord(record, IoCheck::Tested));
  EXPECT_EQ(LastIoError(), 100);
  EXPECT_EQ(LastIoError(), 0);  // read once, then clear

  RecordFile out;
  out.Assign("new.bin");
  ASSERT_TRUE(out.Create(4));
  host.spaceLeft = 6;
  EXPECT_TRUE(out.WriteRecord("abcd"));
  EXPECT_FALSE(out.WriteRecord("efgh", IoCheck::Tested));
  EXPECT_EQ(LastIoError(), 101);
  EXPECT_EQ(host.nodes["/data/new.bin"].data, "abcdef");
  EXPECT_EQ(host.nodes["/data/new.bin"].mode, 0644u);
}

TEST_F(FilesTest, AccessBitsOfFileOpenModeChooseReadingAndWriting) {
  const struct {
    uint8_t mode;
    const char* name;
    int openError;
    int readError;   // of reading one record after a successful open
    int writeError;  // of writing one
  } cases[] = {
      {0x20, "locked.txt", 0, 0, 105},
      {0x00, "ten.bin", 0, 0, 105},
      {0x41, "ten.bin", 0, 104, 0},
      {0x12, "ten.bin", 0, 0, 0},
      {0x02, "locked.txt", 5, 0, 0},
      {0x03, "ten.bin", 12, 0, 0},
      {0x20, "gone.txt", 2, 0, 0},
      {0x20, "nodir\\x", 3, 0, 0},
      {0x20, "D:\\ten.bin", 15, 0, 0},
      // Sharing modes past deny none (4) are no DOS mode.
      {0x40, "ten.bin", 0, 0, 105},
      {0x50, "ten.bin", 12, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + c.name);
    platform::FileOpenMode = c.mode;
    RecordFile file;
    file.Assign(c.name);
    EXPECT_EQ(file.Open(1, IoCheck::Tested), c.openError == 0);
    EXPECT_EQ(LastIoError(), c.openError);
    if (c.openError != 0) {
      EXPECT_FALSE(file.IsOpen());
      continue;
    }
    char byte = 'x';
    file.ReadRecord(&byte, IoCheck::Tested);
    EXPECT_EQ(LastIoError(), c.readError);
    file.WriteRecord(&byte, IoCheck::Tested);
    EXPECT_EQ(LastIoError(), c.writeError);
    file.Close();
  }
}

TEST_F(FilesTest, OperationsOnAClosedFileFailWithFileNotOpen) {
  RecordFile file;
  file.Assign("ten.bin");
  char byte = 0;
  EXPECT_FALSE(file.ReadRecord(&byte, IoCheck::Tested));
  EXPECT_EQ(LastIoError(), 103);
  EXPECT_FALSE(file.Close(IoCheck::Tested));
  EXPECT_EQ(LastIoError(), 103);
}

TEST_F(FilesTest, PositionsBeyondTwoGibibytesStayWhole) {
  RecordFile file;
  file.Assign("ten.bin");
  ASSERT_TRUE(file.Open(1532));
  EXPECT_TRUE(file.Seek(2'000'000));
  EXPECT_EQ(file.Position(), 2'000'000);
  ASSERT_EQ(host.openFiles.size(), 1u);
  EXPECT_EQ(host.openFiles.begin()->second.position, int64_t{2'000'000} * 1532);
}

TEST_F(FilesTest, UntestedFailureEndsWithTheRunTimeErrorReport) {
  const int code = platform::RunProgramInMemory(host, [] {
    RecordFile file;
    file.Assign("ten.bin");
    file.Open(4);
    file.Seek(2);
    char record[4];
    file.ReadRecord(record);
    platform::ConsoleWrite("not reached");
  });
  EXPECT_EQ(code, 100);
  EXPECT_EQ(host.console, "Runtime error 100\n");
}

}  // namespace
