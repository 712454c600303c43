// flagmod as a process over real trees made in a fresh directory: the command line and its errors,
// the walk with /D, /S and /Q, the attributes as they are kept on disk (write bits and
// user.DOSATTRIB), failures of single entries, letter case, symbolic links and escaped names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/kernel_link_rule.h"
#include "support/repeated.h"
#include "support/run_program.h"
#include "support/temporary_tree.h"

namespace {

namespace fs = std::filesystem;
using test_support::Lines;
using test_support::Repeated;
using test_support::RunOptions;
using test_support::RunProgram;

const std::string kInstructionsTranscript = "          ╓" + Repeated("─", 57) + "╖\n" +
                                            "          ║ Flagmod (v1.4 1/12/92) (c) 1992 Pelko Software, England ║\n" +
                                            "          ╙" + Repeated("─", 57) + "╜\n" +
                                            "\n"
                                            "              Usage: flagmod filespec [±A] [±H] [±R] [±S] [/!DQS]\n"
                                            "\n"
                                            "Modifies file attributes similar to the DOS attrib command but allows\n"
                                            "setting of hidden (H) and system (S) attributes as well as archive (A)\n"
                                            "and read-only (R). Also allows modification of directory entries.\n"
                                            "The switches are interpreted as follows:\n"
                                            "\n"
                                            "/! - Display general program and Pelko information.\n"
                                            "/D - Modify directory entries also\n"
                                            "/Q - Quiet mode, dont display any output\n"
                                            "/S - Modify any files in subdirectories also\n";

const std::string kGeneralInformationStart =
    "                            - GENERAL INFORMATION -\n\nThis program is one of many";

class FlagmodTest : public test_support::TemporaryTree {
 protected:
  void TearDown() override {
    for (const std::string& path : immutable) EXPECT_EQ(std::system(("chattr -i '" + path + "'").c_str()), 0) << path;
    TemporaryTree::TearDown();
  }

  // Runs flagmod as the ordinary user 65534, who owns the files given, in a tree that user may enter.
  test_support::RunResult FlagmodAsUser(const std::vector<std::string>& owned, std::vector<std::string> arguments) {
    chmod(root.c_str(), 0755);
    for (const std::string& path : owned) EXPECT_EQ(lchown((root + "/" + path).c_str(), 65534, 65534), 0) << path;
    RunOptions options;
    options.arguments = {"--reuid=65534", "--regid=65534", "--clear-groups", test_support::ProgramPath("flagmod")};
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    options.workingDirectory = root;
    return RunProgram("/usr/bin/setpriv", options);
  }

  void File(const std::string& path, mode_t mode = 0644) { WriteFile(path, "x", mode); }
  void Directory(const std::string& path) { fs::create_directories(root + "/" + path); }
  void Link(const std::string& path, const std::string& target) {
    fs::create_directory_symlink(target, root + "/" + path);
  }
  // The file made immutable; false when the file system cannot do it.
  bool MakeImmutable(const std::string& path) {
    const std::string whole = root + "/" + path;
    if (std::system(("chattr +i '" + whole + "' 2>/dev/null").c_str()) != 0) return false;
    immutable.push_back(whole);
    return true;
  }

  std::string Stored(const std::string& path) {
    char value[256];
    const ssize_t size = getxattr((root + "/" + path).c_str(), "user.DOSATTRIB", value, sizeof value);
    return size < 0 ? "(none)" : std::string(value, static_cast<size_t>(size));
  }
  void Store(const std::string& path, const std::string& value) {
    ASSERT_EQ(setxattr((root + "/" + path).c_str(), "user.DOSATTRIB", value.data(), value.size(), 0), 0);
  }
  mode_t Mode(const std::string& path) {
    struct stat facts {};
    EXPECT_EQ(stat((root + "/" + path).c_str(), &facts), 0) << path;
    return facts.st_mode & 07777;
  }

  test_support::RunResult Flagmod(std::vector<std::string> arguments) {
    RunOptions options;
    options.arguments = std::move(arguments);
    options.workingDirectory = root;
    return RunProgram("flagmod", options);
  }

