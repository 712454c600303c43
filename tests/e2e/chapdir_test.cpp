// chapdir as a process over a real Ventura directory: the new VP.INF for the current directory,
// the old one replaced in its own letter case with its permissions and no file left behind, the
// failure lines, and the instructions.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/repeated.h"
#include "support/run_program.h"
#include "support/temporary_tree.h"

namespace {

namespace fs = std::filesystem;
using test_support::Repeated;
using test_support::RunOptions;
using test_support::RunProgram;

const std::string kInstructionsTranscript =
    "           ╓" + Repeated("─", 55) + "╖\n" +
    "           ║ Chapdir (v1.7 1/12/92) (c) 1992 by Pelko Software Ltd ║\n" + "           ╙" + Repeated("─", 55) +
    "╜\n" +
    "\n"
    "                            Usage: chapdir path [/!]\n"
    "\n"
    "This program modifies Ventura Publisher v1.1 VP.INF information file\n"
    "so that the current work directory becomes the directory used for loading and\n"
    "saving chapters, text, images, etc. (The default style loading and saving\n"
    "directory cannot be changed as it appears to be coded into the software.)\n"
    "\n"
    "Path specifies the full path to the Ventura program files. A DEF_VP.INF\n"
    "default information file is assumed to exist in this path.\n"
    "\n"
    "/! - Display general program and Pelko information.\n";

class ChapdirRun : public test_support::TemporaryTree {
 protected:
  void SetUp() override {
    TemporaryTree::SetUp();
    fs::create_directories(root + "/Ventura");
    fs::create_directories(root + "/work");
    defaults.assign(1532, '\0');
    for (size_t i = 0; i < defaults.size(); ++i) defaults[i] = static_cast<char>('A' + i % 26);
    File("Ventura/DEF_VP.INF", defaults);
  }
  void File(const std::string& name, const std::string& data, mode_t mode = 0644) { WriteFile(name, data, mode); }
  test_support::RunResult Chapdir(std::vector<std::string> arguments) {
    RunOptions options;
    options.arguments = std::move(arguments);
    options.workingDirectory = root + "/work";
    return RunProgram("chapdir", options);
  }
  // chapdir run by /bin/sh after the given commands (run in the work directory), arguments appended.
  test_support::RunResult ChapdirAfter(const std::string& commands, const std::vector<std::string>& arguments) {
    RunOptions options;
    options.arguments = {"-c", commands + "; exec \"$0\" \"$@\"", test_support::ProgramPath("chapdir")};
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    options.workingDirectory = root + "/work";
    return RunProgram("/bin/sh", options);
  }
  struct stat Facts(const std::string& name) {
    struct stat facts {};
    EXPECT_EQ(lstat((root + "/" + name).c_str(), &facts), 0) << name;
    return facts;
  }
  // Whether data is the record chapdir writes for the work directory.
  bool IsNewRecord(const std::string& data) {
    std::string style = "C:" + root + "/work/DEFAULT.STY";
    std::replace(style.begin(), style.end(), '/', '\\');
    return data.size() == 1532 && data.substr(0, 50) == defaults.substr(0, 50) &&
           data.compare(50, style.size(), style) == 0;
  }

