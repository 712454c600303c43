// A fixture that gives each test a directory of its own under /tmp, removed afterwards, with what the
// test mounted below it unmounted first.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace test_support {

class TemporaryTree : public ::testing::Test {
 protected:
  void SetUp() override {
    umask(022);
    char pattern[] = "/tmp/suite-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
  }
  void TearDown() override {
    for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) umount2(it->c_str(), MNT_DETACH);
    std::filesystem::remove_all(root);
  }

  // Runs a mount command (as root only) with target below root appended; false when this machine
  // does not let the test mount.
  bool Mount(const std::string& command, const std::string& target) {
    if (std::system((command + " '" + root + "/" + target + "' 2>/dev/null").c_str()) != 0) return false;
    mounts.push_back(root + "/" + target);
    return true;
  }

  // Writes a file below root, making the directories it needs.
  void WriteFile(const std::string& name, const std::string& data, mode_t mode = 0644) {
    std::filesystem::create_directories(std::filesystem::path(root + "/" + name).parent_path());
    std::ofstream(root + "/" + name, std::ios::binary) << data;
    chmod((root + "/" + name).c_str(), mode);
  }

  // The bytes of a file below root.
  std::string Contents(const std::string& name) {
    std::ifstream in(root + "/" + name, std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    return data.str();
  }

  // The names in a directory below root, in byte order.
  std::vector<std::string> Names(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root + "/" + directory))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string root;
  std::vector<std::string> mounts;
};

}  // namespace test_support
