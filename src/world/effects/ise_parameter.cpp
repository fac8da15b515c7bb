/*
 * Turns an effect's parameter index into a float. EvaluateParameter checks the index against both
 * the description and the instance's cells, then hands the cell to the parameter at that position,
 * which reads the bound curve or its own default and adjusts the result. The descriptions are
 * function-local statics shared by reference, so instances hold only cells and a pointer.
 */
#include "world/effects/ise_parameter.h"

#include <cstring>

#include "core/debug/debug.h"
#include "core/memory/heap.h"
#include "core/strings/string_hash.h"
#include "world/effects/ise_component.h"

namespace Ise {

Parameter::Parameter(const char* name_in, float default_in)
    : name_text(nullptr), name(compute_string_hash(name_in)), default_value(default_in) {
  if (name_in == nullptr) return;
  const size_t n = std::strlen(name_in);
  name_text = static_cast<char*>(heap_alloc(static_cast<uint32_t>(n + 1)));
  if (name_text == nullptr) return;
  // The bound includes n so that the terminator is copied too. Only ASCII capitals change: 'S'
  // (83) becomes 's' (115).
  for (size_t i = 0; i <= n; ++i) {
    char c = name_in[i];
    name_text[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  }
}

Parameter::~Parameter() { heap_free(name_text); }

float Parameter::Evaluate(const ParameterHolder& cell) {
  // AdjustDefault touches only the unbound path, through GetDefault; AdjustValue is applied to
  // both.
  const float x = cell.object != nullptr ? cell.object->Evaluate() : GetDefault();
  return AdjustValue(x);
}

ClampedParameter::ClampedParameter(const char* name_in, float low, float high, float default_in)
    : Parameter(name_in, default_in) {
  SetLimits(low, high);
}

void ClampedParameter::SetLimits(float low, float high) {
  min_value = low;
  max_value = high;
  limit_scale[0] = 1.0f;
  limit_scale[1] = 1.0f;
}

// The default is clamped like a curve's value: with limits 0 and 255, 300 reads 255. AdjustValue
// runs after the clamp, so an override's result is not held to the limits.
float ClampedParameter::Evaluate(const ParameterHolder& cell) {
  float x = cell.object != nullptr ? cell.object->Evaluate() : GetDefault();
  // The lower limit first: with the limits crossed the upper one wins.
  if (min_value > x) x = min_value;
  if (x > max_value) x = max_value;
  return AdjustValue(x);
}

// The index must equal the parameter's position in the vector, since evaluation goes by position.
// The pointer is stored without ownership, so the parameter must outlive the description.
void AddParameter(ParameterDescription& description, uint32_t index, Parameter* parameter) {
  description.parameters.push_back(parameter);
  description.index_by_name.emplace(parameter->name, index);
}

float EvaluateParameter(const InstanceData* bindings, uint32_t i) {
  static bool reported = false;
  // The order matters: each pointer is tested before it is read through. A null cell pointer reads
  // 0, whereas a cell with a null object reads the default.
  if (bindings == nullptr || bindings->description == nullptr || i >= bindings->description->size() ||
      i >= bindings->holders.count || bindings->holders.data[i] == nullptr) {
    if (!reported) {
      reported = true;
      debug_printf("Ise: parameter %u read past the effect's %u parameters; it reads 0\n", i,
                   bindings != nullptr && bindings->description != nullptr ? bindings->description->size() : 0u);
    }
    return 0.0f;
  }
  return bindings->description->parameters[i]->Evaluate(*bindings->holders.data[i]);
}

namespace {

// The trail's parameter block: built once, destroyed at exit in reverse.
struct trail_parameters {
  ColorParameter colours[8] = {
      {"Emission Color R", 0, 255, 255}, {"Emission Color G", 0, 255, 255}, {"Emission Color B", 0, 255, 255},
      {"Emission Color A", 0, 255, 255}, {"Tint Color R", 0, 255, 255},     {"Tint Color G", 0, 255, 255},
      {"Tint Color B", 0, 255, 255},     {"Tint Color A", 0, 255, 255}};
  Parameter tex_u1{"Tex U1", 0};
  Parameter tex_v1{"Tex V1", 0};
  Parameter scale_s{"ScaleS", 1};
  Parameter scale_t{"ScaleT", 1};
  ParameterDescription description;

  trail_parameters() {
    uint32_t i = 0;
    // Registration order fixes the indices: colours take 0 to 7, the next two 8 and 9, and scale_s
    // lands on 10, which trail_parameter_scale_s relies on.
    for (ColorParameter& c : colours) AddParameter(description, i++, &c);
    AddParameter(description, i++, &tex_u1);
    AddParameter(description, i++, &tex_v1);
    AddParameter(description, i++, &scale_s);
    AddParameter(description, i++, &scale_t);
  }
};

}  // namespace

const ParameterDescription& TrailParameterDescription() {
  static trail_parameters block;
  return block.description;
}

const ParameterDescription& EmptyParameterDescription() {
  // Its size is 0, so evaluating any index against it reads 0.
  static ParameterDescription none;
  return none;
}

}  // namespace Ise
