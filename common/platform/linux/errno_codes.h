// The errno of a failed system call as the DOS error code the suite reports.
#pragma once

#include <string>

namespace platform::linux_host {

// errno of a failed call as the DOS error code; writing picks the code of an unknown failure. A
// missing entry is a missing file where path's directory exists, else a missing path.
int DosError(int error, const std::string& path, bool writing);
// The errno of a call made relative to an open directory as the DOS error code: the directory is
// there, so a missing entry is a missing file.
int DosErrorAt(int error, bool writing);
// The errno of a change made relative to an open directory or through a pinned entry as the DOS
// error code; a call that this system has no way to make (no /proc, an older kernel) is refused.
int PinnedCallError(int error);

}  // namespace platform::linux_host
