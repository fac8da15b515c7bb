/*
 * Lists the debug draw natives as inert entries, where the template number is the argument slots
 * each one removes: three vectors and a num make 3 + 3 + 3 + 1 = 10. A wrong number would leave
 * the script's stack out of step. Apart from these, it supplies the hook that deletes the triggers
 * a script instance recorded; installing it ties it to the trigger kind, and removing it sets that
 * kind's hook to null.
 */
#include "natives/debug/debug_draw_natives.h"

#include "entity/handles/entity_handle.h"
#include "entity/model/keld_base.h"
#include "script/library/script_inert_native.h"
#include "script/library/script_native_frame.h"

namespace {

using r = script_inert_result;

// Slots: a vector3d is three, a num or a str one.
const script_core_native all[] = {
    script_inert_entry<10, r::none>({0, 699, "slf__add_debug_line__vector3d__vector3d__vector3d__num__t"}),
    script_inert_entry<9, r::none>({0, 475, "slf__add_debug_line__vector3d__vector3d__vector3d__t"}),
    script_inert_entry<9, r::none>({0, 5, "slf__add_recordable_line__vector3d__vector3d__vector3d__t"}),
    script_inert_entry<7, r::none>({0, 2, "slf__add_debug_sphere__vector3d__num__vector3d__t"}),
    script_inert_entry<7, r::none>({0, 701, "slf__add_recordable_sphere__vector3d__num__vector3d__t"}),
    script_inert_entry<8, r::none>({0, 4, "slf__add_3d_debug_str__vector3d__vector3d__num__str__t"}),
    script_inert_entry<8, r::none>({0, 245, "slf__add_2d_debug_str__vector3d__vector3d__num__str__t"}),
    script_inert_entry<8, r::none>({0, 246, "slf__add_2d_recordable_str__vector3d__vector3d__num__str__t"}),
    script_inert_entry<8, r::none>({0, 478, "slf__add_3d_recordable_str__vector3d__vector3d__num__str__t"}),
};

}  // namespace

// The span views a static array, so it stays valid and the caller frees nothing.
std::span<const script_core_native> debug_draw_natives() { return all; }

void script_entity_list_release(script_instance*, script_owned_list* list) {
  if (list == nullptr) return;
  // The list holds the newest record first: later triggers go first.
  for (script_owned_node* node = list->first; node != nullptr;) {
    script_owned_node* next = node->next;  // a trigger's end may drop its own record
    // Records hold handles, not pointers, so a trigger destroyed earlier resolves to null and is
    // not deleted twice.
    if (keld_base* gone = entity_from_handle(node->object)) delete gone;
    node = next;
  }
}

void install_script_trigger_release_hook() {
  set_script_owned_release_hook(script_owned_kind_triggers, script_entity_list_release);
}
void remove_script_trigger_release_hook() { set_script_owned_release_hook(script_owned_kind_triggers, nullptr); }
