// A compiled terminfo entry, the description of the terminal that TERM names: outside input, read
// from a file anyone may put in TERMINFO. Whatever the bytes, the colour count is -1 or a count, and
// what follows the parts of the entry that give it does not change it; whether the terminal can move
// its cursor, and the strings it is drawn with, are read from the same bytes without reading past
// them, and none of those strings holds a parameter.
#include <string>

#include "common/platform/posix/terminfo.h"
#include "fuzz/fuzz_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string entry(reinterpret_cast<const char*>(data), size);
  const int colours = platform::ColoursInTerminfoEntry(entry);
  if (colours < -1) fuzz::Broken("colour count " + std::to_string(colours));
  if (colours >= 0 && platform::ColoursInTerminfoEntry(entry + std::string(64, '\xff')) != colours)
    fuzz::Broken("bytes after the entry changed its colour count");
  // Whether it can move its cursor is read from the same bytes, which it must only never overrun.
  (void)platform::TerminfoEntryIsPlain(entry);
  (void)platform::TerminfoEntryIsAnsi(entry);
  if (const auto strings = platform::TerminfoDrawingStrings(entry)) {
    for (const std::string* text : {&strings->up, &strings->down, &strings->right, &strings->left,
                                    &strings->eraseToLineEnd, &strings->eraseDown, &strings->normal})
      if (text->find('%') != std::string::npos) fuzz::Broken("a drawing string kept a parameter");
  }
  return 0;
}
