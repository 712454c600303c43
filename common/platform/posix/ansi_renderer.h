// The terminal renderer of a host whose terminal takes ANSI sequences: a virtual screen's changes as
// the bytes that draw them, keeping what the terminal is known to show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <optional>
#include <utility>

#include "common/platform/posix/console_renderer.h"
#include "common/platform/posix/terminfo.h"
#include "common/platform/screen_changes.h"

namespace platform {

class AnsiRenderer final : public ConsoleRenderer {
 public:
  // A terminal of its own strings (own), or one that takes the ANSI sequences.
  explicit AnsiRenderer(std::optional<TerminalStrings> own = std::nullopt) : own_(std::move(own)) {}
  // Sends what draws the changes in pieces of its own, each ended where the cursor was put in its
  // place: a piece once it is full, at the end of a write, and all of it with the changes' cursor.
  bool Show(const ScreenChanges& changes, ConsoleWriter write) override;
  // Appends to out the bytes that draw the changes; a screen's first changes begin with its start.
  void Render(const ScreenChanges& changes, std::string& out);

 private:
  void SendCell(int column, int row, ScreenCell cell);
  // Makes the terminal row show exactly the cells given, the first time the program writes to it.
  void ShowRow(int row, const ScreenCell* cells);
  void MoveTerminalCursor(int column, int row);
  // The cursor count cells or rows in a direction, as ANSI names it: A up, B down, C right, D left.
  void Motion(int count, char direction);
  // The bytes of a motion right by count.
  size_t MotionSize(int count) const;
  void SendAttribute(uint8_t value);
  // Nothing is known to be blank on the terminal any more.
  void ForgetBlanks();
  // The cursor's visibility and place, once the changes are sent.
  void SendCursor(const ScreenChange& cursor);
  // After a size change: the real cursor taken to the start of its line and the screen erased from
  // there; the cursor's row is drawn again after it.
  void SendFreshStart(int row, uint8_t attribute);
  // The bytes made since the cursor was last placed, which the console sends in pieces.
  size_t Unplaced() const { return carried_ + out_->size() - placedAt_; }

  std::optional<TerminalStrings> own_;
  std::string drawn_;     // the bytes made and not yet sent
  size_t placedEnd_ = 0;  // where in them the cursor was last put in its place, in this call
  std::string* out_ = nullptr;
  size_t placedAt_ = 0;
  size_t carried_ = 0;
  int columns_ = 80;
  int rows_ = 25;
  int sentCursorVisible_ = -1;
  // Where the real cursor is, and whether it waits to wrap after the last column. Its column is not
  // known until a carriage return has been sent: the shell may have left it anywhere.
  int realColumn_ = 0;
  int realRow_ = 0;
  bool pendingWrap_ = false;
  bool realColumnKnown_ = false;
  int sentAttribute_ = -1;
  // Per terminal row, the column from which its cells are known to be blank, and their attribute.
  static constexpr int kNotBlank = 0xFFFF;
  struct Blanks {
    int column = kNotBlank;
    int attribute = -1;
  };
  std::vector<Blanks> blankFrom_ = std::vector<Blanks>(25);
};

}  // namespace platform
