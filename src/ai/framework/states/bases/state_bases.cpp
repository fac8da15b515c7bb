/*
 * Runs the flight of a jumping or falling actor, launches state graphs as child machines, maps
 * hero state classes to player state ids and ties an actor to a master entity. The flight keeps
 * its start and peak points in the actor's jump layer module, so activation resets them there and
 * each frame reads them back. A launching state stores the graph key, the block mode and a
 * launched mark; it looks the child up by key each frame and, once the child has gone, reads the
 * exit code from the core. The class binding near the end has to run before any of these states
 * can be built by the factory.
 */
#include "ai/framework/states/bases/state_bases.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <new>

#include "ai/behaviours/behaviour_modules.h"
#include "ai/behaviours/cover/cover_states.h"
#include "ai/behaviours/flee_cower_states.h"
#include "ai/behaviours/patrol_search_states.h"
#include "ai/behaviours/rappel/rappel_fire_state.h"
#include "ai/puppet/puppet_states.h"
#include "ai/civilian/ped_states.h"
#include "ai/civilian/wander/wander_module.h"
#include "ai/civilian/hold_abductee_state.h"
#include "ai/civilian/crimes/crime_approach_states.h"
#include "ai/civilian/crimes/hostage_states.h"
#include "ai/civilian/car/car_states.h"
#include "ai/civilian/crimes/beat_up_states.h"
#include "ai/civilian/crimes/harassment_states.h"
#include "ai/civilian/saved_civ_states.h"
#include "ai/civilian/reactions/civilian_reactions.h"
#include "ai/civilian/registry/ai_civilian_inode.h"
#include "ai/civilian/reactions/hit_switch_state.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/bases/ai_damage_services.h"
#include "ai/framework/states/bases/crawl_transition_state.h"
#include "ai/framework/states/bases/reaction_states.h"
#include "ai/framework/states/state_factory.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/walking/ai_avoidance.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/walking/anim_driven_states.h"
#include "ai/locomotion/crawl/crawl_layer_inode.h"
#include "ai/locomotion/flight/fast_flyer_state.h"
#include "ai/locomotion/flight/flight_layer_inode.h"
#include "ai/locomotion/flight/fly_goto_state.h"
#include "ai/locomotion/hybrid/hybrid_layer_inode.h"
#include "ai/locomotion/swift/swift_obstacle_states.h"
#include "ai/locomotion/swift/swift_locomotion_state.h"
#include "ai/locomotion/swift/swift_wall_locomotion_state.h"
#include "ai/locomotion/swift/swift_attach_states.h"
#include "ai/locomotion/swift/swift_jump_states.h"
#include "ai/locomotion/swift/swift_stationary_layer_inode.h"
#include "ai/locomotion/swift/swift_surface_layer_inode.h"
#include "ai/locomotion/swift/swift_transition_states.h"
#include "ai/locomotion/teleporting_layer_inode.h"
#include "ai/locomotion/jump/fall_state.h"
#include "ai/locomotion/jump/jump_layer_inode.h"
#include "ai/locomotion/walking/quad_path_inode.h"
#include "ai/locomotion/walking/walking_layers.h"
#include "ai/names/ai_layer_keys.h"
#include "ai/names/state_exit_code.h"
#include "ai/data/state_graph.h"
#include "ai/states/generic_sync_states.h"
#include "anim/als/als_variable_names.h"
#include "core/base/stub_log.h"
#include "core/memory/heap.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"
#include "resources/classes/mash_name_hash.h"

// ---- the shared flight ----

