// The manipulable-object interface's packed form: what a load keeps, what it
// resets, and the list it joins.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/strings/string_hash.h"
#include "fixtures/interfaces/interface_writer_manip.h"
#include "interfaces/runtime/interface_image_test_support.h"
#include "interfaces/manip/manip_obj_interface.h"

namespace {

namespace l = manip_obj_interface_layout;

using ManipImage = interface_image_test;

// Each run-time word gets a non-zero stale value first, so a field that just happened to be zero
// in the data cannot pass for one the load cleared.
TEST_F(ManipImage, TheTunablesAndSpawnNamesLoadInPlaceAndTheRunTimeWordsAreCleared) {
  manip_obj_interface_desc d;
  d.damage = 40;
  d.damage_kind = 4;
  d.self_damage_kind = 2;
  d.throw_velocity = 22.0f;
  d.impact_speed_threshold = 7.5f;
  d.push_scale = 3.0f;
  d.vertical_push = 4.0f;
  // Throwable is written together with pick-up on purpose: the load has to drop it, and the check
  // further down would prove nothing had the bit been clear in the data.
  d.flags = 0x63 | manip_obj_interface::flag_listed | manip_obj_interface::flag_allow_pickup |
            manip_obj_interface::flag_throwable;
  d.reaction = 3;
  d.throwee = "ragdoll_throwee";
  d.thrower = "hand_prop";
  interface_schema schema = manip_obj_interface_schema(d);
  // Stale words of an object that was flying when the data was made.
  schema.u32(l::set_link + 8, 3)
      .u32(l::holder, 0x1234)
      .u32(l::callbacks, 99)
      .f32(l::ignore_timer, 0.3f)
      .u32(l::target, 0x4321)
      .vec3(l::target_point, 1, 2, 3)
      .u32(l::contacts, 0xDEAD0)
      .u32(l::ai_link, 0xBEEF0)
      .u32(l::lock, 7)
      .i32(l::indicator_id, 5)
      .u32(l::rigid_body, 0xF00D0)
      .f32(l::mass, 80.0f)
      .u32(interface_image_layout::owner, 0x5678);
  loaded_interface_image<manip_obj_interface> image(schema.image(), l::align);
  manip_obj_interface* m = image.object;
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->owner, nullptr);
  EXPECT_EQ(m->constructed, 0);
  EXPECT_EQ(m->damage, 40);
  EXPECT_EQ(m->damage_kind, 4);
  EXPECT_EQ(m->self_damage_kind, 2);
  EXPECT_EQ(m->throw_velocity, 22.0f);
  EXPECT_EQ(m->impact_speed_threshold, 7.5f);
  EXPECT_EQ(m->push_scale, 3.0f);
  EXPECT_EQ(m->vertical_push, 4.0f);
  EXPECT_EQ(m->reaction, 3);
  // The data is described with text names, but the object keeps only their hashes, so the
  // comparison is between hash values.
  EXPECT_EQ(m->throwee_name, string_hash("ragdoll_throwee").value);
  EXPECT_EQ(m->thrower_name, string_hash("hand_prop").value);
  // Pick-up allowed: not throwable by the find functions.
  EXPECT_EQ(m->manip_flags & manip_obj_interface::flag_throwable, 0u);

  // Byte offset 8 in the link is its third 32-bit word, so the 3 written above is read back here
  // as index 2.
  EXPECT_EQ(m->set_link[2], 0u);
  EXPECT_FALSE(m->is_thrown());
  EXPECT_EQ(m->holder, 0u);
  EXPECT_EQ(m->callbacks[0].callback_id, 0u);
  EXPECT_EQ(m->ignore_timer, 0.0f);
  EXPECT_EQ(m->target, 0u);
  EXPECT_EQ(m->target_point.x, 0.0f);
  EXPECT_EQ(m->contacts, nullptr);
  EXPECT_EQ(m->ai_link, nullptr);
  EXPECT_EQ(m->lock.owner, 0u);
  // Not every reset goes to zero: the indicator id returns to -1 and, below, the mass returns to
  // 1.0, replacing the 5 and the 80 in the data.
  EXPECT_EQ(m->indicator_id, -1);
  EXPECT_EQ(m->rigid_body, nullptr);
  EXPECT_EQ(m->mass, 1.0f);

  // Flag bit 2: a loaded object joins the flagged list, and leaves it when
  // released.
  const auto& flagged = manip_flagged_list();
  EXPECT_NE(std::find(flagged.begin(), flagged.end(), m), flagged.end());
  // Expecting an empty list, not just one without m, also shows that the load added no second
  // entry.
  m->release_members();
  EXPECT_TRUE(manip_flagged_list().empty());
  // The members are already released by hand, so the image is left with no object to act on.
  image.object = nullptr;
}

}  // namespace