  // Runs flagmod over the tree and expects exit code 0, nothing on standard output and these lines
  // on the console.
  void ExpectWalk(const std::vector<std::string>& arguments, const std::vector<std::string>& lines) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const auto result = Flagmod(arguments);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, Lines(lines));
  }

  // A small tree: two files at the top, a directory with a file and a directory below it, and a
  // directory whose name matches *.TXT.
  void SampleTree() {
    File("A.TXT");
    File("B.DAT");
    File("SUB/NOTE.TXT");
    File("SUB/DEEP/X.BIN");
    File("OLD.TXT/Y.DAT");
  }

  // Runs flagmod under strace with these strace arguments before the program's; the result, or exit
  // code 127 when strace cannot trace here.
  test_support::RunResult FlagmodTraced(const std::vector<std::string>& trace,
                                        const std::vector<std::string>& arguments) {
    RunOptions options;
    options.arguments = {"-qq", "-o", root + "/.trace"};
    options.arguments.insert(options.arguments.end(), trace.begin(), trace.end());
    options.arguments.push_back(test_support::ProgramPath("flagmod"));
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    options.workingDirectory = root;
    const auto result = RunProgram("/usr/bin/strace", options);
    traced = Contents(".trace");
    fs::remove(root + "/.trace");
    return result;
  }
  // The lines of the last trace that record a call of name, in order.
  std::vector<std::string> TracedCalls(const std::string& name) {
    std::vector<std::string> calls;
    std::istringstream lines(traced);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind(name + "(", 0) == 0) calls.push_back(line);
    return calls;
  }
  // How many calls of the last trace are of one of these names (strace names a call it does not
  // know by its number, as syscall_0x1d0 for getxattrat).
  size_t CountTraced(const std::vector<std::string>& names) {
    size_t count = 0;
    for (const std::string& name : names) count += TracedCalls(name).size();
    return count;
  }
  bool CanTrace() {
    RunOptions probe;
    probe.arguments = {"-o", "/dev/null", "true"};
    return RunProgram("/usr/bin/strace", probe).exitCode == 0;
  }
  // A chain of directories named by names below root, made by descriptors (it may be longer than a
  // path can be); each directory gets the files that file gives it.
  void Chain(const std::vector<std::string>& names, const std::function<std::vector<std::string>(size_t)>& files) {
    int level = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (size_t i = 0; i < names.size() && level >= 0; ++i) {
      ASSERT_EQ(mkdirat(level, names[i].c_str(), 0755), 0);
      const int next = openat(level, names[i].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      close(level);
      level = next;
      for (const std::string& name : files(i)) {
        const int file = openat(level, name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(file, 0);
        close(file);
      }
    }
    ASSERT_GE(level, 0);
    close(level);
  }
  // The stored value of the file at the end of a chain, reached by descriptors.
  std::string StoredAtDepth(const std::vector<std::string>& names, const std::string& file) {
    int level = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (size_t i = 0; i < names.size() && level >= 0; ++i) {
      const int next = openat(level, names[i].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      close(level);
      level = next;
    }
    const int opened = openat(level, file.c_str(), O_RDONLY | O_CLOEXEC);
    close(level);
    char value[16];
    const ssize_t size = opened < 0 ? -1 : fgetxattr(opened, "user.DOSATTRIB", value, sizeof value);
    if (opened >= 0) close(opened);
    return opened < 0 ? "(missing)" : size < 0 ? "(none)" : std::string(value, static_cast<size_t>(size));
  }

  std::vector<std::string> immutable;
  std::string traced;
};

TEST_F(FlagmodTest, CommandLineErrorsReportAndChangeNothing) {
  File("A.TXT");
  const struct {
    std::vector<std::string> arguments;
    const char* error;  // nullptr: the instructions alone
  } cases[] = {
      {{}, nullptr},
      {{"A.TXT", "/Q", "/Q", "/Q", "/Q", "/Q", "/Q", "/Q"}, "Too many parameters"},
      {{"/D", "/D", "/D", "/D", "/D", "/D", "/D", "/!"}, "Too many parameters"},
      {{"/S"}, "Invalid file specification"},
      {{"+H", "/Q"}, "Invalid file specification"},
      {{"A.TXT", "/DQ"}, "Invalid parameter: /DQ"},
      {{"A.TXT", "+X"}, "Invalid parameter: +X"},
      {{"A.TXT", "-ah"}, "Invalid parameter: -AH"},
      {{"A.TXT", "+"}, "Invalid parameter: +"},
      {{"A.TXT", "/"}, "Invalid parameter: /"},
      {{"/x", "/!"}, "Invalid parameter: /X"},
      {{"NOTHING.*", "+H"}, "No matching files found"},
      {{"MISSING\\*.*"}, "No matching files found"},
      {{"A:*.*"}, "No matching files found"},
      // An unquoted pattern that the shell expanded: a second file specification is no longer taken
      // in place of the first, leaving the rest unchanged without a word.
      {{"A.TXT", "A.TXT", "+R"}, "Too many parameters"},
      {{"+H", "*.TXT", "A.TXT", "/!"}, "Too many parameters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const auto result = Flagmod(c.arguments);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, (c.error ? "Error: " + std::string(c.error) + "\n" : "") + kInstructionsTranscript);
    EXPECT_EQ(Stored("A.TXT"), "(none)");
    EXPECT_EQ(Mode("A.TXT"), 0644u);
  }
}

TEST_F(FlagmodTest, InvalidParameterMessageIsCutTo255Characters) {
  File("A.TXT");
  const std::string argument = "+" + std::string(299, 'X');
  const std::string line = "Error: " + ("Invalid parameter: " + argument).substr(0, 255);
  std::string shown;
  for (size_t at = 0; at < line.size(); at += 80) shown += line.substr(at, 80) + "\n";
  const auto result = Flagmod({"A.TXT", argument});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.transcript, shown + kInstructionsTranscript);
}

TEST_F(FlagmodTest, GeneralInformationWhenTheSwitchIsReached) {
  File("A.TXT");
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"/!"}, {"A.TXT", "+H", "/!", "+X"}, {"NOTHING", "/!"}}) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const auto result = Flagmod(arguments);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript.substr(0, kGeneralInformationStart.size()), kGeneralInformationStart);
    EXPECT_EQ(Stored("A.TXT"), "(none)");
  }
}

TEST_F(FlagmodTest, WalksOfTheSampleTree) {
  const struct {
    std::vector<std::string> arguments;
    std::vector<std::string> lines;
  } cases[] = {
      // OLD.TXT is entered because its name matches; SUB is not.
      {{"*.TXT", "/S", "+H"}, {"_h___a A.TXT", "_h___a OLD.TXT/Y.DAT"}},
      // A directory named without /D or /S matches but is neither changed nor listed.
      {{"SUB", "+H"}, {}},
      {{"SUB", "/S", "+R"}, {"r____a SUB/DEEP/X.BIN", "r____a SUB/NOTE.TXT"}},
      {{"SUB", "/D", "+S"}, {"__s_d_ SUB"}},
      {{"sub\\*.*", "/d", "/s"}, {"____d_ SUB\\DEEP", "_____a SUB\\DEEP/X.BIN", "_____a SUB\\NOTE.TXT"}},
      {{"*.*", "/S", "/D", "-A"},
       {"______ A.TXT", "______ B.DAT", "____d_ OLD.TXT", "______ OLD.TXT/Y.DAT", "____d_ SUB", "____d_ SUB/DEEP",
        "______ SUB/DEEP/X.BIN", "______ SUB/NOTE.TXT"}},
      {{"*.*", "/S", "/Q", "+H"}, {}},
  };
  for (const auto& c : cases) {
    fs::remove_all(root);
    fs::create_directory(root);
    SampleTree();
    ExpectWalk(c.arguments, c.lines);
  }
  // The last walk changed every file quietly, and no directory.
  EXPECT_EQ(Stored("SUB/DEEP/X.BIN"), "0x22");
  EXPECT_EQ(Stored("OLD.TXT/Y.DAT"), "0x22");
  EXPECT_EQ(Stored("SUB"), "(none)");
}

