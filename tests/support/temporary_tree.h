// A fixture that gives each test a directory of its own under /tmp, removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace test_support {

class TemporaryTree : public ::testing::Test {
 protected:
  void SetUp() override {
    umask(022);
    char pattern[] = "/tmp/suite-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(root); }

  // Writes a file below root, making the directories it needs.
  void WriteFile(const std::string& name, const std::string& data, mode_t mode = 0644) {
    std::filesystem::create_directories(std::filesystem::path(root + "/" + name).parent_path());
    std::ofstream(root + "/" + name, std::ios::binary) << data;
    chmod((root + "/" + name).c_str(), mode);
  }

  std::string root;
};

}  // namespace test_support
