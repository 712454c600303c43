// Directory search and DOS attributes over the in-memory host: wildcard matching, the order and
// filtering of a search, nested searches, and how attributes are read from and kept in the
// permission bits and user.DOSATTRIB.
#include "common/platform/directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/memory_system.h"

namespace {

using platform::EntrySearch;
using namespace std::string_literals;

TEST(NameMatches, WildcardsAndLetterCase) {
  const struct {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.*", "README", true},
      {"*.*", "a.b.c", true},
      {"*.*", ".", true},
      {"*.*", "..", true},
      {"*.TXT", "note.txt", true},
      {"*.TXT", "NOTE.TXT.BAK", false},
      {"*.TXT", ".", false},
      {"*", "a.long.name.with.dots", true},
      {"A*B", "a.x.b", true},
      {"?.TXT", "é.txt", true},
      {"??.TXT", "é.txt", false},
      {"?.TXT", "😀.txt", true},
      {"??.TXT", "😀.txt", false},
      {"?", "", false},
      {"NOTE.TXT", "note.txt", true},
      {"NOTE", "NOTES", false},
      {"FOO.*", "foo", true},
      {"FOO.*", "foo.c", true},
      {"*X*Y", "axbxcy", true},
      {"*X*Y", "axbxcyz", false},
      {"VERYLONGFILENAME.HTML", "verylongfilename.html", true},
      {"Ä*", "ä.txt", false},
      {"", "a", false},
      {"*", "", true},
      // A final dot stands for an empty extension: names without a dot.
      {"*.", "noext", true},
      {"*.", "a.txt", false},
      {"*.", "trailing.", true},
      {"READ?E.", "readme", true},
      {"READ?E.", "README.TXT", false},
      {"A*.", "a.b", false},
      {".", "a", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
    EXPECT_EQ(platform::NameMatches(c.pattern, c.name), c.matches);
  }
}

// Puts an in-memory host behind the platform functions, with /work as the current directory. Tests
// build nodes by absolute host path and call the platform with relative names, so "file" and
// /work/file are the same node.
class DirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.currentDirectory = "/work";
    host.AddDirectory("/work");
    platform::InstallSystem(host);
  }

  // Every name a search finds, in order; the search's error when it finds nothing.
  std::vector<std::string> Names(const std::string& pattern, uint8_t mask = 0x3F) {
    std::vector<std::string> names;
    EntrySearch search;
    // The loop ends at the first non-zero error of whatever kind, so a search without a match and
    // one that fails at the start both give an empty list.
    for (int error = platform::FindFirstEntry(pattern, mask, search).Error(); error == 0;
         error = platform::FindNextEntry(search).Error())
      names.push_back(search.entry.name);
    return names;
  }

  uint16_t Attributes(const std::string& path) {
    const platform::HostResult<uint16_t> attributes = platform::GetFileAttributes(path);
    // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and
    // cannot be used in a function that returns one. A failure yields 0xFFFF, which no test
    // expects as attributes.
    EXPECT_EQ(attributes.Error(), 0) << path;
    return attributes.Failed() ? 0xFFFF : attributes.Value();
  }

  // Reads the extended attribute straight from the node, past the platform code, so a test sees
  // what was really written. The path must name an existing node, as the result of Find is
  // dereferenced at once.
  std::string Stored(const std::string& path) {
    const auto& stored = host.Find(path)->extendedAttributes;
    const auto found = stored.find("user.DOSATTRIB");
    return found == stored.end() ? "(none)" : found->second;
  }

  // gtest builds a new fixture object for each test, so nodes and injected failures do not carry
  // over from one test to the next.
  platform::MemorySystem host;
};

TEST_F(DirectoryTest, EntriesComeInByteOrderWithTheDotsFirstAndNamesWhole) {
  host.AddFile("/work/b.txt", "");
  host.AddFile("/work/A.TXT", "");
  host.AddFile("/work/!first", "");
  host.AddFile("/work/a very long file name.markdown", "");
  host.AddDirectory("/work/Sub");
  // In byte order "!" (21h) comes before "." (2Eh), so the two dot entries are put first by rule,
  // not by sorting. Capitals come before small letters, which places Sub ahead of "a very long
  // file name.markdown".
  EXPECT_EQ(Names("*.*"),
            (std::vector<std::string>{".", "..", "!first", "A.TXT", "Sub", "a very long file name.markdown", "b.txt"}));
  EXPECT_EQ(Names("*.TXT"), (std::vector<std::string>{"A.TXT", "b.txt"}));
  EXPECT_EQ(Names("C:\\work\\*.txt"), (std::vector<std::string>{"A.TXT", "b.txt"}));
  EXPECT_EQ(Names("C:\\*.*").front(), ".");
}

