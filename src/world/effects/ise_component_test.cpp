#include "world/effects/ise_component.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

namespace {

// A composite answers itself as the holder of its child list, through the
// component's slot too; a plain component holds no list.
TEST(IseComponent, ACompositeIsItsOwnChildListHolder) {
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
