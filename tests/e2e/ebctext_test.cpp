// ebctext as a process: a document typed into the transcript, the usage and open-failure lines,
// and standard output left empty even when it is redirected to a file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temporary_tree.h"

namespace {

namespace fs = std::filesystem;
using test_support::RunOptions;
using test_support::RunProgram;
using namespace std::string_literals;

class EbctextRun : public test_support::TemporaryTree {
 protected:
  void File(const std::string& name, const std::string& data) { WriteFile(name, data); }
  test_support::RunResult Ebctext(std::vector<std::string> arguments, RunOptions options = {}) {
    options.arguments = std::move(arguments);
    options.workingDirectory = root;
    return RunProgram("ebctext", options);
  }
};

TEST_F(EbctextRun, DocumentIsTypedOnTheConsoleOnly) {
  // "Dear Ann," line end, "Thanks!" paragraph end, then a last line without an end.
  File("Letter.DW4", std::string(4096, '\0') + "\xC4\x85\x81\x99\x40\xC1\x95\x95\x6B\x15\x0D\x25"s +
                         "\xE3\x88\x81\x95\x92\xA2\x4F\x06\xC5\x95\x84"s);
  for (const std::string& output : {""s, root + "/out.txt"}) {
    SCOPED_TRACE(output);
    RunOptions options;
    options.standardOutputPath = output;
    const auto result = Ebctext({"LETTER.DW4"}, options);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, "4096\nDear Ann,\nThanks!\nEnd");
    if (!output.empty()) {
      EXPECT_EQ(fs::file_size(output), 0u);
    }
  }
}

TEST_F(EbctextRun, UsageAndOpenFailureLines) {
  File("a.dw4", "x");
  const std::string usage = "Usage: ebctext [file]\nTypes the Displaywrite 4 EBCDIC file specified.\n";
  const struct {
    std::vector<std::string> arguments;
    std::string transcript;
  } cases[] = {
      {{}, usage},
      {{"a.dw4", "b.dw4"}, usage},
      {{"!"}, "File not found - !\n"},
      {{"missing\\a.dw4"}, "Path not found - missing\\a.dw4\n"},
      {{"/nosuchfile.dw4"}, "File not found - /nosuchfile.dw4\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const auto result = Ebctext(c.arguments);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, c.transcript);
  }
}

TEST_F(EbctextRun, UnreadableConsoleEndsWithItsExitCode) {
  File("a.dw4", std::string(4097, '\xC1'));
  RunOptions options;
  options.arguments = {"-c", "cd \"$1\" && exec \"$0\" a.dw4 2>/dev/full", test_support::ProgramPath("ebctext"), root};
  const auto result = RunProgram("/bin/sh", options);
  EXPECT_EQ(result.exitCode, 101);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.transcript, "");
}

// The document ends where a read delivers nothing: a sysfs file, which states 4096 bytes and holds a
// few, ends after those (it must not spin for ever), and a pipe, which states none, is typed whole.
TEST_F(EbctextRun, InputsWhoseSizeIsNotWhatTheyHold) {
  RunOptions options;
  options.standardInput = std::string(4096, '\0') + "\xC8\x89\x15"s;
  auto result = Ebctext({"/dev/stdin"}, options);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.transcript, "4096\nHi\n");

  const std::string sysfs = "/sys/kernel/uevent_seqnum";
  std::ifstream in(sysfs, std::ios::binary);
  const std::string held((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!fs::exists(sysfs) || fs::file_size(sysfs) <= held.size())
    GTEST_SKIP() << sysfs << " is missing or states its true size";
  RunOptions bounded;
  bounded.timeoutMilliseconds = 5000;
  result = Ebctext({sysfs}, bounded);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.transcript, std::to_string(held.size()) + "\n");
}

// A FIFO whose writer has yet to write is waited for, as a pipe is: the open does not wait for a
// writer, but the reads wait for the document, which is then typed whole. The writer writes once the
// program is waiting in its read.
TEST_F(EbctextRun, FifoWhoseWriterIsLateIsWaitedFor) {
  ASSERT_EQ(mkfifo((root + "/doc.dw4").c_str(), 0644), 0);
  RunOptions options;
  options.arguments = {"-c",
                       "exec 3<>doc.dw4; \"$0\" doc.dw4 3>&- & p=$!; "
                       "while w=$(cat /proc/$p/wchan 2>/dev/null) && case $w in *pipe_read) false ;; esac &&"
                       " ! grep -qs '^State:.Z' /proc/$p/status; do :; done; "
                       "{ head -c 4096 /dev/zero; printf '\\310\\211\\025'; } >&3; exec 3>&-; wait $p",
                       test_support::ProgramPath("ebctext")};
  options.workingDirectory = root;
  const auto result = RunProgram("/bin/sh", options);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.transcript, "4096\nHi\n");
}

// A read that fails part way through the document ends the program with its code once every block
// read before it is shown, those gathered from a file's reads for the console included.
TEST_F(EbctextRun, FailedReadShowsEveryBlockReadBeforeIt) {
  RunOptions probe;
  probe.arguments = {"-o", "/dev/null", "/bin/true"};
  if (RunProgram("/usr/bin/strace", probe).exitCode != 0) GTEST_SKIP() << "strace does not run here";
  std::string document(4096, '\0');
  while (document.size() < 120000) document += "\xC8\x89\x15";
  File("doc.dw4", document);
  // The read to fail is the one of the document's second span (the file's reads go through a cache
  // of 48 KiB spans), counted among every pread64 of the run, the loader's included.
  const auto traced = [&](const std::string& injection) {
    RunOptions options;
    options.arguments = {"-o", root + "/trace.txt", "-e", "trace=pread64"};
    if (!injection.empty()) options.arguments.insert(options.arguments.end(), {"-e", injection});
    options.arguments.insert(options.arguments.end(), {test_support::ProgramPath("ebctext"), "doc.dw4"});
    options.workingDirectory = root;
    return RunProgram("/usr/bin/strace", options);
  };
  ASSERT_EQ(traced("").exitCode, 0);
  std::ifstream trace(root + "/trace.txt");
  int reads = 0;
  int failing = 0;
  for (std::string line; std::getline(trace, line) && failing == 0;)
    if (line.starts_with("pread64(")) {
      ++reads;
      if (line.find(", 49152) = ") != std::string::npos) failing = reads;
    }
  ASSERT_NE(failing, 0);
  const auto result = traced("inject=pread64:error=EIO:when=" + std::to_string(failing));
  EXPECT_EQ(result.exitCode, 100);
  EXPECT_EQ(result.standardOutput, "");
  std::string shown = "4096\n";
  // 45056 bytes of "Hi" lines after the lead block: 15018 whole lines and one without its end.
  for (int line = 0; line < 15019; ++line) shown += "Hi\n";
  EXPECT_EQ(result.transcript, shown + "Runtime error 100\n");
}

}  // namespace