TEST_F(DirectoryTest, MaskLeavesOutHiddenSystemAndDirectoryEntriesItDoesNotHold) {
  host.AddFile("/work/plain", "");
  host.AddFile("/work/hidden", "");
  // 0x22 is hidden (02h) plus archive (20h).
  host.Find("/work/hidden")->extendedAttributes["user.DOSATTRIB"] = "0x22";
  host.AddFile("/work/system", "");
  host.Find("/work/system")->extendedAttributes["user.DOSATTRIB"] = "0x4";
  host.AddFile("/work/readonly", "", 0444);
  host.AddDirectory("/work/dir");
  // Read-only does not filter: with a mask of 0 the read-only file is still found, while hidden,
  // system and directory entries are left out.
  EXPECT_EQ(Names("*.*", 0x00), (std::vector<std::string>{"plain", "readonly"}));
  EXPECT_EQ(Names("*.*", 0x02), (std::vector<std::string>{"hidden", "plain", "readonly"}));
  EXPECT_EQ(Names("*.*", 0x10), (std::vector<std::string>{".", "..", "dir", "plain", "readonly"}));
  // Five nodes were added, and the two dot entries make seven.
  EXPECT_EQ(Names("*.*", 0x3F).size(), 7u);
}

TEST_F(DirectoryTest, SearchReportsWhatLinksPointToAndDanglingLinksAsFiles) {
  host.AddDirectory("/work/real");
  host.AddLink("/work/to-dir", "real");
  host.AddLink("/work/dangling", "missing");
  EntrySearch search;
  ASSERT_EQ(platform::FindFirstEntry("DANGLING", 0x3F, search).Error(), 0);
  // With no target to describe, the link is listed as a plain file with the archive bit, and the
  // error of following it (2, file not found) stays in the entry instead of failing the search.
  EXPECT_EQ(search.entry.attributes, 0x20);
  EXPECT_TRUE(search.entry.isSymbolicLink);
  EXPECT_EQ(search.entry.current.error, 2);
  ASSERT_EQ(platform::FindFirstEntry("to-dir", 0x3F, search).Error(), 0);
  // The directory bit comes from the target; only isSymbolicLink tells that the entry itself is a
  // link.
  EXPECT_EQ(search.entry.attributes, 0x10);
  EXPECT_TRUE(search.entry.isSymbolicLink);
  EXPECT_EQ(search.entry.current.hostPath, "to-dir");
}

TEST_F(DirectoryTest, NestedSearchesKeepTheirOwnPlace) {
  host.AddFile("/work/one/a", "");
  host.AddFile("/work/one/b", "");
  host.AddFile("/work/two/c", "");
  std::vector<std::string> seen;
  EntrySearch outer;
  for (int error = platform::FindFirstEntry("*", 0x10, outer).Error(); error == 0;
       error = platform::FindNextEntry(outer).Error()) {
    // The dot entries stand for /work itself and its parent, not for directories below it.
    if (outer.entry.name == "." || outer.entry.name == "..") continue;
    EntrySearch inner;
    // The inner search starts from the entry at which the outer one stands. It must leave that
    // place untouched, or the outer loop would miss "two" after listing "one".
    for (int e = platform::FindFirstEntryBelow(outer, "*", 0, inner).Error(); e == 0;
         e = platform::FindNextEntry(inner).Error())
      seen.push_back(outer.entry.name + "/" + inner.entry.name);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"one/a", "one/b", "two/c"}));
}

