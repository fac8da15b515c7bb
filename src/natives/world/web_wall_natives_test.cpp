/*
 * Runs the web-wall natives on a freshly made wall and checks both the words they push and the
 * wall's own fields. The global probe is swapped for one that reports a hit at its far end, so
 * firing does not depend on world geometry. The helpers turn pushed words back into floats, and
 * fire uses one fixed web so that the tests differ only in receiver and wall state.
 */
#include "natives/world/web_wall_natives.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "entity/model/entity_test_support.h"
#include "natives/native_call_test_support.h"
#include "world/objects/web_wall.h"

namespace {

bool probe_hits(const vector3d&, const vector3d& to, vector3d* hit) {
  *hit = to;
  return true;
}

class WebWallNatives : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    g_web_wall_probe = probe_hits;
    made = std::make_unique<web_wall>(string_hash("wall"), 0u);
  }
  void TearDown() override {
    made.reset();
    // The probe is a global, so leaving the replacement in place would change later tests in the
    // same process.
    g_web_wall_probe = web_wall_probe_world;
    world_fixture::TearDown();
  }
  std::vector<uint32_t> call(const char* name, std::initializer_list<uint32_t> args) {
    return call_listed_native(web_wall_natives(), name, args);
  }
  float num(const char* name, std::initializer_list<uint32_t> args) {
    const std::vector<uint32_t> out = call(name, args);
    // The flag natives answer 0 or 1, so -1 shows that a native pushed no word or more than one,
    // and fails either expectation.
    return out.size() == 1 ? word_float(out[0]) : -1.0f;
  }
  // A web in the x-z plane around (10, 0, 5).
  float fire(uint32_t receiver) {
    // Fifteen words: the handle, the centre (10, 0, 5), the frame vectors (1, 0, 0), (0, 0, 1) and
    // (0, 1, 0), then distance 3 and probe length 2.
    return num("slf__web_wall__fire__vector3d__vector3d__vector3d__vector3d__num__num__t",
               {receiver, float_word(10), float_word(0), float_word(5), float_word(1), float_word(0), float_word(0),
                float_word(0), float_word(0), float_word(1), float_word(0), float_word(1), float_word(0), float_word(3),
                float_word(2)});
  }
  std::vector<float> build_point(uint32_t receiver) {
    std::vector<float> out;
    for (uint32_t w : call("slf__web_wall__get_build_point__t", {receiver})) out.push_back(word_float(w));
    return out;
  }
  std::unique_ptr<web_wall> made;
  web_wall& wall() { return *made; }
};

// A wall still building (64 strands or fewer) is not fired again; once
// finished it is rebuilt.
TEST_F(WebWallNatives, FiringBuildsTheWallAndIsRefusedWhileItBuilds) {
  EXPECT_EQ(fire(wall().handle), 1.0f);
  EXPECT_EQ(num("slf__web_wall__is_active__t", {wall().handle}), 1.0f);
  EXPECT_EQ(num("slf__web_wall__is_building__t", {wall().handle}), 1.0f);
  EXPECT_EQ(build_point(wall().handle), (std::vector<float>{10, 0, 5}));
  // Tries an early step and the full strand count. An unchanged build_step shows that the refused
  // shot did not restart the build.
  for (int32_t step : {1, web_wall_spiral_count}) {
    wall().build_step = step;
    EXPECT_EQ(fire(wall().handle), 0.0f) << step;
    EXPECT_EQ(wall().build_step, step);
  }
  // The step still equals web_wall_spiral_count here, so the query already answers no although
  // firing was just refused at that same step. The two use different limits, and a script cannot
  // take this answer as leave to fire.
  EXPECT_EQ(num("slf__web_wall__is_building__t", {wall().handle}), 0.0f);
  wall().build_step = web_wall_finished_step;
  EXPECT_EQ(fire(wall().handle), 1.0f);
  // Back at 0 from the finished step, so the accepted shot started a new build.
  EXPECT_EQ(wall().build_step, 0);
  EXPECT_TRUE(call("slf__web_wall__clear__t", {wall().handle}).empty());
  EXPECT_EQ(num("slf__web_wall__is_active__t", {wall().handle}), 0.0f);
  EXPECT_EQ(build_point(wall().handle), (std::vector<float>{10, 0, 5}));  // kept by the clear
}

TEST_F(WebWallNatives, TheMaterialIsTheFileNameWithoutFoldersOrExtension) {
  const struct {
    const char* given;
    const char* stored;
  } rows[] = {
      {"textures\\webs/wall_web.dds", "wall_web"},
      {"plain", "plain"},
      {"a/b\\c", "c"},
      {"", ""},
  };
  for (const auto& r : rows) {
    EXPECT_TRUE(call("slf__web_wall__set_material__str__t", {wall().handle, text_word(r.given)}).empty());
    // In the first row the last separator is the forward slash, which leaves wall_web.dds, and
    // cutting at the dot leaves wall_web.
    EXPECT_STREQ(wall().material_name, r.stored) << r.given;
  }
  const std::string longer(300, 'm');
  call("slf__web_wall__set_material__str__t", {wall().handle, text_word(longer.c_str())});
  // Of 300 characters the wall keeps the first 255. Comparing whole strings also shows that the
  // stored text ends there.
  EXPECT_EQ(std::string(wall().material_name), std::string(255, 'm'));
}

// Any other kind behind the handle, or none, is left alone.
TEST_F(WebWallNatives, AHandleOfAnotherKindOrNoneDoesNothing) {
  entity post(string_hash("post"), 0);
  // The post is a live entity, so it passes the handle lookup and is turned away by the kind test;
  // the other two name no entity.
  for (uint32_t receiver : {post.handle, 0x7fffu, 0u}) {
    SCOPED_TRACE(receiver);
    EXPECT_EQ(fire(receiver), 0.0f);
    // The post is a live target here, so the 0 comes from the receiver and not from a missing
    // target.
    EXPECT_EQ(num("slf__web_wall__fire__entity__num__num__t", {receiver, post.handle, float_word(2), float_word(2)}),
              0.0f);
    EXPECT_EQ(num("slf__web_wall__is_active__t", {receiver}), 0.0f);
    EXPECT_EQ(num("slf__web_wall__is_building__t", {receiver}), 0.0f);
    EXPECT_EQ(build_point(receiver), (std::vector<float>{0, 0, 0}));
    EXPECT_TRUE(call("slf__web_wall__set_material__str__t", {receiver, text_word("x")}).empty());
    EXPECT_TRUE(call("slf__web_wall__clear__t", {receiver}).empty());
  }
  // A target that is gone refuses the wall itself.
  EXPECT_EQ(num("slf__web_wall__fire__entity__num__num__t", {wall().handle, 0x7fffu, float_word(2), float_word(2)}),
            0.0f);
  // Checked on the wall itself, since a 0 answer alone would not show that it was left down.
  EXPECT_EQ(wall().active, 0);
}

}  // namespace
