// The manual pages: each one passes mandoc's lint, and its synopsis is the usage line the program
// itself prints, so a page never documents a command line the program no longer has.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.h"

namespace {

using test_support::RunOptions;
using test_support::RunProgram;

std::string ManualPage(const std::string& program) {
  return std::string(DOSUTILS_SOURCE_DIR) + "/man/" + program + ".1";
}

// The words of a text joined by single spaces.
std::string Words(const std::string& text) {
  std::string joined;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\t';
    if (blank && (joined.empty() || joined.back() == ' ')) continue;
    joined += blank ? ' ' : c;
  }
  if (!joined.empty() && joined.back() == ' ') joined.pop_back();
  return joined;
}

// The SYNOPSIS section of a page as mandoc renders it, without the overstrikes of bold and underline.
std::string RenderedSynopsis(const std::string& page) {
  RunOptions options;
  options.arguments = {"-T", "utf8", "-O", "width=400", page};
  const auto rendered = RunProgram("/usr/bin/mandoc", options);
  EXPECT_EQ(rendered.exitCode, 0) << rendered.transcript;
  std::string plain;
  for (char c : rendered.standardOutput) {
    if (c == '\b') {
      // Drop the character (or the last UTF-8 sequence) that the backspace strikes over.
      while (!plain.empty() && (static_cast<unsigned char>(plain.back()) & 0xC0) == 0x80) plain.pop_back();
      if (!plain.empty()) plain.pop_back();
      continue;
    }
    plain += c;
  }
  const size_t start = plain.find("\nSYNOPSIS\n");
  if (start == std::string::npos) return "";
  const size_t body = start + 10;
  const size_t end = plain.find("\n\n", plain.find_first_not_of(' ', body));
  return Words(plain.substr(body, end - body));
}

TEST(ManualPages, EachPassesLintAndItsSynopsisIsTheProgramsUsageLine) {
  const struct {
    std::string program;
    std::vector<std::string> instructions;  // the arguments that show the usage line
  } programs[] = {
      {"dayclock", {"?"}}, {"timegate", {}}, {"chapdir", {}}, {"vidkind", {}},
      {"revlines", {}},    {"flagmod", {}},  {"exitset", {}}, {"ebctext", {}},
  };
  for (const auto& p : programs) {
    SCOPED_TRACE(p.program);
    RunOptions lint;
    lint.arguments = {"-T", "lint", "-W", "warning", ManualPage(p.program)};
    const auto linted = RunProgram("/usr/bin/mandoc", lint);
    EXPECT_EQ(linted.exitCode, 0);
    EXPECT_EQ(linted.standardOutput + linted.transcript, "");

    RunOptions run;
    run.arguments = p.instructions;
    const auto shown = RunProgram(p.program, run);
    EXPECT_EQ(shown.exitCode, p.program == "vidkind" ? 0 : 1);
    EXPECT_EQ(shown.standardOutput, "");
    const size_t usage = shown.transcript.find("Usage: ");
    ASSERT_NE(usage, std::string::npos) << shown.transcript;
    const std::string usageLine = shown.transcript.substr(usage + 7, shown.transcript.find('\n', usage) - usage - 7);
    EXPECT_EQ(RenderedSynopsis(ManualPage(p.program)), Words(usageLine));
  }
}

}  // namespace
