/*
 * Drives real voice boxes on hand-built actors and checks which lines reach the sound log, which
 * stay queued and how the process-wide sets change. The module never makes itself speak, so the
 * tests set line_response.active or the lip-sync bit and then step it with frame_advance. posted
 * counts events in a log shared by all actors, which is why the fixture clears it before each
 * test. A speaker adds its module to the shared sets when built and removes it when destroyed, so
 * its scope matters wherever the sets are counted.
 */
#include "ai/voice_box_inode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "audio/game_sound_objects.h"
#include "core/base/service_table.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "interfaces/morph/morph_interface.h"
#include "interfaces/morph/viseme_stream.h"
#include "interfaces/sound/sound_interface.h"
#include "physics/collision/queries/query_test_support.h"

namespace {

uint32_t h(const char* text) { return compute_string_hash(text); }

// The index of GANG_A in the module's parameter names; the tests use it both as a core's team and
// as an index into the flags.
constexpr uint32_t gang_a = 6;

// A conglomerate actor with an AI core, a voice box, a sound interface and
// a morph interface.
struct speaker {
  explicit speaker(uint32_t team = 3) {
    body = query_test::make_in_place<conglomerate>();
    pose.set_identity();
    // The body points into this object, at pose and later at holder, which is one reason a speaker
    // must not be copied.
    body->world_po = body->local_po = &pose;
    core = new ai_core();
    core->owner = body;
    core->alive = 1;
    core->team = team;
    holder.core = core;
    body->ai_holder = &holder;
    // The core takes the module over: deleting the core also destroys the voice box and takes it
    // out of the sets.
    voice = static_cast<voice_box_inode*>(core->add_inode(new voice_box_inode()));
    create_sound_interface_on_demand(body);
    morph = static_cast<morph_interface*>(interface_table_get_or_create(
        body, interface_type_morph, []() -> generic_interface* { return new morph_interface(); }));
  }
  ~speaker() {
    // A track can be a local of the test declared after the speaker, and so already destroyed
    // here; it is detached before the interface goes.
    morph->track = nullptr;
    // Unhooked first so that the body cannot reach a core that is being deleted; the body itself
    // goes last.
    body->ai_holder = nullptr;
    delete core;
    delete body->interfaces;
    body->interfaces = nullptr;
    query_test::drop_in_place(body);
  }
  speaker(const speaker&) = delete;
  speaker& operator=(const speaker&) = delete;

  // Something the module does not start itself keeps it speaking.
  void speak_at(int32_t priority) {
    // The active response makes is_speaking true, and the step that follows puts the module into
    // the speaking set.
    voice->line_response.active = 1;
    voice->current_priority = priority;
    voice->frame_advance(0.0f);
  }
  // The step tries the front of the queue before it updates the set, so a waiting line may be
  // posted within this very call.
  void fall_silent() {
    voice->line_response.active = 0;
    voice->frame_advance(0.0f);
  }
  size_t queued() const { return voice->line_queue->size(); }

