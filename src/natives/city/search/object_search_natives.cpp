#include "natives/city/search/object_search_natives.h"

#include <vector>

#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity.h"
#include "entity/model/entity_base.h"
#include "hero/traversal/anchor_queries.h"
#include "interfaces/manip/manip_obj_interface.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/vm/interpreter/script_stack.h"
#include "script/vm/script_library.h"

namespace {

constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;

script_ref_item* array_at(script_stack* stack, const uint8_t* at, uint32_t offset) {
  return script_native_array(stack, at, offset);
}

void append_handle(script_stack* s, script_ref_item* array, uint32_t handle) {
  script_array_append(s->owner, array, &handle, sizeof handle);
}

// A count the script gives as a num; negative or NaN takes none.
uint32_t count_of(float value) {
  if (!(value > 0.0f)) return 0;
  return value < 4294967040.0f ? static_cast<uint32_t>(value) : 0xFFFFFFFFu;
}

// (centre, radius, count, array).
void find_electrical_swing_objects(script_stack* s, const uint8_t* at) {
  script_ref_item* array = array_at(s, at, v + 2 * n);
  const uint32_t most = count_of(script_native_num(at, v + n));
  std::vector<uint32_t> found;
  find_electrical_swing_objects(script_native_vector(at, 0), script_native_num(at, v), most, found);
  if (array == nullptr) return;
  for (uint32_t i = 0; i < found.size() && i < most; ++i) append_handle(s, array, found[i]);
}

// The manipulable objects near the centre, under the sets' lock: a
// throwable one still waiting to be thrown, or one in the thrown set.
template <bool thrown>
void manip_objects(script_stack* s, const uint8_t* at, bool placeholders) {
  script_ref_item* array = array_at(s, at, v + 2 * n);
  const uint32_t most = count_of(script_native_num(at, v + n));
  if (array == nullptr || most == 0) return;
  const uint32_t flags = thrown ? manip_find_any_flags2 | manip_find_exclude | manip_find_vehicles
                                : manip_find_exclude | (placeholders ? manip_find_vehicles : 0u);
  manip_lock_enter();
  const std::vector<manip_obj_interface*>& found =
      find_manip_objects(script_native_vector(at, 0), script_native_num(at, v), flags, 10.0f, 0.5f, nullptr);
  uint32_t appended = 0;
  for (const manip_obj_interface* m : found) {
    if (appended >= most) break;
    if (m == nullptr || m->owner == nullptr) continue;
    if (thrown) {
      if (!is_manip_obj_interface(m)) continue;
    } else {
      if (is_manip_obj_interface(m) || (m->manip_flags & manip_obj_interface::flag_throwable) == 0) continue;
      if (!placeholders && m->owner->is_vehicle_placeholder()) continue;
    }
    append_handle(s, array, m->owner->handle);
    ++appended;
  }
  manip_lock_leave();
}
// (centre, radius, count, array, placeholder vehicles too above 0.5).
void find_throwable_manip_obj(script_stack* s, const uint8_t* at) {
  manip_objects<false>(s, at, script_native_num(at, v + 3 * n) > 0.5f);
}
// (centre, radius, count, array).
void find_thrown_manip_obj(script_stack* s, const uint8_t* at) { manip_objects<true>(s, at, true); }

// (entity, array): one empty text for each usable marker of an actor's
// conglomerate; the markers keep only the hashes of their names, so the
// text is empty, a new script string each like every str result.
void get_marker_names(script_stack* s, const uint8_t* at) {
  entity_base* e = entity_base_from_handle(script_native_word(at, 0));
  script_ref_item* array = array_at(s, at, n);
  if (e == nullptr || array == nullptr || !e->is_actor() || !e->is_conglomerate()) return;
  auto* c = static_cast<conglomerate*>(e);
  for (uint32_t i = 0; i < c->member_count(); ++i) {
    entity_base* m = c->get_member(static_cast<int16_t>(i));
    if (m == nullptr || !m->is_marker() || !static_cast<entity*>(m)->is_shown()) continue;
    const uint32_t text = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(vm_thread_make_string(s->owner, "")));
    script_array_append(s->owner, array, &text, sizeof text);
  }
}

const script_core_native all[] = {
    script_argument_entry<v + 3 * n, find_electrical_swing_objects>(
        {0, 221, "slf__find_electrical_swing_objects__vector3d__num__num__dynamic_array__t"}),
    script_argument_entry<v + 4 * n, find_throwable_manip_obj>(
        {0, 681, "slf__find_throwable_manip_obj__vector3d__num__num__dynamic_array__num__t"}),
    script_argument_entry<v + 3 * n, find_thrown_manip_obj>(
        {0, 901, "slf__find_thrown_manip_obj__vector3d__num__num__dynamic_array__t"}),
    script_argument_entry<2 * n, get_marker_names>({6, 575, "slf__entity__get_marker_names__dynamic_array__t"}),
};

}  // namespace

std::span<const script_core_native> object_search_natives() { return all; }
