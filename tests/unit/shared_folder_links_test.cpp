// The rule for symbolic links in shared folders over the in-memory host, in both places that follow
// a link: a walk's top level, which reads what the link names, and replacing a file, which writes
// through the link. In a sticky folder that everyone may write, only a link of the user's own or of
// the folder's owner is followed.
#include <gtest/gtest.h>

#include <cstdint>
#include <iomanip>
#include <sstream>
#include <string>

#include "common/platform/directory.h"
#include "common/platform/host.h"
#include "support/memory_system.h"

namespace {

constexpr uint32_t kUser = 1000, kFolderOwner = 500, kSomeoneElse = 600;

struct Case {
  uint32_t folderMode;
  uint32_t linkOwner;
  bool followed;
};

// Every folder kind with every link owner: only the sticky folder that all may write refuses a link,
// and only someone else's.
constexpr Case kCases[] = {
    {01777, kUser, true}, {01777, kFolderOwner, true}, {01777, kSomeoneElse, false},
    {00777, kUser, true}, {00777, kFolderOwner, true}, {00777, kSomeoneElse, true},
    {01755, kUser, true}, {01755, kFolderOwner, true}, {01755, kSomeoneElse, true},
};

class SharedFolderLinkTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    const Case& c = GetParam();
    host.currentDirectory = "/work";
    host.effectiveUser = kUser;
    host.AddFile("/work/secret", "old");
    host.AddLink("/work/pub/link", "../secret");
    // A link to a folder, met on the way to the entry named.
    host.AddFile("/work/victim/file", "old");
    host.AddLink("/work/pub/build", "../victim");
    host.nodes["/work/pub/build"].owner = c.linkOwner;
    host.AddLink("/work/ven/vp.inf", "../pub/build/file");
    host.nodes["/work/pub/link"].owner = c.linkOwner;
    host.nodes["/work/pub"].mode = c.folderMode;
    host.nodes["/work/pub"].owner = kFolderOwner;
    platform::InstallSystem(host);
  }

  platform::MemorySystem host;
};

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  const Case& c = info.param;
  const char* owner = c.linkOwner == kUser ? "User" : c.linkOwner == kFolderOwner ? "FolderOwner" : "SomeoneElse";
  std::ostringstream name;
  name << "Mode" << std::oct << std::setw(4) << std::setfill('0') << c.folderMode << "LinkOf" << owner;
  return name.str();
}

TEST_P(SharedFolderLinkTest, WalkReadsThroughTheLinkOnlyWhereTheRuleLetsIt) {
  for (const char* pattern : {"pub/link", "pub/*"}) {
    SCOPED_TRACE(pattern);
    platform::EntrySearch search;
    ASSERT_EQ(platform::FindFirstEntry(pattern, 0x3F, search).Error(), 0);
    while (search.entry.name != "link") ASSERT_EQ(platform::FindNextEntry(search).Error(), 0);
    EXPECT_TRUE(search.entry.isSymbolicLink);
    EXPECT_EQ(search.entry.current.error, GetParam().followed ? 0 : platform::kAccessDenied);
    // A refused link is never looked through: a later set would reach the link, not what it names.
    EXPECT_EQ(search.entry.current.followLink, GetParam().followed);
  }
}

TEST_P(SharedFolderLinkTest, ReplacingWritesThroughTheLinkOnlyWhereTheRuleLetsIt) {
  const platform::ReplaceResult replaced = platform::ReplaceFile("/work/pub/link", "new");
  EXPECT_EQ(replaced.result.Error(), GetParam().followed ? 0 : platform::kAccessDenied);
  EXPECT_EQ(host.nodes["/work/secret"].data, GetParam().followed ? "new" : "old");
  EXPECT_EQ(host.nodes["/work/pub/link"].linkTarget, "../secret");
}

// The rule covers every link met while a path is followed, not only its last component: another
// user's link to a folder must not lead root's walk and root's replacement into that folder.
TEST_P(SharedFolderLinkTest, LinkOnTheWayIsFollowedOnlyWhereTheRuleLetsIt) {
  const int refused = GetParam().followed ? 0 : platform::kAccessDenied;
  platform::EntrySearch search;
  EXPECT_EQ(platform::FindFirstEntry("pub/build/f*", 0x3F, search).Error(), refused);
  if (GetParam().followed) {
    EXPECT_EQ(search.entry.name, "file");
  }
  EXPECT_EQ(platform::SetFileAttributes("C:\\work\\pub\\build\\file", 0x22).Error(), refused);
  EXPECT_EQ(platform::ReplaceFile("/work/ven/vp.inf", "new").result.Error(), refused);
  EXPECT_EQ(host.nodes["/work/victim/file"].data, GetParam().followed ? "new" : "old");
  EXPECT_EQ(host.nodes["/work/victim/file"].extendedAttributes.count("user.DOSATTRIB"), GetParam().followed ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(FolderAndLinkOwner, SharedFolderLinkTest, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
