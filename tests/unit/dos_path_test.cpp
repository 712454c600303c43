// DOS paths over the in-memory host: drive C: and other drives, both separators, names found in any
// letter case (exact first, else the first in byte order), names that exist as typed, the kept
// directory listing, and the current directory as C:\...
#include "common/platform/host.h"

#include <gtest/gtest.h>

#include "support/memory_system.h"

namespace {

class DosPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.AddDirectory("/home/ann/Work");
    host.AddFile("/home/ann/Work/Notes.TXT", "n");
    host.AddFile("/home/ann/Work/notes.txt.bak", "b");
    host.AddFile("/home/ann/Work/ReadMe", "r");
    host.AddFile("/home/ann/Work/README", "R");
    host.AddFile("/home/ann/Work/back\\slash", "s");
    host.AddDirectory("/Ventura");
    host.AddFile("/Ventura/DEF_VP.INF", "d");
    host.currentDirectory = "/home/ann";
    platform::InstallSystem(host);
  }

  platform::MemorySystem host;
};

TEST_F(DosPathTest, ResolvesDrivesSeparatorsAndLetterCase) {
  const struct {
    const char* typed;
    const char* path;
    int error;
  } cases[] = {
      {"C:\\HOME\\ANN\\WORK\\NOTES.TXT", "/home/ann/Work/Notes.TXT", 0},
      {"c:/home/ann/work/notes.txt", "/home/ann/Work/Notes.TXT", 0},
      {"work\\notes.txt", "Work/Notes.TXT", 0},
      {"C:work\\notes.txt", "Work/Notes.TXT", 0},
      {"\\ventura\\def_vp.inf", "/Ventura/DEF_VP.INF", 0},
      {"C:\\VENTURA\\", "/Ventura/", 0},
      {"C:\\", "/", 0},
      {"\\", "/", 0},
      {"C:", ".", 0},
      {"work\\readme", "Work/README", 0},  // of two, the first in byte order
      {"work\\ReadMe", "Work/ReadMe", 0},  // an exact name wins
      {"Work/back\\slash", "Work/back\\slash", 0},
      {"work\\missing.txt", "Work/missing.txt", 0},
      {"NOWHERE\\Deeper\\x", "NOWHERE/Deeper/x", 0},
      {"D:\\HOME", "D:\\HOME", 15},
      {"a:", "a:", 15},
      {"", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const platform::HostPath resolved = platform::ResolveDosPath(c.typed);
    EXPECT_EQ(resolved.path, c.path);
    EXPECT_EQ(resolved.error, c.error);
  }
}

TEST_F(DosPathTest, NameThatExistsAsTypedIsUsedAsItIs) {
  host.AddFile("/home/ann/C:\\odd", "o");
  EXPECT_EQ(platform::ResolveDosPath("C:\\odd").path, "C:\\odd");
  host.AddFile("/home/ann/D:x", "o");
  EXPECT_EQ(platform::ResolveDosPath("D:x").error, 0);
}

TEST_F(DosPathTest, KeptListingIsReadAgainWhenItNoLongerFits) {
  // The directory is typed as the disk has it, so Work is the one directory listed, and its listing is kept.
  EXPECT_EQ(platform::ResolveDosPath("Work\\notes.txt").path, "Work/Notes.TXT");
  EXPECT_EQ(platform::ResolveDosPath("Work\\readme").path, "Work/README");
  EXPECT_EQ(host.listings, 1);
  // Renamed since the listing was kept: the kept name is gone, so the directory is read again.
  ASSERT_FALSE(host.RenameFile("/home/ann/Work/Notes.TXT", "/home/ann/Work/NOTES.txt").Failed());
  EXPECT_EQ(platform::ResolveDosPath("Work\\notes.txt").path, "Work/NOTES.txt");
  EXPECT_EQ(host.listings, 2);
  // Added since: a miss in the kept listing reads the directory again.
  host.AddFile("/home/ann/Work/Late.Txt", "l");
  EXPECT_EQ(platform::ResolveDosPath("Work\\LATE.TXT").path, "Work/Late.Txt");
  EXPECT_EQ(host.listings, 3);
}

TEST_F(DosPathTest, CurrentDirectoryIsDriveCWithBackslashes) {
  EXPECT_EQ(platform::CurrentDirectory(), "C:\\home\\ann");
  host.currentDirectory = "/";
  EXPECT_EQ(platform::CurrentDirectory(), "C:\\");
}

}  // namespace
