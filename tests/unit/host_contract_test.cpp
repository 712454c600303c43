// The contract of posix::SystemCalls, run against MemorySystem and against the running system
// (a temporary folder, a pseudo-terminal, a pipe as standard input), so that what the in-memory host
// promises the unit tests is what Linux does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/platform/host.h"
#include "common/platform/linux/linux_system.h"
#include "common/platform/posix/system_calls.h"
#include "support/memory_system.h"

namespace {

enum class HostKind { Memory, Real };

std::string KindName(const testing::TestParamInfo<HostKind>& info) {
  return info.param == HostKind::Memory ? "Memory" : "Real";
}

// What a run of the keyboard gave: each key's codes as text ("97", "0 72"), "none" or "end".
std::string Describe(const platform::KeyCodes& key) {
  if (key.endOfInput) return "end";
  if (key.codes.empty()) return "none";
  std::string text;
  for (uint8_t code : key.codes) text += (text.empty() ? "" : " ") + std::to_string(code);
  return text;
}

// Reads keys through the DOS-level call, the host in use being host.
std::string ReadKeys(platform::posix::SystemCalls& host, int count, int lastTimeout) {
  platform::InstallSystem(host);
  std::string keys;
  for (int i = 0; i < count; ++i) keys += Describe(platform::HostReadKey(i + 1 < count ? 5000 : lastTimeout)) + ";";
  return keys;
}

// Runs body in a child process on a real host, the child's console being a new pseudo-terminal of 100 x 30
// (typed is sent once the child waits for keys) or, without one, standard input a pipe holding typed and
// then closed; what body gave, with the bytes the terminal received after a '|'.
std::string RunOnRealHost(bool onTerminal, const std::string& typed,
                          const std::function<std::string(platform::posix::SystemCalls&)>& body) {
  int report[2], ready[2], input[2];
  if (pipe(report) != 0 || pipe(ready) != 0 || pipe(input) != 0) return "pipe failed";
  int master = -1;
  struct winsize size {};
  size.ws_col = 100;
  size.ws_row = 30;
  const pid_t child = onTerminal ? forkpty(&master, nullptr, nullptr, &size) : fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    if (!onTerminal) {
      setsid();  // no controlling terminal: the keyboard is standard input
      dup2(input[0], 0);
    }
    close(input[1]);
    std::unique_ptr<platform::posix::SystemCalls> host =
        std::make_unique<platform::linux_host::LinuxSystem>(0, nullptr);
    host->ReadKeyByte(0);  // the terminal is now in the keyboard's mode
    (void)!write(ready[1], "R", 1);
    const std::string result = body(*host);
    (void)!write(report[1], result.data(), result.size());
    _exit(0);
  }
  close(report[1]);
  close(ready[1]);
  close(input[0]);
  char signal = 0;
  (void)!read(ready[0], &signal, 1);
  if (onTerminal)
    (void)!write(master, typed.data(), typed.size());
  else
    (void)!write(input[1], typed.data(), typed.size());
  close(input[1]);
  std::string result;
  char buffer[256];
  for (ssize_t got; (got = read(report[0], buffer, sizeof buffer)) > 0;)
    result.append(buffer, static_cast<size_t>(got));
  std::string shown;
  if (onTerminal) {
    struct pollfd waiting {
      master, POLLIN, 0
    };
    while (poll(&waiting, 1, 200) > 0) {
      const ssize_t got = read(master, buffer, sizeof buffer);
      if (got <= 0) break;
      shown.append(buffer, static_cast<size_t>(got));
    }
    close(master);
  }
  int status = 0;
  waitpid(child, &status, 0);
  close(report[0]);
  close(ready[0]);
  return result + "|" + shown;
}

class HostContract : public testing::TestWithParam<HostKind> {
 protected:
  void SetUp() override {
    if (GetParam() == HostKind::Memory) {
      root_ = "/contract";
      memory_.AddDirectory(root_);
      host_ = &memory_;
      return;
    }
    char pattern[] = "/tmp/host-contract-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    real_ = std::make_unique<platform::linux_host::LinuxSystem>(0, nullptr);
    host_ = real_.get();
  }
  void TearDown() override {
    if (GetParam() == HostKind::Real && !root_.empty()) std::filesystem::remove_all(root_);
  }

