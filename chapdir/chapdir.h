// chapdir as a program: its frame texts, its body and its field writer, for main and the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/program_frame.h"

namespace chapdir {

extern const program_frame::Program kProgram;
// The whole run: command line, then the rewriting of vp.inf; ends through ExitWithCode or the frame.
void Run();
// Writes text into the width-byte field: cut to the width, the rest zero bytes.
void PutField(std::string_view text, uint8_t* field, size_t width);

}  // namespace chapdir
