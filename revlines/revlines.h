// revlines as a program: its frame texts and its body, for main and the in-process tests.
#pragma once

#include "common/program_frame.h"

namespace revlines {

extern const program_frame::Program kProgram;
// The whole run: command line, opening, typing; ends through ExitWithCode or the frame.
void Run();

}  // namespace revlines
