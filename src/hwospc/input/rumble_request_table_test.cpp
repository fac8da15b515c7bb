/*
 * Tests the rumble request table through a fake pad that records each level it is given, and at
 * the end through the real pad device down to XInput. Most tests add requests, step the table with
 * a chosen dt and compare the recorded levels. Reading the record also empties it, so each
 * comparison covers just the sends since the previous one. A frame allows one send, which is why
 * the order of suspend, clear and update matters in the expected lists.
 */
#include "hwospc/input/rumble_request_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "hwospc/input/input_test_support.h"

namespace {

class RumbleTable : public input_test {
 protected:
  void SetUp() override {
    input_test::SetUp();
    input_mgr& m = empty_manager();
    pad = new fake_device(input_mgr::pad_device);
    m.add_device(pad);
    m.current_device = input_mgr::pad_device;
    table = m.rumble;
  }

  // The levels sent to the pad so far, then forgets them.
  std::vector<float> sent() {
    std::vector<float> out;
    out.swap(pad->rumbles);
    return out;
  }

  fake_device* pad = nullptr;
  rumble_request_table* table = nullptr;
};

void expect_levels(const std::vector<float>& got, const std::vector<float>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << "level " << i;
}

TEST_F(RumbleTable, TwentyRequestsAtOnceTheNextIsRefused) {
  std::vector<uint32_t> ids;
  // A duration of 0 keeps a request until it is removed, so these fill every entry and get the ids
  // 1 to 20.
  for (int i = 0; i < rumble_request_table::entry_count; ++i) ids.push_back(table->add({0.1f, 0.0f}));
  for (int i = 0; i < rumble_request_table::entry_count; ++i) EXPECT_EQ(ids[i], uint32_t(i + 1));
  EXPECT_EQ(table->add({1.0f, 0.0f}), 0u);
  // The refused request used up no id, so the next successful add gets 21.
  EXPECT_EQ(table->next_id, 20u);
  for (uint32_t id : ids) EXPECT_TRUE(table->contains(id));
  // The lowest free entry takes the next id.
  table->remove(ids[4]);
  EXPECT_FALSE(table->contains(ids[4]));
  EXPECT_EQ(table->add({0.2f, 0.0f}), 21u);
  EXPECT_EQ(table->entries[4].id, 21u);
}

TEST_F(RumbleTable, IdsSkipZeroWhenTheyWrap) {
  table->next_id = 0xFFFFFFFFu;
  EXPECT_EQ(table->add({0.5f, 0.0f}), 1u);
  EXPECT_EQ(table->add({0.5f, 0.0f}), 2u);
}

TEST_F(RumbleTable, IdZeroAndUnknownIdsTouchNothing) {
  const uint32_t id = table->add({0.5f, 0.0f});
  EXPECT_FALSE(table->contains(0));
  table->remove(0);
  // A single entry is live, so no entry carries this id.
  table->remove(id + 7);
  EXPECT_TRUE(table->contains(id));
}

TEST_F(RumbleTable, LevelsSentFrameByFrame) {
  // At 1/30 s the blend factor is 1, so the smoothed level reaches the last target in a single
  // step.
  const float frame = 1.0f / 30.0f;
  // A remove step carries the request id in its strength field; an update step uses only dt.
  struct step {
    enum { add, remove, update } what;
    float strength, duration, dt;
  };
  struct {
    const char* name;
    std::vector<step> steps;
    std::vector<float> levels;
  } cases[] = {
      // The smoothed output lags, so the first frame of a rise is sent as
      // 0.5 + (0.5 - 0), capped at 1; then the level itself.
      {"a rise kicks, then settles",
       {{step::add, 0.5f, 0.0f}, {step::update, 0, 0, frame}, {step::update, 0, 0, frame}, {step::update, 0, 0, frame}},
       {1.0f, 0.5f, 0.5f}},
      {"a small rise kicks by its own size",
       {{step::add, 0.2f, 0.0f}, {step::update, 0, 0, frame}},
       {0.4f}},
      // Expires during the third step (elapsed 0.6 > 0.5) and still counts for it.
      {"a timed request lives three steps",
       {{step::add, 0.5f, 0.5f},
        {step::update, 0, 0, 0.2f},
        {step::update, 0, 0, 0.2f},
        {step::update, 0, 0, 0.2f},
        {step::update, 0, 0, 0.2f}},
       {1.0f, 0.5f, 0.5f, 0.0f}},
      {"the strongest is sent; a fall is sent at once",
       {{step::add, 0.3f, 0.0f},
        {step::add, 0.7f, 0.0f},
        {step::add, 0.5f, 0.0f},
        {step::update, 0, 0, frame},
        {step::update, 0, 0, frame},
        {step::remove, 2},
        {step::update, 0, 0, frame},
        {step::remove, 3},
        {step::remove, 1},
        {step::update, 0, 0, frame}},
       {1.0f, 0.7f, 0.5f, 0.0f}},
      {"nothing asked, 0 sent", {{step::update, 0, 0, frame}}, {0.0f}},
      {"a rise of 0.4 in a 1/60 s frame is sent doubled",
       {{step::add, 0.4f, 0.0f}, {step::update, 0, 0, 1.0f / 60.0f}},
       {0.8f}},
      // The 0.7 request runs out in the second step: 0.7 still, then 0.3.
      {"the stronger request expires: its level holds one frame more",
       {{step::add, 0.3f, 0.0f},
        {step::add, 0.7f, 0.05f},
        {step::update, 0, 0, frame},
        {step::update, 0, 0, frame},
        {step::update, 0, 0, frame}},
       {1.0f, 0.7f, 0.3f}},
      // A 0.5 s frame moves the smoothed level the whole gap (0 to 0.8) and
      // no further; unclamped it would reach 12 and swallow the next rise.
      {"a long frame closes the gap once",
       {{step::add, 0.4f, 0.0f},
        {step::update, 0, 0, 1.0f / 60.0f},
        {step::remove, 1},
        {step::update, 0, 0, 0.5f},
        {step::add, 0.5f, 0.0f},
        {step::update, 0, 0, 1.0f / 60.0f}},
       {0.8f, 0.0f, 0.6f}},
  };
  // The last case ends in 0.6 because its final 1/60 s frame moves the smoothed level half way
  // from 0.8 to 0. The new 0.5 is then 0.1 above the remaining 0.4 and is sent as 0.5 + 0.1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    table->clear();
    table->update(frame);  // the clear's send closed last frame
    // Remove steps name ids as plain numbers, so each case has to hand out ids from 1 again.
    table->next_id = 0;
    // Drops the 0 that the clear sent, which belongs to no case.
    sent();
    for (const step& s : c.steps) {
      if (s.what == step::add) table->add({s.strength, s.duration});
      if (s.what == step::remove) table->remove(uint32_t(s.strength));
      if (s.what == step::update) table->update(s.dt);
    }
    expect_levels(sent(), c.levels);
  }
}