  std::string At(const std::string& name) const { return root_ + "/" + name; }
  void MakeFile(const std::string& name, const std::string& data, uint32_t mode = 0644) {
    if (GetParam() == HostKind::Memory) return memory_.AddFile(At(name), data, mode);
    const int fd = open(At(name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    close(fd);
    chmod(At(name).c_str(), mode);
  }
  void MakeDirectory(const std::string& name) {
    if (GetParam() == HostKind::Memory) return memory_.AddDirectory(At(name));
    ASSERT_EQ(mkdir(At(name).c_str(), 0755), 0);
  }
  void MakeLink(const std::string& name, const std::string& target) {
    if (GetParam() == HostKind::Memory) return memory_.AddLink(At(name), target);
    ASSERT_EQ(symlink(target.c_str(), At(name).c_str()), 0);
  }
  // What the keyboard gives for typed: on a terminal, or standard input ending after it.
  std::string Keys(bool onTerminal, const std::string& typed, int count) {
    if (GetParam() == HostKind::Real)
      return RunOnRealHost(onTerminal, typed,
                           [count](platform::posix::SystemCalls& host) { return ReadKeys(host, count, 100); });
    memory_.facts.isTerminal = onTerminal;
    memory_.keyboardEnds = !onTerminal;
    for (char c : typed) memory_.keyBytes.push_back(static_cast<unsigned char>(c));
    return ReadKeys(memory_, count, 100) + "|";
  }

  platform::posix::SystemCalls& host() { return *host_; }

  platform::MemorySystem memory_;
  std::unique_ptr<platform::posix::SystemCalls> real_;
  platform::posix::SystemCalls* host_ = nullptr;
  std::string root_;
};

TEST_P(HostContract, FileWrittenSoughtReadAndSized) {
  const platform::HostResult<platform::posix::HostHandle> created = host().CreateNewFile(At("new.txt"), 0666);
  ASSERT_FALSE(created.Failed()) << created.Error();
  const platform::posix::HostHandle file = created.Value();
  ASSERT_FALSE(host().WriteFile(file, "hello world", 11).Failed());
  EXPECT_EQ(host().FileSize(file).Value(), 11);
  ASSERT_FALSE(host().SeekFile(file, 6).Failed());
  char buffer[16] = {};
  EXPECT_EQ(host().ReadFile(file, buffer, sizeof buffer).Value(), 5);
  EXPECT_EQ(std::string(buffer, 5), "world");
  const platform::HostResult<int64_t> atEnd = host().ReadFile(file, buffer, sizeof buffer);
  EXPECT_FALSE(atEnd.Failed());
  EXPECT_EQ(atEnd.Value(), 0);
  EXPECT_FALSE(host().CloseFile(file).Failed());

  const platform::posix::EntryFacts facts = host().Inspect(At("new.txt"));
  EXPECT_TRUE(facts.exists);
  EXPECT_FALSE(facts.isDirectory);
  EXPECT_EQ(facts.size, 11);
  EXPECT_EQ(facts.mode, 0666u & ~host().FileCreationMask());

  EXPECT_EQ(host().CreateNewFile(At("new.txt"), 0666).Error(), 80);
  const platform::HostResult<platform::posix::HostHandle> again = host().CreateFile(At("new.txt"), 0666);
  ASSERT_FALSE(again.Failed());
  const platform::HostResult<int64_t> emptied = host().FileSize(again.Value());
  EXPECT_FALSE(emptied.Failed());
  EXPECT_EQ(emptied.Value(), 0);
  EXPECT_FALSE(host().CloseFile(again.Value()).Failed());
}

TEST_P(HostContract, MissingNamesGiveFileOrPathNotFound) {
  MakeFile("file.txt", "x");
  const struct {
    std::string path;
    int error;
  } cases[] = {
      {At("missing.txt"), 2},
      {At("missing/inner.txt"), 3},
      {At("file.txt/inner.txt"), 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host().OpenFile(c.path, false, true).Error(), c.error) << c.path;
    EXPECT_FALSE(host().Inspect(c.path).exists) << c.path;
    EXPECT_EQ(host().ChangeWouldFail(c.path, host().Inspect(c.path)).Error(), c.error) << c.path;
    EXPECT_TRUE(host().ListDirectory(c.path).Failed()) << c.path;
  }
  EXPECT_EQ(host().RemoveFile(At("missing.txt")).Error(), 2);
}

TEST_P(HostContract, ListingHoldsEveryNameButTheDots) {
  MakeFile("b.txt", "");
  MakeFile(".hidden", "");
  MakeDirectory("sub");
  MakeLink("link", "b.txt");
  platform::HostResult<std::vector<std::string>> listed = host().ListDirectory(root_);
  ASSERT_FALSE(listed.Failed());
  std::vector<std::string>& names = listed.Value();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".hidden", "b.txt", "link", "sub"}));
  EXPECT_TRUE(host().Inspect(At("sub")).isDirectory);
}

