#pragma once
// The fear module (kind 20): an actor's morale. Fear and bravado events move
// it; when it falls too low the module breaks it and asks the actor's
// machines to flee or to cower (the fear transition turns the request into
// an exit code), and after a while the morale recovers.
//
// Events arrive from other actors' jobs (damage, friends' fear, scripts), so
// every morale change runs under the module's recursive lock. Propagation to
// friends walks the global list of all fear modules under that list's lock
// and takes each friend's module lock inside it: the list lock is always
// taken first, and nothing holding a module lock ever takes a list lock
// (the module's own list upkeep runs outside its lock).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ai/framework/actor_core/info_node.h"
#include "core/locks/recursive_lock.h"
#include "core/math/vector3d.h"

class entity_base;

// The fear events, by index; each has a float-variance parameter of that
// name whose draw, scaled by the event's amount, moves the morale.
namespace fear_event {
inline constexpr uint32_t self_damage = 0;
inline constexpr uint32_t surprise = 1;
inline constexpr uint32_t friend_damage = 2;
inline constexpr uint32_t friend_cower = 3;
inline constexpr uint32_t friend_flee = 4;
inline constexpr uint32_t friend_subdued = 5;
inline constexpr uint32_t commander_damage = 6;
inline constexpr uint32_t commander_cower = 7;
inline constexpr uint32_t commander_flee = 8;
inline constexpr uint32_t commander_subdued = 9;
inline constexpr uint32_t bravado_separator = 10;
inline constexpr uint32_t bravado_commander_boost = 11;
inline constexpr uint32_t scare_peds = 12;
inline constexpr uint32_t combat_morale_damage = 13;
inline constexpr uint32_t count = 14;
}  // namespace fear_event

class std_fear_inode : public info_node {
  MASH_CLASS_GLUE(std_fear_inode, "std_fear_inode", info_node)

 public:
  std_fear_inode();
  explicit std_fear_inode(mash_in_place_t t) : info_node(t) {}
  ~std_fear_inode() override;

  // A loaded module: a fresh lock, no requests, then the base and the list
  // of all fear modules.
  void post_unmash() override;
  // Out of the global lists, then the base.
  void release_members() override;

  bool registers_for_pass(uint32_t pass) const override { return pass == 1; }
  bool wants_frame(uint32_t frame_byte) const override;
  // The list upkeep, the dead actor's reset, the morale check and the drift.
  void post_frame_advance(float dt) override;
  // Draws the break chance and value; not scared.
  void set_owner(ai_core* core) override;

  void on_fear_event(uint32_t event, entity_base* source, float amount);
  // A negative duration draws "morale_recover_delay".
  void break_morale(entity_base* source, float duration);
  void reset_morale();
  bool cannot_flee(bool forced);
  void set_fear_source(entity_base* source);
  bool is_in_flee_layer() const;

  void force_cower(float duration);
  void force_flee_from(entity_base* source, float duration);
  void force_flee_to(const vector3d& point, float duration);

  // Sends the event to every other fear module whose team stands in a
  // requested relation to the sender's (nothing for team 20).
  // The same for the sender's allies alone.
  void alert_allies(uint32_t event, entity_base* source, float amount);
  static void propagate(std_fear_inode* sender, uint32_t event, entity_base* source, float amount, bool liked,
                        bool hated, bool neutral);

  bool cowering_enabled() const;
  bool fleeing_enabled() const;
  bool flee_to_location() const;
  float morale_recover_chance() const;
  float fear_decrement_speed() const;
  float bravado_increment_speed() const;
  float flee_chance_vs_cower() const;
  void set_flee_nonpathed(bool on);
  void set_flee_check_los(bool on);

  recursive_lock lock;
  uint32_t fear_source;
  float morale;
  float event_hold;
  float check_timer;
  float break_chance;
  float break_value;
  float recover_timer;
  uint8_t in_second_list;
  uint8_t in_fleeing_list;
  uint8_t voice_played;
  uint8_t cower_requested;
  uint8_t flee_requested;
  uint8_t scared;
  uint8_t pad_[6];

 private:
  void force_flee(entity_base* source, const vector3d* point, float duration);
  void morale_check();
  void drift(float dt);
  void choose_flee_or_cower();
  void join_all_list();
  void leave_lists();
};
static_assert(offsetof(std_fear_inode, lock) == 48);
static_assert(offsetof(std_fear_inode, fear_source) == 64);
static_assert(offsetof(std_fear_inode, morale) == 68);
static_assert(offsetof(std_fear_inode, recover_timer) == 88);
static_assert(offsetof(std_fear_inode, in_second_list) == 92);
static_assert(offsetof(std_fear_inode, scared) == 97);
static_assert(sizeof(std_fear_inode) == 104);

// The fear module of a core; null without one.
std_fear_inode* find_fear_module(ai_core* core);
// The module as the fear module class; null for another class (or null).
std_fear_inode* as_fear_module(info_node* module);

// The point an actor at P flees to from a threat at S, D units away: along
// the nearest road away from the threat (the world x axis without a road),
// pulled back before static geometry in the way.
vector3d compute_flee_point(const vector3d& position, const vector3d& threat, float distance);

// The global list of all fear modules: its size, and its lock (tests check
// the lock order against it).
uint32_t fear_module_count();
extern recursive_lock fear_list_lock;

void bind_fear_inode_mash_class();
