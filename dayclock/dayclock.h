// dayclock as a program of the suite, for the in-process tests.
#pragma once

#include "common/program_frame.h"

namespace dayclock {

extern const program_frame::Program kProgram;

}  // namespace dayclock