namespace {

// The jump layer's module kind.
constexpr uint32_t jump_layer_module_kind = 22;
// The kind alone does not prove the class of the module found, so both users of this constant
// check is_a before they cast.
constexpr uint32_t als_module_kind = 10;
// A contact normal above this vertical part is a floor.
constexpr float floor_normal_y = 0.7f;

// The jump layer module under the layer kind, or null when another module
// sits there (it keeps no points).
jump_layer_inode* as_jump_layer(info_node* layer) {
  // static_cast checks nothing at run time, and the node may name a layer of another kind, so the
  // class hash has to match before the cast.
  if (layer == nullptr || !layer->is_a(jump_layer_inode::mash_class_hash)) return nullptr;
  return static_cast<jump_layer_inode*>(layer);
}

// Both points are written together: a caller that wants to change only one must pass the other's
// present value, as frame_advance does with the start point.
void set_layer_points(info_node* layer, const vector3d& start, const vector3d& peak) {
  jump_layer_inode* j = as_jump_layer(layer);
  if (j == nullptr) return;
  j->set_jump_start_pos(start);
  j->set_jump_peak_pos(peak);
}

// When the answer is false neither output has been written, so a caller must test the answer
// before it reads the points.
bool get_layer_points(info_node* layer, vector3d* start, vector3d* peak) {
  const jump_layer_inode* j = as_jump_layer(layer);
  if (j == nullptr) return false;
  *start = j->get_jump_start_pos();
  *peak = j->get_jump_peak_pos();
  return true;
}

// Exact comparison is enough here, because the "no peak yet" mark is written as literal zeros and
// is not the result of a calculation.
bool is_zero(const vector3d& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

}  // namespace

// The jump layer is only the fallback. A node whose "loco_inode" names another kind gets that
// layer instead, and the point helpers then find no jump layer in it and do nothing.
info_node* jump_fly_state::loco_layer() const { return node_layer(*this, jump_layer_module_kind); }

void jump_fly_state::set_jump_points(const vector3d& start, const vector3d& peak) {
  info_node* layer = loco_layer();
  if (layer != nullptr) set_layer_points(layer, start, peak);
}

// The layer helper fills both points at once, so the unwanted one goes into a local. On false, out
// keeps what the caller had in it.
bool jump_fly_state::get_start_point(vector3d& out) const {
  info_node* layer = loco_layer();
  vector3d peak;
  return layer != nullptr && get_layer_points(layer, &out, &peak);
}

bool jump_fly_state::get_peak_point(vector3d& out) const {
  info_node* layer = loco_layer();
  vector3d start;
  return layer != nullptr && get_layer_points(layer, &start, &out);
}

void jump_fly_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                              uint32_t arg) {
  attack_enabled_state::activate(m, n, previous, arg);
  request_air_animation();
  // set_jump_points copes with a missing layer by itself; this test spares the position lookup
  // when there is nowhere to store the result.
  if (loco_layer() != nullptr) {
    vector3d at;
    state_actor_position(this, at);
    // The zero peak clears whatever an earlier jump left in the layer. Without it frame_advance
    // would take the old peak for this jump's and never mark a new one.
    set_jump_points(at, vector3d(0.0f, 0.0f, 0.0f));
  }
}

void jump_fly_state::request_air_animation() {
  ai_core* core = get_ai_core();
  info_node* module = core != nullptr ? core->get_inode(als_module_kind) : nullptr;
  als_inode* als = module != nullptr && module->is_a(als_inode::mash_class_hash) ? static_cast<als_inode*>(module)
                                                                                 : nullptr;
  // Both hooks run even when there is no animation module, so an override must accept a null als.
  // The preparation hook comes before the force question, so the second can depend on what the
  // first has set up.
  before_animation_request(als);
  const bool force = force_animation_request(als, false);
  // Being static, the name is hashed on the first call only.
  static const string_hash flight_state("jump");
  if (als != nullptr) als->request_state(flight_state, 0, 0, false, force, 0);
}

