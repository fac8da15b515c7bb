#include "natives/missions/script/script_support_natives.h"

#include <cmath>
#include <optional>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/pathfinding/graphs/path_graph.h"
#include "ai/traffic/pool/traffic_pool.h"
#include "ai/teams/ai_team_relations.h"
#include "core/debug/debug.h"
#include "core/locks/recursive_lock.h"
#include "core/math/geometry/segment_geometry.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/events/event_callback.h"
#include "entity/events/event_registry.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_math.h"
#include "hero/progression/game_meter_base.h"
#include "hero/progression/meter_manager.h"
#include "interfaces/manip/manip_obj_interface.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"
#include "physics/game/candidates/convex_tests.h"
#include "resources/packs/resource_context.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/library/script_native_support.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/script_library.h"
#include "script/vm/interpreter/script_stack.h"
#include "script/vm/interpreter/vm_thread.h"

namespace {

constexpr uint32_t n = script_slot_bytes;

template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

// A script number as an index or type (the fraction dropped); one that no
// 32-bit index can hold (NaN, infinities, beyond the range) is -1.
int32_t whole_number(float value) {
  if (!std::isfinite(value) || value <= -2147483648.0f || value >= 2147483648.0f) return -1;
  return static_cast<int32_t>(value);
}

// ---- traffic ----

void clear_traffic(script_stack*, const uint8_t*) { traffic_clear(false); }
// Also takes the vehicles that scripts hold.
void force_clear_traffic(script_stack*, const uint8_t*) { traffic_clear(true); }

// ---- progression ----

// Red deeds fill the alignment meter, black ones drain it; the meter keeps
// itself within its limits. A game without meters changes nothing.
template <bool red>
void award_alignment(script_stack*, const uint8_t* at) {
  if (g_meter_manager == nullptr) return;
  const float points = alignment_points_by_type(whole_number(script_native_num(at, 0)));
  if (red)
    g_meter_manager->add_to_meter(meter_type_dvx, points);
  else
    g_meter_manager->subtract_from_meter(meter_type_dvx, points);
}

// ---- manipulable objects ----

// Switching the automatic permission switches the plain one with it: an
// object picked up automatically may be picked up at all.
template <uint32_t plain, uint32_t automatic>
void set_manip_auto(script_stack*, const uint8_t* at) {
  entity_base* e = entity_base_from_handle(script_native_word(at, 0));
  if (e == nullptr || !e->is_entity() || !interface_table_has_manip_obj(e)) return;
  auto* m = static_cast<manip_obj_interface*>(entity_get_interface(e, interface_type_manip_obj));
  if (m == nullptr) return;
  if (script_native_num(at, n) != 0.0f)
    m->manip_flags |= plain | automatic;
  else
    m->manip_flags &= ~(plain | automatic);
}

// ---- path graphs ----

// (name, node index, edge number): the node across the node's edge of that
// number, or -1. A thread started for a pack looks the graph up in that
// pack's context.
void path_graph_node_other_node(script_stack* stack, const uint8_t* at) {
  const script_native_owner_context context(stack);
  float result = -1.0f;
  const path_graph* graph = loaded_path_graph_lookup(script_native_str(stack, at, 0));
  const int32_t node_index = whole_number(script_native_num(at, n));
  const int32_t edge_number = whole_number(script_native_num(at, 2 * n));
  const path_graph_node* node = graph != nullptr ? graph->get_node(node_index) : nullptr;
  if (node != nullptr && edge_number >= 0 && static_cast<uint32_t>(edge_number) < node->edges.count) {
    const int16_t edge_id = node->edges.data[edge_number];
    const path_graph_edge* edge = edge_id >= 0 ? graph->get_edge(static_cast<uint32_t>(edge_id)) : nullptr;
    if (edge != nullptr) result = static_cast<float>(path_graph_edge_other_node(*edge, static_cast<int16_t>(node_index)));
  }
  script_stack_push_num(stack, result);
}

// ---- line of fire ----

matrix4x4 world_transform_of(const entity_base* e) {
  matrix4x4 m;
  if (e->world_po != nullptr)
    m = *e->world_po;
  else
    m.set_identity();
  return m;
}

// The segment from the shooter's position to the target (or 50 along his
// facing) blocked where it first meets the world, then tested against every
// AI actor the shooter's team does not hate: a friend within the radius of
// the line blocks it.
bool has_clear_line_of_fire(uint32_t shooter, uint32_t target, float radius) {
  entity_base* e = entity_base_from_handle(shooter);
  const ai_core* core = e != nullptr && e->is_actor() ? static_cast<actor*>(e)->get_ai_core() : nullptr;
  if (core == nullptr || core->get_actor() == nullptr) return true;
  const actor* self = core->get_actor();
  vector3d start, end;
  self->get_abs_position(start);
  entity_base* aim = entity_base_from_handle(target);
  if (aim != nullptr && aim->is_alive()) {
    aim->get_abs_position(end);
  } else {
    const matrix4x4 m = world_transform_of(self);
    end = vector3d(start.x + m.m[2][0] * 50.0f, start.y + m.m[2][1] * 50.0f, start.z + m.m[2][2] * 50.0f);
  }
  line_info line(start, end);
  if (line.check_collision(local_collision::shared_entfilter(local_collision::shared_entfilter_entity_no_capsules),
                           local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test)))
    end = vector3d(line.hit_position.x + line.hit_normal.x * 0.01f, line.hit_position.y + line.hit_normal.y * 0.01f,
                   line.hit_position.z + line.hit_normal.z * 0.01f);
  line.remove_from_check_list();
  const uint32_t team = ai_core_get_team(core);
  for (const ai_core_list* list : {&ai_active_list, &ai_light_list}) {
    for (const ai_core_link* link = list->head; link != nullptr; link = link->next) {
      const ai_core* other = link->core;
      if (other == nullptr || ai_team_hates(team, ai_core_get_team(other))) continue;
      // The shooter's own body stands at the line's start: it never stands
      // in his way.
      if (other == core) continue;
      if (actor* a = other->get_actor(); a != nullptr && segment_reaches_actor(a, start, end, radius)) return false;
    }
  }
  return true;
}

