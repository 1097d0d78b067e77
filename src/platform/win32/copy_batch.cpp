// The copies' batches: what SettleCopies makes durable and names, and the failures it reports.
#include "platform/platform.h"

namespace platform {

// TODO(durability): batches and their flushes are not built yet; until then every copy is
// named as it completes and nothing is counted, which is what the copy did before.
CopyFailures SettleCopies() { return {}; }

}  // namespace platform
