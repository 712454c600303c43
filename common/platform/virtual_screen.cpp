#include "common/platform/virtual_screen.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "common/platform/code_page.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace platform {

VirtualScreen::VirtualScreen(int columns, int rows, ConsoleKind kind, uint8_t normalAttribute)
    : columns_(columns),
      rows_(rows),
      terminal_(kind == ConsoleKind::Terminal),
      cells_(static_cast<size_t>(columns) * rows, ScreenCell{U' ', normalAttribute}),
      textRows_(terminal_ ? 0 : cells_.size()),
      rowText_(terminal_ ? 0 : cells_.size()),
      madeRows_(terminal_ ? 0 : rows),
      rowStart_(rows),
      extent_(rows, 0),
      shown_(rows, false) {
  for (int row = 0; row < rows; ++row) rowStart_[row] = static_cast<size_t>(row) * columns;
  window = {0, 0, columns - 1, rows - 1};
  attribute = normalAttribute;
  cursorRow = rows - 1;
  plain_ = kind == ConsoleKind::PlainTerminal;
  Record(ScreenChange::Kind::Start, columns, rows);
}

void VirtualScreen::Put(char32_t character) {
  SetCell(cursorColumn, cursorRow, {character, attribute});
  if (++cursorColumn > window.right) {
    cursorColumn = window.left;
    LineFeed();
  }
}

namespace {

// How many of the first limit bytes of text are printable ASCII (20h to 7Eh), eight at a time.
size_t PrintableRun(const char* text, size_t limit) {
  constexpr uint64_t kOnes = 0x0101010101010101u, kHighBits = 0x8080808080808080u;
  // The high bit of each byte that is not printable. A borrow or carry only reaches bytes above one
  // that is not printable itself, so the lowest bit set is always right.
  const auto notPrintable = [](uint64_t bytes) {
    const uint64_t belowSpace = (bytes - kOnes * 0x20) & ~bytes & kHighBits;
    const uint64_t aboveTilde = ((bytes + kOnes * (0x7F - 0x7E)) | bytes) & kHighBits;
    return belowSpace | aboveTilde;
  };
  size_t count = 0;
#ifdef __SSE2__
  // Sixteen at a time where the machine has SSE2, as every x86-64 does: a typed line is a few steps.
  for (; count + 16 <= limit; count += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + count));
    // As signed bytes, those from 80h up are below 20h too.
    const __m128i outside =
        _mm_or_si128(_mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20)), _mm_cmpgt_epi8(bytes, _mm_set1_epi8(0x7E)));
    if (const auto found = static_cast<unsigned>(_mm_movemask_epi8(outside))) return count + std::countr_zero(found);
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    for (; count + 8 <= limit; count += 8) {
      uint64_t bytes;
      std::memcpy(&bytes, text + count, sizeof bytes);
      if (const uint64_t found = notPrintable(bytes)) return count + std::countr_zero(found) / 8;
    }
    if (count < limit && limit >= 8) {
      // The last few bytes, in the word that ends the text: the bytes already known are shifted out
      // and zeros, which are not printable, come in.
      const size_t left = limit - count;
      uint64_t bytes;
      std::memcpy(&bytes, text + limit - 8, sizeof bytes);
      return count + std::countr_zero(notPrintable(bytes >> (8 * (8 - left)))) / 8;
    }
  }
  while (count < limit && static_cast<unsigned char>(text[count]) - 0x20u < 0x5Fu) ++count;
  return count;
}

}  // namespace

