#include "natives/actors/peds/attraction_natives.h"

#include "ai/civilian/attractions/attraction_points.h"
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

void answer(script_stack* stack, int32_t slot) {
  if (slot != -1 && stack->owner != nullptr && stack->owner->instance != nullptr)
    stack->owner->instance->add_owned(script_owned_kind_spectacle_slots, static_cast<uint32_t>(slot));
  script_stack_push_num(stack, static_cast<float>(slot));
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
    const int32_t removed = spectacle_remove_point_of_interest(index);
    // A slot the script gave back is no longer its own: the instance's end
    // must not take a slot another script has been handed since.
    if (removed != -1 && stack->owner != nullptr && stack->owner->instance != nullptr)
      stack->owner->instance->remove_owned(script_owned_kind_spectacle_slots, static_cast<uint32_t>(removed));
    script_stack_push_num(stack, static_cast<float>(removed));
    return true;
  }
};

const script_core_native all[] = {
    script_native_entry<add_point<false, false>>("slf__spectacle_add_point_of_interest__vector3d__num__num__t"),
    script_native_entry<add_point<true, false>>("slf__spectacle_add_point_of_interest__entity__num__num__t"),
    script_native_entry<add_point<false, true>>(
        "slf__spectacle_add_shrinking_point_of_interest__vector3d__num__num__num__t"),
    script_native_entry<add_point<true, true>>(
        "slf__spectacle_add_shrinking_point_of_interest__entity__num__num__num__t"),
    script_native_entry<remove_point>("slf__spectacle_remove_point_of_interest__num__t"),
};

}  // namespace

std::span<const script_core_native> spectacle_natives() { return all; }

void release_script_spectacle_slots(script_instance*, script_owned_list* list) {
  if (list == nullptr) return;
  for (const script_owned_node* node = list->first; node != nullptr; node = node->next)
    spectacle_remove_point_of_interest(static_cast<int32_t>(node->object));
}

void install_spectacle_release_hook() {
  set_script_owned_release_hook(script_owned_kind_spectacle_slots, release_script_spectacle_slots);
}
