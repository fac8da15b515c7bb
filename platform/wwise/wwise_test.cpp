#include "wwise/wwise.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/call_log.h"
#include "common/game_clock.h"
#include "wwise/wwise_control.h"
#include "wwise/wwise_io.h"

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

// The calls every sounding entity makes each frame are logged as words and
// read back as the same text as any other call's.
TEST(Wwise, PlacementCallsReadBackAsText) {
  wwise_control_reset();
  ASSERT_EQ(AK::SoundEngine::Init(nullptr, nullptr), AK_Success);
  platform::call_log_clear();
  AkSoundPosition at{};
  at.Position = {1.5f, -2.0f, 300.25f};
  at.Orientation = {0.0f, 0.0f, 1.0f};
  EXPECT_EQ(AK::SoundEngine::SetPosition(0x2a, at, 1), AK_Success);
  EXPECT_EQ(AK::SoundEngine::SetObjectObstructionAndOcclusion(0x2a, 0, 0.375f, 0.0f), AK_Success);
  AK::SoundEngine::Term();
  EXPECT_EQ(AK::SoundEngine::SetPosition(0x2a, at, 1), AK_Fail);
  std::vector<std::string> texts;
  for (const platform::call_record& r : platform::call_log_snapshot())
    if (r.channel == "wwise" && r.call != "Term") texts.push_back(r.call + " " + r.args);
  EXPECT_EQ(texts, (std::vector<std::string>{"SetPosition 0000002a 1.5,-2,300.25 0,0,1 00000001 -> 1",
                                             "SetObjectObstructionAndOcclusion 0000002a 0 0.375 0 -> 1",
                                             "SetPosition 0000002a 1.5,-2,300.25 0,0,1 00000001 -> 2"}));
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
  wwise_control_keep_banks_by_id(true);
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
  wwise_control_keep_banks_by_id(true);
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

// ---- banks from their files ----

void put32(std::vector<AkUInt8>& b, AkUInt32 v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<AkUInt8>(v >> (8 * i)));
}

// A bank file by hand: event 7 a 250 ms tone, and the music loop of state
// group 20 at value 21.
std::vector<AkUInt8> bank_file(AkBankID id) {
  std::vector<AkUInt8> b;
  for (AkUInt32 w : {0x4B425652u, 1u, id, 2u, 0u}) put32(b, w);
  for (AkUInt32 w : {1u, 7u, 0u, 250u, 440u, 0xFF00u, 0u}) put32(b, w);
  for (AkUInt32 w : {2u, 20u, 21u, 2000u, 110u, 0xFF00u, 0u}) put32(b, w);
  return b;
}

// The game's side of the files: each id answers its bytes, as a file of
// every language or, for those listed, of the current language only.
class file_table : public AK::IAkLowLevelIO {
 public:
  std::map<AkFileID, std::vector<AkUInt8>> files;
  std::map<AkFileID, bool> language_specific;
  std::vector<std::string> opens;  // "<id> company codec language"

  AKRESULT low_level_io_open_by_id(AkFileID id, AkOpenMode, AkFileSystemFlags* flags, AkFileDesc& out) override {
    opens.push_back(std::to_string(id) + " " + std::to_string(flags->uCompanyID) + " " +
                    std::to_string(flags->uCodecID) + " " + std::to_string(flags->bIsLanguageSpecific));
    auto it = files.find(id);
    if (it == files.end() || language_specific[id] != (flags->bIsLanguageSpecific != 0)) return AK_Fail;
    out.iFileSize = static_cast<AkInt64>(it->second.size());
    out.hFile = &it->second;
    return AK_Success;
  }
  AKRESULT low_level_io_open_by_name(const char16_t*, AkOpenMode, AkFileSystemFlags*, AkFileDesc&) override {
    return AK_Fail;
  }
  AKRESULT low_level_io_close(const AkFileDesc&) override { return AK_Success; }
  AKRESULT low_level_io_read(AkFileDesc& file, void* buffer, AkIOTransferInfo& transfer) override {
    const auto& bytes = *static_cast<const std::vector<AkUInt8>*>(file.hFile);
    const size_t offset = static_cast<const AkUInt32*>(transfer.pOverlapped)[2];
    const size_t n = std::min<size_t>(transfer.uRequestedSize, bytes.size() - offset);
    std::memcpy(buffer, bytes.data() + offset, n);
    transfer.uSizeTransferred = static_cast<AkUInt32>(n);
    return n < transfer.uRequestedSize ? AK_NoMoreData : AK_DataReady;
  }
  AKRESULT low_level_io_write(AkFileDesc&, void*, AkIOTransferInfo&) override { return AK_Fail; }
  AKRESULT low_level_io_get_async_result(AkFileDesc&, AkIOTransferInfo&) override { return AK_DataReady; }
  AkUInt32 low_level_io_get_block_size(const AkFileDesc&) override { return 1; }
  AKRESULT low_level_io_get_device_desc(AkDeviceID, AkDeviceDesc&) override { return AK_Fail; }
};

