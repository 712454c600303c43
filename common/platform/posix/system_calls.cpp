#include "common/platform/posix/system_calls.h"

namespace platform {
namespace posix {
namespace {

SystemCalls* systemInUse = nullptr;
int systemsUsed = 0;

}  // namespace

SystemCalls& System() { return *systemInUse; }
void UseSystem(SystemCalls& system) {
  systemInUse = &system;
  ++systemsUsed;
}
int SystemsUsed() { return systemsUsed; }

}  // namespace posix

bool HostStarted() { return posix::systemInUse != nullptr; }

}  // namespace platform