TEST_P(HostContract, SymbolicLinksAreSeenThroughAndDanglingOnesKeepTheirName) {
  MakeFile("target.txt", "12345", 0600);
  MakeLink("good", "target.txt");
  MakeLink("dangling", "nothing.txt");
  const platform::posix::EntryFacts good = host().Inspect(At("good"));
  EXPECT_TRUE(good.exists && good.isSymbolicLink && !good.isDangling);
  EXPECT_EQ(good.size, 5);
  EXPECT_EQ(good.mode, 0600u);
  const platform::posix::EntryFacts dangling = host().Inspect(At("dangling"));
  EXPECT_TRUE(dangling.exists && dangling.isSymbolicLink && dangling.isDangling);
  EXPECT_EQ(host().CreateNewFile(At("dangling"), 0666).Error(), 80);
  EXPECT_FALSE(host().Inspect(At("nothing.txt")).exists);
}

TEST_P(HostContract, RenameReplacesAndRemoveDeletes) {
  MakeFile("old.txt", "old");
  MakeFile("new.txt", "new!");
  ASSERT_FALSE(host().RenameFile(At("new.txt"), At("old.txt")).Failed());
  EXPECT_FALSE(host().Inspect(At("new.txt")).exists);
  EXPECT_EQ(host().Inspect(At("old.txt")).size, 4);
  ASSERT_FALSE(host().RemoveFile(At("old.txt")).Failed());
  EXPECT_FALSE(host().Inspect(At("old.txt")).exists);
}

TEST_P(HostContract, ModeAndExtendedAttributeAreKept) {
  MakeFile("file.txt", "");
  ASSERT_FALSE(host().ChangeMode(At("file.txt"), 0444).Failed());
  EXPECT_EQ(host().Inspect(At("file.txt")).mode, 0444u);
  EXPECT_FALSE(host().ChangeWouldFail(At("file.txt"), host().Inspect(At("file.txt"))).Failed());
  ASSERT_FALSE(host().ChangeMode(At("file.txt"), 0644).Failed());

  const platform::HostResult<std::optional<std::string>> absent =
      host().ReadExtendedAttribute(At("file.txt"), "user.DOSATTRIB");
  EXPECT_FALSE(absent.Failed());
  EXPECT_FALSE(absent.Value().has_value());
  const platform::HostResult<> written = host().WriteExtendedAttribute(At("file.txt"), "user.DOSATTRIB", "0x22");
  if (written.Failed()) {
    ASSERT_EQ(written.Error(), 5);
    GTEST_SKIP() << "the temporary folder's file system keeps no user extended attributes";
  }
  const platform::HostResult<std::optional<std::string>> value =
      host().ReadExtendedAttribute(At("file.txt"), "user.DOSATTRIB");
  ASSERT_FALSE(value.Failed());
  EXPECT_EQ(value.Value(), std::optional<std::string>("0x22"));
  const platform::HostResult<std::vector<std::string>> names = host().ListExtendedAttributes(At("file.txt"));
  ASSERT_FALSE(names.Failed());
  EXPECT_EQ(names.Value(), std::vector<std::string>{"user.DOSATTRIB"});
}

// A value longer than a first read's buffer (Samba's with a long name) must not read as no value.
TEST_P(HostContract, LongExtendedAttributeIsReadWhole) {
  MakeFile("file.txt", "");
  for (const size_t length : {size_t{256}, size_t{257}, size_t{4000}}) {
    SCOPED_TRACE(length);
    std::string value(length, '\0');
    for (size_t i = 0; i < length; ++i) value[i] = static_cast<char>(i * 7 % 251);
    const platform::HostResult<> written = host().WriteExtendedAttribute(At("file.txt"), "user.DOSATTRIB", value);
    if (written.Failed()) GTEST_SKIP() << "the temporary folder's file system keeps no user extended attributes";
    const platform::HostResult<std::optional<std::string>> read =
        host().ReadExtendedAttribute(At("file.txt"), "user.DOSATTRIB");
    ASSERT_FALSE(read.Failed()) << read.Error();
    EXPECT_EQ(read.Value(), std::optional<std::string>(value));
  }
  ASSERT_FALSE(host().RemoveExtendedAttribute(At("file.txt"), "user.DOSATTRIB").Failed());
  EXPECT_EQ(host().ReadExtendedAttribute(At("file.txt"), "user.DOSATTRIB").Value(), std::nullopt);
  EXPECT_FALSE(host().RemoveExtendedAttribute(At("file.txt"), "user.DOSATTRIB").Failed());
}

