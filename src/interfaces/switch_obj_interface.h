// switch_obj_interface (interface type 5): turns an entity into a switch that
// the hero or an AI flicks: an on/off state, the switch events and sounds.
// Every live switch stands in one registry so the hero's and the AI's
// searches can walk them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/locks/recursive_lock.h"
#include "interfaces/base/entity_interface.h"

class entity_base;

class switch_obj_interface : public entity_interface {
 public:
  using mash_base_class = entity_interface;
  static constexpr const char* mash_class_name = "switch_obj_interface";
  static constexpr uint32_t mash_class_hash = mash_name_hash("switch_obj_interface");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<entity_interface>(hash); }
  uint32_t get_size() const override { return sizeof(switch_obj_interface); }

  // Switch flags.
  static constexpr uint32_t flag_no_use = 0x01;
  static constexpr uint32_t flag_alarm = 0x02;
  static constexpr uint32_t flag_web_targetable = 0x04;
  static constexpr uint32_t flag_single_use = 0x08;
  static constexpr uint32_t flag_ignore_hero = 0x10;
  static constexpr uint32_t flag_enabled = 0x20;
  static constexpr uint32_t flag_web_target_only = 0x40;

  // The owner's first-flag-word bit that marks it a switch.
  static constexpr uint32_t owner_flag_switch = 0x1000;

  // Built at run time: the defaults, and registered.
  switch_obj_interface();
  explicit switch_obj_interface(mash_in_place_t t) : entity_interface(t) {}
  ~switch_obj_interface() override;

  // Loaded in place: starts off and unused whatever was saved, and joins the
  // registry.
  void post_unmash() override;
  // Leaves the registry; the owner is cleared.
  void release_members() override;
  entity_base* set_owner(entity_base* e) override;

  uint32_t get_type_id() const override { return interface_type_switch_obj; }

  // Flicks the switch (user may be null): only an enabled switch toggles; it
  // is marked used, raises "SWITCH_TOGGLE" and then "SWITCH_ON" or
  // "SWITCH_OFF" at its owner and posts "switch_on" or "switch_off" on the
  // owner's sound interface.
  void use(entity_base* user);

  // Whether the user (or no one) may use the switch now: it must be enabled
  // and not a used single-use switch; a switch that ignores the hero refuses
  // a user with the hero mark.
  bool can_be_used_by(const entity_base* user) const;

  // The AI switch node's link and two words after it: cleared together when
  // the switch is loaded.
  void* ai_link;  // its entity operates the switch
  uint32_t words_16[2];
  uint32_t flick_animation;  // string_hash of the action the user plays
  int32_t state;             // 0 off, 1 on
  uint32_t last_user;        // entity handle of who used it last
  float radius_mod;          // how near the user must be
  uint32_t switch_flags;
};
static_assert(offsetof(switch_obj_interface, ai_link) == 12);
static_assert(offsetof(switch_obj_interface, flick_animation) == 24);
static_assert(offsetof(switch_obj_interface, state) == 28);
static_assert(offsetof(switch_obj_interface, last_user) == 32);
static_assert(offsetof(switch_obj_interface, radius_mod) == 36);
static_assert(offsetof(switch_obj_interface, switch_flags) == 40);
static_assert(sizeof(switch_obj_interface) == 44);

// The lock of the switch registry; hold it while walking the registry.
recursive_lock& switch_obj_lock();
// Every live switch, in registration order.
const std::vector<switch_obj_interface*>& switch_obj_registry();

// The entity's switch interface, made with its defaults when it has none.
switch_obj_interface* create_switch_obj_interface_on_demand(entity_base* e);
