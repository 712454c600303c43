// The one main of every program. It is compiled into each program, not into the library: the build
// names the program's header and namespace (DOSUTILS_PROGRAM_HEADER, DOSUTILS_PROGRAM), whose kProgram
// gives the texts, the module starts and the run routine, and its name (DOSUTILS_PROGRAM_NAME).
#include <cstdlib>
#include <new>

#include "common/platform/platform.h"
#include DOSUTILS_PROGRAM_HEADER

namespace {

// The run-time error of a heap that cannot give what was asked for.
constexpr int kHeapOverflow = 203;
// Memory held back from the start, given up when memory runs out, so that the report has room.
constexpr size_t kReserveSize = size_t{64} * 1024;
void* reserve = nullptr;

// Running out of memory ends the program through its own run-time error report, the terminal put
// back, as any run-time error does; never through the C++ runtime's abort. Should the report itself
// find no memory, this is called again and the program ends with the code alone.
void OnOutOfMemory() {
  std::free(reserve);
  reserve = nullptr;
  platform::IoCheckStop(kHeapOverflow);
}

// The report of running out of memory is set up before any other object of the program is made (its
// texts are strings, made before main), so that no allocation can come before it.
struct OutOfMemoryReport {
  OutOfMemoryReport() {
    reserve = std::malloc(kReserveSize);
    std::set_new_handler(OnOutOfMemory);
  }
};
__attribute__((init_priority(101))) const OutOfMemoryReport outOfMemoryReport;

}  // namespace

int main(int argc, char** argv) { program_frame::Main(argc, argv, DOSUTILS_PROGRAM::kProgram, DOSUTILS_PROGRAM_NAME); }
