// exitset as a program of the suite, for main and the in-process tests.
#pragma once

#include "common/program_frame.h"

namespace exitset {

extern const program_frame::Program kProgram;

}  // namespace exitset
