// flagmod's own routines (the attribute letters, the directory part of a path, its frame texts)
// and walks over the in-memory host where a real disk cannot easily fail the same way.
#include "flagmod/flagmod.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unit/screen_fixture.h"

namespace {

// The letters run from the lowest bit up: 0x01 is r, 0x02 h, 0x04 s, 0x08 v, 0x10 d and 0x20 a.
// Thus 0x31 gives r, d and a, while the two top bits of 0xC4 have no letter and leave just the s.
TEST(FlagmodAttributeLetters, OneLetterOrUnderscorePerBit) {
  const struct {
    uint8_t attributes;
    const char* letters;
  } cases[] = {
      {0x00, "______"}, {0x20, "_____a"}, {0x03, "rh____"}, {0x3F, "rhsvda"},
      {0x10, "____d_"}, {0x08, "___v__"}, {0xC4, "__s___"}, {0x31, "r___da"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.attributes));
    EXPECT_EQ(flagmod::AttributeLetters(c.attributes), c.letters);
  }
}

// A colon ends the directory part when it follows a drive letter, as in "A:*.*", but not when it
// stands in a name after a separator, as in "LOGS/12:30.LOG". Both kinds of slash count, and the
// separator itself is kept.
TEST(FlagmodDirectoryPart, UpToTheLastSeparatorOrDriveColon) {
  const std::string deep = "C:\\" + std::string(70, 'D') + "\\" + std::string(20, 'E') + "\\";
  const struct {
    std::string path;
    std::string directory;
  } cases[] = {
      {"D:\\DOS\\*.COM", "D:\\DOS\\"},
      {"A:*.*", "A:"},
      {"*.TXT", ""},
      {"SUB/*.TXT", "SUB/"},
      {"SUB\\INNER/NOTE.TXT", "SUB\\INNER/"},
      {"\\*.*", "\\"},
      {"LOGS/12:30.LOG", "LOGS/"},
      // Never cut to DOS lengths: the 67 and 79 characters would name another directory.
      {deep + "*.*", deep},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(flagmod::DirectoryPart(c.path), c.directory);
  }
}

// These texts are compared to the character, so a change of wording in the program has to be made
// here too.
TEST(FlagmodTexts, BannerUsageAndHelpLines) {
  const program_frame::ProgramTexts& texts = flagmod::kProgram.texts;
  EXPECT_EQ(texts.bannerText.size(), 55u);
  EXPECT_TRUE(texts.bannerText.starts_with("Flagmod (v1.4 1/12/92) "));
  EXPECT_NE(texts.bannerText.find("Pelko"), std::string::npos);
  EXPECT_EQ(texts.usageLine, "Usage: flagmod filespec [\u00b1A] [\u00b1H] [\u00b1R] [\u00b1S] [/!DQS]");
  ASSERT_EQ(texts.helpLines.size(), 9u);
  EXPECT_EQ(texts.helpLines[3], "The switches are interpreted as follows:");
  EXPECT_EQ(texts.helpLines[4], "");
  EXPECT_EQ(texts.helpLines[8], "/S - Modify any files in subdirectories also");
  EXPECT_EQ(texts.lineEndsAfterBanner, 2);
}

class FlagmodWalkTest : public test_support::ScreenTest {
 protected:
  void SetUp() override {
    // The base class goes first, so that the current directory set below is the one that stays in
    // force.
    ScreenTest::SetUp();
    host.currentDirectory = "/work";
    host.AddDirectory("/work");
  }
  // The arguments reach the program through the host, not through the lambda, so they must be in
  // place before it starts. The result is the program's exit code.
  int Run(std::vector<std::string> arguments) {
    host.arguments = std::move(arguments);
    return ExitCodeOf([] {
      program_frame::StartProgram(flagmod::kProgram);
      flagmod::kProgram.run();
    });
  }
  // Gives the attribute text as stored, such as "0x22", or "(none)" when the entry has none. The
  // path must exist in the host, because the result of Find is dereferenced unchecked.
  std::string Stored(const std::string& path) {
    const auto& stored = host.Find(path)->extendedAttributes;
    const auto found = stored.find("user.DOSATTRIB");
    return found == stored.end() ? "(none)" : found->second;
  }
};

TEST_F(FlagmodWalkTest, InvalidParameterReportIsCutTo255Characters) {
  EXPECT_EQ(Run({"/" + std::string(300, 'X')}), 1);
  // The transcript's rows joined again: the error line wraps over four rows.
  std::string screen = host.console;
  std::erase(screen, '\n');
  const std::string start = "Error: Invalid parameter: /";
  const size_t at = screen.find(start);
  ASSERT_NE(at, std::string::npos);
  const size_t cut = screen.find_first_not_of('X', at + start.size());
  // The limit covers the message without its leading "Error: ", which is 7 characters. "Invalid
  // parameter: /" takes 20 of the 255, so 235 of the 300 X's must be left.
  EXPECT_EQ(cut - at - start.size(), 255 - (start.size() - 7));
}

// A plain listing reports the same failure as a change does, /Q does not silence it, and the exit
// code is still 0. The two files fill the last two screen rows, one message apiece.
TEST_F(FlagmodWalkTest, ReadOnlyMediumFailsEveryEntryEvenWhenOnlyListing) {
  host.AddFile("/work/a.txt", "");
  host.AddFile("/work/b.txt", "");
  host.Find("/work/a.txt")->changeFailure = 150;
  host.Find("/work/b.txt")->changeFailure = 150;
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"*.TXT"}, std::vector<std::string>{"*.TXT", "/Q", "+R"}}) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    EXPECT_EQ(Run(arguments), 0);
    EXPECT_EQ(Row(23), "150 couldnt set attributes");
    EXPECT_EQ(Row(24), "150 couldnt set attributes");
    EXPECT_EQ(host.Find("/work/a.txt")->mode, 0644u);
  }
}

