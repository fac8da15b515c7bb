// The actor's set-up of its core, the locomotion layer and its machine, and
// the actor's AI hooks.

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/actor_core/info_node.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/flight/flight_layer_inode.h"
#include "ai/locomotion/loco_inode.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/swift/swift_surface_layer_inode.h"
#include "ai/names/module_kinds.h"
#include "ai/pathfinding/locate/path_location_inode.h"
#include "ai/civilian/car/ai_car_inode.h"
#include "ai/civilian/carry/std_carry_inode.h"
#include "ai/civilian/ai_item_holder_inode.h"
#include "ai/combat/hits/attack_hit.h"
#include "ai/data/core_ai_resource.h"
#include "ai/services/ai_interface_answers.h"
#include "ai/services/ai_script_services.h"
#include "ai/teams/ai_team_relations.h"
#include "ai/data/state_graph.h"
#include "ai/tentacle/tentacle_state.h"
#include "ai/traffic/traffic_vehicle_table.h"
#include "ai/voice_box_inode.h"
#include "anim/als/animation_logic_system.h"
#include "anim/als/machine/als_state_machine.h"
#include "core/debug/debug.h"
#include "core/locks/recursive_lock_try.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/model/entity_names.h"
#include "interfaces/base/interfaces_ai.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "interfaces/vehicle/vehicle_traffic.h"
#include "resources/classes/mash_name_hash.h"
#include "resources/mash/mash_info.h"

namespace {

const uint32_t base_locomotion_inode = compute_string_hash("base_locomotion_inode");

}  // namespace

void ai_core::complete_setup() {
  bind_modules();
  // Every actor keeps track of its cell: a driver of its own when its
  // resource brought none (binding made it the core's path location).
  if (path_location == nullptr) {
    auto* module = new path_location_inode();
    module->set_owner(this);
    created_path_location = 1;
  }
  if (resource != nullptr && resource->locomotion.count != 0) {
    bool named = false;
    uint32_t name = 0;
    params.get_hash(&name, base_locomotion_inode, 0, &named);
    set_locomotion_layer(named ? name : resource->default_locomotion().name);
  }
}

bool ai_core::allows_locomotion_graph(machine_id id) const {
  if (resource == nullptr) return false;
  for (const ai_resource_id* allowed : resource->locomotion)
    if (allowed != nullptr && allowed->name == id.name && allowed->type == id.type) return true;
  return false;
}

bool ai_core::set_locomotion_layer(uint32_t name) {
  recursive_lock_guard hold(machine_lock);
  const uint32_t kind = module_kind_from_name(string_hash(name));
  info_node* module = get_inode(kind);
  // Only a class derived from loco_inode is a layer: a plain loco_inode
  // has no machine to run.
  if (module == nullptr || !module->derives_from(loco_inode::mash_class_hash)) return false;
  loco_inode* layer = static_cast<loco_inode*>(module);
  const machine_id id = layer->get_machine_id();
  if (!allows_locomotion_graph(id)) return false;
  if (find_state_graph(id, resource->pack_context) == nullptr) return false;
  locomotion_layer = layer;
  // A running machine goes at the next frame and the new layer's follows;
  // without one the next navigation request makes it.
  // An uninterruptible layer gets its machine at once.
  if (locomotion_machine != nullptr)
    locomotion_request = 1;
  else if (layer->is_uninterruptible())
    locomotion_request = 2;
  layer->make_active();
  return true;
}

bool ai_core::stop_locomotion() {
  if (locomotion_layer == nullptr) return true;
  // A swift layer in use (the surface layer first, else the flight layer)
  // is stopped by its own flag, which its states read, and keeps its machine.
  loco_inode* swift = find_swift_surface_layer(this);
  if (swift == nullptr || !swift->is_using_swift()) swift = find_swift_flight_layer(this);
  if (swift != nullptr && swift->is_using_swift()) {
    swift->params().set_int(mash_name_hash("flag_stop_movement"), 1);
    return true;
  }
  if (locomotion_layer->is_uninterruptible()) return true;
  if (!recursive_lock_try_enter(machine_lock)) return false;
  bool stopped = true;
  if (locomotion_machine != nullptr) {
    locomotion_machine->request_shutdown();
  } else if (locomotion_request == 2) {
    locomotion_request = 0;
    locomotion_result = 2;
  } else {
    stopped = false;
  }
  recursive_lock_release(machine_lock);
  return stopped;
}

