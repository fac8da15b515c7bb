#include "ai/services/ai_script_services.h"

#include <mutex>

#include "ai/civilian/car/ai_car_inode.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/flight/flight_layer_inode.h"
#include "ai/locomotion/swift/swift_surface_layer_inode.h"
#include "ai/locomotion/swift/swift_wall_locomotion_state.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/slim/ai_flag_dictionary.h"
#include "ai/targets/ai_simple_target.h"
#include "ai/traffic/vehicle_ai.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "anim/als/animation_logic_system.h"
#include "entity/handles/entity_id.h"
#include "interfaces/player/player_interface.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr uint32_t tether_slot = 5;
constexpr int32_t car_slot = 23;
constexpr uint32_t kind_carry = 15;

constexpr uint32_t is_slim_actor = mash_name_hash("is_slim_actor");
constexpr uint32_t play_anim_on_car = mash_name_hash("play_anim_on_car");
constexpr uint32_t deny_strategy = mash_name_hash("deny_strategy");
constexpr uint32_t exit_car_flag = mash_name_hash("exit_car_flag");
constexpr uint32_t is_inside_car = mash_name_hash("is_inside_car");
constexpr uint32_t desired_car_seat = 0x2D31EC41u;
constexpr uint32_t tether_range = 0x56799838u;
// Known only by their hashes: set when an actor is put into a car unseen.
constexpr uint32_t car_placed_a = 0xF047ACC7u;
constexpr uint32_t car_placed_b = 0x37C2EE03u;

// The actor's core straight from its holder, all inline: the variable
// reads below run for every script poll.
ai_basic_inode* basic_of(entity_base* e) {
  return e != nullptr && e->is_actor() ? ai_get_basic_inode(static_cast<actor*>(e)->get_ai_core()) : nullptr;
}

ai_basic_inode* slim_basic_of(entity_base* e) {
  ai_basic_inode* b = basic_of(e);
  return b != nullptr && ai_is_slim_actor(e) ? b : nullptr;
}

uint32_t hash_of(const char* text) { return text != nullptr && text[0] != '\0' ? compute_string_hash(text) : 0; }

// The shared marker that stands for a location when a script asks for an
// entity. The small lock keeps a move whole against another thread's.
std::mutex marker_lock;
uint32_t marker_handle = 0;
entity_base* owned_marker = nullptr;  // made here when the world has none

// The caller holds marker_lock. The handle is asked again each time: a
// marker the world made may go with its world.
entity_base* marker_entity() {
  if (entity_base* m = entity_base_from_handle(marker_handle)) return m;
  uint32_t id = compute_string_hash("inviso_nullo");
  entity_base* m = find_entity_any_flavor(&id);
  if (m == nullptr) {
    delete owned_marker;
    owned_marker = m = new entity_base(string_hash(id), 0);
    m->flags &= ~entity_base::flag_visible;
  }
  marker_handle = m->handle;
  return m;
}

}  // namespace

bool ai_is_slim_actor(entity_base* e) {
  if (basic_of(e) == nullptr) return false;
  return ai_get_ai_flag(static_cast<actor*>(e), is_slim_actor);
}

void ai_snapshot_behavior(entity_base* e) {
  if (ai_basic_inode* b = basic_of(e)) b->save_parameters();
}

void ai_reset_behavior(entity_base* e) {
  if (ai_basic_inode* b = basic_of(e)) b->rebind();
}

void ai_set_target_entity(entity_base* e, int32_t slot, entity_base* target) {
  if (ai_basic_inode* b = basic_of(e)) b->set_target_entity(slot, target);
}

void ai_set_target_vector(entity_base* e, int32_t slot, const vector3d& position) {
  if (slot == 2 || slot == 16) return;
  if (ai_basic_inode* b = basic_of(e)) b->set_target_location(slot, position);
}

void ai_clear_target(entity_base* e, int32_t slot) {
  if (ai_basic_inode* b = basic_of(e)) b->clear_target(slot);
}

void ai_clear_tether_target(entity_base* e) { ai_clear_target(e, tether_slot); }

uint32_t ai_has_target(entity_base* e, int32_t slot) {
  ai_basic_inode* b = basic_of(e);
  return b != nullptr ? b->get_target_type(slot) : 0;
}

