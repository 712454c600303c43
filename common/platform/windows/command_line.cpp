#include "common/platform/windows/command_line.h"

#include <cstddef>

namespace platform::windows {

std::vector<std::wstring> CommandLineWords(std::wstring_view line) {
  const auto space = [](wchar_t c) { return c == L' ' || c == L'\t'; };
  size_t at = 0;
  for (bool quoted = false; at < line.size() && (quoted || !space(line[at])); ++at)
    if (line[at] == L'"') quoted = !quoted;
  std::vector<std::wstring> words;
  for (;;) {
    while (at < line.size() && space(line[at])) ++at;
    if (at == line.size()) return words;
    std::wstring word;
    bool grouped = false;
    while (at < line.size() && (grouped || !space(line[at]))) {
      if (line[at] != L'\\' && line[at] != L'"') {
        word += line[at++];
        continue;
      }
      size_t backslashes = 0;
      while (at < line.size() && line[at] == L'\\') ++backslashes, ++at;
      if (at == line.size() || line[at] != L'"') {
        word.append(backslashes, L'\\');
        continue;
      }
      word.append(backslashes / 2, L'\\');
      if (backslashes % 2 == 1) {
        word += L'"';
      } else if (grouped && at + 1 < line.size() && line[at + 1] == L'"') {
        word += L'"';
        ++at;
      } else {
        grouped = !grouped;
      }
      ++at;
    }
    words.push_back(std::move(word));
  }
}

}  // namespace platform::windows
