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
// 8 MiB the run may have, one name far less. The program used to end with SIGABRT after the C++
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

}  // namespace
