// flagmod and the other programs that keep DOS attributes in the same place: a real smbd serving a
// throwaway folder on the loopback address, read and changed through smbclient, and Wine's attrib
// where Wine is installed. For every attribute, a change made on one side is what the other side
// lists.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;
using test_support::RunOptions;
using test_support::RunProgram;
using test_support::RunResult;

constexpr int kDosBits = 0x27;  // read-only, hidden, system, archive
constexpr int kReadOnly = 0x01, kHidden = 0x02, kSystem = 0x04, kArchive = 0x20;

// A fresh folder under /tmp, removed with everything in it.
std::string MakeFolder(const char* prefix) {
  std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
  return mkdtemp(pattern.data()) != nullptr ? pattern : "";
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// What user.DOSATTRIB holds, or "(none)".
std::string Stored(const std::string& path) {
  char value[256];
  const ssize_t size = getxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value);
  return size < 0 ? "(none)" : std::string(value, static_cast<size_t>(size));
}

void Pause(long milliseconds) {
  const timespec wait{0, milliseconds * 1000000};
  nanosleep(&wait, nullptr);
}

std::string AttributeLetters(int bits) {
  const char kLetters[] = "rhsvda";
  std::string letters;
  for (int bit = 0; bit < 6; ++bit) letters += (bits >> bit & 1) ? kLetters[bit] : '_';
  return letters;
}

// Runs flagmod in folder and expects it to succeed with these lines on the console.
void ExpectFlagmod(const std::string& folder, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& lines) {
  SCOPED_TRACE("flagmod " + ::testing::PrintToString(arguments));
  RunOptions options;
  options.arguments = arguments;
  options.workingDirectory = folder;
  const RunResult result = RunProgram("flagmod", options);
  std::string transcript;
  for (const std::string& line : lines) transcript += line + "\n";
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.transcript, transcript);
}

// What flagmod lists for entries (files, or directories given with their bits 10h), in the order of
// their names: flagmod's listing of "* /D" must be exactly these lines.
void ExpectFlagmodLists(const std::string& folder, const std::map<std::string, int>& entries) {
  std::vector<std::string> lines;
  for (const auto& [name, bits] : entries) lines.push_back(AttributeLetters(bits) + " " + name);
  ExpectFlagmod(folder, {"*", "/D"}, lines);
}

// A throwaway smbd: its own configuration, state, lock, cache and private folders and one share,
// listening on 127.0.0.1 at a free port, in the foreground with its pid known. It runs in a session
// of its own, so that stopping it by its pid (the group it leads) ends its helpers too.
class SambaServer {
 public:
  // Starts the server; an empty text, or why it could not start.
  std::string Start() {
    if (access("/usr/sbin/smbd", X_OK) != 0 || access("/usr/bin/smbclient", X_OK) != 0)
      return "smbd or smbclient is not installed (scripts/install_dependencies.sh installs them)";
    if (geteuid() != 0) return "smbd needs root to serve files";
    root_ = MakeFolder("suite-smbd");
    if (root_.empty()) return "no temporary folder";
    for (const char* folder : {"share", "state", "lock", "cache", "pid", "private", "ncalrpc", "log"})
      fs::create_directory(root_ + "/" + folder);
    std::string why;
    // The free port found may be taken by someone else before smbd binds it: try another.
    for (int attempt = 0; attempt < 3; ++attempt) {
      port_ = FreePort();
      if (port_ == 0) return "no free port on 127.0.0.1";
      why = Launch();
      if (why.empty()) return "";
      Stop();
    }
    return why;
  }

  void Stop() {
    if (pid_ > 0) {
      kill(-pid_, SIGTERM);
      kill(pid_, SIGTERM);
      int status = 0;
      // smbd ends within moments of SIGTERM; one that does not is killed.
      for (int waited = 0; waitpid(pid_, &status, WNOHANG) == 0; ++waited) {
        if (waited == 100) {
          kill(-pid_, SIGKILL);
          kill(pid_, SIGKILL);
          waitpid(pid_, &status, 0);
          break;
        }
        Pause(50);
      }
      pid_ = -1;
    }
  }

