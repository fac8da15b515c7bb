#pragma once
// Parameters: the named inputs an effect kind declares once (a colour
// channel, a ribbon's width), each read through the curve a live effect binds
// to it or, unbound, from its default, then held to its limits. Parameters
// are built by code, never loaded; an effect's instance data holds one
// binding cell per parameter of its kind's description.

#include <cstdint>
#include <map>
#include <vector>

namespace Ise {

class Component;

// A 4-byte cell holding the curve bound to one parameter, or null.
struct ParameterHolder {
  Component* object;
};
static_assert(sizeof(ParameterHolder) == 4);

class Parameter {
 public:
  // The name text is stored lower-cased and hashed without case.
  Parameter(const char* name, float default_value);
  Parameter(const Parameter&) = delete;
  Parameter& operator=(const Parameter&) = delete;
  virtual ~Parameter();

  virtual float Evaluate(const ParameterHolder& cell);
  virtual float AdjustDefault(float x) { return x; }
  virtual float AdjustValue(float x) { return x; }
  virtual float GetDefault() { return AdjustDefault(default_value); }

  char* name_text;  // owned; null when built without a text
  uint32_t name;
  float default_value;
};

class ClampedParameter : public Parameter {
 public:
  ClampedParameter(const char* name, float min_value, float max_value, float default_value);
  float Evaluate(const ParameterHolder& cell) override;
  // Both limits; the two further floats become 1.
  void SetLimits(float low, float high);

  float min_value;
  float max_value;
  float limit_scale[2];  // set to 1 with the limits, read by nothing
};

// A colour channel: a clamped parameter of its own class.
class ColorParameter : public ClampedParameter {
 public:
  using ClampedParameter::ClampedParameter;
};

// An effect kind's parameters, with their indices by name.
struct ParameterDescription {
  std::vector<Parameter*> parameters;
  std::map<uint32_t, uint32_t> index_by_name;  // a name keeps its first index
  uint32_t size() const { return static_cast<uint32_t>(parameters.size()); }
};

void AddParameter(ParameterDescription& description, uint32_t index, Parameter* parameter);

// The binding cells of a holder vector: the effect's mash pointer vector
// layout, whose elements are the 4-byte cells.
struct HolderVector {
  uint32_t in_place_extent;
  uint32_t count;
  ParameterHolder** data;
  uint32_t capacity;
  uint8_t owns_elements;
  uint8_t pad[3];
};
static_assert(sizeof(HolderVector) == 20);

// An effect's per-instance parameter bindings.
struct InstanceData {
  const ParameterDescription* description;
  HolderVector holders;
};
static_assert(sizeof(InstanceData) == 24);

// Parameter i of the bindings' description, read through the i-th cell. An
// index past the description (or bindings without one) reads 0, reported
// once per process.
float EvaluateParameter(const InstanceData* bindings, uint32_t i);

// The trail's twelve parameters (eight colour channels, "Tex U1", "Tex V1",
// "ScaleS", "ScaleT" at indices 0 to 11), built on first use.
const ParameterDescription& TrailParameterDescription();
inline constexpr uint32_t trail_parameter_scale_s = 10;

// The description of kinds that declare no parameters.
const ParameterDescription& EmptyParameterDescription();

}  // namespace Ise
