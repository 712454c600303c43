// The kernel's rule for symbolic links in shared folders (fs.protected_symlinks), off for a test, so
// that only the programs' own rule stands between another user and root, and put back as it was as
// soon as the test's object goes.
#pragma once

#include <fstream>
#include <string>

namespace test_support {

class KernelLinkRuleOff {
 public:
  KernelLinkRuleOff() {
    std::ifstream(kSetting) >> saved_;
    std::ofstream setting(kSetting);
    setting << "0";
    setting.flush();
    off_ = !saved_.empty() && setting.good();
  }
  ~KernelLinkRuleOff() {
    if (!saved_.empty()) std::ofstream(kSetting) << saved_;
  }
  KernelLinkRuleOff(const KernelLinkRuleOff&) = delete;
  KernelLinkRuleOff& operator=(const KernelLinkRuleOff&) = delete;
  // False where the setting cannot be changed here (no such file, or not the superuser).
  bool Off() const { return off_; }

 private:
  static constexpr const char* kSetting = "/proc/sys/fs/protected_symlinks";
  std::string saved_;
  bool off_ = false;
};

}  // namespace test_support