TEST_F(DirectoryTest, SearchErrors) {
  host.AddFile("/work/file", "");
  const struct {
    const char* pattern;
    // DOS error numbers: 18 is no more files, 3 path not found, 15 invalid drive. A file used as a
    // directory and a wildcard in the directory part both count as path not found.
    int error;
  } cases[] = {{"nothing*", 18}, {"missing\\*.*", 3}, {"file\\*.*", 3}, {"A:*.*", 15}, {"S*\\file", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    EntrySearch search;
    EXPECT_EQ(platform::FindFirstEntry(c.pattern, 0x3F, search).Error(), c.error);
    // Going on after a failed start gives 18 whatever the first error was, so a loop over
    // FindNextEntry ends.
    EXPECT_EQ(platform::FindNextEntry(search).Error(), 18);
  }
}

// A listing that failed part-way was taken as no listing at all, its names passed over in silence.
TEST_F(DirectoryTest, ListingThatFailsKeepsWhatItReadAndItsError) {
  for (const char* name : {"a", "b", "c", "d"}) host.AddFile("/work/dir/"s + name, "");
  const struct {
    // How many of the four names the host hands out before the listing fails.
    size_t listed;
    int found;
    std::vector<std::string> names;
  } cases[] = {{2, 0, {"a", "b"}}, {0, 100, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.listed);
    host.Find("/work/dir")->listingFailure = 100;
    host.Find("/work/dir")->listedBeforeFailure = c.listed;
    EntrySearch search;
    std::vector<std::string> names;
    int error = platform::FindFirstEntry("dir/*", 0x00, search).Error();
    // With two names read, the search starts normally and the failure shows only in listingError.
    // With none read, there is nothing to return and the first call gives the failure, 100,
    // itself.
    EXPECT_EQ(error, c.found);
    for (; error == 0; error = platform::FindNextEntry(search).Error()) names.push_back(search.entry.name);
    EXPECT_EQ(names, c.names);
    // The loop ends in the same way for a complete and a broken listing, so this field is what
    // tells a caller that names may be lacking.
    EXPECT_EQ(search.listingError, 100);
  }
}

// A chain of directories, each with a file, walked as flagmod walks it: every entry below every
// directory, with at most openLevels directories open below the top.
class EntryWalkTest : public DirectoryTest {
 protected:
  // Builds top/d0/d1/... with a file f in each of the numbered directories. No directory is added
  // by itself; adding the file brings its parents into being.
  void Chain(int depth) {
    std::string path = "/work/top";
    for (int i = 0; i < depth; ++i) {
      path += "/d" + std::to_string(i);
      host.AddFile(path + "/f", "");
    }
  }

  // The paths the walk visits, and the most directories it held open at once.
  std::vector<std::string> Walk(size_t openLevels, size_t& mostOpen, const std::function<void(size_t)>& atDepth = {}) {
    std::vector<std::string> visited;
    platform::EntryWalk walk(openLevels);
    // Names of the directories above the deepest level, kept in step with the walk: one is pushed
    // before Descend and popped before Ascend.
    std::vector<std::string> path;
    mostOpen = 0;
    // found holds the error of the last step; 0 means that Deepest has an entry not yet visited.
    // The loop has no condition of its own and ends only by the break at depth 1.
    for (int found = walk.Start("top", 0x3F).Error();;) {
      mostOpen = std::max(mostOpen, host.openDirectories.size());
      if (found != 0) {
        // Depth 1 is the level that holds "top" itself, so there is nothing above it to go back
        // to.
        if (walk.Depth() == 1) break;
        path.pop_back();
        // Ascend also moves the level above on to its next entry, so after 0 the loop visits that
        // entry without calling Next.
        found = walk.Ascend().Error();
        if (found != 0 && found != 18) visited.push_back("lost " + std::to_string(found));
        // A level that could not be got back is treated as one that has ended, so the next round
        // climbs one further instead of stopping the walk.
        if (found != 0) found = 18;
        continue;
      }
      std::string shown;
      for (const std::string& part : path) shown += part + "/";
      visited.push_back(shown + walk.Deepest().entry.name);
      if (walk.Deepest().entry.attributes & 0x10) {
        // Pushed before the result of Descend is known: an empty or failing directory goes through
        // the same branch as an ended one, which pops the name again.
        path.push_back(walk.Deepest().entry.name);
        if (atDepth) atDepth(walk.Depth());
        found = walk.Descend(0x3F).Error();
        continue;
      }
      found = walk.Next().Error();
    }
    return visited;
  }
};

TEST_F(EntryWalkTest, DeepWalkHoldsFewDirectoriesOpenAndReachesEverything) {
  Chain(12);
  for (size_t openLevels : {1u, 3u, 32u}) {
    SCOPED_TRACE(openLevels);
    size_t mostOpen = 0;
    const std::vector<std::string> visited = Walk(openLevels, mostOpen);
    // The top, 12 directories and 12 files. "d" sorts before "f", so the walk goes down through
    // all the directories first (0 to 12) and meets the files on the way back, the deepest at 13
    // and the one in d0 at 24.
    ASSERT_EQ(visited.size(), 25u);
    EXPECT_EQ(visited[0], "top");
    EXPECT_EQ(visited[12], "top/d0/d1/d2/d3/d4/d5/d6/d7/d8/d9/d10/d11");
    EXPECT_EQ(visited[13], "top/d0/d1/d2/d3/d4/d5/d6/d7/d8/d9/d10/d11/f");
    EXPECT_EQ(visited[24], "top/d0/f");
    // The top, the levels kept open, and the one being opened or got back.
    EXPECT_LE(mostOpen, std::min<size_t>(openLevels, 13) + 2);
    // The walk object is gone once Walk returns, and no directory may stay open after it.
    EXPECT_TRUE(host.openDirectories.empty());
  }
}

// A level that let go of its directory is got back only while it is the directory it left: one put
// in its place, or a link, is never walked, and the levels above go on.
TEST_F(EntryWalkTest, LevelReplacedWhileLetGoIsNotWalked) {
  // A directory, a link, or a directory made again under the inode number of the one it replaces (a
  // file system gives freed numbers again): the walk must not go on in that one, its device and
  // inode being the same.
  enum Kind { kDirectory, kLink, kSameInode };
  for (Kind kind : {kDirectory, kLink, kSameInode}) {
    SCOPED_TRACE(kind);
    const bool byLink = kind == kLink;
    host.nodes.clear();
    host.AddDirectory("/");
    host.AddDirectory("/work");
    Chain(6);
    host.AddFile("/work/top/d0/z", "");
    host.AddFile("/work/outside/d2/d3/d4/d5/g", "");
    size_t mostOpen = 0;
    const std::vector<std::string> visited = Walk(1, mostOpen, [&](size_t depth) {
      if (depth != 6) return;
      // Deep below it, d1 is moved away and a directory or a link takes its name.
      std::map<std::string, uint64_t> inodes;
      for (auto it = host.nodes.begin(); it != host.nodes.end();) {
        if (it->first.rfind("/work/top/d0/d1", 0) == 0) {
          inodes[it->first] = it->second.inode;
          it = host.nodes.erase(it);
          continue;
        }
        ++it;
      }
      if (byLink)
        host.AddLink("/work/top/d0/d1", "../../outside");
      else
        host.AddFile("/work/top/d0/d1/d2/d3/d4/d5/g", "");
      // Only the levels let go are ever looked up again: the open ones hold the directories they read.
      if (kind == kSameInode) {
        host.nodes["/work/top/d0/d1"].inode = inodes["/work/top/d0/d1"];
        host.AddFile("/work/top/d0/d1/f", "");
      }
    });
    EXPECT_EQ(std::count(visited.begin(), visited.end(), "lost 3"), 3) << ::testing::PrintToString(visited);
    EXPECT_EQ(visited.back(), "top/d0/z");
    EXPECT_EQ(
        std::count_if(visited.begin(), visited.end(), [](const std::string& path) { return path.ends_with("/g"); }), 0);
    EXPECT_EQ(std::count(visited.begin(), visited.end(), "top/d0/d1/f"), 0);
  }
}

TEST_F(DirectoryTest, AttributesWithoutAStoredValue) {
  host.AddFile("/work/file", "");
  host.AddFile("/work/.profile", "");
  host.AddFile("/work/locked", "", 0444);
  host.AddFile("/work/group-writable", "", 0464);
  host.AddDirectory("/work/dir");
  host.AddDirectory("/work/.cache");
  // Without a stored value a file counts as having the archive bit. A leading dot adds hidden, and
  // a mode with no write bit at all adds read-only, so 0464 does not.
  EXPECT_EQ(Attributes("file"), 0x20);
  EXPECT_EQ(Attributes("group-writable"), 0x20);
  EXPECT_EQ(Attributes(".profile"), 0x22);
  EXPECT_EQ(Attributes("locked"), 0x21);
  EXPECT_EQ(Attributes("dir"), 0x10);
  EXPECT_EQ(Attributes(".cache"), 0x12);
  // The leading dot of "." and ".." does not make them hidden.
  EXPECT_EQ(Attributes("."), 0x10);
  EXPECT_EQ(Attributes("dir/.."), 0x10);
}

// What Samba 4.17 stores after "setmode +h": version 5, hidden, and a creation time.
const std::string kSambaHidden = "\0\0\5\0\5\0\0\0\x11\0\0\0\2\0\0\0\xbc\x4b\x58\x14\x19\x93\xdd\x01"s;

TEST_F(DirectoryTest, StoredValuesAreReadInThePlainAndInSambasBinaryForm) {
  const struct {
    std::string value;
    // A readable value replaces the defaults entirely, so "0x0" gives 0 and not the archive bit. A
    // malformed or truncated one counts as no value and gives the default, 0x20.
    uint16_t attributes;
  } cases[] = {
      {"0x2", 0x02},        {"0x26", 0x26},      {"0x0", 0x00},
      {"0X24", 0x24},       {"0x22\0"s, 0x22},   {"0x21", 0x21},
      {"0x10", 0x00},  // the directory bit comes from the entry
      {kSambaHidden, 0x02}, {"\0\0\3\0"s, 0x20}, {"hidden", 0x20},
      {"0x", 0x20},         {"0x2z", 0x20},      {kSambaHidden.substr(0, 20), 0x20},
  };
  host.AddFile("/work/file", "");
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.value));
    host.Find("/work/file")->extendedAttributes["user.DOSATTRIB"] = c.value;
    EXPECT_EQ(Attributes("file"), c.attributes);
  }
}

