// ise_interface (interface type 20): how an entity owns effects. It holds the
// entity's effect instances in an Ise::Container, the listener through which
// the effects ask their owner for positions and camera shakes, the
// effect-name replacements loaded with the entity, and four trail slots that
// last as long as the owner's animation states name their parameters
// ("TRAIL_1" to "TRAIL_4"). Entities reach it through their effect calls
// (entity_base::add_ise_effect, stop_ise_effect), which make it on demand.
//
// ise_variant_interface swaps in a replacement list per variant of the
// entity; red_and_black_ise_interface per upgrade level and suit of the hero.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/math/matrix4x4.h"
#include "entity/model/entity_base.h"
#include "interfaces/effects/ise_listener.h"
#include "interfaces/entity_base_interface.h"
#include "resources/classes/mash_class_glue.h"
#include "resources/mash/mash_ptr_vector.h"

class ise_interface : public entity_base_interface {
  MASH_CLASS_GLUE(ise_interface, "ise_interface", entity_base_interface)

 public:
  static constexpr uint32_t trail_count = 4;
  static constexpr uint32_t default_capacity = 8;

  // One replacement: the effect asked for, and the effect played instead.
  class effect_entry : public mash_virtual_base {
    MASH_CLASS(effect_entry, "ise_interface::effect_entry", mash_virtual_base)

   public:
    effect_entry(uint32_t from_name, uint32_t to_name) : from(from_name), to(to_name) {}
    uint32_t from;
    uint32_t to;
  };

  // The listeners hold the owner; a conglomerate's answers camera shakes.
  class IseEntityBaseListener : public Ise::Listener {
   public:
    explicit IseEntityBaseListener(entity_base* e) : owner(e) {}
    entity_base* owner;
  };
  class IseConglomerateListener : public IseEntityBaseListener {
   public:
    explicit IseConglomerateListener(entity_base* e) : IseEntityBaseListener(e) {}
    uint32_t on_camera_shake(const Ise::cam_shake_request& request) override;
  };

  ise_interface();
  explicit ise_interface(mash_in_place_t t) : entity_base_interface(t) {}
  ~ise_interface() override;

  // mash operations
  void post_unmash() override;
  void release_members() override;
  void unmash(mash_info& info, void* owner, uint32_t section) override;

  const char* get_name() const override { return "ise"; }
  uint32_t get_type_id() const override { return interface_type_ise; }
  entity_base* set_owner(entity_base* e) override;

  // ---- its own virtual operations ----
  // The effect to play for a requested name (0: play nothing).
  virtual uint32_t resolve_effect_name(uint32_t name);
  virtual void kill_all_effects();
  virtual void stop_all_effects();
  virtual void set_variant(uint32_t name) {}
  virtual Ise::Listener* get_listener() { return listener; }

  // A request of the entity's effect calls: kinds 1 and 2 start an effect
  // (its id, 0 for none), 3 stops the effect of the request's id.
  uint32_t handle_request(const ise_effect_request& request);
  // next_request_id + 1, skipping 0.
  uint32_t next_effect_id();

  // Trails.
  void register_for_trails();
  // (Re)starts slot k's trail with the effect of that name (none for 0).
  void set_trail_effect(uint32_t name, uint32_t k);
  void stop_trail(uint32_t k);
  void stop_all_trails();
  // The frame's check of the trails (see the .cpp).
  void update_trails();

  // ---- layout (generic_interface: table 0, enabled 4, owner 8) ----
  uint32_t trails_registered;                  // 12
  Ise::Container* container;                   // 16
  Ise::Listener* listener;                     // 20
  uint32_t next_request_id;                    // 24
  uint32_t trail_ids[trail_count];             // 28: 0 = empty
  uint8_t trail_keep[trail_count];             // 44: started this frame
  mash_ptr_vector<effect_entry> name_remaps;   // 48
  uint32_t capacity;                           // 68

 protected:
  // The first replacement of the name in a list, or false.
  static bool find_in(const mash_ptr_vector<effect_entry>& list, uint32_t name, uint32_t& out);
  // The base rules: a conglomerate member asks its conglomerate's interface;
  // else the own list; else the four special names play nothing; else the
  // name itself.
  uint32_t resolve_base(uint32_t name);
  void release_base();
  void leave_trail_list();
};
static_assert(sizeof(ise_interface) == 72);
static_assert(offsetof(ise_interface, trails_registered) == 12);
static_assert(offsetof(ise_interface, trail_ids) == 28);
static_assert(offsetof(ise_interface, trail_keep) == 44);
static_assert(offsetof(ise_interface, name_remaps) == 48);
static_assert(offsetof(ise_interface, capacity) == 68);
static_assert(sizeof(ise_interface::effect_entry) == 12);

class ise_variant_interface : public ise_interface {
  MASH_CLASS(ise_variant_interface, "ise_variant_interface", ise_interface)

 public:
  static constexpr uint32_t variant_slots = 8;

  // Made at run time: no variant and no variant lists.
  ise_variant_interface() : variant(0), variant_count(0), variant_lists(nullptr), variant_ids(nullptr) {}
  ~ise_variant_interface() override;
  void post_unmash() override;
  void release_members() override;
  void unmash(mash_info& info, void* owner, uint32_t section) override;

  uint32_t resolve_effect_name(uint32_t name) override;
  void set_variant(uint32_t name) override { variant = name; }

  uint32_t variant;        // 72: the current variant's name, 0 = none
  uint32_t variant_count;  // 76: lists in use, at most 8
  mash_ptr_vector<effect_entry>* variant_lists;  // 80: 8 lists, in the loaded data
  uint32_t* variant_ids;                         // 84: 8 names, in the loaded data

 private:
  void clear_lists();
};
static_assert(sizeof(ise_variant_interface) == 88);

class red_and_black_ise_interface : public ise_interface {
  MASH_CLASS(red_and_black_ise_interface, "red_and_black_ise_interface", ise_interface)

 public:
  enum : uint32_t { red_suit, black_suit, upgrade_level_1, list_count = upgrade_level_1 + 5 };

  red_and_black_ise_interface();
  ~red_and_black_ise_interface() override;
  void post_unmash() override;
  void release_members() override;
  void unmash(mash_info& info, void* owner, uint32_t section) override;

  uint32_t resolve_effect_name(uint32_t name) override;

  mash_ptr_vector<effect_entry> lists[list_count];  // 72
};
static_assert(sizeof(red_and_black_ise_interface) == 212);

// The entity every world-placed effect is redirected to ("the_world_entity").
// TODO(world): the world's start-up makes it with its ise interface.
extern entity_base* ise_world_entity;

// The frame's walk of the interfaces registered for trails: update_trails
// for each whose owner is not in limbo, under the trail-list lock.
void ise_interfaces_update_trails();
// How many interfaces are registered for trails.
uint32_t ise_trail_list_count();

// The entity's effect interface, made on demand.
ise_interface* create_ise_interface_on_demand(entity_base* e);

// Installs the entity model's effect calls (the requests of add_ise_effect
// and stop_ise_effect, and stop_all_effects) and takes them back.
void ise_interface_services_install();
void ise_interface_services_remove();

// The distance falloff of a shake about the hero: 0 with the stand flag
// while the hero does not stand, 0 beyond far, 1 within near, linear between.
float ise_hero_falloff(const vector3d& position, bool stand, float near_distance, float far_distance);

// Binds the interfaces' mashable classes before the registry is filled.
void bind_interface_mash_classes();
