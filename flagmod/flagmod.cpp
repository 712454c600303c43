// flagmod: sets or clears the archive, hidden, read-only and system attributes of every entry that a
// file specification matches, optionally of matching directories themselves (/D) and of everything
// below matching directories (/S), and lists each entry with its new attributes unless quiet (/Q).
// Without an attribute switch it only lists them. Exit codes: 0 after the walk (even when single
// entries failed, each with its own line) and after the general information screen (/!); 1 after
// the instructions and after an error report.
#include "flagmod/flagmod.h"

#include <vector>

#include "common/platform/code_page.h"
#include "common/platform/directory.h"
#include "common/platform/platform.h"
#include "common/text_helpers.h"
#include "common/text_screen.h"

namespace flagmod {
namespace {

constexpr uint8_t kSearchMask = 0x3F;    // read-only, hidden, system, volume label, directory, archive
constexpr uint8_t kSettableMask = 0xE7;  // every bit but volume label and directory

FlagmodOptions Options;

[[noreturn]] void InvalidParameter(const std::string& argument) {
  program_frame::ReportError("Invalid parameter: " + argument);
}

uint8_t AttributeSwitchBit(char letter) {
  switch (letter) {
    case 'A': return platform::kArchiveAttribute;
    case 'H': return platform::kHiddenAttribute;
    case 'R': return platform::kReadOnlyAttribute;
    case 'S': return platform::kSystemAttribute;
    default: return 0;
  }
}

void WriteLine(const std::string& text) {
  text_screen::Write(text);
  text_screen::LineEnd();
}

bool IsDot(const std::string& name) { return name == "." || name == ".."; }

// A folder whose listing failed, at once or part-way through, gets a line of its own; what it gave
// before the failure is still walked.
// pattern is what was searched for, the names pattern after directory (made only for the line: a
// deep walk's directory is long).
void ReportListingFailure(int found, const platform::EntrySearch& search, const std::string& directory,
                          const char* pattern) {
  const int error = found != 0 && found != platform::kNoMoreFiles ? found : search.listingError;
  if (error != 0) WriteLine(platform::ShownName(directory + pattern) + ": couldnt get attributes");
}

}  // namespace

void ParseCommandLine() {
  const int count = platform::ArgumentCount();
  if (count == 0) program_frame::ShowInstructions();
  if (count > 7) program_frame::ReportError("Too many parameters");
  Options = FlagmodOptions{};
  for (int i = 1; i <= count; ++i) {
    const std::string argument = text_helpers::UpperCaseText(platform::Argument(i));
    const char first = argument.empty() ? '\0' : argument[0];
    if (first == '/') {
      if (argument.size() != 2) InvalidParameter(argument);
      switch (argument[1]) {
        case '!': program_frame::ShowGeneralInformation();
        case 'D': Options.IncludeDirectories = true; break;
        case 'Q': Options.Quiet = true; break;
        case 'S': Options.Recurse = true; break;
        default: InvalidParameter(argument);
      }
    } else if (first == '+' || first == '-') {
      const uint8_t bit = argument.size() == 2 ? AttributeSwitchBit(argument[1]) : 0;
      if (bit == 0) InvalidParameter(argument);
      if (first == '+')
        Options.SetMask |= bit;
      else
        Options.KeepMask ^= bit;
    } else {
      // A second one is a pattern the shell expanded: each name it gave is a file specification.
      if (!Options.FileSpec.empty()) program_frame::ReportError("Too many parameters");
      Options.FileSpec = argument;
      Options.TypedFileSpec = platform::Argument(i);
    }
  }
}

int CheckFileSpec(platform::EntryWalk& walk) {
  if (Options.FileSpec.empty()) program_frame::ReportError("Invalid file specification");
  const int found = walk.Start(Options.TypedFileSpec, kSearchMask).Error();
  // A listing that broke off is the walk's to report, with its line; one that the folder refuses
  // matches nothing.
  const int listingError = walk.Deepest().listingError;
  if (found != 0 && (listingError == 0 || listingError == platform::kAccessDenied))
    program_frame::ReportError("No matching files found");
  return found;
}

// Visits the entries that the search of each level finds; below the top level every name, in the
// directory that the level above found, opened relative to it, so the walk never leaves the tree.
// Below the top level a symbolic link is neither changed nor entered, so loops and links out of the
// tree are harmless; at the top level a matched link is changed through but never entered. The
// levels are kept in the walk, not on the stack, and the paths shown are one text that grows and
// shrinks with the depth.
void WalkSpec(platform::EntryWalk& walk, int found, const std::string& listed) {
  // A name found exactly as typed is listed whole: its backslashes and colons are part of it.
  std::string dir =
      walk.Deepest().exactName ? listed.substr(0, walk.Deepest().typedDirectory.size()) : DirectoryPart(listed);
  ReportListingFailure(found, walk.Deepest(), listed, "");
  std::vector<size_t> levelStarts;  // where each level below the top begins in dir
  // The host's separator, as it joins paths; appended in place, so that a level costs no copy of dir.
  const char separator = platform::HostJoinPath("a", "").back();
  for (;;) {
    if (found != 0) {
      if (walk.Depth() == 1) return;
      dir.resize(levelStarts.back());
      levelStarts.pop_back();
      found = walk.Ascend().Error();
      // A level that could not be got back has lost the rest of its entries.
      if (found != 0 && found != platform::kNoMoreFiles) {
        WriteLine(platform::ShownName(dir + "*.*") + ": couldnt get attributes");
        found = platform::kNoMoreFiles;
      }
      continue;
    }
    const platform::FoundEntry& entry = walk.Deepest().entry;
    const bool topLevel = walk.Depth() == 1;
    if (IsDot(entry.name) || (!topLevel && entry.isSymbolicLink)) {
      found = walk.Next().Error();
      continue;
    }
    const bool isDirectory = (entry.attributes & platform::kDirectoryAttribute) != 0;
    const size_t nameStart = dir.size();
    dir += entry.name;
    if (!isDirectory || Options.IncludeDirectories) ChangeAttributes(dir, entry.current);
    if (Options.Recurse && isDirectory && !entry.isSymbolicLink) {
      levelStarts.push_back(nameStart);
      dir += separator;
      found = walk.Descend(kSearchMask).Error();
      ReportListingFailure(found, walk.Deepest(), dir, "*.*");
      continue;
    }
    dir.resize(nameStart);
    found = walk.Next().Error();
  }
}

void ChangeAttributes(const std::string& path, const platform::EntryAttributes& current) {
  if (current.error != 0) {
    WriteLine(platform::ShownName(path) + ": couldnt get attributes");
    return;
  }
  const auto attributes = static_cast<uint8_t>((current.attributes | Options.SetMask) & Options.KeepMask);
  const int error = platform::SetEntryAttributes(current, attributes & kSettableMask).Error();
  if (error != 0) {
    WriteLine(std::to_string(error) + " couldnt set attributes");
    return;
  }
  if (!Options.Quiet) WriteLine(AttributeLetters(attributes) + " " + platform::ShownName(path));
}

std::string AttributeLetters(uint8_t attributes) {
  static const char kLetters[] = "rhsvda";
  std::string letters;
  for (int bit = 0; bit < 6; ++bit) letters += (attributes & (1 << bit)) ? kLetters[bit] : '_';
  return letters;
}

std::string DirectoryPart(std::string_view path) {
  size_t cut = path.size();
  while (cut > 0 && path[cut - 1] != '/' && path[cut - 1] != '\\' && !(cut == 2 && path[1] == ':')) --cut;
  return std::string(path.substr(0, cut));
}

namespace {

void Run() {
  ParseCommandLine();
  platform::EntryWalk walk;
  const int found = CheckFileSpec(walk);
  WalkSpec(walk, found, Options.FileSpec);
  platform::ExitWithCode(0);
}

}  // namespace

const program_frame::Program kProgram = {
    .texts =
        {
            .bannerText = "Flagmod (v1.4 1/12/92) (c) 1992 Pelko Software, England",
            .usageLine = "Usage: flagmod filespec [±A] [±H] [±R] [±S] [/!DQS]",
            .helpLines = {"Modifies file attributes similar to the DOS attrib command but allows",
                          "setting of hidden (H) and system (S) attributes as well as archive (A)",
                          "and read-only (R). Also allows modification of directory entries.",
                          "The switches are interpreted as follows:", "",
                          "/! - Display general program and Pelko information.", "/D - Modify directory entries also",
                          "/Q - Quiet mode, dont display any output", "/S - Modify any files in subdirectories also"},
        },
    .moduleStarts = {},
    .run = Run,
};

}  // namespace flagmod
