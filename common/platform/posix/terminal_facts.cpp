#include "common/platform/posix/terminal_facts.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "common/platform/posix/terminfo.h"

namespace platform::posix {
namespace {

// The directories a terminal description is looked for in, as the terminal library searches them:
// TERMINFO, ~/.terminfo, then TERMINFO_DIRS (an empty entry standing for the system's own), or the
// system's own when it is not set.
std::vector<std::string> TerminfoDirectories(SystemCalls& system) {
  static const std::vector<std::string> kSystemDirectories = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo",
                                                              "/usr/lib/terminfo"};
  std::vector<std::string> directories;
  if (const std::optional<std::string> own = system.EnvironmentVariable("TERMINFO"); own && !own->empty())
    directories.push_back(*own);
  if (const std::optional<std::string> home = system.EnvironmentVariable("HOME"))
    directories.push_back(*home + "/.terminfo");
  const std::optional<std::string> list = system.EnvironmentVariable("TERMINFO_DIRS");
  if (!list) {
    directories.insert(directories.end(), kSystemDirectories.begin(), kSystemDirectories.end());
    return directories;
  }
  for (std::string_view rest = *list;;) {
    const size_t colon = rest.find(':');
    const std::string_view entry = rest.substr(0, colon);
    if (entry.empty())
      directories.insert(directories.end(), kSystemDirectories.begin(), kSystemDirectories.end());
    else
      directories.emplace_back(entry);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return directories;
}

// A compiled terminfo entry is never larger than this.
constexpr int64_t kTerminfoLimit = int64_t{32} * 1024;

// The bytes of the entry at path: nullopt where nothing can be opened there; none where it is no
// regular file of an entry's size (it is still the entry found, and ends the search).
std::optional<std::string> EntryAt(SystemCalls& system, const std::string& path) {
  const EntryFacts facts = system.Inspect(path);
  if (!facts.exists) return std::nullopt;
  // A FIFO or a device there is never opened: it could wait, or be a terminal.
  if (facts.isDirectory || facts.isSpecial) return std::string();
  const HostResult<HostHandle> opened = system.OpenFile(path, false, true);
  if (opened.Failed()) return std::nullopt;
  std::string data;
  const HostResult<int64_t> size = system.FileSize(opened.Value());
  if (!size.Failed() && size.Value() <= kTerminfoLimit) {
    data.resize(kTerminfoLimit + 1);
    const HostResult<int64_t> got = system.ReadFile(opened.Value(), data.data(), kTerminfoLimit + 1);
    data.resize(!got.Failed() && got.Value() > 0 && got.Value() <= kTerminfoLimit ? static_cast<size_t>(got.Value())
                                                                                  : 0);
  }
  (void)system.CloseFile(opened.Value());  // read only: nothing is lost when the close fails
  return data;
}

}  // namespace

// The description is outside input: only a regular file is read, and no more of it than an entry can
// hold; anything else found there gives no bytes.
std::optional<std::string> FindTerminfoEntry(SystemCalls& system, const std::string& term) {
  if (term.empty() || term.find('/') != std::string::npos) return std::nullopt;
  for (const std::string& directory : TerminfoDirectories(system)) {
    std::string path = directory;
    path += '/';
    path += term[0];
    path += '/';
    path += term;
    std::optional<std::string> entry = EntryAt(system, path);
    if (entry) return entry;
  }
  return std::nullopt;
}

std::optional<TerminalStrings> OwnTerminalStrings(SystemCalls& system) {
  const std::optional<std::string> term = system.EnvironmentVariable("TERM");
  const std::optional<std::string> entry = term ? FindTerminfoEntry(system, *term) : std::nullopt;
  if (!entry || TerminfoEntryIsAnsi(*entry)) return std::nullopt;
  return TerminfoDrawingStrings(*entry);
}

void DecideTerminal(SystemCalls& system, ConsoleFacts& facts) {
  const std::optional<std::string> term = system.EnvironmentVariable("TERM");
  const std::optional<std::string> entry = term ? FindTerminfoEntry(system, *term) : std::nullopt;
  // A terminal that cannot move its cursor is sent plain lines; a type without any description
  // found is taken as the ANSI terminal nearly every terminal is.
  const bool dumb = !term || term->empty() || *term == "dumb";
  // One whose sequences are not the ANSI ones is drawn with its own, and taken as plain without them.
  facts.plainText =
      dumb ||
      (entry && (TerminfoEntryIsPlain(*entry) || (!TerminfoEntryIsAnsi(*entry) && !TerminfoDrawingStrings(*entry))));
  // The convention of NO_COLOR: set and not empty.
  const std::optional<std::string> noColour = system.EnvironmentVariable("NO_COLOR");
  facts.noColour = (noColour && !noColour->empty()) || facts.plainText;
  int colours = entry ? ColoursInTerminfoEntry(*entry) : -1;
  if (colours < 0) colours = facts.isMachineDisplay ? 8 : 0;
  const std::optional<std::string> colourTerm = system.EnvironmentVariable("COLORTERM");
  if (colourTerm && (*colourTerm == "truecolor" || *colourTerm == "24bit")) colours = std::max(colours, 1 << 24);
  facts.colours = colours;
}

}  // namespace platform::posix
