// The colour count read from compiled terminfo entries in both formats: present, absent, cancelled,
// and entries cut short or not terminfo at all; and whether an entry describes a terminal that can
// move its cursor and erase.
#include "common/platform/posix/terminfo.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/platform/posix/terminal_facts.h"
#include "support/memory_system.h"

namespace {

// A compiled entry: the header, names (an odd length, so the numbers need their padding byte), one
// boolean, the numbers, each 2 or 4 bytes little-endian, and string capabilities, each an offset into
// the table of their values or -1 (absent) or -2 (cancelled). Each value is "x", but the erase to the
// line end (6), which is the ANSI one, as an ANSI terminal's entry gives it.
std::string Entry(int magic, const std::vector<int64_t>& numbers, const std::vector<int>& strings = {}) {
  const size_t numberSize = magic == 01036 ? 4 : 2;
  const std::string names = "test|a test terminal";
  std::string entry;
  auto word = [&entry](int value) {
    entry += static_cast<char>(value & 0xFF);
    entry += static_cast<char>((value >> 8) & 0xFF);
  };
  word(magic);
  word(static_cast<int>(names.size() + 1));
  word(1);
  word(static_cast<int>(numbers.size()));
  const auto value = [](size_t index) { return std::string(index == 6 ? "\x1b[K" : "x") + '\0'; };
  int tableSize = 0;
  for (size_t index = 0; index < strings.size(); ++index)
    if (strings[index] >= 0) tableSize += static_cast<int>(value(index).size());
  word(static_cast<int>(strings.size()));
  word(tableSize);
  entry += names + '\0';
  entry += '\1';
  if (entry.size() % 2) entry += '\0';
  for (int64_t number : numbers)
    for (size_t byte = 0; byte < numberSize; ++byte) entry += static_cast<char>((number >> (8 * byte)) & 0xFF);
  int offset = 0;
  for (size_t index = 0; index < strings.size(); ++index) {
    word(strings[index] >= 0 ? offset : strings[index] & 0xFFFF);
    offset += strings[index] >= 0 ? static_cast<int>(value(index).size()) : 0;
  }
  for (size_t index = 0; index < strings.size(); ++index)
    if (strings[index] >= 0) entry += value(index);
  return entry;
}

// String capabilities: the given indexes present, every other one up to the largest absent.
std::vector<int> Strings(std::initializer_list<int> present, int cancelled = -1) {
  std::vector<int> strings(120, -1);
  for (int index : present) strings[static_cast<size_t>(index)] = 0;
  if (cancelled >= 0) strings[static_cast<size_t>(cancelled)] = -2;
  return strings;
}

std::vector<int64_t> WithColours(int64_t colours) {
  std::vector<int64_t> numbers(15, -1);
  numbers[0] = 80;
  numbers[13] = colours;
  return numbers;
}

TEST(TerminfoColours, CountOfEitherFormatAndNoneForWhatIsNotACount) {
  const struct {
    const char* what;
    std::string entry;
    int colours;
  } cases[] = {
      {"eight", Entry(0432, WithColours(8)), 8},
      {"256", Entry(0432, WithColours(256)), 256},
      {"extended", Entry(01036, WithColours(1 << 24)), 1 << 24},
      {"absent", Entry(0432, WithColours(-1)), -1},
      // A cancelled count once read as 65534 colours, a VGA.
      {"cancelled", Entry(0432, WithColours(-2)), -1},
      {"cancelled, extended", Entry(01036, WithColours(-2)), -1},
      {"fewer numbers", Entry(0432, std::vector<int64_t>(13, 1)), -1},
      {"cut short", Entry(0432, WithColours(8)).substr(0, 40), -1},
      {"not terminfo", std::string("\x1a\x02") + std::string(60, '\0'), -1},
      {"empty", "", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(platform::ColoursInTerminfoEntry(c.entry), c.colours);
  }
}

TEST(TerminfoPlain, TerminalWithoutCursorMotionOrEraseIsPlain) {
  // Indexes of the capabilities: erase to the line end 6, cursor address 10, right 17, up 19, right
  // by n 112, up by n 114.
  const struct {
    const char* what;
    std::string entry;
    bool plain;
  } cases[] = {
      {"address and erase", Entry(0432, WithColours(8), Strings({6, 10})), false},
      {"relative motions and erase", Entry(0432, WithColours(8), Strings({6, 19, 17})), false},
      {"motions by n and erase", Entry(01036, WithColours(8), Strings({6, 114, 112})), false},
      // As the dumb terminal and a line printer are described: a carriage return and a line feed.
      {"no motion, no erase", Entry(0432, WithColours(-1), Strings({})), true},
      {"no erase", Entry(0432, WithColours(8), Strings({10, 17, 19})), true},
      {"erase cancelled", Entry(0432, WithColours(8), Strings({10}, 6)), true},
      {"right but no up", Entry(0432, WithColours(8), Strings({6, 17})), true},
      {"no strings at all", Entry(0432, WithColours(8)), true},
      {"strings cut off", Entry(0432, WithColours(8), Strings({6, 10})).substr(0, 60), true},
      {"not terminfo", std::string("\x1a\x02") + std::string(60, '\0'), false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(platform::TerminfoEntryIsPlain(c.entry), c.plain);
  }
}

// The console's drawing and colours decided from the environment and the terminal's description,
// found where the terminal library looks: the decision is the policy's, so it runs on the machine
// held in memory as on the running system.
TEST(TerminalDecision, TypeDescriptionAndEnvironmentDecideDrawingAndColours) {
  const std::string colour256 = Entry(0432, WithColours(256), Strings({6, 10}));
  const std::string printer = Entry(0432, WithColours(-1), Strings({}));
  // Entries whose erase is not the ANSI one (a VT52's): with the one-step motions (up 19, down 11,
  // right 17, left 14) and the erase below (7), or with a cursor address (10) alone.
  const auto ownErase = [](std::string entry) {
    return entry.replace(entry.find("\x1b[K"), 3, std::string("\x1bK\0", 3));
  };
  const std::string ownSteps = ownErase(Entry(0432, WithColours(-1), Strings({6, 7, 11, 14, 17, 19})));
  const std::string ownAddress = ownErase(Entry(0432, WithColours(-1), Strings({6, 7, 10})));
  const struct {
    const char* what;
    std::map<std::string, std::string> environment;
    std::string entryPath;  // where the description is, or empty
    std::string entry;
    bool machineDisplay;
    bool plainText, noColour;
    int colours;
  } cases[] = {
      {"no TERM", {}, "", "", false, true, true, 0},
      {"dumb", {{"TERM", "dumb"}}, "", "", false, true, true, 0},
      {"described", {{"TERM", "xt"}}, "/usr/share/terminfo/x/xt", colour256, false, false, false, 256},
      {"NO_COLOR", {{"TERM", "xt"}, {"NO_COLOR", "1"}}, "/usr/share/terminfo/x/xt", colour256, false, false, true, 256},
      {"empty NO_COLOR",
       {{"TERM", "xt"}, {"NO_COLOR", ""}},
       "/usr/share/terminfo/x/xt",
       colour256,
       false,
       false,
       false,
       256},
      {"printer", {{"TERM", "lp"}}, "/usr/share/terminfo/l/lp", printer, false, true, true, 0},
      {"own sequences", {{"TERM", "vt"}}, "/usr/share/terminfo/v/vt", ownSteps, false, false, false, 0},
      {"own address only", {{"TERM", "vt"}}, "/usr/share/terminfo/v/vt", ownAddress, false, true, true, 0},
      {"truecolor",
       {{"TERM", "xt"}, {"COLORTERM", "truecolor"}},
       "/usr/share/terminfo/x/xt",
       colour256,
       false,
       false,
       false,
       1 << 24},
      {"undescribed machine display", {{"TERM", "linux"}}, "", "", true, false, false, 8},
      {"own TERMINFO first", {{"TERM", "xt"}, {"TERMINFO", "/own"}}, "/own/x/xt", colour256, false, false, false, 256},
      {"TERMINFO_DIRS", {{"TERM", "xt"}, {"TERMINFO_DIRS", "/a:/b"}}, "/b/x/xt", colour256, false, false, false, 256},
      {"a name with a slash", {{"TERM", "../xt"}}, "", "", false, false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::MemorySystem system;
    system.environment = c.environment;
    if (!c.entryPath.empty()) {
      system.AddDirectory(c.entryPath.substr(0, c.entryPath.find_last_of('/')));
      system.AddFile(c.entryPath, c.entry);
    }
    platform::ConsoleFacts facts;
    facts.isTerminal = true;
    facts.isMachineDisplay = c.machineDisplay;
    platform::posix::DecideTerminal(system, facts);
    EXPECT_EQ(facts.plainText, c.plainText);
    EXPECT_EQ(facts.noColour, c.noColour);
    EXPECT_EQ(facts.colours, c.colours);
  }
}

}  // namespace
