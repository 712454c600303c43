// ebctext as a program, for main and the in-process tests.
#pragma once

namespace ebctext {

// The program's start: the platform console and the I/O error module (ebctext has no frame).
void Start();
// The whole run; ends through ExitWithCode.
[[noreturn]] void Run();
// Starts on the real host and runs; never returns.
[[noreturn]] int Main(int argc, char** argv);

}  // namespace ebctext
