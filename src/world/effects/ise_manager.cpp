#include "world/effects/ise_manager.h"

#include "core/base/stub_log.h"

namespace Ise {

Manager* Manager::instance() {
  static Manager manager;
  return &manager;
}

void Manager::update(float dt) { frame_trace("Ise::Manager::update", dt); }

}  // namespace Ise
