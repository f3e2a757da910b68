#pragma once

#include <QString>

namespace platform {

// Whether this process can keep its settings in the registry store: the
// store's folder made, the lock file of each root the program writes opened
// and locked, and a file written and removed in the folder, as every change
// does. Empty when it can; else what stands in the way, naming the path. A
// run that went on without the store would lose every setting it writes.
QString RegistryStoreWriteProblem();

} // namespace platform
