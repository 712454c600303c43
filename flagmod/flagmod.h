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

// Fills Options from the command line; ends the program on a bad command line.
void ParseCommandLine();
// Starts walk at the first entry that the file specification matches, and returns what the start
// found (0, or the error of a listing that broke off, which the walk reports); ends the program when
// it matches nothing.
int CheckFileSpec(platform::EntryWalk& walk);
// Visits the entries that the file specification (as the user typed it) matches, from the first that
// CheckFileSpec found (found is what it returned), and with /S everything below the matching
// directories; listed is the pattern as it is shown (upper-cased).
void WalkSpec(platform::EntryWalk& walk, int found, const std::string& listed);
// Recomputes and writes the attributes of one entry (path as listed, current as the search read it)
// and writes its line; a failure writes its own line and the walk goes on.
void ChangeAttributes(const std::string& path, const platform::EntryAttributes& current);
// Six characters "rhsvda", each "_" where its bit is clear.
std::string AttributeLetters(uint8_t attributes);
// Everything up to and including the last slash, backslash or drive colon; empty when there is none.
std::string DirectoryPart(std::string_view path);

extern const program_frame::Program kProgram;

}  // namespace flagmod
