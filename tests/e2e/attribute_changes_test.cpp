// How a change of DOS attributes holds up on the real system when something goes wrong part way: a
// signal while the owner's write bit is lifted, a mode change that fails after the value was written,
// no /proc, a stored value longer than a first read takes, and read-only kept in the value alone.
// strace holds or fails the system calls at the chosen moment; setpriv runs an ordinary user.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "support/repeated.h"
#include "support/run_program.h"
#include "support/temporary_tree.h"

namespace {

using test_support::Lines;
using test_support::ProgramPath;
using test_support::RunOptions;
using test_support::RunProgram;
using test_support::RunResult;

const std::vector<std::string> kAsOrdinaryUser = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                                  "--clear-groups"};

// The calls that change a mode or a value: by path, or through a descriptor of the file.
const std::string kChanges = "chmod,fchmod,setxattr,fsetxattr";

class AttributeChangeTest : public test_support::TemporaryTree {
 protected:
  void SetUp() override {
    TemporaryTree::SetUp();
    chmod(root.c_str(), 0755);
  }

  // What user.DOSATTRIB holds, whole, or "(none)".
  std::string Stored(const std::string& name) {
    std::string value(65536, '\0');
    const ssize_t size = getxattr((root + "/" + name).c_str(), "user.DOSATTRIB", value.data(), value.size());
    return size < 0 ? "(none)" : value.substr(0, static_cast<size_t>(size));
  }
  void Store(const std::string& name, const std::string& value) {
    ASSERT_EQ(setxattr((root + "/" + name).c_str(), "user.DOSATTRIB", value.data(), value.size(), 0), 0) << name;
  }
  mode_t Mode(const std::string& name) {
    struct stat facts {};
    EXPECT_EQ(stat((root + "/" + name).c_str(), &facts), 0) << name;
    return facts.st_mode & 07777;
  }

  // Runs the command line in the tree; program names without '/' are the suite's.
  RunResult Run(std::vector<std::string> command) {
    for (std::string& word : command)
      if (word == "flagmod" || word == "chapdir" || word == "revlines") word = ProgramPath(word);
    RunOptions options;
    options.arguments.assign(command.begin() + 1, command.end());
    options.workingDirectory = root;
    return RunProgram(command.front(), options);
  }

  // The command run under strace with these of its options; skips when strace cannot trace here.
  RunResult Traced(const std::vector<std::string>& straceOptions, const std::vector<std::string>& command) {
    std::vector<std::string> line = {"/usr/bin/strace", "-f", "-o", "/dev/null"};
    line.insert(line.end(), straceOptions.begin(), straceOptions.end());
    line.insert(line.end(), command.begin(), command.end());
    return Run(line);
  }
  bool StraceWorks() { return Run({"/usr/bin/strace", "-o", "/dev/null", "/bin/true"}).exitCode == 0; }
  bool OrdinaryUserWorks() {
    std::vector<std::string> line = kAsOrdinaryUser;
    line.push_back("/bin/true");
    return Run(line).exitCode == 0;
  }
  void OwnedByOrdinaryUser(const std::string& name) {
    ASSERT_EQ(lchown((root + "/" + name).c_str(), 65534, 65534), 0) << name;
  }
};

