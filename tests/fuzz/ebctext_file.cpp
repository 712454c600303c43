// The document ebctext types: the first byte chooses the console, the rest is the document. Whatever
// its bytes, the program ends with 0 and the console gets only its own bytes.
#include "ebctext/ebctext.h"
#include "fuzz/fuzz_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  platform::MemorySystem host;
  fuzz::ChooseConsole(host, data[0]);
  host.AddFile("/docs/LETTER.DW4", std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  host.currentDirectory = "/docs";
  host.arguments = {"letter.dw4"};
  const int code = fuzz::Run(host, ebctext::kProgram);
  if (code != 0) fuzz::Broken("exit code " + std::to_string(code));
  fuzz::CheckConsoleBytes(host.console, host.facts.isTerminal);
  return 0;
}
