#pragma once
// The base classes that most AI, reaction and hero states are built on, the
// launched-layer states, and the fixed answers of state classes (hero state
// ids, layer keys, animation state names).
//
// Construction makes an inert object: every field a constructor sets is
// false, zero, empty or null, except the tuning values of a float_spring and
// the default points of a line_info; the values that matter are written when
// the machine activates the state. A state object serves one activation.
//
// States are made by the state factory, never loaded from an image, so their
// sub-objects (springs, timers, line records) construct normally in the
// registry's in-place form too.

#include <cstdint>
#include <vector>

#include "ai/framework/states/bases/attack_enabled_state.h"
#include "ai/framework/combat/combat_state.h"
#include "ai/framework/states/enhanced_state.h"
#include "audio/sound_response.h"
#include "core/base/service_table.h"
#include "core/math/smoothing/float_spring.h"
#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"
#include "core/time/countdown_timer.h"
#include "resources/resource_key.h"

class actor;
class als_inode;
class info_node;
class jump_layer_inode;
class loco_inode;
class player_interface;

// ---- the shared bases ----

// The idle family's base: the state an actor rests in when it does not
// move, and the base of the single-animation, stun, death and many more
// states, which is why its hooks are virtual.
//
// Its first frame asks the actor's animation for the idle category with one
// immediate update, so the pose changes at once; every frame keeps
// "DESIRED_SPEED" at 0 while no goto runs. The ground checks send an actor
// that stands on nothing into the fall (only where the graph routes
// EXIT_WITH_FALL) and put an idle civilian whose gravity was switched off
// back under gravity, upright when he was tilted. A mission-tracked actor
// runs them on the first frame only: scripted scenes move him about freely.
class biped_idle_state : public attack_enabled_state {
  MASH_CLASS(biped_idle_state, "biped_idle_state", attack_enabled_state)

 public:
  biped_idle_state();

  // The attack-enabled activation; the idle animation not asked for yet;
  // a first frame to come unless the activation resumes (argument non-zero).
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  void deactivate(const state_graph_node* next) override;
  // The attack-enabled frame; then the ground checks and, once the base
  // layer takes requests, the per-frame variables and the idle request.
  uint32_t frame_advance(float dt) override;
  // The animation module.
  void collect_required_inodes(std::vector<uint32_t>& list) override;
  // The idle family.
  uint32_t get_category() override { return 1; }

  // The animation variables the state writes every frame: "DESIRED_SPEED" 0
  // on the base layer while no goto runs.
  virtual void update_als_variables(als_inode* als);
  // The animation category the state plays: the node's hash parameter
  // "als_category", else the active layer's locomotion state name, else
  // "Idle_Walk_Run".
  virtual string_hash* get_als_category(string_hash* out) const;
  // The animation layer the idle request goes to.
  virtual int32_t get_idle_layer() const { return 0; }
  // Called before the idle request.
  virtual void on_idle_request(als_inode* als) {}
  // Whether the request is made even when the layer is already in the
  // category (it then restarts).
  virtual bool force_idle_request() const { return false; }

  // on_idle_request, then the category requested on the idle layer; the
  // idle counts as requested.
  void request_idle_animation(als_inode* als);
  // The node's hash parameter "als_category", else the fallback.
  string_hash* als_category_or(string_hash* out, uint32_t fallback) const;

  bool idle_requested() const { return idle_flags[0] != 0; }
  bool first_frame() const { return idle_flags[1] != 0; }

  uint8_t idle_flags[3];  // idle animation requested, first frame to come, unused
  uint8_t pad_idle_;
};
static_assert(sizeof(biped_idle_state) == 340);

// The idle of an actor whose animation runs under a sync master (a partner
// in a two-actor animation): every frame it turns him toward the master
// and, when the animation asks for it, tells the animation where next to
// the master he should stand. Without a master it is the plain idle.
class synced_biped_idle_state : public biped_idle_state {
  MASH_CLASS(synced_biped_idle_state, "synced_biped_idle_state", biped_idle_state)