// An ordinary owner's change of a read-only file or folder lifts the owner's write bit for the write
// of the value. A signal that ended the program in that moment would leave the file writable.
// Read-only set on a file writes the value, then the mode: a signal between the two must not leave a
// writable file whose value says read-only. strace sends the signal at the chosen call; the program
// must end only once the entry is whole.
TEST_F(AttributeChangeTest, SignalPartWayThroughAChangeWaitsUntilTheEntryIsWhole) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
  if (!OrdinaryUserWorks()) GTEST_SKIP() << "setpriv cannot run a program as user 65534 here";
  // As the lift begins, and as the value is written while the write bit is lifted.
  const std::vector<const char*> lifted = {"chmod,fchmod:when=1", "setxattr,fsetxattr:when=2"};
  const struct {
    const char* name;
    bool isDirectory;
    mode_t mode;
    std::vector<std::string> arguments;
    std::vector<const char*> moments;
    mode_t modeAfter;    // once the change is whole
    const char* stored;  // the same
  } entries[] = {
      {"ro", false, 0444, {"ro", "+H"}, lifted, 0444, "0x23"},
      {"folder", true, 0555, {"folder", "+H", "/D"}, lifted, 0555, "0x2"},
      {"rw", false, 0644, {"rw", "+R"}, {"setxattr,fsetxattr:when=1"}, 0444, "0x21"},
  };
  const struct {
    const char* name;
    int number;
  } signals[] = {{"INT", SIGINT}, {"TERM", SIGTERM}, {"HUP", SIGHUP}};
  for (const auto& entry : entries) {
    for (const char* moment : entry.moments) {
      for (const auto& signal : signals) {
        SCOPED_TRACE(std::string(entry.name) + " " + moment + " SIG" + signal.name);
        if (entry.isDirectory)
          ASSERT_EQ(mkdir((root + "/" + entry.name).c_str(), entry.mode), 0);
        else
          WriteFile(entry.name, "x", entry.mode);
        chmod((root + "/" + entry.name).c_str(), entry.mode);
        OwnedByOrdinaryUser(entry.name);
        std::vector<std::string> command = kAsOrdinaryUser;
        command.push_back("flagmod");
        command.insert(command.end(), entry.arguments.begin(), entry.arguments.end());
        std::string injection = moment;
        injection.insert(injection.find(':'), std::string(":signal=") + signal.name);
        const RunResult result = Traced({"-e", "trace=" + kChanges, "-e", "inject=" + injection}, command);
        EXPECT_EQ(result.exitCode, -1);
        EXPECT_EQ(result.signal, signal.number);
        EXPECT_EQ(result.standardOutput, "");
        EXPECT_EQ(result.transcript, "");
        EXPECT_EQ(Mode(entry.name), entry.modeAfter);
        EXPECT_EQ(Stored(entry.name), entry.stored);
        std::filesystem::remove(root + "/" + entry.name);
      }
    }
  }
}

// A mode change that fails after the value was written must not leave the value: the file would be
// reported as failed yet keep the new attributes. A failed change leaves the entry as it was, and
// a later listing shows what is there. strace fails the chosen chmod with EIO.
TEST_F(AttributeChangeTest, FailedModeChangeLeavesTheEntryAsItWas) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
  if (!OrdinaryUserWorks()) GTEST_SKIP() << "setpriv cannot run a program as user 65534 here";
  // Samba's version 3 value with hidden set and a creation time, which must come back byte for byte.
  const std::string samba = std::string("\0\0\3\0\3\0\0\0\1\0\0\0\x02\0\0\0", 16) + std::string(36, '\x5a');
  const struct {
    const char* what;
    mode_t mode;
    std::string stored;  // "" for none
    bool asOwner;
    const char* change;
    const char* injection;
    const char* listed;
  } cases[] = {
      // Read-only set: the value first, then the mode, which fails.
      {"read-only set", 0644, "", false, "+R", "inject=chmod,fchmod:error=EIO:when=1", "_____a f"},
      {"read-only set over Samba's value", 0644, samba, false, "+R", "inject=chmod,fchmod:error=EIO:when=1",
       "_h____ f"},
      // Read-only cleared: the mode first, then the value, which fails: the mode is put back.
      {"read-only cleared", 0444, "0x23", false, "-R", "inject=setxattr,fsetxattr:error=EIO:when=1", "rh___a f"},
      // An owner's change of a read-only file whose mode is not put back at first after the lift.
      {"the lift's restore", 0444, "", true, "+H", "inject=chmod,fchmod:error=EIO:when=2", "r____a f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("f", "x", c.mode);
    if (!c.stored.empty()) Store("f", c.stored);
    std::vector<std::string> command;
    if (c.asOwner) {
      OwnedByOrdinaryUser("f");
      command = kAsOrdinaryUser;
    }
    command.insert(command.end(), {"flagmod", "f", c.change});
    const std::vector<std::string> injection = {"-e", "trace=" + kChanges, "-e", c.injection};
    const RunResult result = Traced(injection, command);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, "101 couldnt set attributes\n");
    EXPECT_EQ(Mode("f"), c.mode);
    EXPECT_EQ(Stored("f"), c.stored.empty() ? "(none)" : c.stored);
    const RunResult listing = Run({"flagmod", "f"});
    EXPECT_EQ(listing.exitCode, 0);
    EXPECT_EQ(listing.standardOutput, "");
    EXPECT_EQ(listing.transcript, Lines({c.listed}));
    std::filesystem::remove(root + "/f");
  }
}

