// Light animation: trees of Flicker nodes, loaded in place with a light
// behaviour, that animate an evaluated light (the frame's light record) every
// time it is built. Each node's apply changes some fields of the light in
// place; containers hand it on to their children. Nodes keep no state of
// their own: an animation is a function of the clock, the light's random
// state and the data.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/math/vector3d.h"
#include "render/lights/light_record.h"
#include "render/lights/qn3_light.h"
#include "render/materials/key_curves.h"
#include "resources/classes/mash_class_glue.h"
#include "resources/mash/mash_ptr_vector.h"
#include "resources/mash/mash_vector.h"
#include "resources/packs/pack_format.h"

struct Environment;
struct ifl_frame;
struct nglMesh;

// The evaluated light the nodes work on. Of its light parameters, the pair
// at params[4] is the spot cone; the word after the address modes is the
// spawn time; the sort key is the random state the nodes draw from.
using light_instance = light_render_record;

inline float* light_instance_spot(light_instance& li) { return reinterpret_cast<float*>(&li.params[4]); }
inline float light_instance_spawn_time(const light_instance& li) {
  float t;
  std::memcpy(&t, &li.last_param, sizeof t);
  return t;
}

// Every field, both matrices included.
void light_instance_copy(light_instance& to, const light_instance& from);
// The same, with the copy's random state the tempered state of the source.
void light_instance_copy_reseeded(light_instance& to, const light_instance& from);

// Root of the node tree. No members.
class Flicker : public mash_virtual_base {
  MASH_CLASS(Flicker, "Flicker", mash_virtual_base)

 public:
  Flicker() = default;
  virtual void apply(light_instance& li) const {}
};
static_assert(sizeof(Flicker) == 4);

// A node with a phase: time x rate, run for `end` phases and then held.
class BasicFlicker : public Flicker {
  MASH_CLASS(BasicFlicker, "BasicFlicker", Flicker)

 public:
  BasicFlicker() = default;

  float rate;  // phases per second
  float end;   // 0: loop for ever; else the phases to run, then hold
};
static_assert(sizeof(BasicFlicker) == 12);

// The phase of the node at the light's time, in [0, 1): a phase that is not
// finite is 0, and one that rounds up to 1 is held just below it.
float flicker_phase(const BasicFlicker& node, const light_instance& li);

class AxisFlicker : public BasicFlicker {
  MASH_CLASS(AxisFlicker, "AxisFlicker", BasicFlicker)

 public:
  AxisFlicker() = default;

  vector3d axis;  // 12
};
static_assert(sizeof(AxisFlicker) == 24);

// The three rotation rows about an axis (as stored, not normalised) by an
// angle in radians, and the turn of a frame's axis rows by them: new row i
// is sum_k R[i][k] x row k; the w of the axis rows becomes 0 and the
// position row stays.
void flicker_rotation(float (&r)[3][3], const vector3d& axis, float angle);
void flicker_turn_axes(matrix4x4& m, const float (&r)[3][3]);

// ---- key-framed nodes ----

class SimpleFlicker : public BasicFlicker {
  MASH_CLASS(SimpleFlicker, "SimpleFlicker", BasicFlicker)

 public:
  SimpleFlicker() : keys{} {}
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void release_members() override;
  // Red, green and blue x the colour curve (white without keys); the fourth
  // component becomes 0.
  void apply(light_instance& li) const override;

  mash_vector<key_color> keys;  // 12
};

class IntensityFlicker : public BasicFlicker {
  MASH_CLASS(IntensityFlicker, "IntensityFlicker", BasicFlicker)

 public:
  IntensityFlicker() : keys{} {}
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void release_members() override;
  void apply(light_instance& li) const override;

  mash_vector<float> keys;  // 12
};

class AttenuationFlicker : public BasicFlicker {
  MASH_CLASS(AttenuationFlicker, "AttenuationFlicker", BasicFlicker)

 public:
  AttenuationFlicker() : keys{} {}
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void release_members() override;
  // Each of the pair x its curve value; unchanged without keys.
  void apply(light_instance& li) const override;

  mash_vector<key_pair> keys;  // 12
};

class SpotFlicker : public BasicFlicker {
  MASH_CLASS(SpotFlicker, "SpotFlicker", BasicFlicker)

 public:
  SpotFlicker() : keys{} {}
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void release_members() override;
  // Replaces the spot pair with its curve value, (0, 1) without keys.
  void apply(light_instance& li) const override;

  mash_vector<key_pair> keys;  // 12
};

class PositionFlicker : public BasicFlicker {
  MASH_CLASS(PositionFlicker, "PositionFlicker", BasicFlicker)

 public:
  PositionFlicker() : keys{} {}
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void release_members() override;
  void apply(light_instance& li) const override;

  mash_vector<vector3d> keys;  // 12
};

