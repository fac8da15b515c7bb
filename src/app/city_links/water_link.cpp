#include "app/city_links/water_link.h"

#include "ai/framework/actor_core/ai_core.h"
#include "entity/kinds/water_box.h"
#include "entity/model/entity_names.h"
#include "interfaces/water/water_events.h"

namespace {

// The lists are the AI core's own.
bool has_ai(entity_base* e) { return ai_core_of(e) != nullptr; }

int32_t allow_swimming(entity_base* e) {
  ai_core* core = ai_core_of(e);
  return core != nullptr ? core->params.get_int(allow_swimming_hash, 0, nullptr) : 0;
}

void add_volume(entity_base* e, uint32_t box) {
  if (ai_core* core = ai_core_of(e)) core->enter_water_box(box);
}

uint32_t remove_volume(entity_base* e, uint32_t box) {
  ai_core* core = ai_core_of(e);
  if (core == nullptr) return 0;
  core->leave_water_box(box);
  return static_cast<uint32_t>(core->water_boxes.size());
}

void add_surface(entity_base* e, uint32_t box) {
  if (ai_core* core = ai_core_of(e)) core->enter_water_surface(box);
}

void remove_surface(entity_base* e, uint32_t box) {
  if (ai_core* core = ai_core_of(e)) core->leave_water_surface(box);
}

}  // namespace

void install_water_services() {
  water_ai_services ai = {};
  ai.has_ai = has_ai;
  ai.allow_swimming = allow_swimming;
  ai.add_volume = add_volume;
  ai.remove_volume = remove_volume;
  ai.add_surface = add_surface;
  ai.remove_surface = remove_surface;
  water_ai.install(ai);
}

void remove_water_services() {
  water_ai.reset();
}