uint32_t ai_get_target_entity_handle(entity_base* e, int32_t slot) {
  ai_basic_inode* b = basic_of(e);
  if (b == nullptr) return 0;
  ai_simple_target* t = b->get_target(slot);
  if (t != nullptr && t->get_kind() == ai_target_patrol) t = static_cast<ai_simple_target_patrol*>(t)->get_current();
  if (t == nullptr) return 0;
  switch (t->get_kind()) {
    case ai_target_entity:
    case ai_target_waypoint_entity: {
      entity_base* target = static_cast<ai_simple_target_entity*>(t)->get_entity();
      return target != nullptr ? target->handle : 0;
    }
    case ai_target_location:
    case ai_target_waypoint_location: {
      vector3d p;
      t->get_position(p);
      return ai_location_marker_at(p);
    }
    default:
      return 0;
  }
}

uint32_t ai_location_marker_at(const vector3d& position) {
  std::lock_guard<std::mutex> hold(marker_lock);
  entity_base* m = marker_entity();
  m->set_abs_position(position);
  return m->handle;
}

vector3d ai_target_marker_position() {
  std::lock_guard<std::mutex> hold(marker_lock);
  vector3d p{0.0f, 0.0f, 0.0f};
  if (entity_base* m = entity_base_from_handle(marker_handle)) m->get_abs_position(p);
  return p;
}

void ai_script_services_term() {
  std::lock_guard<std::mutex> hold(marker_lock);
  delete owned_marker;
  owned_marker = nullptr;
  marker_handle = 0;
}

vector3d ai_get_target_vector(entity_base* e, int32_t slot) {
  vector3d p{0.0f, 0.0f, 0.0f};
  ai_basic_inode* b = basic_of(e);
  if (b != nullptr && b->get_target_type(slot) != ai_target_invalid) b->get_target_position(p, slot);
  return p;
}

void ai_set_machine(entity_base* e, int32_t type, const char* name) {
  if (ai_basic_inode* b = slim_basic_of(e)) b->set_machine_for_type_by_name(static_cast<uint32_t>(type), name);
}

void ai_clear_machine(entity_base* e, int32_t type) {
  if (ai_basic_inode* b = slim_basic_of(e)) b->set_machine_for_type(static_cast<uint32_t>(type), nullptr);
}

namespace {

// The patrol the waypoint services fill: a vehicle's brain's own patrol, or
// a slim actor's slot 24.
ai_simple_target_patrol* waypoint_patrol(entity_base* e) {
  if (const vehicle_ai* brain = vehicle_ai_of(e)) return brain->patrol;
  ai_basic_inode* b = slim_basic_of(e);
  if (b == nullptr) return nullptr;
  ai_simple_target_patrol* p = b->get_patrol();
  // A first waypoint sends each swift layer in use (surface and flight) back
  // to plan its path, so a moving swift actor does not keep its old route.
  if (p != nullptr && p->size() == 0) {
    if (ai_core* core = ai_core_of(e)) {
      loco_inode* layers[] = {find_swift_surface_layer(core), find_swift_flight_layer(core)};
      for (loco_inode* layer : layers)
        if (layer != nullptr && layer->is_using_swift()) layer->request_repath(true, true);
    }
  }
  return p;
}

}  // namespace

void ai_add_patrol_waypoint(entity_base* e, const vector3d& position, float speed, int32_t parameter) {
  ai_simple_target_patrol* p = waypoint_patrol(e);
  if (p == nullptr) return;
  if (speed == -1.0f && parameter == 0)
    p->add_location(position);
  else
    p->add_waypoint_location(position, speed, parameter);
}

void ai_add_patrol_waypoint_entity(entity_base* e, entity_base* waypoint, float speed, int32_t parameter) {
  ai_simple_target_patrol* p = waypoint_patrol(e);
  if (p == nullptr) return;
  if (speed == -1.0f && parameter == 0)
    p->add_entity(waypoint);
  else
    p->add_waypoint_entity(waypoint, speed, parameter);
}

void ai_clear_patrol_waypoints(entity_base* e) {
  if (const vehicle_ai* brain = vehicle_ai_of(e)) {
    if (brain->patrol != nullptr) brain->patrol->clear();
    return;
  }
  if (ai_basic_inode* b = basic_of(e)) b->clear_target(ai_basic_inode::patrol_slot);
}