// The errno table through real failures: a read-only bind mount (EROFS, 150 write-protected) for
// every call that changes a file, by path and through a walk's pin, and a full disk (ENOSPC, 101).
TEST_P(HostContract, ReadOnlyMediumAndFullDiskGiveTheirCodes) {
  MakeDirectory("rw");
  MakeFile("rw/f.txt", "x");
  MakeDirectory("full");
  struct Unmount {
    std::vector<std::string> paths;
    ~Unmount() {
      for (auto it = paths.rbegin(); it != paths.rend(); ++it) umount2(it->c_str(), MNT_DETACH);
    }
  } mounted;
  if (GetParam() == HostKind::Memory) {
    memory_.AddDirectory(At("ro"));
    memory_.AddFile(At("ro/f.txt"), "x");
    memory_.nodes[At("ro")].changeFailure = 150;
    memory_.nodes[At("ro/f.txt")].changeFailure = 150;
    memory_.spaceLeft = 0;
  } else {
    MakeDirectory("ro");
    const auto run = [](const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; };
    if (!run("mount --bind '" + At("rw") + "' '" + At("ro") + "'")) GTEST_SKIP() << "bind mounts cannot be made here";
    mounted.paths.push_back(At("ro"));
    ASSERT_TRUE(run("mount -o remount,bind,ro '" + At("ro") + "'"));
    ASSERT_TRUE(run("mount -t tmpfs -o size=64k tmpfs '" + At("full") + "'"));
    mounted.paths.push_back(At("full"));
    run("cat /dev/zero > '" + At("full/filler") + "'");  // fails when the disk is full, as it is meant to
  }
  EXPECT_EQ(host().OpenFile(At("ro/f.txt"), true, false).Error(), 150);
  EXPECT_EQ(host().CreateNewFile(At("ro/new.txt"), 0666).Error(), 150);
  EXPECT_EQ(host().CreateFile(At("ro/f.txt"), 0666).Error(), 150);
  EXPECT_EQ(host().ChangeMode(At("ro/f.txt"), 0600).Error(), 150);
  EXPECT_EQ(host().WriteExtendedAttribute(At("ro/f.txt"), "user.DOSATTRIB", "0x22").Error(), 150);
  EXPECT_EQ(host().RemoveExtendedAttribute(At("ro/f.txt"), "user.DOSATTRIB").Error(), 150);
  const platform::HostResult<platform::DirectoryHandle> opened = host().OpenDirectory(At("ro"));
  ASSERT_FALSE(opened.Failed());
  platform::posix::EntryName pinned;
  pinned.directory = opened.Value();
  pinned.name = "f.txt";
  const platform::posix::EntryFacts facts = host().Inspect(pinned);
  pinned.device = facts.device;
  pinned.inode = facts.inode;
  EXPECT_EQ(host().ChangeWouldFail(pinned, facts).Error(), 150);
  EXPECT_EQ(host().ChangeMode(pinned, 0600).Error(), 150);
  EXPECT_EQ(host().WriteExtendedAttribute(pinned, "user.DOSATTRIB", "0x22").Error(), 150);
  EXPECT_EQ(host().RemoveExtendedAttribute(pinned, "user.DOSATTRIB").Error(), 150);
  host().CloseDirectory(opened.Value());
  EXPECT_EQ(host().Inspect(At("rw/f.txt")).mode, 0644u);

  const platform::HostResult<platform::posix::HostHandle> created = host().CreateNewFile(At("full/new.txt"), 0666);
  ASSERT_FALSE(created.Failed()) << created.Error();
  const std::string block(8192, 'x');
  EXPECT_EQ(host().WriteFile(created.Value(), block.data(), static_cast<int64_t>(block.size())).Error(), 101);
  EXPECT_FALSE(host().CloseFile(created.Value()).Failed());
}

TEST_P(HostContract, TerminalKeysArriveAsPcCodesAndNothingTypedIsNoKey) {
  // An ordinary key, Delete as the terminal sends it (127, read as backspace), the up arrow, F1 of the
  // Linux console, then nothing within the wait.
  EXPECT_EQ(Keys(true, "a\x7f\x1b[A\x1b[[A", 5), "97;8;0 72;0 59;none;|");
}

TEST_P(HostContract, StandardInputKeysArriveAsTheyAreThenItsEnd) {
  EXPECT_EQ(Keys(false, "x\x1b", 4), "120;27;end;end;|");
}