  ~SambaServer() {
    Stop();
    if (!root_.empty()) fs::remove_all(root_);
  }

  std::string Share() const { return root_ + "/share"; }

  // smbclient's commands, run against the share; its standard output.
  std::string Client(const std::string& commands) {
    RunOptions options;
    options.arguments = {"-s",    root_ + "/smb.conf", "-N", "-p", std::to_string(port_), "//127.0.0.1/share", "-c",
                         commands};
    const RunResult result = RunProgram("/usr/bin/smbclient", options);
    EXPECT_EQ(result.exitCode, 0) << commands << "\n" << result.standardOutput << result.transcript;
    return result.standardOutput;
  }

  // The DOS attributes a Samba client sees for each name, and the creation time it shows.
  std::map<std::string, int> Attributes(const std::vector<std::string>& names,
                                        std::map<std::string, std::string>* creationTimes = nullptr) {
    std::string commands;
    for (const std::string& name : names) commands += "allinfo \"" + name + "\";";
    const std::string output = Client(commands);
    std::map<std::string, int> attributes;
    size_t at = 0;
    for (const std::string& name : names) {
      const size_t created = output.find("create_time:", at);
      const size_t line = output.find("attributes:", at);
      const size_t open = output.find('(', line);
      if (created == std::string::npos || line == std::string::npos || open == std::string::npos) {
        ADD_FAILURE() << "no attributes for " << name << " in\n" << output;
        break;
      }
      attributes[name] = std::stoi(output.substr(open + 1), nullptr, 16) & (kDosBits | 0x10);
      if (creationTimes != nullptr)
        (*creationTimes)[name] = output.substr(created, output.find('\n', created) - created);
      at = output.find('\n', line);
    }
    return attributes;
  }

 private:
  static sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
  }

  static int FreePort() {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    socklen_t size = sizeof address;
    int port = 0;
    if (bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0)
      port = ntohs(address.sin_port);
    close(probe);
    return port;
  }

  bool Accepts() const {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = Loopback(port_);
    const bool accepted = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    return accepted;
  }

  // Samba's defaults except where the server must stay to itself: no NetBIOS, loopback only, its
  // folders in the throwaway tree, guests allowed and acting as root on the share.
  void WriteConfiguration() const {
    std::string text = "[global]\n";
    for (const char* line : {"server role = standalone server", "interfaces = 127.0.0.1", "bind interfaces only = yes",
                             "disable netbios = yes", "map to guest = Bad User", "guest account = root",
                             "load printers = no", "printcap name = /dev/null", "disable spoolss = yes"})
      text += std::string("  ") + line + "\n";
    text += "  smb ports = " + std::to_string(port_) + "\n";
    for (const char* folder : {"state", "lock", "cache", "pid", "ncalrpc"})
      text += std::string("  ") + folder + " directory = " + root_ + "/" + folder + "\n";
    text += "  private dir = " + root_ + "/private\n";
    text += "  log file = " + root_ + "/log/%m.log\n";
    text += "[share]\n  path = " + Share() + "\n  guest ok = yes\n  read only = no\n  force user = root\n";
    WriteText(root_ + "/smb.conf", text);
  }

  // Starts smbd and waits until it takes connections; an empty text, or why it did not.
  std::string Launch() {
    WriteConfiguration();
    const std::string logPath = root_ + "/log/smbd.out";
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) return "fork failed";
    if (pid_ == 0) {
      // The server ends with the test even when the test is killed.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(127);
      const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int nothing = open("/dev/null", O_RDONLY);
      dup2(nothing, 0);
      dup2(log, 1);
      dup2(log, 2);
      const std::string configuration = root_ + "/smb.conf";
      execl("/usr/sbin/smbd", "smbd", "--foreground", "--debug-stdout", "--debuglevel=1", "-s", configuration.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    // Up to 30 s for a loaded machine; usually a fraction of a second.
    for (int waited = 0; waited < 600; ++waited) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        std::ifstream log(logPath);
        return "smbd ended at start: " + std::string(std::istreambuf_iterator<char>(log), {});
      }
      if (Accepts()) return "";
      Pause(50);
    }
    return "smbd did not take connections on 127.0.0.1:" + std::to_string(port_);
  }

  std::string root_;
  int port_ = 0;
  pid_t pid_ = -1;
};

class SambaClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = new SambaServer;
    whyNot = new std::string(server->Start());
  }
  static void TearDownTestSuite() {
    delete server;
    delete whyNot;
  }
  void SetUp() override {
    if (!whyNot->empty()) GTEST_SKIP() << *whyNot;
    share = server->Share();
  }

  void File(const std::string& name) { WriteText(share + "/" + name, "x"); }

  static SambaServer* server;
  static std::string* whyNot;
  std::string share;
};

SambaServer* SambaClientTest::server = nullptr;
std::string* SambaClientTest::whyNot = nullptr;

TEST_F(SambaClientTest, EveryAttributeChangedOnEitherSideIsSeenOnTheOther) {
  // flagmod changes, a Samba client reads: first each attribute on, then off again.
  const std::vector<std::string> mine = {"archive", "folder", "hidden", "readonly", "system"};
  for (const std::string& name : mine) File(name);
  fs::remove(share + "/folder");
  fs::create_directory(share + "/folder");
  const struct {
    const char* name;
    const char* on;
    const char* off;
    int bitsOn;
    int bitsOff;
  } changes[] = {
      {"archive", "-A", "+A", 0x00, kArchive},
      {"folder", "+R", "-R", 0x10 | kReadOnly, 0x10},
      {"hidden", "+H", "-H", kArchive | kHidden, kArchive},
      {"readonly", "+R", "-R", kArchive | kReadOnly, kArchive},
      {"system", "+S", "-S", kArchive | kSystem, kArchive},
  };
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on ? "set by flagmod" : "cleared by flagmod");
    std::map<std::string, int> expected;
    for (const auto& change : changes) {
      const int bits = on ? change.bitsOn : change.bitsOff;
      ExpectFlagmod(share, {change.name, on ? change.on : change.off, "/D"},
                    {AttributeLetters(bits) + " " + change.name});
      expected[change.name] = bits;
    }
    EXPECT_EQ(server->Attributes(mine), expected);
  }

  // A Samba client changes, flagmod reads: Samba writes its binary values, read-only in the value
  // only (its default "map readonly = no"), and the archive bit only where a client set it.
  const std::vector<std::string> theirs = {"sarchive", "sfolder", "shidden", "sreadonl", "ssystem"};
  for (const std::string& name : theirs) File(name);
  fs::remove(share + "/sfolder");
  fs::create_directory(share + "/sfolder");
  const struct {
    const char* name;
    char letter;
    int bits;
  } settings[] = {
      {"sarchive", 'a', kArchive},  {"sfolder", 'r', 0x10 | kReadOnly}, {"shidden", 'h', kHidden},
      {"sreadonl", 'r', kReadOnly}, {"ssystem", 's', kSystem},
  };
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on ? "set by a Samba client" : "cleared by a Samba client");
    std::string commands;
    std::map<std::string, int> expected;
    for (const auto& setting : settings) {
      commands += std::string("setmode ") + setting.name + " " + (on ? "+" : "-") + setting.letter + ";";
      expected[setting.name] = on ? setting.bits : setting.bits & 0x10;
    }
    server->Client(commands);
    EXPECT_EQ(server->Attributes(theirs), expected);
    // flagmod's own files of the first half are listed too, as they were left.
    for (const auto& change : changes) expected[change.name] = change.bitsOff;
    ExpectFlagmodLists(share, expected);
  }
  // Read-only that Samba kept in the value alone is cleared by flagmod as well.
  server->Client("setmode sreadonl +r");
  ExpectFlagmod(share, {"sreadonl", "-R"}, {"______ sreadonl"});
  EXPECT_EQ(server->Attributes({"sreadonl"}), (std::map<std::string, int>{{"sreadonl", 0x00}}));
}

