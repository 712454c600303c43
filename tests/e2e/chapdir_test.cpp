// chapdir as a process over a real Ventura directory: the new VP.INF for the current directory,
// the old one replaced in its own letter case with its permissions and no file left behind, the
// failure lines, and the instructions.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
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

#include "support/kernel_link_rule.h"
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

  // The number, counted from 1, of the first of a trace's calls of call whose line holds one of marks;
  // 0 when none does.
  static int FirstCallWith(const std::string& trace, const std::string& call, const std::vector<std::string>& marks) {
    std::ifstream lines(trace);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
      if (line.find(call + "(") == std::string::npos) continue;
      ++number;
      for (const std::string& mark : marks)
        if (line.find(mark) != std::string::npos) return number;
    }
    return 0;
  }

  bool CanTrace() {
    RunOptions probe;
    probe.arguments = {"-o", "/dev/null", "true"};
    return RunProgram("/usr/bin/strace", probe).exitCode == 0;
  }
  // chapdir on the Ventura folder, run under strace with the options given.
  test_support::RunResult Traced(const std::vector<std::string>& straceOptions) {
    RunOptions options;
    options.arguments = {"-f"};
    options.arguments.insert(options.arguments.end(), straceOptions.begin(), straceOptions.end());
    options.arguments.push_back(test_support::ProgramPath("chapdir"));
    options.arguments.push_back(root + "/Ventura/");
    options.workingDirectory = root + "/work";
    return RunProgram("/usr/bin/strace", options);
  }
  // strace's options that make a run's unnamed create fail (the file system makes no unnamed files), so
  // that its fresh copy of VP.INF gets a name; none where it gets one anyway.
  std::vector<std::string> NoUnnamedFiles() {
    const std::string kept = Contents("Ventura/vp.inf");
    const std::string trace = root + "/creating";
    Traced({"-o", trace, "-e", "trace=openat"});
    const int unnamed = FirstCallWith(trace, "openat", {"O_TMPFILE"});
    std::vector<std::string> options;
    if (unnamed > 0) options = {"-e", "inject=openat:error=EOPNOTSUPP:when=" + std::to_string(unnamed)};
    fs::remove(trace);
    File("Ventura/vp.inf", kept);
    return options;
  }
  // Which of a run's openat calls, counted from 1, creates the fresh copy of VP.INF; 0 when none does.
  // The files it makes are put back as they were.
  int CreatingOpen() {
    const std::string kept = Contents("Ventura/vp.inf");
    const std::string trace = root + "/creating";
    Traced({"-o", trace, "-e", "trace=openat"});
    const int creating = FirstCallWith(trace, "openat", {"O_TMPFILE", "O_EXCL"});
    fs::remove(trace);
    File("Ventura/vp.inf", kept);
    return creating;
  }
  // Whether a run makes the system call; the files it makes are put back as they were.
  bool Calls(const std::string& call) {
    const std::string kept = Contents("Ventura/vp.inf");
    const std::string trace = root + "/calls";
    Traced({"-o", trace, "-e", "trace=" + call});
    const bool called = Contents("calls").find(call + "(") != std::string::npos;
    fs::remove(trace);
    File("Ventura/vp.inf", kept);
    return called;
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

// A VP.INF that was not there gets the mode every new file gets, what the creation mask leaves of
// read and write for all, not the owner-only mode of the copy it is made from.
TEST_F(ChapdirRun, NewVpInfGetsTheModeTheCreationMaskLeaves) {
  for (const auto& [mask, mode] : {std::pair{"022", 0644u}, std::pair{"077", 0600u}}) {
    SCOPED_TRACE(mask);
    const auto result = ChapdirAfter(std::string("umask ") + mask, {root + "/Ventura/"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, "");
    EXPECT_EQ(Facts("Ventura/vp.inf").st_mode & 07777, mode);
    fs::remove(root + "/Ventura/vp.inf");
  }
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
  fs::create_symlink("circle", root + "/circle");
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{root + "/ventura/"}, "File access denied - " + root + "/ventura/vp.inf"},
      {{root + "/short/"}, "Disk read error - " + root + "/short/def_vp.inf"},
      {{root + "/loop/"}, "Path not found - " + root + "/loop/vp.inf"},
      // A folder that is a link to itself.
      {{root + "/circle/"}, "Path not found - " + root + "/circle/def_vp.inf"},
      {{root + "/Ventura"}, "File not found - " + root + "/Venturadef_vp.inf"},
      // The shell removes quotes itself: one left at the end is the user's, and no backslash is
      // missing before it.
      {{root + "/Desktop Work\""}, "File not found - " + root + "/Desktop Work\"def_vp.inf"},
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
  if (const std::string why = test_support::WhyNoOrdinaryUser(); !why.empty()) GTEST_SKIP() << why;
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
    // cat fills the disk, and fails there.
    EXPECT_NE(std::system(("cat /dev/zero > '" + root + "/full/filler' 2>/dev/null").c_str()), 0);
    result = Chapdir({root + "/full/"});
    EXPECT_EQ(result.exitCode, 0) << result.transcript;
    EXPECT_TRUE(IsNewRecord(Contents("full/vp.inf")));
    EXPECT_EQ(Names("full"), (std::vector<std::string>{"def_vp.inf", "filler", "vp.inf"}));
    // With no VP.INF to write over, the full disk is the run's failure, and nothing is left behind.
    fs::remove(root + "/full/vp.inf");
    EXPECT_NE(std::system(("cat /dev/zero >> '" + root + "/full/filler' 2>/dev/null").c_str()), 0);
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
// no regular file (a FIFO can hang the program), and a current directory that has been removed (every
// field could read C:\).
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

// A catchable signal at any step of the replacement waits until it is over: VP.INF is then the old
// file or the new one, whole, and nothing is left beside it. The temporary file must not stay when the
// signal comes as it is being created or given its name. strace sends the signal as each step's call
// begins.
TEST_F(ChapdirRun, SignalAtAnyStepLeavesAWholeVpInfAndNothingBeside) {
  if (!CanTrace()) GTEST_SKIP() << "strace cannot trace here";
  File("Ventura/vp.inf", std::string(1532, 'o'));
  const int create = CreatingOpen();
  ASSERT_GT(create, 0);
  const struct {
    std::string call;
    int when;
  } steps[] = {{"openat", create}, {"write", 1}, {"fsync", 1}, {"linkat", 1}, {"rename", 1}};
  for (const auto& step : steps) {
    // An unnamed copy is given its name just before the rename; a named one has it from the start.
    if (step.call == "linkat" && !Calls(step.call)) continue;
    for (const char* signal : {"INT", "TERM", "HUP"}) {
      SCOPED_TRACE(step.call + " " + signal);
      const auto result = Traced({"-o", "/dev/null", "-e", "trace=" + step.call, "-e",
                                  "inject=" + step.call + ":signal=" + signal + ":when=" + std::to_string(step.when)});
      EXPECT_NE(result.exitCode, 0);
      EXPECT_EQ(result.standardOutput, "");
      EXPECT_EQ(result.transcript, "");
      const std::string kept = Contents("Ventura/vp.inf");
      EXPECT_TRUE(kept == std::string(1532, 'o') || IsNewRecord(kept));
      EXPECT_EQ(Names("Ventura"), (std::vector<std::string>{"DEF_VP.INF", "vp.inf"}));
      File("Ventura/vp.inf", std::string(1532, 'o'));
    }
  }
}

// Where the file system makes no unnamed files, the temporary file has a name of the run's own:
// under umask 000 it must not be open to everyone for writing (a descriptor kept then would write into
// root's VP.INF later), and in a folder others may write, a link put in its place must not make root
// change the mode and attributes of the file the link names. strace fails the unnamed create and holds the run
// at the change of mode, the first change made to the temporary file (its owner is root's already).
TEST_F(ChapdirRun, TemporaryIsOpenToItsOwnerAloneAndChangedOnlyThroughItsDescriptor) {
  if (const std::string why = test_support::WhyNoOrdinaryUser(); !why.empty()) GTEST_SKIP() << why;
  if (!CanTrace()) GTEST_SKIP() << "strace cannot trace here";
  File("Ventura/vp.inf", std::string(1532, 'o'));
  ASSERT_EQ(setxattr((root + "/Ventura/vp.inf").c_str(), "user.DOSATTRIB", "0x22", 4, 0), 0);
  File("victim", "precious", 0600);
  chmod(root.c_str(), 0755);
  chmod((root + "/Ventura").c_str(), 0777);
  std::string noUnnamedFiles;
  for (const std::string& option : NoUnnamedFiles()) noUnnamedFiles += " " + option;
  RunOptions options;
  options.arguments = {
      "-c",
      "umask 000\n"
      "strace -f -o /dev/null -e trace=openat,fchmod $3 "
      "-e inject=fchmod:delay_enter=2000000 \"$1\" \"$2/Ventura/\" & run=$!\n"
      "t=\n"
      "while [ -z \"$t\" ] && kill -0 $run 2>/dev/null; do\n"
      "  t=$(ls -A \"$2/Ventura\" | grep -v -x -e DEF_VP.INF -e vp.inf | head -n 1); sleep 0.01\n"
      "done\n"
      "[ -n \"$t\" ] && echo seen\n"
      "setpriv --reuid=65534 --regid=65534 --clear-groups sh -c 'exec 3<>\"$1\"' sh \"$2/Ventura/$t\" 2>/dev/null "
      "&& echo opened\n"
      "[ -n \"$t\" ] && ln -sfn \"$2/victim\" \"$2/Ventura/$t\"\n"
      "wait $run; echo $?\n",
      "sh",
      test_support::ProgramPath("chapdir"),
      root,
      noUnnamedFiles};
  options.workingDirectory = root + "/work";
  const auto result = RunProgram("/bin/sh", options);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, "seen\n0\n");
  EXPECT_EQ(result.transcript, "");
  EXPECT_EQ(Contents("victim"), "precious");
  EXPECT_EQ(Facts("victim").st_mode & 07777, 0600u);
  char value[16] = {};
  EXPECT_LT(getxattr((root + "/victim").c_str(), "user.DOSATTRIB", value, sizeof value), 0);
}

// Temporary files that killed runs left (kill -9 is the one signal that cannot wait) cost nothing: the
// run neither tries their names nor touches them, however many there are.
TEST_F(ChapdirRun, TemporariesLeftByKilledRunsCostNothing) {
  if (!CanTrace()) GTEST_SKIP() << "strace cannot trace here";
  File("Ventura/vp.inf", std::string(1532, 'o'));
  std::vector<std::string> options = NoUnnamedFiles();
  File("Ventura/.vp.inf.new", "stale");
  for (int stale = 1; stale < 500; ++stale) File("Ventura/.vp.inf.new" + std::to_string(stale), "stale");
  const std::string trace = root + "/trace";
  options.insert(options.end(), {"-o", trace, "-e", "trace=openat"});
  const auto result = Traced(options);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.transcript, "");
  EXPECT_TRUE(IsNewRecord(Contents("Ventura/vp.inf")));
  std::ifstream lines(trace);
  int opens = 0;
  for (std::string line; std::getline(lines, line);) opens += line.find("/.vp.inf.") != std::string::npos;
  EXPECT_LT(opens, 5);
  EXPECT_EQ(Names("Ventura").size(), 502u);
  EXPECT_EQ(Contents("Ventura/.vp.inf.new"), "stale");
}

