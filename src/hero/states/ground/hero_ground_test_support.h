#pragma once
// A rig for the hero's ground states in tests and benchmarks: the kit's test
// hero in the kit's arena, his logic system playing the kit's clips, a state
// graph that names exactly the nodes a test keeps (the kit's reference graph
// cut down), a machine of it on the hero's AI core, and the state under test
// made by the factory and activated on a node of it. The rig needs the
// entity world of a fixture (built after its set-up, gone before its
// tear-down) and the hero kit's classes bound.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/enhanced_state.h"
#include "ai/framework/states/bases/state_bases.h"
#include "ai/framework/states/state_factory.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/als_inode.h"
#include "ai/data/ai_resource_handlers.h"
#include "ai/data/state_graph.h"
#include "core/math/matrix4x4.h"
#include "core/memory/heap.h"
#include "core/strings/string_hash.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/hero_kit/hero_graphs.h"
#include "fixtures/hero_kit/hero_kit.h"
#include "fixtures/hero_kit/input_replay.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/anim_graphs/state_graph_builder.h"
#include "hero/interface/hero_globals.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/player_interface_frame.h"
#include "hero/player_interface/player_interface_setup.h"
#include "hero/player_interface/player_jump_info.h"
#include "hero/states/hero_state_support.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/physical/physical_interface_frame.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/resource_context.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "resources/params/param_values.h"

namespace hero_ground_test {

// One state graph in a loaded pack slot. The graph is written as the text
// has it, without the kit's validation: tests leave out on purpose the
// follow-ups of exits a state takes whatever its node says.
class graph_pack {
 public:
  explicit graph_pack(const std::string& text) {
    pack_writer w;
    w.add("GROUND.ASG", state_graph_resource_type, state_graph_image_from_text(text));
    build_ = w.build();
    size_ = static_cast<uint32_t>(build_.part0.size());
    data_ = static_cast<uint8_t*>(aligned_alloc((size_ + 4095) & ~4095u, 4096, 0));
    std::memcpy(data_, build_.part0.data(), size_);
    slot.part_buffer[0] = data_;
    slot.part_capacity[0] = size_;
    slot.name = "ground";
    slot.key = resource_key(compute_string_hash("ground"), packfile_type);
    slot.directory = pack_directory_fix_up(data_, size_, &slot, "ground");
    slot.state = pack_slot_read;
    resource_context_scope scope(&slot);
    loaded = slot.directory != nullptr && !slot.load_step(nullptr);
  }
  ~graph_pack() {
    slot.unload_step(nullptr);
    aligned_free(data_);
  }
  graph_pack(const graph_pack&) = delete;
  graph_pack& operator=(const graph_pack&) = delete;

  resource_key key() const { return resource_key(compute_string_hash("GROUND"), state_graph_resource_type); }
  state_graph* graph() { return find_state_graph(key(), &slot); }

  bool loaded = false;
  worldly_pack_slot slot;

 private:
  pack_build build_;
  uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
};

// Binds what the rig loads; once per process is enough, again is harmless.
inline void bind_rig_classes() {
  hero_kit_bind_classes();
  bind_param_mash_classes();
  register_mash_classes();
  resource_handler_table_reset();
  install_ai_resource_handlers();
}

// Keeps the shared default jump description as it was when made and puts it
// back when gone. A test that writes the description of a kind the rig has
// none of writes that default, which lives for the whole process and is what
// every later test's missing kinds read.
class kept_jump_default {
 public:
  kept_jump_default() {
    const player_jump_info* d = player_jump_info_default();
    kind_ = d->kind;
    for (int i = 0; i < 2; ++i) values_[i] = d->values[i];
    enabled_ = d->enabled;
  }
  ~kept_jump_default() {
    player_jump_info* d = player_jump_info_default();
    d->kind = kind_;
    for (int i = 0; i < 2; ++i) d->values[i] = values_[i];
    d->enabled = enabled_;
  }
  kept_jump_default(const kept_jump_default&) = delete;
  kept_jump_default& operator=(const kept_jump_default&) = delete;

 private:
  int32_t kind_ = 0;
  player_jump_info::value_set values_[2] = {};
  uint8_t enabled_ = 0;
};

class ground_rig {
 public:
  // The graph: the reference graph's named nodes (the first is the node the
  // state under test runs on).
  explicit ground_rig(const std::vector<std::string>& nodes, const test_hero_options& hero_options = {},
                      const std::vector<hero_als_state>& als_states = hero_als_states(),
                      const hero_arena_options& arena_options = {}) {
    arena = make_hero_arena(arena_options);
    hero = make_test_hero(hero_options);
    pack = std::make_unique<graph_pack>(hero_graph_subset(nodes));
    if (hero == nullptr || hero->entity == nullptr || hero->ai == nullptr) return;
    hero_als_rig_options o;
    o.owner = hero->entity;
    o.states = als_states;
    als = std::make_unique<hero_als_rig>(o);
    if (hero->als != nullptr) als->bind(*hero->als);
    als->frame();
    machine = std::make_unique<state_machine>(hero->ai, pack->graph(), pack->key());
    hero->ai->locomotion_result = 1;
  }
  ~ground_rig() {
    leave();
    machine.reset();
    // The hero's module gives back the rig's system before it goes: his own
    // teardown (letting go of someone he carries) would reach into it.
    if (hero != nullptr && hero->als != nullptr && als != nullptr && hero->als->system == als->system)
      hero->als->system = nullptr;
    als.reset();
    hero.reset();
    pack.reset();
    arena.reset();
  }
  ground_rig(const ground_rig&) = delete;
  ground_rig& operator=(const ground_rig&) = delete;