  std::string defaults;
};

TEST_F(ChapdirRun, WritesVpInfForTheCurrentDirectory) {
  const auto result = Chapdir({"C:" + root + "/VENTURA/"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.transcript, "");
  const std::string written = Contents("Ventura/vp.inf");
  ASSERT_EQ(written.size(), 1532u);
  std::string work = "C:" + root + "/work/";
  for (char& c : work)
    if (c == '/') c = '\\';
  std::string chapters = work + "*.CHP";
  chapters.resize(64, '\0');
  EXPECT_EQ(written.substr(316, 64), chapters);
  EXPECT_EQ(written.substr(380, 20), std::string(20, '\0'));
  EXPECT_EQ(written.substr(0, 50), defaults.substr(0, 50));
  EXPECT_EQ(written.substr(1202), defaults.substr(1202));
  EXPECT_EQ(Names("Ventura"), (std::vector<std::string>{"DEF_VP.INF", "vp.inf"}));
}

TEST_F(ChapdirRun, OldVpInfIsReplacedInItsOwnLetterCaseWithItsPermissions) {
  File("Ventura/VP.INF", std::string(4000, 'o'), 0600);
  const auto result = Chapdir({root + "/ventura/"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.transcript, "");
  EXPECT_EQ(Contents("Ventura/VP.INF").size(), 1532u);
  struct stat facts {};
  ASSERT_EQ(stat((root + "/Ventura/VP.INF").c_str(), &facts), 0);
  EXPECT_EQ(facts.st_mode & 07777, 0600u);
  EXPECT_EQ(Names("Ventura"), (std::vector<std::string>{"DEF_VP.INF", "VP.INF"}));
}

TEST_F(ChapdirRun, FailuresShowTheirLineAndTheInstructions) {
  File("Ventura/VP.INF", "old", 0444);
  fs::create_directories(root + "/short");
  File("short/def_vp.inf", defaults.substr(1));
  // A vp.inf in a loop of symbolic links: one link of the loop was replaced by a file, with success.
  File("loop/def_vp.inf", defaults);
  fs::create_symlink("x", root + "/loop/vp.inf");
  fs::create_symlink("y", root + "/loop/x");
  fs::create_symlink("x", root + "/loop/y");
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{root + "/ventura/"}, "File access denied - " + root + "/ventura/vp.inf"},
      {{root + "/short/"}, "Disk read error - " + root + "/short/def_vp.inf"},
      {{root + "/loop/"}, "Path not found - " + root + "/loop/vp.inf"},
      {{root + "/Ventura"}, "File not found - " + root + "/Venturadef_vp.inf"},
      {{"!"}, "File not found - !def_vp.inf"},
      // A carriage return in the path was sent raw, so the rest of the line overwrote its start.
      {{"no\rwhere/"}, "Path not found - no♪where/def_vp.inf"},
      {{"a", "b"}, "Too many parameters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const auto result = Chapdir(c.arguments);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, "Error: " + c.message + "\n" + kInstructionsTranscript);
  }
  EXPECT_EQ(Contents("Ventura/VP.INF"), "old");
  EXPECT_EQ(Names("Ventura"), (std::vector<std::string>{"DEF_VP.INF", "VP.INF"}));
  EXPECT_TRUE(fs::is_symlink(root + "/loop/x"));
  EXPECT_TRUE(fs::is_symlink(root + "/loop/y"));
  EXPECT_EQ(Names("loop"), (std::vector<std::string>{"def_vp.inf", "vp.inf", "x", "y"}));
}

TEST_F(ChapdirRun, NoArgumentShowsTheInstructions) {
  const auto result = Chapdir({});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.transcript, kInstructionsTranscript);
}

// The new VP.INF keeps all the user sees of the old file: a symbolic link is written through (and a
// dangling one creates what it names), hard links keep sharing it, owner, group, mode and the DOS
// attributes stay, and nothing is left beside it.
TEST_F(ChapdirRun, ReplacedVpInfStaysTheSameFileToTheUser) {
  File("Ventura/real.inf", "old");
  fs::create_symlink("real.inf", root + "/Ventura/vp.inf");
  EXPECT_EQ(Chapdir({root + "/Ventura/"}).exitCode, 0);
  EXPECT_TRUE(fs::is_symlink(root + "/Ventura/vp.inf"));
  EXPECT_TRUE(IsNewRecord(Contents("Ventura/real.inf")));

  fs::remove(root + "/Ventura/vp.inf");
  fs::remove(root + "/Ventura/real.inf");
  fs::create_symlink("made.inf", root + "/Ventura/vp.inf");
  EXPECT_EQ(Chapdir({root + "/Ventura/"}).exitCode, 0);
  EXPECT_TRUE(fs::is_symlink(root + "/Ventura/vp.inf"));
  EXPECT_TRUE(IsNewRecord(Contents("Ventura/made.inf")));

  fs::remove(root + "/Ventura/vp.inf");
  fs::remove(root + "/Ventura/made.inf");
  File("Ventura/vp.inf", "old", 02640);
  fs::create_hard_link(root + "/Ventura/vp.inf", root + "/Ventura/other.inf");
  ASSERT_EQ(lchown((root + "/Ventura/vp.inf").c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod((root + "/Ventura/vp.inf").c_str(), 02640), 0);
  ASSERT_EQ(setxattr((root + "/Ventura/vp.inf").c_str(), "user.DOSATTRIB", "0x22", 4, 0), 0);
  const ino_t inode = Facts("Ventura/vp.inf").st_ino;
  EXPECT_EQ(Chapdir({root + "/Ventura/"}).exitCode, 0);
  EXPECT_TRUE(IsNewRecord(Contents("Ventura/other.inf")));
  EXPECT_EQ(Facts("Ventura/vp.inf").st_ino, inode);

  fs::remove(root + "/Ventura/other.inf");
  EXPECT_EQ(Chapdir({root + "/Ventura/"}).exitCode, 0);
  const struct stat facts = Facts("Ventura/vp.inf");
  EXPECT_EQ(facts.st_uid, 65534u);
  EXPECT_EQ(facts.st_gid, 65534u);
  EXPECT_EQ(facts.st_mode & 07777, 02640u);
  char value[16] = {};
  EXPECT_EQ(getxattr((root + "/Ventura/vp.inf").c_str(), "user.DOSATTRIB", value, sizeof value), 4);
  EXPECT_EQ(std::string(value), "0x22");
  EXPECT_TRUE(IsNewRecord(Contents("Ventura/vp.inf")));
  EXPECT_EQ(Names("Ventura"), (std::vector<std::string>{"DEF_VP.INF", "vp.inf"}));

  // Extended attributes of other programs (and access lists, kept the same way) were lost.
  ASSERT_EQ(setxattr((root + "/Ventura/vp.inf").c_str(), "user.note", "keep", 4, 0), 0);
  EXPECT_EQ(Chapdir({root + "/Ventura/"}).exitCode, 0);
  char note[16] = {};
  EXPECT_EQ(getxattr((root + "/Ventura/vp.inf").c_str(), "user.note", note, sizeof note), 4);
  EXPECT_EQ(std::string(note), "keep");
  EXPECT_TRUE(IsNewRecord(Contents("Ventura/vp.inf")));
  EXPECT_EQ(Names("Ventura"), (std::vector<std::string>{"DEF_VP.INF", "vp.inf"}));
}

// Where a second copy cannot be renamed into place, VP.INF is written in place as rewriting it always
// could: a directory the user may not write, a full disk (the record needs no new block), a
// bind-mounted file.
TEST_F(ChapdirRun, WrittenInPlaceWhereNoSecondCopyCanBeRenamed) {
  File("Ventura/vp.inf", std::string(1532, 'o'));
  // An ordinary user who owns VP.INF in a directory of root's.
  ASSERT_EQ(lchown((root + "/Ventura/vp.inf").c_str(), 65534, 65534), 0);
  chmod(root.c_str(), 0755);
  chmod((root + "/work").c_str(), 0777);
  auto result = [&] {
    RunOptions options;
    options.arguments = {"--reuid=65534", "--regid=65534", "--clear-groups", test_support::ProgramPath("chapdir"),
                         root + "/Ventura/"};
    options.workingDirectory = root + "/work";
    return RunProgram("/usr/bin/setpriv", options);
  }();
  EXPECT_EQ(result.exitCode, 0) << result.transcript;
  EXPECT_TRUE(IsNewRecord(Contents("Ventura/vp.inf")));
  EXPECT_EQ(Names("Ventura"), (std::vector<std::string>{"DEF_VP.INF", "vp.inf"}));

  // A full disk of 64 KiB.
  fs::create_directories(root + "/full");
  if (Mount("mount -t tmpfs -o size=64k tmpfs", "full")) {
    File("full/def_vp.inf", defaults);
    File("full/vp.inf", std::string(1532, 'o'));
    std::system(("cat /dev/zero > '" + root + "/full/filler' 2>/dev/null").c_str());
    result = Chapdir({root + "/full/"});
    EXPECT_EQ(result.exitCode, 0) << result.transcript;
    EXPECT_TRUE(IsNewRecord(Contents("full/vp.inf")));
    EXPECT_EQ(Names("full"), (std::vector<std::string>{"def_vp.inf", "filler", "vp.inf"}));
    // With no VP.INF to write over, the full disk is the run's failure, and nothing is left behind.
    fs::remove(root + "/full/vp.inf");
    std::system(("cat /dev/zero >> '" + root + "/full/filler' 2>/dev/null").c_str());
    result = Chapdir({root + "/full/"});
    EXPECT_EQ(result.exitCode, 101);
    EXPECT_EQ(result.transcript, "Runtime error 101\n");
    EXPECT_EQ(Names("full"), (std::vector<std::string>{"def_vp.inf", "filler"}));
  }

  // VP.INF bind-mounted from elsewhere: a rename over it fails with EBUSY.
  File("elsewhere.inf", std::string(1532, 'o'));
  if (Mount("mount --bind '" + root + "/elsewhere.inf'", "Ventura/vp.inf")) {
    result = Chapdir({root + "/Ventura/"});
    EXPECT_EQ(result.exitCode, 0) << result.transcript;
    EXPECT_TRUE(IsNewRecord(Contents("elsewhere.inf")));
    EXPECT_EQ(Names("Ventura"), (std::vector<std::string>{"DEF_VP.INF", "vp.inf"}));
  }
  if (mounts.empty()) GTEST_SKIP() << "tmpfs and bind mounts cannot be made here: only the ordinary user was tried";
}

// A failure leaves the old VP.INF whole and no temporary file: a file size limit, a VP.INF that is
// no regular file (a FIFO hung the program), and a current directory that has been removed (every
// field used to read C:\).
TEST_F(ChapdirRun, FailuresLeaveTheOldFileWholeAndNothingBeside) {
  File("Ventura/vp.inf", std::string(1532, 'o'));
  auto result = ChapdirAfter("ulimit -f 1", {root + "/Ventura/"});
  EXPECT_EQ(result.exitCode, 101);
  EXPECT_EQ(result.transcript, "Runtime error 101\n");
  EXPECT_EQ(Contents("Ventura/vp.inf"), std::string(1532, 'o'));
  EXPECT_EQ(Names("Ventura"), (std::vector<std::string>{"DEF_VP.INF", "vp.inf"}));

  fs::create_directories(root + "/work/gone");
  result = ChapdirAfter("cd gone && rmdir ../gone", {root + "/Ventura/"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.transcript, "Error: Path not found - .\n" + kInstructionsTranscript);
  EXPECT_EQ(Contents("Ventura/vp.inf"), std::string(1532, 'o'));

  fs::remove(root + "/Ventura/vp.inf");
  ASSERT_EQ(mkfifo((root + "/Ventura/vp.inf").c_str(), 0644), 0);
  RunOptions options;
  options.arguments = {root + "/Ventura/"};
  options.workingDirectory = root + "/work";
  options.timeoutMilliseconds = 5000;
  result = RunProgram("chapdir", options);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.transcript, "Error: File access denied - " + root + "/Ventura/vp.inf\n" + kInstructionsTranscript);
  EXPECT_EQ(Names("Ventura"), (std::vector<std::string>{"DEF_VP.INF", "vp.inf"}));
}

// Ctrl-C, SIGTERM or SIGHUP while the new record is written: the temporary file used to stay for
// good. strace sends the signal as the record's write begins.
TEST_F(ChapdirRun, SignalDuringTheWriteRemovesTheTemporaryFile) {
  File("Ventura/vp.inf", std::string(1532, 'o'));
  RunOptions probe;
  probe.arguments = {"-o", "/dev/null", "true"};
  if (RunProgram("/usr/bin/strace", probe).exitCode != 0) GTEST_SKIP() << "strace cannot trace here";
  for (const char* signal : {"INT", "TERM", "HUP"}) {
    SCOPED_TRACE(signal);
    RunOptions options;
    options.arguments = {"-f",
                         "-o",
                         "/dev/null",
                         "-e",
                         "trace=write",
                         "-e",
                         std::string("inject=write:signal=") + signal + ":when=1",
                         test_support::ProgramPath("chapdir"),
                         root + "/Ventura/"};
    options.workingDirectory = root + "/work";
    const auto result = RunProgram("/usr/bin/strace", options);
    EXPECT_NE(result.exitCode, 0);
    EXPECT_EQ(Contents("Ventura/vp.inf"), std::string(1532, 'o'));
    EXPECT_EQ(Names("Ventura"), (std::vector<std::string>{"DEF_VP.INF", "vp.inf"}));
  }
}

}  // namespace