TEST_F(SambaClientTest, FlagmodKeepsTheHiddenBitAndCreationTimeThatASambaClientSet) {
  // A change of a file whose value Samba wrote must not replace the value with flagmod's own,
  // which would lose hidden and the creation time Samba keeps in it.
  File("keep");
  server->Client("setmode keep +h");
  std::map<std::string, std::string> before, after;
  ASSERT_EQ(server->Attributes({"keep"}, &before), (std::map<std::string, int>{{"keep", kHidden}}));
  const std::string stored = Stored(share + "/keep");
  ExpectFlagmod(share, {"keep", "+S"}, {"_hs___ keep"});
  EXPECT_EQ(server->Attributes({"keep"}, &after), (std::map<std::string, int>{{"keep", kHidden | kSystem}}));
  EXPECT_EQ(after, before);
  // The same value, byte for byte, but for the attributes.
  std::string expected = stored;
  ASSERT_EQ(stored.substr(0, 13), std::string("\0\0\5\0\5\0\0\0\x11\0\0\0\x02", 13));
  expected[12] = kHidden | kSystem;
  EXPECT_EQ(Stored(share + "/keep"), expected);
}

// Wine in a throwaway prefix, its server ended with the suite.
class WineAttribTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    whyNot = new std::string;
    if (access("/usr/bin/wine", X_OK) != 0 || access("/usr/bin/wineserver", X_OK) != 0) {
      *whyNot = "Wine is not installed (the Windows build installs it)";
      return;
    }
    prefix = new std::string(MakeFolder("suite-wine"));
    // One server for every run, ended with the suite. The first run makes the prefix and starts Wine's
    // own services, which stay with the server: their output goes nowhere, so that they never hold
    // a later run's pipes open.
    Detached("exec /usr/bin/wineserver -p");
    Detached("exec /usr/bin/wine cmd /c echo ready");
    const RunResult made = Wine({"cmd", "/c", "echo", "ready"});
    if (made.exitCode != 0 || made.standardOutput.find("ready") == std::string::npos)
      *whyNot = "Wine does not start here: " + made.transcript;
  }
  static void TearDownTestSuite() {
    if (prefix != nullptr) {
      Detached("exec /usr/bin/wineserver -k");
      fs::remove_all(*prefix);
    }
    delete prefix;
    delete whyNot;
    prefix = nullptr;
  }
  void SetUp() override {
    if (!whyNot->empty()) GTEST_SKIP() << *whyNot;
    folder = MakeFolder("suite-wine-files");
    ASSERT_FALSE(folder.empty());
  }
  void TearDown() override {
    if (!folder.empty()) fs::remove_all(folder);
  }

  static std::vector<std::pair<std::string, std::string>> Environment() {
    return {{"WINEPREFIX", *prefix}, {"WINEDEBUG", "-all"}, {"WINEDLLOVERRIDES", "mscoree,mshtml="}};
  }
  // A shell command line run with Wine's environment and its output dropped.
  static void Detached(const std::string& command) {
    RunOptions options;
    options.arguments = {"-c", command + " >/dev/null 2>&1"};
    options.environment = Environment();
    options.unsetEnvironment = {"DISPLAY"};
    options.timeoutMilliseconds = 120000;
    RunProgram("/bin/sh", options);
  }
  static RunResult Wine(std::vector<std::string> arguments) {
    RunOptions options;
    options.arguments = std::move(arguments);
    options.environment = Environment();
    options.unsetEnvironment = {"DISPLAY"};
    options.timeoutMilliseconds = 120000;
    return RunProgram("/usr/bin/wine", options);
  }
  // A host path as Wine names it: drive Z: is the root.
  std::string WinePath(const std::string& name) const {
    std::string path = "Z:" + folder + "/" + name;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
  }
  // attrib's commands, joined into one cmd run; its standard output.
  std::string Attrib(const std::vector<std::string>& commands) {
    std::string line;
    for (const std::string& command : commands) line += (line.empty() ? "" : " & ") + command;
    const RunResult result = Wine({"cmd", "/c", line});
    EXPECT_EQ(result.exitCode, 0) << line << "\n" << result.transcript;
    return result.standardOutput;
  }
  // Read-only, hidden and system as attrib lists them for each name.
  std::map<std::string, int> Attributes(const std::vector<std::string>& names) {
    std::vector<std::string> commands;
    for (const std::string& name : names) commands.push_back("attrib " + WinePath(name));
    const std::string output = Attrib(commands);
    std::map<std::string, int> attributes;
    for (const std::string& name : names) {
      const size_t at = output.find(WinePath(name));
      if (at == std::string::npos) {
        ADD_FAILURE() << "attrib did not list " << name << " in\n" << output;
        continue;
      }
      const std::string letters = output.substr(output.rfind('\n', at) + 1, at - output.rfind('\n', at) - 1);
      attributes[name] = (letters.find('R') != std::string::npos ? kReadOnly : 0) |
                         (letters.find('H') != std::string::npos ? kHidden : 0) |
                         (letters.find('S') != std::string::npos ? kSystem : 0);
    }
    return attributes;
  }

  static std::string* prefix;
  static std::string* whyNot;
  std::string folder;
};

