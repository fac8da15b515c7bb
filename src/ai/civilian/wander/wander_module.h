#pragma once
// The wander module (kind 8) of a street pedestrian: where the ped walks
// next (sidewalk legs, crossings under the pedestrian signals, free navmesh
// areas, script routes), at what pace, and which bump reaction waits for a
// dodge state; and, in its perception half, what the ped notices
// (look-at points, violent scenes, shows to watch, the hero's menace).
//
// Other actors' jobs write into a ped's module: traffic posts car dodges,
// a bumping ped makes this one step aside. So the state word changes only
// by atomic or/and, and the pending reaction code travels in the state
// word's top bits with REACTION_PENDING: one compare-and-swap posts both,
// and a reader never sees the bit with another ped's stale code.

#include <cstddef>
#include <cstdint>

#include "ai/civilian/sidewalk_link.h"
#include "ai/framework/actor_core/info_node.h"
#include "ai/framework/ai_world_services.h"
#include "core/base/service_table.h"
#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"

class aim_util_inode;
class entity_base;
class event;
struct navmesh;
struct navmesh_cell;

// The state word's bits.
namespace wander_flag {
inline constexpr uint32_t FIRST_STEP = 1u << 0;
inline constexpr uint32_t AT_SEGMENT_END = 1u << 1;
inline constexpr uint32_t SKIP_STEP = 1u << 2;
inline constexpr uint32_t REACQUIRE = 1u << 3;
inline constexpr uint32_t RETARGET_PENDING = 1u << 4;
inline constexpr uint32_t WAITING_AT_CROSSING = 1u << 5;
inline constexpr uint32_t ON_NAVMESH = 1u << 6;
inline constexpr uint32_t NEAR = 1u << 7;  // read by the ped manager only
inline constexpr uint32_t FULL_DETAIL = 1u << 8;
inline constexpr uint32_t FACE_BY_ANIMATION = 1u << 9;
inline constexpr uint32_t PERCEPTION_OFF = 1u << 11;
inline constexpr uint32_t UNDAMAGED = 1u << 12;
inline constexpr uint32_t TIME_RUNNING = 1u << 13;
inline constexpr uint32_t NAVIGATION_STARTED = 1u << 14;
inline constexpr uint32_t REACTION_PENDING = 1u << 15;
inline constexpr uint32_t LOOK_AT_ALLOWED = 1u << 16;
inline constexpr uint32_t LOOKING = 1u << 17;
inline constexpr uint32_t ROUTE = 1u << 18;
inline constexpr uint32_t ROUTE_EXTRA = 1u << 19;  // read by the ped manager only
inline constexpr uint32_t IN_WANDER_STATE = 1u << 20;
inline constexpr uint32_t MANAGED = 1u << 22;  // read by the ped manager's ped-value queries
inline constexpr uint32_t SCRIPTED_SPEED = 1u << 23;
inline constexpr uint32_t HERO_NOTICED = 1u << 26;
// The pending reaction code (1..15) beside REACTION_PENDING.
inline constexpr uint32_t REACTION_CODE_SHIFT = 27;
inline constexpr uint32_t REACTION_CODE_MASK = 0x1fu << REACTION_CODE_SHIFT;
}  // namespace wander_flag

// Placing a ped on a sidewalk leg or a navmesh cell: the bits cleared and
// set (the ped manager's and the scripts' masks).
inline constexpr uint32_t wander_link_cleared = wander_flag::SKIP_STEP | wander_flag::REACQUIRE |
                                                wander_flag::WAITING_AT_CROSSING | wander_flag::ON_NAVMESH;
inline constexpr uint32_t wander_link_set = wander_flag::FIRST_STEP | wander_flag::RETARGET_PENDING;
inline constexpr uint32_t wander_cell_cleared =
    wander_flag::SKIP_STEP | wander_flag::REACQUIRE | wander_flag::WAITING_AT_CROSSING;
inline constexpr uint32_t wander_cell_set =
    wander_flag::FIRST_STEP | wander_flag::RETARGET_PENDING | wander_flag::ON_NAVMESH;
static_assert(wander_link_cleared == 0x6c && wander_link_set == 0x11);
static_assert(wander_cell_cleared == 0x2c && wander_cell_set == 0x51);

// Reaction codes: 1-4 car dodges (left, right, front, back), 6-9 small and
// 10-13 big hero dodges, 14/15 sidesteps left/right.
inline constexpr uint8_t wander_reaction_sidestep_left = 14;
inline constexpr uint8_t wander_reaction_sidestep_right = 15;
// The dodge animation state for a reaction code ("Dodge_Car_Idle" for
// codes without one).
const char* wander_reaction_anim(uint32_t code);

// What the wander module asks of the population's navmesh walking is part
// of ai_world.

class ai_wander_inode : public info_node {
  MASH_CLASS_GLUE(ai_wander_inode, "ai_wander_inode", info_node)

 public:
  ai_wander_inode();
  explicit ai_wander_inode(mash_in_place_t t) : info_node(t) {}
  ~ai_wander_inode() override;