  // The interface's controls made as the game makes them (the hero's
  // axis controls, the movement stick among them).
  scoped_install<player_interface_setup_services> setup{player_interface_setup, player_interface_setup_answers()};

  bool ok() const {
    return hero != nullptr && hero->player != nullptr && hero->player->axis_controls[0] != nullptr &&
           pack != nullptr && pack->loaded && machine != nullptr && als != nullptr && als->ok();
  }

  const state_graph_node* node(const char* name) const {
    state_graph* g = pack->graph();
    return g != nullptr ? g->find_node(compute_string_hash(name)) : nullptr;
  }

  // Makes the node's state and activates it, coming from `previous` (a node
  // of the graph) or from nowhere.
  template <class S>
  S* enter(const char* at, const char* previous = nullptr) {
    leave();
    const state_graph_node* n = node(at);
    if (n == nullptr) return nullptr;
    enhanced_state* s = create_state_from_hash(n->class_hash);
    if (s == nullptr) return nullptr;
    state.reset(s);
    state->activate(machine.get(), n, previous != nullptr ? node(previous) : nullptr, 0);
    active = true;
    return static_cast<S*>(s);
  }
  void leave() {
    if (state != nullptr && active) state->deactivate(nullptr);
    active = false;
    state.reset();
  }

  // One AI frame of the state, after the logic system's frame.
  uint32_t frame(float dt = 1.0f / 30.0f) {
    als->frame(dt);
    return state->frame_advance(dt);
  }

  // The hero's pose: position and facing (levelled), world up.
  void place(const vector3d& at, const vector3d& facing) {
    matrix4x4 m;
    m.set_from_facing_up(facing, vector3d(0.0f, 1.0f, 0.0f), at);
    hero->entity->set_abs_po(m);
  }
  // The movement stick as the interface's frame leaves it.
  void stick(float magnitude, const vector3d& direction) {
    uint8_t* axis = reinterpret_cast<uint8_t*>(hero->player->axis_controls[0]);
    std::memcpy(axis + player_axis_magnitude_offset, &magnitude, sizeof magnitude);
    std::memcpy(axis + player_axis_control_direction_offset, &direction, sizeof direction);
  }
  game_control& command(uint32_t index) { return hero->player->logical_controls[index]; }
  // Down and pressed in this frame (or only down, or up).
  void press(uint32_t index) { command(index).flags = game_control::flag_down | game_control::flag_pressed; }
  void hold(uint32_t index) { command(index).flags = game_control::flag_down; }
  void release(uint32_t index) { command(index).flags = 0; }
  void standing_on_floor(bool on) {
    hero->standing->flags = on ? (hero->standing->flags | standing_interface::flag_standing)
                               : (hero->standing->flags & ~standing_interface::flag_standing);
  }

  std::unique_ptr<hero_arena> arena;
  std::unique_ptr<test_hero> hero;
  std::unique_ptr<graph_pack> pack;
  std::unique_ptr<hero_als_rig> als;
  std::unique_ptr<state_machine> machine;
  std::unique_ptr<enhanced_state> state;
  bool active = false;
};

}  // namespace hero_ground_test

// ---- the hero driven through his state machine by recorded input ----