bool ai_core::face_point(const vector3d& point, float value) {
  if (locomotion_layer == nullptr) return false;
  vector3d offset = point;
  if (owner != nullptr && owner->world_po != nullptr) {
    const matrix4x4& po = *owner->world_po;
    offset = vector3d(point.x - po.m[3][0], point.y - po.m[3][1], point.z - po.m[3][2]);
  }
  return face_direction(offset, value);
}

bool ai_core::face_direction(const vector3d& direction, float rate) {
  return locomotion_layer != nullptr && locomotion_layer->face_direction(direction, rate);
}

void ai_core::set_foreground(bool on) {
  if (resource == nullptr || resource->light == 0) return;
  if (on)
    flags |= ai_core_flags::light_exempt;
  else
    flags &= ~ai_core_flags::light_exempt;
}

// ---- the actor's hooks ------------------------------------------------------------------------

namespace {

bool actor_is_inside_car(const actor* a) {
  auto* owner = const_cast<actor*>(a);
  ai_core* core = owner != nullptr ? owner->get_ai_core() : nullptr;
  if (core == nullptr) return false;
  if (ai_is_slim_actor(owner)) return ai_get_ai_flag(owner, string_hash("is_inside_car").value);
  auto* car = static_cast<ai_car_inode*>(core->get_inode(ai_car_inode::module_kind));
  return car != nullptr && car->in_car != 0;
}

void core_play_sound_on_transition(ai_core* core, uint32_t sound) {
  if (core != nullptr) core->set_pending_sound(sound);
}

// The actor's ALS node (module 10 of its core), or null.
als_inode* als_node_of(actor* a) {
  ai_core* core = a != nullptr ? a->get_ai_core() : nullptr;
  if (core == nullptr) return nullptr;
  info_node* node = core->get_inode(10);
  return node != nullptr && node->is_a(als_inode::mash_class_hash) ? static_cast<als_inode*>(node) : nullptr;
}

}  // namespace

