// What revlines must type for a file, worked out the plain way in memory: the model its tests and
// its fuzz target compare with.
#pragma once

#include <string>

namespace test_support {

// The file reversed in memory: each line from its carriage return (not one at position 0) to the
// next, last line first, then a line break and the file's first line.
inline std::string ReversedInMemory(const std::string& data) {
  if (data.empty()) return {};
  std::string out;
  size_t end = data.size();
  for (size_t at = data.size() - 1; at > 0; --at)
    if (data[at] == '\r') {
      out.append(data, at, end - at);
      end = at;
    }
  return out + "\r\n" + data.substr(0, end);
}

}  // namespace test_support
