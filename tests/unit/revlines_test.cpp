// revlines in process: the typed bytes of the worked example and the edge cases, generated files
// against a plain in-memory reversal, the window's refills against a byte-by-byte model of it, the
// command line and its error reports, a failing standard output, and a file beyond 2 GiB.
#include "revlines/revlines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <string>

#include "common/platform/host.h"
#include "revlines/read_window.h"
#include "support/reversed_lines.h"
#include "unit/screen_fixture.h"

namespace {

using namespace std::string_literals;
using test_support::ReversedInMemory;

// The window walked one ByteAt per byte, the simple way: the number of refills the typing takes.
int ModelRefills(const std::string& data) {
  const auto size = static_cast<int64_t>(data.size());
  // An end below the start marks an empty window, so the first access counts as a refill whatever
  // its position.
  int64_t start = 0, end = -1;
  int refills = 0;
  auto byteAt = [&](int64_t position) {
    if (position < start || position > end) {
      // The window starts 2048 bytes below the missed position, which leaves bytes on both sides
      // for walking back and forward. It is cut at both ends of the file: a miss at 9999 in 10000
      // bytes loads 7951 to 9999, which is 2049 bytes.
      start = std::max<int64_t>(0, position - 2048);
      end = start + std::min<int64_t>(4096, size - start) - 1;
      ++refills;
    }
    return data[static_cast<size_t>(position)];
  };
  // An empty file needs no refill, and the scan below would otherwise start at position -1.
  if (size == 0) return 0;
  int64_t scan = size - 1, lineEnd = size - 1, lineStart = 0;
  do {
    while (scan > 0 && byteAt(scan) != '\r') --scan;
    // The scan stops on a carriage return or at position 0, whose byte it does not test. The line
    // therefore begins with its own carriage return, except that the first line begins with
    // whatever byte the file starts with.
    lineStart = scan;
    for (int64_t at = lineStart; at <= lineEnd; ++at) byteAt(at);
    // The next line up ends just below this carriage return. When lineStart is 0 both become -1,
    // but the loop ends before they are used.
    scan = lineEnd = lineStart - 1;
  } while (lineStart != 0);
  return refills;
}

class RevlinesTest : public test_support::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    host.AddDirectory("/texts");
    host.currentDirectory = "/texts";
  }
  void TearDown() override { platform::FileOpenMode = 2; }

  // Replaces input.txt and runs the program on it. The counters are zeroed after the file is
  // added, so they hold the program's own reads and seeks. Captured output is not cleared, so a
  // test that calls this in a loop has to clear it first.
  int Type(const std::string& data) {
    host.AddFile("/texts/input.txt", data);
    host.reads = host.seeks = 0;
    return RunProgram(revlines::kProgram, {"input.txt"});
  }
};

TEST_F(RevlinesTest, BannerIsSixtyThreeCharactersLong) {
  EXPECT_EQ(revlines::kProgram.texts.bannerText.size(), 63u);
  // A result of 0 from rfind with start position 0 means that the text begins with this prefix.
  EXPECT_EQ(revlines::kProgram.texts.bannerText.rfind("Revlines (v1.3 1/12/92) ", 0), 0u);
  EXPECT_EQ(revlines::kProgram.texts.usageLine, "Usage: revlines [file] [/!]");
}

TEST_F(RevlinesTest, ExampleAndEdgeCasesByteForByte) {
  // Lines are typed last to first, each with the carriage return before it, and the line at offset
  // 0 gets an added \r\n in front. So A\r\nB splits into \r\nB and A and gives \r\nB\r\nA. A lone
  // \n does not split a line, and a \r at offset 0 belongs to the first line, which is why \r\nA
  // gives \r\n\r\nA. An empty file types nothing, not even the added break.
  const struct {
    std::string file;
    std::string typed;
  } cases[] = {
      {"A\r\nB\r\n", "\r\n\r\nB\r\nA"},
      {"A\r\nB", "\r\nB\r\nA"},
      {"", ""},
      {"X", "\r\nX"},
      {"\r\n", "\r\n\r\n"},
      {"\r\nA", "\r\n\r\nA"},
      {"A\r", "\r\r\nA"},
      {"A\r\rB", "\rB\r\r\nA"},
      {"one\ntwo\nthree\n", "\r\none\ntwo\nthree\n"},
      {"\r", "\r\n\r"},
      {"a\0b\r\xff\x1b"s, "\r\xff\x1b\r\na\0b"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.file));
    host.standardOutput.clear();
    host.console.clear();
    EXPECT_EQ(Type(c.file), 0);
    EXPECT_EQ(host.standardOutput, c.typed);
    EXPECT_EQ(host.console, "");
  }
}

