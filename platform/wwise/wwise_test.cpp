#include "wwise/wwise.h"

#include <gtest/gtest.h>

#include "common/call_log.h"
#include "wwise/wwise_control.h"

namespace {

TEST(Wwise, GameObjectsNeedAnInitialisedEngine) {
  wwise_control_reset();
  EXPECT_EQ(AK::SoundEngine::RegisterGameObj(5), AK_Fail);
  EXPECT_EQ(AK::SoundEngine::RenderAudio(), AK_Fail);
  ASSERT_EQ(AK::SoundEngine::Init(nullptr, nullptr), AK_Success);
  EXPECT_TRUE(AK::SoundEngine::IsInitialized());
  EXPECT_EQ(AK::SoundEngine::Init(nullptr, nullptr), AK_Fail);
  EXPECT_EQ(AK::SoundEngine::RegisterGameObj(5, "box"), AK_Success);
  EXPECT_EQ(AK::SoundEngine::RegisterGameObj(5), AK_Success);
  EXPECT_EQ(AK::SoundEngine::RegisterGameObj(9), AK_Success);
  EXPECT_EQ(wwise_control_game_objects(), (std::vector<AkGameObjectID>{5, 9}));

  platform::call_log_clear();
  AK::SoundEngine::StopAll(5);
  EXPECT_EQ(AK::SoundEngine::UnregisterGameObj(5), AK_Success);
  EXPECT_EQ(AK::SoundEngine::UnregisterGameObj(5), AK_Fail);
  AK::SoundEngine::StopAll();
  EXPECT_EQ(platform::call_log_calls("wwise"),
            (std::vector<std::string>{"StopAll", "UnregisterGameObj", "UnregisterGameObj", "StopAll"}));
  EXPECT_EQ(wwise_control_stop_all_calls(), (std::vector<AkGameObjectID>{5, AK_INVALID_GAME_OBJECT}));

  AK::SoundEngine::Term();
  EXPECT_FALSE(AK::SoundEngine::IsInitialized());
  EXPECT_TRUE(wwise_control_game_objects().empty());
  wwise_control_reset();
}

}  // namespace
