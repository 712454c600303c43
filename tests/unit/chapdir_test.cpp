// chapdir in process: every field of the new vp.inf for current directories that fill or cut the
// fields and for the root, every other byte copied, the failure table, and the replacement of the
// old vp.inf: whole or not at all, in its own letter case, with its permissions.
#include "chapdir/chapdir.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/platform/files.h"
#include "common/platform/host.h"
#include "unit/screen_fixture.h"

namespace {

constexpr size_t kRecordSize = 1532;

// A default file whose bytes are all different from zero and from their neighbours.
std::string Defaults(size_t size = kRecordSize) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(1 + (i * 37) % 255);
  return data;
}

// The record expected for a work directory (which ends with a backslash).
std::string Expected(const std::string& defaults, const std::string& work) {
  std::string record = defaults.substr(0, kRecordSize);
  const struct {
    size_t offset, width;
    std::string text;
  } fields[] = {
      {50, 64, work + "DEFAULT.STY"}, {147, 41, work + "UNTITLED.CHP  (DEFAULT.STY)"},
      {316, 64, work + "*.CHP"},      {380, 20, ""},
      {400, 64, work + "*.STY"},      {464, 20, ""},
      {484, 64, work + "*.PUB"},      {562, 64, work + "*.TXT"},
      {626, 64, work + "*.GEM"},      {690, 64, work + "*.IMG"},
      {1138, 64, work + "*.C00"},
  };
  for (const auto& field : fields) {
    std::string text = field.text.substr(0, field.width);
    text.resize(field.width, '\0');
    record.replace(field.offset, field.width, text);
  }
  return record;
}

class ChapdirTest : public test_support::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    host.AddFile("/ventura/DEF_VP.INF", Defaults());
  }
  void TearDown() override { platform::FileOpenMode = 2; }

  int Chapdir(std::vector<std::string> arguments) {
    host.console.clear();
    return RunProgram(chapdir::kProgram, std::move(arguments));
  }
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (const auto& [path, node] : host.nodes)
      if (!node.isDirectory) files[path] = node.data;
    return files;
  }
};

TEST_F(ChapdirTest, BannerAndInstructions) {
  EXPECT_EQ(chapdir::kProgram.texts.bannerText.size(), 53u);
  EXPECT_EQ(chapdir::kProgram.texts.bannerText.rfind("Chapdir (v1.7 1/12/92) ", 0), 0u);
  EXPECT_EQ(Chapdir({}), 1);
  EXPECT_NE(host.console.find("\n                            Usage: chapdir path [/!]\n\nThis program modifies"),
            std::string::npos);
  EXPECT_NE(host.console.find("coded into the software.)\n\nPath specifies"), std::string::npos);
  EXPECT_NE(host.console.find("assumed to exist in this path.\n\n/! - Display general"), std::string::npos);
  EXPECT_EQ(Files().size(), 1u);
}

TEST_F(ChapdirTest, EveryFieldForDirectoriesThatFillOrCutThem) {
  const struct {
    std::string currentDirectory;
    size_t workLength;  // with its closing backslash
  } cases[] = {
      {"/", 3},
      {"/abcdefghij", 14},               // fills the 41-byte field exactly
      {"/abcdefghijk", 15},              // cuts it
      {"/" + std::string(49, 'd'), 53},  // fills the DEFAULT.STY field exactly
      {"/" + std::string(50, 'd'), 54},  // cuts it
      {"/publishing/ventura-publisher/chapters-and-texts/two-thousand-four", 69},  // cuts them all
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.currentDirectory);
    host.currentDirectory = c.currentDirectory;
    std::string work = "C:" + c.currentDirectory + (c.currentDirectory == "/" ? "" : "/");
    for (char& ch : work)
      if (ch == '/') ch = '\\';
    ASSERT_EQ(work.size(), c.workLength);
    EXPECT_EQ(Chapdir({"C:\\VENTURA\\"}), 0);
    EXPECT_EQ(host.console, "");
    EXPECT_EQ(host.standardOutput, "");
    ASSERT_NE(host.Find("/ventura/vp.inf"), nullptr);
    const std::string written = host.Find("/ventura/vp.inf")->data;
    EXPECT_EQ(written.size(), kRecordSize);
    const std::string expected = Expected(Defaults(), work);
    for (size_t i = 0; i < kRecordSize; ++i)
      if (written[i] != expected[i]) {
        ADD_FAILURE() << "byte " << i << " is " << int(written[i]) << ", not " << int(expected[i]);
        break;
      }
    EXPECT_EQ(Files().size(), 2u);  // no temporary file is left
  }
}