TEST_F(FlagmodTest, SignsGivenTwiceOrBothWays) {
  const struct {
    std::vector<std::string> switches;
    const char* fromSet;    // the line for a file that had the archive bit
    const char* fromClear;  // and for one that had not
  } cases[] = {
      {{"+A", "-A"}, "______", "______"},
      {{"-A", "+A"}, "______", "______"},
      {{"-A", "-A"}, "_____a", "______"},
      {{"+A", "+A"}, "_____a", "_____a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.switches));
    fs::remove_all(root);
    fs::create_directory(root);
    File("SET");
    File("CLEAR");
    Store("CLEAR", "0x0");
    std::vector<std::string> arguments = {"*.*"};
    arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
    ExpectWalk(arguments, {std::string(c.fromClear) + " CLEAR", std::string(c.fromSet) + " SET"});
  }
}

// Listing rewrote every entry with the attributes it had, touching its change time.
TEST_F(FlagmodTest, ListingChangesNothingOnDiskNotEvenTheChangeTime) {
  SampleTree();
  Store("B.DAT", "0x2");
  File("LOCKED", 0444);
  std::map<std::string, struct timespec> before;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat facts {};
    ASSERT_EQ(lstat(entry.path().c_str(), &facts), 0);
    before[entry.path()] = facts.st_ctim;
  }
  // A rewrite shows only once the file system's clock has passed the change times taken: wait until a
  // change made now gets a later one.
  const auto later = [](const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
  };
  timespec newest{};
  for (const auto& [path, time] : before) newest = later(time, newest) ? time : newest;
  const std::string probe = root + ".probe";
  std::ofstream(probe) << "";
  struct stat probed {};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (int turn = 0; std::chrono::steady_clock::now() < deadline; ++turn) {
    ASSERT_EQ(chmod(probe.c_str(), turn % 2 == 0 ? 0600 : 0644), 0);
    ASSERT_EQ(stat(probe.c_str(), &probed), 0);
    if (later(probed.st_ctim, newest)) break;
  }
  std::remove(probe.c_str());
  ASSERT_TRUE(later(probed.st_ctim, newest)) << "the file system's clock did not move";
  const auto result = Flagmod({"*.*", "/S", "/D"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.transcript,
            Lines({"_____a A.TXT", "_h____ B.DAT", "r____a LOCKED", "____d_ OLD.TXT", "_____a OLD.TXT/Y.DAT",
                   "____d_ SUB", "____d_ SUB/DEEP", "_____a SUB/DEEP/X.BIN", "_____a SUB/NOTE.TXT"}));
  for (const auto& [path, time] : before) {
    SCOPED_TRACE(path);
    struct stat facts {};
    ASSERT_EQ(lstat(path.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_ctim.tv_sec, time.tv_sec);
    EXPECT_EQ(facts.st_ctim.tv_nsec, time.tv_nsec);
  }
  EXPECT_EQ(Stored("A.TXT"), "(none)");
  EXPECT_EQ(Stored("B.DAT"), "0x2");
}

TEST_F(FlagmodTest, AttributesAsKeptOnDisk) {
  File("F");
  File("G");
  File("RO", 0444);
  File("U");
  Directory("DIR");
  Store("G", "0x2");
  Store("U", "0x2A");
  const struct {
    std::vector<std::string> arguments;
    const char* line;
    const char* path;
    const char* stored;
    mode_t mode;
  } cases[] = {
      {{"F", "+H", "+S"}, "_hs__a F", "F", "0x26", 0644},
      // A value written by another tool.
      {{"G"}, "_h____ G", "G", "0x2", 0644},
      // Hex digits in capitals, as some tools write them; the bit never shown (08h) stays.
      {{"U", "+S"}, "_hs__a U", "U", "0x2e", 0644},
      // Read-only of a file is kept both as the write bits and in the value.
      {{"F", "+R"}, "rhs__a F", "F", "0x27", 0444},
      {{"F", "-R", "-H", "-S", "-A"}, "______ F", "F", "0x0", 0644},
      {{"RO", "-R"}, "_____a RO", "RO", "(none)", 0644},
      // Read-only on a directory is kept in the extended attribute; its write permission stays.
      {{"DIR", "/D", "+R"}, "r___d_ DIR", "DIR", "0x1", 0755},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const auto result = Flagmod(c.arguments);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, Lines({c.line}));
    EXPECT_EQ(Stored(c.path), c.stored);
    EXPECT_EQ(Mode(c.path), c.mode);
  }
}

TEST_F(FlagmodTest, ImmutableFileFailsWithFiveAndTheWalkGoesOn) {
  File("A.TXT");
  File("B.TXT");
  File("C.TXT");
  if (!MakeImmutable("B.TXT")) GTEST_SKIP() << "chattr +i does not work here";
  const struct {
    std::vector<std::string> arguments;
    std::vector<std::string> lines;
  } cases[] = {
      {{"*.TXT", "+H"}, {"_h___a A.TXT", "5 couldnt set attributes", "_h___a C.TXT"}},
      // Listing alone still fails where a change would.
      {{"*.TXT"}, {"_h___a A.TXT", "5 couldnt set attributes", "_h___a C.TXT"}},
      {{"*.TXT", "/Q", "+S"}, {"5 couldnt set attributes"}},
  };
  for (const auto& c : cases) ExpectWalk(c.arguments, c.lines);
  EXPECT_EQ(Stored("B.TXT"), "(none)");
}

TEST_F(FlagmodTest, ExitCodeIsZeroWhenEveryEntryFailed) {
  File("A.TXT");
  File("B.TXT");
  if (!MakeImmutable("A.TXT") || !MakeImmutable("B.TXT")) GTEST_SKIP() << "chattr +i does not work here";
  ExpectWalk({"*.*", "/Q", "+R"}, {"5 couldnt set attributes", "5 couldnt set attributes"});
  EXPECT_EQ(Mode("A.TXT"), 0644u);
}

TEST_F(FlagmodTest, DanglingLinkCannotBeRead) {
  File("A.TXT");
  fs::create_symlink("MISSING", root + "/DANGLING");
  const struct {
    std::vector<std::string> arguments;
    std::vector<std::string> lines;
  } cases[] = {
      {{"*.*"}, {"_____a A.TXT", "DANGLING: couldnt get attributes"}},
      {{"*.*", "/Q", "+H"}, {"DANGLING: couldnt get attributes"}},
      {{"dangling", "/S", "/D"}, {"DANGLING: couldnt get attributes"}},
  };
  for (const auto& c : cases) ExpectWalk(c.arguments, c.lines);
}

TEST_F(FlagmodTest, SpecificationInAnotherLetterCaseThanTheDisk) {
  File("SUB/A.TXT");
  File("low/b.txt");
  const struct {
    std::vector<std::string> arguments;
    const char* line;
  } cases[] = {
      {{"sub/*.txt"}, "_____a SUB/A.TXT"},
      {{"LOW/*.TXT"}, "_____a LOW/b.txt"},
      {{"low\\B.Txt", "+H"}, "_h___a LOW\\b.txt"},
  };
  for (const auto& c : cases) ExpectWalk(c.arguments, {c.line});
  EXPECT_EQ(Stored("low/b.txt"), "0x22");
}

// A walk followed symbolic links it met below the top level: a link to its own directory never
// ended, and a link out of the tree changed what lay outside it.
TEST_F(FlagmodTest, SymbolicLinksBelowTheTopLevelAreNeitherEnteredNorChanged) {
  File("SUB/NOTE.TXT");
  File("OUTSIDE/SECRET");
  Link("SUB/SELF", ".");
  fs::create_symlink("../OUTSIDE/SECRET", root + "/SUB/OUT");
  Link("LOOP", ".");
  // At the top level the matched link LOOP is changed through (its target is the tree's root),
  // but not entered.
  ExpectWalk({"*.*", "/S", "/D", "+H"},
             {"_h__d_ LOOP", "_h__d_ OUTSIDE", "_h___a OUTSIDE/SECRET", "_h__d_ SUB", "_h___a SUB/NOTE.TXT"});
  EXPECT_EQ(Stored("."), "0x2");
  ExpectWalk({"SUB", "/S", "-H"}, {"_____a SUB/NOTE.TXT"});
  EXPECT_EQ(Stored("OUTSIDE/SECRET"), "0x22");
}

TEST_F(FlagmodTest, NameWithAnEscapeIsShownAsItsGlyph) {
  File("A\x1b[2JB.TXT");
  ExpectWalk({"*.TXT", "+S"}, {"__s__a A←[2JB.TXT"});
  EXPECT_EQ(Stored("A\x1b[2JB.TXT"), "0x24");
}

TEST_F(FlagmodTest, DotEntriesAreNeverListedChangedOrEntered) {
  File("SUB/A");
  const struct {
    std::vector<std::string> arguments;
    std::vector<std::string> lines;
  } cases[] = {
      {{"*.*", "/D", "+H"}, {"_h__d_ SUB"}},
      {{"SUB\\*.*", "/D", "/S", "+S"}, {"__s__a SUB\\A"}},
      {{".", "/D", "/S", "+R"}, {}},
      {{"SUB\\..", "/D", "/S", "+R"}, {}},
  };
  for (const auto& c : cases) ExpectWalk(c.arguments, c.lines);
  EXPECT_EQ(Stored("."), "(none)");
  EXPECT_EQ(Mode("SUB/A"), 0644u);
}

TEST_F(FlagmodTest, WriteFailureOnTheConsoleIsTheExitCode) {
  File("A.TXT");
  RunOptions options;
  options.arguments = {"-c", "exec \"$0\" A.TXT +H 2>/dev/full", test_support::ProgramPath("flagmod")};
  options.workingDirectory = root;
  const auto result = RunProgram("/bin/sh", options);
  EXPECT_EQ(result.exitCode, 101);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.transcript, "");
  EXPECT_EQ(Stored("A.TXT"), "0x22");
}

