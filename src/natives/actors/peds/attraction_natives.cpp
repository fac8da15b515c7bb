#include "natives/actors/peds/attraction_natives.h"

#include "ai/civilian/attraction_points.h"
#include "core/debug/debug.h"
#include "entity/model/entity_base.h"
#include "script/library/script_native_frame.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/script_library.h"
#include "script/vm/interpreter/script_stack.h"
#include "script/vm/interpreter/vm_thread.h"

namespace {

constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;

// The kind as a whole number: a negative or huge number names no kind the
// table knows, and is kept out of the unsigned range by saturating.
uint32_t kind_of(float value) {
  if (!(value >= 0.0f)) return 0xffffffffu;
  return value < 4.0e9f ? static_cast<uint32_t>(value) : 0xffffffffu;
}

// A script's record of a point: the slot in the low byte, the generation of
// the point it was handed above it. The slot alone would name whatever point
// takes the slot after the script's own went without its doing (shrunk
// away, or its entity gone).
uint32_t owned_record(int32_t slot, uint32_t generation) {
  return static_cast<uint32_t>(slot) | (generation << 8);
}
int32_t record_slot(uint32_t record) { return static_cast<int32_t>(record & 0xffu); }
uint32_t record_generation(uint32_t record) { return record >> 8; }

script_instance* calling_instance(const script_stack* stack) {
  return stack->owner != nullptr ? stack->owner->instance : nullptr;
}

void answer(script_stack* stack, int32_t slot) {
  if (slot != -1)
    if (script_instance* owner = calling_instance(stack))
      owner->add_owned(script_owned_kind_spectacle_slots, owned_record(slot, spectacle_slot_generation(slot)));
  script_stack_push_num(stack, static_cast<float>(slot));
}

// A script that holds records of the slot removes the point only when one of
// them names the point there now; records of earlier points of the slot go
// (their points are gone) and leave another script's point alone. A slot the
// script holds no record of is removed as asked.
int32_t remove_for(script_stack* stack, int32_t slot) {
  script_instance* owner = calling_instance(stack);
  if (owner == nullptr || slot < 0 || slot >= spectacle_slot_count) return spectacle_remove_point_of_interest(slot);
  const uint32_t generation = spectacle_slot_generation(slot);
  const uint32_t current = owned_record(slot, generation);
  bool holds_current = false;
  bool held_stale = false;
  {
    recursive_lock_guard guard(&owner->owned_lock);
    for (bool again = true; again && owner->owned != nullptr;) {
      again = false;
      for (const script_owned_node* node = owner->owned->kinds[script_owned_kind_spectacle_slots].first;
           node != nullptr; node = node->next) {
        if (record_slot(node->object) != slot) continue;
        if (generation != 0 && node->object == current) {
          holds_current = true;
          continue;
        }
        // Drops every record of that value; the walk starts again.
        held_stale = true;
        owner->remove_owned(script_owned_kind_spectacle_slots, node->object);
        again = true;
        break;
      }
    }
  }
  if (held_stale && !holds_current) return -1;
  const int32_t removed = holds_current ? spectacle_remove_point_of_generation(slot, generation)
                                        : spectacle_remove_point_of_interest(slot);
  // A slot the script gave back is no longer its own: the instance's end
  // must not take a slot another script has been handed since.
  if (removed != -1) owner->remove_owned(script_owned_kind_spectacle_slots, current);
  return removed;
}

// (vector3d or entity, num radius, num kind[, num shrink]).
template <bool on_entity, bool shrinking>
class add_point final : public script_library_function {
 public:
  explicit add_point(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    constexpr uint32_t where = on_entity ? n : v;
    const uint8_t* at = script_native_pop_arguments(stack, where + (shrinking ? 3 : 2) * n);
    if (at == nullptr) return true;
    vector3d p(0, 0, 0);
    uint32_t entity = 0;
    if constexpr (on_entity) {
      entity = script_native_word(at, 0);
      const entity_base* e = entity_base_from_handle(entity);
      if (e == nullptr) {
        // A following point of a handle that names nothing would be dropped
        // by the next add as dead; none is made.
        debug_printf("spectacle natives: entity 0x%08x names nothing; no point of interest\n", entity);
        script_stack_push_num(stack, -1.0f);
        return true;
      }
      e->get_abs_position(p);
    } else {
      p = script_native_vector(at, 0);
    }
    const float radius = script_native_num(at, where);
    const uint32_t kind = kind_of(script_native_num(at, where + n));
    const float shrink = shrinking ? script_native_num(at, where + 2 * n) : 0.0f;
    answer(stack, spectacle_add_point_of_interest(p.x, p.y, p.z, kind, radius, 0.0f, entity, shrink));
    return true;
  }
};

class remove_point final : public script_library_function {
 public:
  explicit remove_point(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, n);
    if (at == nullptr) return true;
    const float slot = script_native_num(at, 0);
    const int32_t index = slot >= 0.0f && slot < 2.0e9f ? static_cast<int32_t>(slot) : -1;
    const int32_t removed = remove_for(stack, index);
    script_stack_push_num(stack, static_cast<float>(removed));
    return true;
  }
};

const script_core_native all[] = {
    script_native_entry<add_point<false, false>>(
        {0, 530, "slf__spectacle_add_point_of_interest__vector3d__num__num__t"}),
    script_native_entry<add_point<true, false>>({0, 754, "slf__spectacle_add_point_of_interest__entity__num__num__t"}),
    script_native_entry<add_point<false, true>>(
        {0, 64, "slf__spectacle_add_shrinking_point_of_interest__vector3d__num__num__num__t"}),
    script_native_entry<add_point<true, true>>(
        {0, 302, "slf__spectacle_add_shrinking_point_of_interest__entity__num__num__num__t"}),
    script_native_entry<remove_point>({0, 531, "slf__spectacle_remove_point_of_interest__num__t"}),
};

}  // namespace

std::span<const script_core_native> spectacle_natives() { return all; }

void release_script_spectacle_slots(script_instance*, script_owned_list* list) {
  if (list == nullptr) return;
  for (const script_owned_node* node = list->first; node != nullptr; node = node->next)
    spectacle_remove_point_of_generation(record_slot(node->object), record_generation(node->object));
}

void install_spectacle_release_hook() {
  set_script_owned_release_hook(script_owned_kind_spectacle_slots, release_script_spectacle_slots);
}
void remove_spectacle_release_hook() { set_script_owned_release_hook(script_owned_kind_spectacle_slots, nullptr); }
