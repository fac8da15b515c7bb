// A beam: a straight glowing ray from the entity's position along its z axis,
// cut short where it meets the world.
//
// Each beam lies in one of two process-wide lists (visible, hidden); only
// the visible ones are updated. The touching bits 0x2 (world) and 0x4
// (hero) turn WORLD_ENTER/WORLD_LEAVE and ENTER/LEAVE into one event per
// change.
//
// Loaded beams come from the class registry (bind_beam_mash_class).
#pragma once

#include <cstdint>

#include "core/locks/recursive_lock.h"
#include "core/math/records/color32.h"
#include "world/world_game.h"
#include "core/math/vector3d.h"
#include "entity/model/entity.h"

struct pcuv_material;
struct nglTexture;
struct region;
namespace local_collision {
class entfilter_base;
class static_colgeom_filter_base;
}  // namespace local_collision

// What it asks of the game is world_game's (world/world_game.h).

class beam : public entity {
  MASH_CLASS_GLUE(beam, "beam", entity)

 public:
  beam(string_hash id, uint32_t initial_flags);
  explicit beam(mash_in_place_t t) : entity(t) {}
  // A beam the program made owns the material its texture setter made.
  ~beam() override;

  // Everything but the links back to a new beam's state, then the default
  // "c_alpha" material.
  void init(float thickness, float max_length, color32 colour);
  // Files the beam at the head of the visible or the hidden list.
  void link();
  void unlink();

  void post_unmash() override;
  void release_members() override;
  void set_visible(bool on, bool keep) override;
  // Anything that moves the beam makes its line checks run again.
  void on_placement_changed() { beam_flags &= ~flag_evaluated; }
  void frame_advance(float dt) override;
  void render(float fade) override;
  float get_visual_radius() override { return visible_length * 0.5f; }
  void get_visual_centre(vector3d& out) override { out = get_midpoint(); }
  // Stamps r and walks on into every connected region not yet stamped whose
  // box meets the beam's visual sphere; the caller raises
  // region_query_stamp before each walk.
  virtual void mark_regions(region* r, uint32_t flag);

  bool is_beam() const override { return true; }
  uint32_t get_flavor() const override { return 12; }  // "BEAM"

  // The length the last frame worked out and drew.
  virtual float get_length() const { return visible_length; }
  virtual float get_half_length() const { return visible_length * 0.5f; }
  // Halfway along the ray: the world position plus the z axis times half the
  // length.
  virtual vector3d get_midpoint() const;

  // Bits of the collision flag word (beam_flags).
  static constexpr uint32_t flag_evaluated = 0x1;
  static constexpr uint32_t flag_touching_world = 0x2;
  static constexpr uint32_t flag_touching_hero = 0x4;
  static constexpr uint32_t flag_no_world_events = 0x10;
  static constexpr uint32_t flag_no_hero_events = 0x20;
  static constexpr uint32_t flag_world_entities_block = 0x400;
  static constexpr uint32_t flag_no_clip_at_hero = 0x8;
  static constexpr uint32_t flag_not_beamable = 0x40;
  static constexpr uint32_t flag_no_clip_at_world = 0x80;
  // What the script's set_no_collision sets.
  static constexpr uint32_t no_collision_mask = flag_no_clip_at_hero | flag_not_beamable | flag_no_clip_at_world;

  void set_thickness(float value) { thickness = value; }
  // A negative length is 0.
  void set_max_length(float value) { max_length = value < 0.0f ? 0.0f : value; }
  // Both ends.
  void set_color(color32 colour) {
    start_colour = colour;
    end_colour = colour;
  }
  // Into the beam's material, made on first use.
  void set_texture(nglTexture* texture);
  // The texture of the name part of a path ("fx/c_alpha.tga" -> "c_alpha").
  void set_material(const char* name);
  // Places the beam at a, its z axis turned onto b − a and its max length
  // |b − a|; the line checks run again.
  void set_point_to_point(const vector3d& a, const vector3d& b);

  beam* next;
  beam* previous;
  float thickness;
  float max_length;
  float near_distance;
  float extra_shader_value;
  color32 start_colour;
  color32 end_colour;
  uint32_t beam_flags;
  vector3d end_point;
  float length;
  float visible_length;
  vector3d impact_point;
  vector3d impact_normal;
  float texture_speed[2];
  float texture_start[2];
  float texture_end[2];
  float tiles_per_metre;
  uint8_t additive;
  uint8_t texture_scrolls;
  uint8_t pad_[2];
  pcuv_material* material;
};

// Binds the class for beams loaded from packs.
void bind_beam_mash_class();

// The heads of the two lists and their lock.
beam* beam_visible_list();
beam* beam_hidden_list();
extern recursive_lock beam_list_lock;
// The update of every visible beam, each with the frame time (unscaled)
// times its own time interface's factor when it has one, else the world's
// time factors (at least 0.01).
void beam_list_frame_advance(float dt);

// The drawn far end is kept where 16-bit hundredths still hold it.
inline constexpr float beam_max_drawn_distance = 327.67f;