void install_actor_ai_services() {
  actor_ai_services s{};
  s.create_core = [](void* resource, void* params, actor* owner) -> ai_core* {
    // The holder's key names the resource the actor found: one of another
    // type is not a core AI resource, whatever its name.
    const ::ai_holder* holder = owner != nullptr ? owner->ai_holder : nullptr;
    if (holder != nullptr && holder->key.type != core_ai_resource_type) {
      debug_printf("ai_core: the AI holder of 0x%08x names a resource of type %u, not a core AI resource\n",
                   owner->id, holder->key.type);
      return nullptr;
    }
    return new ai_core(static_cast<core_ai_resource*>(resource), static_cast<const param_list*>(params), owner);
  };
  s.setup_core = [](ai_core* core, uint32_t) { core->complete_setup(); };
  s.create_slim_controllers = [](ai_core* core) { core->slim_setup(); };
  s.destroy_core = [](ai_core* core) { delete core; };
  // The holder's parameter steps stay the actor's own (a parameter list's).
  s.is_alive = [](const ai_core* core) { return core->alive != 0; };
  s.team = [](const ai_core* core) { return ai_core_get_team(core); };
  s.is_civilian = [](const ai_core* core) { return core->is_civilian(); };
  s.push_disable = [](ai_core* core) { core->push_ai_disable(); };
  s.pop_disable = [](ai_core* core) { core->pop_ai_disable(); };
  s.flag_word = [](const ai_core* core) { return core->flags; };
  s.stop_effects = [](ai_core* core) { core->stop_looping_effects(); };
  s.voice_box = [](ai_core* core) -> void* { return find_voice_box(core); };
  s.team_hates = ai_team_hates;
  s.team_likes = ai_team_likes;
  s.is_inside_car = actor_is_inside_car;
  s.play_sound_on_transition = core_play_sound_on_transition;
  polytube_tentacle_answers(s);
  actor_ai.install(s);

  // What the physical, standing and player interfaces ask of an actor's AI.
  interfaces_ai_services p{};
  p.ai_core_region_state = [](const entity_base* e) -> uint32_t {
    auto* owner = const_cast<entity_base*>(e);
    if (ai_core_of(owner) == nullptr) return 0;
    return owner->lacks_region() ? 2u : 1u;
  };
  p.stop_locomotion = [](entity_base* e) {
    if (ai_core* core = ai_core_of(e)) core->stop_locomotion();
  };
  p.has_ai_core = [](const entity_base* e) { return ai_core_of(const_cast<entity_base*>(e)) != nullptr; };
  // TODO(ai): the core's swimming word: what sets it is not known, so no AI
  // actor swims by it.
  p.swimming_word = [](const entity_base*) { return 0u; };
  // The water level is the surface of the first water volume the actor is
  // in (its water boxes, else its water surfaces); in none, no level.
  p.water_level = [](const entity_base* e) -> float {
    const ai_core* core = ai_core_of(const_cast<entity_base*>(e));
    if (core == nullptr || (core->water_boxes.empty() && core->water_surfaces.empty())) return -10000.0f;
    return core->get_water_height();
  };
  p.keep_at_water_level = [](const entity_base* e) -> int32_t {
    if ((e->flags2 & entity_base::flags2_hero) != 0) return 1;
    const ai_core* core = ai_core_of(const_cast<entity_base*>(e));
    if (core == nullptr) return 0;
    return core->params.get_int(string_hash("keep_at_water_level").value, 0, nullptr);
  };
  p.puppet_control_allowed = ai_puppet_control_allowed;
  p.in_combat_targets = ai_in_combat_targets;
  // The damage path's and the manipulable objects' questions of the AI.
  ai_damage_defence_answers(p);
  item_holder_answers(p);
  ai_interface_answers(p);
  // Bits of the owner's AI core flag word (an owner held as a hostage keeps
  // its object's prompt hidden); none without an AI core.
  p.ai_core_flag_set = [](const entity_base* owner, uint32_t flag) {
    const ai_core* core = ai_core_of(const_cast<entity_base*>(owner));
    return core != nullptr && (core->flags & flag) != 0;
  };
  framework_node_answers(p);
  carry_answers(p);
  // The water lists are the AI core's own.
  p.allow_swimming = [](entity_base* e) -> int32_t {
    ai_core* core = ai_core_of(e);
    return core != nullptr ? core->params.get_int(allow_swimming_hash, 0, nullptr) : 0;
  };
  p.add_water_volume = [](entity_base* e, uint32_t box) {
    if (ai_core* core = ai_core_of(e)) core->enter_water_box(box);
  };
  p.remove_water_volume = [](entity_base* e, uint32_t box) -> uint32_t {
    ai_core* core = ai_core_of(e);
    if (core == nullptr) return 0;
    core->leave_water_box(box);
    return static_cast<uint32_t>(core->water_boxes.size());
  };
  p.add_water_surface = [](entity_base* e, uint32_t box) {
    if (ai_core* core = ai_core_of(e)) core->enter_water_surface(box);
  };
  p.remove_water_surface = [](entity_base* e, uint32_t box) {
    if (ai_core* core = ai_core_of(e)) core->leave_water_surface(box);
  };
  // The effect interface's questions go to the actor's ALS node.
  p.trail_check_open = [](actor* a) {
    als_inode* node = als_node_of(a);
    als::animation_logic_system* system = node != nullptr ? node->get_system() : nullptr;
    if (system == nullptr) return false;
    als::state_machine* layer0 = system->get_layer_state_machine(0);
    return (layer0 != nullptr && layer0->is_state_changed()) || system->updated != 0;
  };
  p.state_has_float_param = [](actor* a, uint32_t name) {
    als_inode* node = als_node_of(a);
    if (node == nullptr) return false;
    bool found = false;
    node->get_state_float_param(name, 0, 0.0f, &found, 0);
    return found;
  };
  p.upgrade_level = [](entity_base* owner) -> int32_t {
    if (owner == nullptr || !owner->is_actor()) return 0;
    als_inode* node = als_node_of(static_cast<actor*>(owner));
    if (node == nullptr) return 0;
    bool found = false;
    return node->get_int_param(compute_string_hash("upgrade_level"), 0, 0, &found);
  };
  interfaces_ai.install(p);
}

void remove_actor_ai_services() {
  interfaces_ai.reset();
  actor_ai.reset();
}

// The holder's parameter storage is a parameter list of this area.
static_assert(sizeof(param_list) == sizeof(ai_holder::params));
static_assert(alignof(param_list) <= 8 && offsetof(ai_holder, params) % 8 == 0);
