// revlines as a process: typed bytes on standard output (a pipe and a file), the instructions and
// error reports in the transcript with nothing typed, a full disk, a closed pipe, and names found
// whatever their letter case.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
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
    "      ╓" + Repeated("─", 65) + "╖\n" +
    "      ║ Revlines (v1.3 1/12/92) Copyright (c) 1992, Pelko Software Ltd. ║\n" + "      ╙" + Repeated("─", 65) +
    "╜\n" +
    "\n"
    "                          Usage: revlines [file] [/!]\n"
    "\n"
    "Types the text file specified line by line backwards.\n"
    "/! - Display general program and Pelko information.\n";

class RevlinesRun : public test_support::TemporaryTree {
 protected:
  void File(const std::string& name, const std::string& data) { WriteFile(name, data); }
  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    return data.str();
  }
  test_support::RunResult Revlines(std::vector<std::string> arguments, RunOptions options = {}) {
    options.arguments = std::move(arguments);
    options.workingDirectory = root;
    return RunProgram("revlines", options);
  }
};

TEST_F(RevlinesRun, TypesTheFileBackwardsOnStandardOutput) {
  File("Sub/Notes.Txt", "A\r\nB\r\n");
  for (const char* name : {"Sub/Notes.Txt", "SUB\\NOTES.TXT", "c:sub/notes.txt"}) {
    SCOPED_TRACE(name);
    const auto result = Revlines({name});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "\r\n\r\nB\r\nA");
    EXPECT_EQ(result.transcript, "");
  }
}

TEST_F(RevlinesRun, RedirectedFileReceivesExactlyTheTypedBytes) {
  std::string data;
  for (int i = 0; i < 3000; ++i) data += "line " + std::to_string(i) + (i % 3 ? "\r\n" : i % 2 ? "\n" : "\r");
  File("big.txt", data);
  chmod((root + "/big.txt").c_str(), 0444);
  RunOptions options;
  options.standardOutputPath = root + "/out.txt";
  const auto result = Revlines({"big.txt"}, options);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.transcript, "");
  std::string expected;
  size_t end = data.size();
  for (size_t at = data.size() - 1; at > 0; --at)
    if (data[at] == '\r') expected += data.substr(at, end - at), end = at;
  expected += "\r\n" + data.substr(0, end);
  EXPECT_TRUE(Contents(root + "/out.txt") == expected);
}

TEST_F(RevlinesRun, InstructionsAndErrorReportsGoToTheScreenWithNothingTyped) {
  File("exists.txt", "x\r\n");
  const struct {
    std::vector<std::string> arguments;
    int exitCode;
    std::string transcript;
  } cases[] = {
      {{}, 1, kInstructionsTranscript},
      {{"exists.txt", "exists.txt"}, 1, "Error: Too many parameters\n" + kInstructionsTranscript},
      {{"!"}, 1, "Error: File not found - !\n" + kInstructionsTranscript},
      {{"NOTES.TXT"}, 1, "Error: File not found - NOTES.TXT\n" + kInstructionsTranscript},
      {{"NOWHERE\\NOTES.TXT"}, 1, "Error: Path not found - NOWHERE\\NOTES.TXT\n" + kInstructionsTranscript},
      {{"A:NOTES.TXT"}, 1, "Error: Invalid drive number - A:NOTES.TXT\n" + kInstructionsTranscript},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const auto result = Revlines(c.arguments);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, c.transcript);
  }
}

TEST_F(RevlinesRun, SlashExclamationMarkShowsGeneralInformation) {
  const auto result = Revlines({"/!"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.transcript.rfind("                            - GENERAL INFORMATION -\n\nThis program is one", 0),
            0u);
}

TEST_F(RevlinesRun, FullDiskEndsWithTheRunTimeErrorReport) {
  File("notes.txt", "A\r\nB");
  RunOptions options;
  options.standardOutputPath = "/dev/full";
  const auto result = Revlines({"notes.txt"}, options);
  EXPECT_EQ(result.exitCode, 101);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.transcript, "Runtime error 101\n");
}

