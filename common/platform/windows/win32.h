// What the Windows host's files share: the Windows headers, UTF-8 and UTF-16 texts and paths as the
// API takes them (api_paths.cpp), and Win32 errors as DOS error codes (error_codes.cpp).
#pragma once

#include <windows.h>

#include <shellapi.h>

// windows.h names these as macros for their wide-character forms; the host calls the wide forms by
// their own names, and the suite's own names must stay as they are.
#undef CreateFile
#undef WriteConsole
#undef GetFileAttributes
#undef SetFileAttributes
#undef ReplaceFile
#undef GetCurrentDirectory

#include <string>
#include <string_view>

namespace platform {
struct EntryAttributes;
}

namespace platform::windows {

// Texts are UTF-8 inside the suite and UTF-16 at the Windows API.
std::wstring Wide(std::string_view text);
std::string Narrow(std::wstring_view text);

// A path as the file API takes it: made whole from the current directory and drive, and where that
// is long (the API's own limit is 259 characters) given the \\?\ prefix that lifts the limit.
std::wstring ApiPath(std::string_view path);

// A Win32 error as the DOS error code; whenUnknown for one DOS has no code of its own.
int DosError(DWORD error, int whenUnknown);
inline int LastDosError(int whenUnknown) { return DosError(GetLastError(), whenUnknown); }

// Reads the DOS attributes of the entry at a path into read, through a symbolic link or junction
// only where followLink, with the identity of the file read (volume and file number) and its error.
void ReadAttributes(const std::string& path, bool followLink, EntryAttributes& read);

// The file that Ctrl-C or Ctrl-Break removes before the program ends (a temporary file being
// written); an empty path for none.
void RemoveOnBreak(std::wstring path);

inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace platform::windows