  // The base, then init.
  void post_unmash() override;
  // The owned location and route go; the navmesh (region data) stays.
  void release_members() override;
  bool registers_for_pass(uint32_t pass) const override { return pass == 0; }
  bool wants_frame(uint32_t pass) const override { return pass == 0; }
  bool all_want_frame(uint32_t pass) const override { return pass == 0; }
  // Time flag and first navigation, perception, bump check.
  void frame_advance(float dt) override;
  // Stores the owner, registers the DAMAGED callback once, resets.
  void set_owner(ai_core* core) override;
  void rebind() override { reset_wander(); }

  // Removes the DAMAGED callback.
  void unbind();
  // REACQUIRE; navmesh and cell forgotten.
  int32_t restart();
  void init();
  void reset_wander();

  // ---- walking ----
  vector3d next_target();
  void start_navigation();
  void set_wander_speed(float s);
  void choose_random_speed(bool run);
  // A walk speed unless the speed is scripted.
  void choose_walk_speed() { choose_random_speed(false); }
  // The ped manager's placing (the masks above).
  void set_sidewalk_location(const sidewalk_link& location, float lateral_factor);
  void set_navmesh_cells(navmesh_cell* cell, navmesh_cell* next);
  void set_navmesh(navmesh* mesh) { navmesh_ref = mesh; }
  void stop_time() { clear_bits(wander_flag::TIME_RUNNING); }
  void set_route(int32_t count, const vector3d* points, bool start_at_nearest, float route_speed);
  // Posts a reaction unless one is pending already (the first poster wins);
  // true when posted.
  bool set_reaction(uint8_t code);
  void choose_dodge(entity_base* hero, bool big);
  void choose_sidestep(entity_base* other);
  // The pending code, 0 without one; consumed (with REACTION_PENDING) by
  // the dodge state.
  uint8_t reaction_code() const;
  uint8_t take_reaction();
  // Vector 143 of the actor's animation layer 0: the unit direction toward
  // the point.
  void face_toward(const vector3d& point);

  // ---- perception ----
  void update_perception(float dt);

  // ---- parameters ----
  string_hash get_manual_cat() const;
  void set_manual_cat(string_hash name);
  bool is_watching_disabled() const;
  bool is_watching_forced() const;
  void set_watching_forced(bool on);
  void set_watch_location(int32_t v);
  void set_watch_cheering(bool on);
  bool is_watch_cheering() const;
  vector3d get_watch_destination() const;
  void set_watch_destination(const vector3d& p);

  // ---- the state word ----
  uint32_t get_flags() const { return __atomic_load_n(&state, __ATOMIC_ACQUIRE); }
  bool has(uint32_t bits) const { return (get_flags() & bits) != 0; }
  void set_bits(uint32_t bits) { __atomic_fetch_or(&state, bits, __ATOMIC_ACQ_REL); }
  void clear_bits(uint32_t bits) { __atomic_fetch_and(&state, ~bits, __ATOMIC_ACQ_REL); }
  void set_bits_to(uint32_t bits, bool on) { on ? set_bits(bits) : clear_bits(bits); }

  sidewalk_link& get_location() { return *location; }
  bool on_crossing() const { return location != nullptr && location->kind() == sidewalk_link::kind_crossing; }

  static void on_damaged(event* e, uint32_t recipient, uint32_t data);

  navmesh* navmesh_ref;
  navmesh_cell* current_cell;
  navmesh_cell* next_cell;
  sidewalk_link* location;  // owned
  vector3d target;
  float lateral;
  float lateral_scale;
  float speed;
  float look_timer;
  float perception_factor;
  float radius_scale;
  uint32_t state;  // wander_flag bits, changed atomically
  uint32_t damage_callback_id;
  uint8_t look_at_found;
  uint8_t pad_look_[3];
  vector3d look_point;
  uint32_t look_entity;
  vector3d* route_points;  // owned
  int32_t route_count;
  int32_t route_index;

 private:
  vector3d actor_position() const;
  vector3d lateral_step();
  bool low_detail_on_screen() const;
  void advance_segment();
  void bump_check();
  void free_route();
  void request_crossing_wait_anim();
};
static_assert(offsetof(ai_wander_inode, navmesh_ref) == 48);
static_assert(offsetof(ai_wander_inode, target) == 64);
static_assert(offsetof(ai_wander_inode, state) == 100);
static_assert(offsetof(ai_wander_inode, look_point) == 112);
static_assert(offsetof(ai_wander_inode, route_index) == 136);
static_assert(sizeof(ai_wander_inode) == 144);

// The walk and run speeds for a draw r in [0, 1].
float wander_walk_speed(double r);
float wander_run_speed(double r);

// The hero (null without one), his alignment meter below 0, his black suit.
entity_base* wander_hero();
bool hero_alignment_is_negative();
bool hero_in_black_suit();

// The hero threat scale: 1.0 red, 1.33 black, 2.0 red with negative
// alignment, 2.99 black with negative alignment.
float hero_threat_scale();

// The look-at module (kind 1) of a core, null without one, and the request
// bit a ped's look-at switches on it (eyes and head).
aim_util_inode* wander_aim_module(ai_core* core);
inline constexpr uint32_t wander_look_at_flag = 1u << 19;

// The wander module of a core; null without one.
ai_wander_inode* find_wander_module(ai_core* core);

void bind_wander_module_mash_class();