size_t VirtualScreen::PutAscii(std::string_view text) {
  const auto printable = [](unsigned char c) { return c - 0x20u < 0x5Fu; };
  if (terminal_) {
    size_t count = 0;
    while (count < text.size() && printable(static_cast<unsigned char>(text[count])))
      Put(static_cast<unsigned char>(text[count++]));
    return count;
  }
  // A transcript: the cells of a row are filled in one pass, and the row marked once.
  size_t at = 0;
  while (at < text.size()) {
    const size_t limit = std::min(static_cast<size_t>(window.right - cursorColumn + 1), text.size() - at);
    const size_t count = PrintableRun(text.data() + at, limit);
    TextRow& row = textRows_[rowStart_[cursorRow]];
    if (row.isText && row.length == cursorColumn && row.attribute == attribute) {
      // More text at the end of a row kept as text; its cells from there on are blanks.
      std::memcpy(&rowText_[rowStart_[cursorRow] + cursorColumn], text.data() + at, count);
      if (std::string_view(text.data() + at, count).find_first_not_of(' ') != std::string_view::npos)
        Changed(cursorColumn, cursorRow);
      row.length += static_cast<int>(count);
    } else {
      ScreenCell* cells = &Mutable(cursorColumn, cursorRow);
      const uint8_t cellAttribute = attribute;
      // The row needs marking only when a cell really changes; after the first change, just store.
      size_t i = 0;
      for (; i < count; ++i) {
        const ScreenCell cell{static_cast<unsigned char>(text[at + i]), cellAttribute};
        if (cells[i] != cell) {
          Changed(cursorColumn, cursorRow);
          break;
        }
      }
      for (; i < count; ++i) cells[i] = ScreenCell{static_cast<unsigned char>(text[at + i]), cellAttribute};
    }
    extent_[cursorRow] = std::max(extent_[cursorRow], cursorColumn + static_cast<int>(count));
    cursorColumn += static_cast<int>(count);
    at += count;
    if (cursorColumn > window.right) {
      cursorColumn = window.left;
      LineFeed();
    }
    if (count < limit) break;
  }
  return at;
}

// A document typed into a transcript is mostly lines of plain text, and each of its lines would cost
// two calls, a row's bookkeeping, a turn of the row lists and two copies of its bytes. Here the
// screen is known to be in the state such a line leaves it in, so the rows a call makes are only
// marked in text; a row that scrolls off is sent from there, or from the screen for a row that was on
// it before, exactly as PutAscii and LineFeed would, and only the rows still on the screen at the end
// are copied to it, the row lists turned once.
size_t VirtualScreen::PutAsciiLines(std::string_view text, char lineEnd, size_t outputLimit) {
  const int bottom = rows_ - 1;
  // A plain terminal is sent each line as the cursor leaves it, which only the row by row route does.
  if (terminal_ || plain_ || window.left != 0 || window.top != 0 || window.right != columns_ - 1 ||
      window.bottom != bottom || cursorColumn != 0 || cursorRow != bottom || extent_[bottom] != 0)
    return 0;
  if (const TextRow& row = textRows_[rowStart_[bottom]]; !row.isText || row.length != 0 || row.attribute != attribute)
    return 0;
  // Made row n is kept at madeRows_[n % rows_]; place is made % rows_. When made row n scrolls, the
  // top row is made row n - bottom, or while n is below bottom the screen's own row n, still at its
  // index in the lists, which are not turned until the end.
  int64_t made = 0;
  int place = 0;
  size_t at = 0;
  while (at < text.size() && out_.size() < outputLimit) {
    const size_t length = PrintableRun(text.data() + at, text.size() - at);
    if (at + length == text.size() || text[at + length] != lineEnd) break;
    // The line's rows, each put at the bottom and followed by a scroll: whole rows, then the rest,
    // which may be empty.
    for (size_t done = 0;;) {
      const size_t count = std::min(length - done, static_cast<size_t>(columns_));
      const size_t start = at + done;
      size_t shown = count;
      while (shown > 0 && text[start + shown - 1] == ' ') --shown;
      madeRows_[place] = MadeRow{start, count, shown};
      if (shown > 0) {
        if (pendingTop_ < 0) pendingTop_ = bottom;
        pendingBottom_ = bottom;
      }
      if (pendingTop_ == 0) {
        if (made < bottom) {
          AppendRowText(out_, rowStart_[made], extent_[made]);
        } else {
          const MadeRow& top = madeRows_[place + 1 < rows_ ? place + 1 : 0];
          out_.append(text.data() + top.start, top.shownLength);
        }
        out_ += '\n';
      }
      if (pendingTop_ >= 0) {
        pendingTop_ = std::max(0, pendingTop_ - 1);
        pendingBottom_ = std::max(0, pendingBottom_ - 1);
      }
      ++made;
      place = place + 1 < rows_ ? place + 1 : 0;
      done += count;
      if (count < static_cast<size_t>(columns_)) break;
    }
    at += length + 1;
  }
  // Screen row r now shows what was r + made rows further down: the screen's own rows above
  // bottom, then the made rows, then a blank row. Each row's cells stay where they were, in the
  // row list's index (r + made) % rows_, until the lists are turned.
  for (int row = 0; row < rows_; ++row) {
    const int64_t from = row + made;
    if (from < bottom) continue;
    const auto index = static_cast<size_t>(from % rows_);
    const size_t rowStart = rowStart_[index];
    if (row == bottom) {
      textRows_[rowStart] = TextRow{true, attribute, 0};
      extent_[index] = 0;
      continue;
    }
    const MadeRow& shown = madeRows_[(from - bottom) % rows_];
    std::memcpy(&rowText_[rowStart], text.data() + shown.start, shown.length);
    textRows_[rowStart] = TextRow{true, attribute, static_cast<int>(shown.length)};
    extent_[index] = static_cast<int>(shown.length);
  }
  const auto turned = static_cast<int>(made % rows_);
  std::rotate(rowStart_.begin(), rowStart_.begin() + turned, rowStart_.end());
  std::rotate(extent_.begin(), extent_.begin() + turned, extent_.end());
  scrolledRows_ += made;
  return at;
}

