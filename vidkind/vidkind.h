// vidkind's program, shared with its tests.
#pragma once

#include "common/program_frame.h"

namespace vidkind {

extern const program_frame::Program kProgram;

}  // namespace vidkind
