// Directory search and DOS attributes over the in-memory host: wildcard matching, the order and
// filtering of a search, nested searches, and how attributes are read from and kept in the
// permission bits and user.DOSATTRIB.
#include "common/platform/directory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/platform/linux/memory_host.h"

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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
    EXPECT_EQ(platform::NameMatches(c.pattern, c.name), c.matches);
  }
}

class DirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.currentDirectory = "/work";
    host.AddDirectory("/work");
    platform::UseHost(host);
  }

  // Every name a search finds, in order; the search's error when it finds nothing.
  std::vector<std::string> Names(const std::string& pattern, uint8_t mask = 0x3F) {
    std::vector<std::string> names;
    EntrySearch search;
    for (int error = platform::FindFirstEntry(pattern, mask, search); error == 0;
         error = platform::FindNextEntry(search))
      names.push_back(search.entry.name);
    return names;
  }

  uint16_t Attributes(const std::string& path) {
    uint16_t attributes = 0xFFFF;
    EXPECT_EQ(platform::GetFileAttributes(path, attributes), 0) << path;
    return attributes;
  }

  std::string Stored(const std::string& path) {
    const auto& stored = host.Find(path)->extendedAttributes;
    const auto found = stored.find("user.DOSATTRIB");
    return found == stored.end() ? "(none)" : found->second;
  }

  platform::MemoryHost host;
};

TEST_F(DirectoryTest, EntriesComeInByteOrderWithTheDotsFirstAndNamesWhole) {
  host.AddFile("/work/b.txt", "");
  host.AddFile("/work/A.TXT", "");
  host.AddFile("/work/!first", "");
  host.AddFile("/work/a very long file name.markdown", "");
  host.AddDirectory("/work/Sub");
  EXPECT_EQ(Names("*.*"),
            (std::vector<std::string>{".", "..", "!first", "A.TXT", "Sub", "a very long file name.markdown", "b.txt"}));
  EXPECT_EQ(Names("*.TXT"), (std::vector<std::string>{"A.TXT", "b.txt"}));
  EXPECT_EQ(Names("C:\\work\\*.txt"), (std::vector<std::string>{"A.TXT", "b.txt"}));
  EXPECT_EQ(Names("C:\\*.*").front(), ".");
}

TEST_F(DirectoryTest, MaskLeavesOutHiddenSystemAndDirectoryEntriesItDoesNotHold) {
  host.AddFile("/work/plain", "");
  host.AddFile("/work/hidden", "");
  host.Find("/work/hidden")->extendedAttributes["user.DOSATTRIB"] = "0x22";
  host.AddFile("/work/system", "");
  host.Find("/work/system")->extendedAttributes["user.DOSATTRIB"] = "0x4";
  host.AddFile("/work/readonly", "", 0444);
  host.AddDirectory("/work/dir");
  EXPECT_EQ(Names("*.*", 0x00), (std::vector<std::string>{"plain", "readonly"}));
  EXPECT_EQ(Names("*.*", 0x02), (std::vector<std::string>{"hidden", "plain", "readonly"}));
  EXPECT_EQ(Names("*.*", 0x10), (std::vector<std::string>{".", "..", "dir", "plain", "readonly"}));
  EXPECT_EQ(Names("*.*", 0x3F).size(), 7u);
}

TEST_F(DirectoryTest, SearchReportsWhatLinksPointToAndDanglingLinksAsFiles) {
  host.AddDirectory("/work/real");
  host.AddLink("/work/to-dir", "real");
  host.AddLink("/work/dangling", "missing");
  EntrySearch search;
  ASSERT_EQ(platform::FindFirstEntry("DANGLING", 0x3F, search), 0);
  EXPECT_EQ(search.entry.attributes, 0x20);
  EXPECT_TRUE(search.entry.isSymbolicLink);
  EXPECT_EQ(search.entry.current.error, 2);
  ASSERT_EQ(platform::FindFirstEntry("to-dir", 0x3F, search), 0);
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
  for (int error = platform::FindFirstEntry("*", 0x10, outer); error == 0; error = platform::FindNextEntry(outer)) {
    if (outer.entry.name == "." || outer.entry.name == "..") continue;
    EntrySearch inner;
    for (int e = platform::FindFirstEntryBelow(outer, "*", 0, inner); e == 0; e = platform::FindNextEntry(inner))
      seen.push_back(outer.entry.name + "/" + inner.entry.name);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"one/a", "one/b", "two/c"}));
}

