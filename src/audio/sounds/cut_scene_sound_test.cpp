// A cut scene's soundtrack through the one cut-scene response, and the mix
// switch of cut scenes without one, over a fresh stand-in kit.
#include "audio/sounds/cut_scene_sound.h"

#include <gtest/gtest.h>

#include "audio/sound_test_support.h"
#include "wwise/wwise.h"

namespace {

uint32_t h(const char* text) { return compute_string_hash(text); }
// Written out as numbers instead of taken from sound_global_object_first, so a shift of the object
// range fails these tests.
constexpr uint32_t global = 0x10000000, cut_scene = 0x10000003;

class CutSceneSound : public ::testing::Test {
 protected:
  // The ids start at 1 because sound_response::post() takes an id of 0 as an event missing from
  // the index and posts nothing.
  sound_test_index index{{sound_test_entry("event", "cutscene_start", 1), sound_test_entry("event", "cutscene_stop", 2),
                          sound_test_entry("event", "cutscene_comp_on", 3),
                          sound_test_entry("event", "cutscene_comp_off", 4), sound_test_entry("event", "cs_intro", 5),
                          sound_test_entry("event", "cs_outro", 6)}};
  void SetUp() override {
    sound_test_start(index);
    sound_object_calls_clear();
  }
  void TearDown() override { sound_test_stop(); }
  // Returns the (event hash, object) pairs recorded since the last call, then empties the record,
  // so each check sees only its own step's posts.
  std::vector<std::pair<uint32_t, uint32_t>> posts() {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const sound_object_call& c : sound_object_calls())
      if (c.kind == sound_object_call::post) out.push_back({c.name, c.object});
    sound_object_calls_clear();
    return out;
  }
};

TEST_F(CutSceneSound, ASoundtrackPlaysOnTheCutSceneObjectThroughTheResponse) {
  EXPECT_EQ(cut_scene_sound_response().object, cut_scene);
  cut_scene_sound_start(true, h("cs_intro"));
  // The soundtrack's own event is not in this list: the response posts it straight to the kit,
  // past the layer's record of calls.
  EXPECT_EQ(posts(), (std::vector<std::pair<uint32_t, uint32_t>>{{h("cutscene_start"), cut_scene}}));
  EXPECT_TRUE(cut_scene_sound_is_playing());
  EXPECT_TRUE(sound_cut_scene_playing);
  EXPECT_EQ(cut_scene_sound_get_event(), h("cs_intro"));
  wwise_control_set_play_position(cut_scene_sound_response().playing_id, 2500);
  EXPECT_FLOAT_EQ(cut_scene_sound_get_position(), 2.5f);
  cut_scene_sound_stop();
  EXPECT_EQ(posts(), (std::vector<std::pair<uint32_t, uint32_t>>{{h("cutscene_stop"), cut_scene}}));
  // The soundtrack ends: no longer playing, its name kept, no position.
  AK::SoundEngine::RenderAudio();
  EXPECT_FALSE(cut_scene_sound_is_playing());
  EXPECT_EQ(cut_scene_sound_get_event(), h("cs_intro"));
  // The end-of-event callback clears only the active flag, so the position is still asked for with
  // the ended post's playing id.
  EXPECT_FLOAT_EQ(cut_scene_sound_get_position(), 0.0f);
}

TEST_F(CutSceneSound, ANewSoundtrackStopsTheOldOneFirst) {
  cut_scene_sound_start(true, h("cs_intro"));
  posts();
  // Counted beforehand so that the check below measures only the stop made by the second start.
  const size_t stops = wwise_control_stop_all_calls().size();
  platform::call_log_clear();
  cut_scene_sound_start(true, h("cs_outro"));
  const auto all = wwise_control_stop_all_calls();
  ASSERT_EQ(all.size(), stops + 1);
  EXPECT_EQ(all.back(), cut_scene);
  std::vector<std::string> order;
  for (const platform::call_record& r : platform::call_log_snapshot())
    if (r.call == "StopAll" || r.call == "PostEvent") order.push_back(r.call);
  // The two posts are cutscene_start and then the soundtrack; the stop has to precede both, since
  // it acts on the whole object and would silence them too.
  EXPECT_EQ(order, (std::vector<std::string>{"StopAll", "PostEvent", "PostEvent"}));
  EXPECT_EQ(cut_scene_sound_get_event(), h("cs_outro"));
}

TEST_F(CutSceneSound, WithoutASoundtrackOnlyTheMixSwitches) {
  cut_scene_sound_start(false, 0);
  cut_scene_sound_stop();
  EXPECT_EQ(posts(), (std::vector<std::pair<uint32_t, uint32_t>>{{h("cutscene_comp_on"), global},
                                                                 {h("cutscene_comp_off"), global}}));
  EXPECT_FALSE(cut_scene_sound_is_playing());
  // While a soundtrack still plays, a cut scene without one posts nothing.
  cut_scene_sound_start(true, h("cs_intro"));
  // Drops the cutscene_start just posted, which would otherwise show up in the emptiness check.
  posts();
  cut_scene_sound_start(false, 0);
  // The response is still active from the soundtrack, so the start skips cutscene_comp_on, the
  // only event it could post here.
  EXPECT_TRUE(posts().empty());
}

}  // namespace