// A pipe that a parent left non-blocking is full whenever its reader lags: the program waits for
// room instead of taking that for a write error, and the reader gets every byte.
TEST_F(RevlinesRun, NonBlockingPipeWithASlowReaderGetsEveryByte) {
  std::string data;
  for (int i = 0; i < 20000; ++i) data += "line " + std::to_string(i) + "\r\n";
  File("big.txt", data);
  RunOptions options;
  options.slowNonBlockingStandardOutput = true;
  const auto result = Revlines({"big.txt"}, options);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.transcript, "");
  ASSERT_EQ(result.standardOutput.size(), data.size() + 2);
  EXPECT_TRUE(result.standardOutput.starts_with("\r\n\r\nline 19999\r\nline 19998\r\n"));
  EXPECT_TRUE(result.standardOutput.ends_with("\r\nline 1\r\nline 0"));
}

// Also when the parent ignores SIGPIPE, as some servers and shells do: the program is a filter all the
// same, and a reader that has gone is no disk write error.
TEST_F(RevlinesRun, ClosedPipeEndsItQuietly) {
  File("notes.txt", std::string(200000, 'x') + "\r\nlast");
  for (const char* before : {"", "trap '' PIPE; "}) {
    SCOPED_TRACE(before);
    RunOptions options;
    options.arguments = {"-c", std::string(before) + "exec \"$0\" notes.txt", test_support::ProgramPath("revlines")};
    options.workingDirectory = root;
    options.closedStandardOutput = true;
    const auto result = RunProgram("/bin/sh", options);
    EXPECT_EQ(result.signal, SIGPIPE);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, "");
  }
}

TEST_F(RevlinesRun, ReadFailingAfterTheOpenIsADiskReadError) {
  // The loopback device's transmit queue opens, and its read fails with "no such file".
  const std::string path = "/sys/devices/virtual/net/lo/queues/tx-0/xps_cpus";
  const int fd = open(path.c_str(), O_RDONLY);
  char byte;
  const bool failsAsMissing = fd >= 0 && read(fd, &byte, 1) < 0 && errno == ENOENT;
  if (fd >= 0) close(fd);
  if (!failsAsMissing) GTEST_SKIP() << path << " does not fail its read with ENOENT here";
  const auto result = Revlines({path});
  EXPECT_EQ(result.exitCode, 100);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.transcript, "Runtime error 100\n");
}

// Inputs whose stated size is not what they hold: a sysfs file states 4096 bytes and holds a few, a
// pipe and a /proc file state none. Nothing that is not in the file is ever typed, and no such input
// passes for an empty one; /dev/null is the one that really is empty.
TEST_F(RevlinesRun, InputsWhoseSizeIsNotWhatTheyHold) {
  const std::string sysfs = "/sys/kernel/uevent_seqnum";
  const bool haveSysfs = fs::exists(sysfs) && fs::file_size(sysfs) > Contents(sysfs).size();
  const std::string notTyped = "Error: Disk read error - ";
  fs::create_symlink("/proc/self/status", root + "/st\ratus");
  const struct {
    std::string name;
    std::optional<std::string> input;
    int exitCode;
    std::string transcript;
  } cases[] = {
      {sysfs, std::nullopt, 100, "Runtime error 100\n"},
      {"/dev/stdin", "A\r\nB", 1, notTyped + "/dev/stdin\n" + kInstructionsTranscript},
      {"/proc/self/status", std::nullopt, 1, notTyped + "/proc/self/status\n" + kInstructionsTranscript},
      // A name's carriage return was sent raw, so the rest of the line overwrote its start.
      {"st\ratus", std::nullopt, 1, notTyped + "st♪atus\n" + kInstructionsTranscript},
      {"/dev/null", std::nullopt, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.name == sysfs && !haveSysfs) continue;
    RunOptions options;
    options.standardInput = c.input;
    const auto result = Revlines({c.name}, options);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, c.transcript);
  }
  if (!haveSysfs) GTEST_SKIP() << sysfs << " is missing or states its true size: the other inputs were checked";
}

// A FIFO never holds the open, which could wait for ever for a writer. One that no one writes is at
// its end and types as empty, as a closed pipe does; one that holds bytes cannot be typed from its end
// and is reported.
TEST_F(RevlinesRun, FifoNeverHoldsTheOpen) {
  ASSERT_EQ(mkfifo((root + "/fifo").c_str(), 0644), 0);
  RunOptions options;
  options.timeoutMilliseconds = 5000;
  auto result = Revlines({"fifo"}, options);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.transcript, "");
  const int writer = open((root + "/fifo").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "A\r\nB", 4), 4);
  result = Revlines({"fifo"}, options);
  close(writer);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.transcript, "Error: Disk read error - fifo\n" + kInstructionsTranscript);
}

}  // namespace
