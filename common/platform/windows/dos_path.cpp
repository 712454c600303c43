// DOS paths on Windows are Windows's own: a drive letter names that drive, '\' and '/' both separate,
// and the file system finds names whatever their letter case. Only a drive that does not exist is
// told apart, as DOS's "invalid drive".
#include "common/platform/host.h"

#include "common/platform/windows/win32.h"

namespace platform {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

bool NamesExistingEntry(std::string_view /*typed*/) { return false; }

HostPath ResolveDosPath(std::string_view typed) {
  if (typed.size() >= 2 && typed[1] == ':' && IsAsciiLetter(typed[0])) {
    const int drive = (typed[0] | 0x20) - 'a';
    if ((GetLogicalDrives() & (1u << drive)) == 0) return {std::string(typed), kInvalidDrive};
    // "D:" alone is the current directory of drive D.
    if (typed.size() == 2) return {std::string(typed) + ".", 0};
  }
  return {std::string(typed), 0};
}

// Windows follows its links itself, and has no rule for links in shared folders to apply on the way.
HostResult<> HostFollowFolderLinks(const std::string& /*hostPath*/) { return {}; }

std::string CurrentDirectory() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0) return {};
    if (length < buffer.size()) return windows::Narrow(std::wstring_view(buffer.data(), length));
    buffer.resize(length);
  }
}

}  // namespace platform
