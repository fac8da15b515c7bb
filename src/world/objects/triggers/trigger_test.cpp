#include "world/objects/triggers/trigger.h"

#include <gtest/gtest.h>

#include "world/objects/triggers/trigger_test_support.h"

namespace {

using namespace trigger_test;

class TriggerNotices : public fixture {};

TEST_F(TriggerNotices, ABaseTriggerIsActiveAtTheOriginWithTheMarkItWasMadeWith) {
  for (bool mark : {false, true}) {
    trigger t(string_hash("plain"), mark);
    // The manager queues every new trigger for filing.
    EXPECT_EQ(t.flags & ~trigger::flag_queued_refile, trigger::flag_active | (mark ? trigger::flag_construction_mark : 0u)) << mark;
    EXPECT_EQ(t.id, string_hash("plain").value);
    EXPECT_EQ(t.last_entity, 0u);
    EXPECT_EQ(t.occupants, nullptr);
    const vector3d at = t.get_abs_position();
    EXPECT_EQ(at.x, 0.0f);
    EXPECT_EQ(at.y, 0.0f);
    EXPECT_EQ(at.z, 0.0f);
  }
}

// The extended events carry the entity that entered or left; without the
// flag only ENTER and LEAVE are raised.
TEST_F(TriggerNotices, EnterAndLeaveAreFollowedByTheExtendedEventsOnlyWithTheirFlag) {
  struct row {
    bool extended;
    std::vector<std::string> events;
  } rows[] = {{false, {"ENTER", "LEAVE"}}, {true, {"ENTER", "EXTENDED_ENTER", "LEAVE", "EXTENDED_LEAVE"}}};
  for (const row& r : rows) {
    g_events.clear();
    trigger t(string_hash("gate"));
    if (r.extended) t.flags |= trigger::flag_extended_events;
    t.last_entity = 0x1234;
    listen(&t);
    t.notify_enter();
    t.notify_leave();
    std::vector<std::string> seen;
    for (const logged_event& e : g_events) {
      seen.push_back(e.what);
      EXPECT_EQ(e.trigger_handle, t.handle);
      EXPECT_EQ(e.about, 0x1234u) << e.what;
    }
    EXPECT_EQ(seen, r.events) << r.extended;
  }
}

}  // namespace
