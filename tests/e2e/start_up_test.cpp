// What a program is started with: fd 0, 1 or 2 closed (no file it opens takes the closed number, so
// nothing it writes lands in a file, and a write to a closed standard handle fails the run with
// Runtime error 6), and a
// file size limit (the write past it is reported, not a silent death).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/pty_screen.h"
#include "support/run_program.h"
#include "support/temporary_tree.h"

namespace {

class StartUp : public test_support::TemporaryTree {
 protected:
  std::map<std::string, std::string> Contents() {
    std::map<std::string, std::string> contents;
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream data;
      data << in.rdbuf();
      contents[entry.path().filename()] = data.str();
    }
    return contents;
  }
};

TEST_F(StartUp, NoFileTakesAClosedStandardHandle) {
  WriteFile("p.txt", "one\r\ntwo\r\n");
  WriteFile("doc", "\xc1\xc2\x25");
  WriteFile("DEF_VP.INF", std::string(1532, 'd'));
  WriteFile("vp.inf", std::string(1532, 'v'));
  struct Case {
    std::vector<std::string> command;
    int atTerminal[3];  // exit code with fd 0, 1, 2 closed
    int withoutTerminal[3];
    std::string transcript;  // without a terminal, with fd 2 open
  };
  // Without a terminal the console is standard error, so a program that writes there fails without it.
  // A write to a closed handle fails as one to an invalid handle (6), not as a write error (101).
  const Case cases[] = {
      {{"revlines", "p.txt"}, {0, 6, 0}, {0, 6, 0}, ""},
      {{"chapdir", root + "/"}, {0, 0, 0}, {0, 0, 0}, ""},
      {{"flagmod", "p.txt", "/D"}, {0, 0, 0}, {0, 0, 6}, "_____a p.txt\n"},
      {{"ebctext", "doc"}, {0, 0, 0}, {0, 0, 6}, "3\n"},
  };
  for (const Case& c : cases) {
    for (int fd = 0; fd < 3; ++fd) {
      SCOPED_TRACE(c.command[0] + " with fd " + std::to_string(fd) + " closed");
      std::vector<std::string> arguments = {
          "-c", "exec " + std::to_string(fd) + (fd == 0 ? "<&-" : ">&-") + "; exec \"$0\" \"$@\"",
          test_support::ProgramPath(c.command[0])};
      arguments.insert(arguments.end(), c.command.begin() + 1, c.command.end());
      auto before = Contents();
      if (c.command[0] == "chapdir") before.erase("vp.inf");

      test_support::PtySession session;
      test_support::PtyOptions options;
      options.arguments = arguments;
      options.workingDirectory = root;
      ASSERT_TRUE(session.Start("/bin/sh", options));
      ASSERT_TRUE(session.WaitForExit(10000));
      EXPECT_EQ(session.ExitCode(), c.atTerminal[fd]) << session.ScreenText();

      test_support::RunOptions run;
      run.arguments = arguments;
      run.workingDirectory = root;
      const auto result = test_support::RunProgram("/bin/sh", run);
      EXPECT_EQ(result.exitCode, c.withoutTerminal[fd]);
      EXPECT_EQ(result.standardOutput, fd == 1 || c.command[0] != "revlines" ? "" : "\r\n\r\ntwo\r\none");
      EXPECT_EQ(result.transcript, fd == 2 ? "" : result.exitCode == 6 ? "Runtime error 6\n" : c.transcript);

      auto after = Contents();
      if (c.command[0] == "chapdir") after.erase("vp.inf");
      EXPECT_EQ(after, before);
    }
  }
}

TEST_F(StartUp, FileSizeLimitIsAWriteErrorWithNothingLeftBehind) {
  WriteFile("big", std::string(5000, 'x'));
  WriteFile("DEF_VP.INF", std::string(1532, 'd'));
  WriteFile("vp.inf", std::string(1532, 'v'));
  const std::vector<std::string> commands[] = {{"revlines", "big"}, {"chapdir", root + "/"}};
  for (const auto& command : commands) {
    SCOPED_TRACE(command[0]);
    std::vector<std::string> arguments = {"-c", "ulimit -f 1; exec \"$0\" \"$@\" >out",
                                          test_support::ProgramPath(command[0])};
    arguments.insert(arguments.end(), command.begin() + 1, command.end());
    const auto before = Contents();
    test_support::RunOptions run;
    run.arguments = arguments;
    run.workingDirectory = root;
    const auto result = test_support::RunProgram("/bin/sh", run);
    EXPECT_EQ(result.exitCode, 101);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, "Runtime error 101\n");
    auto after = Contents();
    // What revlines typed up to the limit stays; chapdir leaves the old vp.inf and no temporary file.
    if (command[0] == "revlines") {
      EXPECT_EQ(after.at("out"), "\r\n" + std::string(510, 'x'));
    }
    after.erase("out");
    auto expected = before;
    expected.erase("out");
    EXPECT_EQ(after, expected);
  }
}

}  // namespace
