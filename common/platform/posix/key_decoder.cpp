#include "common/platform/posix/key_decoder.h"

#include <string>

namespace platform {
namespace {

struct SequenceKey {
  std::string_view sequence;  // after ESC
  uint8_t scan;
};

constexpr SequenceKey kKeys[] = {
    {"[A", 72},   {"[B", 80},   {"[C", 77},    {"[D", 75},    {"[H", 71},   {"[F", 79},   {"OA", 72},   {"OB", 80},
    {"OC", 77},   {"OD", 75},   {"OH", 71},    {"OF", 79},    {"[1~", 71},  {"[7~", 71},  {"[4~", 79},  {"[8~", 79},
    {"[2~", 82},  {"[3~", 83},  {"[5~", 73},   {"[6~", 81},   {"OP", 59},   {"OQ", 60},   {"OR", 61},   {"OS", 62},
    {"[11~", 59}, {"[12~", 60}, {"[13~", 61},  {"[14~", 62},  {"[15~", 63}, {"[17~", 64}, {"[18~", 65}, {"[19~", 66},
    {"[20~", 67}, {"[21~", 68}, {"[23~", 133}, {"[24~", 134}, {"[[A", 59},  {"[[B", 60},  {"[[C", 61},  {"[[D", 62},
    {"[[E", 63},  {"[E", 76},   {"[G", 76},    {"OE", 76},
};

}  // namespace

bool EscapeSequenceComplete(std::string_view s) {
  if (s.size() < 2) return false;
  if (s[1] == 'O') return s.size() >= 3;
  if (s[1] != '[') return true;
  if (s.size() >= 3 && s[2] == '[') return s.size() >= 4;  // the Linux console's F1 to F5
  for (size_t i = 2; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x40 && c <= 0x7E) return true;
  }
  return false;
}

bool EscapeSequenceTakes(std::string_view s, uint8_t next) {
  // After ESC alone any byte but another ESC makes the key with Alt; within ESC [ or ESC O only the
  // bytes a sequence is made of.
  if (s.size() < 2) return next != 0x1b;
  return next >= 0x20 && next <= 0x7E;
}

std::vector<uint8_t> DecodeEscapeSequence(std::string_view s) {
  if (s.size() < 2) return {27};
  const std::string_view body = s.substr(1);
  // Alt and a key: ESC then the key (ESC [ and ESC O too, when nothing more followed in time).
  if (body.size() == 1) return {27, static_cast<uint8_t>(body[0])};
  for (const SequenceKey& key : kKeys)
    if (body == key.sequence) return {0, key.scan};
  // Modified arrows and the like (ESC [ 1 ; 5 A) count as the plain key.
  if (body.size() > 2 && body[0] == '[' && body.find(';') != std::string_view::npos) {
    const char final = body.back();
    const std::string plain = final == '~' ? std::string("[") + std::string(body.substr(1, body.find(';') - 1)) + "~"
                                           : std::string("[") + final;
    for (const SequenceKey& key : kKeys)
      if (plain == key.sequence) return {0, key.scan};
  }
  return {0, 0};
}

}  // namespace platform
