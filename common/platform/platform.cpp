#include "common/platform/platform.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <memory>
#include <vector>

#include "common/platform/code_page.h"
#include "common/platform/virtual_screen.h"

namespace platform {
namespace {

struct ConsoleState {
  ConsoleFacts facts;
  std::unique_ptr<VirtualScreen> screen;
  uint8_t normalAttribute = 7;
  uint8_t startVideoMode = 3;
  std::deque<uint8_t> keys;
  bool keyboardEnded = false;
  bool stopping = false;
  std::vector<ScreenCharacter> decoded;
  std::string standardBuffer;
  bool standardFailed = false;
  std::string standardCarry;      // the start of a UTF-8 character split across writes to the console
  bool onStandardOutput = false;  // the console is written to standard output (ConsoleTarget)
};
ConsoleState console;

constexpr size_t kStandardBufferLimit = size_t{64} * 1024;

VirtualScreen& Screen() {
  if (!console.screen) StartConsole();
  return *console.screen;
}

// Shows the screen's changes where the console is written. On standard output the console is a
// transcript, whose changes are its text, and its lines end in CR LF as every line written there.
HostResult<> ShowScreen(const ScreenChanges& changes) {
  if (!console.onStandardOutput) return HostShowScreen(changes);
  std::string lines;
  lines.reserve(changes.text.size() + changes.text.size() / 16);
  for (char c : changes.text) {
    if (c == '\n') lines += '\r';
    lines += c;
  }
  return HostWriteStandardOutput(lines);
}

// Shows every pending change now; a console that cannot be written ends the program.
void FlushConsole() {
  if (!console.screen) return;
  const ScreenChanges& changes = console.screen->PendingChanges();
  const HostResult<> shown = changes.Empty() ? HostResult<>{} : ShowScreen(changes);
  console.screen->ChangesShown();
  if (shown.Failed() && !console.stopping) IoCheckStop(shown.Error());
}

// Console output goes out in pieces, so that a long listing appears as it is written: once a write
// has made a piece's worth of changes, they are handed to the renderer, which sends its own pieces.
// A terminal's renderer places the cursor where its piece is full, at the end of a write, as it is
// told here.
void FlushConsoleIfLarge() {
  if (!console.screen) return;
  VirtualScreen& screen = *console.screen;
  screen.WriteEnded();
  if (screen.ChangesSize() < kConsolePieceLimit) return;
  const HostResult<> shown = ShowScreen(screen.Changes());
  screen.ChangesShown();
  if (shown.Failed() && !console.stopping) IoCheckStop(shown.Error());
}

void WriteDecoded(VirtualScreen& screen, std::string_view text, bool expandTabs) {
  console.decoded.clear();
  DecodeForScreen(text, console.decoded);
  for (const ScreenCharacter& sc : console.decoded) {
    if (!sc.isControl) {
      if (expandTabs && sc.character == Cp437ToUnicode(9)) {
        do screen.Put(U' ');
        while ((screen.cursorColumn - screen.window.left) % 8 != 0);
        continue;
      }
      screen.Put(sc.character);
      continue;
    }
    switch (sc.character) {
      case 7: screen.Bell(); break;
      case 8: screen.Backspace(); break;
      case 10: screen.LineFeed(); break;
      case 13: screen.CarriageReturn(); break;
    }
  }
}

void WriteToScreen(std::string_view text, bool expandTabs) {
  VirtualScreen& screen = Screen();
  // Printable ASCII goes straight to the screen; everything else through the decoder.
  size_t at = 0;
  while (at < text.size()) {
    at += screen.PutAscii(text.substr(at));
    size_t end = at;
    while (end < text.size() && static_cast<unsigned char>(text[end]) - 0x20u >= 0x5Fu) ++end;
    if (end > at) WriteDecoded(screen, text.substr(at, end - at), expandTabs);
    at = end;
  }
  FlushConsoleIfLarge();
}

// A terminal that was left and taken back, or that changed its size, between two looks at the
// keyboard: the screen follows it.
void FollowConsoleChanges() {
  if (!console.screen || !console.facts.isTerminal) return;
  const ConsoleChanges changes = HostConsoleChanges();
  if (changes.resized) {
    const ConsoleFacts facts = HostConsole();
    console.facts.columns = std::clamp(facts.columns, 1, 255);
    console.facts.rows = std::clamp(facts.rows, 1, 255);
    console.screen->Resize(console.facts.columns, console.facts.rows);
  }
  if (changes.resumed) console.screen->ForgetTerminal();
}

// Reads what the keyboard has within timeout into the key queue; true when a key is waiting.
bool FillKeys(int timeoutMilliseconds) {
  FollowConsoleChanges();
  if (!console.keys.empty()) return true;
  if (console.keyboardEnded) return false;
  FlushConsole();
  const KeyCodes key = HostReadKey(timeoutMilliseconds);
  if (key.endOfInput) {
    console.keyboardEnded = true;
    console.keys.push_back(26);
    return true;
  }
  for (uint8_t code : key.codes) console.keys.push_back(code);
  return !console.keys.empty();
}

}  // namespace

void StartConsole(ConsoleTarget target) {
  console.facts = HostConsole();
  ConsoleFacts& facts = console.facts;
  console.onStandardOutput = target == ConsoleTarget::StandardOutput;
  if (console.onStandardOutput) {
    // The transcript of a screen with no terminal, which standard output itself takes.
    facts.isTerminal = false;
    facts.plainText = false;
    facts.standardOutputIsConsole = false;
  }
  if (!facts.isTerminal) facts.columns = 80, facts.rows = 25;
  if (facts.columns <= 0 || facts.rows <= 0) facts.columns = 80, facts.rows = 25;
  facts.columns = std::min(facts.columns, 255);
  facts.rows = std::min(facts.rows, 255);
  const bool colour = facts.isTerminal && !facts.noColour && facts.colours >= 8;
  console.startVideoMode = colour ? 3 : 7;
  console.normalAttribute = facts.isTerminal ? facts.normalAttribute : 7;
  const ConsoleKind kind = KindOfConsole(facts);
  console.screen = std::make_unique<VirtualScreen>(facts.columns, facts.rows, kind, console.normalAttribute);
  if (kind == ConsoleKind::Terminal && facts.cursorRow >= 0)
    console.screen->TakeShown(facts.shownCells, facts.cursorColumn, facts.cursorRow);
  facts.shownCells.clear();
  console.keys.clear();
  console.keyboardEnded = false;
  console.stopping = false;
  console.standardBuffer.clear();
  console.standardFailed = false;
  console.standardCarry.clear();
}

void ConsoleWrite(std::string_view text) { WriteToScreen(text, false); }

void ConsoleWriteLines(std::string_view text, char lineEnd) {
  VirtualScreen& screen = Screen();
  for (;;) {
    // Lines of plain text take the screen's line route where it can. Every other line, and the
    // rest after the last line end, is written as ConsoleWrite and ConsoleLineEnd would write it,
    // its output sent at the same points, so that a terminal is sent the same bytes.
    if (const size_t typed = screen.PutAsciiLines(text, lineEnd, kConsolePieceLimit)) {
      text.remove_prefix(typed);
      FlushConsoleIfLarge();
      continue;
    }
    const size_t end = text.find(lineEnd);
    WriteToScreen(text.substr(0, end), false);
    if (end == std::string_view::npos) return;
    ConsoleLineEnd();
    text.remove_prefix(end + 1);
  }
}

void ConsoleWriteCode(uint8_t code) {
  VirtualScreen& screen = Screen();
  screen.Put(Cp437ToUnicode(code));
}

void ConsoleLineEnd() {
  VirtualScreen& screen = Screen();
  screen.CarriageReturn();
  screen.LineFeed();
}

uint8_t CurrentAttribute() { return Screen().attribute; }
void SetCurrentAttribute(uint8_t attribute) { Screen().attribute = attribute; }
uint8_t NormalAttribute() { return console.normalAttribute; }
uint8_t StartVideoMode() {
  Screen();
  return console.startVideoMode;
}

Window ActiveWindow() {
  const ScreenRectangle& w = Screen().window;
  return {w.left + 1, w.top + 1, w.right + 1, w.bottom + 1};
}

void RestoreWindow(Window window) {
  Screen().window = {window.left - 1, window.top - 1, window.right - 1, window.bottom - 1};
}

void SetWindow(int left, int top, int right, int bottom) {
  VirtualScreen& screen = Screen();
  if (left < 1 || top < 1 || right > screen.Columns() || bottom > screen.Rows() || left > right || top > bottom) return;
  screen.window = {left - 1, top - 1, right - 1, bottom - 1};
  screen.cursorColumn = left - 1;
  screen.cursorRow = top - 1;
}

void ClearWindow() {
  VirtualScreen& screen = Screen();
  screen.ClearRectangle(screen.window);
  screen.cursorColumn = screen.window.left;
  screen.cursorRow = screen.window.top;
}

void ClearToLineEnd() {
  VirtualScreen& screen = Screen();
  screen.ClearRectangle({screen.cursorColumn, screen.cursorRow, screen.window.right, screen.cursorRow});
}

void MoveCursor(int column, int row) {
  VirtualScreen& screen = Screen();
  const ScreenRectangle& w = screen.window;
  if (column < 1 || row < 1 || column > w.right - w.left + 1 || row > w.bottom - w.top + 1) return;
  screen.cursorColumn = w.left + column - 1;
  screen.cursorRow = w.top + row - 1;
}

int CursorColumn() { return Screen().cursorColumn - Screen().window.left + 1; }
int64_t CursorLineNumber() { return CursorRow() + Screen().ScrolledRows(); }

int CursorRow() { return Screen().cursorRow - Screen().window.top + 1; }

bool KeyWaiting() { return FillKeys(0); }

int KeysWaitingNow() {
  // The keyboard's end, when it comes, counts as one more key.
  return static_cast<int>(console.keys.size()) + (console.keyboardEnded ? 0 : HostKeysWaiting() + 1);
}

uint8_t ReadKeyCode() {
  while (console.keys.empty()) {
    if (console.keyboardEnded) return 26;
    FillKeys(-1);
  }
  const uint8_t code = console.keys.front();
  console.keys.pop_front();
  return code;
}

bool WaitForKey(int milliseconds) {
  // One look at the keyboard that waits: a refresh loop's every pass comes here.
  if (!console.keyboardEnded) return FillKeys(milliseconds);
  if (!console.keys.empty()) return true;
  HostSleep(milliseconds);
  return false;
}

bool WaitForKeyWhileHundredth(uint8_t hundredths) {
  for (;;) {
    const ClockReading now = HostClock();
    if (now.hundredths != hundredths) return false;
    // To the next hundredth, rounded up to whole milliseconds: one wake-up, just after it begins.
    const int milliseconds = (10000 - now.microseconds + 999) / 1000;
    if (WaitForKey(milliseconds)) return true;
  }
}

void Tone(int hertz) {
  FlushConsole();
  HostSound(hertz);
}
void Silence() { HostSound(0); }
void Pause(int milliseconds) {
  FlushConsole();
  HostSleep(milliseconds);
}

VideoMode VideoModeInfo() { return {StartVideoMode(), static_cast<uint8_t>(Screen().Columns())}; }

int ScreenRows() { return Screen().Rows(); }

void SetCursorShape(uint8_t start, uint8_t /*end*/) { Screen().SetCursorVisible((start & 0x20) == 0); }

Cell ReadCellAtCursor() {
  VirtualScreen& screen = Screen();
  const ScreenCell& cell = screen.At(screen.cursorColumn, screen.cursorRow);
  return {UnicodeToCp437(cell.Character()), cell.Attribute()};
}

void WriteCellsAtCursor(uint8_t character, uint8_t attribute, int count) {
  VirtualScreen& screen = Screen();
  for (int column = screen.cursorColumn; column < screen.Columns() && count > 0; ++column, --count)
    screen.SetCell(column, screen.cursorRow, {Cp437ToUnicode(character), attribute});
}

uint8_t ReadVideoByte(int offset) {
  VirtualScreen& screen = Screen();
  const int cell = offset / 2;
  if (offset < 0 || cell >= screen.Columns() * screen.Rows()) return 0;
  const ScreenCell& c = screen.At(cell % screen.Columns(), cell / screen.Columns());
  return offset % 2 ? c.Attribute() : UnicodeToCp437(c.Character());
}

void WriteVideoByte(int offset, uint8_t value) {
  VirtualScreen& screen = Screen();
  const int cell = offset / 2;
  if (offset < 0 || cell >= screen.Columns() * screen.Rows()) return;
  const int column = cell % screen.Columns();
  const int row = cell / screen.Columns();
  const ScreenCell c = screen.At(column, row);
  screen.SetCell(column, row,
                 offset % 2 ? ScreenCell(c.Character(), value) : ScreenCell(Cp437ToUnicode(value), c.Attribute()));
}

uint8_t MachineModelByte() { return 0xFC; }

int16_t DetectDisplayAdapter() {
  const ConsoleFacts facts = HostConsole();
  if (!facts.isTerminal || facts.noColour) return -2;
  if (facts.isMachineDisplay || facts.colours >= 256) return 9;
  if (facts.colours >= 16) return 3;
  if (facts.colours >= 8) return 1;
  return -2;
}

ClockReading ReadSystemDate() { return HostClock(); }
ClockReading ReadSystemTime() { return HostClock(); }

int ArgumentCount() { return static_cast<int>(HostArguments().size()); }

std::string Argument(int index) {
  const std::vector<std::string>& arguments = HostArguments();
  if (index < 1 || index > static_cast<int>(arguments.size())) return {};
  return arguments[index - 1];
}

bool StandardOutputIsConsole() {
  Screen();
  return console.facts.standardOutputIsConsole;
}

namespace {

// The length of an unfinished UTF-8 character at the end of text, 0 when it ends whole.
size_t UnfinishedTail(std::string_view text) {
  for (size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const auto byte = static_cast<unsigned char>(text[text.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;
    const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? back : 0;
  }
  return 0;
}

}  // namespace

// Text for a terminal that is not the console, as the console would show it: 7, 8, 10 and 13, and
// a tab (which the console's standard output takes to the same column), reach it as controls; every
// other control, ESC included, and every byte that is not UTF-8 as its glyph, so that nothing written
// can retitle or steer that terminal.
static void AppendForTerminal(std::string& shown, std::string_view bytes) {
  std::vector<ScreenCharacter>& decoded = console.decoded;
  for (size_t at = 0; at < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte < 0x80) {
      if ((byte >= 0x20 && byte < 0x7F) || byte == 7 || byte == 8 || byte == 9 || byte == 10 || byte == 13)
        shown += static_cast<char>(byte);
      else
        AppendUtf8(shown, Cp437ToUnicode(byte));
      ++at;
      continue;
    }
    size_t end = at;
    while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) >= 0x80) ++end;
    decoded.clear();
    DecodeForScreen(bytes.substr(at, end - at), decoded);
    for (const ScreenCharacter& sc : decoded) AppendUtf8(shown, sc.character);
    at = end;
  }
}