TEST_F(DirectoryTest, ChangeOfASambaValueKeepsItsLayoutAndCreationTime) {
  // Made hidden by a Samba client, then "+S": the file stays hidden and only the attribute byte of
  // the value changes.
  host.AddFile("/work/file", "");
  host.Find("/work/file")->extendedAttributes["user.DOSATTRIB"] = kSambaHidden;
  ASSERT_EQ(Attributes("file"), 0x02);
  EXPECT_EQ(platform::SetFileAttributes("file", 0x06).Error(), 0);
  std::string expected = kSambaHidden;
  // The attribute word starts at byte 12, after eight bytes of versions and padding and four of
  // valid flags. Its low byte goes from 02h to 06h.
  expected[12] = 0x06;
  EXPECT_EQ(Stored("/work/file"), expected);
  // Bits of the attribute word that are not DOS attributes stay as they were.
  host.AddDirectory("/work/dir");
  host.Find("/work/dir")->extendedAttributes["user.DOSATTRIB"] = "0x2012";
  EXPECT_EQ(platform::SetFileAttributes("dir", 0x01).Error(), 0);
  // From 0x2012, hidden (02h) is dropped and read-only (01h) added, while 2000h and the directory
  // bit 10h stay, which gives 0x2011.
  EXPECT_EQ(Stored("/work/dir"), "0x2011");
}

