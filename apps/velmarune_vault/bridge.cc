#include "apps/velmarune_vault/bridge.h"

namespace velmarune {

Status run_bridge(Console&, VaultEngine&) { return Error("The bridge is not built yet"); }

}  // namespace velmarune
