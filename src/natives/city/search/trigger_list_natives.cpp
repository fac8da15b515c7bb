/*
 * Fills a script's array from a trigger, either with the handles of its occupants or with the
 * vectors of its frame. Both natives read the trigger's handle from the first slot and the array
 * from the second, and replace the old contents. They differ in when they empty the array: the
 * occupant list checks the trigger first, the box frame empties it regardless.
 */
#include "natives/city/search/trigger_list_natives.h"

#include "core/locks/recursive_lock.h"
#include "entity/model/entity_base.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/vm/interpreter/script_stack.h"
#include "world/objects/triggers/box_trigger.h"
#include "world/objects/triggers/trigger.h"

namespace {

constexpr uint32_t n = script_slot_bytes;

script_ref_item* array_at(script_stack* stack, const uint8_t* at) {
  return script_native_array(stack, at, n);
}

keld_base* trigger_object(const uint8_t* at) { return entity_from_handle(script_native_word(at, 0)); }

// (trigger, array): a gone trigger leaves the array as it was.
void triggered_entity_list(script_stack* s, const uint8_t* at) {
  // The checks precede the resize, so a failed call changes nothing. The occupant lock is held
  // through the copy to keep the list steady while it is walked; a trigger with no list yet leaves
  // the array empty.
  keld_base* object = trigger_object(at);
  script_ref_item* array = array_at(s, at);
  if (object == nullptr || !object->is_trigger() || array == nullptr) return;
  script_array_resize(array, 0);
  const auto* t = static_cast<const trigger*>(object);
  recursive_lock_guard hold(&trigger_occupant_lock());
  if (t->occupants == nullptr) return;
  for (uint32_t handle : *t->occupants) script_array_append(s->owner, array, &handle, sizeof handle);
}

// (trigger, array): emptied whatever the trigger; a box gives its frame.
void box_trigger_frame(script_stack* s, const uint8_t* at) {
  // The array is emptied before the trigger is looked up, so a script can take a count of 0 to
  // mean there was no box.
  script_ref_item* array = array_at(s, at);
  if (array == nullptr) return;
  script_array_resize(array, 0);
  keld_base* object = trigger_object(at);
  if (object == nullptr || !object->is_box_trigger()) return;
  vector3d axes[3];
  static_cast<const box_trigger*>(object)->get_frame(axes);
  for (const vector3d& axis : axes) script_array_append(s->owner, array, &axis, sizeof axis);
}

const script_core_native all[] = {
    script_argument_entry<2 * n, triggered_entity_list>(
        {14, 4, "slf__trigger__get_triggered_entity_list__dynamic_array__t"}),
    script_argument_entry<2 * n, box_trigger_frame>({14, 11, "slf__trigger__get_box_trigger_frame__dynamic_array__t"}),
};

}  // namespace

std::span<const script_core_native> trigger_list_natives() { return all; }
