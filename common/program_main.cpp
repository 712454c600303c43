// The one main of every program. It is compiled into each program, not into the library: the build
// names the program's header and namespace (DOSUTILS_PROGRAM_HEADER, DOSUTILS_PROGRAM), whose kProgram
// gives the texts, the module starts and the run routine, and its name (DOSUTILS_PROGRAM_NAME).
#include DOSUTILS_PROGRAM_HEADER

int main(int argc, char** argv) { program_frame::Main(argc, argv, DOSUTILS_PROGRAM::kProgram, DOSUTILS_PROGRAM_NAME); }