uint32_t jump_fly_state::frame_advance(float dt) {
  uint32_t code = attack_enabled_state::frame_advance(dt);
  actor* a = get_actor();
  physical_interface* ph = a != nullptr ? find_physical_interface(a) : nullptr;
  // An exit the base step has already chosen wins: the contacts are then ignored for this frame.
  // The peak marking further down still runs.
  if (code == NO_EXIT) {
    standing_interface* si = a != nullptr ? find_standing_interface(a) : nullptr;
    // The contact's speed: the velocity of the last physics step, before
    // the contact took its part into the surface away.
    const vector3d contact_velocity = ph != nullptr ? ph->last_velocity : vector3d(0.0f, 0.0f, 0.0f);
    // Standing is tested before the raw contact, so an actor who stands leaves with EXIT_WITH_LAND
    // even when a surface contact is held in the same frame.
    if (si != nullptr && (si->flags & standing_interface::flag_standing) != 0) {
      // The sign is turned so that falling is positive: a vertical velocity of -12 gives a fall
      // speed of 12, while an actor still moving up gives a negative one. Without a physical
      // interface the speed is zero.
      code = on_landed(-contact_velocity.y, EXIT_WITH_LAND);
    } else if (ph != nullptr && ph->has_surface_contact()) {
      // A normal of (0, 0.8, 0.6) counts as floor and goes to on_landed, which keeps NO_EXIT
      // unless the fall ends in a splat. A wall's (1, 0, 0) goes to on_surface_hit, and so does a
      // normal whose y is exactly 0.7.
      if (ph->held_contact_normal.y > floor_normal_y)
        code = on_landed(-contact_velocity.y, NO_EXIT);
      else
        code = on_surface_hit(ph->held_contact_normal, contact_velocity, NO_EXIT);
    }
  }
  vector3d start, peak;
  // This reads the present velocity, not last_velocity, so a contact that has already stopped the
  // fall marks no peak. While the actor rises the layer is not even looked up.
  info_node* layer = ph != nullptr && ph->velocity.y < 0.0f ? loco_layer() : nullptr;
  // The zero test makes the marking happen once per jump: the first falling frame stores the
  // actor's position, and later frames find a peak that is no longer zero and leave it. The start
  // point read here is written back unchanged.
  if (layer != nullptr && get_layer_points(layer, &start, &peak) && is_zero(peak)) {
    vector3d at;
    state_actor_position(this, at);
    set_layer_points(layer, start, at);
  }
  return code;
}

// Virtual, so a derived flight can answer a landing its own way; the work sits in a free function
// that states outside the jump family can call too. The damage share stays at its default of 1.
uint32_t jump_fly_state::on_landed(float fall_speed, uint32_t code) {
  return jump_fall_landing(*this, fall_speed, code);
}

uint32_t jump_fall_landing(enhanced_state& state, float fall_speed, uint32_t code, float damage_share) {
  actor* a = state.get_actor();
  physical_interface* ph = a != nullptr ? find_physical_interface(a) : nullptr;
  // The order of these tests matters, because landing_fall_damage deals the damage as well as
  // reporting it. The pendulum test has to come first so that a held actor is not hurt, and the
  // routing test comes last, so damage is dealt even where the node has no splat exit and the
  // caller's code is kept.
  if (ph != nullptr && ph->get_num_active_pendulums() == 0 &&
      ai_damage().landing_fall_damage(a, fall_speed * damage_share) &&
      state.handles_exit_code(EXIT_WITH_GROUND_SPLAT, false))
    code = EXIT_WITH_GROUND_SPLAT;
  ai_core* core = state.get_ai_core();
  info_node* module = core != nullptr ? core->get_inode(als_module_kind) : nullptr;
  // The animation gets the unscaled speed: with a fall speed of 20 and a damage share of 0.5, the
  // damage is worked out for 10 while FALL_SPEED is set to 20.
  if (module != nullptr && module->is_a(als_inode::mash_class_hash))
    static_cast<als_inode*>(module)->set_float_param(als_var::FALL_SPEED, fall_speed, 0);
  return code;
}

// ---- launched layers ----

resource_key* node_layer_key(const state_graph_node* node, uint32_t param, resource_key* out) {
  *out = resource_key();
  // The key was emptied above, so this early return hands back an empty key and not the caller's
  // old value.
  if (node == nullptr) return out;
  const char* text = node->params.get_string(param, nullptr, nullptr);
  // An empty text is treated like a missing parameter. Hashing it would make a key that looks as
  // if it named a graph.
  if (text != nullptr && text[0] != '\0') *out = resource_key(compute_string_hash(text), state_graph_resource_type);
  return out;
}