// A look at VP.INF that fails is no proof that it is missing: it is reported, and VP.INF stays. A
// read-only VP.INF of another user, with a second name, is not replaced by a new file. And the sync
// of the folder after the rename is part of the write: its failure is the run's.
TEST_F(ChapdirRun, FailedLookOrFolderSyncIsAFailure) {
  if (!CanTrace()) GTEST_SKIP() << "strace cannot trace here";
  const std::string vpInf = root + "/Ventura/vp.inf";
  const struct {
    std::vector<std::string> injection;
    int exitCode;
    std::string transcript;
    bool kept;
  } cases[] = {
      {{"-P", vpInf, "-e", "trace=statx,newfstatat", "-e", "inject=statx,newfstatat:error=EIO"},
       1,
       "Error: Disk read error - " + vpInf + "\n" + kInstructionsTranscript,
       true},
      {{"-P", vpInf, "-e", "trace=statx,newfstatat", "-e", "inject=statx,newfstatat:error=ENOMEM"},
       1,
       "Error: Not enough memory - " + vpInf + "\n" + kInstructionsTranscript,
       true},
      // The second fsync is the folder's, after the record's own.
      {{"-e", "trace=fsync", "-e", "inject=fsync:error=EIO:when=2"}, 101, "Runtime error 101\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.injection));
    File("Ventura/vp.inf", std::string(1532, 'o'), c.kept ? 0444 : 0644);
    fs::remove(root + "/Ventura/other.inf");
    if (c.kept) {
      fs::create_hard_link(vpInf, root + "/Ventura/other.inf");
      ASSERT_EQ(lchown(vpInf.c_str(), 65534, 65534), 0);
    }
    const ino_t inode = Facts("Ventura/vp.inf").st_ino;
    std::vector<std::string> options = {"-o", "/dev/null"};
    options.insert(options.end(), c.injection.begin(), c.injection.end());
    const auto result = Traced(options);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, c.transcript);
    if (c.kept) {
      EXPECT_EQ(Contents("Ventura/vp.inf"), std::string(1532, 'o'));
      EXPECT_EQ(Facts("Ventura/vp.inf").st_ino, inode);
      EXPECT_EQ(Facts("Ventura/vp.inf").st_nlink, 2u);
      EXPECT_EQ(Facts("Ventura/vp.inf").st_uid, 65534u);
    }
    EXPECT_EQ(Names("Ventura").size(), c.kept ? 3u : 2u);
  }
}

