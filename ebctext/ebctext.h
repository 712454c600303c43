// ebctext as a program, for main and the in-process tests.
#pragma once

#include "common/program_frame.h"

namespace ebctext {

// ebctext has no frame: it starts the platform console and the I/O error module only.
extern const program_frame::Program kProgram;
// The whole run; ends through ExitWithCode.
[[noreturn]] void Run();

}  // namespace ebctext