// Variadic: the top slot counts the argument slots after the entity (the
// target, then an optional radius, 1.0 when left out).
class slf__entity__ai_has_clear_line_of_fire__entity__t final : public script_library_function {
 public:
  explicit slf__entity__ai_has_clear_line_of_fire__entity__t(script_library_class* owner)
      : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* count_at = script_native_pop_arguments(stack, n);
    if (count_at == nullptr) return true;
    int32_t count = whole_number(script_native_num(count_at, 0));
    if (count < 0) {
      debug_printf("ai_has_clear_line_of_fire: %d arguments after the entity; taken as none\n", count);
      count = 0;
    }
    const uint8_t* at = script_native_pop_arguments(stack, static_cast<uint32_t>(count + 1) * n);
    if (at == nullptr) return true;
    const uint32_t target = count >= 1 ? script_native_word(at, n) : 0;
    const float radius = count >= 2 ? script_native_num(at, 2 * n) : 1.0f;
    script_native_push_bool(stack, has_clear_line_of_fire(script_native_word(at, 0), target, radius));
    return true;
  }
};

// ---- generic event callbacks ----

// The callback's first two words are its event registration's holder.
event_callback_ref& registration_of(generic_event_callback& callback) {
  static_assert(sizeof(event_callback_ref) == 2 * sizeof(uint32_t));
  return *reinterpret_cast<event_callback_ref*>(callback.words);
}
constexpr int event_id_word = 2;

// Only a script instance frees its callbacks: a thread without one makes
// none, and the script receives null.
void create_generic_event_callback(script_stack* stack, const uint8_t* at) {
  script_instance* instance = stack->owner != nullptr ? stack->owner->instance : nullptr;
  uint32_t word = 0;
  if (instance != nullptr) {
    auto* callback = new generic_event_callback(script_native_word(at, 0));
    word = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(callback));
    instance->add_owned(script_owned_kind_generic_event_callbacks, word);
  }
  script_stack_push_word(stack, word);
}

// The callback behind the word when the calling instance made it and still
// holds it: a word from elsewhere, or one kept past its instance's end,
// names nothing.
generic_event_callback* owned_callback(const script_stack* stack, uint32_t word) {
  script_instance* owner = script_native_caller(stack);
  if (word == 0 || owner == nullptr) return nullptr;
  recursive_lock_guard guard(&owner->owned_lock);
  if (owner->owned == nullptr) return nullptr;
  for (const script_owned_node* node = owner->owned->kinds[script_owned_kind_generic_event_callbacks].first;
       node != nullptr; node = node->next)
    if (node->object == word) return reinterpret_cast<generic_event_callback*>(static_cast<uintptr_t>(word));
  return nullptr;
}
generic_event_callback* callback_at(const script_stack* stack, const uint8_t* at) {
  return owned_callback(stack, script_native_word(at, 0));
}

