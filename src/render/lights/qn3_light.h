#pragma once
// An authored city light (`qn3_light`): a 188-byte record, a resource of its
// own (type 80) and the element of the light lists of environments and
// effect containers. The light record builder turns one into the frame's
// light record each time it is drawn.
//
// The named fields are those the light code reads; the offsets of the name,
// colour, intensity, reach and placement are those of the stored record.
// The name is fixed up at load, so scripts can find a light by it.
// The stored behaviour reference (the name hash of a LIGHTBEHAVIOR in the
// projector slot) is resolved at load into a projector that runs the
// behaviour's Flicker tree on the light's record, and freed at release.
// TODO(render): the layout of the embedded light objects and of the owned
// light list is not known, so they are carried as they lie.

#include <cstddef>
#include <cstdint>

#include "core/math/vector3d.h"
#include "core/strings/mstring.h"

struct mash_info;
struct light_render_record;

// What adjusts the projection of a light that has one: a target whose apply
// step rewrites the light record in place (the light animation's root node;
// light_behavior_projector runs a light behaviour's Flicker tree).
class light_projector_target {
 public:
  virtual void apply(light_render_record& record) = 0;

 protected:
  ~light_projector_target() = default;
};

struct light_projector {
  uint32_t name;                   // the behaviour's name hash
  light_projector_target* target;  // null: nothing to hand the record to
};

struct qn3_light {
  uint32_t first_word;        // 0: cleared after load
  uint32_t name_string[3];    // 4: the name (an mString image; see name())
  light_projector* projector; // 16: null when none
  float colour[4];            // 20
  void* projected;            // 36: the projected-light word (a texture): non-null for a projected light
  float width;                // 40
  float height;               // 44
  float depth;                // 48
  uint8_t switches[3];        // 52
  uint8_t pad_55;
  uint32_t modes[2];          // 56: the two addressing mode numbers (0-7)
  uint32_t light_word;        // 64
  uint32_t last_param;        // 68
  uint32_t body_72[1];
  float intensity;            // 76
  uint32_t body_80[3];
  float range[2];             // 92: the second is the light's radius (its reach)
  uint32_t body_100[3];
  float value;                // 112: what a light container lends its light while submitting it
  float x_axis[3];            // 116
  float y_axis[3];            // 128: the light direction of a named city light
  float z_axis[3];            // 140
  float position[3];          // 152
  uint32_t params[6];         // 164: further light parameters, copied as they are

  // The name string, fixed up where it lies (its text follows the record).
  void unmash(mash_info& info, void* owner, uint32_t section);
  // The after-load step of a light: the name counted as a live string and
  // the behaviour reference resolved to a projector (null when it names no
  // loaded behaviour, which is reported).
  void post_unmash();
  // The projector freed and the name released (its text lies in the pack
  // and is not freed).
  void release_members();

  // The name as loaded; a record that was never fixed up (all zero) reads
  // as the empty name.
  const char* name() const;
  mString& name_image() { return *reinterpret_cast<mString*>(name_string); }

  float radius() const { return range[1]; }
};
static_assert(sizeof(qn3_light) == 188);
static_assert(offsetof(qn3_light, name_string) == 4);
static_assert(offsetof(qn3_light, colour) == 20);
static_assert(offsetof(qn3_light, intensity) == 76);
static_assert(offsetof(qn3_light, range) + 4 == 96);
static_assert(offsetof(qn3_light, x_axis) == 116);
static_assert(offsetof(qn3_light, y_axis) == 128);
static_assert(offsetof(qn3_light, z_axis) == 140);
static_assert(offsetof(qn3_light, position) == 152);
static_assert(sizeof(qn3_light::name_string) == sizeof(mString) && alignof(mString) <= 4);

// Setters of a named city light, applied once a script has found the light
// by name.
// The colour's four floats, then alpha forced to 1: scripts give only r, g, b.
void qn3_light_set_color(qn3_light& light, const float (&color)[4]);
void qn3_light_set_intensity(qn3_light& light, float value);
// The orientation from a direction d, not normalised here: side = d x up,
// then d, then side x d. Up is +z, except straight up or down, where it
// would be parallel to d: (0, 1, 0) for d = +z and (0, -1, 0) for d = -z.
void qn3_light_set_direction(qn3_light& light, const vector3d& direction);
