// The order of names on the real host: a directory made so that its listing order differs from byte
// order (tmpfs lists the newest name first, ext4 in the order of its name hashes). A name typed in
// another letter case is the first of its spellings in byte order, whichever the disk gives first, and
// a search lists in byte order.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temporary_tree.h"

namespace {

using test_support::RunOptions;
using test_support::RunProgram;

class DirectoryOrderTest : public test_support::TemporaryTree {
 protected:
  // The names of a directory as the file system lists them (what `ls -U` shows).
  static std::vector<std::string> ListedOrder(const std::string& directory) {
    std::vector<std::string> names;
    DIR* listing = opendir(directory.c_str());
    if (listing == nullptr) return names;
    while (const dirent* entry = readdir(listing))
      if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.emplace_back(entry->d_name);
    closedir(listing);
    return names;
  }

  test_support::RunResult Run(const std::string& program, const std::vector<std::string>& arguments,
                              const std::string& directory) {
    RunOptions options;
    options.arguments = arguments;
    options.workingDirectory = directory;
    return RunProgram(program, options);
  }
};

// Without the sort of the names, the lookup took whichever spelling came first on disk, and the
// listing came in the disk's order.
TEST_F(DirectoryOrderTest, NamesAreTakenAndListedInByteOrderWhateverTheDiskGives) {
  // In byte order; a file system that lists the newest first then lists them the other way round.
  const std::vector<std::string> spellings = {"README.TXT", "Readme.txt", "rEADME.TXT", "readme.txt"};
  std::vector<std::string> folders = {root + "/own"};
  std::filesystem::create_directory(root + "/own");
  std::filesystem::create_directory(root + "/tmpfs");
  if (Mount("mount -t tmpfs tmpfs", "tmpfs")) folders.push_back(root + "/tmpfs");
  int tried = 0;
  for (const std::string& folder : folders) {
    SCOPED_TRACE(folder);
    for (const std::string& name : spellings) std::ofstream(folder + "/" + name, std::ios::binary) << name;
    const std::vector<std::string> listed = ListedOrder(folder);
    ASSERT_EQ(listed.size(), spellings.size());
    // Meaningful only where the disk gives another spelling first.
    if (listed.front() == spellings.front()) continue;
    ++tried;
    const auto typed = Run("revlines", {"ReadMe.Txt"}, folder);
    EXPECT_EQ(typed.exitCode, 0);
    EXPECT_EQ(typed.standardOutput, "\r\nREADME.TXT");
    EXPECT_EQ(typed.transcript, "");
    const auto shown = Run("flagmod", {"ReadMe.Txt"}, folder);
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_EQ(shown.standardOutput, "");
    EXPECT_EQ(shown.transcript, "_____a README.TXT\n_____a Readme.txt\n_____a rEADME.TXT\n_____a readme.txt\n");
  }
  if (tried == 0) GTEST_SKIP() << "no file system here lists these names in another order than byte order";
}

}  // namespace