int32_t ai_get_patrol_waypoint_count(entity_base* e) {
  if (const vehicle_ai* brain = vehicle_ai_of(e))
    return brain->patrol != nullptr ? static_cast<int32_t>(brain->patrol->size()) : -1;
  ai_basic_inode* b = slim_basic_of(e);
  if (b == nullptr || b->get_patrol() == nullptr) return -1;
  return static_cast<int32_t>(b->get_patrol()->size());
}

void ai_set_var(entity_base* e, const char* name, float value) {
  if (ai_basic_inode* b = basic_of(e)) b->set_float_param(hash_of(name), value);
}

// Scripts poll their variables every frame: the active list answers almost
// every read here, and only a miss goes the module's whole way on to the
// actor's defaults.
float ai_get_var(entity_base* e, const char* name) {
  ai_basic_inode* b = basic_of(e);
  if (b == nullptr) return 0.0f;
  const uint32_t key = hash_of(name);
  bool found = false;
  const float value = b->active_params().get_float(key, 0.0f, &found);
  return found ? value : b->get_float_param(key);
}

void ai_set_vector(entity_base* e, const char* name, const vector3d& value) {
  if (ai_basic_inode* b = basic_of(e)) b->set_vector3d_param(hash_of(name), value);
}

vector3d ai_get_vector(entity_base* e, const char* name) {
  ai_basic_inode* b = basic_of(e);
  return b != nullptr ? b->get_vector3d_param(hash_of(name)) : vector3d{0.0f, 0.0f, 0.0f};
}

void ai_set_hash(entity_base* e, const char* name, const char* text) {
  ai_basic_inode* b = basic_of(e);
  const uint32_t value = hash_of(text);
  if (b == nullptr || value == 0 || hash_of(name) == 0) return;
  b->active_params().set_hash(hash_of(name), value);
}

void ai_set_blocked_attack_types(entity_base* e, int32_t types) {
  ai_basic_inode* b = basic_of(e);
  if (b == nullptr) return;
  b->set_blocked_attack_types(types);
  b->set_saved_blocked_attack_types(static_cast<float>(types));
}

void ai_set_dodged_attack_types(entity_base* e, int32_t types) {
  ai_basic_inode* b = basic_of(e);
  if (b == nullptr) return;
  b->set_dodged_attack_types(types);
  b->set_saved_dodged_attack_types(static_cast<float>(types));
}

void ai_enter_car(entity_base* e, entity_base* car, float seat, bool play_animation) {
  ai_basic_inode* b = basic_of(e);
  if (b == nullptr) return;
  ai_core* core = ai_core_of(e);
  if (auto* carry = static_cast<std_carry_inode*>(core != nullptr ? core->get_inode(kind_carry) : nullptr))
    carry->drop_all();
  if (!ai_is_slim_actor(e)) return;
  if (!play_animation) {
    if (car != nullptr) {
      vector3d at;
      car->get_abs_position(at);
      e->set_abs_position(at);
    }
    e->set_visible(false, false);
    b->set_int_param(car_placed_a, 1);
    b->set_int_param(car_placed_b, 1);
    e->enable_collisions(0, 1);
  }
  ai_set_ai_flag(static_cast<actor*>(e), play_anim_on_car, play_animation);
  b->set_float_param(desired_car_seat, seat);
  b->set_machine_for_type_by_name(0, "vehicle_occupant_machine");
  b->set_target_entity(car_slot, car);
}

void ai_exit_car(entity_base* e, bool play_animation) {
  ai_basic_inode* b = slim_basic_of(e);
  if (b == nullptr) return;
  actor* a = static_cast<actor*>(e);
  ai_set_ai_flag(a, deny_strategy, false);
  ai_set_ai_flag(a, play_anim_on_car, play_animation);
  ai_set_ai_flag(a, exit_car_flag, true);
  if (!play_animation) {
    const bool kept_hidden = (e->flags & 0x200u) != 0 && (e->flags2 & 0x1000u) == 0;
    if (!kept_hidden) e->set_visible(true, false);
    b->set_machine_for_type(0, nullptr);
  }
}

int32_t ai_get_car_seat(entity_base* e) {
  ai_basic_inode* b = basic_of(e);
  if (b != nullptr && ai_is_slim_actor(e)) {
    if (!ai_get_ai_flag(static_cast<actor*>(e), is_inside_car)) return -1;
    return static_cast<int32_t>(b->get_actual_car_seat());
  }
  // Any other actor: its car module answers its seat while seated.
  const ai_car_inode* car = e != nullptr ? ai_car_of(ai_core_of(e)) : nullptr;
  return car != nullptr && car->in_car != 0 ? car->seat : -1;
}

