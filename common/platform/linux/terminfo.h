// The part of a compiled terminfo entry the console needs: the number of colours the terminal shows.
#pragma once

#include <string_view>

namespace platform {

// The "colors" number of a compiled terminfo entry, in the legacy format (16-bit numbers) or the
// extended one (32-bit numbers); -1 when the bytes are no such entry or it gives no colour count.
int ColoursInTerminfoEntry(std::string_view entry);

}  // namespace platform