void detach(generic_event_callback& callback) {
  if (callback.words[event_id_word] == 0) return;
  registration_of(callback).remove(callback.owner, callback.words[event_id_word]);
  callback.words[event_id_word] = 0;
}

// (callback, event id): counts the event's raises on the object from now.
void callback_add(script_stack* stack, const uint8_t* at) {
  generic_event_callback* callback = callback_at(stack, at);
  if (callback == nullptr) return;
  detach(*callback);
  callback->words[event_id_word] = script_native_word(at, n);
  registration_of(*callback).add(callback->owner, callback->words[event_id_word], event_count_callback, 0);
  registration_of(*callback).count = 0;
}
void callback_remove(script_stack* stack, const uint8_t* at) {
  if (generic_event_callback* callback = callback_at(stack, at)) detach(*callback);
}
void callback_clear(script_stack* stack, const uint8_t* at) {
  if (generic_event_callback* callback = callback_at(stack, at)) registration_of(*callback).count = 0;
}
void callback_raised(script_stack* stack, const uint8_t* at) {
  const generic_event_callback* callback = callback_at(stack, at);
  script_native_push_bool(stack, callback != nullptr && callback->words[1] != 0);
}

const script_core_native all[] = {
    entry<0, clear_traffic>({0, 835, "slf__clear_traffic__t"}),
    entry<0, force_clear_traffic>({0, 154, "slf__force_clear_traffic__t"}),
    entry<n, award_alignment<true>>({0, 869, "slf__award_red_alignment_points_by_type__num__t"}),
    entry<n, award_alignment<false>>({0, 189, "slf__award_black_alignment_points_by_type__num__t"}),
    entry<2 * n, set_manip_auto<manip_obj_interface::flag_allow_pickup, manip_obj_interface::flag_allow_auto_pickup>>(
        {6, 119, "slf__entity__set_manip_allow_auto_pickup__num__t"}),
    entry<2 * n, set_manip_auto<manip_obj_interface::flag_allow_putdown, manip_obj_interface::flag_allow_auto_putdown>>(
        {6, 267, "slf__entity__set_manip_allow_auto_putdown__num__t"}),
    entry<3 * n, path_graph_node_other_node>({0, 219, "slf__get_path_graph_node_other_node__str__num__num__t"}),
    entry<n, create_generic_event_callback>({0, 608, "slf__create_generic_event_callback__keld_base__t"}),
    entry<2 * n, callback_add>({17, 1, "slf__generic_event_callback__add__uint__t"}),
    entry<n, callback_remove>({17, 2, "slf__generic_event_callback__remove__t"}),
    entry<n, callback_clear>({17, 3, "slf__generic_event_callback__clear__t"}),
    entry<n, callback_raised>({17, 0, "slf__generic_event_callback__raised__t"}),
    script_native_entry<slf__entity__ai_has_clear_line_of_fire__entity__t>(
        {6, 58, "slf__entity__ai_has_clear_line_of_fire__entity__t"}),
};

}  // namespace

std::span<const script_core_native> script_support_natives() { return all; }

void release_script_generic_event_callbacks(script_instance*, script_owned_list* list) {
  if (list == nullptr) return;
  for (const script_owned_node* node = list->first; node != nullptr; node = node->next) {
    auto* callback = reinterpret_cast<generic_event_callback*>(static_cast<uintptr_t>(node->object));
    if (callback == nullptr) continue;
    detach(*callback);
    delete callback;
  }
}

bool segment_reaches_actor(actor* a, const vector3d& start, const vector3d& end, float radius) {
  if (a == nullptr || a->get_colgeom() == nullptr) return false;
  vector3d centre, closest;
  a->get_collision_centre(centre);
  const float gap = point_segment_gap(centre, start, end, closest);
  if (!(a->get_collision_radius() > gap)) return false;
  vector3d point, normal;
  matrix4x4 m = world_transform_of(a);
  if (colgeom_segment_test(start, end, a, m, point, normal)) return true;
  m = world_transform_of(a);
  if (!colgeom_segment_test(closest, centre, a, m, point, normal)) return false;
  const vector3d d = v3_sub(point, closest);
  return radius * radius > d.x * d.x + d.y * d.y + d.z * d.z;
}

void install_script_support_release_hooks() {
  set_script_owned_release_hook(script_owned_kind_generic_event_callbacks, release_script_generic_event_callbacks);
}
void remove_script_support_release_hooks() { set_script_owned_release_hook(script_owned_kind_generic_event_callbacks, nullptr); }
