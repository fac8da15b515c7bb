#include "interfaces/damage/damage_interface_calls.h"

#include <cstdio>
#include <string>

#include "core/base/stub_log.h"
#include "entity/model/entity_base.h"
#include "interfaces/damage/damage_interface.h"

quat3_record::quat3_record(uint32_t w, float v) : word(w), value(v), last(0) {
  for (auto& e : entries) e[0] = 1.0f, e[1] = 0.0f, e[2] = 0.0f, e[3] = 0.0f;
}

void damage_interface_apply_damage(generic_interface* damage, const damage_apply_arguments& a) {
  auto* d = dynamic_cast<damage_interface*>(damage);
  if (d == nullptr) {
    // A stand-in interface of the damage type (tests) has no damage path:
    // the call is recorded for them to read.
    char text[192];
    std::snprintf(text, sizeof text, "victim %08X %d %u %u point %.9g %.9g %.9g direction %.9g %.9g %.9g",
                  a.source != nullptr ? a.source->id : 0u, a.damage, a.kind, a.second, a.hit_point.x, a.hit_point.y,
                  a.hit_point.z, a.hit_direction.x, a.hit_direction.y, a.hit_direction.z);
    stub_call("damage_interface::apply_damage", std::string(text));
    return;
  }
  // The caller names no attacker: the hit comes from the world.
  d->apply_damage(
      nullptr, nullptr, a.damage, static_cast<int32_t>(a.kind), static_cast<int32_t>(a.second), &a.first_record,
      &a.second_record, a.hit_point, a.hit_direction, a.word_9, a.name, a.vector, static_cast<int32_t>(a.value),
      a.words[0], nullptr, static_cast<uint8_t>(a.words[2]));
}
