// Text on its way to the screen: the first byte chooses the console and how the text is sent
// (through the console or standard output on it, whole or in pieces, as a file name or not), the
// rest is the text. A terminal or a transcript never receives a control byte or an escape sequence
// of the text's own, nor bytes that are not UTF-8, whatever the text holds; a name holds no control
// at all that the console would obey.
#include <algorithm>
#include <string>
#include <vector>

#include "common/platform/code_page.h"
#include "fuzz/fuzz_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t choice = data[0];
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  platform::MemorySystem host;
  fuzz::ChooseConsole(host, choice);
  const bool throughStandardOutput = (choice & 0x10) != 0;
  const size_t piece = (choice & 0x20) ? 1 + ((choice >> 6) & 1) : text.size() + 1;
  std::string name;
  if (choice & 0x80) {
    name = platform::ShownName(text);
    std::vector<platform::ScreenCharacter> shown;
    platform::DecodeForScreen(name, shown);
    for (const platform::ScreenCharacter& character : shown)
      if (character.isControl) fuzz::Broken("a name holds a control the console obeys");
    text = name;
  }
  platform::RunProgramInMemory(host, [&] {
    while (!text.empty()) {
      const std::string_view part = text.substr(0, std::min(piece, text.size()));
      if (throughStandardOutput)
        platform::StandardWrite(part);
      else
        platform::ConsoleWrite(part);
      text.remove_prefix(part.size());
    }
  });
  fuzz::CheckConsoleBytes(host.console, host.facts.isTerminal);
  return 0;
}