  conglomerate* body = nullptr;
  matrix4x4 pose;
  ai_holder holder{};
  ai_core* core = nullptr;
  voice_box_inode* voice = nullptr;
  morph_interface* morph = nullptr;
};

// Counts posts with this name's hash since the log was last cleared, whichever actor made them.
int posted(const char* name) {
  int n = 0;
  for (const sound_object_call& c : sound_object_calls())
    if (c.kind == sound_object_call::post && c.name == h(name)) ++n;
  return n;
}

class VoiceBox : public ::testing::Test {
 protected:
  void SetUp() override { sound_object_calls_clear(); }
};

// Each row gets a fresh speaker at priority 1, so that lines of priority 0, 1 and 2 fall below, at
// and above it. current_priority is checked too, since it must change only when the line really
// starts.
TEST_F(VoiceBox, WhileSpeakingModeAndPriorityDecideWhetherALineStartsIsDroppedOrWaits) {
  struct row {
    uint32_t mode;
    int32_t priority;
    bool starts;
    size_t left_queued;
  } rows[] = {
      {voice_mode_interrupt_above, 1, false, 0},  // not strictly more important: dropped
      {voice_mode_interrupt_above, 2, true, 0},
      {voice_mode_interrupt_equal, 1, true, 0},   // at least as important: interrupts
      {voice_mode_interrupt_equal, 0, false, 0},
      {voice_mode_wait, 5, false, 1},             // waits, whatever its priority
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "mode " << r.mode << " priority " << r.priority);
    sound_object_calls_clear();
    speaker s;
    s.speak_at(1);
    EXPECT_FALSE(s.voice->queue_line(h("line"), r.mode, r.priority, nullptr));  // it was speaking already
    EXPECT_EQ(posted("line"), r.starts ? 1 : 0);
    EXPECT_EQ(s.voice->current_priority, r.starts ? r.priority : 1);
    EXPECT_EQ(s.queued(), r.left_queued);
    if (r.left_queued != 0) {
      // A step while the module still speaks must neither post the waiting line nor lose it.
      s.voice->frame_advance(0.1f);
      EXPECT_EQ(posted("line"), 0);
      s.fall_silent();
      EXPECT_EQ(posted("line"), 1);
      EXPECT_EQ(s.queued(), 0u);
    }
  }
}

// By the ordinary comparison 2 > 2 would drop the line in the first mode and 2 >= 2 would
// interrupt in the second. The priority 2 rule comes before both, so in either mode the line is
// kept and plays after the silence.
TEST_F(VoiceBox, TwoPriorityTwoLinesNeverInterruptEachOther) {
  for (uint32_t mode : {voice_mode_interrupt_above, voice_mode_interrupt_equal}) {
    sound_object_calls_clear();
    speaker s;
    s.speak_at(2);
    s.voice->queue_line(h("second"), mode, 2, nullptr);
    EXPECT_EQ(posted("second"), 0);
    EXPECT_EQ(s.queued(), 1u) << "mode " << mode;
    s.fall_silent();
    EXPECT_EQ(posted("second"), 1);
  }
}

TEST_F(VoiceBox, ATeamFlagHoldsTheLineWhileAnotherSpeakerOfThatTeamTalksButNeverItsOwn) {
  uint8_t gang_a_only[voice_team_count] = {};
  gang_a_only[gang_a] = 1;

  speaker other(gang_a);
  other.speak_at(0);
  ASSERT_EQ(other.voice->voice_flags & voice_flag_in_speaking_set, voice_flag_in_speaking_set);
  // With null no module is left out, so the speaker itself counts; the next check leaves it out
  // and finds nobody else.
  EXPECT_TRUE(voice_box_inode::team_is_speaking(gang_a, nullptr));
  EXPECT_FALSE(voice_box_inode::team_is_speaking(gang_a, other.voice));

  speaker me(gang_a);
  // This module is silent and the priority is high, so only the team flag can be what drops the
  // line.
  me.voice->queue_line(h("dropped"), voice_mode_interrupt_equal, 9, gang_a_only);
  EXPECT_EQ(posted("dropped"), 0);
  EXPECT_EQ(me.queued(), 0u);
  // The same block with the waiting mode: start_line returns false and the line stays in the
  // queue.
  me.voice->queue_line(h("waits"), voice_mode_wait, 0, gang_a_only);
  EXPECT_EQ(me.queued(), 1u);
  other.fall_silent();
  // Another module's silence does not start the line by itself; this module has to be stepped to
  // try it again.
  me.voice->frame_advance(0.0f);
  EXPECT_EQ(posted("waits"), 1);

  // Alone in the speaking set, its own membership blocks nothing.
  me.speak_at(0);
  // Equal priority 0 is enough to interrupt in this mode, so only a wrong match with its own team
  // could stop the line.
  me.voice->queue_line(h("mine"), voice_mode_interrupt_equal, 0, gang_a_only);
  EXPECT_EQ(posted("mine"), 1);

  // Without settings the line carries the module's own flags.
  other.speak_at(0);
  me.voice->team_flags[gang_a] = 1;
  me.fall_silent();
  // Now silent, the module would play this at once; the flag copied from team_flags meets the
  // other speaker, so the line is dropped.
  me.voice->queue_line(h("own_flags"), voice_mode_interrupt_above, 0, nullptr);
  EXPECT_EQ(posted("own_flags"), 0);
}

