// chapdir as a process over a real Ventura directory: the new VP.INF for the current directory,
// the old one replaced in its own letter case with its permissions and no file left behind, the
// failure lines, and the instructions.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
  std::string Contents(const std::string& name) {
    std::ifstream in(root + "/" + name, std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    return data.str();
  }
  std::vector<std::string> Names(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root + "/" + directory)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  test_support::RunResult Chapdir(std::vector<std::string> arguments) {
    RunOptions options;
    options.arguments = std::move(arguments);
    options.workingDirectory = root + "/work";
    return RunProgram("chapdir", options);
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
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{root + "/ventura/"}, "File access denied - " + root + "/ventura/vp.inf"},
      {{root + "/short/"}, "Disk read error - " + root + "/short/def_vp.inf"},
      {{root + "/Ventura"}, "File not found - " + root + "/Venturadef_vp.inf"},
      {{"!"}, "File not found - !def_vp.inf"},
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
}

TEST_F(ChapdirRun, NoArgumentShowsTheInstructions) {
  const auto result = Chapdir({});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.transcript, kInstructionsTranscript);
}

}  // namespace
