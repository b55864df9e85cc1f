#include "update_agent/updater.h"

namespace velmarune {

std::shared_ptr<UpdateAgent> UpdateAgent::create(Runtime& runtime) {
  return std::shared_ptr<UpdateAgent>(new UpdateAgent(runtime));
}

void UpdateAgent::shut_down() {}

}  // namespace velmarune
