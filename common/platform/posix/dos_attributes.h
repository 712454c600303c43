// The DOS attributes of Linux entries beyond what directory.h declares for every host.
#pragma once

#include <string>

namespace platform {

// Whether the file at hostPath (links followed) has the DOS read-only attribute, by the same rule as
// its listing: a write to it is then refused to everyone, the superuser included. False for a
// directory, and where the entry cannot be read (the open itself then tells why).
bool FileIsReadOnly(const std::string& hostPath);

}  // namespace platform
