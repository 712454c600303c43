// Test texts made of a piece written count times (box edges, padding).
#pragma once

#include <string>

namespace test_support {

inline std::string Repeated(const std::string& piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

}  // namespace test_support