TEST_F(DirectoryTest, SearchErrors) {
  host.AddFile("/work/file", "");
  const struct {
    const char* pattern;
    int error;
  } cases[] = {{"nothing*", 18}, {"missing\\*.*", 3}, {"file\\*.*", 3}, {"A:*.*", 15}, {"S*\\file", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    EntrySearch search;
    EXPECT_EQ(platform::FindFirstEntry(c.pattern, 0x3F, search), c.error);
    EXPECT_EQ(platform::FindNextEntry(search), 18);
  }
}

TEST_F(DirectoryTest, AttributesWithoutAStoredValue) {
  host.AddFile("/work/file", "");
  host.AddFile("/work/.profile", "");
  host.AddFile("/work/locked", "", 0444);
  host.AddFile("/work/group-writable", "", 0464);
  host.AddDirectory("/work/dir");
  host.AddDirectory("/work/.cache");
  EXPECT_EQ(Attributes("file"), 0x20);
  EXPECT_EQ(Attributes("group-writable"), 0x20);
  EXPECT_EQ(Attributes(".profile"), 0x22);
  EXPECT_EQ(Attributes("locked"), 0x21);
  EXPECT_EQ(Attributes("dir"), 0x10);
  EXPECT_EQ(Attributes(".cache"), 0x12);
  EXPECT_EQ(Attributes("."), 0x10);
  EXPECT_EQ(Attributes("dir/.."), 0x10);
}

TEST_F(DirectoryTest, StoredValuesAreReadInTheirPlainFormOnly) {
  const struct {
    std::string value;
    uint16_t attributes;
  } cases[] = {
      {"0x2", 0x02},       {"0x26", 0x26},   {"0x0", 0x00},  {"0X24", 0x24},
      {"0x22\0"s, 0x22},   {"0x21", 0x20},   {"0x10", 0x00},  // read-only and directory come from the entry
      {"\0\0\3\0"s, 0x20}, {"hidden", 0x20}, {"0x", 0x20},   {"0x2z", 0x20},
  };
  host.AddFile("/work/file", "");
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.value));
    host.Find("/work/file")->extendedAttributes["user.DOSATTRIB"] = c.value;
    EXPECT_EQ(Attributes("file"), c.attributes);
  }
}

TEST_F(DirectoryTest, HiddenSystemAndArchiveAreStoredAsLowerCaseHexText) {
  host.AddFile("/work/file", "");
  EXPECT_EQ(platform::SetFileAttributes("file", 0x26), 0);
  EXPECT_EQ(Stored("/work/file"), "0x26");
  EXPECT_EQ(platform::SetFileAttributes("file", 0x00), 0);
  EXPECT_EQ(Stored("/work/file"), "0x0");
  EXPECT_EQ(host.Find("/work/file")->mode, 0644u);
  // A value in another form counts as none and is replaced when the bits change.
  host.Find("/work/file")->extendedAttributes["user.DOSATTRIB"] = std::string("\0\0\3\0", 4);
  EXPECT_EQ(platform::SetFileAttributes("file", 0x22), 0);
  EXPECT_EQ(Stored("/work/file"), "0x22");
}

TEST_F(DirectoryTest, ReadOnlyOnAFileIsTheWriteBits) {
  const struct {
    uint32_t mode;
    uint16_t attributes;
    uint32_t creationMask;
    uint32_t newMode;
  } cases[] = {
      {0664, 0x21, 022, 0444},
      {0600, 0x21, 022, 0400},
      {0444, 0x20, 022, 0644},
      {0444, 0x20, 0, 0666},
      {0400, 0x20, 022, 0600},
      {0440, 0x20, 027, 0640},
      {0644, 0x20, 022, 0644},
      {0555, 0x20, 022, 0755},
      // Writable by its group alone: not read-only, so clearing read-only leaves the mode as it is.
      {0464, 0x20, 022, 0464},
      {0464, 0x21, 022, 0444},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::oct << c.mode << " " << c.attributes);
    host.AddFile("/work/file", "", c.mode);
    host.creationMask = c.creationMask;
    EXPECT_EQ(platform::SetFileAttributes("file", c.attributes), 0);
    EXPECT_EQ(host.Find("/work/file")->mode, c.newMode);
    EXPECT_EQ(Stored("/work/file"), "(none)");
  }
}

