// Placeholder until the case-insensitive resolution lands: backslashes become slashes, C: the root.
#include "common/platform/dos_path.h"

#include "common/platform/host.h"

namespace platform {

HostPath ResolveDosPath(std::string_view typed) {
  std::string path(typed);
  // A name that exists as typed wins over DOS syntax, so a host file whose own name holds a
  // backslash or colon is returned unchanged.
  if (CurrentHost().Inspect(path).exists) return {path, 0};
  if (path.size() >= 2 && path[1] == ':') {
    if (path[0] != 'c' && path[0] != 'C') return {path, 15};
    // Only the drive is dropped: C:\A.TXT ends as /A.TXT, while C:A.TXT becomes the relative
    // A.TXT.
    path = path.substr(2);
    if (!path.empty() && (path[0] == '\\' || path[0] == '/')) path = "/" + path.substr(1);
  }
  for (char& c : path)
    if (c == '\\') c = '/';
  return {path, 0};
}

std::string CurrentDirectory() {
  std::string directory = CurrentHost().CurrentDirectory();
  for (char& c : directory)
    if (c == '/') c = '\\';
  return "C:" + directory;
}

}  // namespace platform
