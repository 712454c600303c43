#include "common/platform/posix/system_calls.h"

namespace platform {
namespace posix {
namespace {

SystemCalls* systemInUse = nullptr;

}  // namespace

SystemCalls& System() { return *systemInUse; }
void UseSystem(SystemCalls& system) { systemInUse = &system; }

}  // namespace posix

bool HostStarted() { return posix::systemInUse != nullptr; }

}  // namespace platform