// Virtual because the launchers of a fixed layer replace it; activate and collect_required_layers
// both go through it and so need no variants.
resource_key* launch_layer_state::get_layer_key(resource_key* out) const {
  return node_layer_key(node, mash_name_hash("layer_to_launch"), out);
}

int32_t launch_layer_state::get_block_mode() const {
  return node != nullptr ? node->params.get_int(mash_name_hash("block_on_layer"), 1, nullptr) : 1;
}

void launch_layer_state::post_unmash() {
  enhanced_state::post_unmash();
  launched = 0;
}

void launch_layer_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                  uint32_t arg) {
  enhanced_state::activate(m, n, previous, arg);
  // Key and mode are taken once per activation. The frames and deactivate then use the stored
  // copies, so the graph that is launched, waited for and stopped is the same one.
  get_layer_key(&layer);
  block_mode = get_block_mode();
  launched = 0;
}

void launch_layer_state::deactivate(const state_graph_node* next) {
  // In mode 0 frame_advance returns before it sets launched, so a child started in that mode is
  // left running when the state ends. Only a child that this activation waited for is stopped.
  if (launched == 1 && block_mode != 0) stop_child_machine(machine, layer);
  enhanced_state::deactivate(next);
}

// In mode 1 the first frame launches the child and returns the base code, the following frames
// return at the child lookup, and the first frame after the child has gone returns the code it
// ended with.
uint32_t launch_layer_state::frame_advance(float dt) {
  const uint32_t code = enhanced_state::frame_advance(dt);
  // A child of this graph is running (ours, or one launched before we were
  // entered): wait for it.
  if (find_child_machine(machine, layer) != nullptr) return code;
  // No child is running and ours was already started, so it has ended. Without the launched mark
  // the graph would be started again each time it finished.
  if (launched == 1) return ended_layer_exit_code(*this, layer);
  // A graph that cannot be built leaves no child: the next frame finds none
  // and no recorded code, and fails.
  state_machine* child = machine != nullptr ? machine->launch_layer(layer) : nullptr;
  // Fire and forget: the answer is success whether or not a child came back, and launched stays 0.
  if (block_mode == 0) return EXIT_WITH_SUCCESS;
  // A non-null child can only have come from machine->launch_layer, so machine needs no test of
  // its own here.
  if (block_mode == 2 && child != nullptr) machine->wait(child);
  launched = 1;
  return code;
}

// TODO(ai): who collects a machine's required layers (the base AI
// resource's load of the graphs its states launch) is not known; the answer
// is ready.
void launch_layer_state::collect_required_layers(std::vector<resource_key>& list) {
  // The key is worked out afresh because the layer field is filled only on activation, and this
  // may be asked of a state that has not been activated.
  resource_key key;
  get_layer_key(&key);
  // A name of 0 means the node gave no graph, so nothing is added to the list.
  if (key.name != 0) resource_key_list_add_unique(list, key);
}

// Call this only after the child has gone: while it still runs there may be no code recorded for
// it, which reads as failure.
uint32_t ended_layer_exit_code(enhanced_state& state, resource_key layer) {
  const ai_core* core = state.get_ai_core();
  const uint32_t e = core != nullptr ? core->get_finished_exit(layer) : uint32_t{ai_no_exit_code};
  if (e == ai_no_exit_code) return EXIT_WITH_FAILURE;
  // Any other recorded code goes through as it is, without asking whether the node routes it. Only
  // an end by request is checked, and turned into a failure where the node has no route for it.
  if (e != EXIT_MACHINE_BY_REQUEST) return e;
  return state.handles_exit_code(EXIT_MACHINE_BY_REQUEST, false) ? uint32_t{EXIT_MACHINE_BY_REQUEST}
                                                                  : uint32_t{EXIT_WITH_FAILURE};
}

