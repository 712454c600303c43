// The ANSI renderer: a virtual screen's changes as ANSI sequences, sent with
// relative cursor motions only (CR, up, down, left, right by n, and a line feed only where the screen
// scrolls), so that the picture is right wherever the terminal's cursor was when the program started.
// Attributes are SGR sequences: 07h is the terminal's default colours, the PC palette maps to ANSI's.
// A terminal whose entry gives other sequences (a VT52) is drawn the same way with its own strings:
// each motion a step at a time, a row erased from its start, and no colours.
#include "common/platform/posix/ansi_renderer.h"

#include <algorithm>
#include <string>

#include "common/platform/code_page.h"

namespace platform {
namespace {

// The SGR sequence that shows a PC attribute byte.
std::string AttributeSequence(uint8_t attribute) {
  // PC colour numbers to ANSI ones: the PC has blue in bit 0, ANSI has red there.
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  std::string s = "\x1b[0";
  const int foreground = attribute & 0x07;
  const int background = (attribute >> 4) & 0x07;
  if (attribute & 0x08) s += ";1";
  if (attribute & 0x80) s += ";5";
  if (!(foreground == 7 && background == 0)) {
    s += ";3" + std::to_string(kAnsi[foreground]);
    s += ";4" + std::to_string(kAnsi[background]);
  }
  s += "m";
  return s;
}

}  // namespace

bool AnsiRenderer::Show(const ScreenChanges& changes, ConsoleWriter write) {
  placedEnd_ = 0;
  Render(changes, drawn_);
  if (placedEnd_ == 0) return true;
  const bool written = write(std::string_view(drawn_).substr(0, placedEnd_));
  drawn_.erase(0, placedEnd_);
  return written;
}

void AnsiRenderer::Render(const ScreenChanges& changes, std::string& out) {
  out_ = &out;
  placedAt_ = out.size();
  for (const ScreenChange& change : changes.list) {
    const ScreenCell* cells = changes.cells.data() + change.first;
    switch (change.kind) {
      case ScreenChange::Kind::Start:
        columns_ = change.column;
        rows_ = change.row;
        realColumn_ = 0;
        realRow_ = rows_ - 1;
        pendingWrap_ = realColumnKnown_ = false;
        sentAttribute_ = change.attribute == 7 ? 7 : -1;
        sentCursorVisible_ = -1;
        carried_ = 0;
        placedAt_ = out.size();
        ForgetBlanks();
        break;
      case ScreenChange::Kind::Cells:
        for (int i = 0; i < change.count; ++i) SendCell(change.column + i, change.row, cells[i]);
        break;
      case ScreenChange::Kind::Row: ShowRow(change.row, cells); break;
      case ScreenChange::Kind::Scroll:
        // The terminal scrolls itself when a line feed is sent on its bottom row.
        MoveTerminalCursor(realColumn_, rows_ - 1);
        SendAttribute(change.attribute);
        out += "\r\n";
        realColumn_ = 0;
        blankFrom_.erase(blankFrom_.begin());
        blankFrom_.push_back(Blanks{});
        break;
      case ScreenChange::Kind::Clear:
        SendAttribute(change.attribute);
        if (!own_) {
          out += "\x1b[H\x1b[2J";
        } else if (!own_->clearScreen.empty()) {
          out += own_->clearScreen;
        } else {
          MoveTerminalCursor(0, 0);
          out += own_->eraseDown;
        }
        realColumn_ = realRow_ = 0;
        pendingWrap_ = false;
        realColumnKnown_ = true;
        blankFrom_.assign(static_cast<size_t>(rows_), Blanks{0, change.attribute});
        break;
      case ScreenChange::Kind::Erase:
        MoveTerminalCursor(change.column, change.row);
        SendAttribute(change.attribute);
        out += own_ ? own_->eraseToLineEnd : "\x1b[K";
        if (Blanks& blanks = blankFrom_[change.row];
            blanks.column > change.column || blanks.attribute != change.attribute)
          blanks = Blanks{change.column, change.attribute};
        break;
      case ScreenChange::Kind::Bell: out += '\a'; break;
      case ScreenChange::Kind::Forget:
        realColumn_ = 0;
        realColumnKnown_ = false;
        realRow_ = change.row;
        pendingWrap_ = false;
        sentAttribute_ = -1;
        sentCursorVisible_ = -1;
        ForgetBlanks();
        break;
      case ScreenChange::Kind::Resize:
        columns_ = change.column;
        rows_ = change.row;
        realRow_ = std::clamp(realRow_ - change.count, 0, rows_ - 1);
        realColumn_ = std::min(realColumn_, columns_ - 1);
        pendingWrap_ = false;
        ForgetBlanks();
        break;
      case ScreenChange::Kind::FreshStart:
        SendFreshStart(change.row, change.attribute);
        ForgetBlanks();
        break;
      case ScreenChange::Kind::WriteEnd:
        // A full piece goes out with the cursor in its place.
        if (Unplaced() >= kConsolePieceLimit) SendCursor(change);
        break;
      case ScreenChange::Kind::Cursor: SendCursor(change); break;
      case ScreenChange::Kind::Finish:
        if (sentAttribute_ != 7) SendAttribute(7);
        break;
      // A plain terminal's, which its own renderer draws.
      case ScreenChange::Kind::Line:
      case ScreenChange::Kind::CursorLine: break;
    }
  }
  carried_ = Unplaced();
  out_ = nullptr;
}

void AnsiRenderer::SendCell(int column, int row, ScreenCell cell) {
  MoveTerminalCursor(column, row);
  SendAttribute(cell.Attribute());
  AppendUtf8(*out_, cell.Character());
  if (Blanks& blanks = blankFrom_[row]; blanks.column <= column) blanks.column = column + 1;
  if (++realColumn_ >= columns_) {
    realColumn_ = columns_ - 1;
    pendingWrap_ = true;
  }
}

void AnsiRenderer::ShowRow(int row, const ScreenCell* cells) {
  // The terminal row may hold anything (a prompt, an unfinished line); it is erased whole, and what
  // is not blank in the erased row's attribute is sent.
  const ScreenCell blank{U' ', cells[0].Attribute()};
  // A terminal of its own strings erases from the cursor only: from the row's start.
  MoveTerminalCursor(own_ ? 0 : realColumn_, row);
  SendAttribute(blank.Attribute());
  *out_ += own_ ? own_->eraseToLineEnd : "\x1b[2K";
  blankFrom_[row] = Blanks{0, blank.Attribute()};
  for (int column = 0; column < columns_; ++column)
    if (cells[column] != blank) SendCell(column, row, cells[column]);
}

void AnsiRenderer::MoveTerminalCursor(int column, int row) {
  std::string& out = *out_;
  if (pendingWrap_ || !realColumnKnown_) {
    out += '\r';
    realColumn_ = 0;
    pendingWrap_ = false;
    realColumnKnown_ = true;
  }
  if (row < realRow_) Motion(realRow_ - row, 'A');
  if (row > realRow_) Motion(row - realRow_, 'B');
  realRow_ = row;
  if (column == realColumn_) return;
  // Over cells known to be blank in the attribute in use, blanks are sent where they take no more
  // bytes than the motion: what the terminal shows is the same, and text keeps its spaces.
  const int blanks = column - realColumn_;
  if (blanks > 0 && blankFrom_[row].column <= realColumn_ && blankFrom_[row].attribute == sentAttribute_ &&
      static_cast<size_t>(blanks) <= MotionSize(blanks)) {
    out.append(static_cast<size_t>(blanks), ' ');
    realColumn_ = column;
    return;
  }
  if (column == 0)
    out += '\r';
  else if (column > realColumn_)
    Motion(column - realColumn_, 'C');
  else
    Motion(realColumn_ - column, 'D');
  realColumn_ = column;
}

void AnsiRenderer::ForgetBlanks() { blankFrom_.assign(static_cast<size_t>(rows_), Blanks{}); }

void AnsiRenderer::SendAttribute(uint8_t value) {
  if (sentAttribute_ == value) return;
  if (!own_) {
    *out_ += AttributeSequence(value);
  } else if (!own_->normal.empty()) {
    // Only what the terminal's own strings give: brightness and blinking, without colours.
    *out_ += own_->normal;
    if (value & 0x08) *out_ += own_->bold;
    if (value & 0x80) *out_ += own_->blink;
  }
  sentAttribute_ = value;
}

void AnsiRenderer::Motion(int count, char direction) {
  if (!own_) {
    *out_ += "\x1b[" + std::to_string(count) + direction;
    return;
  }
  const std::string& step = direction == 'A'   ? own_->up
                            : direction == 'B' ? own_->down
                            : direction == 'C' ? own_->right
                                               : own_->left;
  for (int i = 0; i < count; ++i) *out_ += step;
  // A line feed as the step down may come back to the first column, as the terminal's driver makes
  // it a carriage return and a line feed: the column is made sure of.
  if (direction == 'B' && step.find('\n') != std::string::npos) {
    *out_ += '\r';
    realColumn_ = 0;
    pendingWrap_ = false;
  }
}

size_t AnsiRenderer::MotionSize(int count) const {
  return own_ ? own_->right.size() * static_cast<size_t>(count) : std::to_string(count).size() + 3;
}

void AnsiRenderer::SendCursor(const ScreenChange& cursor) {
  const bool visible = cursor.count != 0;
  if (sentCursorVisible_ != static_cast<int>(visible)) {
    if (!own_)
      *out_ += visible ? "\x1b[?25h" : "\x1b[?25l";
    else
      *out_ += visible ? own_->showCursor : own_->hideCursor;
    sentCursorVisible_ = visible;
  }
  // Until a cell is drawn the picture has not begun, and the cursor stays where the shell left it:
  // a program that shows nothing must not move it back over an unfinished line.
  if (realColumnKnown_ && (Unplaced() > 0 || pendingWrap_ || realColumn_ != cursor.column || realRow_ != cursor.row))
    MoveTerminalCursor(cursor.column, cursor.row);
  carried_ = 0;
  placedAt_ = out_->size();
  placedEnd_ = placedAt_;
}

void AnsiRenderer::SendFreshStart(int row, uint8_t attribute) {
  // A terminal that reflows its lines to a new width (tmux, VTE, kitty) has moved them, and the
  // cursor with them, so the rows the renderer counted from are no longer where it thinks: only the
  // start of the cursor's own line is known. The screen is erased from there and that row drawn
  // again; the rows below it are drawn whole when they are next written, as every row is now. The
  // erase begins in the second column: from the top left corner it would clear the whole screen,
  // which tmux keeps in its history first; the first column goes with the row's own erase.
  *out_ += '\r';
  SendAttribute(attribute);
  realColumn_ = 0;
  if (columns_ > 1) {
    *out_ += own_ ? own_->right : "\x1b[C";
    realColumn_ = 1;
  }
  *out_ += own_ ? own_->eraseDown : "\x1b[J";
  realRow_ = row;
  pendingWrap_ = false;
}

}  // namespace platform
