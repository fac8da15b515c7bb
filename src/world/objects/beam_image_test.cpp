// A beam loaded from a pack image. Apart from the other beam tests: the
// entity model's test world stands in for the regions.
#include "world/objects/beam.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <memory>
#include <vector>

#include "entity/entity_image.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/entities/entity_image_writer.h"
#include "fixtures/packs/byte_writer.h"

namespace {

constexpr uint32_t links_at = offsetof(beam, next);
constexpr uint32_t previous_at = offsetof(beam, previous);
constexpr uint32_t thickness_at = offsetof(beam, thickness);
constexpr uint32_t max_length_at = offsetof(beam, max_length);
constexpr uint32_t material_at = offsetof(beam, material);

class beam_image : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    bind_beam_mash_class();
    world_fixture::SetUp();
  }
  // A packed beam whose link and material words hold the packing program's
  // pointers, which a load must neither follow nor free.
  beam* load(uint32_t id) {
    entity_image_contents base;
    base.class_name = "beam";
    base.object_size = sizeof(beam);
    base.id = id;
    base.object_words = {{links_at, 0xBADC0DE4u},
                         {previous_at, 0xBADC0DE8u},
                         {material_at, 0xBADC0DECu},
                         {thickness_at, std::bit_cast<uint32_t>(0.25f)},
                         {max_length_at, std::bit_cast<uint32_t>(12.0f)}};
    images_.push_back(std::make_unique<fixture_buffer>(entity_image_write(base)));
    fixture_buffer& b = *images_.back();
    entity_base* e = create_entity_from_image(0, &b[0], b.size(), nullptr, nullptr, 0);
    return e != nullptr && e->is_beam() ? static_cast<beam*>(e) : nullptr;
  }
  std::vector<std::unique_ptr<fixture_buffer>> images_;
};

// The registry makes a beam of a packed one: its own values kept, the
// packed pointers dropped, the default material made, and the beam filed
// in its list ahead of the beams loaded before it.
TEST_F(beam_image, a_packed_beam_loads_as_a_beam_with_fresh_links_and_material) {
  beam* first = load(0xB1);
  ASSERT_NE(first, nullptr);
  beam* second = load(0xB2);
  ASSERT_NE(second, nullptr);
  for (beam* b : {first, second}) {
    EXPECT_EQ(b->thickness, 0.25f);
    EXPECT_EQ(b->max_length, 12.0f);
    ASSERT_NE(b->material, nullptr);
    EXPECT_NE(reinterpret_cast<uintptr_t>(b->material), 0xBADC0DECu);
  }
  beam* head = first->is_visible_now() ? beam_visible_list() : beam_hidden_list();
  EXPECT_EQ(head, second);
  EXPECT_EQ(second->next, first);
  EXPECT_EQ(first->previous, second);
  EXPECT_EQ(first->next, nullptr);
  // Released, each leaves its list and frees only the material it made.
  second->release_members();
  EXPECT_EQ(first->is_visible_now() ? beam_visible_list() : beam_hidden_list(), first);
  EXPECT_EQ(first->previous, nullptr);
  first->release_members();
  EXPECT_EQ(first->is_visible_now() ? beam_visible_list() : beam_hidden_list(), nullptr);
}

}  // namespace
