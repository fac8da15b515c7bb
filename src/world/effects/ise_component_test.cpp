/*
 * Checks the curve components and the axes they read. Helpers build zeroed components on the heap,
 * and a small fixture registers one clock axis, binds a curve to it by name and evaluates the
 * curve at a chosen axis value. Curve results are compared as bit patterns, so a change in
 * rounding order fails them. The remaining tests cover axis arithmetic, lookup by hashed name,
 * deep cloning, the set of named children and the child-list accessor.
 */
#include "world/effects/ise_component.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "core/strings/string_hash.h"

namespace {

using Ise::AdderComposite;
using Ise::AverageComposite;
using Ise::ClampedAxis;
using Ise::Component;
using Ise::Constant;
using Ise::InfiniteAxis;
using Ise::KeyframeInterpolator;
using Ise::LinearInterpolator;
using Ise::NamedCollection;
using Ise::SinOscilator;

uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

const uint32_t time_name = compute_string_hash("WorldTime");

// Run-time objects start from zeroed bytes, as the clones of the effect
// system do.
template <class T>
T* make() {
  T* p = new T();
  // The first four bytes are spared because the virtual table pointer sits there with 4-byte
  // pointers. Anything the constructor stored after them is wiped, so callers must set the fields
  // they need afterwards.
  std::memset(reinterpret_cast<uint8_t*>(p) + 4, 0, sizeof(T) - 4);
  return p;
}

Constant* constant(float v) {
  Constant* c = make<Constant>();
  c->value = v;
  return c;
}

LinearInterpolator* linear(float slope, float offset) {
  LinearInterpolator* l = make<LinearInterpolator>();
  l->axis_name = time_name;
  l->slope = slope;
  l->offset = offset;
  return l;
}

KeyframeInterpolator* keyframes(std::vector<Ise::Keyframe> keys) {
  KeyframeInterpolator* k = make<KeyframeInterpolator>();
  k->axis_name = time_name;
  if (!keys.empty()) {
    k->keys.reserve(static_cast<uint32_t>(keys.size()));
    std::memcpy(k->keys.data, keys.data(), keys.size() * sizeof(Ise::Keyframe));
    k->keys.count = static_cast<uint32_t>(keys.size());
  }
  return k;
}

template <class C>
C* composite(std::vector<Component*> children) {
  C* c = make<C>();
  // make() zeroed this flag. The tests hold only the root in a unique_ptr and leave the children
  // to the composite.
  c->children.owns_elements = 1;
  for (Component* child : children) {
    c->children.push_back(child);
    child->SetOwner(c);
  }
  return c;
}

// The axes of one effect: the world clock by name.
struct axes {
  InfiniteAxis clock{time_name};
  NamedCollection collection;
  axes() {
    collection.init();
    Ise::RegisterAxis(collection, &clock);
  }
  ~axes() { collection.release(); }
  float at(Component& c, float u) {
    clock.SetTime(u);
    c.Bind(collection);
    // Binding goes one level down, enough for the flat composites here; an interpolator nested
    // deeper would stay unbound and read 0.
    if (Ise::Composite* list = c.Children())
      for (Component* child : list->children) child->Bind(collection);
    return c.Evaluate();
  }
};

// Each curve on one axis value gives the float the double-then-single
// rounding gives, to the bit; rows with two keys at one time take the first.
TEST(IseComponent, CurvesEvaluateBitExactlyOverTheirAxis) {
  struct row {
    const char* what;
    std::unique_ptr<Component> curve;
    float u;
    uint32_t expected;
  };
  std::vector<row> rows;
  auto add = [&](const char* what, Component* c, float u, float expected) {
    rows.push_back({what, std::unique_ptr<Component>(c), u, bits(expected)});
  };
  auto add_bits = [&](const char* what, Component* c, float u, uint32_t expected) {
    rows.push_back({what, std::unique_ptr<Component>(c), u, expected});
  };
  // Between the keys the value runs linearly: at 0.25 it is 2 + 0.25 * (4 - 2) = 2.5. Outside them
  // it holds the end value, so -1 gives 2 and 3 gives 4.
  for (auto [u, v] : std::vector<std::pair<float, float>>{{-1.0f, 2.0f}, {0.0f, 2.0f}, {0.25f, 2.5f}, {1.0f, 4.0f}, {3.0f, 4.0f}})
    add("keys (0,2) (1,4)", keyframes({{0, 2}, {1, 4}}), u, v);
  add("no keys", keyframes({}), 0.5f, 0.0f);
  add("same time twice", keyframes({{0, 1}, {1, 7}, {1, 9}, {2, 3}}), 1.0f, 7.0f);
  // By hand this is 1.3 - 4.0 * (0.27 / 0.8) = -0.05. The two terms nearly cancel, so intermediate
  // rounding shows in the low bits: the float nearest to -0.05 would be 0xbd4ccccd.
  add_bits("keys rounded once per stored value", keyframes({{0.1f, 1.3f}, {0.9f, -2.7f}}), 0.37f, 0xbd4ccce0u);
  SinOscilator* s = make<SinOscilator>();
  s->axis_name = time_name;
  s->amplitude = 2.0f;
  s->frequency = std::numbers::pi_v<float>;
  s->offset = 1.0f;
  // The phase stays 0 from make(), so this is 1 + 2 * sin(pi * 0.5) = 3.
  add("sine at a quarter turn", s, 0.5f, 3.0f);
  SinOscilator* s2 = make<SinOscilator>();
  s2->axis_name = time_name;
  s2->amplitude = 0.7f;
  s2->frequency = 2.3f;
  s2->phase = 0.1f;
  s2->offset = 0.2f;
  // The phase is added after the frequency is applied: 0.2 + 0.7 * sin(2.3 * 0.37 + 0.1) is about
  // 0.7698.
  add_bits("sine", s2, 0.37f, 0x3f451177u);
  add_bits("linear", linear(1.7f, 0.3f), 0.37f, 0x3f6dd2f2u);
  add("adder", composite<AdderComposite>({constant(1), linear(2, 0)}), 0.25f, 1.5f);
  add("averager", composite<AverageComposite>({constant(1), linear(2, 0)}), 0.25f, 0.75f);
  add_bits("averager of three", composite<AverageComposite>({constant(0.1f), constant(0.2f), constant(0.4f)}), 0,
           0x3e6eeef0u);
  add("adder without children", composite<AdderComposite>({}), 0, 0.0f);
  // With no children the average is 0, not the NaN that dividing 0 by 0 would give.
  add("averager without children", composite<AverageComposite>({}), 0, 0.0f);

  axes a;
  // One clock serves each row, since at() sets the time and binds again. Comparing bits also tells
  // 0 from -0, which a float comparison takes as equal.
  for (row& r : rows) EXPECT_EQ(bits(a.at(*r.curve, r.u)), r.expected) << r.what << " at " << r.u;
}

// An interpolator whose axis name matches no axis of the effect reads 0.
TEST(IseComponent, AnUnboundInterpolatorYieldsZero) {
  axes a;
  std::unique_ptr<LinearInterpolator> l(linear(1, 5));
  // The fixture registers only the world clock, so this name finds nothing. The result is then 0,
  // not the 1 * 1 + 5 = 6 of a bound line.
  l->axis_name = compute_string_hash("Lifetime");
  EXPECT_EQ(a.at(*l, 1.0f), 0.0f);
  EXPECT_EQ(l->axis, nullptr);
}

TEST(IseAxis, ClampedAxisMapsTimeOntoItsRangeBothWays) {
  ClampedAxis axis(compute_string_hash("Lifetime"), 0.0f, 2.0f);
  axis.SetTime(3.0f);
  EXPECT_EQ(axis.GetValue(), 1.5f);
  EXPECT_EQ(axis.GetTime(), 3.0f);
  axis.SetTime(-1.0f);
  EXPECT_EQ(axis.GetValue(), -0.5f);  // not limited to [0, 1]

  ClampedAxis odd(0, 0.3f, 1.1f);
  odd.SetTime(0.77f);
  EXPECT_EQ(bits(odd.GetValue()), 0x3f166666u);
  // SetRange leaves the current value at (0.77 - 0.3) / 0.8 = 0.5875, although the same time over
  // the new range would be 0.27.
  odd.SetRange(0.5f, 1.5f);
  EXPECT_EQ(bits(odd.GetValue()), 0x3f166666u);  // the value stays
  EXPECT_EQ(odd.length, 1.0f);
}

// A range of no length: the inverse is infinite, but the value it gives is
// 0 rather than infinity or NaN.
TEST(IseAxis, AZeroLengthClampedAxisGivesZero) {
  ClampedAxis axis(0, 1.0f, 1.0f);
  EXPECT_TRUE(std::isinf(axis.inverse_length));
  // Times before, at and after the start; multiplied by the infinite inverse they would give minus
  // infinity, NaN and infinity.
  for (float t : {0.0f, 1.0f, 5.0f}) {
    axis.SetTime(t);
    EXPECT_EQ(bits(axis.GetValue()), bits(0.0f)) << t;
  }
}

TEST(IseAxis, AnInfiniteAxisIsTheTimeAndRestartsAtZeroWhenLoaded) {
  InfiniteAxis axis(time_name);
  axis.SetTime(2.5f);
  EXPECT_EQ(axis.GetValue(), 2.5f);
  EXPECT_EQ(axis.GetTime(), 2.5f);
  axis.post_unmash();
  EXPECT_EQ(axis.GetValue(), 0.0f);
}

TEST(IseAxis, TheFirstAxisOfANameWinsAndBothAreKept) {
  NamedCollection c;
  c.init();
  EXPECT_EQ(Ise::FindAxis(c, time_name), nullptr);
  ClampedAxis emission(compute_string_hash("Emission"), 0, 1);
  ClampedAxis lifetime(compute_string_hash("Lifetime"), 0, 1);
  // The name hash ignores case, so this axis collides with the one above and differs from it only
  // in range.
  ClampedAxis lifetime2(compute_string_hash("lifetime"), 0, 2);
  Ise::RegisterAxis(c, &emission);
  Ise::RegisterAxis(c, &lifetime);
  Ise::RegisterAxis(c, &lifetime2);
  EXPECT_EQ(Ise::FindAxis(c, compute_string_hash("LIFETIME")), &lifetime);
  EXPECT_EQ(Ise::FindAxis(c, compute_string_hash("Emission")), &emission);
  EXPECT_EQ(Ise::FindAxis(c, time_name), nullptr);
  EXPECT_EQ(c.objects.count, 3u);
  EXPECT_EQ(c.index.count, 2u);
  c.release();
  EXPECT_EQ(c.objects.count, 0u);
}

// A clone holds clones of the children in order, owned by the new
// composite, with every flag false; the source keeps its own.
TEST(IseComponent, ACloneCopiesTheTreeWithNewOwnersAndClearedFlags) {
  KeyframeInterpolator* keys = keyframes({{0, 2}, {1, 4}});
  keys->SetName("keys");
  std::unique_ptr<AdderComposite> adder(composite<AdderComposite>({constant(1), keys}));
  adder->SetName("sum");
  adder->SetFlag(true);
  EXPECT_EQ(adder->flag, 1);
  for (Component* child : adder->children) EXPECT_EQ(child->flag, 1);

  std::unique_ptr<Component> copy(adder->Clone());
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->GetTypeName(), "adder");
  EXPECT_EQ(copy->GetName(), compute_string_hash("SUM"));
  EXPECT_EQ(copy->flag, 0);
  EXPECT_EQ(copy->GetOwner(), nullptr);
  Ise::Composite* list = copy->Children();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->children.count, 2u);
  EXPECT_EQ(list->children.owns_elements, 1);
  EXPECT_STREQ(list->children[0]->GetTypeName(), "constant");
  EXPECT_STREQ(list->children[1]->GetTypeName(), "keyframe");
  for (Component* child : list->children) {
    EXPECT_EQ(child->GetOwner(), copy.get());
    EXPECT_EQ(child->flag, 0);
    EXPECT_NE(child, adder->children[0]);
    EXPECT_NE(child, adder->children[1]);
  }
  auto* key_copy = static_cast<KeyframeInterpolator*>(list->children[1]);
  EXPECT_NE(key_copy->keys.data, keys->keys.data);
  EXPECT_EQ(key_copy->keys.capacity, 2u);
  // The copied curve is unbound until at() binds it below; the sum is then 1 + 2.5 = 3.5.
  EXPECT_EQ(key_copy->axis, nullptr);
  axes a;
  EXPECT_EQ(a.at(*copy, 0.25f), 3.5f);
}

