/*
 * Replaces the weapon hooks with functions that read and write plain records, so tests can set a
 * weapon's state and inspect what the AI did to it. A weapons_scope owns the records and entities,
 * installs the hooks and points the global g_arms at its armoury; the hooks reach their data
 * through that pointer. Weapons must therefore be added and used while a scope is alive. Since
 * there is one global pointer, scopes are not meant to overlap.
 */
#pragma once
// The weapons stood in for in the AI's weapon tests: each weapon entity's
// interface values in a table, weapon templates by name, and an actor with
// an AI core whose life the test sets.

#include <map>
#include <memory>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/weapons/ai_weapon_inode.h"
#include "ai/weapons/ai_weapon_interfaces.h"
#include "core/base/service_table.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/model/entity.h"

namespace ai_weapon_test {

// One weapon's state: inputs the test sets beside traces the hooks leave, such as the draw,
// holster and launch counts and the last_ values.
struct fake_weapon {
  uint32_t holder = 0;
  uint32_t flags = 0;
  uint32_t weapon_flags = 0;
  uint32_t flags2 = 0;
  uint32_t description[weapon_description_words] = {};
  bool gun = false;
  bool thrown = false;
  vector3d muzzle{0, 0, 0};
  float cool_down = 0.0f;
  uint32_t aim_target = 0;
  vector3d aim_point{0, 0, 0};
  uint8_t aim_set = 0;
  int32_t clip = 0;
  int32_t rounds = 0;
  // The round count found at each shot. Firing doesn't lower rounds, so the entries change only
  // when something else sets the count.
  std::vector<int32_t> rounds_at_shot;
  vector3d direction{0, 0, 1};
  float speed = 10.0f;
  uint32_t launches = 0;
  uint32_t last_target = 0;
  vector3d last_position{0, 0, 0};
  vector3d last_direction{0, 0, 0};
  float last_speed = 0.0f;
  uint32_t holsters = 0;
  uint32_t draws = 0;
  bool shown = false;
};

// The weapons table is keyed by entity address, while made owns the entities. Both must change
// together, as add and destroy do.
struct armoury {
  std::map<const entity_base*, fake_weapon> weapons;
  std::map<uint32_t, fake_weapon> templates;  // by template name
  std::vector<std::unique_ptr<entity>> made;
  std::vector<uint32_t> made_ids;
  std::vector<uint32_t> made_flags;
  uint32_t destroyed = 0;