TEST_F(VoiceBox, OnlyTheFirstQueuedLineIsTried) {
  speaker s;
  s.speak_at(0);
  s.voice->queue_line(h("waiting"), voice_mode_wait, 0, nullptr);
  // At priority 9 this would interrupt if it were tried, but the waiting line ahead of it keeps it
  // from being looked at.
  s.voice->queue_line(h("behind"), voice_mode_interrupt_equal, 9, nullptr);
  EXPECT_EQ(posted("behind"), 0);
  EXPECT_EQ(s.queued(), 2u);
  s.fall_silent();  // the first starts; its sound stays a plain event, so the module is silent again
  EXPECT_EQ(posted("waiting"), 1);
  EXPECT_EQ(posted("behind"), 0);
  // A step tries one line only, so the second needs a step of its own.
  s.voice->frame_advance(0.0f);
  EXPECT_EQ(posted("behind"), 1);
}

TEST_F(VoiceBox, APlainSoundEventIsPlayedButDoesNotCountAsSpeaking) {
  speaker s;
  // False although the event is posted: the result reports a change from silent to speaking, and a
  // plain event makes no such change.
  EXPECT_FALSE(s.voice->queue_line(h("hello"), voice_mode_interrupt_above, 0, nullptr));
  EXPECT_EQ(posted("hello"), 1);
  EXPECT_FALSE(s.voice->is_speaking());
  EXPECT_EQ(s.queued(), 0u);
  EXPECT_FALSE(s.voice->wants_frame(0));
}

TEST_F(VoiceBox, ADeadActorStopsEverythingAndQueuesNothing) {
  speaker s;
  s.speak_at(0);
  s.voice->queue_line(h("later"), voice_mode_wait, 0, nullptr);
  // Copies the installed services and replaces only the life check, which now reads core->alive;
  // scoped_install puts the old ones back when the test ends.
  actor_ai_services dead = actor_ai();
  dead.is_alive = [](const ai_core* core) { return core->alive != 0; };
  scoped_install<actor_ai_services> life(actor_ai, dead);
  s.core->alive = 0;
  // The call fails and also clears what was there before: the line queued earlier is gone and the
  // module has left the speaking set.
  EXPECT_FALSE(s.voice->queue_line(h("never"), voice_mode_interrupt_equal, 9, nullptr));
  EXPECT_EQ(s.queued(), 0u);
  EXPECT_EQ(posted("never"), 0);
  EXPECT_EQ(s.voice->voice_flags & voice_flag_in_speaking_set, 0u);
}

TEST_F(VoiceBox, TheCoresVoiceCallsReachTheModule) {
  speaker s;
  EXPECT_FALSE(s.core->play_voice_line(h("cower")));
  EXPECT_EQ(posted("cower"), 1);
  s.speak_at(0);
  s.core->play_voice_line(h("same_priority"));  // mode 0, priority 0: dropped while speaking
  EXPECT_EQ(posted("same_priority"), 0);
  s.voice->queue_line(h("queued"), voice_mode_wait, 0, nullptr);
  // Reaches stop_current_line, which empties the queue and leaves the speaking set at once,
  // without a further step.
  s.core->stop_voice();
  EXPECT_EQ(s.queued(), 0u);
  EXPECT_EQ(s.voice->voice_flags & voice_flag_in_speaking_set, 0u);
}