TEST_F(DirectoryTest, HiddenSystemAndArchiveAreStoredAsLowerCaseHexText) {
  host.AddFile("/work/file", "");
  EXPECT_EQ(platform::SetFileAttributes("file", 0x26).Error(), 0);
  EXPECT_EQ(Stored("/work/file"), "0x26");
  EXPECT_EQ(platform::SetFileAttributes("file", 0x00).Error(), 0);
  // Zero has to be stored as a value: with none, the archive bit would come back by default on the
  // next read.
  EXPECT_EQ(Stored("/work/file"), "0x0");
  EXPECT_EQ(host.Find("/work/file")->mode, 0644u);
  // A value in another form counts as none and is replaced when the bits change.
  host.Find("/work/file")->extendedAttributes["user.DOSATTRIB"] = std::string("\0\0\3\0", 4);
  EXPECT_EQ(platform::SetFileAttributes("file", 0x22).Error(), 0);
  EXPECT_EQ(Stored("/work/file"), "0x22");
}

TEST_F(DirectoryTest, ReadOnlyOnAFileIsTheWriteBitsAndTheStoredValue) {
  const char* kNone = "(none)";
  const struct {
    uint32_t mode;
    const char* value;
    uint16_t attributes;
    // Clearing read-only gives back write permission as far as this mask allows: 0444 becomes 0644
    // under 022 and 0666 under 0, and 0440 becomes 0640 under 027.
    uint32_t creationMask;
    uint32_t newMode;
    const char* newValue;
  } cases[] = {
      {0664, kNone, 0x21, 022, 0444, "0x21"},
      {0600, kNone, 0x21, 022, 0400, "0x21"},
      {0444, kNone, 0x20, 022, 0644, kNone},
      {0444, kNone, 0x20, 0, 0666, kNone},
      {0400, kNone, 0x20, 022, 0600, kNone},
      {0440, kNone, 0x20, 027, 0640, kNone},
      {0644, kNone, 0x20, 022, 0644, kNone},
      {0555, kNone, 0x20, 022, 0755, kNone},
      // Writable by its group alone: not read-only, so clearing read-only leaves the mode as it is.
      {0464, kNone, 0x20, 022, 0464, kNone},
      {0464, kNone, 0x21, 022, 0444, "0x21"},
      {0444, kNone, 0x23, 022, 0444, "0x23"},
      {0444, "0x21", 0x20, 022, 0644, "0x20"},
      // Read-only in the value alone, as a Samba client sets it: it counts, and a change makes the
      // write bits agree.
      {0644, "0x21", 0x20, 022, 0644, "0x20"},
      {0644, "0x21", 0x23, 022, 0444, "0x23"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::oct << c.mode << " " << c.value << " " << c.attributes);
    // Adding the file again replaces the node, so the value stored by the row before is gone.
    host.AddFile("/work/file", "", c.mode);
    // A comparison of pointers, which works because the rows without a value hold kNone itself.
    if (c.value != kNone) host.Find("/work/file")->extendedAttributes["user.DOSATTRIB"] = c.value;
    host.creationMask = c.creationMask;
    // Either sign is enough: no write bit for anyone, or the bit in the stored value.
    const bool readOnly = (c.mode & 0222) == 0 || c.value == "0x21"s;
    EXPECT_EQ(Attributes("file") & 0x01, readOnly ? 0x01 : 0x00);
    EXPECT_EQ(platform::SetFileAttributes("file", c.attributes).Error(), 0);
    EXPECT_EQ(host.Find("/work/file")->mode, c.newMode);
    EXPECT_EQ(Stored("/work/file"), c.newValue);
  }
}