  // A weapon entity of the test with the interface values given.
  entity* add(const fake_weapon& w) {
    made.push_back(std::make_unique<entity>());
    entity* e = made.back().get();
    e->flags |= entity_base::flag_visible;
    weapons[e] = w;
    return e;
  }
  // Throws std::out_of_range for an entity without a record, such as one already destroyed.
  fake_weapon& of(const entity_base* e) { return weapons.at(e); }
  void destroy(entity_base* e) {
    // The record goes first, while the address is still that of a live entity; a later entity
    // could reuse the address.
    weapons.erase(e);
    for (auto it = made.begin(); it != made.end(); ++it)
      if (it->get() == e) {
        made.erase(it);
        ++destroyed;
        // Erasing from the vector invalidates the iterator, so the loop must end here.
        return;
      }
  }
};
inline armoury* g_arms = nullptr;

// Null outside a scope, for a null entity and for one without a record. Only has_weapon, has_gun
// and has_thrown test for that; the other per-weapon hooks that use it dereference the result, so
// callers check the interface first.
inline fake_weapon* find(entity_base* e) {
  if (g_arms == nullptr || e == nullptr) return nullptr;
  auto it = g_arms->weapons.find(e);
  return it != g_arms->weapons.end() ? &it->second : nullptr;
}

inline ai_world_services fake_interfaces() {
  // Starting from the current table keeps the members that aren't replaced below.
  ai_world_services s = ai_world();
  s.has_weapon = [](entity_base* e) { return find(e) != nullptr; };
  s.holder = [](entity_base* e) -> uint32_t { return find(e)->holder; };
  s.set_holder = [](entity_base* e, uint32_t h) { find(e)->holder = h; };
  s.flags = [](entity_base* e, weapon_word word) -> uint32_t {
    fake_weapon* w = find(e);
    return word == weapon_word::flags ? w->flags : word == weapon_word::weapon_flags ? w->weapon_flags : w->flags2;
  };
  s.copy_description = [](entity_base* e, const uint32_t* words) {
    for (uint32_t i = 0; i < weapon_description_words; ++i) find(e)->description[i] = words[i];
  };
  s.set_holstered = [](entity_base* e, bool visible) {
    fake_weapon* w = find(e);
    // Holstering keeps the holder; detach below clears the same bit and the holder as well.
    w->flags &= ~weapon_flag::in_hand;
    w->shown = visible;
    ++w->holsters;
  };
  s.set_in_hand = [](entity_base* e, bool visible) {
    fake_weapon* w = find(e);
    w->flags |= weapon_flag::in_hand;
    w->shown = visible;
    ++w->draws;
  };
  s.detach = [](entity_base* e) {
    fake_weapon* w = find(e);
    w->flags &= ~weapon_flag::in_hand;
    w->holder = 0;
  };
  s.has_gun = [](entity_base* e) { return find(e) != nullptr && find(e)->gun; };
  s.gun_cool_down = [](entity_base* e) { return find(e)->cool_down; };
  s.muzzle_point = [](entity_base* e, vector3d* out) { *out = find(e)->muzzle; };
  s.set_aim = [](entity_base* e, uint32_t target, const vector3d& p) {
    fake_weapon* w = find(e);
    w->aim_target = target;
    w->aim_point = p;
    w->aim_set = 1;
  };
  s.rounds = [](entity_base* e) -> int32_t { return find(e)->rounds; };
  s.clip_size = [](entity_base* e) -> int32_t { return find(e)->clip; };
  s.set_rounds = [](entity_base* e, int32_t n) { find(e)->rounds = n; };
  s.fire = [](entity_base* e) { find(e)->rounds_at_shot.push_back(find(e)->rounds); };
  s.start_aim_beam = [](entity_base* e) {
    fake_weapon* w = find(e);
    // The beam needs both the has_aim_beam bit and a holder that resolves. weapon_holder goes back
    // through the installed table, so this works only once these hooks are in force.
    if ((w->flags & weapon_flag::has_aim_beam) != 0 && weapon_holder(e) != nullptr) w->flags |= weapon_flag::aim_beam_on;
  };
  s.stop_aim_beam = [](entity_base* e) { find(e)->flags &= ~weapon_flag::aim_beam_on; };
  s.has_thrown = [](entity_base* e) { return find(e) != nullptr && find(e)->thrown; };
  s.fire_direction = [](entity_base* e, vector3d* out) { *out = find(e)->direction; };
  s.set_fire_direction = [](entity_base* e, const vector3d& d, bool normalise) {
    fake_weapon* w = find(e);
    w->direction = d;
    if (normalise) w->direction.normalize();
  };
  s.launch_speed = [](entity_base* e) { return find(e)->speed; };
  s.set_launch_speed = [](entity_base* e, float v) { find(e)->speed = v; };
  s.launch = [](entity_base* e, uint32_t target, const vector3d& p) {
    fake_weapon* w = find(e);
    ++w->launches;
    w->last_target = target;
    w->last_position = p;
    // Copied at launch, so later changes to the weapon's direction or speed leave the recorded
    // shot as it was.
    w->last_direction = w->direction;
    w->last_speed = w->speed;
  };
  s.create_weapon = [](uint32_t template_hash, const uint32_t* id, uint32_t flags) -> entity_base* {
    auto it = g_arms->templates.find(template_hash);
    // An unknown template creates nothing and records neither id nor flags, so the two lists grow
    // only with successful creations.
    if (it == g_arms->templates.end()) return nullptr;
    g_arms->made_ids.push_back(*id);
    g_arms->made_flags.push_back(flags);
    return g_arms->add(it->second);
  };
  s.destroy_weapon = [](entity_base* e) { g_arms->destroy(e); };
  return s;
}

inline bool g_alive = true;

// The hooks in force for a test's scope.
struct weapons_scope {
  // Declared before the installs so that it is destroyed after them: the hooks are uninstalled
  // before the records go.
  armoury arms;
  scoped_install<ai_world_services> interfaces{ai_world, fake_interfaces()};
  std::unique_ptr<scoped_install<actor_ai_services>> life;
  weapons_scope() {
    g_arms = &arms;
    g_alive = true;
    actor_ai_services a = actor_ai();
    a.is_alive = [](const ai_core*) { return g_alive; };
    life = std::make_unique<scoped_install<actor_ai_services>>(actor_ai, a);
  }
  ~weapons_scope() {
    // Queued weapon work runs while g_arms and the hooks are still in place, since the members are
    // destroyed only after this body.
    ai_weapons_run_queued();
    g_arms = nullptr;
  }
};

// An actor with its own AI core.
class armed_actor : public actor {
 public:
  armed_actor() : actor(string_hash("armed_actor"), 0), core(std::make_unique<ai_core>()) {
    core->owner = this;
    holder.core = core.get();
    ai_holder = &holder;
  }
  ~armed_actor() override {
    // Unlinked before the core is freed, so the base destructor, which runs after this class's
    // members are gone, finds no pointer to them.
    ai_holder = nullptr;
    core.reset();
  }
  ::ai_holder holder{};
  std::unique_ptr<ai_core> core;
};

// A run-time entry (owned by the module once added).
inline ai_weapon_entry* make_entry(uint32_t name, uint32_t hand, uint32_t category, uint32_t flags,
                                   uint32_t template_name = 0) {
  auto* e = new ai_weapon_entry{};
  e->hand = hand;
  e->category = category;
  // Words 0, 2 and 5 are the first, third and sixth of the set-up description.
  e->description[0] = template_name;
  e->description[2] = name;
  e->description[5] = flags;
  return e;
}

}  // namespace ai_weapon_test
