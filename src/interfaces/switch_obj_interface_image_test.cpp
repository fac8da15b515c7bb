// The switch interface's packed form: a loaded switch starts off and unused
// whatever was saved, and stands in the registry while it is loaded.
#include <gtest/gtest.h>

#include "fixtures/interfaces/interface_writer_manip.h"
#include "interfaces/runtime/interface_image_test_support.h"
#include "interfaces/switch_obj_interface.h"

namespace {

namespace sl = switch_obj_interface_layout;

using SwitchImage = interface_image_test;

// State, links and last user are saved as nonzero, so the zeros read back show that loading
// cleared them.
TEST_F(SwitchImage, ASwitchLoadsOffAndUnusedAndJoinsTheRegistry) {
  switch_obj_interface_desc d;
  d.flick_animation = "";
  d.state = 1;
  d.radius_mod = 6.0f;
  d.flags = 0x2D;
  interface_schema schema = switch_obj_interface_schema(d);
  schema.u32(sl::ai_link, 0xABC0).u32(sl::words, 5).u32(sl::words + 4, 6).u32(sl::last_user, 0x777);
  // Compared against a starting count, so switches already alive do not upset the test.
  const size_t before = switch_obj_registry().size();
  {
    // The inner block ends the image's life, which must take the switch out of the registry before
    // the last check.
    loaded_interface_image<switch_obj_interface> image(schema.image());
    switch_obj_interface* s = image.object;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->flick_animation, 0u) << "no animation: the hero uses it at once";
    EXPECT_EQ(s->radius_mod, 6.0f);
    EXPECT_EQ(s->state, 0);
    EXPECT_EQ(s->last_user, 0u);
    // 0x2D is 0x20 + 0x08 + 0x04 + 0x01; only the used mark 0x01 goes, so a spent single-use
    // switch is usable again after loading.
    EXPECT_EQ(s->switch_flags, 0x2Cu);
    EXPECT_EQ(s->ai_link, nullptr);
    EXPECT_EQ(s->words_16[0] | s->words_16[1], 0u);
    ASSERT_EQ(switch_obj_registry().size(), before + 1);
    EXPECT_EQ(switch_obj_registry().back(), s);
  }
  EXPECT_EQ(switch_obj_registry().size(), before);
}

}  // namespace
