// exitset's argument: the exit code is the first run of digits in its first 255 characters, modulo
// 256; 255 when there is none or it is beyond the largest 32-bit number; and "!" alone shows the
// general information.
#include "exitset/exitset.h"
#include "fuzz/fuzz_run.h"

namespace {

int ExpectedCode(std::string argument) {
  if (argument == "!") return 0;
  // A text holds 255 characters; a UTF-8 character is its lead byte and the bytes that continue it.
  for (size_t at = 0, characters = 0; at < argument.size(); ++at) {
    if ((static_cast<unsigned char>(argument[at]) & 0xC0) == 0x80) continue;
    if (++characters > 255) {
      argument.resize(at);
      break;
    }
  }
  const size_t first = argument.find_first_of("0123456789");
  if (first == std::string::npos) return 255;
  uint64_t value = 0;
  for (size_t at = first; at < argument.size() && argument[at] >= '0' && argument[at] <= '9'; ++at) {
    value = value * 10 + static_cast<uint64_t>(argument[at] - '0');
    if (value > 2147483647u) return 255;
  }
  return static_cast<int>(value % 256);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  platform::MemorySystem host;
  fuzz::ChooseConsole(host, data[0]);
  host.arguments = fuzz::Arguments(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  const int code = fuzz::Run(host, exitset::kProgram);
  const int expected = host.arguments.empty() ? 1 : ExpectedCode(host.arguments[0]);
  if (code != expected) fuzz::Broken("exit code " + std::to_string(code) + ", not " + std::to_string(expected));
  fuzz::CheckConsoleBytes(host.console, host.facts.isTerminal);
  return 0;
}
