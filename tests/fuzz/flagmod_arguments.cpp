// flagmod's command line over a small tree: the first byte chooses the console, the rest are the
// words (file specifications in DOS syntax, switches). Whatever they are, the walk ends (links
// below the top level are never entered, a loop among them) and the console gets only its own
// bytes, names with escapes and stray bytes included.
#include "flagmod/flagmod.h"
#include "fuzz/fuzz_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  platform::MemorySystem host;
  fuzz::ChooseConsole(host, data[0]);
  host.AddFile("/work/A.TXT", "a");
  host.AddFile("/work/.hidden", "h");
  host.AddFile("/work/LOCKED", "l", 0444);
  host.AddFile("/work/SUB/NOTE.TXT", "n");
  host.AddFile("/work/SUB/DEEP/X.BIN", "x");
  host.Find("/work/SUB/DEEP/X.BIN")->extendedAttributes["user.DOSATTRIB"] = "0x26";
  host.AddFile("/work/esc\x1b[2J\r\x9b.txt", "e");
  host.AddLink("/work/SUB/LOOP", "..");
  host.AddLink("/work/SUB/OUT", "/outside/SECRET");
  host.AddLink("/work/DANGLING", "MISSING");
  host.AddFile("/outside/SECRET", "s");
  host.currentDirectory = "/work";
  host.arguments = fuzz::Arguments(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  fuzz::Run(host, flagmod::kProgram);
  fuzz::CheckConsoleBytes(host.console, host.facts.isTerminal);
  return 0;
}
