// Running out of memory, under a limit of the address space: the program ends through its own run-time
// error report (the heap overflow, 203), never through the C++ runtime's abort.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/run_program.h"
#include "support/temporary_tree.h"

namespace {

using test_support::RunOptions;
using test_support::RunProgram;

class OutOfMemoryRun : public test_support::TemporaryTree {};

// flagmod holds a folder's names to take them in order: 30,000 names of 240 bytes need more than the
// 8 MiB the run may have, one name far less. The program must not end with SIGABRT after the C++
// runtime's own message.
TEST_F(OutOfMemoryRun, EndsWithTheRunTimeErrorReport) {
#if defined(DOSUTILS_SANITIZED)
  GTEST_SKIP() << "a sanitized program reserves more address space than the limit allows";
#endif
  WriteFile("small/one.txt", "");
  std::filesystem::create_directories(root + "/large");
  for (int i = 0; i < 30000; ++i) std::ofstream(root + "/large/" + std::to_string(100000 + i) + std::string(234, 'x'));
  const struct {
    std::string folder;
    int exitCode;
    std::string transcript;
  } cases[] = {
      {"small", 0, "_____a one.txt\n"},
      {"large", 203, "Runtime error 203\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    RunOptions options;
    options.arguments = {"--as=8388608", test_support::ProgramPath("flagmod"), "*.*"};
    options.workingDirectory = root + "/" + c.folder;
    const auto result = RunProgram("/usr/bin/prlimit", options);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, c.transcript);
  }
}

// Memory that runs out while a program is being made, before its first line runs (its texts are
// strings): in a band just above the smallest limit under which the program loads at all, no program
// may end with SIGABRT after "terminate called without an active exception".
TEST_F(OutOfMemoryRun, RunningOutAtStartUpEndsWithTheReport) {
#if defined(DOSUTILS_SANITIZED)
  GTEST_SKIP() << "a sanitized program reserves more address space than the limit allows";
#endif
  // Each program shows its instructions (dayclock when asked with "?").
  for (const char* program :
       {"chapdir", "dayclock", "ebctext", "exitset", "flagmod", "revlines", "timegate", "vidkind"}) {
    SCOPED_TRACE(program);
    const auto run = [&](int64_t limit) {
      RunOptions options;
      options.arguments = {"--as=" + std::to_string(limit), test_support::ProgramPath(program)};
      if (std::string(program) == "dayclock") options.arguments.emplace_back("?");
      options.workingDirectory = root;
      return RunProgram("/usr/bin/prlimit", options);
    };
    // The smallest limit, to 8 KiB, under which the system's loader can start the program (127 below).
    int64_t low = 256 * 1024, high = 64 * 1024 * 1024;
    while (high - low > 8192) {
      const int64_t middle = (low + high) / 2 / 4096 * 4096;
      (run(middle).exitCode == 127 ? low : high) = middle;
    }
    int reports = 0;
    for (int64_t limit = high; limit < high + 384 * 1024; limit += 8192) {
      SCOPED_TRACE(limit);
      const auto result = run(limit);
      EXPECT_EQ(result.signal, 0);
      EXPECT_EQ(result.standardOutput, "");
      if (result.exitCode == 203) {
        ++reports;
        EXPECT_EQ(result.transcript, "Runtime error 203\n");
      } else {
        EXPECT_TRUE(result.exitCode == 1 || result.exitCode == 0 || result.exitCode == 127) << result.exitCode;
      }
    }
    EXPECT_GT(reports, 0);
  }
}

}  // namespace
