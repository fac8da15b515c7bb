#pragma once
// A recording effect system for tests of code that plays entity effects:
// while it lives, every start request an entity's effect calls make is
// kept (entity, name, kind, placement) and answered with a fresh id, and no
// effect runs.

#include <cstdint>
#include <vector>

#include "core/base/service_table.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_base.h"
#include "entity/model/services/entity_interface_services.h"

namespace hit_effects_test {

struct played_effect {
  entity_base* entity;
  uint32_t name;
  uint32_t kind;
  matrix4x4 po;  // the placement in the entity's frame (identity for none)
};

class recording_effects {
 public:
  recording_effects() : previous_(current()), install_(entity_interfaces, services()) { current() = this; }
  ~recording_effects() { current() = previous_; }
  recording_effects(const recording_effects&) = delete;
  recording_effects& operator=(const recording_effects&) = delete;

  // The effects started on the entity (any entity for null).
  uint32_t count_on(const entity_base* e) const {
    uint32_t n = 0;
    for (const played_effect& p : played)
      if (e == nullptr || p.entity == e) ++n;
    return n;
  }
  // The first effect of that name, or null.
  const played_effect* find(const char* name) const {
    const uint32_t h = string_hash(name).value;
    for (const played_effect& p : played)
      if (p.name == h) return &p;
    return nullptr;
  }

  std::vector<played_effect> played;

 private:
  static recording_effects*& current() {
    static recording_effects* r = nullptr;
    return r;
  }
  static entity_interface_services services() {
    entity_interface_services s = entity_interfaces();
    s.stop_all_effects = [](entity*) {};
    s.ise_request = [](entity_base* e, const ise_effect_request& request) -> uint32_t {
      recording_effects* r = current();
      if (r == nullptr || request.kind == 3) return 0;
      played_effect p{e, request.name.value, request.kind, {}};
      if (request.offset_po != nullptr)
        p.po = *request.offset_po;
      else
        p.po.set_identity();
      r->played.push_back(p);
      return static_cast<uint32_t>(r->played.size());
    };
    return s;
  }

  recording_effects* previous_;
  scoped_install<entity_interface_services> install_;
};

}  // namespace hit_effects_test