TEST_F(RumbleTable, TheTimedRequestIsGoneAfterItsThirdStep) {
  const uint32_t id = table->add({0.5f, 0.5f});
  table->update(0.2f);
  table->update(0.2f);
  // Elapsed is 0.4 here, still within 0.5; the third step makes it 0.6 and frees the entry.
  EXPECT_TRUE(table->contains(id));
  table->update(0.2f);
  EXPECT_FALSE(table->contains(id));
}

TEST_F(RumbleTable, MutedRumbleSendsZero) {
  g_input_mgr->disable_rumble();
  table->add({0.8f, 0.0f});
  // The request stays live while muted; only the level chosen for the device is 0.
  for (int i = 0; i < 3; ++i) table->update(1.0f / 30.0f);
  expect_levels(sent(), {0.0f, 0.0f, 0.0f});
  g_input_mgr->enable_rumble();
  table->update(1.0f / 30.0f);
  // The smoothed level stayed at 0 while muted, so 0.8 counts as a fresh rise: 0.8 + 0.8, capped
  // at 1.
  expect_levels(sent(), {1.0f});
}

TEST_F(RumbleTable, SuspendSendsZeroAndHoldsTheRequestsUntilResumed) {
  const float frame = 1.0f / 30.0f;
  const uint32_t held = table->add({0.5f, 0.0f});
  // The first step ages this one to 0.033, short of its 0.05, so it is still live when the
  // suspension begins.
  const uint32_t timed = table->add({0.1f, 0.05f});
  table->update(frame);
  expect_levels(sent(), {1.0f});
  table->suspend();
  table->suspend();  // the frame's 0 has gone already
  expect_levels(sent(), {0.0f});
  table->update(frame);  // nothing more this frame
  EXPECT_TRUE(sent().empty());
  // Half a second passes, ten times the duration of the timed request, which would be long gone if
  // suspended steps aged it.
  for (int i = 0; i < 5; ++i) table->update(0.1f);  // requests do not age meanwhile
  expect_levels(sent(), {0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
  EXPECT_TRUE(table->contains(timed));
  table->resume();
  table->update(frame);
  expect_levels(sent(), {0.0f});  // still one pause level
  table->resume();
  EXPECT_EQ(table->suspend_count, 0);
  table->update(frame);
  // The smoothed level is still 0 after the pause, so 0.5 gets its kick again and is sent as 1.
  expect_levels(sent(), {1.0f});  // the strongest live request again
  EXPECT_TRUE(table->contains(held));
  EXPECT_FALSE(table->contains(timed));  // aged in that step: 0.033 + 0.033 > 0.05
}

TEST_F(RumbleTable, ClearFreesEverythingAndSendsZero) {
  const uint32_t a = table->add({0.6f, 0.0f});
  const uint32_t b = table->add({0.9f, 2.0f});
  table->update(1.0f / 30.0f);
  table->update(1.0f / 30.0f);
  // The stronger request sets the level: 0.9 is doubled and capped at 1, then settles at 0.9.
  expect_levels(sent(), {1.0f, 0.9f});
  table->clear();
  // The second update reopened the send, so the 0 goes out within the clear itself.
  expect_levels(sent(), {0.0f});
  EXPECT_FALSE(table->contains(a));
  EXPECT_FALSE(table->contains(b));
  EXPECT_FLOAT_EQ(table->output_level, 0.0f);
  for (const rumble_entry& e : table->entries) EXPECT_EQ(e.id, 0u);
}

TEST_F(RumbleTable, WithoutACurrentDeviceNothingIsSent) {
  table->add({0.5f, 0.0f});
  // None of these values leads to a device, so apply_level returns before it changes a level or
  // sends anything.
  for (int current : {input_mgr::every_device, 5, -1}) {
    g_input_mgr->current_device = current;
    table->update(1.0f / 30.0f);
    table->suspend();
    table->clear();
  }
  EXPECT_TRUE(sent().empty());
  // The first update ran with the 0.5 request live, yet the target did not move.
  EXPECT_FLOAT_EQ(table->target_level, 0.0f);
}

// Effects add and remove from job workers while the frame steps and the
// pause code run on the main thread.
TEST_F(RumbleTable, RequestsFromSeveralThreadsStayConsistent) {
  std::atomic<int> refused{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        // Every third request is timed, so the main thread's steps may free it before its worker
        // does.
        const uint32_t id = table->add({0.1f * float(t + 1), i % 3 == 0 ? 0.05f : 0.0f});
        if (id == 0) {
          ++refused;
          continue;
        }
        // Only an untimed request has to be present still, since nothing but its own worker
        // removes it. A timed one may have expired between the two calls.
        if (!table->contains(id) && i % 3 != 0) ADD_FAILURE() << "lost request " << id;
        table->remove(id);
      }
    });
  }
  for (int i = 0; i < 500; ++i) {
    table->update(0.01f);
    // Each suspend is paired with a resume on the same thread, so the count has to end at 0.
    if (i % 50 == 0) {
      table->suspend();
      table->resume();
    }
  }
  // The entries are read below without the lock, so the workers must have finished first.
  for (std::thread& w : workers) w.join();
  for (const rumble_entry& e : table->entries) EXPECT_EQ(e.id, 0u);
  EXPECT_EQ(table->suspend_count, 0);
  // How the threads interleave decides which levels are sent, so only their range can be checked.
  for (float level : sent()) {
    EXPECT_GE(level, 0.0f);
    EXPECT_LE(level, 1.0f);
  }
}

