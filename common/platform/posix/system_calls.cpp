#include "common/platform/posix/system_calls.h"

namespace platform::posix {
namespace {

SystemCalls* systemInUse = nullptr;

}  // namespace

SystemCalls& System() { return *systemInUse; }
void UseSystem(SystemCalls& system) { systemInUse = &system; }

}  // namespace platform::posix