// The file specification as typed finds the entries: sub/in_sub is not Sub/in_Sub, which an upper-cased
// SUB/IN_SUB found first ignoring case. The listing shows the file specification upper-cased.
TEST_F(FlagmodTest, TypedNameWinsOverAnotherLetterCase) {
  File("Sub/in_Sub");
  File("sub/in_sub");
  ExpectWalk({"sub/in_sub", "+H"}, {"_h___a SUB/in_sub"});
  ExpectWalk({"sub\\*", "+S"}, {"_hs__a SUB\\in_sub"});
  EXPECT_EQ(Stored("sub/in_sub"), "0x26");
  EXPECT_EQ(Stored("Sub/in_Sub"), "(none)");
}

// A name that exists exactly as typed is that entry, though it holds a backslash or a drive colon.
TEST_F(FlagmodTest, ExactNamesWithABackslashOrAColon) {
  File("X\\Y");
  File("B:C");
  File("D/E\\F");
  const struct {
    std::vector<std::string> arguments;
    std::string line;
    std::string path;
  } cases[] = {
      {{"X\\Y", "+H"}, "_h___a X\\Y", "X\\Y"},
      {{"B:C", "+S"}, "__s__a B:C", "B:C"},
      {{"D/E\\F", "+H"}, "_h___a D/E\\F", "D/E\\F"},
  };
  for (const auto& c : cases) {
    ExpectWalk(c.arguments, {c.line});
    EXPECT_NE(Stored(c.path), "(none)");
  }
}

// Through a link at the top level, "hidden when the name begins with a dot" is the target's.
TEST_F(FlagmodTest, DefaultsThroughALinkFollowItsTarget) {
  File("visible");
  File(".secret");
  fs::create_symlink("visible", root + "/.lnk");
  fs::create_symlink(".secret", root + "/shown");
  ExpectWalk({".lnk", "+S"}, {"__s__a .lnk"});
  EXPECT_EQ(Stored("visible"), "0x24");
  ExpectWalk({"shown"}, {"_h___a shown"});
}

// As an ordinary user: a value that may not be read is a failure, not "no value"; another user's
// file fails even to be listed, as any change of it would; and an owner changes hidden, system and
// archive of their own read-only file, its mode left exactly as it was or as asked.
TEST_F(FlagmodTest, OrdinaryUserOnTheirOwnFiles) {
  if (const std::string why = test_support::WhyNoOrdinaryUser(); !why.empty()) GTEST_SKIP() << why;
  File("m000", 0000);
  File("m200", 0200);
  File("ro", 0444);
  File("ro2", 0444);
  File("rw", 0644);
  File("roots", 0644);
  for (const char* path : {"m000", "m200"}) Store(path, "0x22");
  const struct {
    std::vector<std::string> arguments;
    std::string transcript;
  } cases[] = {
      {{"m000", "-H"}, "m000: couldnt get attributes\n"},
      {{"m200", "-H"}, "m200: couldnt get attributes\n"},
      {{"ro", "-R", "+H"}, "_h___a ro\n"},
      {{"ro2", "+H"}, "rh___a ro2\n"},
      {{"rw", "+R", "+S"}, "r_s__a rw\n"},
      {{"roots"}, "5 couldnt set attributes\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const auto result = FlagmodAsUser({"m000", "m200", "ro", "ro2", "rw"}, c.arguments);
    if (result.exitCode == 127) GTEST_SKIP() << "setpriv cannot run flagmod as user 65534 here";
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, c.transcript);
  }
  EXPECT_EQ(Stored("m000"), "0x22");
  EXPECT_EQ(Stored("m200"), "0x22");
  EXPECT_EQ(Mode("m000"), 0000u);
  EXPECT_EQ(Stored("ro"), "0x22");
  EXPECT_EQ(Mode("ro"), 0644u);
  // Read-only of a file is kept in the value too.
  EXPECT_EQ(Stored("ro2"), "0x23");
  EXPECT_EQ(Mode("ro2"), 0444u);
  EXPECT_EQ(Stored("rw"), "0x25");
  EXPECT_EQ(Mode("rw"), 0444u);
}

// A read-only bind mount shares its source's device: whether a change would fail is a question of
// the mount, whichever of the two the walk meets first.
TEST_F(FlagmodTest, ReadOnlyBindMountIsJudgedPerMount) {
  File("b_rw/g");
  Directory("a_ro");
  File("a_rw/g");
  Directory("b_ro");
  if (!Mount("mount --bind '" + root + "/b_rw'", "a_ro") || !Mount("mount -o remount,bind,ro", "a_ro") ||
      !Mount("mount --bind '" + root + "/a_rw'", "b_ro") || !Mount("mount -o remount,bind,ro", "b_ro"))
    GTEST_SKIP() << "bind mounts cannot be made here";
  ExpectWalk({"a_ro", "/S"}, {"150 couldnt set attributes"});
  ExpectWalk({"*", "/S"},
             {"150 couldnt set attributes", "_____a a_rw/g", "150 couldnt set attributes", "_____a b_rw/g"});
  ExpectWalk({"a_rw", "/S", "+H"}, {"_h___a a_rw/g"});
  ExpectWalk({"b_ro", "/S", "+H"}, {"150 couldnt set attributes"});
}

