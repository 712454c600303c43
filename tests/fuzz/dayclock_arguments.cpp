// dayclock's command line: the first byte chooses the console, the rest are the words. Whatever the
// words, the program ends, and its console gets only its own bytes (message words keep CR, LF, the
// bell and backspace as controls; every other control shows as its glyph).
#include "dayclock/dayclock.h"
#include "fuzz/fuzz_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  platform::MemorySystem host;
  fuzz::ChooseConsole(host, data[0]);
  host.arguments = fuzz::Arguments(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  fuzz::Run(host, dayclock::kProgram);
  fuzz::CheckConsoleBytes(host.console, host.facts.isTerminal);
  return 0;
}