void VirtualScreen::LineFeed() {
  if (cursorRow < window.bottom)
    ++cursorRow;
  else {
    ScrollUp(window);
    ++scrolledRows_;
  }
}

void VirtualScreen::Backspace() {
  if (cursorColumn > window.left) --cursorColumn;
}

void VirtualScreen::Bell() {
  if (terminal_ || plain_) Record(ScreenChange::Kind::Bell);
}

void VirtualScreen::SetCell(int column, int row, ScreenCell cell) {
  ScreenCell& target = Mutable(column, row);
  if (target == cell) {
    // A blank written over a blank still shows: the terminal may hold old text there.
    if (terminal_ && !shown_[row]) RecordRow(row);
    return;
  }
  target = cell;
  if (cell.Character() != U' ') extent_[row] = std::max(extent_[row], column + 1);
  Changed(column, row);
}

void VirtualScreen::Changed(int column, int row) {
  if (!terminal_) {
    // A plain terminal cannot go back to a line it has left.
    if (plain_ && row < plainSent_) return;
    if (pendingTop_ < 0 || row < pendingTop_) pendingTop_ = row;
    if (row > pendingBottom_) pendingBottom_ = row;
    return;
  }
  if (!shown_[row]) {
    RecordRow(row);
    return;
  }
  RecordCell(column, row);
}

void VirtualScreen::Record(ScreenChange::Kind kind, int column, int row, int count) {
  if (kind != ScreenChange::Kind::Bell && kind != ScreenChange::Kind::WriteEnd && kind != ScreenChange::Kind::Cursor &&
      kind != ScreenChange::Kind::Finish && kind != ScreenChange::Kind::Resize && kind != ScreenChange::Kind::Start)
    pictureBegun_ = true;
  changes_.list.push_back(ScreenChange{kind, attribute, static_cast<uint16_t>(column), static_cast<uint16_t>(row),
                                       static_cast<uint16_t>(count), static_cast<uint32_t>(changes_.cells.size())});
}

