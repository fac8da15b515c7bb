#pragma once
// The time axes that effect curves read, and the named collection in which an
// effect keeps its axes by name. Curves keep no time of their own: a bound
// interpolator reads its axis's current value.

#include <cstddef>
#include <cstdint>

#include "resources/classes/mash_class_glue.h"
#include "resources/mash/mash_avl_map.h"
#include "resources/mash/mash_ptr_vector.h"

namespace Ise {

class Axis : public mash_virtual_base {
  MASH_CLASS(Axis, "Axis", mash_virtual_base)

 public:
  Axis() {}

  // The base answers as an axis fixed at 0; every registered axis is one of
  // the two kinds below (the base is never built from data).
  virtual float GetValue() const { return 0.0f; }
  virtual void SetTime(float t) { SetValue(ToLocal(t)); }
  virtual float GetTime() const { return ToOuter(GetValue()); }
  virtual float ToLocal(float t) const { return t; }
  virtual float ToOuter(float u) const { return u; }
  virtual void SetValue(float) {}

  uint32_t name;  // 4: string_hash of the axis name
};
static_assert(sizeof(Axis) == 8);

// An axis over [start, end] of the outer time, 0 at start and 1 at end. The
// value is not limited to that range.
class ClampedAxis : public Axis {
  MASH_CLASS(ClampedAxis, "ClampedAxis", Axis)

 public:
  ClampedAxis() {}
  // A run-time axis of that name over [start, end], value 0.
  ClampedAxis(uint32_t axis_name, float start, float end);

  float GetValue() const override { return value; }
  void SetValue(float u) override { value = u; }
  float ToLocal(float t) const override;
  float ToOuter(float u) const override;
  // Length and its inverse follow; the value stays.
  void SetRange(float range_start, float range_end);

  float start;           // 8
  float end;             // 12
  float value;           // 16
  float length;          // 20
  float inverse_length;  // 24
};
static_assert(sizeof(ClampedAxis) == 28);
static_assert(offsetof(ClampedAxis, value) == 16);

// An axis whose value is the outer time itself; the manager's world clock.
class InfiniteAxis : public Axis {
  MASH_CLASS(InfiniteAxis, "InfiniteAxis", Axis)

 public:
  InfiniteAxis() {}
  explicit InfiniteAxis(uint32_t axis_name);

  void post_unmash() override { value = 0.0f; }
  float GetValue() const override { return value; }
  void SetValue(float u) override { value = u; }
  float ToLocal(float t) const override { return t; }
  float ToOuter(float u) const override { return u; }

  float value;  // 8
};
static_assert(sizeof(InfiniteAxis) == 12);

// An effect's objects by name: the objects in registration order, and an
// index by name in which a name keeps the object registered first. The
// collection does not own what it holds.
struct NamedCollection {
  mash_ptr_vector<mash_virtual_base> objects;  // 0
  mash_avl_map index;                          // 20

  // An empty run-time collection over unset bytes.
  void init();
  // The stored form: the object vector, then the index's nodes (each with its
  // entry, whose object is found again by name among the objects).
  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_unmash_objects() { objects.post_unmash_elements(); }
  // Frees what the collection allocated; leaves it empty.
  void release();
};
static_assert(sizeof(NamedCollection) == 36);

void RegisterAxis(NamedCollection& collection, Axis* axis);
// Null for an unknown name or an empty collection.
Axis* FindAxis(const NamedCollection& collection, uint32_t name);

}  // namespace Ise