// The named set orders by name and keeps the first child of a name.
TEST(IseComponent, CollectNamedKeepsOneChildPerNameInNameOrder) {
  Constant* a = constant(1);
  Constant* b = constant(2);
  Constant* b2 = constant(3);
  // Plain numbers as names make the order known: the children come as 20, 10, 10, the set holds
  // 10, 20, and the second 10 is dropped.
  a->SetName(20u);
  b->SetName(10u);
  b2->SetName(10u);
  std::unique_ptr<AdderComposite> adder(composite<AdderComposite>({a, b, b2}));
  Ise::ComponentSet set;
  adder->CollectNamed(set);
  ASSERT_EQ(set.size(), 2u);
  EXPECT_EQ(*set.begin(), b);
  EXPECT_EQ(*std::next(set.begin()), a);
}

// A composite answers itself as the holder of its child list, through the
// component's slot too; a plain component holds no list.
TEST(IseComponent, ACompositeIsItsOwnChildListHolder) {
  // The object is placed in a stack buffer, so it is ended by an explicit destructor call and must
  // never reach delete.
  alignas(Ise::Composite) unsigned char storage[sizeof(Ise::Composite)];
  std::memset(storage, 0, sizeof storage);
  Ise::Composite* composite = new (storage) Ise::Composite();
  Ise::Component* as_component = composite;
  EXPECT_EQ(as_component->Children(), composite);
  EXPECT_TRUE(composite->is_a(Ise::Component::mash_class_hash));
  composite->~Composite();

  alignas(Ise::Component) unsigned char leaf_storage[sizeof(Ise::Component)];
  std::memset(leaf_storage, 0, sizeof leaf_storage);
  Ise::Component* leaf = new (leaf_storage) Ise::Component();
  EXPECT_EQ(leaf->Children(), nullptr);
  leaf->~Component();
}

}  // namespace