class GoboPathFlicker : public BasicFlicker {
  MASH_CLASS(GoboPathFlicker, "GoboPathFlicker", BasicFlicker)

 public:
  GoboPathFlicker() : keys{} {}
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void release_members() override;
  void apply(light_instance& li) const override;

  mash_vector<vector3d> keys;  // 12
};

class OscillateFlicker : public AxisFlicker {
  MASH_CLASS(OscillateFlicker, "OscillateFlicker", AxisFlicker)

 public:
  OscillateFlicker() : keys{} {}
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void release_members() override;
  void apply(light_instance& li) const override;

  mash_vector<float> keys;  // 24: angles in radians
};

class GoboOscillateFlicker : public AxisFlicker {
  MASH_CLASS(GoboOscillateFlicker, "GoboOscillateFlicker", AxisFlicker)

 public:
  GoboOscillateFlicker() : keys{} {}
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void release_members() override;
  void apply(light_instance& li) const override;

  mash_vector<float> keys;  // 24: angles in radians
};

// Chooses a frame and moves the gobo matrix onto that frame's cell.
class GoboAnimationFlicker : public BasicFlicker {
  MASH_CLASS(GoboAnimationFlicker, "GoboAnimationFlicker", BasicFlicker)

 public:
  GoboAnimationFlicker() : frames{} {}
  // A cell count below 1 is refused here: the node then does nothing.
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void release_members() override;
  void apply(light_instance& li) const override;

  float cells[3];       // 12: cell counts along u, v, w
  float cell_scale[3];  // 24
  int32_t frame_count;  // 36
  mash_vector<uint32_t> frames;  // 40: frame numbers; none: trunc(frame_count x phase)
};

// Steps the gobo texture through an image file list.
class GoboIFLFlicker : public BasicFlicker {
  MASH_CLASS(GoboIFLFlicker, "GoboIFLFlicker", BasicFlicker)

 public:
  GoboIFLFlicker() : textures{} {}
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void post_unmash() override;
  void release_members() override;
  void apply(light_instance& li) const override;

  mash_record_vector<ifl_frame> textures;  // 12
};

// ---- clocks and turns ----

class AnimationClockFlicker : public BasicFlicker {
  MASH_CLASS(AnimationClockFlicker, "AnimationClockFlicker", BasicFlicker)

 public:
  AnimationClockFlicker() = default;
  // Time = the world clock's scaled time.
  void apply(light_instance& li) const override;
};

class SpawnClockFlicker : public BasicFlicker {
  MASH_CLASS(SpawnClockFlicker, "SpawnClockFlicker", BasicFlicker)

 public:
  SpawnClockFlicker() = default;
  // Time = the world clock's scaled time less the light's spawn time.
  void apply(light_instance& li) const override;
};

class SpinFlicker : public AxisFlicker {
  MASH_CLASS(SpinFlicker, "SpinFlicker", AxisFlicker)

 public:
  SpinFlicker() = default;
  // One turn of the light frame about the axis per phase.
  void apply(light_instance& li) const override;
};

class GoboSpinFlicker : public AxisFlicker {
  MASH_CLASS(GoboSpinFlicker, "GoboSpinFlicker", AxisFlicker)

 public:
  GoboSpinFlicker() = default;
  void apply(light_instance& li) const override;
};

class RotateFlicker : public Flicker {
  MASH_CLASS(RotateFlicker, "RotateFlicker", Flicker)

 public:
  RotateFlicker() = default;
  void apply(light_instance& li) const override;

  vector3d axis;  // 4
  float angle;    // 16: radians
};

// ---- containers and time steering ----

class ArrayFlicker : public Flicker {
  MASH_CLASS(ArrayFlicker, "ArrayFlicker", Flicker)

 public:
  ArrayFlicker() : children{} {}
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void post_unmash() override;
  void release_members() override;
  // The children in order on the same light, stopping at the first whose
  // turn comes with the time below 0; null children are skipped.
  void apply(light_instance& li) const override;

  mash_ptr_vector<Flicker> children;  // 4
};

// Applies its child to `count` copies of the light, each `spacing` seconds
// later than the one before; the light itself is left as it was.
class CloneFlicker : public Flicker {
  MASH_CLASS(CloneFlicker, "CloneFlicker", Flicker)

 public:
  static constexpr int32_t max_count = 256;

  CloneFlicker() = default;
  // A count above max_count is refused (the node then does nothing).
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void post_unmash() override;
  void release_members() override;
  void apply(light_instance& li) const override;

  Flicker* child;  // 4
  int32_t count;   // 8
  float spacing;   // 12: seconds
};

class RandomDelayFlicker : public Flicker {
  MASH_CLASS(RandomDelayFlicker, "RandomDelayFlicker", Flicker)

