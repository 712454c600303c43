// DOS path syntax on the host: '\' and '/' both separate, a drive letter names one of the host's
// drives, names are found whatever their letter case, and the current directory reads as C:\...
// Each host folder defines these (on Linux C: is the root and the only drive).
#pragma once

#include <string>
#include <string_view>

namespace platform {

struct HostPath {
  std::string path;  // the host path; for a missing entry, as far as it could be resolved
  int error = 0;     // 15 for a drive the host does not have; 0 otherwise (a missing file is found out by using it)
  bool exactName = false;  // the text as typed names an existing entry, whatever separators it holds
};

// The host path that a path typed by the user names: exactly as typed when that exists, otherwise
// with C:, backslashes and letter case interpreted as DOS would.
HostPath ResolveDosPath(std::string_view typed);
// Drops the kept directory listing (a test that changes the host under the resolver).
void ForgetResolvedDirectory();
// "C:" and the current directory with backslashes ("C:\home\ann"); the root is "C:\".
// Empty when the current directory cannot be read (it has been removed).
std::string CurrentDirectory();

}  // namespace platform
