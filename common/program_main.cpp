// The one main of every program. It is compiled into each program, not into the library: the build
// names the program's header and namespace (SUITE_PROGRAM_HEADER, SUITE_PROGRAM), whose kProgram
// gives the texts, the module starts and the run routine.
#include SUITE_PROGRAM_HEADER

int main(int argc, char** argv) { program_frame::Main(argc, argv, SUITE_PROGRAM::kProgram); }
