#pragma once
// The animation library's per-field operations: one stateless object per
// pose field, allocated from the heap when the statics are built, in this
// order: position, quaternion, axis-and-angle, FK correction, FK trajectory,
// three defaults, scale, two defaults. Every whole-pose operation works field
// by field through them, so poses may be processed on several threads at once.

#include <cstdint>

#include "anim/nal/nal_data.h"

class nalFieldTypeInterface {
 public:
  virtual ~nalFieldTypeInterface() = default;
  virtual const char* get_name() const = 0;
  // After a frame was decoded, on the animated elements only.
  virtual void post_decode(nalPose* pose, const nalAnim* anim, uint32_t count, const uint16_t* elements) const = 0;
  // Field `field` of dst from A and B; the weights are per element of the field.
  virtual void blend(int field, nalPose* dst, float t, const nalPose* a, const nalPose* b, const float* weights_a,
                     const float* weights_b) const = 0;
  // Field `field` of dst from a pose of another layout; map holds, per
  // destination element, the source element or 0xFFFFFFFF.
  virtual void remap(int field, nalPose* dst, const nalPose* src, const uint32_t* map,
                     const nalPoseLayout* source_layout) const = 0;
};

class nalFieldDefaultInterface : public nalFieldTypeInterface {
 public:
  const char* get_name() const override { return "nalFieldDefaultInterface"; }
  void post_decode(nalPose*, const nalAnim*, uint32_t, const uint16_t*) const override {}
  void blend(int field, nalPose* dst, float t, const nalPose* a, const nalPose* b, const float* weights_a,
             const float* weights_b) const override;
  void remap(int field, nalPose* dst, const nalPose* src, const uint32_t* map,
             const nalPoseLayout* source_layout) const override;
};

class nalFieldPositionInterface : public nalFieldDefaultInterface {
 public:
  const char* get_name() const override { return "nalFieldPositionInterface"; }
  void post_decode(nalPose* pose, const nalAnim* anim, uint32_t count, const uint16_t* elements) const override;
  void remap(int field, nalPose* dst, const nalPose* src, const uint32_t* map,
             const nalPoseLayout* source_layout) const override;
};

class nalFieldQuaternionInterface : public nalFieldTypeInterface {
 public:
  const char* get_name() const override { return "nalFieldQuaternionInterface"; }
  void post_decode(nalPose* pose, const nalAnim* anim, uint32_t count, const uint16_t* elements) const override;
  void blend(int field, nalPose* dst, float t, const nalPose* a, const nalPose* b, const float* weights_a,
             const float* weights_b) const override;
  void remap(int field, nalPose* dst, const nalPose* src, const uint32_t* map,
             const nalPoseLayout* source_layout) const override;
};

class nalFieldAxis1AngleInterface : public nalFieldTypeInterface {
 public:
  const char* get_name() const override { return "nalFieldAxis1AngleInterface"; }
  void post_decode(nalPose*, const nalAnim*, uint32_t, const uint16_t*) const override {}
  void blend(int field, nalPose* dst, float t, const nalPose* a, const nalPose* b, const float* weights_a,
             const float* weights_b) const override;
  void remap(int field, nalPose* dst, const nalPose* src, const uint32_t* map,
             const nalPoseLayout* source_layout) const override;
};

// Error corrections and bone scales: sparse lists of (x, y, z, id) sorted by
// ascending id, filling the field from element 0.
class nalFieldFKCorrectionInterface : public nalFieldTypeInterface {
 public:
  const char* get_name() const override { return "nalFieldFKCorrectionInterface"; }
  void post_decode(nalPose* pose, const nalAnim* anim, uint32_t count, const uint16_t* elements) const override;
  void blend(int field, nalPose* dst, float t, const nalPose* a, const nalPose* b, const float* weights_a,
             const float* weights_b) const override;
  void remap(int field, nalPose* dst, const nalPose* src, const uint32_t* map,
             const nalPoseLayout* source_layout) const override;
};

class nalFieldFKTrajectoryInterface : public nalFieldTypeInterface {
 public:
  const char* get_name() const override { return "nalFieldFKTrajectoryInterface"; }
  void post_decode(nalPose*, const nalAnim*, uint32_t, const uint16_t*) const override {}
  void blend(int field, nalPose* dst, float t, const nalPose* a, const nalPose* b, const float* weights_a,
             const float* weights_b) const override;
  void remap(int field, nalPose* dst, const nalPose* src, const uint32_t* map,
             const nalPoseLayout* source_layout) const override;
};

class nalFieldScaleInterface : public nalFieldTypeInterface {
 public:
  const char* get_name() const override { return "nalFieldScaleInterface"; }
  void post_decode(nalPose* pose, const nalAnim* anim, uint32_t count, const uint16_t* elements) const override;
  void blend(int field, nalPose* dst, float t, const nalPose* a, const nalPose* b, const float* weights_a,
             const float* weights_b) const override;
  void remap(int field, nalPose* dst, const nalPose* src, const uint32_t* map,
             const nalPoseLayout* source_layout) const override;
};

constexpr int nal_field_interface_count = nal_field_count;

// The slots, in the order above; each holds its own object for the whole run.
extern nalFieldTypeInterface* nal_field_interfaces[nal_field_interface_count];

// The valid bits of field `field` of dst after a remap: with a map, element i
// is valid when map[i] names a source element whose bit is set; without one,
// when i is below the source's count and its bit is set.
void nalFieldUpdateValidBits(int field, nalPose* dst, const nalPose* src, const uint32_t* map);