std::string* WineAttribTest::prefix = nullptr;
std::string* WineAttribTest::whyNot = nullptr;

TEST_F(WineAttribTest, HiddenSystemAndReadOnlyChangedOnEitherSideAreSeenOnTheOther) {
  // Archive is left out: Wine lists it on every file and cannot clear it.
  const std::vector<std::string> names = {"hidden", "readonly", "system"};
  const struct {
    const char* name;
    char letter;
    int bit;
  } attributes[] = {{"hidden", 'H', kHidden}, {"readonly", 'R', kReadOnly}, {"system", 'S', kSystem}};
  for (const std::string& name : names) WriteText(folder + "/" + name, "x");
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on ? "set by flagmod" : "cleared by flagmod");
    std::map<std::string, int> expected;
    for (const auto& attribute : attributes) {
      const int bits = kArchive | (on ? attribute.bit : 0);
      ExpectFlagmod(folder, {attribute.name, std::string(on ? "+" : "-") + attribute.letter},
                    {AttributeLetters(bits) + " " + attribute.name});
      expected[attribute.name] = on ? attribute.bit : 0;
    }
    EXPECT_EQ(Attributes(names), expected);
  }
  // Wine's attrib takes one switch per run; it stores hidden and system without archive, and
  // read-only as the write bits.
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on ? "set by Wine" : "cleared by Wine");
    std::vector<std::string> commands;
    std::map<std::string, int> expected;
    for (const auto& attribute : attributes) {
      commands.push_back(std::string("attrib ") + (on ? "+" : "-") + attribute.letter + " " + WinePath(attribute.name));
      expected[attribute.name] = on ? attribute.bit : 0;
    }
    Attrib(commands);
    EXPECT_EQ(Attributes(names), expected);
    std::map<std::string, int> listed;
    for (const auto& attribute : attributes)
      listed[attribute.name] = on ? attribute.bit | (attribute.bit == kReadOnly ? kArchive : 0) : kArchive;
    ExpectFlagmodLists(folder, listed);
  }
}

}  // namespace