 public:
  RandomDelayFlicker() = default;
  // Time less a random delay in [min, max).
  void apply(light_instance& li) const override;

  float min;  // 4: seconds
  float max;  // 8
};

class RandomSpeedFlicker : public Flicker {
  MASH_CLASS(RandomSpeedFlicker, "RandomSpeedFlicker", Flicker)

 public:
  RandomSpeedFlicker() = default;
  // Time x a random factor in [min, max).
  void apply(light_instance& li) const override;

  float min;  // 4
  float max;  // 8
};

// ---- references ----

// A LIGHTBEHAVIOR resource: its name hash, the root node (null for none)
// and a reserved word.
struct LightBehavior {
  uint32_t name;
  Flicker* root;
  uint32_t reserved;

  // The root behind its presence byte.
  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_unmash();
  void release_members();
};
static_assert(sizeof(LightBehavior) == 12);

// The behaviour's root on the light, when the light's time has started. A
// guard on the nesting of behaviours (LightBehaviorFlicker) ends a cycle of
// behaviours that name each other after light_behavior_max_depth entries.
inline constexpr int light_behavior_max_depth = 32;
void light_behavior_apply(const LightBehavior& behaviour, light_instance& li);

// Runs a behaviour from the light record's build (the projector the light
// hands its record to).
class light_behavior_projector final : public light_projector_target {
 public:
  explicit light_behavior_projector(const LightBehavior* b) : behaviour(b) {}
  void apply(light_render_record& record) override;

  const LightBehavior* behaviour;
};

// A loaded light's projector over the behaviour it names: made when the light
// loads (its stored reference resolved then, as the behaviour flicker's is)
// and freed when it is released. Null when the name is 0 or names no loaded
// behaviour (reported).
light_projector* light_behavior_projector_make(uint32_t behaviour_name, const char* light_name);
void light_behavior_projector_free(light_projector* projector);
// How many loaded lights have had their behaviour run on them since start-up
// (each light counted once).
uint32_t lights_flickered();

class LightBehaviorFlicker : public Flicker {
  MASH_CLASS(LightBehaviorFlicker, "LightBehaviorFlicker", Flicker)

 public:
  LightBehaviorFlicker() = default;
  void post_unmash() override;
  void release_members() override;
  void apply(light_instance& li) const override;

  uint32_t behaviour_name;        // 4
  const LightBehavior* behaviour;  // 8: null when not loaded
};

// The part of an environment the ambient colour of a light comes from: one
// ambient grid per day key (16 colours: the low colours of height bands 0-7,
// then their high colours) and the gradient plane that gives the band.
struct environment_ambient {
  const vector4* const* grids;  // key_count entries of 16 colours; an entry may be null
  uint32_t key_count;
  float plane[4];  // a, b, c, d: band = a x + b y + c z + d
};

// The light's ambient colour from the environment at its position and time
// of day, mixed low x mix + high x (1 - mix), into red, green and blue; the
// fourth component becomes 0. Nothing without keys, or when a grid the time
// needs is missing.
void environment_flicker_ambient(const environment_ambient& env, float mix, light_instance& li);

// The ambient table and plane of a loaded environment: its colour key
// records and the four values at 24.
bool environment_ambient_of(const Environment& environment, environment_ambient& out);

class EnvironmentFlicker : public Flicker {
  MASH_CLASS(EnvironmentFlicker, "EnvironmentFlicker", Flicker)

 public:
  EnvironmentFlicker() = default;
  // An environment without day keys is refused (the node then does nothing).
  void post_unmash() override;
  void release_members() override;
  void apply(light_instance& li) const override;

  uint32_t environment_name;       // 4
  const Environment* environment;  // 8
  float mix;                       // 12
};

class MeshFlicker : public Flicker {
  MASH_CLASS(MeshFlicker, "MeshFlicker", Flicker)

 public:
  MeshFlicker() = default;
  void post_unmash() override;
  void release_members() override;
  // Advances the light's random state by one step and draws the mesh at the
  // light frame with that seed.
  void apply(light_instance& li) const override;

  uint32_t mesh_name;  // 4
  nglMesh* mesh;       // 8: null when the hash is 0 or the mesh not loaded
};

class TrajectoriesFlicker : public Flicker {
  MASH_CLASS(TrajectoriesFlicker, "TrajectoriesFlicker", Flicker)

 public:
  TrajectoriesFlicker() = default;
  void post_unmash() override;

  uint32_t reference_name;  // 4
  uint32_t handle;          // 8: always 0
};

// The meshes MeshFlicker has drawn since start-up, and those of them lit by
// the environment of their light's region.
struct mesh_flicker_counts {
  uint32_t drawn;
  uint32_t in_region;
};
mesh_flicker_counts mesh_flicker_counts_get();

// Binds the light animation classes to the class registry.
void bind_flicker_mash_classes();