void VirtualScreen::RecordCell(int column, int row) {
  const ScreenCell& cell = At(column, row);
  // Cells written one after another make one change.
  if (!changes_.list.empty()) {
    ScreenChange& last = changes_.list.back();
    if (last.kind == ScreenChange::Kind::Cells && last.row == row && last.column + last.count == column) {
      ++last.count;
      changes_.cells.push_back(cell);
      return;
    }
  }
  Record(ScreenChange::Kind::Cells, column, row, 1);
  changes_.cells.push_back(cell);
}

void VirtualScreen::RecordRow(int row) {
  shown_[row] = true;
  Record(ScreenChange::Kind::Row, 0, row, columns_);
  const ScreenCell* cells = &At(0, row);
  changes_.cells.insert(changes_.cells.end(), cells, cells + columns_);
}

void VirtualScreen::MakeCells(size_t start) const {
  TextRow& row = textRows_[start];
  for (int column = 0; column < columns_; ++column) {
    const char32_t character = column < row.length ? static_cast<unsigned char>(rowText_[start + column]) : U' ';
    cells_[start + column] = ScreenCell{character, row.attribute};
  }
  row.isText = false;
}

// The row's text without its trailing blanks.
void VirtualScreen::AppendRowText(std::string& text, size_t rowStart, int extent) const {
  if (!terminal_ && textRows_[rowStart].isText) {
    const char* bytes = &rowText_[rowStart];
    int end = textRows_[rowStart].length;
    while (end > 0 && bytes[end - 1] == ' ') --end;
    text.append(bytes, static_cast<size_t>(end));
    return;
  }
  const ScreenCell* cells = &cells_[rowStart];
  int end = extent;
  while (end > 0 && cells[end - 1].Character() == U' ') --end;
  // Most rows are plain ASCII: copy them as bytes into the text, and encode only a row that is not.
  const size_t start = text.size();
  text.resize(start + static_cast<size_t>(end));
  char* plain = text.data() + start;
  uint32_t wide = 0;
  for (int column = 0; column < end; ++column) {
    const char32_t character = cells[column].Character();
    wide |= character;
    plain[column] = static_cast<char>(character);
  }
  if (wide < 0x80) return;
  text.resize(start);
  char buffer[255 * 4];
  char* out = buffer;
  for (int column = 0; column < end; ++column) {
    const char32_t character = cells[column].Character();
    if (character < 0x80) {
      *out++ = static_cast<char>(character);
      continue;
    }
    std::string encoded;
    AppendUtf8(encoded, character);
    for (char byte : encoded) *out++ = byte;
  }
  text.append(buffer, static_cast<size_t>(out - buffer));
}

void VirtualScreen::SendRow(int row) {
  if (plain_) {
    RecordLine(row, true);
    return;
  }
  AppendRowText(out_, rowStart_[row], extent_[row]);
  out_ += '\n';
}

void VirtualScreen::RecordLine(int row, bool lineEnd) {
  const size_t start = out_.size();
  AppendRowText(out_, rowStart_[row], extent_[row]);
  Record(lineEnd ? ScreenChange::Kind::Line : ScreenChange::Kind::CursorLine, 0, row,
         static_cast<int>(out_.size() - start));
  changes_.list.back().first = static_cast<uint32_t>(start);
}

void VirtualScreen::SendPlainRows() {
  if (pendingTop_ < 0) return;
  if (pendingTop_ < cursorRow) {
    // The cursor has left these rows: each is sent as a line, as the transcript would write it.
    for (int row = pendingTop_; row < cursorRow; ++row) SendRow(row);
    plainSent_ = cursorRow;
    pendingTop_ = cursorRow;
    pendingBottom_ = std::max(pendingBottom_, cursorRow);
  }
  // The cursor's row is the terminal's current line from now on, blank or not: it stays pending, to
  // be ended as a line when the cursor leaves it.
  if (pendingTop_ == cursorRow) RecordLine(cursorRow, false);
}