// On ramfs, whose statx tells nothing of the immutable flag, a listing opened every entry to ask:
// a writer waiting on a FIFO was let through by a mere listing. Nothing but files and directories
// is opened.
TEST_F(FlagmodTest, ListingOpensNoFifoOrDevice) {
  Directory("ram");
  if (!Mount("mount -t ramfs ramfs", "ram")) GTEST_SKIP() << "ramfs cannot be mounted here";
  File("ram/f");
  ASSERT_EQ(mkfifo((root + "/ram/pipe").c_str(), 0644), 0);
  ASSERT_EQ(mknod((root + "/ram/null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  for (const char* path : {"ram/pipe", "ram/null"})
    ASSERT_GE(inotify_add_watch(watch, (root + "/" + path).c_str(), IN_OPEN | IN_ACCESS | IN_CLOSE), 0);
  ExpectWalk({"ram/*"}, {"_____a RAM/f", "_____a RAM/null", "_____a RAM/pipe"});
  char events[4096];
  EXPECT_LT(read(watch, events, sizeof events), 0) << "flagmod opened the FIFO or the device";
  close(watch);
}

// A process that swaps entries for links to the outside while the walk runs: the walk checked an
// entry by path and then changed or entered whatever the path named by then. Each run changes
// every entry of the tree, so that every run has something to write; nothing outside may change.
TEST_F(FlagmodTest, LinksSwappedInDuringTheWalkNeverReachOutside) {
  File("outside/secret", 0444);
  File("outside/dir/file", 0444);
  constexpr int kPairs = 40;
  for (int i = 0; i < kPairs; ++i) {
    const std::string n = std::to_string(i);
    File("pub/d/f" + n);
    fs::create_symlink("../../outside/secret", root + "/pub/d/l" + n);
    File("pub/d/s" + n + "/inner");
    fs::create_directory_symlink("../../outside/dir", root + "/pub/d/t" + n);
  }
  std::atomic<bool> stop = false;
  std::thread swapper([&] {
    const std::string d = root + "/pub/d/";
    while (!stop)
      for (int i = 0; i < kPairs; ++i) {
        const std::string n = std::to_string(i);
        renameat2(AT_FDCWD, (d + "f" + n).c_str(), AT_FDCWD, (d + "l" + n).c_str(), RENAME_EXCHANGE);
        renameat2(AT_FDCWD, (d + "s" + n).c_str(), AT_FDCWD, (d + "t" + n).c_str(), RENAME_EXCHANGE);
      }
  });
  for (int run = 0; run < 30; ++run) {
    const auto result = Flagmod({"pub/*", run % 2 ? "+R" : "-R", run % 2 ? "-H" : "+H", "/S", "/Q"});
    EXPECT_EQ(result.exitCode, 0);
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(Stored("outside/secret"), "(none)");
  EXPECT_EQ(Mode("outside/secret"), 0444u);
  EXPECT_EQ(Stored("outside/dir/file"), "(none)");
  EXPECT_EQ(Mode("outside/dir/file"), 0444u);
}

// A directory the walk cannot search was passed over without a word; it gets a line of its own, and
// its name shows a carriage return as a glyph (raw, the rest of the line overwrote the name's start).
TEST_F(FlagmodTest, DirectoryThatCannotBeSearchedGetsALine) {
  if (const std::string why = test_support::WhyNoOrdinaryUser(); !why.empty()) GTEST_SKIP() << why;
  const struct {
    std::string name;
    std::vector<std::string> arguments;
    std::string transcript;
  } cases[] = {
      {"inner", {"locked", "/S", "+H"}, "_h___a locked/g\nlocked/inner/*.*: couldnt get attributes\n"},
      {"in\rner", {"locked", "/S", "/Q"}, "locked/in♪ner/*.*: couldnt get attributes\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.name));
    const std::string locked = "locked/" + c.name;
    File(locked + "/f");
    File("locked/g");
    ASSERT_EQ(chmod((root + "/" + locked).c_str(), 0), 0);
    const auto result = FlagmodAsUser({"locked", locked, "locked/g"}, c.arguments);
    chmod((root + "/" + locked).c_str(), 0755);
    fs::remove_all(root + "/locked");
    if (result.exitCode == 127) GTEST_SKIP() << "setpriv cannot run flagmod as user 65534 here";
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, c.transcript);
  }
}

// A directory with only part of its permissions. Read but not searched (mode 644), it lists names
// that cannot be looked up: the walk passed over them without a word. Searched but not read (mode
// 311), a file named exactly was "No matching files found", though it can be changed by name; a
// wildcard still needs the listing that the directory refuses.
TEST_F(FlagmodTest, DirectoryReadOrSearchedOnlyGivesEveryEntryItCan) {
  if (const std::string why = test_support::WhyNoOrdinaryUser(); !why.empty()) GTEST_SKIP() << why;
  File("part/a");
  File("part/b");
  const std::string kNoMatch = "Error: No matching files found\n";
  const struct {
    mode_t mode;
    std::vector<std::string> arguments;
    int exitCode;
    std::string transcriptStart;
    std::string storedA;
  } cases[] = {
      {0644,
       {"part", "/S", "/Q", "+H"},
       0,
       "part/a: couldnt get attributes\npart/b: couldnt get attributes\n",
       "(none)"},
      {0311, {"part/a", "+H"}, 0, "_h___a PART/a\n", "0x22"},
      {0311, {"part/?"}, 1, kNoMatch, "0x22"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    ASSERT_EQ(chmod((root + "/part").c_str(), c.mode), 0);
    const auto result = FlagmodAsUser({"part", "part/a", "part/b"}, c.arguments);
    chmod((root + "/part").c_str(), 0755);
    if (result.exitCode == 127) GTEST_SKIP() << "setpriv cannot run flagmod as user 65534 here";
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript.substr(0, c.transcriptStart.size()), c.transcriptStart);
    EXPECT_EQ(result.transcript.size() == c.transcriptStart.size(), c.exitCode == 0);
    EXPECT_EQ(Stored("part/a"), c.storedA);
  }
}

// Below a path of PATH_MAX characters the walk stopped without a word; later, at 15,000 levels, it
// died of its stack, having taken memory by the square of the depth. Walking by descriptors, level
// by level and not on the stack, it has no depth limit: every file of a chain 15,000 directories
// deep (paths of 30,000 characters) is changed, in memory that grows with the depth.
TEST_F(FlagmodTest, DeepTreeIsWalkedWhole) {
  constexpr int kDepth = 15000;
  const std::vector<std::string> names(kDepth, "d");
  Chain(names, [](size_t) { return std::vector<std::string>{"f"}; });
  const auto result = Flagmod({"d", "/S", "/Q", "+H"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.transcript, "");
  // A path kept for each level would take a gigabyte here; the walk takes a few megabytes.
  struct rusage children {};
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &children), 0);
  EXPECT_LT(children.ru_maxrss, 128 * 1024) << "kilobytes at most in a program this test ran";
  int changed = 0;
  int level = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i < kDepth && level >= 0; ++i) {
    const int next = openat(level, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(level);
    level = next;
    const int file = openat(level, "f", O_RDONLY | O_CLOEXEC);
    char value[16];
    const ssize_t size = fgetxattr(file, "user.DOSATTRIB", value, sizeof value);
    changed += size == 4 && std::string(value, 4) == "0x22";
    close(file);
  }
  close(level);
  EXPECT_EQ(changed, kDepth);
  // Too deep for a removal by path.
  EXPECT_EQ(std::system(("rm -rf '" + root + "/d'").c_str()), 0);
}

// The walk held one open directory a level: under the usual limit of 1,024 open files a tree 1,100
// levels deep (its paths within PATH_MAX) was cut after 1,019 levels with a line, never reaching its
// leaf. It holds a bounded number now, and comes back to the levels it let go.
TEST_F(FlagmodTest, DeepTreeUnderTheOpenFileLimitReachesItsLeaf) {
  constexpr size_t kDepth = 1100;
  const std::vector<std::string> names(kDepth, "d");
  Chain(names, [&](size_t level) {
    return level + 1 == kDepth ? std::vector<std::string>{"leaf.txt"} : std::vector<std::string>{"g"};
  });
  // The usual limit, and one that a walk holding a directory a level would exhaust in 60 levels.
  const struct {
    const char* limit;
    const char* change;
    const char* stored;
  } cases[] = {{"--nofile=1024", "+H", "0x22"}, {"--nofile=64", "+S", "0x26"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    RunOptions options;
    options.arguments = {c.limit, test_support::ProgramPath("flagmod"), "*.*", "/S", "/Q", c.change};
    options.workingDirectory = root;
    const auto result = RunProgram("/usr/bin/prlimit", options);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, "");
    EXPECT_EQ(StoredAtDepth(names, "leaf.txt"), c.stored);
    // Every level's file, the ones the walk came back to after letting their directories go included.
    for (size_t depth : {1u, 2u, 500u, 1099u})
      EXPECT_EQ(StoredAtDepth(std::vector<std::string>(names.begin(), names.begin() + depth), "g"), c.stored) << depth;
  }
  EXPECT_EQ(std::system(("rm -rf '" + root + "/d'").c_str()), 0);
}

// A directory that the walk let go deep below it is moved away and a link to the outside put in its
// place, while the walk is held 40 levels down. Coming back, the walk finds the directory it left
// through the level below it, wherever it is now; where that way no longer leads to it, the way down
// by name meets the link, which is never followed: that level gets a line and the walk goes on.
TEST_F(FlagmodTest, DirectorySwappedForALinkWhileLetGoIsNotFollowed) {
  if (!CanTrace()) GTEST_SKIP() << "strace cannot trace here";
  constexpr size_t kDepth = 40;
  std::vector<std::string> names;
  for (size_t i = 1; i <= kDepth; ++i) names.push_back("l" + std::to_string(i));
  const auto fileOf = [](size_t level) { return std::vector<std::string>{"z" + std::to_string(level + 1)}; };
  Chain(names, fileOf);
  fs::create_directories(root + "/outside");
  for (const char* name : {"z2", "l3/z3"}) File(std::string("outside/") + name);
  // Where the walk opens the deepest directory: held there.
  FlagmodTraced({"-e", "trace=openat"}, {"l1", "/S", "/Q"});
  const std::vector<std::string> opens = TracedCalls("openat");
  size_t deepest = 0;
  while (deepest < opens.size() && opens[deepest].find("\"l40\"") == std::string::npos) ++deepest;
  ASSERT_LT(deepest, opens.size());
  std::string above = root;
  for (size_t i = 0; i + 1 < kDepth; ++i) above += "/" + names[i];
  const int watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, above.c_str(), IN_OPEN), 0);
  std::thread swapper([&] {
    struct pollfd ready = {watch, POLLIN, 0};
    char event[4096];
    if (poll(&ready, 1, 20000) != 1 || read(watch, event, sizeof event) <= 0) return;
    // l3 leaves l2, l2 leaves l1, and a link to the outside takes l2's name.
    rename((root + "/l1/l2/l3").c_str(), (root + "/moved3").c_str());
    rename((root + "/l1/l2").c_str(), (root + "/moved2").c_str());
    fs::create_directory_symlink("../outside", root + "/l1/l2");
  });
  const auto result = FlagmodTraced(
      {"-e", "trace=openat", "-e", "inject=openat:delay_enter=3000000:when=" + std::to_string(deepest + 1)},
      {"l1", "/S", "/Q", "+H"});
  swapper.join();
  close(watch);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.transcript, "l1/l2/*.*: couldnt get attributes\n");
  EXPECT_EQ(Stored("outside/z2"), "(none)");
  EXPECT_EQ(Stored("outside/l3/z3"), "(none)");
  // l2's own file is not reached (its way back is gone); l3's and all below it are, and l1's.
  EXPECT_EQ(Stored("moved2/z2"), "(none)");
  EXPECT_EQ(Stored("moved3/z3"), "0x22");
  EXPECT_EQ(Stored("l1/z1"), "0x22");
  std::vector<std::string> rest(names.begin() + 3, names.end());
  rest.insert(rest.begin(), "moved3");
  EXPECT_EQ(StoredAtDepth(rest, "z40"), "0x22");
}