// These launchers ignore the node's "layer_to_launch", since the key comes from the fixed table.
// The module list is extended after the base's own entries, not replaced.
#define RUVADE_FIXED_LAYER_KEY(X, LAYER)                                         \
  resource_key* X::get_layer_key(resource_key* out) const {                      \
    *out = ai_layer_keys[ai_layer::LAYER];                                       \
    return out;                                                                  \
  }                                                                              \
  void X::collect_required_inodes(std::vector<uint32_t>& list) {                 \
    launch_layer_state::collect_required_inodes(list);                           \
    string_hash_list_add_unique(list, mash_name_hash("ai_civilian_agressor_inode")); \
  }
RUVADE_FIXED_LAYER_KEY(take_hostage_state, take_hostage_layer)
RUVADE_FIXED_LAYER_KEY(abduction_state, abduction_layer)
RUVADE_FIXED_LAYER_KEY(harassment_state, harassment_layer)
#undef RUVADE_FIXED_LAYER_KEY

// ---- hero state ids ----

namespace {

// constexpr so that the class names are hashed at compile time, which the compile-time sort below
// depends on. Leaving out the last argument gives the changing form.
constexpr hero_state_id_entry hero_id(const char* name, uint32_t id, bool always = false) {
  return {mash_name_hash(name), id, always};
}

// By class; plr_stun_state (4 or 26 by where it stood) and
// plr_loco_crawl_transition_state (an id it holds) announce their own.
constexpr hero_state_id_entry hero_state_ids_unsorted[] = {
    hero_id("plr_loco_standing_state", hero_state_standing),
    hero_id("plr_loco_crawl_state", hero_state_crawl),
    hero_id("plr_loco_swing_base_state", hero_state_swing),
    hero_id("plr_loco_swing_launch_state", hero_state_swing),
    hero_id("plr_loco_swing_state", hero_state_swing),
    hero_id("plr_loco_falling_state", hero_state_falling),
    hero_id("plr_loco_jump_launch_state", hero_state_jump),
    hero_id("plr_loco_jump_fly_state", hero_state_jump),
    hero_id("plr_loco_wall_grind_state", hero_state_wall_grind),
    hero_id("plr_loco_wall_sprint_base_state", hero_state_wall_sprint, true),
    hero_id("plr_loco_wall_sprint_state", hero_state_wall_sprint, true),
    hero_id("plr_loco_wall_sprint_transition_state", hero_state_wall_sprint, true),
    hero_id("plr_loco_pole_swinging_state", hero_state_pole_swinging),
    hero_id("plr_combat_state", hero_state_combat),
    hero_id("plr_car_combat_attack_state", hero_state_combat),
    hero_id("brombo_ride_state", hero_state_combat),
    hero_id("plr_hit_switch_state", hero_state_hit_switch),
    hero_id("plr_ranged_hit_switch_state", hero_state_hit_switch),
    hero_id("plr_loco_yoyo_state", hero_state_yoyo),
    hero_id("plr_swim_state", hero_state_swim),
    hero_id("plr_trick_state", hero_state_trick),
    hero_id("plr_loco_wallplant_state", hero_state_wall_plant, true),
    hero_id("plr_loco_evade_state", hero_state_evade, true),
    hero_id("plr_loco_air_evade_state", hero_state_evade, true),
    hero_id("plr_loco_wall_evade_state", hero_state_wall_evade, true),
    hero_id("plr_prop_throw_state", hero_state_prop_throw, true),
    hero_id("plr_extended_prop_throw_state", hero_state_prop_throw, true),
    hero_id("plr_blocking_state", hero_state_blocking, true),
    hero_id("plr_wall_blocking_state", hero_state_blocking, true),
    hero_id("plr_loco_obstacle_hop_state", hero_state_obstacle_hop, true),
    hero_id("plr_loco_sync_obstacle_avoid_state", hero_state_obstacle_hop, true),
    hero_id("plr_pick_up_ai_state", hero_state_pick_up_ai),
    hero_id("plr_pick_up_obj_state", hero_state_pick_up_ai),
    hero_id("plr_put_down_ai_state", hero_state_put_down_ai),
    hero_id("plr_put_down_obj_state", hero_state_put_down_ai),
    hero_id("plr_death_state", hero_state_death),
    hero_id("plr_wounded_state", hero_state_wounded),
    hero_id("plr_car_combat_wounded_state", hero_state_wounded),
    hero_id("plr_exploded_state", hero_state_exploded),
    hero_id("plr_strength_test_state", hero_state_strength_test),
    hero_id("plr_slingshot_point_state", hero_state_slingshot_point),
    hero_id("plr_agility_test_state", hero_state_agility_test),
    hero_id("plr_car_combat_state", hero_state_car_combat),
    hero_id("plr_loco_running_grind_state", hero_state_running_grind),
};

// Sorted by class hash at compile time for the binary search.
constexpr auto hero_ids = [] {
  // Rows may be added above in any order, and the array size follows by itself. Each class must
  // appear once: std::sort does not keep the order of equal hashes, so with two rows for one class
  // it would be unclear which the search finds.
  std::array<hero_state_id_entry, std::size(hero_state_ids_unsorted)> rows{};
  std::copy(std::begin(hero_state_ids_unsorted), std::end(hero_state_ids_unsorted), rows.begin());
  std::sort(rows.begin(), rows.end(),
            [](const hero_state_id_entry& a, const hero_state_id_entry& b) { return a.class_hash < b.class_hash; });
  return rows;
}();

}  // namespace