void ai_enable_tether(entity_base* e, const vector3d& centre, float range) {
  ai_basic_inode* b = slim_basic_of(e);
  if (b == nullptr) return;
  b->set_target_location(tether_slot, centre);
  b->set_float_param(tether_range, range);
}

void ai_enable_tether_entity(entity_base* e, entity_base* centre, float range) {
  ai_basic_inode* b = slim_basic_of(e);
  if (b == nullptr) return;
  b->set_target_entity(tether_slot, centre);
  b->set_float_param(tether_range, range);
}

void ai_disable_tether(entity_base* e) {
  if (ai_core* core = ai_core_of(e)) core->disable_tether();
}

void ai_enable_core_tether(entity_base* e, const vector3d& centre, float radius) {
  if (ai_core* core = ai_core_of(e)) core->enable_tether(centre, radius);
}

namespace {

// The hero's wall-surface states, as his player interface reports them.
bool hero_on_a_wall_surface(const player_interface* p) {
  return p != nullptr && (p->is_crawling() || p->is_wall_sprinting() || p->is_jumping_with_kind_4_or_5() ||
                          p->is_wall_evading() || p->is_wall_planting() || p->is_wall_grinding());
}

// Whether the actor's swift surface layer runs its wall state. The layer's
// machine is the core's locomotion machine while the layer is the core's
// locomotion layer and that machine runs the layer's own graph; during a
// switch of layers the old machine still winding down is not the layer's.
bool swift_layer_runs_wall_state(ai_core* core) {
  swift_surface_layer_inode* layer = find_swift_surface_layer(core);
  if (layer == nullptr || core->locomotion_layer != layer) return false;
  const state_machine* machine = core->locomotion_machine;
  if (machine == nullptr || machine->get_id() != layer->get_machine_id()) return false;
  const enhanced_state* state = machine->get_current_state();
  return state != nullptr && state->is_a(swift_wall_locomotion_state::mash_class_hash);
}

}  // namespace

bool ai_is_crawling(entity_base* e) {
  if (e == nullptr || !e->is_actor()) return false;
  if (e->is_hero()) {
    if (hero_on_a_wall_surface(player_interface_of(e))) return true;
    // TODO(anim): a crawl move on the hero's layer 0 (its move record's
    // 16-bit flag word negative): the move record here keeps six 32-bit flag
    // words, and none of them is known as that 16-bit word.
    return false;
  }
  // The layer's crawling bit is its off-flat bit: the surface under the
  // actor is a wall or a ceiling, whatever state its machine runs.
  const swift_surface_layer_inode* layer = find_swift_surface_layer(ai_core_of(e));
  return layer != nullptr && (layer->get_flags() & swift_flags::off_flat) != 0;
}

bool entity_is_on_wall(entity_base* e) {
  if (e == nullptr || !e->is_actor()) return false;
  if (e->is_hero()) {
    const player_interface* p = player_interface_of(e);
    if (hero_on_a_wall_surface(p) || (p != nullptr && p->is_on_wall())) return true;
    // TODO(anim): the current record of the hero's animation logic marked
    // as a wall state: the animation state records carry no such mark yet.
    return false;
  }
  return swift_layer_runs_wall_state(ai_core_of(e));
}

bool ai_change_locomotion_machine(entity_base* e, const char* name) {
  ai_core* core = ai_core_of(e);
  return core != nullptr && core->set_locomotion_layer(hash_of(name));
}

uint32_t ai_get_animation_coordinator(entity_base* e) {
  constexpr uint32_t als_kind = 10;
  const ai_core* core = e != nullptr && e->is_actor() ? ai_core_of(e) : nullptr;
  info_node* module = core != nullptr ? core->get_inode(als_kind) : nullptr;
  if (module == nullptr || !module->is_a(als_inode::mash_class_hash)) return 0;
  const als::animation_logic_system* system = static_cast<als_inode*>(module)->get_system();
  const als::animation_logic_system* coordinator = system != nullptr ? system->get_hook() : nullptr;
  const actor* owner = coordinator != nullptr ? coordinator->get_owner() : nullptr;
  return owner != nullptr ? owner->handle : 0;
}