// The new VP.INF reaches the disk before it takes the old one's place, and the folder after: the
// system calls of a real run, in order.
TEST_F(ChapdirRun, RecordIsSyncedThenPutInPlaceThenTheFolderIsSynced) {
  if (!CanTrace()) GTEST_SKIP() << "strace cannot trace here";
  File("Ventura/vp.inf", std::string(1532, 'o'));
  const std::string trace = root + "/trace";
  const auto result =
      Traced({"-o", trace, "-y", "-e", "trace=fsync,fdatasync,sync,syncfs,rename,renameat,renameat2,linkat"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.transcript, "");
  std::vector<std::string> steps;
  std::ifstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("+++") != std::string::npos) continue;
    if (line.find("fsync(") != std::string::npos || line.find("fdatasync(") != std::string::npos)
      steps.push_back(line.find("<" + root + "/Ventura>") != std::string::npos ? "folder synced" : "record synced");
    else if (line.find("linkat(") != std::string::npos)
      steps.push_back("named");
    else if (line.find("rename") != std::string::npos && line.find("vp.inf\")") != std::string::npos)
      steps.push_back("renamed");
    else
      steps.push_back(line);
  }
  const std::vector<std::string> unnamed = {"record synced", "named", "renamed", "folder synced"};
  const std::vector<std::string> named = {"record synced", "renamed", "folder synced"};
  EXPECT_TRUE(steps == unnamed || steps == named) << ::testing::PrintToString(steps);
  EXPECT_TRUE(IsNewRecord(Contents("Ventura/vp.inf")));
}