const hero_state_id_entry* find_hero_state_id(uint32_t class_hash) {
  const auto* end = hero_ids.end();
  const auto* it = std::lower_bound(hero_ids.begin(), end, class_hash,
                                    [](const hero_state_id_entry& e, uint32_t h) { return e.class_hash < h; });
  // lower_bound gives the first row whose hash is not below the one sought, which may be the end
  // or another class's row. The end test must come first, as the end cannot be read.
  return it != end && it->class_hash == class_hash ? it : nullptr;
}

// With current 5 and previous 2, id 7 gives current 7 and previous 5. Announcing 7 again changes
// nothing in the changing form, while the always form makes previous 7 too, so a reader can see
// that the state was entered anew. The old current must be saved before it is overwritten.
void apply_hero_state_id(hero_state_id_pair fields, uint32_t id, bool always) {
  if (!always && *fields.current == id) return;
  *fields.previous = *fields.current;
  *fields.current = id;
}

void announce_hero_state_id(player_interface* player, uint32_t id, bool always) {
  if (player == nullptr) return;
  // The two fields are written through uint32_t pointers, so both must stay 32 bits wide.
  apply_hero_state_id({reinterpret_cast<uint32_t*>(&player->state_id),
                       reinterpret_cast<uint32_t*>(&player->previous_state_id)},
                      id, always);
}

void announce_hero_state_id(actor* hero, uint32_t id, bool always) {
  // A null result for an actor without the interface is caught by the overload called here.
  announce_hero_state_id(player_interface_of(hero), id, always);
}

void announce_hero_state(const enhanced_state* state, actor* hero) {
  if (state == nullptr) return;
  // The search wants the exact class hash and does not walk up to base classes: a derived state
  // class with a hash of its own needs its own row, or its activation leaves the id as it was.
  const hero_state_id_entry* entry = find_hero_state_id(state->get_class_hash());
  if (entry != nullptr) announce_hero_state_id(hero, entry->id, entry->always);
}

// ---- the actor's position ----

void state_actor_position(const enhanced_state* state, vector3d& out) {
  // Set before any lookup, so out is written on every path. A caller cannot tell an unbound state
  // from an actor who stands at the origin.
  out = vector3d(0.0f, 0.0f, 0.0f);
  actor* a = state != nullptr ? state->get_actor() : nullptr;
  if (a != nullptr) a->get_abs_position(out);
}

// ---- binding ----