TEST_F(RevlinesTest, GeneratedFilesTypeAsTheirReversalInMemoryWithTheWindowsRefills) {
  // The fixed seed gives the same six files in each run, so a failure can be repeated.
  std::mt19937 random(1992);
  const char* const breaks[] = {"\r", "\n", "\r\n"};
  for (int file = 0; file < 6; ++file) {
    std::string data;
    while (data.size() < 60000) {
      // Mostly short lines, some longer than the window, now and then one that ends just at a window edge.
      const int kind = static_cast<int>(random() % 10);
      // The last choice fills up to one byte short of a multiple of 2048, so the break starts on
      // the last byte of a block. With 5000 bytes so far, 5000 % 2048 is 904, the length is 1143
      // and the break starts at 6143, which is 3 * 2048 - 1.
      size_t length = kind < 7 ? random() % 80 : kind < 9 ? 4000 + random() % 9000 : 2047 - data.size() % 2048;
      for (size_t i = 0; i < length; ++i) data += static_cast<char>('a' + random() % 26);
      data += breaks[random() % 3];
    }
    // Half of the files lose their last byte and so end in the middle of a line, or in a bare \r
    // where the break was \r\n.
    if (file % 2) data.pop_back();
    SCOPED_TRACE(file);
    host.standardOutput.clear();
    ASSERT_EQ(Type(data), 0);
    // Comparing inside EXPECT_TRUE keeps a failure from printing two texts of some 60000 bytes.
    EXPECT_TRUE(host.standardOutput == ReversedInMemory(data));
    // One refill costs one seek and one read, so both counters must equal the model's count.
    EXPECT_EQ(host.seeks, ModelRefills(data));
    EXPECT_EQ(host.reads, ModelRefills(data));
  }
}

TEST_F(RevlinesTest, LineOfTenThousandBytesRefillsFiveTimesBackAndThreeTimesForward) {
  // Back from 9999: windows from 7951, 5902, 3853, 1804 and 0; forward from 4096, 6144 and 8192.
  const std::string line(10000, 'x');
  EXPECT_EQ(Type(line), 0);
  EXPECT_TRUE(host.standardOutput == "\r\n" + line);
  // Going forward, the miss at 4096 loads 2048 to 6143, so each window brings only 2048 new bytes
  // and the next misses come at 6144 and 8192.
  EXPECT_EQ(host.seeks, 8);
  EXPECT_EQ(host.reads, 8);
  EXPECT_EQ(ModelRefills(line), 8);
}