// In a shared sticky folder (as /tmp is), root's walk followed a link that another user planted and
// changed a root file outside the folder. A link there is followed only where the system's rule for
// such folders lets the user follow it: its owner is the user or the folder's owner. Whether the
// system itself applies that rule (fs.protected_symlinks) makes no difference.
TEST_F(FlagmodTest, LinkPlantedInAStickyFolderIsNotFollowed) {
  if (const std::string why = test_support::WhyNoOrdinaryUser(); !why.empty()) GTEST_SKIP() << why;
  chmod(root.c_str(), 0755);
  File("secret");
  File("own");
  File("theirs");
  File("open");
  Directory("pub");
  Directory("shared");
  Directory("plain");
  ASSERT_EQ(chmod((root + "/pub").c_str(), 01777), 0);
  ASSERT_EQ(chmod((root + "/shared").c_str(), 01777), 0);
  ASSERT_EQ(chown((root + "/shared").c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod((root + "/plain").c_str(), 0777), 0);
  // The other user plants links: in root's sticky folder, in their own, and in one that is not sticky.
  const struct {
    const char* link;
    const char* target;
  } planted[] = {{"pub/evil", "../secret"}, {"shared/theirs", "../theirs"}, {"plain/open", "../open"}};
  for (const auto& p : planted) {
    RunOptions options;
    options.arguments = {"--reuid=65534", "--regid=65534", "--clear-groups", "/bin/ln", "-s", p.target, p.link};
    options.workingDirectory = root;
    if (RunProgram("/usr/bin/setpriv", options).exitCode != 0) GTEST_SKIP() << "setpriv cannot run as user 65534 here";
  }
  fs::create_symlink("../own", root + "/pub/mine");
  const struct {
    const char* pattern;
    std::vector<std::string> lines;
  } cases[] = {
      {"pub/*", {"PUB/evil: couldnt get attributes", "_h___a PUB/mine"}},
      {"pub/evil", {"PUB/evil: couldnt get attributes"}},
      {"shared/*", {"_h___a SHARED/theirs"}},
      {"plain/*", {"_h___a PLAIN/open"}},
  };
  for (const auto& c : cases) ExpectWalk({c.pattern, "+H"}, c.lines);
  EXPECT_EQ(Stored("secret"), "(none)");
  EXPECT_EQ(Mode("secret"), 0644u);
  EXPECT_EQ(Stored("own"), "0x22");
  EXPECT_EQ(Stored("theirs"), "0x22");
  EXPECT_EQ(Stored("open"), "0x22");
}

// The rule holds for every link on the way to the names a pattern matches: with the kernel's own rule
// off, another user's link in a sticky folder to a folder of root's led root's run into it.
TEST_F(FlagmodTest, LinkOnTheWayThroughAStickyFolderIsNotFollowed) {
  const test_support::KernelLinkRuleOff kernelRule;
  if (!kernelRule.Off()) GTEST_SKIP() << "fs.protected_symlinks cannot be set here";
  File("victim/f");
  Directory("pub");
  ASSERT_EQ(chmod((root + "/pub").c_str(), 01777), 0);
  Link("pub/build", root + "/victim");
  ASSERT_EQ(lchown((root + "/pub/build").c_str(), 65534, 65534), 0);
  for (const std::string& pattern : {std::string("pub/build/*.*"), "C:" + root + "/PUB/BUILD/*.*"}) {
    SCOPED_TRACE(pattern);
    const auto result = Flagmod({pattern, "+H"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, "Error: No matching files found\n" + kInstructionsTranscript);
  }
  EXPECT_EQ(Stored("victim/f"), "(none)");
  // The link of the folder's owner is followed.
  ASSERT_EQ(lchown((root + "/pub/build").c_str(), 0, 0), 0);
  ExpectWalk({"pub/build/*.*", "+H"}, {"_h___a PUB/BUILD/f"});
  EXPECT_EQ(Stored("victim/f"), "0x22");
}

// On FAT through fusefat, which keeps no mode and no extended attribute and gives no way to the FAT
// entries' own attribute bits: the walk lists every entry with what it can read, and each change is
// refused with its code, the walk going on.
TEST_F(FlagmodTest, FatThroughFusefatListsAndRefusesEachChange) {
  const std::string image = root + "/fat.img";
  Directory("fat");
  std::ofstream(image).close();
  fs::resize_file(image, 4 << 20);
  if (std::system(("mkfs.vfat '" + image + "' >/dev/null 2>&1").c_str()) != 0) GTEST_SKIP() << "mkfs.vfat is missing";
  if (!Mount("fusefat -o rw+ '" + image + "' >/dev/null", "fat")) GTEST_SKIP() << "fusefat cannot mount here";
  File("fat/one.txt");
  File("fat/sub/two.txt");
  ExpectWalk({"fat/*.*", "/S", "/D"}, {"_____a FAT/one.txt", "____d_ FAT/sub", "_____a FAT/sub/two.txt"});
  ExpectWalk({"fat/*.*", "/S", "+H"}, {"5 couldnt set attributes", "5 couldnt set attributes"});
}

// A listing that failed was silent: at the top folder nothing was written and the exit code was 0;
// part-way through a folder its remaining entries were passed over, under /Q as well. Each gets the
// line a folder that cannot be searched gets, and what the listing gave before it is still walked.
TEST_F(FlagmodTest, ListingThatFailsGetsALine) {
  if (!CanTrace()) GTEST_SKIP() << "strace cannot trace here";
  constexpr int kFiles = 3000;
  std::vector<std::string> files;
  for (int i = 0; i < kFiles; ++i) files.push_back("f" + std::to_string(10000 + i));
  Chain({"many"}, [&](size_t) { return files; });
  // The calls that read the folder in a run that fails nowhere: the walk's own listing is the last,
  // each listing ending with a read that gives nothing.
  const auto countChanged = [&] {
    int changed = 0;
    for (const std::string& name : files) changed += Stored("many/" + name) != "(none)";
    return changed;
  };
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"many/*", "/Q", "+H"}, std::vector<std::string>{"many", "/S", "/Q", "+H"}}) {
    FlagmodTraced({"-e", "trace=getdents64"}, arguments);
    const std::vector<std::string> reads = TracedCalls("getdents64");
    ASSERT_GE(reads.size(), 3u);
    ASSERT_NE(reads.back().find("= 0"), std::string::npos);
    size_t first = reads.size() - 1;
    while (first > 0 && reads[first - 1].find("= 0") == std::string::npos) --first;
    ASSERT_GE(reads.size() - first, 3u) << "the folder is read in one piece";
    // The folder named exactly is listed as it is named; a pattern, upper-cased.
    const std::string line =
        arguments[1] == "/S" ? "many/*.*: couldnt get attributes\n" : "MANY/*: couldnt get attributes\n";
    for (size_t failing : {first, first + 1}) {
      SCOPED_TRACE(::testing::PrintToString(arguments) + " failing read " + std::to_string(failing - first + 1));
      for (const std::string& name : files) removexattr((root + "/many/" + name).c_str(), "user.DOSATTRIB");
      const auto result = FlagmodTraced(
          {"-e", "trace=getdents64", "-e", "inject=getdents64:error=EIO:when=" + std::to_string(failing + 1)},
          arguments);
      EXPECT_EQ(result.exitCode, 0);
      EXPECT_EQ(result.standardOutput, "");
      EXPECT_EQ(result.transcript, line);
      const int changed = countChanged();
      if (failing == first) {
        EXPECT_EQ(changed, 0);
      } else {
        EXPECT_GT(changed, 0);
        EXPECT_LT(changed, kFiles);
      }
    }
  }
}

