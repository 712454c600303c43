#include "common/platform/posix/plain_renderer.h"

#include <algorithm>

namespace platform {
namespace {

// The columns a text takes: one for each character.
size_t TextWidth(std::string_view text) {
  size_t width = 0;
  for (const char byte : text) width += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  return width;
}

}  // namespace

bool PlainRenderer::Show(const ScreenChanges& changes, ConsoleWriter write) {
  Render(changes);
  const bool now = !changes.list.empty() && changes.list.back().kind == ScreenChange::Kind::Cursor;
  if (!now && held_.size() < kConsolePieceLimit) return true;
  const bool written = held_.empty() || write(held_);
  held_.clear();
  return written;
}

void PlainRenderer::Render(const ScreenChanges& changes) {
  for (const ScreenChange& change : changes.list) {
    const auto text = [&] { return std::string_view(changes.text).substr(change.first, change.count); };
    switch (change.kind) {
      case ScreenChange::Kind::Start:
        // A new screen: what an earlier one held unsent went with it.
        held_.clear();
        [[fallthrough]];
      case ScreenChange::Kind::Forget:
        // The shell may have written on the terminal: the cursor's line is sent again whole.
        line_.clear();
        width_ = 0;
        columnKnown_ = false;
        break;
      case ScreenChange::Kind::Line: SendLine(text(), true); break;
      case ScreenChange::Kind::CursorLine: SendLine(text(), false); break;
      case ScreenChange::Kind::Bell: held_ += '\a'; break;
      // The changes are shown at their cursor, which the caller sends the held bytes for; the rest
      // are a terminal's that moves its cursor.
      case ScreenChange::Kind::Cursor:
      case ScreenChange::Kind::Cells:
      case ScreenChange::Kind::Row:
      case ScreenChange::Kind::Scroll:
      case ScreenChange::Kind::Clear:
      case ScreenChange::Kind::Erase:
      case ScreenChange::Kind::Resize:
      case ScreenChange::Kind::FreshStart:
      case ScreenChange::Kind::WriteEnd:
      case ScreenChange::Kind::Finish: break;
    }
  }
}

void PlainRenderer::SendLine(std::string_view text, bool lineEnd) {
  if (!lineEnd && text == line_ && (columnKnown_ || text.empty())) return;
  if (!columnKnown_) {
    // The shell may have left its line unfinished: the picture starts in its first column.
    held_ += '\r';
    line_.clear();
    width_ = 0;
    columnKnown_ = true;
  }
  const size_t width = TextWidth(text);
  // A line shown already needs only its line end.
  if (text != line_) {
    if (width_ == TextWidth(line_) && text.starts_with(line_)) {
      // The cursor is just after what the line shows: only the rest is sent.
      held_.append(text, line_.size());
    } else {
      held_ += '\r';
      held_ += text;
      // The terminal cannot erase: blanks cover the rest of what the line showed.
      if (width_ > width) held_.append(width_ - width, ' ');
    }
  }
  line_ = text;
  width_ = std::max(width_, width);
  if (lineEnd) {
    held_ += "\r\n";
    line_.clear();
    width_ = 0;
  }
}

}  // namespace platform
