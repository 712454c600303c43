#include "common/platform/posix/console_renderer.h"

#include <utility>

#include "common/platform/posix/ansi_renderer.h"
#include "common/platform/posix/plain_renderer.h"

namespace platform {
namespace {

// A file takes large writes at a fraction of the cost of small ones; a pipe holds this much, so a
// reader of one still sees the text as soon as a full pipe would show it.
constexpr size_t kTranscriptPiece = size_t{64} * 1024;

}  // namespace

bool TranscriptWriter::Show(const ScreenChanges& changes, ConsoleWriter write) {
  const bool now = !changes.list.empty() && changes.list.back().kind == ScreenChange::Kind::Cursor;
  if (held_.empty() && (now || changes.text.size() >= kTranscriptPiece))
    return changes.text.empty() || write(changes.text);
  held_ += changes.text;
  if (!now && held_.size() < kTranscriptPiece) return true;
  const bool written = held_.empty() || write(held_);
  held_.clear();
  return written;
}

std::unique_ptr<ConsoleRenderer> MakeConsoleRenderer(ConsoleKind kind, std::optional<TerminalStrings> own) {
  switch (kind) {
    case ConsoleKind::Terminal: return std::make_unique<AnsiRenderer>(std::move(own));
    case ConsoleKind::PlainTerminal: return std::make_unique<PlainRenderer>();
    case ConsoleKind::Transcript: break;
  }
  return std::make_unique<TranscriptWriter>();
}

}  // namespace platform
