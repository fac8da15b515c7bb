#pragma once
// The time-based trail emitters ("hindsight"). Each splits what it tracks
// into scalar channels; a channel turns samples taken at irregular frame
// times into cubic segments at a fixed spacing in two stages: an input
// fitter gives one cubic per sample (continuing the previous one's end value
// and slope, through the previous sample at 1 and the new one at 2), and its
// newest cubic, sampled at the regular times, feeds a second fitter whose
// cubics fill a ring of `segments` entries. The newest ring entry is a
// provisional head, blended toward the newest sample. The ribbon spans the
// lifetime: point 0 is the head, the last point one lifetime back.
//
// Values are computed in double precision and rounded to single precision
// wherever they are stored.

#include <cstddef>
#include <cstdint>

#include "core/locks/recursive_lock.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "resources/classes/mash_class_glue.h"
#include "world/effects/trails/ise_trail.h"

namespace Ise {

// p(s) = c0 + c1 s + c2 s^2 + c3 s^3.
struct SplineSegment {
  float c[4];
};
static_assert(sizeof(SplineSegment) == 16);

// Two coefficient sets used in turn: the n-th value (from 1) writes set
// (n - 1) mod 2.
struct SplineFitter {
  float set[2][4];
  uint32_t count;
  float last;

  void Add(float x);
  const float* Newest() const { return set[(count - 1) & 1u]; }
};
static_assert(sizeof(SplineFitter) == 40);

struct SplineRing {
  uint32_t in_place_extent;
  uint32_t count;
  SplineSegment* data;
  uint32_t capacity;
};

struct SplineChannel {
  SplineFitter input_fitter;
  SplineFitter regular_fitter;
  SplineRing ring;        // ring_size entries, oldest to newest around write_index
  int32_t write_index;    // the provisional head segment
  float start_time;       // the time ring position 0 stands for
  float last_time;        // the newest accepted sample
  float previous_time;    // the sample before it
  float next_time;        // the next regular sample
  float spacing;
  float inverse_spacing;
  uint8_t wrapped;        // the write index has wrapped at least once
  uint8_t pad[3];
  uint32_t ring_size;
};
static_assert(sizeof(SplineChannel) == 132);

struct SplineChannelBank {
  uint32_t in_place_extent;
  uint32_t count;
  SplineChannel* data;
  uint32_t capacity;
  uint32_t active_channels;
  uint32_t ring_size;
};
static_assert(sizeof(SplineChannelBank) == 24);

class SplineEmitter : public TrailEmitter {
  MASH_CLASS(SplineEmitter, "SplineEmitter", TrailEmitter)

 public:
  static constexpr uint32_t channel_capacity = 16;

  SplineEmitter() : lock(nullptr) {}
  // The copy: its own bank of 16 channels with rings of `segments` entries,
  // the configuration copied, no listener, bindings or time.
  SplineEmitter(const SplineEmitter& source);
  ~SplineEmitter() override;

  void post_unmash() override;

  void Update(float dt, bool emitting) override;
  void SetListener(Listener* new_listener) override;
  TrailEmitter* Clone() const override;
  void SetLifetime(float seconds) override;
  float GetLifetime() const override { return lifetime; }
  bool IsStarted() const override;
  bool IsFinished() const override;
  void Reset() override;
  // A definition has no lock: it keeps no samples, so there is nothing to
  // guard; a live copy made by Clone owns one.
  void Lock() override {
    if (lock != nullptr) recursive_lock_enter(lock);
  }
  void Unlock() override {
    if (lock != nullptr) recursive_lock_release(lock);
  }
  uint32_t GetPointCount() const override { return point_count; }
  uint32_t GetMaxPointCount() const override { return subdivisions * segments + 1; }
  float GetPointAge(uint32_t i) const override;
  const char* GetTypeName() const override { return "hindsight"; }
  void SetParameterBindings(InstanceData* bindings) override { parameter_bindings = bindings; }
  virtual uint32_t GetChannelCount() const { return 0; }

  // Channel c of the bank.
  void PushSample(uint32_t c, float x, float t);
  // Ring entry at relative position i (0 the oldest, ring_size - 1 the head).
  float EvaluateChannel(uint32_t c, uint32_t i, float s) const;
  void PushVector(uint32_t c, const vector3d& v, float t);
  vector3d EvaluateVector(uint32_t c, uint32_t i, float s) const;
  // The unit direction of p - q in c..c+2, its length in c+3, q in c+4..c+6.
  void PushRadial(uint32_t c, const vector3d& p, const vector3d& q, float t);
  void EvaluateRadial(uint32_t c, uint32_t i, float s, vector3d& q, vector3d& p) const;
  // Rows 0-2 in c..c+8, the position row in c+9..c+11.
  void PushMatrix(uint32_t c, const matrix4x4& m, float t);
  matrix4x4 EvaluateMatrix(uint32_t c, uint32_t i, float s) const;

  // No spacing or no ring: the emitter samples nothing, has no points and
  // counts as finished once it stops emitting.
  bool Inert() const;

  InstanceData* parameter_bindings;  // 4: the trail's instance data
  SplineChannelBank channels;        // 8
  Listener* listener;                // 32
  uint32_t segments;                 // 36
  uint32_t subdivisions;             // 40
  float lifetime;                    // 44
  float spacing;                     // 48
  float now;                         // 52
  float head_time;                   // 56: time of point 0 once stopped; -1 while emitting
  uint32_t point_count;              // 60
  uint32_t reserved_64;
  uint32_t reserved_68;
  // 72: the lock lives in a block of its own, owned by the live copy: a
  // library places records on 4-byte boundaries, and the lock's 64-bit
  // owner word must not straddle them.
  recursive_lock* lock;
  uint32_t reserved_lock[3];         // 76: the rest of the stored lock's room

