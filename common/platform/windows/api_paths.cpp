// Texts and paths as the Windows API takes them: UTF-16, and paths made whole, with the prefix that
// lifts the API's length limit where they are long.
#include <string>

#include "common/platform/windows/win32.h"

namespace platform::windows {

std::wstring Wide(std::string_view text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string Narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size, nullptr, nullptr);
  return narrow;
}

namespace {

// Below the 260 of MAX_PATH by the room a directory's search adds to its path ("\\*") and that
// CreateDirectory keeps for an 8.3 name.
constexpr size_t kLongPath = MAX_PATH - 12;

std::wstring WholePath(const std::wstring& path) {
  std::wstring whole(path.size() + MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(whole.size()), whole.data(), nullptr);
    if (length == 0) return path;
    if (length < whole.size()) {
      whole.resize(length);
      return whole;
    }
    whole.resize(length);
  }
}

std::wstring Prefixed(std::wstring whole) {
  if (whole.size() < kLongPath || whole.starts_with(L"\\\\?\\") || whole.starts_with(L"\\\\.\\")) return whole;
  if (whole.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + whole.substr(2);
  return L"\\\\?\\" + whole;
}

}  // namespace

// Made whole in every case: a short relative path may be long beside the current directory.
std::wstring ApiPath(std::string_view path) { return path.empty() ? std::wstring() : Prefixed(WholePath(Wide(path))); }

}  // namespace platform::windows