// In a sticky folder that everyone may write (/tmp), a VP.INF link is followed only where the kernel
// would let this user follow it: a link of the user's own or of the folder's owner. Otherwise root's run
// would follow a link another user planted there and replace root's file elsewhere.
TEST_F(ChapdirRun, LinkPlantedInASharedFolderIsNotFollowed) {
  if (const std::string why = test_support::WhyNoOrdinaryUser(); !why.empty()) GTEST_SKIP() << why;
  const struct {
    mode_t folderMode;
    uid_t folderOwner, linkOwner;
    bool followed;
  } cases[] = {
      {01777, 0, 65534, false},
      {01777, 0, 0, true},
      {01777, 65534, 65534, true},
      {0777, 0, 65534, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<unsigned>{c.folderMode, c.folderOwner, c.linkOwner}));
    fs::remove_all(root + "/shared");
    File("shared/def_vp.inf", defaults);
    File("target.inf", "precious");
    fs::create_symlink(root + "/target.inf", root + "/shared/vp.inf");
    ASSERT_EQ(lchown((root + "/shared/vp.inf").c_str(), c.linkOwner, c.linkOwner), 0);
    ASSERT_EQ(chown((root + "/shared").c_str(), c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(chmod((root + "/shared").c_str(), c.folderMode), 0);
    const auto result = Chapdir({root + "/shared/"});
    EXPECT_EQ(result.standardOutput, "");
    if (c.followed) {
      EXPECT_EQ(result.exitCode, 0);
      EXPECT_EQ(result.transcript, "");
      EXPECT_TRUE(IsNewRecord(Contents("target.inf")));
    } else {
      EXPECT_EQ(result.exitCode, 1);
      EXPECT_EQ(result.transcript,
                "Error: File access denied - " + root + "/shared/vp.inf\n" + kInstructionsTranscript);
      EXPECT_EQ(Contents("target.inf"), "precious");
    }
    EXPECT_TRUE(fs::is_symlink(root + "/shared/vp.inf"));
  }
}

// In a folder that may be searched but not read, no listing shows VP.INF in another letter case: the
// upper-case and lower-case spellings are tried, and where neither is there nothing is made, so no
// second vp.inf appears beside VP.INF.
TEST_F(ChapdirRun, FolderThatCannotBeReadGetsNoSecondNameInAnotherCase) {
  if (const std::string why = test_support::WhyNoOrdinaryUser(); !why.empty()) GTEST_SKIP() << why;
  chmod(root.c_str(), 0755);
  chmod((root + "/work").c_str(), 0777);
  const struct {
    std::string present;  // empty: none
    bool replaced;
  } cases[] = {{"VP.INF", true}, {"vp.inf", true}, {"Vp.Inf", false}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.present);
    fs::remove_all(root + "/locked");
    File("locked/def_vp.inf", defaults);
    std::vector<std::string> before = {"def_vp.inf"};
    if (!c.present.empty()) {
      File("locked/" + c.present, std::string(1532, 'o'));
      ASSERT_EQ(chown((root + "/locked/" + c.present).c_str(), 65534, 65534), 0);
      before.push_back(c.present);
    }
    std::sort(before.begin(), before.end());
    ASSERT_EQ(chown((root + "/locked").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod((root + "/locked").c_str(), 0300), 0);
    RunOptions options;
    options.arguments = {"--reuid=65534", "--regid=65534", "--clear-groups", test_support::ProgramPath("chapdir"),
                         root + "/locked/"};
    options.workingDirectory = root + "/work";
    const auto result = RunProgram("/usr/bin/setpriv", options);
    EXPECT_EQ(result.standardOutput, "");
    if (c.replaced) {
      EXPECT_EQ(result.exitCode, 0);
      EXPECT_EQ(result.transcript, "");
      EXPECT_TRUE(IsNewRecord(Contents("locked/" + c.present)));
    } else {
      EXPECT_EQ(result.exitCode, 1);
      EXPECT_EQ(result.transcript,
                "Error: File access denied - " + root + "/locked/vp.inf\n" + kInstructionsTranscript);
    }
    EXPECT_EQ(Names("locked"), before);
  }
}

// Anything but a regular file as DEF_VP.INF is refused as VP.INF is: a FIFO held the open for ever.
TEST_F(ChapdirRun, DefaultsThatAreNoRegularFileAreRefused) {
  File("fifo/vp.inf", "old");
  ASSERT_EQ(mkfifo((root + "/fifo/def_vp.inf").c_str(), 0644), 0);
  File("device/vp.inf", "old");
  fs::create_symlink("/dev/zero", root + "/device/def_vp.inf");
  for (const char* folder : {"fifo", "device"}) {
    SCOPED_TRACE(folder);
    RunOptions options;
    options.arguments = {root + "/" + folder + "/"};
    options.workingDirectory = root + "/work";
    options.timeoutMilliseconds = 5000;
    const auto result = RunProgram("chapdir", options);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript,
              "Error: File access denied - " + root + "/" + folder + "/def_vp.inf\n" + kInstructionsTranscript);
    EXPECT_EQ(Contents(std::string(folder) + "/vp.inf"), "old");
  }
}

