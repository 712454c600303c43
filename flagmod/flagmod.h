// flagmod's state and routines, shared with its tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/platform/directory.h"
#include "common/program_frame.h"

namespace flagmod {

// What the command line asks for.
struct FlagmodOptions {
  std::string FileSpec;       // the path and wildcard pattern of the entries to change, upper-cased
  std::string TypedFileSpec;  // the same as typed: what the entries are found by
  uint8_t SetMask = 0;        // bits to switch on
  uint8_t KeepMask = 0xFF;    // bits to keep; a 0 bit is switched off
  bool IncludeDirectories = false;
  bool Quiet = false;
  bool Recurse = false;
};

// Fills Options from the command line, then CheckFileSpec; ends the program on a bad command line.
void ParseCommandLine();
// Returns only when the file specification matches at least one entry; ends the program otherwise.
void CheckFileSpec();
// Visits the entries that pattern (as the user typed it) matches, and with /S everything below the
// matching directories; listed is the pattern as it is shown (upper-cased).
void WalkSpec(const std::string& pattern, const std::string& listed);
// Recomputes and writes the attributes of one entry (path as listed, current as the search read it)
// and writes its line; a failure writes its own line and the walk goes on.
void ChangeAttributes(const std::string& path, const platform::EntryAttributes& current);
// Six characters "rhsvda", each "_" where its bit is clear.
std::string AttributeLetters(uint8_t attributes);
// Everything up to and including the last slash, backslash or drive colon; empty when there is none.
std::string DirectoryPart(std::string_view path);

extern const program_frame::Program kProgram;

}  // namespace flagmod
