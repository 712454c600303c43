// Test texts made of repeated pieces: a piece written count times (box edges, padding), and lines
// each ended by a line feed (a transcript's rows).
#pragma once

#include <string>
#include <vector>

namespace test_support {

inline std::string Repeated(const std::string& piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

inline std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

}  // namespace test_support
