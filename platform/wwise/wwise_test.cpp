#include "wwise/wwise.h"

#include <gtest/gtest.h>

#include <thread>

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

// A play position is known from a tracked post until the event ends.
TEST(Wwise, PlayPositionsOfTrackedEventsUntilTheyEnd) {
  wwise_control_reset();
  ASSERT_EQ(AK::SoundEngine::Init(nullptr, nullptr), AK_Success);
  const AkPlayingID tracked = AK::SoundEngine::PostEvent(7, 1, AK_EnableGetSourcePlayPosition);
  const AkPlayingID plain = AK::SoundEngine::PostEvent(7, 1);
  AkTimeMs at = -1;
  EXPECT_EQ(AK::SoundEngine::GetSourcePlayPosition(tracked, &at), AK_Success);
  EXPECT_EQ(at, 0);
  wwise_control_set_play_position(tracked, 1250);
  EXPECT_EQ(AK::SoundEngine::GetSourcePlayPosition(tracked, &at), AK_Success);
  EXPECT_EQ(at, 1250);
  EXPECT_EQ(AK::SoundEngine::GetSourcePlayPosition(plain, &at), AK_Fail);
  AK::SoundEngine::RenderAudio();
  EXPECT_EQ(AK::SoundEngine::GetSourcePlayPosition(tracked, &at), AK_Fail);
  wwise_control_reset();
}

int g_ends = 0;
void count_end(AkCallbackType, AkCallbackInfo*) { ++g_ends; }

struct bank_result {
  AkBankID bank = 0;
  AKRESULT result = AK_NotImplemented;
  std::thread::id thread;
};
void note_bank(AkBankID bank, AKRESULT result, AkMemPoolId, void* cookie) {
  *static_cast<bank_result*>(cookie) = {bank, result, std::this_thread::get_id()};
}

// Callbacks wait for the next render and run on the kit's own thread before
// it returns; a cancelled one never runs; banks fail as told and an unload
// of a bank that is not there fails.
TEST(Wwise, CallbacksRunOnTheKitsThreadAtTheNextRender) {
  wwise_control_reset();
  ASSERT_EQ(AK::SoundEngine::Init(nullptr, nullptr), AK_Success);
  g_ends = 0;
  const AkPlayingID kept = AK::SoundEngine::PostEvent(7, 1, AK_EndOfEvent, count_end, nullptr);
  const AkPlayingID dropped = AK::SoundEngine::PostEvent(7, 1, AK_EndOfEvent, count_end, nullptr);
  EXPECT_NE(kept, dropped);
  EXPECT_EQ(AK::SoundEngine::PostEvent(0, 1), AK_INVALID_PLAYING_ID);
  AK::SoundEngine::CancelEventCallback(dropped);
  EXPECT_EQ(g_ends, 0);
  AK::SoundEngine::RenderAudio();
  EXPECT_EQ(g_ends, 1);

  bank_result loaded, failed, unloaded, missing;
  wwise_control_complete_banks_at_render(true);
  wwise_control_fail_bank_load(0xB2);
  EXPECT_EQ(AK::SoundEngine::LoadBank(0xB1, note_bank, &loaded, AK_DEFAULT_POOL_ID), AK_Success);
  EXPECT_EQ(AK::SoundEngine::LoadBank(0xB2, note_bank, &failed, AK_DEFAULT_POOL_ID), AK_Success);
  EXPECT_EQ(loaded.result, AK_NotImplemented);
  AK::SoundEngine::RenderAudio();
  EXPECT_EQ(loaded.result, AK_Success);
  EXPECT_EQ(failed.result, AK_Fail);
  EXPECT_NE(loaded.thread, std::this_thread::get_id());
  EXPECT_EQ(wwise_control_loaded_banks(), std::vector<AkBankID>{0xB1});
  AK::SoundEngine::UnloadBank(0xB1, note_bank, &unloaded);
  AK::SoundEngine::UnloadBank(0xB3, note_bank, &missing);
  AK::SoundEngine::RenderAudio();
  EXPECT_EQ(unloaded.result, AK_Success);
  EXPECT_EQ(missing.result, AK_Fail);
  EXPECT_TRUE(wwise_control_loaded_banks().empty());
  wwise_control_reset();
}

// Left to itself the kit's bank thread finishes each bank operation: nobody
// renders, yet the callbacks run, on the kit's thread, in the order taken,
// failing as told; a shut-down kit takes nothing.
TEST(Wwise, BankOperationsCompleteOnTheKitsThreadWithoutARender) {
  wwise_control_reset();
  EXPECT_EQ(AK::SoundEngine::LoadBank(0xB1, note_bank, nullptr, AK_DEFAULT_POOL_ID), AK_Fail);
  ASSERT_EQ(AK::SoundEngine::Init(nullptr, nullptr), AK_Success);
  bank_result loaded, failed, unloaded, missing;
  wwise_control_fail_bank_load(0xB2);
  EXPECT_EQ(AK::SoundEngine::LoadBank(0xB1, note_bank, &loaded, AK_DEFAULT_POOL_ID), AK_Success);
  EXPECT_EQ(AK::SoundEngine::LoadBank(0xB2, note_bank, &failed, AK_DEFAULT_POOL_ID), AK_Success);
  ASSERT_TRUE(wwise_control_wait_callbacks_done(5000));
  EXPECT_EQ(loaded.bank, 0xB1u);
  EXPECT_EQ(loaded.result, AK_Success);
  EXPECT_EQ(failed.result, AK_Fail);
  EXPECT_NE(loaded.thread, std::this_thread::get_id());
  EXPECT_EQ(loaded.thread, wwise_control_callback_thread());
  EXPECT_EQ(wwise_control_loaded_banks(), std::vector<AkBankID>{0xB1});
  EXPECT_EQ(AK::SoundEngine::UnloadBank(0xB1, note_bank, &unloaded), AK_Success);
  EXPECT_EQ(AK::SoundEngine::UnloadBank(0xB3, note_bank, &missing), AK_Success);
  ASSERT_TRUE(wwise_control_wait_callbacks_done(5000));
  EXPECT_EQ(unloaded.result, AK_Success);
  EXPECT_EQ(missing.result, AK_Fail);
  EXPECT_TRUE(wwise_control_loaded_banks().empty());
  EXPECT_EQ(wwise_control_render_calls(), 0u);
  wwise_control_reset();
}

}  // namespace