// With /proc not mounted, every change of a walk's entry failed as "2 couldnt set attributes"
// (the change reached the file through /proc/self/fd), and a link's target was not found. It works
// without /proc, for the superuser and for an owner whose read-only file needs its write bit lifted,
// also on a kernel without getxattrat (Linux 6.13) and fchmodat2 (Linux 6.6), whose calls
// refuse_calls refuses: the lift then goes through a descriptor of the file itself.
TEST_F(AttributeChangeTest, ChangesWorkWithoutProc) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's runtime in the programs reads /proc and warns without it";
#endif
  const std::string withoutProc =
      "{ umount -l /proc || mount -t tmpfs none /proc; } 2>/dev/null && test ! -e /proc/self || exit 99";
  if (Run({"/usr/bin/unshare", "-m", "/bin/sh", "-c", withoutProc}).exitCode != 0)
    GTEST_SKIP() << "no mount namespace without /proc can be made here";
  if (!OrdinaryUserWorks()) GTEST_SKIP() << "setpriv cannot run a program as user 65534 here";
  if (Run({REFUSE_CALLS, "464", "/bin/true"}).exitCode != 0) GTEST_SKIP() << "no seccomp filter can be set here";
  const struct {
    const char* what;
    bool keepProc;
    const char* refused;  // system call numbers of x86-64 and arm64
  } kernels[] = {
      {"this kernel", false, ""},
      {"without getxattrat and fchmodat2", false, "464,452"},
      {"with /proc, without getxattrat", true, "464"},
  };
  for (const auto& kernel : kernels) {
    SCOPED_TRACE(kernel.what);
    WriteFile("a.txt", "x");
    WriteFile("ro.txt", "x", 0444);
    WriteFile("sub/b.txt", "x");
    WriteFile("mine/ro.txt", "x", 0444);
    chmod((root + "/mine").c_str(), 0555);
    OwnedByOrdinaryUser("mine");
    OwnedByOrdinaryUser("mine/ro.txt");
    const auto flagmod = [&](const std::string& user, const std::vector<std::string>& arguments) {
      std::vector<std::string> command;
      if (*kernel.refused != '\0') command = {REFUSE_CALLS, kernel.refused};
      const std::string line = (kernel.keepProc ? "" : withoutProc + "; ") + "exec " + user + " \"$0\" \"$@\"";
      command.insert(command.end(), {"/usr/bin/unshare", "-m", "/bin/sh", "-c", line, ProgramPath("flagmod")});
      command.insert(command.end(), arguments.begin(), arguments.end());
      return Run(command);
    };
    RunResult result = flagmod("", {"*.*", "/S", "+S"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, Lines({"__s__a a.txt", "r_s__a mine/ro.txt", "r_s__a ro.txt", "__s__a sub/b.txt"}));
    EXPECT_EQ(Stored("a.txt"), "0x24");
    EXPECT_EQ(Stored("ro.txt"), "0x25");
    EXPECT_EQ(Stored("sub/b.txt"), "0x24");
    EXPECT_EQ(Mode("ro.txt"), 0444u);

    result = flagmod("/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups", {"mine", "/D", "/S", "-S", "+H"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, Lines({"_h__d_ mine", "rh___a mine/ro.txt"}));
    EXPECT_EQ(Stored("mine/ro.txt"), "0x23");
    EXPECT_EQ(Stored("mine"), "0x2");
    EXPECT_EQ(Mode("mine"), 0555u);
    EXPECT_EQ(Mode("mine/ro.txt"), 0444u);

    // Without a value, hidden is judged on the name of what a chain of links finally names.
    WriteFile(".dotted", "x");
    ASSERT_EQ(symlink("../.dotted", (root + "/sub/inner").c_str()), 0);
    ASSERT_EQ(symlink("sub/inner", (root + "/shown").c_str()), 0);
    result = flagmod("", {"shown"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, "_h___a shown\n");
    for (const auto& made : std::filesystem::directory_iterator(root)) std::filesystem::remove_all(made.path());
  }
}

// A stored value longer than 256 bytes (Samba's version 2 with a long name, or a plain value padded
// with NUL bytes) was read as no value: listed with the bits of a file without one, and replaced with
// the plain form at the next change, losing what another system stored.
TEST_F(AttributeChangeTest, LongStoredValueIsReadAndKept) {
  // Version 2: the flags, the attributes (hidden), the fields of version 1 and a write time (52
  // bytes in all), then a name that ends in NUL.
  std::string fields(52, '\x11');
  fields.replace(0, 8, std::string("\0\0\0\0\x02\0\0\0", 8));
  const std::string samba = std::string("\0\0\2\0\2\0\0\0", 8) + fields + std::string(300, 'n') + '\0';
  std::string changed = samba;
  changed[12] = 0x06;
  const std::string padded = "0x22" + std::string(400, '\0');
  const struct {
    const char* what;
    std::string stored;
    const char* listed;
    const char* change;
    const char* changedListing;
    std::string storedAfter;
  } cases[] = {
      {"Samba's version 2", samba, "_h____ f", "+S", "_hs___ f", changed},
      {"plain, padded", padded, "_h___a f", "+S", "_hs__a f", "0x26"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("f", "x");
    Store("f", c.stored);
    RunResult result = Run({"flagmod", "f"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, Lines({c.listed}));
    EXPECT_EQ(Stored("f"), c.stored);
    result = Run({"flagmod", "f", c.change});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, Lines({c.changedListing}));
    EXPECT_EQ(Stored("f"), c.storedAfter);
    std::filesystem::remove(root + "/f");
  }
}

// Read-only kept in the value alone (01h, as a Samba client sets it, mode 644) was listed read-only
// by flagmod, yet chapdir rewrote such a VP.INF. Every program gives the same answer: chapdir refuses
// it as it refuses a file without write permission.
TEST_F(AttributeChangeTest, ReadOnlyInTheValueAloneIsReadOnlyToEveryProgram) {
  const RunResult instructions = Run({"chapdir"});
  ASSERT_EQ(instructions.exitCode, 1);
  const std::string record(1532, 'o');
  WriteFile("Ventura/DEF_VP.INF", std::string(1532, 'd'));
  for (const char* stored : {"0x21", "0x1"}) {
    SCOPED_TRACE(stored);
    WriteFile("Ventura/vp.inf", record);
    Store("Ventura/vp.inf", stored);
    RunResult result = Run({"flagmod", "Ventura/vp.inf"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, std::string(stored) == "0x21" ? "r____a VENTURA/vp.inf\n" : "r_____ VENTURA/vp.inf\n");
    result = Run({"chapdir", root + "/Ventura/"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, "Error: File access denied - " + root + "/Ventura/vp.inf\n" + instructions.transcript);
    EXPECT_EQ(Contents("Ventura/vp.inf"), record);
    EXPECT_EQ(Mode("Ventura/vp.inf"), 0644u);
  }
  // Cleared, it is written again.
  const RunResult cleared = Run({"flagmod", "Ventura/vp.inf", "-R"});
  EXPECT_EQ(cleared.transcript, "______ VENTURA/vp.inf\n");
  const RunResult result = Run({"chapdir", root + "/Ventura/"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_NE(Contents("Ventura/vp.inf"), record);
}

// The errno table through real failures of the programs: a read-only bind mount is write-protected
// (150: chapdir's "Unknown error code #150", flagmod's failure line), a file the user may not read
// is "File access denied" (5).
TEST_F(AttributeChangeTest, RealFailuresGiveTheirCodes) {
  const RunResult instructions = Run({"chapdir"});
  WriteFile("Ventura/DEF_VP.INF", std::string(1532, 'd'));
  WriteFile("Ventura/vp.inf", std::string(1532, 'o'));
  WriteFile("Ventura/note.txt", "x");
  std::filesystem::create_directories(root + "/ro");
  if (!Mount("mount --bind '" + root + "/Ventura'", "ro") || !Mount("mount -o remount,bind,ro", "ro"))
    GTEST_SKIP() << "bind mounts cannot be made here";
  RunResult result = Run({"chapdir", root + "/ro/"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.transcript, "Error: Unknown error code #150 - " + root + "/ro/vp.inf\n" + instructions.transcript);
  result = Run({"flagmod", "ro/note.txt", "+H"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.transcript, "150 couldnt set attributes\n");
  EXPECT_EQ(Contents("Ventura/vp.inf"), std::string(1532, 'o'));
  EXPECT_EQ(Stored("Ventura/note.txt"), "(none)");

  if (!OrdinaryUserWorks()) GTEST_SKIP() << "setpriv cannot run a program as user 65534 here";
  WriteFile("secret.txt", "x", 0600);
  std::vector<std::string> command = kAsOrdinaryUser;
  command.insert(command.end(), {"revlines", "secret.txt"});
  result = Run(command);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.transcript.substr(0, result.transcript.find('\n') + 1), "Error: File access denied - secret.txt\n");
}

}  // namespace
