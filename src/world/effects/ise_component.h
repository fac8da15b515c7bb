#pragma once
// Curves: the trees of components that animate an effect's numbers. A curve
// yields one float when evaluated; interpolators map the value of a named
// time axis to a number and composites combine the numbers of their
// children. Library records are loaded in place and never evaluated; a live
// effect evaluates clones of them, bound to its own axes by name.
//
// Arithmetic is done in double precision and rounded to single precision
// wherever a value is stored, so results match the data's authoring tools
// bit for bit.

#include <cstddef>
#include <cstdint>
#include <set>

#include "resources/classes/mash_class_glue.h"
#include "resources/mash/mash_ptr_vector.h"
#include "resources/mash/mash_vector.h"
#include "world/effects/ise_axis.h"

namespace Ise {

class Composite;
class Component;

// Components ordered by name; one per name.
struct ComponentNameLess {
  bool operator()(const Component* a, const Component* b) const;
};
using ComponentSet = std::set<Component*, ComponentNameLess>;

class Component : public mash_virtual_base {
  MASH_CLASS_GLUE(Component, "Component", mash_virtual_base)

 public:
  Component() {}
  explicit Component(mash_in_place_t t) : mash_virtual_base(t) {}

  // The base yields 0: every curve of the data is one of the kinds below.
  virtual float Evaluate() { return 0.0f; }
  // The holder of this component's child list: null for a component that
  // holds none.
  virtual Composite* Children() { return nullptr; }
  virtual Component* GetOwner() const { return owner; }
  virtual void SetFlag(bool value) { flag = value ? 1 : 0; }
  // Finds the component's input axis in the collection.
  virtual void Bind(const NamedCollection&) {}
  virtual void SetName(const char* text);
  virtual void SetName(uint32_t hash) { name = hash; }
  virtual uint32_t GetName() const { return name; }
  virtual const char* GetTypeName() const { return "component"; }
  virtual void CollectNamed(ComponentSet&) {}
  virtual void SetOwner(Component* new_owner) { owner = new_owner; }
  // A heap copy for a live effect (owner null, flag false); null when the
  // heap has no room.
  virtual Component* Clone() const { return nullptr; }

  Component* owner;  // 4: the composite holding this one, null at the top
  uint32_t name;     // 8: string_hash of the component's name
  uint8_t flag;      // 12: carried and propagated, read by nothing
  uint8_t pad_13[3];

 protected:
  // The common part of a clone.
  void clone_base_into(Component& copy) const;
};
static_assert(sizeof(Component) == 16);

class Constant : public Component {
  MASH_CLASS(Constant, "Constant", Component)

 public:
  Constant() {}
  float Evaluate() override { return value; }
  const char* GetTypeName() const override { return "constant"; }
  Component* Clone() const override;

  float value;  // 16
};
static_assert(sizeof(Constant) == 20);

class Interpolator : public Component {
  MASH_CLASS(Interpolator, "Interpolator", Component)

 public:
  Interpolator() {}

  // Reads the owned axis record behind its presence byte.
  void unmash(mash_info& info, void* owner_object, uint32_t section) override;
  void post_unmash() override;
  void release_members() override;

  // An interpolator whose axis name matched no axis of its effect yields 0.
  float Evaluate() override { return axis != nullptr ? EvaluateOn(*axis) : 0.0f; }
  void Bind(const NamedCollection& collection) override { axis = FindAxis(collection, axis_name); }
  const char* GetTypeName() const override { return "interpolator"; }
  virtual void SetAxisName(uint32_t hash) { axis_name = hash; }
  virtual float EvaluateOn(const Axis&) { return 0.0f; }

  // In a library record null or an owned axis record; in a clone the axis
  // found by name at binding.
  Axis* axis;          // 16
  uint32_t axis_name;  // 20

 protected:
  void clone_interpolator_into(Interpolator& copy) const;
};
static_assert(sizeof(Interpolator) == 24);

class LinearInterpolator : public Interpolator {
  MASH_CLASS(LinearInterpolator, "LinearInterpolator", Interpolator)

 public:
  LinearInterpolator() {}
  float EvaluateOn(const Axis& on) override;
  const char* GetTypeName() const override { return "linear"; }
  Component* Clone() const override;

  float slope;   // 24
  float offset;  // 28
};
static_assert(sizeof(LinearInterpolator) == 32);

class SinOscilator : public Interpolator {
  MASH_CLASS(SinOscilator, "SinOscilator", Interpolator)

 public:
  SinOscilator() {}
  float EvaluateOn(const Axis& on) override;
  const char* GetTypeName() const override { return "sinoscilator"; }
  Component* Clone() const override;

  float amplitude;  // 24
  float frequency;  // 28: radians per axis unit
  float phase;      // 32: radians
  float offset;     // 36
};
static_assert(sizeof(SinOscilator) == 40);

struct Keyframe {
  float time;
  float value;
};
static_assert(sizeof(Keyframe) == 8);

class KeyframeInterpolator : public Interpolator {
  MASH_CLASS(KeyframeInterpolator, "KeyframeInterpolator", Interpolator)

 public:
  KeyframeInterpolator() {}
  void unmash(mash_info& info, void* owner_object, uint32_t section) override;
  void release_members() override;
  float EvaluateOn(const Axis& on) override;
  const char* GetTypeName() const override { return "keyframe"; }
  Component* Clone() const override;

  // Ascending by time; nothing sorts them, the data stores them so.
  mash_vector<Keyframe> keys;  // 24
};
static_assert(sizeof(KeyframeInterpolator) == 40);
static_assert(offsetof(KeyframeInterpolator, keys) == 24);

class Composite : public Component {
  MASH_CLASS_GLUE(Composite, "Composite", Component)

 public:
  Composite() {}
  explicit Composite(mash_in_place_t t) : Component(t) {}

  void unmash(mash_info& info, void* owner_object, uint32_t section) override;
  void post_unmash() override { children.post_unmash_elements(); }
  void release_members() override { children.clear(); }

  // A composite is the holder of its own child list.
  Composite* Children() override { return this; }
  void SetFlag(bool value) override;
  const char* GetTypeName() const override { return "composite"; }
  void CollectNamed(ComponentSet& set) override;

  // Owns its children: clearing releases in-place ones and deletes clones.
  mash_ptr_vector<Component> children;  // 16

 protected:
  // Clones every child into the copy, in order, owned by the copy. False
  // when the heap ran out (the copy holds what was made).
  bool clone_children_into(Composite& copy) const;
  // The children's sum, rounded after each addition.
  float sum_children();
};
static_assert(sizeof(Composite) == 36);
static_assert(offsetof(Composite, children) == 16);

class AdderComposite : public Composite {
  MASH_CLASS(AdderComposite, "AdderComposite", Composite)

 public:
  AdderComposite() {}
  float Evaluate() override { return sum_children(); }
  const char* GetTypeName() const override { return "adder"; }
  Component* Clone() const override;
};
static_assert(sizeof(AdderComposite) == 36);

class AverageComposite : public Composite {
  MASH_CLASS(AverageComposite, "AverageComposite", Composite)

 public:
  AverageComposite() {}
  // Without children the average is 0, not 0 / 0.
  float Evaluate() override;
  const char* GetTypeName() const override { return "averager"; }
  Component* Clone() const override;
};
static_assert(sizeof(AverageComposite) == 36);

}  // namespace Ise
