// What the fuzz targets share: a memory host set up from the input's first byte, a program run on it
// as its main would run it, and the check that the console received nothing but its own bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/files.h"
#include "common/platform/host.h"
#include "common/platform/platform.h"
#include "common/program_frame.h"
#include "support/memory_system.h"

namespace fuzz {

// Ends the run as a crash, so the fuzzer keeps the input that broke a property.
[[noreturn]] inline void Broken(const std::string& what) {
  std::fprintf(stderr, "property broken: %s\n", what.c_str());
  std::abort();
}

// The console the first byte chooses: a transcript, or a terminal of 80 or 23 columns, with colour or
// without, with standard output on it or elsewhere. The keyboard is at its end, so a refresh stops.
inline void ChooseConsole(platform::MemorySystem& host, uint8_t choice) {
  host.facts.isTerminal = (choice & 1) != 0;
  host.facts.colours = (choice & 2) ? 256 : 0;
  host.facts.columns = (choice & 4) ? 23 : 80;
  host.facts.standardOutputIsConsole = host.facts.isTerminal && (choice & 8) != 0;
  host.keyboardEnds = true;
}

// The words of a command line: the input cut at its zero bytes, as no argument can hold one.
inline std::vector<std::string> Arguments(std::string_view data, size_t most = 8) {
  std::vector<std::string> words;
  while (!data.empty() && words.size() < most) {
    const size_t end = data.find('\0');
    words.emplace_back(data.substr(0, end));
    data.remove_prefix(end == std::string_view::npos ? data.size() : end + 1);
  }
  return words;
}

// Runs the program as its main would, on host; the exit code.
inline int Run(platform::MemorySystem& host, const program_frame::Program& program) {
  platform::FileOpenMode = 2;
  return platform::RunProgramInMemory(host, [&program] {
    program_frame::StartProgram(program);
    program.run();
  });
}

// The length of the escape sequence at the start of bytes when it is one the console sends itself
// (cursor motions, home, erases, attributes, cursor visibility); 0 for any other.
inline size_t OwnSequence(std::string_view bytes) {
  if (bytes.size() < 3 || bytes[1] != '[') return 0;
  size_t at = 2;
  const bool privateMode = bytes[at] == '?';
  if (privateMode) ++at;
  while (at < bytes.size() && ((bytes[at] >= '0' && bytes[at] <= '9') || bytes[at] == ';')) ++at;
  if (at == bytes.size()) return 0;
  const std::string_view finals = privateMode ? "hl" : "ABCDHJKXm";
  return finals.find(bytes[at]) == std::string_view::npos ? 0 : at + 1;
}

// Checks that the console bytes are its own: UTF-8 text without C0 or C1 control characters, besides
// the line end, and on a terminal the bell and the console's own escape sequences.
inline void CheckConsoleBytes(std::string_view bytes, bool terminal) {
  for (size_t at = 0; at < bytes.size();) {
    const auto lead = static_cast<uint8_t>(bytes[at]);
    if (lead == 0x1b && terminal) {
      const size_t length = OwnSequence(bytes.substr(at));
      if (length == 0) Broken("a foreign escape sequence reached the console at byte " + std::to_string(at));
      at += length;
      continue;
    }
    if (lead < 0x20 || lead == 0x7f) {
      if (lead == '\n' || (terminal && (lead == '\r' || lead == '\a'))) {
        ++at;
        continue;
      }
      Broken("control byte " + std::to_string(lead) + " reached the console at byte " + std::to_string(at));
    }
    if (lead < 0x80) {
      ++at;
      continue;
    }
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || at + length > bytes.size()) Broken("a byte that is not UTF-8 reached the console");
    uint32_t value = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<uint8_t>(bytes[at + k]);
      if ((next & 0xC0) != 0x80) Broken("a byte that is not UTF-8 reached the console");
      value = value << 6 | (next & 0x3F);
    }
    if (value < (length == 2 ? 0x80u : length == 3 ? 0x800u : 0x10000u))
      Broken("an overlong UTF-8 form reached the console");
    if (value <= 0x9F) Broken("a C1 control reached the console at byte " + std::to_string(at));
    if (value >= 0xD800 && value <= 0xDFFF) Broken("a surrogate reached the console");
    at += length;
  }
}

}  // namespace fuzz
