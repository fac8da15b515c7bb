#pragma once
// The frame-based trail emitters ("rom"). They keep no time: every frame a
// channel stores one raw sample in its ring and the ribbon grows by one
// segment; the path through the samples is a uniform Catmull-Rom spline.
// Once the trail stops emitting, each frame drops one segment from the tail
// until fewer than two points are left.

#include <cstddef>
#include <cstdint>

#include "core/locks/recursive_lock.h"
#include "core/math/matrix4x4.h"
#include "resources/classes/mash_class_glue.h"
#include "world/effects/trails/ise_trail.h"

namespace Ise {

struct RomRing {
  uint32_t in_place_extent;
  uint32_t count;
  float* data;
  uint32_t capacity;
};

struct RomChannel {
  RomRing ring;          // segments + 2 raw samples
  uint32_t write_index;  // receives the next sample; holds a copy of the newest
  uint32_t valid_count;  // at most ring_size - 1
  uint8_t wrapped;
  uint8_t pad[3];
  uint32_t ring_size;
};
static_assert(sizeof(RomChannel) == 32);

struct RomChannelBank {
  uint32_t in_place_extent;
  uint32_t count;
  RomChannel* data;
  uint32_t capacity;
  uint32_t active_channels;
  uint32_t segments;
};
static_assert(sizeof(RomChannelBank) == 24);

class RomSplineEmitter : public TrailEmitter {
  MASH_CLASS(RomSplineEmitter, "RomSplineEmitter", TrailEmitter)

 public:
  static constexpr uint32_t channel_capacity = 16;

  RomSplineEmitter() : lock(nullptr) {}
  // The copy: its own bank of 16 channels with rings of segments + 2.
  RomSplineEmitter(const RomSplineEmitter& source);
  ~RomSplineEmitter() override;

  // A record without subdivisions cannot place a point: the library is
  // refused.
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void post_unmash() override;

  // Grows the ribbon by one segment, or drops one from its tail (never
  // below 0 points).
  void Update(float dt, bool emitting) override;
  void SetListener(Listener* new_listener) override;
  TrailEmitter* Clone() const override;
  void SetLifetime(float) override {}
  float GetLifetime() const override { return 0.0f; }
  bool IsStarted() const override;
  bool IsFinished() const override { return point_count < 2; }
  void Reset() override;
  // A definition has no lock: it keeps no samples, so there is nothing to
  // guard.
  void Lock() override {
    if (lock != nullptr) recursive_lock_enter(lock);
  }
  void Unlock() override {
    if (lock != nullptr) recursive_lock_release(lock);
  }
  uint32_t GetPointCount() const override { return point_count; }
  uint32_t GetMaxPointCount() const override { return (segments - 1) * subdivisions + 1; }
  float GetPointAge(uint32_t i) const override;
  const char* GetTypeName() const override { return "rom"; }
  void SetParameterBindings(InstanceData* bindings) override { parameter_bindings = bindings; }
  virtual uint32_t GetFirstSegment() const { return first_segment; }
  virtual uint32_t GetChannelCount() const { return 0; }

  void PushRomSample(uint32_t c, float x);
  void ReplaceNewest(uint32_t c, float x);
  float ReadNewest(uint32_t c) const;
  // The uniform Catmull-Rom spline between the segment's two middle samples.
  float EvaluateRom(uint32_t c, uint32_t segment, float t) const;
  // Twelve channels: rows 0-2, then the position row.
  void PushRomMatrix(const matrix4x4& m);
  void ReplaceNewestRotation(const matrix4x4& m);
  matrix4x4 ReadNewestMatrix() const;
  matrix4x4 EvaluateRomMatrix(uint32_t segment, float t) const;
  // Segment and parameter of point i; the last point lies at t = 1.
  void MapPoint(uint32_t i, uint32_t& segment, float& t) const;

  InstanceData* parameter_bindings;  // 4
  RomChannelBank channels;           // 8
  Listener* listener;                // 32
  uint32_t segments;                 // 36
  uint32_t subdivisions;             // 40
  uint32_t point_count;              // 44
  uint32_t first_segment;            // 48: segments dropped from the tail
  uint32_t reserved_52;
  // 56: the lock lives in a block of its own, owned by the live copy that
  // holds the channels. Records stand on 4-byte boundaries in a library, and
  // the owner word's 64-bit compare-exchange is only atomic on an 8-byte
  // boundary (off it the word may straddle a cache line); kept out of the
  // record, the lock asks nothing of where the record lies.
  recursive_lock* lock;
  uint32_t reserved_lock[3];         // 60: the rest of the stored lock's room

 protected:
  bool HasBank() const { return channels.data != nullptr && segments >= 2 && subdivisions != 0; }
  // The ribbon length step alone.
  void Grow(bool emitting);
};
static_assert(sizeof(RomSplineEmitter) == 72);
static_assert(offsetof(RomSplineEmitter, point_count) == 44);
static_assert(offsetof(RomSplineEmitter, lock) == 56);
static_assert(alignof(RomSplineEmitter) == 4, "a library may place the record on any 4-byte boundary");

class RomSplineMatrixEmitter : public RomSplineEmitter {
  MASH_CLASS(RomSplineMatrixEmitter, "RomSplineMatrixEmitter", RomSplineEmitter)

 public:
  RomSplineMatrixEmitter() {}
  RomSplineMatrixEmitter(const RomSplineMatrixEmitter& source);
  void post_unmash() override;
  void Update(float dt, bool emitting) override;
  uint32_t GetChannelCount() const override { return 12; }
  void GetVertex(float out[4], uint32_t i, uint32_t side) const override;
  const char* GetTypeName() const override { return "rom-matrix"; }
  TrailEmitter* Copy() const override { return new RomSplineMatrixEmitter(*this); }

  uint8_t reserved_72[8];
  uint32_t part_name;          // 80: the hash of "entity" for the owner itself
  float width;                 // 84
  uint8_t reserved_88[8];
  float angle_x;               // 96
  float angle_y;               // 100
  float angle_z;               // 104
  uint32_t reserved_108;
  float local_rotation[3][4];  // 112
  float last_position[4];      // 160: the previous sample's position
  uint8_t face_camera;         // 176
  uint8_t pad_177[15];
};
static_assert(sizeof(RomSplineMatrixEmitter) == 192);
static_assert(offsetof(RomSplineMatrixEmitter, part_name) == 80);
static_assert(offsetof(RomSplineMatrixEmitter, local_rotation) == 112);
static_assert(offsetof(RomSplineMatrixEmitter, face_camera) == 176);

}  // namespace Ise