TEST_F(DirectoryTest, ReadOnlyOnADirectoryIsStoredAndLeavesItsPermissionAlone) {
  host.AddDirectory("/work/dir");
  EXPECT_EQ(platform::SetFileAttributes("dir", 0x01).Error(), 0);
  EXPECT_EQ(Stored("/work/dir"), "0x1");
  EXPECT_EQ(host.Find("/work/dir")->mode, 0755u);
  // The stored 0x1 lacks the directory bit; reading adds it from the entry, giving 0x11.
  EXPECT_EQ(Attributes("dir"), 0x11);
}

TEST_F(DirectoryTest, SetThatChangesNothingWritesNothingButFailsWhereAChangeWould) {
  host.AddFile("/work/file", "");
  host.AddFile("/work/.hidden", "");
  // 0x20 is what the file already shows by default, so there is nothing to store. The same holds
  // for 0x22 on the dot file.
  EXPECT_EQ(platform::SetFileAttributes("file", 0x20).Error(), 0);
  EXPECT_EQ(platform::SetFileAttributes(".hidden", 0x22).Error(), 0);
  EXPECT_EQ(Stored("/work/file"), "(none)");
  EXPECT_EQ(Stored("/work/.hidden"), "(none)");
  // Read-only either way round: by the write bits alone, or by the value alone.
  host.AddFile("/work/locked", "", 0444);
  host.AddFile("/work/marked", "");
  host.Find("/work/marked")->extendedAttributes["user.DOSATTRIB"] = "0x21";
  EXPECT_EQ(platform::SetFileAttributes("locked", 0x21).Error(), 0);
  EXPECT_EQ(platform::SetFileAttributes("marked", 0x21).Error(), 0);
  EXPECT_EQ(Stored("/work/locked"), "(none)");
  EXPECT_EQ(host.Find("/work/marked")->mode, 0644u);
  for (int failure : {5, 150}) {
    SCOPED_TRACE(failure);
    host.Find("/work/file")->changeFailure = failure;
    // The attributes asked for are already in place, yet the failure is still reported, so success
    // always means that a change would have been possible.
    EXPECT_EQ(platform::SetFileAttributes("file", 0x20).Error(), failure);
    EXPECT_EQ(platform::SetFileAttributes("file", 0x22).Error(), failure);
    EXPECT_EQ(platform::SetFileAttributes("file", 0x21).Error(), failure);
    EXPECT_EQ(Attributes("file"), 0x20);
  }
}