using RumbleOnPad = input_test;

// Through the real pad device: the level reaches XInput as the right motor.
TEST_F(RumbleOnPad, TheLevelReachesTheRightMotor) {
  plug(0);
  g_input_mgr = new input_mgr();
  ASSERT_NE(g_input_mgr->get_device(input_mgr::pad_device), nullptr);
  g_input_mgr->current_device = input_mgr::pad_device;
  // Counts the vibrations recorded so far, so that only the three sends that follow are compared.
  const size_t before = xinput_control_vibrations(0).size();
  g_input_mgr->rumble->add({0.5f, 0.0f});
  g_input_mgr->update_feedback(1.0f / 30.0f);
  g_input_mgr->update_feedback(1.0f / 30.0f);
  g_input_mgr->rumble->suspend();
  const std::vector<XINPUT_VIBRATION> v = xinput_control_vibrations(0);
  ASSERT_EQ(v.size(), before + 3);
  // The rise to 0.5 is kicked to 1.0, full speed; then 0.5 x 65535 = 32767.5 is cut to 32767; the
  // suspend sends 0.
  const WORD want[3] = {65535, 32767, 0};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(v[before + i].wLeftMotorSpeed, 0);
    EXPECT_EQ(v[before + i].wRightMotorSpeed, want[i]);
  }
}

}  // namespace