 protected:
  // The kind's sampling at time t (a listener is set).
  virtual void Sample(float t) {}
  double Head() const { return head_time >= 0.0f ? head_time : now; }
  double Tail() const;
  // The common part of a vertex query: the relative segment k, its
  // parameter s and the trail's "ScaleS". False while there are no points
  // to place.
  bool Place(uint32_t i, uint32_t& k, float& s, float& w) const;
};
static_assert(sizeof(SplineEmitter) == 88);
static_assert(offsetof(SplineEmitter, channels) == 8);
static_assert(offsetof(SplineEmitter, listener) == 32);
static_assert(offsetof(SplineEmitter, head_time) == 56);
static_assert(offsetof(SplineEmitter, lock) == 72);
static_assert(alignof(SplineEmitter) == 4);

class SplinePointEmitter : public SplineEmitter {
  MASH_CLASS(SplinePointEmitter, "SplinePointEmitter", SplineEmitter)

 public:
  SplinePointEmitter() {}
  SplinePointEmitter(const SplinePointEmitter& source);
  void post_unmash() override;
  uint32_t GetChannelCount() const override { return 3; }
  void GetVertex(float out[4], uint32_t i, uint32_t side) const override;
  const char* GetTypeName() const override { return "hindsight-point"; }
  TrailEmitter* Copy() const override { return new SplinePointEmitter(*this); }

  uint8_t reserved_88[8];
  uint32_t part_name;          // 96
  uint8_t reserved_100[12];
  float direction[4];          // 112
  uint8_t direction_is_local;  // 128
  uint8_t reserved_129[15];
  matrix4x4 world_matrix;      // 144: the owner's, sampled

 protected:
  void Sample(float t) override;
};
static_assert(sizeof(SplinePointEmitter) == 208);
static_assert(offsetof(SplinePointEmitter, direction) == 112);
static_assert(offsetof(SplinePointEmitter, world_matrix) == 144);

class SplineRadial2Emitter : public SplineEmitter {
  MASH_CLASS(SplineRadial2Emitter, "SplineRadial2Emitter", SplineEmitter)

 public:
  SplineRadial2Emitter() {}
  SplineRadial2Emitter(const SplineRadial2Emitter& source);
  uint32_t GetChannelCount() const override { return 7; }
  void GetVertex(float out[4], uint32_t i, uint32_t side) const override;
  const char* GetTypeName() const override { return "hindsight-radial2"; }
  TrailEmitter* Copy() const override { return new SplineRadial2Emitter(*this); }

  uint32_t part_a;  // 88
  uint32_t part_b;  // 92

 protected:
  void Sample(float t) override;
};
static_assert(sizeof(SplineRadial2Emitter) == 96);

class SplineRadialVecEmitter : public SplineEmitter {
  MASH_CLASS(SplineRadialVecEmitter, "SplineRadialVecEmitter", SplineEmitter)

 public:
  SplineRadialVecEmitter() {}
  SplineRadialVecEmitter(const SplineRadialVecEmitter& source);
  uint32_t GetChannelCount() const override { return 7; }
  void GetVertex(float out[4], uint32_t i, uint32_t side) const override;
  const char* GetTypeName() const override { return "hindsight-radialvec"; }
  TrailEmitter* Copy() const override { return new SplineRadialVecEmitter(*this); }

  uint8_t reserved_88[8];
  uint32_t part_name;       // 96
  uint8_t reserved_100[12];
  float radial_vector[4];   // 112
  uint32_t matrix_part;     // 128: 0 for the owner's world matrix
  uint32_t reserved_132;
  float swing_angle;        // 136: radians
  uint32_t reserved_140;

 protected:
  void Sample(float t) override;
};
static_assert(sizeof(SplineRadialVecEmitter) == 144);
static_assert(offsetof(SplineRadialVecEmitter, swing_angle) == 136);

// Ry(angle_y) * Rx(angle_x) * Rz(angle_z), three rows of four.
void LocalRotation(float out[3][4], float angle_x, float angle_y, float angle_z);

class SplineMatrixEmitter : public SplineEmitter {
  MASH_CLASS(SplineMatrixEmitter, "SplineMatrixEmitter", SplineEmitter)

 public:
  SplineMatrixEmitter() {}
  SplineMatrixEmitter(const SplineMatrixEmitter& source);
  // Computes local_rotation from the three angles.
  void post_unmash() override;
  uint32_t GetChannelCount() const override { return 12; }
  void GetVertex(float out[4], uint32_t i, uint32_t side) const override;
  const char* GetTypeName() const override { return "hindsight-matrix"; }
  TrailEmitter* Copy() const override { return new SplineMatrixEmitter(*this); }

  uint8_t reserved_88[8];
  uint32_t part_name;          // 96: the hash of "entity" for the owner itself
  float width;                 // 100
  uint8_t reserved_104[8];
  float angle_x;               // 112
  float angle_y;               // 116
  float angle_z;               // 120
  uint32_t reserved_124;
  float local_rotation[3][4];  // 128: Ry * Rx * Rz

 protected:
  void Sample(float t) override;
};
static_assert(sizeof(SplineMatrixEmitter) == 176);
static_assert(offsetof(SplineMatrixEmitter, local_rotation) == 128);

}  // namespace Ise