// VP.INF of another user in a shared sticky folder (as /tmp), with a second name so that it is written
// in place: that user swaps it for a link to a file of root's alone while root's run is between its look
// at VP.INF and its open of it (strace holds the open). The open reopened VP.INF by its name, through
// the link, and wrote the record into root's file. The one open never follows a link and is of the
// file that was looked at, or nothing is written.
TEST_F(ChapdirRun, FileSwappedBetweenLookAndWriteIsNotWritten) {
  if (!CanTrace()) GTEST_SKIP() << "strace cannot trace here";
  const test_support::KernelLinkRuleOff kernelRule;
  if (!kernelRule.Off()) GTEST_SKIP() << "fs.protected_symlinks cannot be set here";
  chmod(root.c_str(), 0755);
  File("shared/def_vp.inf", defaults);
  File("victim", "precious", 0600);
  const std::string vpInf = root + "/shared/vp.inf";
  for (const char* swap : {"ln -s \"$2/victim\" \"$1/vp.inf\"", "cp \"$1/away.inf\" \"$1/vp.inf\""}) {
    SCOPED_TRACE(swap);
    fs::remove(vpInf);
    fs::remove(root + "/shared/away.inf");
    fs::remove(root + "/shared/other.inf");
    File("shared/vp.inf", std::string(1532, 'o'));
    fs::create_hard_link(vpInf, root + "/shared/other.inf");
    ASSERT_EQ(lchown(vpInf.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod((root + "/shared").c_str(), 01777), 0);
    const std::string trace = root + "/trace";
    RunOptions options;
    options.arguments = {
        "-c",
        "strace -o \"$4\" -e trace=openat -P \"$3\" -e inject=openat:delay_enter=5000000:when=1 \"$1\" \"$2/shared/\" "
        "& run=$!\n"
        "until grep -q vp.inf \"$4\" 2>/dev/null || ! kill -0 $run 2>/dev/null; do sleep 0.01; done\n"
        "setpriv --reuid=65534 --regid=65534 --clear-groups sh -c 'mv \"$1/vp.inf\" \"$1/away.inf\" && " +
            std::string(swap) +
            "' sh \"$2/shared\" \"$2\"\n"
            "wait $run; echo $?\n",
        "sh",
        test_support::ProgramPath("chapdir"),
        root,
        vpInf,
        trace};
    options.workingDirectory = root + "/work";
    const auto result = RunProgram("/bin/sh", options);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "1\n");
    EXPECT_EQ(result.transcript, "Error: File access denied - " + vpInf + "\n" + kInstructionsTranscript);
    EXPECT_EQ(Contents("victim"), "precious");
    EXPECT_EQ(Contents("shared/other.inf"), std::string(1532, 'o'));
    fs::remove(trace);
  }
}

