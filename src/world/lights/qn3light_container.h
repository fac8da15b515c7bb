#pragma once
// qn3light_container: a world entity that places the first light of its
// light set (an effect container) and submits it each frame it is drawn.
// Loaded containers find their light set by name (resource type 33) and take
// the game's light value when they are fixed up.

#include <cstddef>
#include <cstdint>

#include "core/math/records/color32.h"
#include "core/strings/mstring.h"
#include "entity/model/entity.h"
#include "world/world_game.h"
#include "entity/model/entity_names.h"

struct EffectContainer;
struct qn3_light;

// How the container places its light.
enum : uint32_t {
  light_placement_at_container = 0,  // the light's position becomes the container's
  light_placement_offset = 1,        // the light's position is moved by the container's
  light_placement_transform = 2,     // the light's frame is carried by the container's transform
};

class qn3light_container : public entity {
  MASH_CLASS_GLUE(qn3light_container, "qn3light_container", entity)

 public:
  explicit qn3light_container(mash_in_place_t t) : entity(t), light_name(mString::in_place_tag{}) {}
  // A container made at run time, with no light set.
  explicit qn3light_container(string_hash id);

  uint32_t get_flavor() const override { return flavor_lightcontainer; }

  // The name string after the entity's members.
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  // The entity's step, then: the name counted as a live string, flag 0x100
  // set, the light set found by the name (null when not loaded) and the
  // game's light value taken.
  void post_unmash() override;
  // The name released, then the entity's run-time parts.
  void release_members() override;

  // The position row of the world transform (the origin without one); a
  // container never answers through a conglomerate owner.
  void get_visual_centre(vector3d& out) override { get_abs_position(out); }

  // A container has no colour of its own: all four bytes 0.
  // TODO(entity): this answers entity_base's colour query; whether that
  // query is the render colour is not known.
  virtual color32 get_color() const { return color32(0, 0, 0, 0); }

  // The first light of the light set, or null.
  qn3_light* first_light() const;
  // The reach of the first light (0 without one).
  float get_visual_radius() override;

  // Submits the light with the argument (the render region entry the light
  // pass is at): nothing when the owner is no longer alive or there is no
  // light; else, under the render-list lock, the light is placed by the
  // placement mode, given the container's value, submitted, and given back
  // its own placement and value.
  void submit_light(uint32_t argument);

  mString light_name;          // 160: the light set's name
  EffectContainer* light_set;  // 172: type 33, null when not found
  float value;                 // 176: lent to the light while it is submitted
  entity_base* owner;          // 180: null when none
  uint32_t placement_mode;     // 184
};
static_assert(sizeof(qn3light_container) == 188);
static_assert(offsetof(qn3light_container, light_name) == 160);

// Flag of the entity flags word a fixed-up container sets.
inline constexpr uint32_t light_container_loaded_flag = 0x100;
// Resource type of the light sets.
inline constexpr uint32_t light_set_resource_type = 33;

// What it asks of the game is world_game's (world/world_game.h).

// Binds the light container's and the light source's classes into the
// class registry.
void bind_world_light_mash_classes();
