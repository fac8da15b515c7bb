#pragma once
// Tests' biped: a conglomerate loaded from the rig image of
// tools/fixtures/anim_graphs/biped_rig.h, its skeleton bones at their bind placements in a
// standing pose, with the rig's animation library skeleton ("ASKL") as the
// actor's skeleton so that bind positions can be read by bone name.
//
// Load it inside an entity_test::world_fixture (the entity world must be set
// up); release() before the fixture tears the world down.

#include <array>
#include <memory>
#include <string>

#include "anim/nal/nal_data.h"
#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/entity_image.h"
#include "fixtures/anim_graphs/biped_rig.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/entities/conglomerate_image_writer.h"

namespace biped_rig_test {

class biped {
 public:
  biped() = default;
  biped(const biped&) = delete;
  biped& operator=(const biped&) = delete;
  ~biped() { release(); }

  // Loads the rig as a conglomerate at `position` (identity orientation);
  // null when the load failed.
  conglomerate* load(const biped_rig_options& options = {}, std::array<float, 3> position = {0, 0, 0},
                     uint32_t id = 0xB1B01) {
    return load_image(biped_rig_conglomerate(options, id, position), options);
  }
  // The same from contents the test has added to (interfaces, a logic
  // system holder, flags): biped_rig_conglomerate (options, ...) with changes.
  conglomerate* load_image(const conglomerate_image_contents& contents, const biped_rig_options& options = {}) {
    release();
    options_ = options;
    image_ = std::make_unique<fixture_buffer>(conglomerate_image_write(contents));
    skeleton_ = biped_rig_skeleton_image(options);
    g_ = as_conglomerate(
        create_entity_from_image(0, &(*image_)[0], static_cast<uint32_t>(image_->size()), nullptr, nullptr, 0));
    if (g_ != nullptr) g_->skeleton = skeleton_.at<nalSkeleton>(skeleton_.record);
    return g_;
  }

  void release() {
    if (g_ != nullptr) {
      g_->skeleton = nullptr;
      g_->release_members();
    }
    g_ = nullptr;
  }

  conglomerate* get() const { return g_; }
  const nalSkeleton* skeleton() const { return skeleton_.at<nalSkeleton>(skeleton_.record); }

  // The member index of a bone, by name.
  int16_t index_of(const char* name) const { return g_->find_member_index(compute_string_hash(name)); }
  // A bone's world position through the conglomerate (false when missing).
  bool world_position(const char* name, vector3d& out) const {
    return g_->get_member_abs_position(index_of(name), out);
  }
  // Where the rig put the bone, relative to the entity (its bind placement).
  vector3d bind_position(const char* name) const {
    const auto bones = biped_rig_bones(options_);
    const int32_t i = biped_rig_find(bones, name);
    if (i < 0) return {0, 0, 0};
    const auto p = biped_rig_position(bones, i);
    return {p[0], p[1], p[2]};
  }

 private:
  biped_rig_options options_;
  std::unique_ptr<fixture_buffer> image_;
  nal_memory_image skeleton_;
  conglomerate* g_ = nullptr;
};

}  // namespace biped_rig_test