 public:
  synced_biped_idle_state() {}

  void update_als_variables(als_inode* als) override;
};

// Where the synced idle puts its actor: the master's target point P moved
// by L along the offset. Without an offset vector the point lies L back
// toward the actor (dir: the unit direction from the actor to the master);
// with one, the vector is read in a frame built from dir (global) or in the
// master's own rotation (`master_rows`: his x, y and z rows). |L| at most
// 0.0001 gives P itself.
vector3d synced_idle_destination(const vector3d& target_point, const vector3d& dir, float length,
                                 const vector3d* offset, bool global, const vector3d master_rows[3]);

// The base of every locomotion state: it drives one layer of the actor's
// AI. It keeps nothing of its own (the gotos keep the layer they bind).
class generic_loco_state : public attack_enabled_state {
  MASH_CLASS(generic_loco_state, "generic_loco_state", attack_enabled_state)

 public:
  generic_loco_state() {}

  // The layer module of the kind the node's hash "loco_inode" names (null
  // without the parameter, the module or a layer of that kind); defined
  // with the goto states (ai/locomotion/walking/goto_states.cpp).
  virtual loco_inode* get_loco_inode();
};

// The layer of the kind the state's node names by its hash "loco_inode";
// `fallback_kind` (a module kind, or module_kind_count for none) without
// the parameter. Null when the kind is unknown or holds no layer. Defined
// with the goto states.
loco_inode* node_layer(const enhanced_state& state, uint32_t fallback_kind);

// The shared flight of a jumping or falling actor: each frame it turns the
// contacts of the actor's physics into a landing (on_landed) or a surface
// hit (on_surface_hit) and marks the jump's peak once the actor starts to
// fall. The hero's jump flight, fall and wall grind build on it. It keeps
// nothing of its own: the jump's points live in the actor's jump layer
// module (kind 22), found afresh at each use.
class jump_fly_state : public generic_loco_state {
  MASH_CLASS(jump_fly_state, "jump_fly_state", generic_loco_state)

 public:
  jump_fly_state() {}

  // The landing-test answer: the base hands back its third argument.
  virtual uint32_t adjust_landing(const vector3d& position, const vector3d& velocity, uint32_t value) {
    return value;
  }

  // The attack-enabled activation, the air animation asked for and, with a
  // jump layer, the jump started at the actor's position with no peak yet.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // The attack-enabled step; without an exit, standing on the ground lands
  // (EXIT_WITH_LAND), a contact whose normal points up (y above 0.7) lands
  // without an exit and any other contact hits a surface. Then the peak is
  // marked at the first falling frame.
  uint32_t frame_advance(float dt) override;

  // The animation of the flight: before_animation_request, then "jump" on
  // animation layer 0, forced when force_animation_request says so.
  virtual void request_air_animation();
  // Called just before the flight animation is asked for; nothing here.
  virtual void before_animation_request(als_inode* als) {}
  // Whether the flight animation restarts even when layer 0 already plays
  // it; not here.
  virtual bool force_animation_request(als_inode* als, bool forced) { return false; }
  // Fall damage that hurts the actor gives EXIT_WITH_GROUND_SPLAT when the
  // node routes it (never while a contact constraint holds him); the
  // animation learns the fall speed.
  virtual uint32_t on_landed(float fall_speed, uint32_t code);
  // The base leaves the code alone.
  virtual uint32_t on_surface_hit(const vector3d& normal, const vector3d& velocity, uint32_t code) {
    return code;
  }