// Hidden has to be stored in the extended attribute, so it fails with 5 on this host. Read-only is
// kept in the file mode, which goes from 0644 to 0444 without one.
TEST_F(FlagmodWalkTest, WithoutUserExtendedAttributesHiddenFailsAndReadOnlyWorks) {
  host.AddFile("/work/a.txt", "");
  host.extendedAttributesSupported = false;
  EXPECT_EQ(Run({"a.txt", "+H"}), 0);
  EXPECT_EQ(Row(24), "5 couldnt set attributes");
  EXPECT_EQ(Run({"a.txt", "+R"}), 0);
  EXPECT_EQ(Row(24), "r____a a.txt");
  EXPECT_EQ(host.Find("/work/a.txt")->mode, 0444u);
}

// From top/b, "loop" leads back to top, so entering it would walk in circles, and "out" leads to
// /work/outside.txt, beyond the tree being changed. Neither gets a row, and the outside file must
// end without a stored attribute.
TEST_F(FlagmodWalkTest, SymbolicLinksBelowTheTopLevelAreNeitherEnteredNorChanged) {
  host.AddFile("/work/top/b/inner.txt", "");
  host.AddFile("/work/top/a.txt", "");
  host.AddFile("/work/top/c.txt", "");
  host.AddFile("/work/outside.txt", "");
  host.AddLink("/work/top/b/loop", "..");
  host.AddLink("/work/top/b/out", "../../outside.txt");
  EXPECT_EQ(Run({"top", "/S", "/D", "+H"}), 0);
  // The user's pattern matches the name in any letter case; the listing shows it as the disk has it.
  EXPECT_EQ(Row(20), "_h__d_ top");
  EXPECT_EQ(Row(21), "_h___a top/a.txt");
  EXPECT_EQ(Row(22), "_h__d_ top/b");
  EXPECT_EQ(Row(23), "_h___a top/b/inner.txt");
  EXPECT_EQ(Row(24), "_h___a top/c.txt");
  EXPECT_EQ(Stored("/work/outside.txt"), "(none)");
}

// The stored 0x22 is hidden (0x02) plus archive (0x20). The file in the current directory must
// stay untouched, which it would not if "C:\" were taken as "C:".
TEST_F(FlagmodWalkTest, DriveCWithABackslashIsTheRootNotTheCurrentDirectory) {
  host.AddFile("/top.txt", "");
  host.AddFile("/work/here.txt", "");
  EXPECT_EQ(Run({"C:\\*", "+H"}), 0);
  EXPECT_EQ(Row(24), "_h___a C:\\top.txt");
  EXPECT_EQ(Stored("/top.txt"), "0x22");
  EXPECT_EQ(Stored("/work/here.txt"), "(none)");
}

// C1 controls and bytes that are not UTF-8 (an encoded surrogate among them) never reach the terminal
// from a name; each shows as the code page glyph of its code or of each of its bytes.
TEST_F(FlagmodWalkTest, NamesWithC1ControlsOrInvalidUtf8ShowAsGlyphs) {
  // A valid two-byte C1 code shows as one glyph, so c2 80 is code 0x80 and gives Ç. The encoded
  // surrogate ed a0 80 is not valid UTF-8, so its three bytes show one by one as φ, á and Ç.
  const struct {
    std::string name;
    std::string shown;
  } cases[] = {
      {"a\xc2\x80", "aÇ"},       {"a\xc2\x9b", "a¢"},       {"a\xc2\x9f", "aƒ"},
      {"a\xed\xa0\x80", "aφáÇ"}, {"a\xed\xbf\xbf", "aφ┐┐"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.name));
    StartScreen(true, 256);
    host.console.clear();
    host.nodes.erase("/work/" + c.name);
    host.AddFile("/work/" + c.name, "");
    EXPECT_EQ(Run({"a*"}), 0);
    EXPECT_EQ(Row(24), "_____a " + c.shown);
    // Dropping the leading "a" leaves the raw bytes, which must not appear anywhere in the console
    // output.
    EXPECT_EQ(host.console.find(c.name.substr(1)), std::string::npos);
    // Without this the next run's "a*" would match the earlier names as well.
    host.nodes.erase("/work/" + c.name);
  }
}

TEST_F(FlagmodWalkTest, PathsAreNotCutToDosLengths) {
  const std::string deep = std::string(60, 'D') + "/" + std::string(40, 'E') + "/";
  const std::string name = std::string(30, 'F') + ".TXT";
  host.AddFile("/work/" + deep + name, "");
  EXPECT_EQ(Run({deep + "*.*", "+S"}), 0);
  const std::string line = "__s__a " + deep + name;
  // Seven characters of attribute letters and blank, 102 of directories and 34 of name make 143,
  // so the line fills one row of 80 and puts 63 characters on the next.
  ASSERT_EQ(line.size(), 7u + 102u + 34u);
  EXPECT_EQ(Row(23), line.substr(0, 80));
  EXPECT_EQ(Row(24), line.substr(80));
  EXPECT_EQ(Stored("/work/" + deep + name), "0x24");
}

}  // namespace
