// The renderer of a terminal that cannot move its cursor or erase (TERM=dumb, a printer): a plain
// screen's lines as text, each ended by CR LF, and the cursor's line redrawn from a carriage return,
// keeping what the terminal's current line is known to show.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/platform/screen_changes.h"

namespace platform {

class PlainRenderer {
 public:
  // Adds the bytes that show the changes to those it holds; they are to be sent once the changes
  // end with their cursor (Cursor), the point where the screen's changes are shown.
  void Render(const ScreenChanges& changes);
  // The bytes made and not yet sent.
  std::string& Held() { return held_; }

 private:
  // The text on the terminal's current line, from a carriage return unless it only adds to what the
  // line shows, then its line end if asked for.
  void SendLine(std::string_view text, bool lineEnd);

  std::string held_;
  // The text the terminal's current line shows, and the columns written on that line, where its
  // cursor is (blanks covered a longer text shown before); and whether the cursor is known to be in
  // that line (a carriage return was sent).
  std::string line_;
  size_t width_ = 0;
  bool columnKnown_ = false;
};

}  // namespace platform