  // The layer the node's "loco_inode" names, else the jump layer (kind 22).
  loco_inode* get_loco_inode() override { return node_layer(*this, 22); }
  // That layer, or null.
  info_node* loco_layer() const;
  // The jump's start and peak points in the layer (nothing without one; a
  // zero peak: not reached yet); the getters answer false without a layer
  // or while the layer keeps no points.
  void set_jump_points(const vector3d& start, const vector3d& peak);
  bool get_start_point(vector3d& out) const;
  bool get_peak_point(vector3d& out) const;
};

// The jump family's fall landing, for states of other bases too: fall
// damage that hurts gives EXIT_WITH_GROUND_SPLAT where the state's node
// routes it (never while a contact constraint holds the actor), else
// `code`; the animation learns the fall speed either way. The damage is
// dealt for damage_share times the fall speed.
uint32_t jump_fall_landing(enhanced_state& state, float fall_speed, uint32_t code, float damage_share = 1.0f);

// The take-off of a jump: the actor waits in the take-off animation ("jump"
// or "double_jump" on animation layer 0) and, at its action moment, gets the
// launch velocity that the jump layer holds. Whoever starts the jump fills
// the layer first (the hybrid launch, ai/locomotion/hybrid, fills its own).
class jump_launch_state : public generic_loco_state {
  MASH_CLASS(jump_launch_state, "jump_launch_state", generic_loco_state)

 public:
  jump_launch_state() {}

  // The attack-enabled activation, the take-off animation, and the jump
  // layer's start point becomes the actor's position and its peak point zero
  // (no descent seen yet).
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // launch_frame without a moment of the caller's; a launch still waiting
  // 2 s after the state began is reported once through the debug reporter.
  uint32_t frame_advance(float dt) override;
  // "jump" on animation layer 0 (not forced); an actor who stands also gets
  // the animation update of 0.0001 s, so that the request shows this frame,
  // and his standing managed over 0.01 s.
  virtual void start_animation();
  // The animation layer and the jump layer.
  void collect_required_inodes(std::vector<uint32_t>& list) override;
  // The layer the node's "loco_inode" names, else the jump layer (kind 22).
  loco_inode* get_loco_inode() override { return node_layer(*this, 22); }
  // That layer seen as a jump layer, or null.
  jump_layer_inode* bound_jump_layer();

  // The attack-enabled step; when it gives no exit and this is the launch
  // moment (`at_moment`: the caller has seen it; otherwise layer 0 plays
  // "jump" or "double_jump" and its "ANIM_ACTION" lies at most dt ahead):
  // the jump layer's launch velocity is added to the actor's velocity, his
  // standing on the floor ends, the player interface (when he has one) keeps
  // the launch velocity, and the answer is EXIT_WITH_SUCCESS. Otherwise the
  // step's code.
  uint32_t launch_frame(float dt, bool at_moment);
  // The launch of that moment (nothing without a jump layer or a physical
  // interface).
  void launch();
};

// ---- launched layers ----

// Runs a state graph as a child machine (a layer) of its own machine. By
// the node's int "block_on_layer" (default 1) it finishes at once after the
// launch (0), waits for the child to end and hands on its exit code (1), or
// also blocks its own machine on the child while it runs (2). A child of the
// same graph that already runs is never started twice: the state waits for
// it to end and only then launches its own.
class launch_layer_state : public enhanced_state {
  MASH_CLASS(launch_layer_state, "launch_layer_state", enhanced_state)

 public:
  launch_layer_state() : layer(), block_mode(1), launched(0) {}

  // Whether the launch happened is run-time state, not data.
  void post_unmash() override;
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // A state that waits for its child stops it: the child does not outlive
  // the state (block modes 1 and 2, after the launch).
  void deactivate(const state_graph_node* next) override;
  uint32_t frame_advance(float dt) override;
  // The graph to launch, once.
  void collect_required_layers(std::vector<resource_key>& list) override;

  // The graph to launch: the node's string parameter "layer_to_launch" as a
  // state-graph key (empty without a node or the parameter).
  virtual resource_key* get_layer_key(resource_key* out) const;
  // The node's int "block_on_layer", else 1.
  virtual int32_t get_block_mode() const;