TEST_F(DirectoryTest, WithoutUserExtendedAttributesOnlyReadOnlyCanChange) {
  host.AddFile("/work/file", "");
  host.AddFile("/work/.dot", "");
  host.extendedAttributesSupported = false;
  EXPECT_EQ(Attributes("file"), 0x20);
  EXPECT_EQ(Attributes(".dot"), 0x22);
  // The write bits alone can express this change, so the value that cannot be stored does not make
  // the call fail.
  EXPECT_EQ(platform::SetFileAttributes("file", 0x21).Error(), 0);
  EXPECT_EQ(host.Find("/work/file")->mode, 0444u);
  EXPECT_EQ(platform::SetFileAttributes("file", 0x20).Error(), 0);
  EXPECT_EQ(platform::SetFileAttributes("file", 0x22).Error(), 5);
  // Clearing the archive bit fails too: without a stored value, a file reads as having it.
  EXPECT_EQ(platform::SetFileAttributes("file", 0x00).Error(), 5);
  EXPECT_EQ(platform::SetFileAttributes("file", 0x03).Error(), 5);
  // The failed 0x03 included read-only, but the mode must not be left half changed.
  EXPECT_EQ(host.Find("/work/file")->mode, 0644u);
  // Read-only cleared with a bit that cannot be stored: the mode written first is put back.
  EXPECT_EQ(platform::SetFileAttributes("file", 0x21).Error(), 0);
  EXPECT_EQ(platform::SetFileAttributes("file", 0x02).Error(), 5);
  EXPECT_EQ(host.Find("/work/file")->mode, 0444u);
}

TEST_F(DirectoryTest, FailuresOfGetAndSet) {
  host.AddFile("/work/file", "");
  host.AddLink("/work/dangling", "missing");
  EXPECT_EQ(platform::GetFileAttributes("missing").Error(), 2);
  // A missing directory on the way gives 3, a missing last name 2.
  EXPECT_EQ(platform::GetFileAttributes("nowhere\\file").Error(), 3);
  // Unlike a search, which lists a dangling link as a file, reading attributes follows the link
  // and fails.
  EXPECT_EQ(platform::GetFileAttributes("dangling").Error(), 2);
  EXPECT_EQ(platform::GetFileAttributes("B:\\file").Error(), 15);
  EXPECT_EQ(platform::SetFileAttributes("dangling", 0x20).Error(), 2);
  // The directory bit (10h) and the volume label bit (08h) cannot be set on a file; the whole call
  // is refused and nothing is stored.
  EXPECT_EQ(platform::SetFileAttributes("file", 0x30).Error(), 5);
  EXPECT_EQ(platform::SetFileAttributes("file", 0x28).Error(), 5);
  EXPECT_EQ(Stored("/work/file"), "(none)");
  // A stored value that may not be read is a failure, never "no value".
  host.Find("/work/file")->attributesUnreadable = true;
  EXPECT_EQ(platform::GetFileAttributes("file").Error(), 5);
  EXPECT_EQ(platform::SetFileAttributes("file", 0x20).Error(), 5);
}

TEST_F(DirectoryTest, LinksAreChangedThrough) {
  host.AddFile("/work/target", "");
  host.AddLink("/work/link", "target");
  EXPECT_EQ(platform::SetFileAttributes("link", 0x03).Error(), 0);
  // Both parts of the change, the value and the write bits, land on the target of the link.
  EXPECT_EQ(Stored("/work/target"), "0x3");
  EXPECT_EQ(host.Find("/work/target")->mode, 0444u);
}

}  // namespace
