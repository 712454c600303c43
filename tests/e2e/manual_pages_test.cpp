// The manual pages: each one passes mandoc's lint at its style level, names the suite and its
// version, warns of the Linux pitfalls (the same words on every page) and refers to the suite's own
// page, and a program's synopsis is the usage line the program itself prints, so a page never
// documents a command line the program no longer has. Installed, man and apropos find every page.
// The examples that promise a result are run as the page writes them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temporary_tree.h"

namespace {

using test_support::RunOptions;
using test_support::RunProgram;

const char* const kPrograms[] = {"chapdir", "dayclock", "ebctext",  "exitset",
                                 "flagmod", "revlines", "timegate", "vidkind"};

// The suite's own page, beside the programs'.
const char* const kSuitePage = "dosutils.7";

// A program's page, or a page given with its section (dosutils.7).
std::string ManualPage(const std::string& page) {
  return std::string(DOSUTILS_SOURCE_DIR) + "/man/" + page + (page.find('.') == std::string::npos ? ".1" : "");
}

std::string Source(const std::string& program) {
  std::ifstream in(ManualPage(program), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines of the first literal display after the text given, as the shell gets them (roff's \e is
// a backslash).
std::string Example(const std::string& program, const std::string& caption) {
  const std::string page = Source(program);
  const size_t at = page.find(caption);
  if (at == std::string::npos) return "";
  const size_t start = page.find(".Bd -literal", at);
  const size_t body = page.find('\n', start) + 1;
  std::string text = page.substr(body, page.find("\n.Ed\n", body) + 1 - body);
  for (size_t escape; (escape = text.find("\\e")) != std::string::npos;) text.replace(escape, 2, "\\");
  return text;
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

// The part of a page from its heading to the next section's.
std::string Section(const std::string& page, const std::string& heading) {
  const size_t start = page.find("\n.Sh " + heading + "\n");
  if (start == std::string::npos) return "";
  return page.substr(start + 1, page.find("\n.Sh ", start + 1) - start);
}

TEST(ManualPages, EachPassesStyleLintNamesTheSuiteAndHasTheSameCaveats) {
  // The suite's pages are found where the pages refer to each other, as once they are installed.
  const std::string manuals = std::filesystem::temp_directory_path() / ("suite-manuals-" + std::to_string(getpid()));
  std::filesystem::create_directories(manuals + "/man1");
  std::filesystem::create_directories(manuals + "/man7");
  std::vector<std::string> pages(std::begin(kPrograms), std::end(kPrograms));
  pages.emplace_back(kSuitePage);
  for (const std::string& page : pages) {
    const std::string name = page.find('.') == std::string::npos ? page + ".1" : page;
    std::filesystem::copy_file(ManualPage(page), manuals + "/man" + name.substr(name.size() - 1) + "/" + name,
                               std::filesystem::copy_options::overwrite_existing);
  }
  RunOptions version;
  version.arguments = {"--version"};
  const auto shown = RunProgram("exitset", version);
  ASSERT_EQ(shown.exitCode, 0);
  // "exitset (dosutils) 1.0.0": the suite and its version, as .Os names them.
  std::string os = shown.standardOutput.substr(shown.standardOutput.find('(') + 1);
  os.erase(os.find(')'), 1);
  os.erase(os.find('\r'));
  const std::string caveats = Section(Source(kSuitePage), "CAVEATS");
  ASSERT_NE(caveats.find("timegate T18:00"), std::string::npos) << caveats;
  for (const std::string& page : pages) {
    SCOPED_TRACE(page);
    RunOptions lint;
    lint.arguments = {"-T", "lint", "-W", "style", ManualPage(page)};
    lint.environment = {{"MANPATH", manuals + ":/usr/share/man"}};
    const auto linted = RunProgram("/usr/bin/mandoc", lint);
    // A database of the system's pages older than the pages themselves is the machine's, not a page's.
    std::istringstream lines(linted.standardOutput + linted.transcript);
    std::string reported;
    for (std::string line; std::getline(lines, line);)
      if (line.find("outdated mandoc.db") == std::string::npos) reported += line + "\n";
    EXPECT_EQ(reported, "");

    const std::string source = Source(page);
    EXPECT_NE(source.find("\n.Os " + os + "\n"), std::string::npos) << os;
    EXPECT_EQ(Section(source, "CAVEATS"), caveats);
    const std::string seeAlso = Section(source, "SEE ALSO");
    if (page == kSuitePage) {
      for (const char* program : kPrograms)
        EXPECT_NE(seeAlso.find(std::string(".Xr ") + program + " 1"), std::string::npos) << program;
    } else {
      EXPECT_NE(seeAlso.find("\n.Xr dosutils 7\n"), std::string::npos) << seeAlso;
    }
  }
  std::filesystem::remove_all(manuals);
}

// Installed as a user installs the build, every page is where man looks for it, and once man's
// index of that tree is made, apropos finds the suite by its name.
TEST(ManualPages, InstalledPagesAreFoundByManAndApropos) {
  for (const char* tool : {"/usr/bin/man", "/usr/bin/mandb", "/usr/bin/apropos"})
    if (!std::filesystem::exists(tool)) GTEST_SKIP() << tool << " is missing: man-db is not installed";
  char pattern[] = "/tmp/suite-install-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string prefix = pattern;
  const std::string manuals = prefix + "/share/man";
  RunOptions install;
  install.arguments = {"--install", DOSUTILS_BINARY_DIR, "--prefix", prefix};
  const auto installed = RunProgram(DOSUTILS_CMAKE, install);
  EXPECT_EQ(installed.exitCode, 0);
  EXPECT_NE(installed.standardOutput.find("man7/dosutils.7.gz"), std::string::npos) << installed.standardOutput;
  EXPECT_EQ(installed.transcript, "");

  std::vector<std::pair<std::string, std::string>> pages{{"7", "dosutils"}};
  for (const char* program : kPrograms) pages.emplace_back("1", program);
  for (const auto& [section, name] : pages) {
    SCOPED_TRACE(name);
    RunOptions where;
    where.arguments = {"-w", "-M", manuals, name};
    const auto found = RunProgram("/usr/bin/man", where);
    EXPECT_EQ(found.exitCode, 0);
    EXPECT_EQ(found.standardOutput, manuals + "/man" + section + "/" + name + "." + section + ".gz\n");
    EXPECT_EQ(found.transcript, "");
  }

  // The index of the installed tree alone, made with no configuration of the machine's.
  const std::string configuration = prefix + "/man_db.conf";
  std::ofstream(configuration).close();
  RunOptions index;
  index.arguments = {"-C", configuration, "-q", "-u", "-c", manuals};
  const auto indexed = RunProgram("/usr/bin/mandb", index);
  EXPECT_EQ(indexed.exitCode, 0);
  EXPECT_EQ(indexed.standardOutput, "");
  EXPECT_EQ(indexed.transcript, "");
  RunOptions apropos;
  apropos.arguments = {"-M", manuals, "dosutils"};
  apropos.environment = {{"COLUMNS", "200"}};
  const auto looked = RunProgram("/usr/bin/apropos", apropos);
  EXPECT_EQ(looked.exitCode, 0);
  EXPECT_EQ(looked.standardOutput,
            "dosutils (7)         - the Pelko utilities, eight DOS-style programs for scripts and terminals\n");
  EXPECT_EQ(looked.transcript, "");
  std::filesystem::remove_all(prefix);
}

class ManualExamples : public test_support::TemporaryTree {
 protected:
  // Runs a page's example in the shell, in the tree, with the suite's programs and a job of the
  // tree's bin/ on the path.
  test_support::RunResult RunExample(const std::string& example, const std::string& clock = "") {
    WriteFile("bin/nightly-job", "#!/bin/sh\necho ran >>\"$0.log\"\n", 0755);
    RunOptions options;
    options.arguments = {"-c", example};
    options.workingDirectory = root;
    options.environment = {{"PATH", root + "/bin:" + DOSUTILS_BINARY_DIR + ":/usr/bin:/bin"}};
    if (!clock.empty()) options.frozenClock = clock;
    return RunProgram("/bin/sh", options);
  }
};

TEST_F(ManualExamples, TreeExampleHidesTheBackupFilesOfEveryDirectory) {
  const std::string example = Example("flagmod", "Hide the backup files of a tree");
  ASSERT_NE(example.find("flagmod"), std::string::npos) << example;
  WriteFile("A.BAK", "");
  WriteFile("keep.txt", "");
  WriteFile("SUB/deep.bak", "");
  WriteFile("SUB/DEEP/x.Bak", "");
  WriteFile("SUB/n.txt", "");
  const auto result = RunExample(example);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.transcript, "");
  RunOptions listing;
  listing.arguments = {"*.*", "/S"};
  listing.workingDirectory = root;
  const auto listed = RunProgram("flagmod", listing);
  EXPECT_EQ(listed.exitCode, 0);
  EXPECT_EQ(listed.standardOutput, "");
  EXPECT_EQ(listed.transcript,
            "_h___a A.BAK\n"
            "_h___a SUB/DEEP/x.Bak\n"
            "_h___a SUB/deep.bak\n"
            "_____a SUB/n.txt\n"
            "_____a bin/nightly-job\n"
            "_____a keep.txt\n");
}

TEST_F(ManualExamples, NightlyJobRunsAfterTheTimeAndNeverOnAMistypedArgument) {
  const std::string example = Example("timegate", "Run the nightly job");
  ASSERT_NE(example.find("T18:00"), std::string::npos) << example;
  std::string mistyped = example;
  mistyped.replace(mistyped.find("FRIDAY"), 6, "FRIDYA");
  const struct {
    std::string example;
    std::string clock;  // 25 December 2026 is a Friday
    bool runs;
  } cases[] = {
      {example, "2026-12-25 19:00:00.000", true},
      {example, "2026-12-25 17:00:00.000", false},
      {example, "2026-12-24 19:00:00.000", false},
      {mistyped, "2026-12-25 19:00:00.000", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clock + (c.example == example ? "" : ", mistyped"));
    std::filesystem::remove(root + "/bin/nightly-job.log");
    const auto result = RunExample(c.example, c.clock);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.transcript, "");
    EXPECT_EQ(std::filesystem::exists(root + "/bin/nightly-job.log"), c.runs);
  }
  // Without the guard the mistyped argument's exit code 1 is taken for a time that has passed.
  const auto unguarded = RunExample("timegate FRIDYA T18:00 2>/dev/null; echo $?", "2026-12-25 19:00:00.000");
  EXPECT_EQ(unguarded.exitCode, 0);
  EXPECT_EQ(unguarded.standardOutput, "1\n");
  EXPECT_EQ(unguarded.transcript, "");
}

TEST_F(ManualExamples, LogExampleTypesALogOfDosLinesLastFirstAndStopsWhenItCannotBeRead) {
  const std::string example = Example("revlines", "Show the newest entries first");
  ASSERT_NE(example.find("revlines events.log"), std::string::npos) << example;
  const auto instructions = RunProgram("revlines", RunOptions{});
  ASSERT_EQ(instructions.exitCode, 1);
  WriteFile("events.log", "first\r\nsecond\r\nthird\r\n");
  const auto typed = RunExample(example);
  EXPECT_EQ(typed.exitCode, 0);
  EXPECT_EQ(typed.standardOutput, "");
  EXPECT_EQ(typed.transcript, "");
  // Each line with its line end in front of it: the empty line after the last line end comes first.
  EXPECT_EQ(Contents("latest.txt"), "\r\n\r\nthird\r\nsecond\r\nfirst");

  std::filesystem::remove(root + "/events.log");
  const auto missing = RunExample(example);
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.standardOutput, "");
  EXPECT_EQ(missing.transcript,
            "Error: File not found - events.log\n" + instructions.transcript + "events.log not typed\n");
}

// An exit status is a result: the pitfall as the pages tell it, and their form that runs the job only
// once the time has passed, with or without set -e.
TEST_F(ManualExamples, ExitStatusCaveatRunsTheJobOnlyOnceTheTimeHasPassed) {
  const std::string example = Example("timegate", "Take the status with");
  ASSERT_NE(example.find("case $status in"), std::string::npos) << example;
  const std::string caveats = Section(Source("timegate"), "CAVEATS");
  ASSERT_NE(caveats.find(".Ql timegate T18:00 && nightly-job\n"), std::string::npos) << caveats;
  const std::string before = "2026-12-25 17:00:00.000", after = "2026-12-25 19:00:00.000";
  const struct {
    std::string script;
    std::string clock;
    int exitCode;
    std::string standardOutput;
    bool runs;
  } cases[] = {
      {example + "echo finished\n", after, 0, "finished\n", true},
      {example + "echo finished\n", before, 0, "finished\n", false},
      {"set -e\n" + example + "echo finished\n", after, 0, "finished\n", true},
      {"set -e\n" + example + "echo finished\n", before, 0, "finished\n", false},
      // The pitfalls: 0 is the time still to come, and set -e takes the 1 of a passed time for a failure.
      {"timegate T18:00 && nightly-job\n", before, 0, "", true},
      {"timegate T18:00 && nightly-job\n", after, 1, "", false},
      {"set -e\ntimegate T18:00\necho finished\n", after, 1, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script + " at " + c.clock);
    std::filesystem::remove(root + "/bin/nightly-job.log");
    const auto result = RunExample(c.script, c.clock);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.standardOutput, c.standardOutput);
    EXPECT_EQ(result.transcript, "");
    EXPECT_EQ(std::filesystem::exists(root + "/bin/nightly-job.log"), c.runs);
  }
}

// What the pages say revlines makes of a Unix text file and of a pipe, run as they write it.
TEST_F(ManualExamples, RevlinesCaveatsHoldAsWritten) {
  const std::string caveats = Section(Source("revlines"), "CAVEATS");
  const auto instructions = RunProgram("revlines", RunOptions{});
  ASSERT_EQ(instructions.exitCode, 1);
  WriteFile("events.log", "first\nsecond\nthird\n");
  const struct {
    std::string quoted;  // the page's words, as roff writes them
    std::string command;
    int exitCode;
    std::string standardOutput;
    std::string transcript;
  } cases[] = {
      {"", "revlines events.log", 0, "\r\nfirst\nsecond\nthird\n", ""},
      {"tac events.log | sed 's/$/\\er/'", "tac events.log | sed 's/$/\\r/'", 0, "third\r\nsecond\r\nfirst\r\n", ""},
      {"sed 's/$/\\er/' events.log >events.dos", "sed 's/$/\\r/' events.log >events.dos && revlines events.dos", 0,
       "\r\n\r\nthird\r\nsecond\r\nfirst", ""},
      {"cmd | revlines", "cat events.log | revlines", 1, "", instructions.transcript},
      {"revlines /dev/stdin", "cat events.log | revlines /dev/stdin", 1, "",
       "Error: Disk read error - /dev/stdin\n" + instructions.transcript},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    if (!c.quoted.empty()) {
      EXPECT_NE(caveats.find(".Ql " + c.quoted), std::string::npos) << c.quoted;
    }
    const auto result = RunExample(c.command);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.standardOutput, c.standardOutput);
    EXPECT_EQ(result.transcript, c.transcript);
  }
}

}  // namespace
