#include "render/entity_draw/actors/clone_draw.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "core/memory/heap.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/conglomerate/conglomerate_clone.h"
#include "entity/scene_entity_container.h"
#include "entity/handles/entity_id.h"
#include "entity/entity_image.h"
#include "entity/model/services/game_state.h"
#include "fixtures/entities/conglomerate_image_writer.h"
#include "render/entity_draw/entity_draw_test_support.h"
#include "render/render_game_services.h"

namespace {

using namespace entity_draw_test;

constexpr uint32_t clone_template = 0x7E3B;

fixture_buffer* g_clone_template = nullptr;
world_entity_list* g_clone_world = nullptr;
bool g_zoom_map = false;

// The source: three actor members, at (0, 0, 0), (0, 2, 0) and (1, 0, 0);
// the third is hidden.
std::vector<uint8_t> clone_template_image() {
  conglomerate_image_contents c;
  c.base.id = clone_template;
  const float heights[3][3] = {{0, 0, 0}, {0, 2, 0}, {1, 0, 0}};
  for (uint32_t i = 0; i < 3; ++i) {
    conglomerate_image_member m;
    m.contents.id = 100 + i;
    m.contents.class_name = "actor";
    m.contents.actor_tail = true;
    m.contents.flags = i == 2 ? drawable & ~entity_base::flag_visible : drawable;
    m.local_index = static_cast<uint16_t>(i);
    c.members.push_back(m);
    c.member_world.push_back(image_matrix_at(heights[i][0], heights[i][1], heights[i][2]));
    c.member_local.push_back(image_matrix_at(heights[i][0], heights[i][1], heights[i][2]));
  }
  c.has_parents = true;
  c.parents = {255, 255, 255};
  return conglomerate_image_write(c);
}

class CloneDraw : public draw_fixture {
 protected:
  void SetUp() override {
    draw_fixture::SetUp();
    template_ = std::make_unique<fixture_buffer>(clone_template_image());
    g_clone_template = template_.get();
    g_clone_world = &list_;
    g_zoom_map = false;
    entity_world_services s = entity_test::world_services();
    s.find_entity_template = [](uint32_t name, uint8_t** image, uint32_t* size, void** slot) {
      if (name != clone_template) return false;
      *image = &(*g_clone_template)[0];
      *size = g_clone_template->size();
      *slot = nullptr;
      return true;
    };
    world_.emplace(entity_world, s);
    scene_entity_world_services w = {};
    scene_world_.emplace(scene_entity_world, w);
    world_record_.emplace(game_state_record{.world_entities = g_clone_world});
    render_game_services zoom = render_game();
    zoom.zoom_map_open = [] { return g_zoom_map; };
    zoom_.emplace(render_game, zoom);
  }
  void TearDown() override {
    for (conglomerate_clone* c : loaded_) c->release_members();
    zoom_.reset();
    world_record_.reset();
    scene_world_.reset();
    world_.reset();
    draw_fixture::TearDown();
  }

  // A clone at (10, 0, 0). The pack that would give the source's actors
  // their meshes is stood in for: the meshes are set and the record's
  // drawables are the members the source's set-up keeps with meshes (the
  // visible ones), as it keeps them.
  conglomerate_clone* load(bool dynamic, std::vector<uint32_t> colors = {}) {
    clone_image_contents c;
    c.base.id = 0x52;
    c.base.flags = drawable;
    c.base.position[0] = 10;
    c.dynamic = dynamic;
    c.template_name = clone_template;
    c.member_colors = std::move(colors);
    images_.push_back(std::make_unique<fixture_buffer>(clone_image_write(c)));
    fixture_buffer& b = *images_.back();
    entity_base* e = create_entity_from_image(0, &b[0], b.size(), nullptr, nullptr, 0);
    if (e == nullptr || !e->is_conglomerate_clone()) {
      ADD_FAILURE() << "the clone did not load";
      return nullptr;
    }
    auto* clone = static_cast<conglomerate_clone*>(e);
    loaded_.push_back(clone);
    conglomerate* source = clone->source();
    if (source == nullptr || clone->record->drawable_count != 0) {
      ADD_FAILURE() << "source " << source << " drawables " << clone->record->drawable_count;
      return nullptr;
    }
    clone->record->drawables = static_cast<entity_base**>(heap_alloc(2 * sizeof(entity_base*)));
    for (uint32_t i = 0; i < 3; ++i) static_cast<actor*>(source->members.data[i])->mesh = &mesh_;
    clone->record->drawables[0] = source->members.data[0];
    clone->record->drawables[1] = source->members.data[1];
    clone->record->drawable_count = 2;
    clone->build_lists();
    return clone;
  }