TEST_F(ChapdirTest, VpInfIsAlwaysOneRecordLong) {
  host.currentDirectory = "/";
  host.AddFile("/ventura/DEF_VP.INF", Defaults(2000));
  host.AddFile("/ventura/vp.inf", std::string(3000, 'v'));
  EXPECT_EQ(Chapdir({"c:\\ventura\\"}), 0);
  EXPECT_EQ(host.Find("/ventura/vp.inf")->data, Expected(Defaults(), "C:\\"));
  host.AddFile("/ventura/vp.inf", "short");
  EXPECT_EQ(Chapdir({"/ventura/"}), 0);
  EXPECT_EQ(host.Find("/ventura/vp.inf")->data.size(), kRecordSize);
}

TEST_F(ChapdirTest, BareDriveTakesBothFilesFromTheCurrentDirectory) {
  host.currentDirectory = "/ventura";
  EXPECT_EQ(Chapdir({"C:"}), 0);
  EXPECT_EQ(host.Find("/ventura/vp.inf")->data, Expected(Defaults(), "C:\\ventura\\"));
}

TEST_F(ChapdirTest, FailuresAreReportedAndTouchNothing) {
  host.AddDirectory("/empty");
  host.AddFile("/short/def_vp.inf", Defaults(kRecordSize - 1));
  host.AddFile("/short/vp.inf", "old");
  host.AddFile("/locked/def_vp.inf", Defaults());
  host.AddFile("/locked/VP.INF", "old", 0444);
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"C:\\EMPTY\\"}, "File not found - C:\\EMPTY\\def_vp.inf"},
      {{"C:\\NOWHERE\\"}, "Path not found - C:\\NOWHERE\\def_vp.inf"},
      {{"C:\\VENTURA"}, "File not found - C:\\VENTURAdef_vp.inf"},
      {{"C:\\SHORT\\"}, "Disk read error - C:\\SHORT\\def_vp.inf"},
      {{"C:\\LOCKED\\"}, "File access denied - C:\\LOCKED\\vp.inf"},
      {{"C:\\VENTURA\\", "C:\\VENTURA\\"}, "Too many parameters"},
      {{"!"}, "File not found - !def_vp.inf"},
      {{"D:\\VENTURA\\"}, "Invalid drive number - D:\\VENTURA\\def_vp.inf"},
  };
  const auto before = Files();
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    host.events.clear();
    EXPECT_EQ(Chapdir(c.arguments), 1);
    EXPECT_EQ(host.console.rfind("Error: " + c.message + "\n", 0), 0u) << host.console;
    EXPECT_NE(host.console.find("Usage: chapdir path [/!]"), std::string::npos);
    EXPECT_EQ(host.events.front(), "tone 900");
    EXPECT_TRUE(Files() == before);
  }
}

TEST_F(ChapdirTest, SlashExclamationMarkShowsGeneralInformation) {
  EXPECT_EQ(Chapdir({"/!"}), 0);
  EXPECT_NE(host.console.find("- GENERAL INFORMATION -"), std::string::npos);
  EXPECT_EQ(Files().size(), 1u);
}

TEST_F(ChapdirTest, FullDiskLeavesTheOldVpInfByteForByte) {
  host.AddFile("/ventura/VP.INF", "the old information file");
  const auto before = Files();
  host.spaceLeft = 1000;
  EXPECT_EQ(Chapdir({"C:\\VENTURA\\"}), 101);
  EXPECT_EQ(host.console, "Runtime error 101\n");
  EXPECT_TRUE(Files() == before);
}

TEST_F(ChapdirTest, VpInfInAnotherLetterCaseIsTheOneReplacedWithItsPermissions) {
  host.currentDirectory = "/";
  host.AddFile("/ventura/VP.INF", "old", 0640);
  EXPECT_EQ(Chapdir({"C:\\Ventura\\"}), 0);
  EXPECT_EQ(host.Find("/ventura/vp.inf"), nullptr);
  ASSERT_NE(host.Find("/ventura/VP.INF"), nullptr);
  EXPECT_EQ(host.Find("/ventura/VP.INF")->data, Expected(Defaults(), "C:\\"));
  EXPECT_EQ(host.Find("/ventura/VP.INF")->mode, 0640u);
  EXPECT_EQ(Files().size(), 2u);
}