// A change read each stored value twice and wrote it through the file's path in /proc (a walk of four
// names a file); on ramfs, which keeps no values and whose statx tells nothing of the immutable flag,
// every file was asked for both. Each value is now read once and written through the descriptor of
// the file that was read, and what a mount cannot do is asked once.
TEST_F(FlagmodTest, EachStoredValueIsReadOnceAndAMountAskedOnceWhatItCannotDo) {
  if (!CanTrace()) GTEST_SKIP() << "strace cannot trace here";
  const std::vector<std::string> reads = {"getxattr", "lgetxattr", "fgetxattr", "getxattrat", "syscall_0x1d0"};
  const std::vector<std::string> writes = {"setxattr", "lsetxattr", "fsetxattr", "setxattrat", "syscall_0x1cf"};
  constexpr size_t kFiles = 20;
  for (size_t i = 0; i < kFiles; ++i) File("many/f" + std::to_string(10 + i));
  for (const char* change : {"+H", "-H"}) {
    SCOPED_TRACE(change);
    const auto result = FlagmodTraced({}, {"many/*.*", change, "/Q"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, "");
    // The top level's "." and ".." are read as well.
    EXPECT_EQ(CountTraced(reads), kFiles + 2);
    EXPECT_EQ(CountTraced(writes), kFiles);
    EXPECT_EQ(traced.find("/proc/self/fd/"), std::string::npos);
    EXPECT_EQ(Stored("many/f15"), change[0] == '+' ? "0x22" : "0x20");
  }
  Directory("ram");
  if (!Mount("mount -t ramfs ramfs", "ram")) GTEST_SKIP() << "ramfs cannot be mounted here";
  for (size_t i = 0; i < kFiles; ++i) File("ram/f" + std::to_string(10 + i));
  const auto result = FlagmodTraced({}, {"ram/*.*", "+A", "/Q"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.transcript, "");
  // "." is the mount's top, which answers for it; ".." is another mount.
  EXPECT_EQ(CountTraced(reads), 2u);
  size_t flagsAsked = 0;
  for (const std::string& call : TracedCalls("ioctl")) flagsAsked += call.find("FS_IOC_GETFLAGS") != std::string::npos;
  EXPECT_EQ(flagsAsked, 1u);
}

// A pattern was looked for as a name in every letter case, its folder read twice on a miss, then the
// folder was searched twice (once to check the file specification): "*.*" read the current folder
// five times. Each folder is read once a walk; a name that exists as typed is looked up, not listed.
TEST_F(FlagmodTest, EachFolderIsListedOnceAWalk) {
  if (!CanTrace()) GTEST_SKIP() << "strace cannot trace here";
  File("many/f1");
  File("many/f2");
  File("many/sub/g1");
  const struct {
    std::vector<std::string> arguments;
    size_t listings;
    std::vector<std::string> lines;
  } cases[] = {
      {{"many/*.*", "/S"}, 2, {"_____a MANY/f1", "_____a MANY/f2", "_____a MANY/sub/g1"}},
      {{"*.*"}, 1, {"_h___a .trace"}},
      {{"many/f1"}, 0, {"_____a MANY/f1"}},
      // The folder's name in another case is found in the folder above, read once.
      {{"MANY/F2"}, 2, {"_____a MANY/f2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const auto result = FlagmodTraced({"-e", "trace=getdents64"}, c.arguments);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, Lines(c.lines));
    // Each listing ends with a read that gives nothing.
    size_t listings = 0;
    for (const std::string& call : TracedCalls("getdents64")) listings += call.find("= 0") != std::string::npos;
    EXPECT_EQ(listings, c.listings);
  }
}

// Where each request waits long, the walk reads the entries of a folder ahead, several at a time.
// strace holds every statx for 300 microseconds (as a network share would), which the walk measures
// and reads ahead from its next folder on, on threads of its own; the lines and the tree it leaves
// are the same byte for byte as those of a walk that reads one entry at a time.
TEST_F(FlagmodTest, WalkThatReadsAheadListsAndChangesExactlyAsOneThatDoesNot) {
  if (!CanTrace()) GTEST_SKIP() << "strace cannot trace here";
  const auto makeTree = [&] {
    fs::remove_all(root + "/tree");
    for (const char* folder : {"tree/a", "tree/a/deep", "tree/b", "tree/c"})
      for (int i = 0; i < 30; ++i) File(std::string(folder) + "/f" + std::to_string(100 + i * 7 % 30));
    File("tree/a/.hidden");
    File("tree/b/READONLY.TXT", 0444);
    File("tree/c/samba");
    Store("tree/c/samba", std::string("\0\0\3\0\3\0\0\0\1\0\0\0\x02\0\0\0", 16) + std::string(36, 'Z'));
    fs::create_symlink("../a/f101", root + "/tree/b/link");
  };
  // Every entry below tree: its path, mode and stored value.
  const auto treeState = [&] {
    std::string state;
    for (const auto& entry : fs::recursive_directory_iterator(root + "/tree")) {
      const std::string path = entry.path().string();
      struct stat facts {};
      EXPECT_EQ(lstat(path.c_str(), &facts), 0);
      char value[256];
      const ssize_t size = lgetxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value);
      state += path.substr(root.size()) + " " + std::to_string(facts.st_mode & 07777) + " " +
               (size < 0 ? "-" : std::string(value, static_cast<size_t>(size))) + "\n";
    }
    return state;
  };
  const std::vector<std::string> slowCalls = {"-f", "-e", "trace=statx", "-e", "inject=statx:delay_exit=300"};
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"tree/*.*", "/S"}, std::vector<std::string>{"tree", "/S", "/D", "+H", "-A", "+R"}}) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    makeTree();
    const auto oneAtATime = Flagmod(arguments);
    const std::string leftOneAtATime = treeState();
    makeTree();
    const auto readingAhead = FlagmodTraced(slowCalls, arguments);
    EXPECT_EQ(readingAhead.exitCode, 0);
    EXPECT_EQ(readingAhead.standardOutput, "");
    EXPECT_EQ(readingAhead.transcript, oneAtATime.transcript);
    EXPECT_EQ(oneAtATime.exitCode, 0);
    EXPECT_EQ(oneAtATime.standardOutput, "");
    EXPECT_EQ(treeState(), leftOneAtATime);
    EXPECT_GT(std::count(oneAtATime.transcript.begin(), oneAtATime.transcript.end(), '\n'), 120);
    // The statx calls came from more than one thread.
    std::set<std::string> threads;
    std::istringstream lines(traced);
    for (std::string line; std::getline(lines, line);)
      if (line.find(" statx(") != std::string::npos) threads.insert(line.substr(0, line.find(' ')));
    EXPECT_GT(threads.size(), 1u);
  }
}

}  // namespace
