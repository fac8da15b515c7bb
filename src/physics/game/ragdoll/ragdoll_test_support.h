#pragma once
// Tests' mannequin: the ragdoll skeleton of tools/fixtures/anim_graphs/ragdoll_mannequin.h
// loaded as a conglomerate (no members), standing at a given position with
// the identity orientation. Load it once the entity world is up (handle
// table and mash classes: entity_test::world_fixture); release() before the
// world goes.

#include <array>
#include <memory>

#include "core/strings/string_hash.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/entity_image.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/entities/conglomerate_image_writer.h"
#include "fixtures/anim_graphs/ragdoll_mannequin.h"

namespace ragdoll_test {

class mannequin {
 public:
  mannequin() = default;
  mannequin(const mannequin&) = delete;
  mannequin& operator=(const mannequin&) = delete;
  ~mannequin() { release(); }

  conglomerate* load(const ragdoll_mannequin_options& options = {}, std::array<float, 3> position = {0, 0, 0},
                     uint32_t id = 0xD011) {
    release();
    image_ = std::make_unique<fixture_buffer>(
        conglomerate_image_write(ragdoll_mannequin_conglomerate(options, id, position)));
    g_ = as_conglomerate(
        create_entity_from_image(0, &(*image_)[0], static_cast<uint32_t>(image_->size()), nullptr, nullptr, 0));
    return g_;
  }

  void release() {
    if (g_ != nullptr) g_->release_members();
    g_ = nullptr;
  }

  conglomerate* get() const { return g_; }
  int16_t index_of(const char* name) const { return g_->find_member_index(compute_string_hash(name)); }
  // The bone's world frame (identity when missing).
  matrix4x4 world_frame(const char* name) const {
    matrix4x4 m;
    if (!g_->get_member_abs_po(index_of(name), m)) m.set_identity();
    return m;
  }

 private:
  std::unique_ptr<fixture_buffer> image_;
  conglomerate* g_ = nullptr;
};

}  // namespace ragdoll_test
