/*
 * Runs box trigger records through the resource handler, loading and then unloading them, against
 * a live trigger manager. The first test follows one good record from its image to a named trigger
 * that detects the hero, then checks that unloading leaves no trace of it. The second loads
 * damaged records and checks that their triggers still have a finite radius, detect points and get
 * filed. In both, the handler's begin_pass comes before process_entry, with 0 for loading and 1
 * for unloading.
 */
#include "world/objects/triggers/box_trigger_info.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "fixtures/city/box_trigger_info_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "resources/mash/mash_info.h"
#include "resources/packs/pack_format.h"
#include "world/objects/triggers/trigger_test_support.h"

namespace {

using namespace trigger_test;
using BoxTriggerInfos = fixture;

TEST_F(BoxTriggerInfos, LoadingMakesTheNamedBoxTriggerAndUnloadingDeletesIt) {
  box_trigger_info_desc desc;
  desc.trigger_name = "bank_vault";
  desc.position[0] = 40;
  desc.position[1] = 2;
  desc.position[2] = -8;
  desc.box[0][0] = 3;  // half sizes 3 x 2 x 1
  desc.box[0][1] = 0;
  desc.box[0][2] = 0;
  desc.box[1][1] = 2;
  desc.box[2][2] = 1;
  loaded_resource vault(box_trigger_info_image(desc), box_trigger_info_resource_type, "VAULT_TRIGGER");
  resource_entry& entry = vault.entry;

  box_trigger_resource_handler handler(nullptr, box_trigger_info_resource_type);
  handler.begin_pass(0);
  EXPECT_EQ(handler.process_entry(0, &entry, nullptr), 0u);
  auto* info = static_cast<box_trigger_info*>(entry.object);
  EXPECT_EQ(info->name, entry.name);
  EXPECT_STREQ(info->trigger_name.c_str(), "bank_vault");
  ASSERT_NE(info->made, nullptr);
  box_trigger* t = info->made;
  EXPECT_EQ(manager().find_trigger(string_hash("bank_vault").value), t);
  EXPECT_FALSE(t->has_owner());
  // The box spans x 37 to 43, y 0 to 4 and z -9 to -7, so this point is 0.1 inside the x face.
  EXPECT_TRUE(t->contains_point(vector3d(42.9f, 2, -8)));
  EXPECT_TRUE(t->contains_point(vector3d(40, 3.9f, -8.9f)));
  // This point is 1.1 from the centre, well within the bounding radius of about 3.74, so it is the
  // z half extent of 1 that rejects it.
  EXPECT_FALSE(t->contains_point(vector3d(40, 2, -9.1f)));

  // Found by the hero on the next frame.
  character hero(vector3d(41, 2, -8), true);
  // Listening starts before the frame runs, so that the ENTER event is logged.
  listen(t);
  frame(&hero);
  EXPECT_EQ(g_events, (std::vector<logged_event>{{"ENTER", t->handle, hero.handle}}));

  // The handle is copied while the trigger is alive, because unloading deletes the object t points
  // to.
  uint32_t handle = t->handle;
  handler.begin_pass(1);
  EXPECT_EQ(handler.process_entry(1, &entry, nullptr), 0u);
  EXPECT_EQ(entity_from_handle(handle), nullptr);
  // The record lives in the loaded image and not in the trigger, so it can still be read after the
  // trigger is deleted.
  EXPECT_EQ(info->made, nullptr);
  EXPECT_FALSE(vault.in_use());
  EXPECT_EQ(manager().find_trigger(string_hash("bank_vault").value), nullptr);
  // The hero was inside when the trigger was deleted, so this shows that the deletion also removed
  // it from the manager's occupied set.
  EXPECT_EQ(manager().occupied.count, 0u);
}

// Damaged records load into working triggers: a flat box holds only its
// plane (no NaN reaches the filing), a nameless one is reported and still
// detects.
TEST_F(BoxTriggerInfos, DamagedRecordsLoadWithoutNaNAndANamelessOneIsReported) {
  // Each row names one kind of damage, a point 1 above the plane y = 0, whether the trigger should
  // hold that point, and whether the missing name should be reported.
  struct row {
    box_trigger_info_damage damage;
    vector3d off_plane;      // inside the undamaged box
    bool off_plane_inside;
    bool reported;
  } rows[] = {
      {box_trigger_info_damage::zero_axis, {6, 1, 6}, false, false},
      {box_trigger_info_damage::empty_name, {6, 1, 6}, true, true},
  };
  for (const row& r : rows) {
    // Made before the load, since the report is printed while the entry is processed.
    debug_capture capture;
    loaded_resource res(box_trigger_info_image(damaged_box_trigger_info(r.damage)), box_trigger_info_resource_type,
                        "DAMAGED");
    box_trigger_resource_handler handler(nullptr, box_trigger_info_resource_type);
    handler.begin_pass(0);
    handler.process_entry(0, &res.entry, nullptr);
    auto* info = static_cast<box_trigger_info*>(res.entry.object);
    ASSERT_NE(info->made, nullptr);
    box_trigger* t = info->made;
    EXPECT_TRUE(std::isfinite(t->get_radius()));
    // A flattened axis has a half extent of 0, and the extent test rejects only greater distances,
    // so a point exactly on the plane is still inside.
    EXPECT_TRUE(t->contains_point(vector3d(6, 0, 6)));
    // With the axis flattened, the distance of 1 exceeds the extent of 0; the nameless record
    // keeps its full box and holds the point.
    EXPECT_EQ(t->contains_point(r.off_plane), r.off_plane_inside);
    EXPECT_EQ(capture.contains("no trigger name"), r.reported);
    // Runs the manager's pending filing directly, without a whole frame, so that the index flag
    // can be checked next.
    manager().refile_pending();
    EXPECT_TRUE(t->has_flag(trigger::flag_in_hero_index));
    handler.begin_pass(1);
    handler.process_entry(1, &res.entry, nullptr);
    EXPECT_FALSE(res.in_use());
  }
}

}  // namespace