TEST_F(ChapdirTest, LinksAtTemporaryNamesAreNeverWrittenThrough) {
  // Another user has linked the names that temporary files once had to a file of their choosing: that
  // file stays as it was, and vp.inf becomes a plain file of its own.
  host.currentDirectory = "/";
  host.AddFile("/elsewhere/victim", "precious", 0600);
  host.AddLink("/ventura/.vp.inf.new", "/elsewhere/victim");
  host.AddLink("/ventura/.vp.inf.new1", "/elsewhere/victim");
  EXPECT_EQ(Chapdir({"C:\\VENTURA\\"}), 0);
  EXPECT_EQ(host.Find("/elsewhere/victim")->data, "precious");
  EXPECT_EQ(host.Find("/elsewhere/victim")->mode, 0600u);
  ASSERT_NE(host.Find("/ventura/vp.inf"), nullptr);
  EXPECT_TRUE(host.nodes["/ventura/vp.inf"].linkTarget.empty());
  EXPECT_EQ(host.Find("/ventura/vp.inf")->data, Expected(Defaults(), "C:\\"));
  EXPECT_EQ(Files().size(), 5u);
}

// Defaults that are no regular file (a FIFO would hold the program, a device give any bytes) are
// refused as vp.inf is.
TEST_F(ChapdirTest, DefaultsThatAreNoRegularFileAreRefused) {
  host.Find("/ventura/DEF_VP.INF")->isSpecial = true;
  const auto before = Files();
  EXPECT_EQ(Chapdir({"C:\\VENTURA\\"}), 1);
  EXPECT_EQ(host.console.rfind("Error: File access denied - C:\\VENTURA\\def_vp.inf\n", 0), 0u) << host.console;
  EXPECT_TRUE(Files() == before);
}

// A fresh copy is renamed into place (flushed, and its directory after) only where that keeps the
// file; otherwise vp.inf is written in place: the same file, never emptied first.
TEST_F(ChapdirTest, RenamedWhereThatKeepsTheFileElseWrittenInPlace) {
  const struct {
    const char* situation;
    void (*prepare)(platform::MemorySystem& host);
    bool inPlace;
  } cases[] = {
      {"a plain file", [](platform::MemorySystem&) {}, false},
      {"hard links", [](platform::MemorySystem& host) { host.Find("/ventura/vp.inf")->links = 2; }, true},
      {"an owner that cannot be kept", [](platform::MemorySystem& host) { host.ownerChangeRefused = true; }, true},
      {"a directory that takes no file", [](platform::MemorySystem& host) { host.Find("/ventura")->changeFailure = 5; },
       true},
      {"a bind-mounted file", [](platform::MemorySystem& host) { host.Find("/ventura/vp.inf")->renameFailure = 5; },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.situation);
    host = platform::MemorySystem{};
    StartScreen();
    host.currentDirectory = "/";
    host.AddFile("/ventura/DEF_VP.INF", Defaults());
    host.AddFile("/ventura/vp.inf", std::string(2000, 'o'), 0640);
    host.Find("/ventura/vp.inf")->extendedAttributes["user.DOSATTRIB"] = "0x22";
    c.prepare(host);
    const uint64_t inode = host.Find("/ventura/vp.inf")->inode;
    EXPECT_EQ(Chapdir({"C:\\VENTURA\\"}), 0);
    const platform::MemorySystem::Node* written = host.Find("/ventura/vp.inf");
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->data, Expected(Defaults(), "C:\\"));
    EXPECT_EQ(written->inode == inode, c.inPlace);
    EXPECT_EQ(written->mode, 0640u);
    EXPECT_EQ(written->extendedAttributes.at("user.DOSATTRIB"), "0x22");
    EXPECT_GE(written->syncs, 1);
    EXPECT_EQ(Files().size(), 2u);
  }
}

TEST(ChapdirPutField, CutsAtTheWidthAndFillsWithZeros) {
  uint8_t field[6] = {9, 9, 9, 9, 9, 9};
  chapdir::PutField("ab", field, 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(field), 6), std::string("ab\0\0\0\x09", 6));
  chapdir::PutField("abcdefgh", field, 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(field), 6), std::string("abcde\x09", 6));
}

}  // namespace