TEST_F(DirectoryTest, ReadOnlyOnADirectoryIsStoredAndLeavesItsPermissionAlone) {
  host.AddDirectory("/work/dir");
  EXPECT_EQ(platform::SetFileAttributes("dir", 0x01), 0);
  EXPECT_EQ(Stored("/work/dir"), "0x1");
  EXPECT_EQ(host.Find("/work/dir")->mode, 0755u);
  EXPECT_EQ(Attributes("dir"), 0x11);
}

TEST_F(DirectoryTest, SetThatChangesNothingWritesNothingButFailsWhereAChangeWould) {
  host.AddFile("/work/file", "");
  host.AddFile("/work/.hidden", "");
  EXPECT_EQ(platform::SetFileAttributes("file", 0x20), 0);
  EXPECT_EQ(platform::SetFileAttributes(".hidden", 0x22), 0);
  EXPECT_EQ(Stored("/work/file"), "(none)");
  EXPECT_EQ(Stored("/work/.hidden"), "(none)");
  for (int failure : {5, 150}) {
    SCOPED_TRACE(failure);
    host.Find("/work/file")->changeFailure = failure;
    EXPECT_EQ(platform::SetFileAttributes("file", 0x20), failure);
    EXPECT_EQ(platform::SetFileAttributes("file", 0x22), failure);
    EXPECT_EQ(platform::SetFileAttributes("file", 0x21), failure);
    EXPECT_EQ(Attributes("file"), 0x20);
  }
}

TEST_F(DirectoryTest, WithoutUserExtendedAttributesOnlyReadOnlyCanChange) {
  host.AddFile("/work/file", "");
  host.AddFile("/work/.dot", "");
  host.extendedAttributesSupported = false;
  EXPECT_EQ(Attributes("file"), 0x20);
  EXPECT_EQ(Attributes(".dot"), 0x22);
  EXPECT_EQ(platform::SetFileAttributes("file", 0x21), 0);
  EXPECT_EQ(host.Find("/work/file")->mode, 0444u);
  EXPECT_EQ(platform::SetFileAttributes("file", 0x20), 0);
  EXPECT_EQ(platform::SetFileAttributes("file", 0x22), 5);
  EXPECT_EQ(platform::SetFileAttributes("file", 0x00), 5);
  EXPECT_EQ(platform::SetFileAttributes("file", 0x03), 5);
  EXPECT_EQ(host.Find("/work/file")->mode, 0644u);
  // Read-only cleared with a bit that cannot be stored: the mode written first is put back.
  EXPECT_EQ(platform::SetFileAttributes("file", 0x21), 0);
  EXPECT_EQ(platform::SetFileAttributes("file", 0x02), 5);
  EXPECT_EQ(host.Find("/work/file")->mode, 0444u);
}

TEST_F(DirectoryTest, FailuresOfGetAndSet) {
  host.AddFile("/work/file", "");
  host.AddLink("/work/dangling", "missing");
  uint16_t attributes = 0;
  EXPECT_EQ(platform::GetFileAttributes("missing", attributes), 2);
  EXPECT_EQ(platform::GetFileAttributes("nowhere\\file", attributes), 3);
  EXPECT_EQ(platform::GetFileAttributes("dangling", attributes), 2);
  EXPECT_EQ(platform::GetFileAttributes("B:\\file", attributes), 15);
  EXPECT_EQ(platform::SetFileAttributes("dangling", 0x20), 2);
  EXPECT_EQ(platform::SetFileAttributes("file", 0x30), 5);
  EXPECT_EQ(platform::SetFileAttributes("file", 0x28), 5);
  EXPECT_EQ(Stored("/work/file"), "(none)");
  // A stored value that may not be read is a failure, never "no value".
  host.Find("/work/file")->attributesUnreadable = true;
  EXPECT_EQ(platform::GetFileAttributes("file", attributes), 5);
  EXPECT_EQ(platform::SetFileAttributes("file", 0x20), 5);
}

TEST_F(DirectoryTest, LinksAreChangedThrough) {
  host.AddFile("/work/target", "");
  host.AddLink("/work/link", "target");
  EXPECT_EQ(platform::SetFileAttributes("link", 0x03), 0);
  EXPECT_EQ(Stored("/work/target"), "0x2");
  EXPECT_EQ(host.Find("/work/target")->mode, 0444u);
}

}  // namespace
