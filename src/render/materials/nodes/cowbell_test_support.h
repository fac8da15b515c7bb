// Tests of the material animation nodes: a node tree written by the
// cowbell_writer, loaded in place as a pack would load it.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "fixtures/packs/byte_writer.h"
#include "render/materials/cowbell_phat.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_object.h"

// The image stays alive with the root it holds; root is null when the image
// fails to load.
template <class T>
struct cowbell_loaded {
  fixture_buffer bytes;
  T* root;
  explicit cowbell_loaded(std::vector<uint8_t> image) : bytes(std::move(image)) {
    bind_material_animation_mash_classes();
    register_mash_classes();
    root = mash_fixup_resource<T>(bytes.data(), bytes.size());
  }
};
