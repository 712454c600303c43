// The bytes of keys from a terminal (or standard input). The first byte chooses: raw bytes, which
// must only never hang or crash the decoder, or a run of whole keys built from the input, each as a
// terminal sends it, which must come out as exactly their PC key codes, none lost and none made up.
#include <deque>
#include <vector>

#include "fuzz/fuzz_run.h"

namespace {

struct Key {
  std::string_view sent;
  std::vector<uint8_t> codes;
};

// Keys as common terminals send them (xterm, the Linux console, VT220 editing keys), with their PC
// codes: 0 and the scan code for an extended key.
const Key kSequenceKeys[] = {
    {"\x1b[A", {0, 72}},    {"\x1bOB", {0, 80}},    {"\x1b[C", {0, 77}},   {"\x1b[D", {0, 75}},    {"\x1b[H", {0, 71}},
    {"\x1bOF", {0, 79}},    {"\x1b[2~", {0, 82}},   {"\x1b[3~", {0, 83}},  {"\x1b[5~", {0, 73}},   {"\x1b[6~", {0, 81}},
    {"\x1bOP", {0, 59}},    {"\x1bOS", {0, 62}},    {"\x1b[15~", {0, 63}}, {"\x1b[24~", {0, 134}}, {"\x1b[[A", {0, 59}},
    {"\x1b[1;5C", {0, 77}}, {"\x1b[3;2~", {0, 83}}, {"\x1bx", {27, 'x'}},  {"\x1b[1~", {0, 71}},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool wholeKeys = (data[0] & 1) != 0;
  platform::MemorySystem host;
  host.facts.isTerminal = (data[0] & 2) != 0 || wholeKeys;
  host.keyboardEnds = (data[0] & 4) != 0;
  std::vector<uint8_t> expected;
  for (size_t at = 1; at < size; ++at) {
    const uint8_t byte = data[at];
    if (!wholeKeys) {
      host.keyBytes.push_back(byte);
      continue;
    }
    // A key of its own: any byte but ESC, which begins the sequences; the delete key reads as backspace.
    if (byte >= 0x80) {
      const Key& key = kSequenceKeys[byte % std::size(kSequenceKeys)];
      for (char c : key.sent) host.keyBytes.push_back(static_cast<uint8_t>(c));
      expected.insert(expected.end(), key.codes.begin(), key.codes.end());
    } else if (byte != 0x1b) {
      host.keyBytes.push_back(byte);
      expected.push_back(byte == 0x7f ? 8 : byte);
    }
  }
  const size_t sent = host.keyBytes.size();
  std::vector<uint8_t> codes;
  // Every byte is part of a key, so a key waits as long as bytes do; looking again until the bytes
  // are all taken catches one that does not.
  platform::RunProgramInMemory(host, [&] {
    for (size_t looks = 0; platform::KeyWaiting() || !host.keyBytes.empty(); ++looks) {
      if (looks > 0 && !host.keyBytes.empty()) fuzz::Broken("no key waiting while bytes do");
      if (looks > sent + 1) fuzz::Broken("the keyboard does not take its bytes");
      while (platform::KeyWaiting()) {
        codes.push_back(platform::ReadKeyCode());
        if (codes.size() > 2 * sent + 1) fuzz::Broken("more key codes than the bytes can give");
      }
    }
  });
  if (host.keyboardEnds && wholeKeys) expected.push_back(26);
  if (wholeKeys && codes != expected) fuzz::Broken("the keys read are not the keys sent");
  return 0;
}
