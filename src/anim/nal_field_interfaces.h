#pragma once
// The animation library's channel decoder interfaces: one object per slot,
// allocated from the heap when the statics are built, in this order:
// position, quaternion, axis-and-angle, FK correction, FK trajectory, three
// defaults, scale, two defaults.
//
// TODO(anim): what each interface decodes; for now they are only their kinds.

#include <cstdint>

class nalFieldTypeInterface {
 public:
  virtual ~nalFieldTypeInterface() = default;
  virtual const char* get_name() const = 0;
};

class nalFieldPositionInterface : public nalFieldTypeInterface {
 public:
  const char* get_name() const override { return "nalFieldPositionInterface"; }
};
class nalFieldQuaternionInterface : public nalFieldTypeInterface {
 public:
  const char* get_name() const override { return "nalFieldQuaternionInterface"; }
};
class nalFieldAxis1AngleInterface : public nalFieldTypeInterface {
 public:
  const char* get_name() const override { return "nalFieldAxis1AngleInterface"; }
};
class nalFieldFKCorrectionInterface : public nalFieldTypeInterface {
 public:
  const char* get_name() const override { return "nalFieldFKCorrectionInterface"; }
};
class nalFieldFKTrajectoryInterface : public nalFieldTypeInterface {
 public:
  const char* get_name() const override { return "nalFieldFKTrajectoryInterface"; }
};
class nalFieldDefaultInterface : public nalFieldTypeInterface {
 public:
  const char* get_name() const override { return "nalFieldDefaultInterface"; }
};
class nalFieldScaleInterface : public nalFieldTypeInterface {
 public:
  const char* get_name() const override { return "nalFieldScaleInterface"; }
};

constexpr int nal_field_interface_count = 11;

// The slots, in the order above; each holds its own object for the whole run.
extern nalFieldTypeInterface* nal_field_interfaces[nal_field_interface_count];
