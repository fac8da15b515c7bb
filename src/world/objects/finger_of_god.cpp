#include "world/objects/finger_of_god.h"

#include <string>

#include "core/base/stub_log.h"
#include "entity/handles/entity_handle.h"

namespace {

constexpr finger_of_god_services defaults = [] {
  finger_of_god_services s{};
  s.set_target_icon = [](uint32_t entity, int32_t icon) {
    stub_call("UIFrontEnd::SetTargetIcon", std::to_string(entity) + " " + std::to_string(icon));
  };
  return s;
}();

}  // namespace

constinit service_table<finger_of_god_services> finger_of_god_ui{defaults};

void finger_of_god::set_poi_icon(int32_t icon) {
  if (entity != 0) finger_of_god_ui().set_target_icon(entity, icon);
}

finger_of_god* finger_of_god_from_handle(uint32_t handle) {
  keld_base* k = entity_from_handle(handle);
  return k != nullptr && k->is_finger_of_god() ? static_cast<finger_of_god*>(k) : nullptr;
}
