#include "apps/velmarune_vault/banner.h"

namespace velmarune {

Status print_banner(Console&) { return Error("The status banner is not built yet"); }

}  // namespace velmarune
