/*
 * Checks the water box natives on one box built from a written entity image, with the engine's
 * trigger tests replaced by simple height rules. A native call resolves the box from its handle,
 * takes the entity's position or the given point, and asks the box, which asks the fake triggers.
 * The handles passed also include ones of another kind and one with no entity behind it, since the
 * natives must answer neutrally there instead of failing. The fake services have to be in place
 * before the box is created and stay until its members are released.
 */
#include "natives/city/water_box_natives.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "core/strings/string_hash.h"
#include "entity/entity_image.h"
#include "entity/kinds/water_box.h"
#include "entity/model/entity_test_support.h"
#include "entity/scene_entity_container.h"
#include "entity/model/services/entity_trigger_services.h"
#include "fixtures/entities/actor_kind_image_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "natives/native_call_test_support.h"

namespace {

// The fake triggers: the volume (1) holds what lies below 0, the surface (2)
// what lies from 0 to 1; the entity tests hold nothing, so an answer of 1
// can only come from the point tests with the entity's position.
class WaterBoxNatives : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    // A copy of the services the base fixture left in place: the ones not replaced below keep
    // working as before.
    scene_entity_world_services s = scene_entity_world();
    s.make_water_trigger = [](const water_trigger_request& r) { return r.surface ? 2u : 1u; };
    s.trigger_contains_point = [](uint32_t t, const vector3d& p) {
      return (t == 1 && p.y < 0.0f) || (t == 2 && p.y >= 0.0f && p.y <= 1.0f);
    };
    s.trigger_contains_entity = [](uint32_t, entity_base*) { return false; };
    triggers_.emplace(scene_entity_world, s);
    entity_image_contents base;
    // The id is the hash of the name, which is what the find native computes from its string, so
    // the box is found as POOL.
    base.id = string_hash("POOL").value;
    const float a[3] = {4, 0, 0}, b[3] = {0, 20, 0}, c[3] = {0, 0, 4};
    image_ = std::make_unique<fixture_buffer>(water_box_image_write(base, a, b, c));
    box_ = create_entity_from_image(0, image_->data(), image_->size(), nullptr, nullptr, 0);
  }
  // The members are released while the fake triggers are still installed, then the former services
  // come back, and the base fixture goes last. The null check covers a box that failed to load.
  void TearDown() override {
    if (box_ != nullptr) box_->release_members();
    triggers_.reset();
    world_fixture::TearDown();
  }
  float call(const char* name, uint32_t receiver, uint32_t e) {
    const std::vector<uint32_t> out = call_listed_native(water_box_natives(), name, {receiver, e});
    // -1 stands for a call that did not leave one word, apart from the 0 and 1 the contains
    // natives answer.
    return out.size() == 1 ? word_float(out[0]) : -1.0f;
  }
  std::optional<scoped_install<scene_entity_world_services>> triggers_;
  std::unique_ptr<fixture_buffer> image_;
  entity_base* box_ = nullptr;
};

TEST_F(WaterBoxNatives, ContainsAsksTheVolumeAndSurfaceContainsTheSurfaceAtTheEntitysPosition) {
  ASSERT_NE(box_, nullptr);
  ASSERT_TRUE(box_->is_water_box());
  // Height alone decides: -2 is in the volume only, 0.5 in the surface layer only, and 5 in
  // neither, so swapping the two natives would fail on both wet entities.
  entity deep(string_hash("deep"), 0), shallow(string_hash("shallow"), 0), dry(string_hash("dry"), 0);
  deep.set_abs_position(vector3d(0, -2, 0));
  shallow.set_abs_position(vector3d(0, 0.5f, 0));
  dry.set_abs_position(vector3d(0, 5, 0));
  const uint32_t stale = 0x7fff;
  const char* const contains = "slf__water_box__contains__entity__t";
  const char* const surface = "slf__water_box__surface_contains__entity__t";
  const struct {
    const char* name;
    uint32_t receiver, e;
    float expected;
  } rows[] = {
      {contains, box_->handle, deep.handle, 1.0f},      {contains, box_->handle, shallow.handle, 0.0f},
      {contains, box_->handle, dry.handle, 0.0f},       {surface, box_->handle, shallow.handle, 1.0f},
      {surface, box_->handle, deep.handle, 0.0f},       {surface, box_->handle, dry.handle, 0.0f},
      {contains, deep.handle, deep.handle, 0.0f},       // not a water box
      {surface, box_->handle, stale, 0.0f},             // no entity
  };
  for (const auto& r : rows) {
    // The native names repeat across rows, so the row's index is added to tell them apart in a
    // failure.
    SCOPED_TRACE(std::string(r.name) + " " + std::to_string(&r - rows));
    EXPECT_EQ(call(r.name, r.receiver, r.e), r.expected);
  }
}

// Only a water box answers to its name; the members read its height and
// type, move it, and leave anything of another kind alone.
TEST_F(WaterBoxNatives, FindAnswersOnlyWaterBoxesAndTheMembersTestTheKind) {
  ASSERT_NE(box_, nullptr);
  entity post(string_hash("POST"), 0);
  post.set_abs_position(vector3d(1, 2, 3));
  const auto find = [](const char* name) {
    const std::vector<uint32_t> out =
        call_listed_native(water_box_natives(), "slf__find_water_box__str__t", {text_word(name)});
    // 0 is a proper answer here, meaning nothing was found, so a call without a single result
    // needs a different value.
    return out.size() == 1 ? out[0] : 0xFFFFFFFFu;
  };
  EXPECT_EQ(find("POOL"), box_->handle);
  EXPECT_EQ(find("POST"), 0u);  // an entity, but no water box
  EXPECT_EQ(find("NOWHERE"), 0u);
  // The point is 3, 7, 9, with three different numbers, so an answer of 7 can only be its height
  // and not another coordinate.
  const auto height = [](uint32_t receiver) {
    const std::vector<uint32_t> out =
        call_listed_native(water_box_natives(), "slf__water_box__get_water_height__vector3d__t",
                           {receiver, float_word(3), float_word(7), float_word(9)});
    return out.size() == 1 ? word_float(out[0]) : -1.0f;
  };
  EXPECT_EQ(height(0x7fff), 7.0f);       // gone: the point's own height
  EXPECT_EQ(height(post.handle), 7.0f);  // not a water box
  const auto type = [](uint32_t receiver) {
    const std::vector<uint32_t> out =
        call_listed_native(water_box_natives(), "slf__water_box__get_water_type__t", {receiver});
    return out.size() == 1 ? word_float(out[0]) : -1.0f;
  };
  EXPECT_EQ(type(box_->handle), 0.0f);  // no region: type 0
  EXPECT_EQ(type(post.handle), 0.0f);
  const char* const move = "slf__water_box__set_rel_position__vector3d__t";
  // Moving leaves nothing on the stack, for a water box and for another entity alike; a stray word
  // would upset the script's stack.
  EXPECT_TRUE(call_listed_native(water_box_natives(), move, {box_->handle, float_word(5), float_word(6), float_word(7)})
                  .empty());
  EXPECT_TRUE(call_listed_native(water_box_natives(), move, {post.handle, float_word(5), float_word(6), float_word(7)})
                  .empty());
  vector3d at;
  box_->get_abs_position(at);
  EXPECT_EQ(at.x, 5.0f);
  EXPECT_EQ(at.z, 7.0f);
  // The post was placed at x 1 and the refused move asked for 5, so 1 shows it stayed where it
  // was.
  post.get_abs_position(at);
  EXPECT_EQ(at.x, 1.0f);
}

}  // namespace
