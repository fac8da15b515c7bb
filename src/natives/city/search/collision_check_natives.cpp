/*
 * Runs a script's segment test against entities and, on request, static geometry, and keeps the
 * outcome for three reader natives. col_check overwrites the one shared last_hit on a hit and on a
 * miss alike, so the readers describe the latest check whichever script made it. The mode number
 * does two separate jobs: bit 0 picks the static filter, and the remaining bits pick which
 * entities the dynamic filter accepts. Another search may replace the kept position through
 * script_set_last_collision_hit_position.
 */
#include "natives/city/search/collision_check_natives.h"

#include <cmath>

#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"
#include "physics/collision/queries/line_info.h"
#include "physics/collision_geometry.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/interpreter/script_stack.h"

namespace {

constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;

// Starts out equal to a miss, so a reader called before any check gives the zero point, the up
// normal and entity 0.
script_collision_hit last_hit = {vector3d(0, 0, 0), vector3d(0, 1, 0), 0};

// The actor test has to come first, because the cast is valid only for an actor.
bool has_dynamic_collision(const entity_base* e) {
  return e->is_actor() && static_cast<const actor*>(e)->has_dynamic_collision();
}
// The kind of the entity's collision geometry; 0 without one.
uint32_t geometry_kind(const entity_base* e) {
  const collision_geometry* g = e->get_colgeom();
  return g != nullptr ? g->get_geometry_kind() : 0;
}

// The mode's number truncated toward zero; one out of range selects nothing.
uint32_t mode_of(float flags) {
  // Converting a float outside the range of int32_t is undefined, so NaN, infinities and both
  // limits are turned away before the cast. For example 65.9 becomes 65, which is 0x41: static
  // geometry plus the capsule test.
  if (!std::isfinite(flags) || flags <= -2147483648.0f || flags >= 2147483648.0f) return 0;
  return static_cast<uint32_t>(static_cast<int32_t>(flags));
}

// (start, end, flags): 1.0 when the segment hits, and the hit kept for the
// readers below.
void col_check(script_stack* stack, const uint8_t* at) {
  // The arguments lie packed in order: start at 0, end at v, flags at 2 * v.
  const uint32_t mode = mode_of(script_native_num(at, 2 * v));
  const col_check_dynamic_collision_filter filter(mode);
  line_info line(script_native_vector(at, 0), script_native_vector(at, v));
  line.clear_collision();
  // Bit 0 never reaches a test in accept, so mode 1 means static geometry and every entity, while
  // mode 0 means every entity and no static geometry.
  const local_collision::static_colgeom_filter_base* statics =
      (mode & 1) != 0 ? local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test)
                      : local_collision::static_filter_reject_all();
  const bool hit = line.check_collision(&filter, statics);
  if (hit)
    last_hit = {line.hit_position, line.hit_normal, line.hit_entity};
  else
    last_hit = {vector3d(0, 0, 0), vector3d(0, 1, 0), 0};
  line.remove_from_check_list();
  script_native_push_bool(stack, hit);
}

void hit_position(script_stack* stack, const uint8_t*) { script_native_push_vector(stack, last_hit.position); }
void hit_normal(script_stack* stack, const uint8_t*) { script_native_push_vector(stack, last_hit.normal); }
// The handle is pushed as a raw word; turning it into a float could lose its low bits.
void hit_entity(script_stack* stack, const uint8_t*) { script_stack_push_word(stack, last_hit.entity); }

// The byte count is the size of the argument area: two vectors and a number for col_check, nothing
// for the readers.
template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

const script_core_native all[] = {
    entry<2 * v + n, col_check>({0, 666, "slf__col_check__vector3d__vector3d__num__t"}),
    entry<0, hit_position>({0, 886, "slf__get_col_hit_pos__t"}),
    entry<0, hit_normal>({0, 206, "slf__get_col_hit_norm__t"}),
    entry<0, hit_entity>({0, 441, "slf__get_col_hit_ent__t"}),
};

}  // namespace

bool col_check_dynamic_collision_filter::accept(entity_base* e, entity_base* clone,
                                                const local_collision_query* query) const {
  using namespace local_collision;
  // Each set bit returns at once, so later bits are not combined with it: 0x4040 on a capsule is
  // refused here and the 0x40 test is not reached.
  if ((mode & 0x4000) != 0) return has_dynamic_collision(e) && geometry_kind(e) != colgeom_kind_capsule;
  if ((mode & 0x4) != 0) return entfilter_BLOCKS_BEAMS::test(e, clone, query);
  if ((mode & 0x2) != 0) return has_dynamic_collision(e);
  if ((mode & 0x20) != 0) return entfilter_BLOCKS_AI_LOS::test(e, clone, query);
  if ((mode & 0x40) != 0) return geometry_kind(e) == colgeom_kind_capsule;
  if ((mode & 0x8000) != 0)
    return (e->flags & entity_base::flag_visible) != 0 && (e->flags2 & 0x1000) == 0;
  if ((mode & 0x10000) != 0) return entfilter_ALLOWED_TARGET::test(e, clone, query);
  return true;
}

// The reference follows the shared record, so a caller that needs the hit beyond the next check
// must copy it.
const script_collision_hit& script_last_collision_hit() { return last_hit; }

void script_set_last_collision_hit_position(const vector3d& position) { last_hit.position = position; }

std::span<const script_core_native> collision_check_natives() { return all; }