namespace hero_ground_test {

// How the kit's hero covers ground. In the game the locomotion animation
// turns the hero toward the stick and carries him by its root motion at the
// run speed the standing state hands it; the kit's "Idle_Walk_Run" is one
// clip without root motion and its logic has no turn blends, and the logic
// system plays a state at a fixed rate (it cannot pace a clip by a
// variable). So while the hero stands or runs in that animation the course
// turns him toward the stick at turn_rate (radians a second) and moves him
// along his facing at the run speed fraction times run_speed. Every other
// state moves him itself (the running grind glues him to the wall).
//
// With physics on, the world's own steps follow the AI frame: the physical
// interfaces' frame (which carries a launched or falling hero along his
// velocity under gravity and drag) and the standing interfaces' frame
// (which finds the floor under him and lands him), instead of keeping him
// on a flat floor; one stand-in lets a hero run off an edge higher than the
// standing frame's floor probe reaches go (let_go_off_an_edge). The hero is
// then a member of a region of the driver's while it lives (the world
// leaves a body outside every region alone). A drag of 0 or more is the default air drag the
// jump states hand the hero, written each frame as the hero's frame would.
struct course_pace {
  float run_speed = 6.0f;
  float turn_rate = 12.0f;
  bool physics = false;
  float drag = -1.0f;
};
// The default pace with the physics step on.
inline course_pace physics_pace() {
  course_pace p;
  p.physics = true;
  return p;
}

// One world frame of the hero as the game runs it, on a rig: the recorded
// frame fed into the interface's controls and the interface's frame (which
// builds the commands and the movement stick from them and keeps the
// movement record), the logic pass, then the AI frame through the rig's
// machine (the graph's start node first; each exit followed through the
// node's follow-ups), then the pace above (and with physics on, the
// physical and standing frames). The rig's machine is used, not
// its single state: don't mix frame() and enter() with a driver.
class course_driver {
 public:
  // The hero's controls set up as at world start-up (the binding table:
  // commands on their buttons, the movement stick on the left stick).
  explicit course_driver(ground_rig& r, const course_pace& p = {}) : rig(r), pace(p) {
    player_interface_prepare_controls(*rig.hero->player);
    if (pace.physics) entity_test::add_entity(&place, rig.hero->entity);
  }
  ~course_driver() {
    if (pace.physics) entity_test::remove_entity(&place, rig.hero->entity);
  }
  course_driver(const course_driver&) = delete;
  course_driver& operator=(const course_driver&) = delete;

  // The exit code the machine's state gave this frame (NO_EXIT for none;
  // the first frame, which starts the machine, reports NO_EXIT).
  uint32_t frame(const input_frame& in) {
    quellan_dvx_player_interface& pi = *rig.hero->player;
    input_replay_feed_player(pi, in);
    player_interface_frame_advance(pi, in.dt);
    // The floor is flat and the hero keeps to it while he stands or runs
    // (and before the machine starts him standing): the world's standing
    // update would find him standing. Off the ground the states say.
    if (!pace.physics && (pi.state_id == hero_state_standing || pi.state_id == hero_state_none))
      rig.standing_on_floor(true);
    if (pace.drag >= 0.0f) hero_global_values().default_drag_coefficient = pace.drag;
    rig.als->frame(in.dt);
    uint32_t code = NO_EXIT;
    state_machine& m = *rig.machine;
    enhanced_state* s = m.get_current_state();
    if (m.get_state() == state_machine::state_running && s != nullptr) {
      code = clamp_exit_code(s->frame_advance(in.dt));
      if (code != NO_EXIT) m.handle_exit(in.dt, code);
    } else {
      m.tick(in.dt);
    }
    move(in.dt);
    if (pace.physics) {
      physical_interface_frame_update(in.dt);
      standing_interface_frame_update(in.dt);
      let_go_off_an_edge();
    }
    return code;
  }

  // The standing frame, by its design, takes a floor to lie right under a
  // standing body whose floor probe (the floor offset and 1 more down) finds
  // nothing, so a hero run off an edge higher than that would stand on the
  // air. The course lets him go there itself: standing with no floor within
  // reach below, he no longer stands.
  void let_go_off_an_edge() {
    standing_interface* si = rig.hero->standing;
    if (!si->is_standing()) return;
    const vector3d at = hero_state::position(rig.hero->entity);
    const float reach = rig.hero->entity->get_floor_offset() + 1.0f;
    vector3d point, normal;
    if (!rig.arena->line_check(at, vector3d(at.x, at.y - reach, at.z), point, normal)) rig.standing_on_floor(false);
  }

  void move(float dt) {
    quellan_dvx_player_interface* pi = rig.hero->player;
    static const uint32_t idle_walk_run = compute_string_hash("Idle_Walk_Run");
    if (pi->state_id != hero_state_standing || rig.als->state() != idle_walk_run) return;
    actor* a = rig.hero->entity;
    vector3d facing = hero_state::row(a, 2);
    facing = vector3d_unit(vector3d(facing.x, 0.0f, facing.z));
    const float m = hero_state::move_magnitude(pi);
    const vector3d d = hero_state::move_direction(pi);
    if (m >= 0.05f) {
      const vector3d want = vector3d_unit(vector3d(d.x, 0.0f, d.z));
      const float have = std::atan2(facing.x, facing.z);
      float turn = std::atan2(want.x, want.z) - have;
      if (turn > 3.14159265f) turn -= 6.2831853f;
      if (turn < -3.14159265f) turn += 6.2831853f;
      const float most = pace.turn_rate * dt;
      turn = turn > most ? most : (turn < -most ? -most : turn);
      facing = vector3d(std::sin(have + turn), 0.0f, std::cos(have + turn));
    }
    const vector3d at =
        vector3d_add_scaled(hero_state::position(a), facing, pi->get_run_speed_pct() * pace.run_speed * dt);
    rig.place(at, facing);
  }

  ground_rig& rig;
  course_pace pace;
  test_district place;
};

}  // namespace hero_ground_test
