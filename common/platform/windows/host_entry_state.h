// What the Windows host keeps of an entry it read, for a later change of its attributes (host.h's
// EntryAttributes::state).
#pragma once

#include <cstdint>

namespace platform {

struct HostEntryState {
  uint32_t fileAttributes = 0;  // Windows's whole attribute word, as read
};

}  // namespace platform