  resource_key layer;  // set on activation
  int32_t block_mode;  // set on activation
  int32_t launched;    // 1 once this activation has launched its child
};
static_assert(sizeof(launch_layer_state) == 80);

// What a state that waited for the layer machine of `layer` answers once
// that child has gone: the exit code its end recorded in the core; a code 0
// (ended by request) only when the state's node routes code 0; and
// EXIT_WITH_FAILURE when no code is recorded (the graph could not be built,
// or the record has already expired).
uint32_t ended_layer_exit_code(enhanced_state& state, resource_key layer);
// The node's string parameter `param` as a state-graph key (empty without a
// node or a text).
resource_key* node_layer_key(const state_graph_node* node, uint32_t param, resource_key* out);

// The launchers of a fixed layer (the patrol's and the search's live with
// those behaviours, ai/behaviours/patrol_search_states.h; the car theft's
// with the car states, ai/civilian/car/car_states.h).
// A street crime's launcher also needs the aggressor module.
#define RUVADE_FIXED_LAYER_STATE(X, LAYER)                                  \
  class X : public launch_layer_state {                                     \
    MASH_CLASS(X, #X, launch_layer_state)                                   \
                                                                            \
   public:                                                                  \
    X() {}                                                                  \
    resource_key* get_layer_key(resource_key* out) const override;           \
    void collect_required_inodes(std::vector<uint32_t>& list) override;     \
  };
RUVADE_FIXED_LAYER_STATE(take_hostage_state, take_hostage_layer)
RUVADE_FIXED_LAYER_STATE(abduction_state, abduction_layer)
RUVADE_FIXED_LAYER_STATE(harassment_state, harassment_layer)
#undef RUVADE_FIXED_LAYER_STATE

// ---- states that only wait or follow ----

// A state the machine runs while another entity drives the actor; it
// overrides none of enhanced_state's operations.
class slave_state : public enhanced_state {
  MASH_CLASS(slave_state, "slave_state", enhanced_state)

 public:
  slave_state() {}
};

// ---- hero state ids ----

// The hero state id (1-32) a hero state class writes into the player
// interface on activation, and whether it writes it even when it is already
// the current id (the "always" form; otherwise the "changing" form).
struct hero_state_id_entry {
  uint32_t class_hash;
  uint32_t id;
  bool always;
};
// The entry of a class, or null (not a hero state with a fixed id).
const hero_state_id_entry* find_hero_state_id(uint32_t class_hash);

// The two fields of the hero's player interface.
struct hero_state_id_pair {
  uint32_t* current;
  uint32_t* previous;
};
// Changing form: a different id moves the current one to previous; the same
// id changes nothing. Always form: previous := current, current := id.
void apply_hero_state_id(hero_state_id_pair fields, uint32_t id, bool always);
// Writes the class's id into the actor's player interface (its interface of
// type 11); nothing when the actor has none or the class has no fixed id.
// The hero states call this from their activation.
void announce_hero_state(const enhanced_state* state, actor* hero);
// The same with an id the state holds itself (the crawl transition's),
// in the changing form.
void announce_hero_state_id(actor* hero, uint32_t id, bool always);
// The same into a player interface the caller has already found (nothing
// for null).
void announce_hero_state_id(player_interface* player, uint32_t id, bool always);

// The position of the state's actor (row 3 of its world matrix), through
// its machine, the machine's ai_core and that core's actor; the origin when
// the state is not bound.
void state_actor_position(const enhanced_state* state, vector3d& out);

// Binds the state classes of the AI core (the bases above, and
// enhanced_state, which the factory builds over a cleared object) to the
// class registry and the state factory, and the animation-layer module
// (als_inode) and the jump layer (jump_layer_inode) to the class registry.
// Runs at world start-up before the registry is filled.
void bind_ai_state_classes();
