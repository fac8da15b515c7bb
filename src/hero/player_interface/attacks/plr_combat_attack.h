#pragma once
// One entry of the player interface's attack roster: it binds one button to
// one kind of attack, decides each frame whether the player has just asked
// for it, and finds and keeps the targets the attack would hit. A press only
// counts inside the playing animation's input window; the attack remembers
// the animation time of its last accepted press and the roster takes the
// newest. It does not play the attack: the combat states read the selected
// attack and its targets.
//
// The target search looks at a region in front of the hero (distance band,
// height band along the hero's up axis, facing cone, elevation limit) over
// the AI actors and the damageable objects round the hero, under the damage
// lock and then the AI actor-list lock.

#include <cstdint>
#include <vector>

#include "ai/behaviours/target_search/target_search.h"
#include "core/base/service_table.h"
#include "core/math/vector3d.h"
#include "resources/classes/mash_class_glue.h"

struct game_control;
class player_interface;
class als_inode;
class entity_base;

// What the attack reads of the player interface's movement axis control:
// its magnitude (0 without one), and its world direction written when the
// pointer is given.
float plr_combat_attack_movement_axis(const player_interface* pi, vector3d* world_direction);

// The roster entry that may work without a control (started from outside).
inline constexpr int32_t plr_attack_forced_index = 6;

// The mask an attack rates a candidate with: its own without the sight
// bits, whose line test belongs to the ranked candidates alone.
// TODO(hero): whether the hero's two target queries test sight on their
// ranked candidates (as target_search_results::pick_best does for the
// fighters), and from which candidate table, is not known; their attacks
// choose without the sight bits.
inline constexpr uint32_t hero_attack_rating_mask(uint32_t mask) { return mask & ~target_rating_flags::sight_bits; }

class plr_combat_attack : public mash_virtual_base {
  MASH_CLASS_GLUE(plr_combat_attack, "plr_combat_attack", mash_virtual_base)

 public:
  using target_list = std::vector<target_hit_info>;

  // Flags cleared, then init.
  plr_combat_attack();
  explicit plr_combat_attack(mash_in_place_t t) : mash_virtual_base(t) {}
  ~plr_combat_attack() override;

  // A loaded attack starts from the defaults with a new empty list.
  void post_unmash() override;
  void release_members() override;

  // The defaults and a new empty targets list; up and tag stay.
  void init();
  // Stores the configuration (flags as 0 or 1), then reset.
  void configure(game_control* button, bool allow_without, uint32_t mask, float min_dist, float max_dist,
                 float cone, float min_h, float max_h, float elevation, bool close_in, bool ties);
  void release_targets();
  bool has_targets() const { return targets != nullptr && !targets->empty(); }
  const target_list* get_targets() const { return targets; }

  // True when this attack takes the lead over *best_press_time (which it
  // then holds).
  virtual bool evaluate(int32_t roster_index, player_interface* pi, als_inode* anim, float dt,
                        float* best_press_time, int32_t current_index, plr_combat_attack* current);
  // Idle: press time -1, facing zero, no targets, not held.
  virtual void reset();
  virtual bool has_target(player_interface* pi, bool check_allowed);
  // True when a target scores above 0.0001; with collect the targets are
  // replaced by the hits, best first.
  virtual bool find_targets(player_interface* pi, const vector3d* direction, bool collect, bool check_allowed);
  virtual bool refresh_targets(player_interface* pi);
  virtual bool is_fresh_press(player_interface* pi, float dt);
  virtual void start_with_targets(player_interface* pi, const target_list& list, uint32_t tag_value);
  virtual void start_with_target(player_interface* pi, const target_hit_info& hit, uint32_t tag_value);
  virtual vector3d* get_facing(vector3d* out, player_interface* pi, const vector3d* direction);
  virtual vector3d* get_up(vector3d* out, player_interface* pi, const vector3d* direction);
  virtual bool is_allowed(player_interface* pi) { return true; }
  // -1.0 when the candidate is no target.
  virtual float score_target(target_hit_info* hit, player_interface* pi, uint32_t mask_override);
  virtual bool keeps_target(const target_hit_info* hit, player_interface* pi);
  virtual float get_window_begin(int32_t roster_index, player_interface* pi, als_inode* anim);
  virtual float get_window_end(int32_t roster_index, player_interface* pi, als_inode* anim);

  game_control* control;     // 4: not owned; null: started only from outside
  float press_time;          // 8: layer 0's animation time of the last accepted press; -1 none
  vector3d facing;           // 12
  vector3d up;               // 24
  uint32_t tag;              // 36: the forced start's caller's value
  target_list* targets;      // 40: owned
  uint32_t target_mask;      // 44
  float cone_cosine;         // 48
  float elevation_limit;     // 52: below -1 no limit
  float min_distance;        // 56: negative: a radius accepted in any direction
  float max_distance;        // 60
  float min_height;          // 64
  float max_height;          // 68
  uint8_t allow_without_target;  // 72
  uint8_t held;                  // 73
  uint8_t close_in_when_still;   // 74
  uint8_t ties_win;              // 75
};
static_assert(sizeof(plr_combat_attack) == 76);
static_assert(offsetof(plr_combat_attack, control) == 4);
static_assert(offsetof(plr_combat_attack, facing) == 12);
static_assert(offsetof(plr_combat_attack, targets) == 40);
static_assert(offsetof(plr_combat_attack, allow_without_target) == 72);
static_assert(offsetof(plr_combat_attack, ties_win) == 75);

// The hero's animation node (its AI core's kind-10 module), or null.
als_inode* plr_hero_anim_node(player_interface* pi);

// Binds the class to the class registry.
void bind_plr_combat_attack_mash_class();

// The player interface's has-target test reaches the attack through this
// (one of the hero's player interface answers, player_interface_setup.h).
bool player_has_target(plr_combat_attack* attack, player_interface* pi, bool check_allowed);
