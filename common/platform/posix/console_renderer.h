// The renderers of the console on a POSIX system, one for each kind of console: what shows a
// screen's changes, sent by the renderer itself in pieces of its own making.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/platform/posix/terminfo.h"
#include "common/platform/screen_changes.h"

namespace platform {

// Writes bytes to the console device; false when they could not all be written.
using ConsoleWriter = bool (*)(std::string_view bytes);

class ConsoleRenderer {
 public:
  virtual ~ConsoleRenderer() = default;
  // Sends what shows the changes, now or with later ones, and all of it when they end with their
  // cursor (Cursor); false when the console could not be written.
  virtual bool Show(const ScreenChanges& changes, ConsoleWriter write) = 0;
};

// The transcript's line writer: its text, as it is, in pieces of a size that files and pipes take
// at little cost per byte.
class TranscriptWriter final : public ConsoleRenderer {
 public:
  bool Show(const ScreenChanges& changes, ConsoleWriter write) override;

 private:
  std::string held_;
};

// The renderer of a console of this kind; a terminal that moves its cursor with other sequences than
// the ANSI ones is drawn with its own strings (own).
std::unique_ptr<ConsoleRenderer> MakeConsoleRenderer(ConsoleKind kind, std::optional<TerminalStrings> own);

}  // namespace platform