// Writes bytes to standard output; a failure ends the program, and nothing more is written there.
// A terminal there is sent them as the console would show them, a character cut at the end held
// back for its other bytes unless whole.
static void SendToStandardOutput(std::string_view bytes, bool whole) {
  std::string shown;
  if (console.facts.standardOutputIsTerminal) {
    std::string& carry = console.standardCarry;
    carry.append(bytes);
    const size_t tail = whole ? 0 : UnfinishedTail(carry);
    AppendForTerminal(shown, std::string_view(carry).substr(0, carry.size() - tail));
    carry.erase(0, carry.size() - tail);
    if (shown.empty()) return;
    bytes = shown;
  }
  const HostResult<> written = HostWriteStandardOutput(bytes);
  if (written.Failed()) {
    console.standardBuffer.clear();
    console.standardFailed = true;
    IoCheckStop(written.Error());
  }
}

// Sends what the buffer holds; whole: a character cut at its end as well.
static void FlushStandardBuffer(bool whole) {
  if (console.standardFailed) return;
  if (console.standardBuffer.empty() && (!whole || console.standardCarry.empty())) return;
  SendToStandardOutput(console.standardBuffer, whole);
  console.standardBuffer.clear();
}

void StandardWrite(std::string_view bytes) {
  if (StandardOutputIsConsole()) {
    // A program may write a character's bytes one at a time; the console shows the whole character.
    std::string& carry = console.standardCarry;
    if (carry.empty() && UnfinishedTail(bytes) == 0) {
      WriteToScreen(bytes, true);
      return;
    }
    carry.append(bytes);
    const size_t tail = UnfinishedTail(carry);
    WriteToScreen(std::string_view(carry).substr(0, carry.size() - tail), true);
    carry.erase(0, carry.size() - tail);
    return;
  }
  if (console.standardFailed) return;
  // A piece as large as half the buffer goes out as it is, after what the buffer holds, rather than
  // being copied once more.
  if (bytes.size() >= kStandardBufferLimit / 2) {
    FlushStandardBuffer(false);
    SendToStandardOutput(bytes, false);
    return;
  }
  console.standardBuffer.append(bytes);
  if (console.standardBuffer.size() >= kStandardBufferLimit) FlushStandardBuffer(false);
}

