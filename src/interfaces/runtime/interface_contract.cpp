/*
 * Answers questions from the animation rules and the physics step out of an entity's interfaces.
 * The named lookups find an interface by type name, then ask it for one value; the motion answers
 * pass a moved body's step to its time and physical interfaces. Nothing is kept between calls.
 */
#include "interfaces/runtime/interface_contract.h"

#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/time_interface.h"
#include "physics/game/physics_world.h"

// Both names arrive already hashed, and string_hash only wraps them. The value is read into a
// local first, so `*out` keeps its old content when the answer is false.
bool interface_named_number(actor* owner, uint32_t type_name, uint32_t name, float* out) {
  generic_interface* i = entity_find_interface_by_type_name(owner, string_hash(type_name));
  float v = 0.0f;
  if (i == nullptr || !i->get_num(string_hash(name), v, 0)) return false;
  *out = v;
  return true;
}

bool interface_named_vector(actor* owner, uint32_t type_name, uint32_t name, vector3d* out) {
  generic_interface* i = entity_find_interface_by_type_name(owner, string_hash(type_name));
  vector3d v(0.0f, 0.0f, 0.0f);
  if (i == nullptr || !i->get_vector(string_hash(name), v, 0)) return false;
  *out = v;
  return true;
}

bool interface_named_text_hash(actor* owner, uint32_t type_name, uint32_t name, uint32_t* out) {
  generic_interface* i = entity_find_interface_by_type_name(owner, string_hash(type_name));
  const char* text = nullptr;
  if (i == nullptr || !i->get_string(string_hash(name), text, 0)) return false;
  *out = compute_string_hash(text);
  return true;
}

namespace {

// A moved body's motion goes to its physical interface.
void physical_move_to(entity_base* e, const matrix4x4& m, float dt, vector3d& velocity) {
  // Without a physical interface the motion is dropped and `velocity` stays as the caller passed
  // it.
  if (physical_interface* pi = find_physical_interface(e)) pi->commit_motion(dt, m, velocity);
}

void physical_set_velocity(entity_base* e, const vector3d& v) {
  if (physical_interface* pi = find_physical_interface(e)) pi->set_velocity(v);
}

}  // namespace

// Sets four members and leaves the others alone, so it can be laid over a table that is already
// filled.
void interface_contract_motion_answers(phys_interface_services& m) {
  // A moved body's step: its own time, or the world's.
  m.frame_delta = [](entity_base* e) { return entity_time_frame_delta(e); };
  m.global_time_factor = [] { return time_interface_world_factor(false); };
  m.move_to = physical_move_to;
  m.set_velocity = physical_set_velocity;
}
