// The in-process tests built for Windows give every program the machine held in memory; nothing in
// them starts a program on the running system's own host.
#include <cstdlib>

#include "common/platform/host.h"

namespace platform {

void StartHost(int, char**) { std::abort(); }
void HostStopUnstarted(std::string_view, int) { std::abort(); }

}  // namespace platform