std::vector<std::string>& kit_messages() {
  static std::vector<std::string> messages;
  return messages;
}
void keep_message(const char* text) { kit_messages().push_back(text); }

// A kit with a stream device over the table, banks done at each render and
// the clock driven; the kit's messages kept.
struct WwiseBanks : ::testing::Test {
  file_table table;
  AK::IAkStreamMgr* manager = nullptr;
  void SetUp() override {
    wwise_control_reset();
    kit_messages().clear();
    AK::Monitor::SetLocalOutput(keep_message);
    platform::game_clock_set_driven(true, 0);
    manager = AK::StreamMgr::Create({32768});
    ASSERT_NE(manager, nullptr);
    AkDeviceSettings settings{};
    settings.uGranularity = 16;  // several transfers a bank
    settings.uSchedulerTypeFlags = AK_SCHEDULER_BLOCKING;
    ASSERT_NE(AK::StreamMgr::CreateDevice(settings, &table), AK_INVALID_DEVICE_ID);
    ASSERT_EQ(AK::SoundEngine::Init(nullptr, nullptr), AK_Success);
    wwise_control_complete_banks_at_render(true);
  }
  void TearDown() override {
    wwise_control_reset();
    if (manager != nullptr) manager->Destroy();
    AK::Monitor::SetLocalOutput(nullptr);
    platform::game_clock_set_driven(false);
  }
  AKRESULT load(AkBankID id) {
    bank_result r;
    EXPECT_EQ(AK::SoundEngine::LoadBank(id, note_bank, &r, AK_DEFAULT_POOL_ID), AK_Success);
    AK::SoundEngine::RenderAudio();
    return r.result;
  }
};

// The bank's id is the file id asked of the game's object, flagged as a
// bank; a file of one language is found on the second try.
TEST_F(WwiseBanks, ABankIdIsResolvedToItsFileThroughTheStreamDevice) {
  table.files[0xB1] = bank_file(0xB1);
  table.files[0xB4] = bank_file(0xB4);
  table.language_specific[0xB4] = true;
  EXPECT_EQ(load(0xB1), AK_Success);
  EXPECT_EQ(table.opens, (std::vector<std::string>{"177 0 0 0"}));
  table.opens.clear();
  EXPECT_EQ(load(0xB4), AK_Success);
  EXPECT_EQ(table.opens, (std::vector<std::string>{"180 0 0 0", "180 0 0 1"}));
  EXPECT_EQ(wwise_control_loaded_banks(), (std::vector<AkBankID>{0xB1, 0xB4}));
  const wwise_control_bank_totals totals = wwise_control_banks();
  EXPECT_EQ(totals.loaded_from_files, 2u);
  EXPECT_EQ(totals.sounds, 4u);
  EXPECT_EQ(totals.failed, 0u);
  EXPECT_TRUE(kit_messages().empty());
}

// A missing, cut or foreign file fails its load through the bank callback
// and the kit says why; the kit goes on and loads the next bank.
TEST_F(WwiseBanks, ABankWhoseFileIsMissingOrBadFailsWithAMessage) {
  std::vector<AkUInt8> cut = bank_file(0xB2);
  cut.resize(cut.size() - 3);
  table.files[0xB2] = cut;
  table.files[0xB3] = bank_file(0xB9);
  table.files[0xB1] = bank_file(0xB1);
  struct row {
    AkBankID bank;
    const char* message;
  } rows[] = {{0xB5, "bank 000000b5 failed to load: its file could not be read"},
              {0xB2, "bank 000000b2 failed to load: its file is not a bank this kit reads: truncated"},
              {0xB3, "bank 000000b3 failed to load: its file holds bank 000000b9"}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.message);
    kit_messages().clear();
    EXPECT_EQ(load(r.bank), AK_Fail);
    ASSERT_EQ(kit_messages().size(), 1u);
    EXPECT_NE(kit_messages()[0].find(r.message), std::string::npos) << kit_messages()[0];
  }
  EXPECT_TRUE(wwise_control_loaded_banks().empty());
  EXPECT_EQ(wwise_control_banks().failed, 3u);
  EXPECT_EQ(load(0xB1), AK_Success);
  // Without a device to read through, a load fails too.
  AK::StreamMgr::DestroyDevice(0);
  kit_messages().clear();
  EXPECT_EQ(load(0xB6), AK_Fail);
  EXPECT_EQ(kit_messages().size(), 1u);
}

