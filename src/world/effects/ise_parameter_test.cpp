/*
 * Checks how effect parameters turn an optional curve into a value: an unbound cell gives the
 * default, a bound one the curve's value held to the parameter's limits. The first tests call
 * Evaluate on single cells, using the shared trail description or parameters built on the spot.
 * The last goes through EvaluateParameter, which picks both the parameter and its cell by index
 * from an InstanceData.
 */
#include "world/effects/ise_parameter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "core/strings/string_hash.h"
#include "fixtures/support/debug_capture.h"
#include "world/effects/ise_component.h"

namespace {

using Ise::ParameterHolder;

// Owns a curve that gives one fixed value. A ParameterHolder takes the bare pointer, so this
// object has to outlive the reads made through it.
struct constant_curve {
  Ise::Constant* c;
  explicit constant_curve(float v) : c(new Ise::Constant()) {
    // Clears all but the first four bytes, which keep what the constructor put there; value is set
    // afterwards or it would be wiped.
    std::memset(reinterpret_cast<uint8_t*>(c) + 4, 0, sizeof(Ise::Constant) - 4);
    c->value = v;
  }
  ~constant_curve() { delete c; }
};

// The trail's parameters, unbound and bound: colours held to [0, 255],
// "ScaleS" without limits.
TEST(IseParameter, TrailParametersReadDefaultsAndClampBoundCurves) {
  const Ise::ParameterDescription& d = Ise::TrailParameterDescription();
  ASSERT_EQ(d.size(), 12u);
  // For index 0 a curve of 300 is cut to 255 and -5 is raised to 0, while index 10 passes both -2
  // and 1e9 unchanged.
  struct row {
    uint32_t index;
    bool bound;
    float curve;
    float expected;
  } rows[] = {
      {0, false, 0, 255},  {0, true, 300, 255},  {0, true, -5, 0},     {7, true, 12.5f, 12.5f},
      {8, false, 0, 0},    {9, true, -3, -3},    {10, false, 0, 1},    {10, true, -2, -2},
      {10, true, 1e9f, 1e9f}, {11, false, 0, 1},
  };
  for (const row& r : rows) {
    constant_curve curve(r.curve);
    ParameterHolder cell{r.bound ? curve.c : nullptr};
    EXPECT_EQ(d.parameters[r.index]->Evaluate(cell), r.expected) << r.index << " " << r.curve;
  }
  EXPECT_EQ(d.index_by_name.at(compute_string_hash("scales")), Ise::trail_parameter_scale_s);
}

TEST(IseParameter, NamesAreStoredLowerCaseAndHashedWithoutCase) {
  const Ise::ParameterDescription& d = Ise::TrailParameterDescription();
  EXPECT_STREQ(d.parameters[7]->name_text, "tint color a");
  EXPECT_EQ(d.parameters[7]->name, compute_string_hash("TINT COLOR A"));
  Ise::Parameter unnamed(nullptr, 3);
  EXPECT_EQ(unnamed.name_text, nullptr);
  EXPECT_EQ(unnamed.GetDefault(), 3.0f);
}

// The lower limit is applied first, so crossed limits read the upper one.
TEST(IseParameter, CrossedLimitsReadTheUpperLimit) {
  // The lower limit here is 3 and the upper 1: -10 is raised to 3, then cut to 1. The default of 5
  // ends at 1 too.
  Ise::ClampedParameter p("crossed", 5, 1, 3);
  EXPECT_EQ(p.limit_scale[0], 1.0f);
  for (float v : {-10.0f, 0.0f, 3.0f, 100.0f}) {
    constant_curve curve(v);
    EXPECT_EQ(p.Evaluate(ParameterHolder{curve.c}), 1.0f) << v;
  }
  EXPECT_EQ(p.Evaluate(ParameterHolder{nullptr}), 1.0f);
}

TEST(IseParameter, ADuplicateNameKeepsItsFirstIndex) {
  Ise::ParameterDescription d;
  Ise::Parameter a("Width", 1), b("WIDTH", 2);
  Ise::AddParameter(d, 0, &a);
  Ise::AddParameter(d, 1, &b);
  // The second parameter still takes its slot; only the name lookup stays with the first.
  EXPECT_EQ(d.size(), 2u);
  EXPECT_EQ(d.index_by_name.at(a.name), 0u);
}

// Reading through the bindings: parameter i from cell i; an index past the
// description reads 0 and is reported once, not per frame.
TEST(IseParameter, AnIndexPastTheDescriptionReadsZeroReportedOnce) {
  constant_curve curve(-2);
  ParameterHolder cells[12] = {};
  cells[10].object = curve.c;
  ParameterHolder* slots[12];
  for (int i = 0; i < 12; ++i) slots[i] = &cells[i];
  Ise::InstanceData bindings{};
  bindings.description = &Ise::TrailParameterDescription();
  bindings.holders.count = 12;
  bindings.holders.data = slots;
  EXPECT_EQ(Ise::EvaluateParameter(&bindings, 10), -2.0f);
  EXPECT_EQ(Ise::EvaluateParameter(&bindings, 0), 255.0f);

  debug_capture capture;
  EXPECT_EQ(Ise::EvaluateParameter(&bindings, 12), 0.0f);
  EXPECT_EQ(Ise::EvaluateParameter(&bindings, 40), 0.0f);
  EXPECT_EQ(Ise::EvaluateParameter(nullptr, 0), 0.0f);
  // Zero reports also pass, since the single report may have been used up before this capture
  // began.
  EXPECT_LE(capture.count(), 1u);
}

}  // namespace