void bind_ai_state_classes() {
  // Single classes are bound directly and whole families through their own bind functions. A new
  // state class needs a call here or in its family's function.
  bind_state_class<enhanced_state>();
  bind_state_class<attack_enabled_state>();
  bind_state_class<biped_idle_state>();
  bind_state_class<synced_biped_idle_state>();
  bind_state_class<generic_loco_state>();
  bind_state_class<jump_fly_state>();
  bind_state_class<jump_launch_state>();
  bind_state_class<fall_state>();
  bind_state_class<zip_fall_state>();
  bind_saved_civ_state_classes();
  bind_reaction_state_classes();
  bind_state_class<launch_layer_state>();
  bind_patrol_search_state_classes();
  bind_cover_state_classes();
  bind_rappel_state_classes();
  bind_puppet_state_classes();
  bind_car_state_classes();
  bind_harassment_state_classes();
  bind_beat_up_state_classes();
  // The macro that defines the methods of these three launchers does not bind them, so each needs
  // its own line.
  bind_state_class<take_hostage_state>();
  bind_state_class<abduction_state>();
  bind_state_class<harassment_state>();
  bind_flee_cower_state_classes();
  bind_ped_state_classes();
  bind_wander_module_mash_class();
  bind_civilian_registry_mash_classes();
  bind_civilian_reaction_state_classes();
  bind_hold_abductee_state_class();
  bind_crime_approach_state_classes();
  bind_hold_hostage_state_class();
  bind_state_class<slave_state>();
  bind_state_class<crawl_transition_state>();
  bind_swift_jump_state_classes();
  bind_swift_attach_state_classes();
  bind_state_class<hit_switch_state>();
  bind_anim_driven_state_classes();
  bind_unmoving_state_class();
  bind_als_inode_mash_class();
  bind_jump_layer_inode_mash_class();
  bind_crawl_layer_inode_mash_class();
  bind_swift_surface_layer_inode_mash_class();
  bind_teleporting_layer_classes();
  bind_flight_layer_mash_classes();
  bind_fly_goto_state_class();
  bind_swift_fly_locomotion_state_class();
  bind_hybrid_layer_classes();
  bind_swift_obstacle_state_classes();
  bind_swift_locomotion_state_class();
  bind_swift_wall_locomotion_state_class();
  bind_swift_transition_state_classes();
  bind_swift_stationary_layer_classes();
  bind_quad_path_inode_mash_class();
  bind_avoidance_inode_mash_class();
  bind_behaviour_module_mash_classes();
}

// ---- a slave of another entity ----

bool ai_core::attach_to_master(uint32_t master_handle, uint32_t layer) {
  entity_base* master = entity_base_from_handle(master_handle);
  if (master == nullptr) return false;
  // The slave side needs an actor with an animation machine of its own; a core without one is
  // refused before anything has been changed.
  if (owner == nullptr || owner->get_als() == nullptr) return false;
  slave_inode* slaves = find_slave_module(this);
  if (slaves == nullptr) return false;
  // TODO(anim): a layer that already has a master may be handed over when
  // its animation machine reports itself ready to be taken over; until the
  // animation system answers that, a held layer is refused.
  if (slaves->has_master(layer)) return false;
  ai_core* master_core = ai_core_of(master);
  // A master without an AI core cannot be the controller, so the actor's own core takes that part
  // and he can still follow such an entity.
  ai_core* controller = master_core != nullptr ? master_core : this;
  // All the checks that can refuse come before this line, so no early return below it can leave
  // control taken.
  if (!take_control(controller, this, nullptr)) return false;
  const bool added = slaves->add_master(master_handle, layer);
  // Control is needed only while the entry is added and is given back whether or not that worked,
  // which is why the result is kept in a local first.
  release_control(controller, this);
  return added;
}

void ai_core::end_slave(uint32_t master_handle, uint32_t layer) {
  (void)layer;  // the entry goes by its master
  // Without a slave module there is nothing to undo, so the call does nothing.
  if (slave_inode* slaves = find_slave_module(this)) slaves->remove_master(master_handle);
}

void ai_core::slave_command(uint32_t a, uint32_t b) {
  // Both values are passed on unread; with no slave module the command is dropped and the caller
  // is not told.
  if (slave_inode* slaves = find_slave_module(this)) slaves->slave_command(a, b);
}