// Left to itself, the bank thread reads the file and completes the load
// after the grace, and a wait for the kit's work waits for the read too.
TEST_F(WwiseBanks, TheBankThreadReadsTheFileWithoutARender) {
  table.files[0xB1] = bank_file(0xB1);
  wwise_control_complete_banks_at_render(false);
  bank_result r;
  ASSERT_EQ(AK::SoundEngine::LoadBank(0xB1, note_bank, &r, AK_DEFAULT_POOL_ID), AK_Success);
  ASSERT_TRUE(wwise_control_wait_callbacks_done(5000));
  EXPECT_EQ(r.result, AK_Success);
  EXPECT_EQ(r.thread, wwise_control_callback_thread());
  EXPECT_EQ(wwise_control_render_calls(), 0u);
  EXPECT_EQ(wwise_control_banks().loaded_from_files, 1u);
  EXPECT_EQ(wwise_control_loaded_banks(), std::vector<AkBankID>{0xB1});
}

int g_voice_ends = 0;
void count_voice_end(AkCallbackType, AkCallbackInfo*) { ++g_voice_ends; }

// An event with a sound plays for the sound's length of game-clock time;
// one without ends at the next render; a music loop plays while its state
// holds; StopAll and unloading end what they take away.
TEST_F(WwiseBanks, AVoiceLastsItsSoundsLength) {
  table.files[0xB1] = bank_file(0xB1);
  ASSERT_EQ(load(0xB1), AK_Success);
  g_voice_ends = 0;
  const AkPlayingID tone = AK::SoundEngine::PostEvent(7, 1, AK_EndOfEvent | AK_EnableGetSourcePlayPosition,
                                                      count_voice_end, nullptr);
  AK::SoundEngine::PostEvent(99, 1, AK_EndOfEvent, count_voice_end, nullptr);
  AK::SoundEngine::RenderAudio();
  EXPECT_EQ(g_voice_ends, 1);  // event 99 has no sound
  platform::game_clock_advance_ms(100);
  AkTimeMs at = -1;
  EXPECT_EQ(AK::SoundEngine::GetSourcePlayPosition(tone, &at), AK_Success);
  EXPECT_EQ(at, 100);
  platform::game_clock_advance_ms(149);
  AK::SoundEngine::RenderAudio();
  EXPECT_EQ(g_voice_ends, 1);
  EXPECT_EQ(wwise_control_voices().playing, 1u);
  platform::game_clock_advance_ms(1);
  AK::SoundEngine::RenderAudio();
  EXPECT_EQ(g_voice_ends, 2);
  EXPECT_EQ(AK::SoundEngine::GetSourcePlayPosition(tone, &at), AK_Fail);

  AK::SoundEngine::PostEvent(7, 2);
  AK::SoundEngine::PostEvent(7, 3);
  AK::SoundEngine::StopAll(2);
  AK::SoundEngine::RenderAudio();
  EXPECT_EQ(wwise_control_voices().playing, 1u);

  EXPECT_FALSE(wwise_control_voices().music_playing);
  AK::SoundEngine::SetState(20, 21);
  const size_t music_before = wwise_control_voices().music_renders;
  AK::SoundEngine::RenderAudio();
  AK::SoundEngine::RenderAudio();
  EXPECT_EQ(wwise_control_voices().music_renders, music_before + 2);
  AK::SoundEngine::SetState(20, 22);
  EXPECT_FALSE(wwise_control_voices().music_playing);
  AK::SoundEngine::SetState(20, 21);
  EXPECT_TRUE(wwise_control_voices().music_playing);

  bank_result unloaded;
  AK::SoundEngine::UnloadBank(0xB1, note_bank, &unloaded);
  AK::SoundEngine::RenderAudio();
  EXPECT_EQ(unloaded.result, AK_Success);
  EXPECT_FALSE(wwise_control_voices().music_playing);
  const size_t started = wwise_control_voices().started;
  AK::SoundEngine::PostEvent(7, 1);
  EXPECT_EQ(wwise_control_voices().started, started);
  EXPECT_EQ(started, 3u);
}

}  // namespace