TEST_F(VoiceBox, AnActorGivesItsCoresVoiceBoxThroughTheInstalledAnswer) {
  install_actor_ai_services();
  speaker s;
  EXPECT_EQ(s.body->get_voice_box(), s.voice);
  // A core without the module, and an actor without a core, have none.
  ai_core bare;
  s.holder.core = &bare;
  EXPECT_EQ(s.body->get_voice_box(), nullptr);
  s.holder.core = nullptr;
  EXPECT_EQ(s.body->get_voice_box(), nullptr);
  // bare is destroyed before the speaker, so the holder must point at the real core again by then.
  s.holder.core = s.core;
  remove_actor_ai_services();
}

// Covers the three cases: an explicit 0 clears POLICE, VARNOK has no parameter and keeps its 1,
// and the 3 for GANG_A is stored as 1.
TEST_F(VoiceBox, TeamFlagsComeFromTheTeamParametersAndAnAbsentOneKeepsItsFlag) {
  speaker s;
  s.voice->team_flags[1] = 1;  // POLICE
  s.voice->team_flags[2] = 1;  // VARNOK
  s.voice->params().set_int(h("POLICE"), 0);
  s.voice->params().set_int(h("GANG_A"), 3);
  s.voice->read_team_flags();
  EXPECT_EQ(s.voice->team_flags[1], 0);
  EXPECT_EQ(s.voice->team_flags[2], 1);
  EXPECT_EQ(s.voice->team_flags[gang_a], 1);
}

TEST_F(VoiceBox, TheLastBoxDeletesBothSetsAndTheNextCreatesThemAgain) {
  // Holds only if no voice box from an earlier test is still alive, since a single one would keep
  // the sets in being.
  ASSERT_EQ(voice_box_count(), -1);
  {
    speaker a, b;
    EXPECT_EQ(voice_box_count(), 2);
    a.speak_at(0);
    EXPECT_EQ(voice_box_speaking_count(), 1);
  }
  EXPECT_EQ(voice_box_count(), -1);
  EXPECT_EQ(voice_box_speaking_count(), -1);
  speaker c;
  EXPECT_EQ(voice_box_count(), 1);
  // 0, not -1: the new module's reset made both sets, though nobody speaks.
  EXPECT_EQ(voice_box_speaking_count(), 0);
}

// A module loaded in place: the image's pointers are stale and its team
// flags and start priority come with it; the reset makes fresh members and
// the release takes them and the sets away again.
TEST_F(VoiceBox, ALoadedModuleResetsFromItsImageAndItsReleaseFreesWhatTheResetMade) {
  alignas(8) uint8_t bytes[sizeof(voice_box_inode)];
  std::memset(bytes, 0, sizeof(bytes));
  // The in-place constructor does not run the reset, so nothing is registered until post_unmash.
  auto* loaded = new (bytes) voice_box_inode(mash_in_place);
  loaded->current_priority = 4;
  loaded->team_flags[gang_a] = 1;
  loaded->lip_sync = reinterpret_cast<lip_sync_schedule*>(uintptr_t{0x40});  // stale image words
  loaded->line_queue = reinterpret_cast<std::deque<voice_line*>*>(uintptr_t{0x80});
  // The bit claims a membership that does not exist; the reset has to clear it or the module could
  // never join the set.
  loaded->voice_flags = voice_flag_in_speaking_set;
  loaded->post_unmash();
  EXPECT_EQ(voice_box_count(), 1);
  ASSERT_NE(loaded->lip_sync, nullptr);
  EXPECT_EQ(loaded->lip_sync->owner, loaded);
  ASSERT_NE(loaded->line_queue, nullptr);
  EXPECT_TRUE(loaded->line_queue->empty());
  EXPECT_EQ(loaded->voice_flags & voice_flag_in_speaking_set, 0u);
  EXPECT_EQ(loaded->current_priority, 4);
  EXPECT_EQ(loaded->team_flags[gang_a], 1);
  // The module lives in a plain byte array and no destructor runs on it, so this call alone must
  // free its members and take it out of the sets.
  loaded->release_members();
  EXPECT_EQ(loaded->lip_sync, nullptr);
  EXPECT_EQ(loaded->line_queue, nullptr);
  EXPECT_EQ(voice_box_count(), -1);
}

