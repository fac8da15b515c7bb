#pragma once
// What the interface image tests share: an image loaded where it lies (its
// post-load step run) and kept with its bytes, released when the test lets
// it go; and the fixtures that bind the interface classes first, alone or
// with an entity world for images loaded with their entity.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "entity/model/entity_test_support.h"
#include "fixtures/packs/byte_writer.h"
#include "interfaces/effects/ise_interface.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_object.h"

template <class T>
struct loaded_interface_image {
  explicit loaded_interface_image(const std::vector<uint8_t>& bytes, uint32_t alignment = 4) : buffer(bytes) {
    object = mash_fixup_resource<T>(&buffer[0], static_cast<uint32_t>(buffer.size()), alignment);
  }
  ~loaded_interface_image() {
    if (object != nullptr) object->release_members();
  }
  loaded_interface_image(const loaded_interface_image&) = delete;
  loaded_interface_image& operator=(const loaded_interface_image&) = delete;

  fixture_buffer buffer;
  T* object = nullptr;
};

class interface_image_test : public ::testing::Test {
 protected:
  void SetUp() override {
    bind_interface_mash_classes();
    register_mash_classes();
  }
};

class interface_entity_image_test : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    entity_test::world_fixture::SetUp();
    bind_interface_mash_classes();
    register_mash_classes();
  }
};
