// switch_obj_interface (interface type 5): turns an entity into a switch that
// the hero or an AI flicks.
//
// TODO(interfaces): use, post-load and release (the switch set), set_owner's
// owner flag and the switch events and sounds. For now the class has its
// fields with their defaults and the use test the locomotion asks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "interfaces/entity_interface.h"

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

  switch_obj_interface();
  explicit switch_obj_interface(mash_in_place_t t) : entity_interface(t) {}

  uint32_t get_type_id() const override { return interface_type_switch_obj; }

  // Whether the user (or no one) may use the switch now: it must be enabled
  // and not a used single-use switch; a switch that ignores the hero refuses
  // a user with the hero mark.
  bool can_be_used_by(const entity_base* user) const;

  void* ai_link;  // the AI switch node's link; its entity operates the switch
  uint32_t words_16[2];
  uint32_t flick_animation;  // string_hash of the action the user plays
  int32_t state;             // 0 off, 1 on
  uint32_t last_user;        // entity handle
  float radius_mod;
  uint32_t switch_flags;
};
static_assert(offsetof(switch_obj_interface, flick_animation) == 24);
static_assert(offsetof(switch_obj_interface, switch_flags) == 40);
static_assert(sizeof(switch_obj_interface) == 44);

// The entity's switch interface, made with its defaults when it has none.
switch_obj_interface* create_switch_obj_interface_on_demand(entity_base* e);