// ---- reactions to a lip-sync line, whose fields the tests set

TEST_F(VoiceBox, ARunningLipSyncLineHoldsTheQueueUntilItsStreamRunsOut) {
  speaker s;
  VisemeStream stream{};
  const float length = 1.0f;
  // The stream's first four data bytes are read as its length in the same unit as track_time: 0.5
  // of 1.0 is still running, 1.5 is past the end.
  std::memcpy(stream.stream_data, &length, sizeof(length));
  s.morph->track = &stream;
  s.morph->track_time = 0.5f;
  s.voice->voice_flags |= voice_flag_lip_sync;
  EXPECT_TRUE(s.voice->is_speaking());
  s.voice->queue_line(h("after"), voice_mode_interrupt_equal, 9, nullptr);
  EXPECT_EQ(posted("after"), 0);  // with bit 0 set no line is tried
  EXPECT_EQ(s.queued(), 1u);
  s.morph->track_time = 1.5f;
  // One step both notices the end of the stream and starts the waiting line.
  s.voice->frame_advance(0.0f);
  EXPECT_EQ(s.voice->voice_flags & voice_flag_lip_sync, 0u);
  EXPECT_EQ(posted("after"), 1);
}

TEST_F(VoiceBox, ScheduledStreamsStartAfterTheirDelayAndAnUnknownOneIsDroppedAllTheSame) {
  speaker s;
  s.voice->lip_sync->entries.push_back({mString("no_such_stream"), 0.5f});
  // The schedule entry alone is enough to ask for frames, and only in pass 0.
  EXPECT_TRUE(s.voice->wants_frame(0));
  EXPECT_FALSE(s.voice->wants_frame(1));
  s.voice->frame_advance(0.3f);
  ASSERT_EQ(s.voice->lip_sync->entries.size(), 1u);
  EXPECT_FLOAT_EQ(s.voice->lip_sync->entries[0].delay, 0.2f);
  // Takes the remaining 0.2 to about -0.1. The entry is erased before its stream is looked up, so
  // a name that is not found is not tried again.
  s.voice->frame_advance(0.3f);
  EXPECT_TRUE(s.voice->lip_sync->entries.empty());
  EXPECT_EQ(s.morph->track, nullptr);
}

TEST_F(VoiceBox, StoppingALipSyncLineClearsTheBodysBitTheScheduleAndTheQueue) {
  speaker s;
  s.voice->voice_flags |= voice_flag_lip_sync;
  // Set by hand, because the module only ever clears this bit.
  s.body->conglomerate_flags |= conglomerate::cflag_bit7;
  s.voice->lip_sync->entries.push_back({mString("later"), 5.0f});
  // No track is set, which does not count as a finished stream, so the lip-sync bit survives this
  // step and the line stays queued.
  s.voice->queue_line(h("queued"), voice_mode_wait, 0, nullptr);
  ASSERT_EQ(s.queued(), 1u);
  s.voice->stop_current_line();
  EXPECT_EQ(s.body->conglomerate_flags & conglomerate::cflag_bit7, 0u);
  EXPECT_TRUE(s.voice->lip_sync->entries.empty());
  EXPECT_EQ(s.voice->voice_flags & (voice_flag_lip_sync | voice_flag_in_speaking_set), 0u);
  EXPECT_EQ(s.queued(), 0u);
  // Flags, queue and schedule are all empty now, so no reason to ask for a frame remains.
  EXPECT_FALSE(s.voice->wants_frame(0));
}

}  // namespace