// A look at a link that fails is no proof that there is no link: strace fails the first readlink of
// VP.INF. Taken for a file, the link would be replaced by one, the file it names would keep the old
// record, and the run would end with success.
TEST_F(ChapdirRun, FailedReadOfALinkIsAFailure) {
  if (!CanTrace()) GTEST_SKIP() << "strace cannot trace here";
  File("ven/def_vp.inf", defaults);
  fs::create_symlink("../real/vp.inf", root + "/ven/vp.inf");
  const std::string vpInf = root + "/ven/vp.inf";
  const auto traced = [&](const std::vector<std::string>& straceOptions) {
    RunOptions options;
    options.arguments = straceOptions;
    options.arguments.insert(options.arguments.end(), {test_support::ProgramPath("chapdir"), root + "/ven/"});
    options.workingDirectory = root + "/work";
    return RunProgram("/usr/bin/strace", options);
  };
  // Which of a run's readlink calls, counted from 1, is the first of VP.INF.
  File("real/vp.inf", "old");
  const std::string trace = root + "/readlinks";
  traced({"-o", trace, "-e", "trace=readlink"});
  const int first = FirstCallWith(trace, "readlink", {"\"" + vpInf + "\""});
  ASSERT_GT(first, 0);
  const struct {
    const char* error;
    std::string message;
  } cases[] = {{"EIO", "Disk read error"}, {"ENOMEM", "Not enough memory"}, {"EACCES", "File access denied"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    File("real/vp.inf", "old");
    const auto result = traced({"-o", "/dev/null", "-e", "trace=readlink", "-e",
                                std::string("inject=readlink:error=") + c.error + ":when=" + std::to_string(first)});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, "Error: " + c.message + " - " + vpInf + "\n" + kInstructionsTranscript);
    EXPECT_TRUE(fs::is_symlink(vpInf));
    EXPECT_EQ(Contents("real/vp.inf"), "old");
  }
}