void VirtualScreen::ScrollUp(ScreenRectangle area) {
  const bool wholeWidth = area.left == 0 && area.right == columns_ - 1;
  if (!terminal_ && area.top == 0 && pendingTop_ == 0) SendRow(0);
  if (plain_ && area.top == 0) plainSent_ = std::max(0, plainSent_ - 1);
  if (wholeWidth) {
    const size_t first = rowStart_[area.top];
    std::copy(rowStart_.begin() + area.top + 1, rowStart_.begin() + area.bottom + 1, rowStart_.begin() + area.top);
    std::copy(extent_.begin() + area.top + 1, extent_.begin() + area.bottom + 1, extent_.begin() + area.top);
    if (terminal_)
      std::copy(shown_.begin() + area.top + 1, shown_.begin() + area.bottom + 1, shown_.begin() + area.top);
    rowStart_[area.bottom] = first;
    extent_[area.bottom] = 0;
    // Where the terminal's cursor was not on its bottom row, the line feed lands on an old row.
    shown_[area.bottom] = false;
  } else {
    for (int row = area.top; row < area.bottom; ++row) {
      for (int column = area.left; column <= area.right; ++column) Mutable(column, row) = At(column, row + 1);
      extent_[row] = std::max(extent_[row], extent_[row + 1]);
    }
  }
  const ScreenCell blank{U' ', attribute};
  if (!terminal_ && wholeWidth) {
    // The new bottom row is blank: kept as a row of text of no length.
    textRows_[rowStart_[area.bottom]] = TextRow{true, attribute, 0};
  } else {
    if (blankRow_.empty() || !(blankRow_[0] == blank)) blankRow_.assign(static_cast<size_t>(columns_), blank);
    std::copy_n(blankRow_.data(), area.right - area.left + 1, &Mutable(area.left, area.bottom));
  }
  if (!terminal_) {
    if (area.top == 0 && pendingTop_ >= 0) {
      pendingTop_ = std::max(0, pendingTop_ - 1);
      pendingBottom_ = std::max(0, pendingBottom_ - 1);
    }
    return;
  }
  if (wholeWidth && area.top == 0 && area.bottom == rows_ - 1) {
    Record(ScreenChange::Kind::Scroll);
    return;
  }
  for (int row = area.top; row <= area.bottom; ++row)
    for (int column = area.left; column <= area.right; ++column) Changed(column, row);
}

void VirtualScreen::ClearRectangle(ScreenRectangle area) {
  const ScreenCell blank{U' ', attribute};
  const bool wholeScreen = area.left == 0 && area.top == 0 && area.right == columns_ - 1 && area.bottom == rows_ - 1;
  if (wholeScreen) {
    if (terminal_) {
      Record(ScreenChange::Kind::Clear);
    } else if (pendingTop_ >= 0) {
      for (int row = pendingTop_; row <= pendingBottom_; ++row) SendRow(row);
      pendingTop_ = pendingBottom_ = -1;
    }
    plainSent_ = 0;
    std::fill(cells_.begin(), cells_.end(), blank);
    std::fill(textRows_.begin(), textRows_.end(), TextRow{});
    std::fill(extent_.begin(), extent_.end(), 0);
    std::fill(shown_.begin(), shown_.end(), terminal_);
    return;
  }
  for (int row = area.top; row <= area.bottom; ++row) {
    const bool toRightEdge = area.right == columns_ - 1;
    bool anyChange = false;
    for (int column = area.left; column <= area.right; ++column) anyChange = anyChange || !(At(column, row) == blank);
    if (!anyChange && (!terminal_ || shown_[row])) continue;
    if (terminal_ && toRightEdge) {
      for (int column = area.left; column <= area.right; ++column) Mutable(column, row) = blank;
      if (!shown_[row]) {
        RecordRow(row);
        continue;
      }
      Record(ScreenChange::Kind::Erase, area.left, row);
    } else {
      for (int column = area.left; column <= area.right; ++column) SetCell(column, row, blank);
    }
  }
}

void VirtualScreen::SetCursorVisible(bool visible) { cursorVisible_ = visible; }