  std::unique_ptr<fixture_buffer> template_;
  std::vector<std::unique_ptr<fixture_buffer>> images_;
  std::vector<conglomerate_clone*> loaded_;
  world_entity_list list_;
  std::optional<scoped_install<entity_world_services>> world_;
  std::optional<scoped_install<scene_entity_world_services>> scene_world_;
  std::optional<scoped_game_state> world_record_;  // the world list of the tests
  std::optional<scoped_install<render_game_services>> zoom_;
  nglMesh mesh_ = make_mesh("member");
};

TEST_F(CloneDraw, APlainCloneDrawsItsSourcesDrawablesAtItsOwnTransformUntintedButNotUnderTheZoomMap) {
  conglomerate_clone* clone = load(false);
  ASSERT_NE(clone, nullptr);
  clone->render(1.0f);
  ASSERT_EQ(meshes().size(), 2u);
  EXPECT_EQ(meshes()[0].mesh, &mesh_);
  // The member's place in the source, moved by the clone's.
  EXPECT_FLOAT_EQ(meshes()[0].transform.m[3][0], 10.0f);
  EXPECT_FLOAT_EQ(meshes()[1].transform.m[3][0], 10.0f);
  EXPECT_FLOAT_EQ(meshes()[1].transform.m[3][1], 2.0f);
  EXPECT_FALSE(has_param(meshes()[0], mesh_param.tint));
  EXPECT_TRUE(has_param(meshes()[0], mesh_param.seed));
  ngl_reset_frame();
  g_zoom_map = true;
  clone->render(1.0f);
  EXPECT_TRUE(meshes().empty());
  // Nothing at a fade of 0, nor once the source is gone.
  g_zoom_map = false;
  clone->render(0.0f);
  EXPECT_TRUE(meshes().empty());
  const uint32_t source = clone->record->source;
  clone->record->source = 0;
  clone->render(1.0f);
  EXPECT_TRUE(meshes().empty());
  clone->record->source = source;
}

// The dynamic clone draws its own list with each member's colour as a tint,
// a white opaque one with none, and still draws under the zoom map.
TEST_F(CloneDraw, ADynamicCloneTintsEachMemberByItsSlotsColour) {
  auto* clone = static_cast<dynamic_conglomerate_clone*>(load(true, {0, 0, 0}));
  ASSERT_NE(clone, nullptr);
  conglomerate* source = clone->source();
  clone->set_member_color(source->members.data[1], 0x80FF8000u);
  clone->set_member_color(source->members.data[0], 0xFFFFFFFFu);
  g_zoom_map = true;
  clone->render(1.0f);
  ASSERT_EQ(meshes().size(), 2u);
  EXPECT_FALSE(has_param(meshes()[0], mesh_param.tint));
  const float* tint = param_floats(meshes()[1], mesh_param.tint);
  ASSERT_NE(tint, nullptr);
  EXPECT_FLOAT_EQ(tint[0], 1.0f);
  EXPECT_FLOAT_EQ(tint[1], 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(tint[2], 0.0f);
  EXPECT_FLOAT_EQ(tint[3], 128.0f / 255.0f);
  // A member taken off the list is no longer drawn.
  ngl_reset_frame();
  clone->set_member_drawn(source->members.data[0], false);
  clone->render(1.0f);
  ASSERT_EQ(meshes().size(), 1u);
  EXPECT_FLOAT_EQ(meshes()[0].transform.m[3][1], 2.0f);
  // A half faded member gets a tint even in white.
  ngl_reset_frame();
  clone->set_member_color(source->members.data[1], 0xFFFFFFFFu);
  clone->render(0.5f);
  ASSERT_EQ(meshes().size(), 1u);
  const float* faded = param_floats(meshes()[0], mesh_param.tint);
  ASSERT_NE(faded, nullptr);
  EXPECT_FLOAT_EQ(faded[3], 0.5f);
}

// The density roll of a member: (1, 0, 0) with a factor of 0.1 rolls 52683
// (the bytes of 0.1f read the other way round); a factor of 1 there rolls 0.
TEST_F(CloneDraw, TheDensityRollKeepsAMemberWhoseRollDoesNotPassItsChance) {
  entity clone(string_hash("clone"), 0), member(string_hash("member"), 0);
  matrix4x4 place = at(1, 0, 0);
  matrix4x4 origin = at(0, 0, 0);
  clone.world_po = &origin;
  member.world_po = &place;
  struct row {
    uint16_t chance;
    float density;
    bool kept;
  };
  const row rows[] = {{0xFFFF, 0.1f, true}, {52683, 0.1f, true}, {52682, 0.1f, false},
                      {0, 0.1f, false},     {0, 1.0f, true}};
  for (const row& r : rows) {
    member.spawn_chance = r.chance;
    EXPECT_EQ(conglomerate_clone_density_keeps(&clone, &member, r.density), r.kept) << r.chance << " " << r.density;
  }
  // The clone's own place counts: a clone at (2, 0, 0) puts the member at
  // (3, 0, 0), which rolls 26469.
  matrix4x4 moved = at(2, 0, 0);
  clone.world_po = &moved;
  member.spawn_chance = 26469;
  EXPECT_TRUE(conglomerate_clone_density_keeps(&clone, &member, 0.1f));
  member.spawn_chance = 26468;
  EXPECT_FALSE(conglomerate_clone_density_keeps(&clone, &member, 0.1f));
  clone.world_po = nullptr;
  member.world_po = nullptr;
}

}  // namespace