// The shared-folder rule holds for every link on the way to VP.INF, not only the last one: with
// the kernel's own rule off, root's run followed VP.INF's link into another user's link to a folder of
// root's, and made a VP.INF there.
TEST_F(ChapdirRun, LinkOnTheWayThroughASharedFolderIsNotFollowed) {
  const test_support::KernelLinkRuleOff kernelRule;
  if (!kernelRule.Off()) GTEST_SKIP() << "fs.protected_symlinks cannot be set here";
  fs::create_directories(root + "/shared");
  fs::create_directories(root + "/victim");
  ASSERT_EQ(chmod((root + "/shared").c_str(), 01777), 0);
  fs::create_symlink(root + "/victim", root + "/shared/build");
  ASSERT_EQ(lchown((root + "/shared/build").c_str(), 65534, 65534), 0);
  File("ven/def_vp.inf", defaults);
  fs::create_symlink("../shared/build/vp.inf", root + "/ven/vp.inf");
  const auto result = Chapdir({root + "/ven/"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.transcript, "Error: File access denied - " + root + "/ven/vp.inf\n" + kInstructionsTranscript);
  EXPECT_TRUE(Names("victim").empty());
}

// VP.INF written in place (it has a second name) over an old one longer than the record: killed at
// any step, it is the old file, or one record whole. A kill between the write and the cut must not
// leave the new record followed by the old file's tail.
TEST_F(ChapdirRun, KillDuringAnInPlaceWriteLeavesOneWholeRecord) {
  if (!CanTrace()) GTEST_SKIP() << "strace cannot trace here";
  std::string old(5000, 'o');
  for (size_t i = 0; i < old.size(); ++i) old[i] = static_cast<char>('a' + i % 23);
  const struct {
    const char* call;
    int when;
  } steps[] = {{"ftruncate", 1}, {"fsync", 1}, {"pwrite64,write", 1}, {"fsync", 2}};
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(step.call) + " " + std::to_string(step.when));
    fs::remove(root + "/Ventura/other.inf");
    File("Ventura/vp.inf", old);
    fs::create_hard_link(root + "/Ventura/vp.inf", root + "/Ventura/other.inf");
    const auto result = Traced({"-o", "/dev/null", "-e", std::string("trace=") + step.call, "-e",
                                std::string("inject=") + step.call + ":signal=KILL:when=" + std::to_string(step.when)});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, "");
    const std::string kept = Contents("Ventura/other.inf");
    EXPECT_TRUE(kept == old || kept == old.substr(0, 1532) || IsNewRecord(kept)) << kept.size();
  }
}

// A signal ends the run at once while it waits for another program: here for the holder of a lease on
// VP.INF (a file server's), who is slow to give it up. A run that held every signal for the whole
// replacement would end only when the kernel broke the lease, 45 seconds later.
TEST_F(ChapdirRun, SignalEndsARunThatWaitsForALease) {
  File("Ventura/vp.inf", std::string(1532, 'o'));
  const std::string vpInf = root + "/Ventura/vp.inf";
  const int leased = open(vpInf.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(leased, 0);
  // The lease's holder is told of the break by SIGIO, which would end the test.
  struct sigaction ignore {
  }, before{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGIO, &ignore, &before);
  if (fcntl(leased, F_SETLEASE, F_RDLCK) != 0) {
    close(leased);
    sigaction(SIGIO, &before, nullptr);
    GTEST_SKIP() << "no lease can be taken here";
  }
  // The lease is being broken once /proc/locks shows it so, by the file's inode.
  const std::string inode = ":" + std::to_string(Facts("Ventura/vp.inf").st_ino) + " ";
  RunOptions options;
  options.arguments = {"-c",
                       "\"$1\" \"$2\" & run=$!\n"
                       "until grep BREAKING /proc/locks | grep -q -e \"$3\" || ! kill -0 $run 2>/dev/null; do "
                       "sleep 0.01; done\n"
                       "kill -TERM $run; wait $run 2>/dev/null; echo $?\n",
                       "sh",
                       test_support::ProgramPath("chapdir"),
                       root + "/Ventura/",
                       inode};
  options.workingDirectory = root + "/work";
  options.timeoutMilliseconds = 30000;
  const auto result = RunProgram("/bin/sh", options);
  close(leased);
  sigaction(SIGIO, &before, nullptr);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, "143\n");
  EXPECT_EQ(result.transcript, "");
  EXPECT_EQ(Contents("Ventura/vp.inf"), std::string(1532, 'o'));
  EXPECT_EQ(Names("Ventura"), (std::vector<std::string>{"DEF_VP.INF", "vp.inf"}));
}

