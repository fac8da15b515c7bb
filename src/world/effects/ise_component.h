#pragma once
// The value trees of effect parameters: components evaluated over named
// axes, and composites that combine the components they hold.
//
// TODO(effects): the rest of the tree: Evaluate and the other component
// operations, the axes, constants, interpolators, the adder and averager
// composites, loading their library records and cloning them. What is here
// is the composite's child-list accessor that other code asks for.

#include <cstddef>
#include <cstdint>

#include "resources/classes/mash_class_glue.h"
#include "resources/mash/mash_ptr_vector.h"

namespace Ise {

class Composite;

class Component : public mash_virtual_base {
  MASH_CLASS_GLUE(Component, "Component", mash_virtual_base)

 public:
  Component() {}
  explicit Component(mash_in_place_t t) : mash_virtual_base(t) {}

  // The holder of this component's child list: null for a component that
  // holds none.
  virtual Composite* Children() { return nullptr; }

  Component* owner;  // 4: the composite holding this one, null at the top
  uint32_t name;     // 8: string_hash of the component's name
  uint8_t flag;      // 12
  uint8_t pad_13[3];
};
static_assert(sizeof(Component) == 16);

class Composite : public Component {
  MASH_CLASS_GLUE(Composite, "Composite", Component)

 public:
  Composite() {}
  explicit Composite(mash_in_place_t t) : Component(t) {}

  // A composite is the holder of its own child list.
  Composite* Children() override { return this; }

  mash_ptr_vector<Component> children;  // 16
};
static_assert(sizeof(Composite) == 36);
static_assert(offsetof(Composite, children) == 16);

}  // namespace Ise
