#include "world/effects/ise_manager.h"

#include "core/base/stub_log.h"
#include "render/ngl/frame/ngl_record.h"

namespace Ise {

Manager* Manager::instance() {
  static Manager manager;
  return &manager;
}

void Manager::update(float dt) { frame_trace("Ise::Manager::update", dt); }

// TODO(world): the effects' emitters, trails and marks.
void Manager::render() { ngl_record_call("Ise::Manager::render"); }

}  // namespace Ise