void VirtualScreen::ForgetTerminal() {
  if (plain_) {
    Record(ScreenChange::Kind::Forget, 0, cursorRow);
    return;
  }
  if (!terminal_) return;
  std::fill(shown_.begin(), shown_.end(), false);
  Record(ScreenChange::Kind::Forget, 0, cursorRow);
  RecordRow(cursorRow);
}

void VirtualScreen::Resize(int columns, int rows) {
  if (!terminal_ || (columns == columns_ && rows == rows_)) return;
  const int dropped = std::max(0, cursorRow - (rows - 1));
  std::vector<ScreenCell> cells(static_cast<size_t>(columns) * rows, ScreenCell{U' ', attribute});
  std::vector<int> extent(rows, 0);
  for (int row = 0; row < rows && row + dropped < rows_; ++row) {
    const int kept = std::min(columns, columns_);
    std::copy_n(&At(0, row + dropped), kept, &cells[static_cast<size_t>(row) * columns]);
    extent[row] = std::min(extent_[row + dropped], columns);
  }
  cells_ = std::move(cells);
  extent_ = std::move(extent);
  rowStart_.resize(rows);
  for (int row = 0; row < rows; ++row) rowStart_[row] = static_cast<size_t>(row) * columns;
  shown_.assign(rows, false);
  blankRow_.clear();
  columns_ = columns;
  rows_ = rows;
  window = {0, 0, columns - 1, rows - 1};
  // Rows that leave at the top have scrolled off, as far as the lines a program counts are concerned.
  cursorRow -= dropped;
  scrolledRows_ += dropped;
  cursorColumn = std::min(cursorColumn, columns - 1);
  Record(ScreenChange::Kind::Resize, columns, rows, dropped);
  // Nothing drawn yet: the terminal's cursor is still where the shell left it, and stays there.
  if (pictureBegun_) {
    Record(ScreenChange::Kind::FreshStart, 0, cursorRow);
    RecordRow(cursorRow);
  }
}

void VirtualScreen::TakeShown(const std::vector<ScreenCell>& cells, int column, int row) {
  if (!terminal_) return;
  cursorColumn = std::clamp(column, 0, columns_ - 1);
  cursorRow = std::clamp(row, 0, rows_ - 1);
  if (cells.size() != cells_.size()) return;
  for (int at = 0; at < rows_; ++at) {
    std::copy_n(&cells[static_cast<size_t>(at) * columns_], columns_, &cells_[rowStart_[at]]);
    int extent = columns_;
    while (extent > 0 && cells_[rowStart_[at] + extent - 1].Character() == U' ') --extent;
    extent_[at] = extent;
  }
  std::fill(shown_.begin(), shown_.end(), true);
}

const ScreenChanges& VirtualScreen::PendingChanges() {
  if (plain_) SendPlainRows();
  Record(ScreenChange::Kind::Cursor, cursorColumn, cursorRow, cursorVisible_ ? 1 : 0);
  return changes_;
}

void VirtualScreen::WriteEnded() {
  // Only the first of writes that drew nothing between them can find a piece full.
  if (terminal_ && (changes_.list.empty() || changes_.list.back().kind != ScreenChange::Kind::WriteEnd))
    Record(ScreenChange::Kind::WriteEnd, cursorColumn, cursorRow, cursorVisible_ ? 1 : 0);
}

std::string VirtualScreen::TakeOutput() {
  std::string taken = PendingChanges().text;
  ChangesShown();
  return taken;
}

const ScreenChanges& VirtualScreen::Finish() {
  if (!terminal_ && pendingTop_ >= 0) {
    const int last = std::max(pendingBottom_, cursorRow);
    for (int row = pendingTop_; row <= last; ++row) {
      if (row == cursorRow && row >= pendingBottom_) {
        if (plain_)
          RecordLine(row, false);
        else
          AppendRowText(out_, rowStart_[row], extent_[row]);
        break;
      }
      SendRow(row);
    }
    pendingTop_ = pendingBottom_ = -1;
  }
  if (terminal_) Record(ScreenChange::Kind::Finish);
  return PendingChanges();
}

}  // namespace platform