TEST_P(HostContract, ConsoleIsTheTerminalWithItsSizeAndGetsItsBytes) {
  const auto body = [](platform::posix::SystemCalls& host) {
    const platform::ConsoleFacts facts = host.Console();
    const bool shown = !host.WriteConsole("shown").Failed();
    return std::to_string(shown && facts.isTerminal) + " " + std::to_string(facts.columns) + "x" +
           std::to_string(facts.rows);
  };
  if (GetParam() == HostKind::Real) {
    EXPECT_EQ(RunOnRealHost(true, "", body), "1 100x30|shown");
    return;
  }
  memory_.facts.isTerminal = true;
  memory_.facts.columns = 100;
  memory_.facts.rows = 30;
  EXPECT_EQ(body(memory_) + "|" + memory_.console, "1 100x30|shown");
}

// A walk's calls: the entries of an open directory with their types, looked up relative to it without
// following a link, and a change that reaches only the file that was looked up.
// What tells a directory from one made again under its name, which a file system may give the same
// inode number (ext4 often does): the same for every descriptor of one directory, another for the next.
TEST_P(HostContract, DirectoryMadeAgainHasAnotherBirth) {
  const auto birth = [&] {
    const platform::HostResult<platform::DirectoryHandle> opened = host_->OpenDirectory(At("d"));
    EXPECT_FALSE(opened.Failed());
    const uint64_t value = host_->DirectoryBirth(opened.Value());
    host_->CloseDirectory(opened.Value());
    return value;
  };
  MakeDirectory("d");
  const uint64_t first = birth();
  EXPECT_NE(first, 0u);
  EXPECT_EQ(birth(), first);
  if (GetParam() == HostKind::Memory)
    memory_.nodes.erase(At("d"));
  else
    ASSERT_EQ(rmdir(At("d").c_str()), 0);
  MakeDirectory("d");
  EXPECT_NE(birth(), first);
}

TEST_P(HostContract, OpenDirectoryNamesItsEntriesAndChangesOnlyTheFileLookedUp) {
  MakeDirectory("sub");
  MakeFile("sub/file.txt", "x");
  MakeDirectory("sub/inner");
  MakeLink("sub/link", "file.txt");
  const platform::HostResult<platform::DirectoryHandle> opened = host().OpenDirectory(At("sub"));
  ASSERT_FALSE(opened.Failed());
  const platform::DirectoryHandle directory = opened.Value();
  platform::HostResult<platform::DirectoryListing> read = host().ReadDirectory(directory);
  ASSERT_FALSE(read.Failed());
  std::vector<platform::DirectoryEntry>& entries = read.Value().entries;
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].type, platform::EntryType::File);
  EXPECT_EQ(entries[1].type, platform::EntryType::Directory);
  EXPECT_EQ(entries[2].type, platform::EntryType::SymbolicLink);
  platform::posix::EntryName link;
  link.directory = directory;
  link.name = "link";
  link.followLink = false;
  EXPECT_TRUE(host().Inspect(link).isSymbolicLink);
  EXPECT_TRUE(host().OpenDirectory(link).Failed());
  platform::posix::EntryName file = link;
  file.name = "file.txt";
  const platform::posix::EntryFacts facts = host().Inspect(file);
  ASSERT_TRUE(facts.exists && !facts.isSymbolicLink);
  file.device = facts.device;
  file.inode = facts.inode;
  // Another file renamed to the same name is not the one that was looked up.
  MakeFile("sub/other.txt", "y");
  ASSERT_FALSE(host().RenameFile(At("sub/other.txt"), At("sub/file.txt")).Failed());
  EXPECT_EQ(host().ChangeMode(file, 0600).Error(), 2);
  EXPECT_EQ(host().Inspect(At("sub/file.txt")).mode, 0644u);
  // So too where the listing said it is a file, which a host may hold open as it reads it: the change
  // reaches the file that was read, or fails, never the one renamed over it since.
  platform::posix::EntryName listed = link;
  listed.name = "file.txt";
  listed.listedType = platform::EntryType::File;
  const platform::posix::EntryFacts seen = host().Inspect(listed);
  ASSERT_TRUE(seen.exists);
  listed.device = seen.device;
  listed.inode = seen.inode;
  MakeFile("sub/third.txt", "z");
  ASSERT_FALSE(host().RenameFile(At("sub/third.txt"), At("sub/file.txt")).Failed());
  (void)host().ChangeMode(listed, 0600);
  (void)host().WriteExtendedAttribute(listed, "user.test", "1");
  EXPECT_EQ(host().Inspect(At("sub/file.txt")).mode, 0644u);
  EXPECT_FALSE(host().ReadExtendedAttribute(At("sub/file.txt"), "user.test").Value().has_value());
  host().CloseDirectory(directory);
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostContract, testing::Values(HostKind::Memory, HostKind::Real), KindName);

}  // namespace