TEST_F(RevlinesTest, CommandLineAndErrorReports) {
  // This file exists so that the case with two arguments can fail for their number alone and not
  // for a missing file.
  host.AddFile("/texts/exists.txt", "x");
  host.AddFile("/texts/Locked.TXT", "A\r\nB", 0444);
  // Only the exact argument /! shows the information screen; ! and /? are taken as file names and
  // reported as not found. The last case opens a read-only file under a name in another case and
  // must succeed without a word on the console.
  const struct {
    std::vector<std::string> arguments;
    int exitCode;
    std::string shown;  // a line of the transcript
    std::string typed;
  } cases[] = {
      {{}, 1, "                          Usage: revlines [file] [/!]", ""},
      {{"exists.txt", "more"}, 1, "Error: Too many parameters", ""},
      {{"/!"}, 0, "                            - GENERAL INFORMATION -", ""},
      {{"!"}, 1, "Error: File not found - !", ""},
      {{"1:x"}, 1, "Error: File not found - 1:x", ""},  // a digit is no drive letter
      {{"/?"}, 1, "Error: File not found - /?", ""},
      {{"NOWHERE\\NOTES.TXT"}, 1, "Error: Path not found - NOWHERE\\NOTES.TXT", ""},
      {{"locked.txt"}, 0, "", "\r\nB\r\nA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    host.console.clear();
    host.standardOutput.clear();
    host.events.clear();
    EXPECT_EQ(RunProgram(revlines::kProgram, c.arguments), c.exitCode);
    if (c.shown.empty()) {
      EXPECT_EQ(host.console, "");
    } else {
      // The added line end makes the expected text run to the end of its line, so a report with
      // something after it does not match.
      EXPECT_NE(host.console.find(c.shown + "\n"), std::string::npos) << host.console;
    }
    EXPECT_EQ(host.standardOutput, c.typed);
    // The tone must be the first event exactly when the expected line starts with Error. The usage
    // screen shown for a call without arguments also exits with 1 but must not start with a tone.
    EXPECT_EQ(!host.events.empty() && host.events[0] == "tone 900", c.shown.rfind("Error", 0) == 0);
  }
}

TEST_F(RevlinesTest, OpenFailureNamesTheFileAsTypedAndShowsTheInstructions) {
  EXPECT_EQ(RunProgram(revlines::kProgram, {"NOTES.TXT"}), 1);
  EXPECT_EQ(host.standardOutput, "");
  EXPECT_NE(host.console.find("Error: File not found - NOTES.TXT\n"), std::string::npos);
  EXPECT_NE(host.console.find("Usage: revlines [file] [/!]\n"), std::string::npos);
  EXPECT_NE(host.console.find("/! - Display general program and Pelko information."), std::string::npos);
}

TEST_F(RevlinesTest, FailingStandardOutputEndsWithTheRunTimeErrorReport) {
  host.standardOutputFails = true;
  EXPECT_EQ(Type("A\r\nB"), 101);
  // The whole console is compared, so a failure while typing must show this one line without the
  // banner and usage that a failed open shows.
  EXPECT_EQ(host.console, "Runtime error 101\n");
}

TEST_F(RevlinesTest, ReadFailingPartWayKeepsWhatWasTypedBeforeIt) {
  // The last line is typed, and the scan below it reaches 2951, before any window takes in the bad
  // byte at 1000.
  host.AddFile("/texts/input.txt", std::string(5000, 'a') + "\r" + std::string(5000, 'b'));
  // The next miss is at 2950 and asks for 902 to 4997, the first window that covers position 1000.
  // The run ends there, so nothing of the line above is typed.
  host.Find("/texts/input.txt")->unreadableAt = 1000;
  EXPECT_EQ(RunProgram(revlines::kProgram, {"input.txt"}), 100);
  EXPECT_TRUE(host.standardOutput == "\r" + std::string(5000, 'b')) << host.standardOutput.size();
  EXPECT_EQ(host.console, "Runtime error 100\n");
}

// A file that holds less than its size says (cut while it is typed, a sysfs file) never has bytes
// typed that are not in it; one that says it is empty but is not (a pipe, a device, a /proc file)
// is reported, not typed as empty.
TEST_F(RevlinesTest, InputShorterThanItsSizeOrWithoutOneIsReported) {
  // In the first two cases the first window is placed by the stated size and lies past the real
  // data: for 20000 it starts at 17951, but only 9006 bytes exist. The read comes up short before
  // anything is typed, so the run ends with 100. A stated size of 0 with data behind it is an
  // ordinary error report with exit code 1, and a file that is really empty ends with 0.
  const struct {
    int64_t statedSize;
    std::string data;
    int exitCode;
    std::string typed;
    std::string shown;  // a line of the console, or nothing at all
  } cases[] = {
      {4096, "23 bytes of sysfs text\n", 100, "", "Runtime error 100\n"},
      {20000, std::string(9000, 'x') + "\r\nlast", 100, "", "Runtime error 100\n"},
      {0, "A\r\nB", 1, "", "Error: Disk read error - input.txt\n"},
      {0, "", 0, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statedSize);
    host.standardOutput.clear();
    host.console.clear();
    host.AddFile("/texts/input.txt", c.data);
    // The stated size is set after AddFile because it belongs to the entry which that call puts in
    // place.
    host.Find("/texts/input.txt")->statedSize = c.statedSize;
    EXPECT_EQ(RunProgram(revlines::kProgram, {"input.txt"}), c.exitCode);
    EXPECT_EQ(host.standardOutput, c.typed);
    if (c.shown.empty())
      EXPECT_EQ(host.console, "");
    else
      EXPECT_NE(host.console.find(c.shown), std::string::npos) << host.console;
  }
}

// A machine whose one file is larger than 2 GiB: letters x, with a few marks, made as they are read.
// Standard output is kept as its length and the bytes at a few places.
class LargeFileHost : public platform::MemorySystem {
 public:
  // This is 2147487754 bytes. Between the high carriage return and the closing \rEND the line is
  // 4097 bytes long, one more than a full window.
  static constexpr int64_t kSize = (int64_t{1} << 31) + 4096 + 10;
  static constexpr int64_t kHighReturn = (int64_t{1} << 31) + 5;  // beyond every 32-bit position

  LargeFileHost() {
    AddFile("/BIG.TXT", "");
    Find("/BIG.TXT")->statedSize = kSize;
    currentDirectory = "/";
    arguments = {"BIG.TXT"};
  }

  int64_t written = 0;
  std::map<int64_t, std::string> probes;  // output offset -> the 8 bytes found there

  // Defines the contents by position: carriage returns at 2, at kHighReturn and four bytes before
  // the end, with letters x outside the marks. ReadFile lists the marked positions again, so a new
  // mark has to be added in both places.
  static char ByteAt(int64_t at) {
    if (at < 5) return "AB\rCD"[at];
    if (at == kHighReturn) return '\r';
    if (at >= kSize - 4) return "\rEND"[at - (kSize - 4)];
    return 'x';
  }

  platform::HostResult<> WriteStandardOutput(std::string_view bytes) override {
    for (auto& [offset, found] : probes)
      for (int64_t at = std::max(offset, written); at < offset + 8 && at < written + int64_t(bytes.size()); ++at)
        found += bytes[static_cast<size_t>(at - written)];
    written += static_cast<int64_t>(bytes.size());
    return {};
  }
  platform::HostResult<int64_t> ReadFile(HostHandle file, void* buffer, int64_t count) override {
    int64_t& position = openFiles.at(file).position;
    const int64_t got = std::max<int64_t>(0, std::min(count, kSize - position));
    auto* bytes = static_cast<char*>(buffer);
    std::memset(bytes, 'x', static_cast<size_t>(got));
    for (int64_t at : {int64_t{0}, int64_t{1}, int64_t{2}, int64_t{3}, int64_t{4}, kHighReturn, kSize - 4, kSize - 3,
                       kSize - 2, kSize - 1})
      if (at >= position && at < position + got) bytes[at - position] = ByteAt(at);
    position += got;
    return {got};
  }
};

TEST(RevlinesLargeFile, FileBeyondTwoGibibytesIsTypedWhole) {
  LargeFileHost host;
  constexpr int64_t kSize = LargeFileHost::kSize;
  constexpr int64_t kHigh = LargeFileHost::kHighReturn;
  // Typed: "\rEND", the line from the high carriage return, the line from position 2, "\r\n" "AB".
  const int64_t middleLine = 4;
  const int64_t firstLine = middleLine + (kSize - 4 - kHigh);
  const int64_t lastBreak = firstLine + (kHigh - 2);
  host.probes = {{0, ""}, {middleLine, ""}, {firstLine, ""}, {lastBreak - 6, ""}};
  platform::InstallSystem(host);
  int code = -1;
  try {
    program_frame::StartProgram(revlines::kProgram);
    revlines::Run();
  } catch (const platform::ProgramExit& exit) {
    code = exit.code;
  }
  EXPECT_EQ(code, 0);
  EXPECT_EQ(host.written, kSize + 2);
  EXPECT_EQ(host.probes[0], "\rEND\rxxx");
  EXPECT_EQ(host.probes[middleLine], "\rxxxxxxx");
  EXPECT_EQ(host.probes[firstLine], "\rCDxxxxx");
  EXPECT_EQ(host.probes[lastBreak - 6], "xxxxxx\r\n");
  EXPECT_EQ(host.console, "");
}

}  // namespace