// A new VP.INF is made with one listing of its folder, which the run holds no signal across: its
// defaults and VP.INF are found in it, and nothing lists it again to see whether it may be listed: a
// folder of a million names is read once.
TEST_F(ChapdirRun, NewVpInfIsMadeWithOneListingOfItsFolder) {
  if (!CanTrace()) GTEST_SKIP() << "strace cannot trace here";
  const std::string trace = root + "/trace";
  const auto result = Traced({"-o", trace, "-e", "trace=getdents64"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.transcript, "");
  EXPECT_TRUE(IsNewRecord(Contents("Ventura/vp.inf")));
  std::ifstream lines(trace);
  int listings = 0;
  for (std::string line; std::getline(lines, line);)
    listings += line.find("getdents64(") != std::string::npos && line.find(") = 0") == std::string::npos;
  EXPECT_EQ(listings, 1);
}

// With one descriptor free, the run must not replace VP.INF whole and then end with "Runtime error
// 4" because the flush of its folder finds no descriptor left; the new file's own descriptor serves
// for that flush.
TEST_F(ChapdirRun, OneFreeDescriptorIsEnough) {
#if defined(DOSUTILS_SANITIZED)
  GTEST_SKIP() << "the sanitizers' own runtime needs descriptors of its own";
#endif
  for (bool present : {false, true}) {
    SCOPED_TRACE(present);
    fs::remove(root + "/Ventura/vp.inf");
    if (present) File("Ventura/vp.inf", std::string(1532, 'o'));
    // Only standard input, output and error stay open, and one more may be; there is no terminal.
    RunOptions options;
    options.arguments = {"-c",
                         "for fd in $(ls /proc/$$/fd); do [ \"$fd\" -gt 2 ] && eval \"exec $fd>&-\"; done\n"
                         "ulimit -n 4; exec \"$0\" \"$1\"",
                         test_support::ProgramPath("chapdir"), root + "/Ventura/"};
    options.workingDirectory = root + "/work";
    const auto result = RunProgram("/bin/bash", options);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, "");
    EXPECT_TRUE(IsNewRecord(Contents("Ventura/vp.inf")));
    EXPECT_EQ(Names("Ventura"), (std::vector<std::string>{"DEF_VP.INF", "vp.inf"}));
  }
}

// On a FAT file system (a USB stick's), mounted through fusefat, which keeps no owner, mode or
// extended attribute: VP.INF is made and replaced there as anywhere, its mode and owner the ones the
// mount gives every file. Setting the fresh file's mode fails there, which must not refuse
// the file ("File access denied"), nor may a refused cut to its length end a write in place with
// "Runtime error 5".
TEST_F(ChapdirRun, MakesAndReplacesVpInfOnFat) {
  const std::string image = root + "/fat.img";
  fs::create_directories(root + "/fat");
  std::ofstream(image).close();
  fs::resize_file(image, 4 << 20);
  if (std::system(("mkfs.vfat '" + image + "' >/dev/null 2>&1").c_str()) != 0) GTEST_SKIP() << "mkfs.vfat is missing";
  if (!Mount("fusefat -o rw+ '" + image + "' >/dev/null", "fat")) GTEST_SKIP() << "fusefat cannot mount here";
  File("fat/def_vp.inf", defaults);
  for (const std::string& old : {std::string(), std::string(4000, 'o')}) {
    SCOPED_TRACE(old.size());
    if (!old.empty()) File("fat/vp.inf", old);
    const auto result = Chapdir({root + "/fat/"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, "");
    EXPECT_TRUE(IsNewRecord(Contents("fat/vp.inf")));
    EXPECT_EQ(Names("fat"), (std::vector<std::string>{"def_vp.inf", "vp.inf"}));
  }
}

}  // namespace
