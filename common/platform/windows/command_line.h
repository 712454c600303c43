// The command line of a Windows program as its words. The splitter needs no Windows header, so the
// unit tests run its cases on every system.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::windows {

// The words of a command line, split as the C runtime splits them: white space between words,
// double quotes grouping, and a backslash escaping only the quotes it stands before (2n backslashes
// and a quote give n backslashes and a grouping quote, 2n+1 give n and a quote of the word). Inside a
// group, two quotes give one. The program's own name, first, ends at white space outside quotes,
// and is left out. Splitting here spares every program the shell's library, and with it the
// window system's, which a console program never uses.
std::vector<std::wstring> CommandLineWords(std::wstring_view line);

}  // namespace platform::windows