void StandardFlush() {
  if (StandardOutputIsConsole()) {
    if (!console.standardCarry.empty()) WriteToScreen(console.standardCarry, true);
    console.standardCarry.clear();
    FlushConsole();
    return;
  }
  FlushStandardBuffer(true);
}

void ExitWithCode(int code) {
  StandardFlush();
  if (console.screen) {
    const ScreenChanges& tail = console.screen->Finish();
    if (!tail.Empty()) {
      const HostResult<> shown = ShowScreen(tail);
      if (shown.Failed() && !console.stopping) {
        // Standard output could not take the console: the failure is reported on the console device,
        // as every write failure is.
        if (console.onStandardOutput) IoCheckStop(shown.Error());
        console.stopping = true;
        HostExit(shown.Error());
      }
    }
  }
  HostExit(code & 0xFF);
  std::abort();  // a host's Exit never returns
}

void IoCheckStop(int code) {
  if (!HostStarted()) {
    // Made in place: there may be no memory for anything else.
    char line[24] = "Runtime error ";
    size_t length = sizeof "Runtime error " - 1;
    char digits[4];
    size_t count = 0;
    for (unsigned value = static_cast<unsigned>(code) & 0xFFU; count == 0 || value != 0; value /= 10)
      digits[count++] = static_cast<char>('0' + value % 10);
    while (count > 0) line[length++] = digits[--count];
    HostStopUnstarted(std::string_view(line, length), code & 0xFF);
  }
  if (console.stopping) HostExit(code & 0xFF);
  // A console written to standard output that failed is reported on the console device instead.
  if (console.onStandardOutput) StartConsole(ConsoleTarget::Device);
  console.stopping = true;
  console.standardBuffer.clear();
  console.standardFailed = true;
  if (CursorColumn() != 1) ConsoleLineEnd();
  ConsoleWrite("Runtime error " + std::to_string(code));
  ConsoleLineEnd();
  if (console.screen) {
    const ScreenChanges& tail = console.screen->Finish();
    // The program is ending with the failure's code already: a console that cannot show the rest has
    // nothing further to be told to.
    if (!tail.Empty()) (void)ShowScreen(tail);
  }
  HostExit(code & 0xFF);
  std::abort();  // a host's Exit never returns
}

}  // namespace platform
