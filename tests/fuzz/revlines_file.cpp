// The file revlines types: the first byte chooses the console, the rest is the file. Typed to a
// file or pipe, the output is the file reversed by lines, byte for byte; typed to the terminal, the
// terminal gets only the console's own bytes.
#include "fuzz/fuzz_run.h"
#include "revlines/revlines.h"
#include "support/reversed_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  platform::MemorySystem host;
  fuzz::ChooseConsole(host, data[0]);
  const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
  host.AddFile("/texts/input.txt", file);
  host.currentDirectory = "/texts";
  host.arguments = {"input.txt"};
  const int code = fuzz::Run(host, revlines::kProgram);
  if (code != 0) fuzz::Broken("exit code " + std::to_string(code));
  if (!host.facts.standardOutputIsConsole && host.standardOutput != test_support::ReversedInMemory(file))
    fuzz::Broken("the output is not the file reversed by lines");
  fuzz::CheckConsoleBytes(host.console, host.facts.isTerminal);
  return 0;
}
