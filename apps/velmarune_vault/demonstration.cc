#include "apps/velmarune_vault/demonstration.h"

namespace velmarune {

Status run_demonstration(Console&, VaultEngine&) {
  return Error("The demonstration is not built yet");
}

}  // namespace velmarune
