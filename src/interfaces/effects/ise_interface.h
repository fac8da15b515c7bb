// ise_interface (interface type 20): how an entity owns effects. It holds the
// entity's effect instances in an Ise::Container, the listener through which
// the effects ask their owner for places, lights, rumble, shakes and the rest
// (ise_listeners.cpp), the effect-name replacements loaded with the entity, and four trail slots that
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
#include "core/math/vector3d.h"
#include "entity/model/entity_base.h"
#include "interfaces/effects/ise_listener.h"
#include "interfaces/base/entity_base_interface.h"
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

  // The listeners hold the owner and answer a running effect's asks; a
  // conglomerate's resolves member names against its members.
  class IseEntityBaseListener : public Ise::Listener {
   public:
    explicit IseEntityBaseListener(entity_base* e) : owner(e) {}

    void get_camera_po(matrix4x4& out) override;
    void get_member_position(vector3d& out, uint32_t member) override {}
    void get_member_po(matrix4x4& out, uint32_t member) override {}
    void get_entity_po(matrix4x4& out, uint32_t entity_id) override;
    void get_owner_po(matrix4x4& out) override;
    void post_sound(uint32_t name, bool only_if_present) override;
    uint32_t add_light(const Ise::point_light_params& params) override;
    void update_light(float intensity, const Ise::point_light_params& params, effect_light_record& out) override;
    bool remove_light(uint32_t handle) override;
    uint32_t add_rumble(const Ise::rumble_params& params) override;
    bool is_rumble_active(uint32_t handle) override;
    void remove_rumble(uint32_t handle) override;
    uint32_t add_camera_shake(const Ise::cam_shake_params& params) override;
    bool is_camera_shake_active(uint32_t handle) override;
    void remove_camera_shake(uint32_t handle) override;
    uint32_t add_post_process(uint32_t kind, float strength, bool owner_relative,
                              const Ise::post_process_params& params) override;
    void set_post_process(uint32_t kind, uint32_t handle, float strength) override;
    void remove_post_process(uint32_t kind, uint32_t handle) override;
    int32_t add_tentacle_orbiter(const Ise::ise_tentacle_orbiter_params& params, uint32_t attach_a,
                                 uint32_t attach_b) override;
    void add_tentacle_strands(int32_t handle, const Ise::ise_tentacle_orbiter_params& params, uint32_t attach_a,
                              uint32_t attach_b) override;
    void release_tentacle_orbiter(int32_t handle) override;
    void reserved() override {}
    bool probe_surface(matrix4x4& placement, const vector3d& direction, float length) override;
    // Null: a plain entity has no attach nodes.
    virtual void* get_attach_node() { return nullptr; }

    entity_base* owner;

   protected:
    // The world po of the light's frame: the owner's here.
    virtual void light_frame_po(const Ise::point_light_params& params, matrix4x4& out);
    bool conglomerate_owner() const;
  };
  class IseConglomerateListener : public IseEntityBaseListener {
   public:
    explicit IseConglomerateListener(entity_base* e) : IseEntityBaseListener(e) {}

    void get_member_position(vector3d& out, uint32_t member) override;
    void get_member_po(matrix4x4& out, uint32_t member) override;
    // TODO(world): the owner's keyed list of attach nodes; none is kept yet.
    void* get_attach_node() override { return nullptr; }

   protected:
    // The named member's world po, the owner's when it has no such member.
    void light_frame_po(const Ise::point_light_params& params, matrix4x4& out) override;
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

// The entity every world-placed effect is redirected to ("the_world_entity"),
// made at world start (app/entity_links/effects_link.h); null outside a world.
extern entity_base* ise_world_entity;

// The frame's walk of the interfaces registered for trails: update_trails
// for each whose owner is not in limbo, under the trail-list lock (the
// world frame's trail pass, ise_interfaces_frame_advance).
void ise_interfaces_frame_update();
// How many interfaces are registered for trails.
uint32_t ise_trail_list_count();

// The entity's effect interface, made on demand.
ise_interface* create_ise_interface_on_demand(entity_base* e);

struct entity_interface_services;
// The entity model's effect calls (the requests of add_ise_effect and
// stop_ise_effect, and stop_all_effects), set in the interfaces' answers the
// entity interface link installs.
void ise_interface_entity_answers(entity_interface_services& s);

// How much of a rumble or shake at the point reaches the hero: 0 with
// ground_only while the hero does not stand, 0 beyond far, 1 within near,
// linear between (0 without a hero).
float effect_distance_weight(float x, float y, float z, bool ground_only, float near_distance, float far_distance);

// Turns the placement's axes by the rotation that takes the reversed probe
// direction onto the surface normal (about their cross product); nothing
// when they are already (nearly) parallel, dot 0.9999 or more.
void effect_face_surface(matrix4x4& placement, const vector3d& normal, const vector3d& direction);

// Binds the interfaces' mashable classes before the registry is filled.
void bind_interface_mash_classes();
