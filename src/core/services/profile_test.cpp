/*
 * Drives the Windows profile through set_user and refresh and checks the sets, the range error,
 * the active flag and the fixed answers. Most tests build their own profile, so they start from an
 * empty record. The current controller and the instance from get are process-wide and outlive a
 * test.
 */
#include "core/services/profile.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(Profile, RefreshSignsInUserZeroOnceAUserIsSet) {
  soap::profile_pc p;
  p.refresh();  // user 0: nothing changes
  EXPECT_FALSE(p.any_signed_in());
  EXPECT_EQ(p.get_primary_user(), -1);
  EXPECT_EQ(p.get_signed_in_set(), 0u);

  p.set_user(1, false);
  EXPECT_EQ(p.get_user(), 1u);
  EXPECT_FALSE(p.any_signed_in());  // only refresh changes the sets
  p.refresh();
  EXPECT_TRUE(p.any_signed_in());
  EXPECT_TRUE(p.is_signed_in(0));
  EXPECT_FALSE(p.is_signed_in(1));
  EXPECT_FALSE(p.has_second_flag(0));
  EXPECT_EQ(p.get_primary_user(), 0);
  EXPECT_EQ(p.get_signed_in_set(), 1u);
  EXPECT_EQ(p.get_second_set(), 0u);

  // User 5 is stored as given, yet the flag shows up at bit 0.
  p.set_user(5, true);
  p.refresh();
  EXPECT_TRUE(p.has_second_flag(0));
  EXPECT_TRUE(p.get_second_flag());
  EXPECT_EQ(p.get_second_set(), 1u);
}

TEST(Profile, RefreshWithUserZeroKeepsTheSets) {
  soap::profile_pc p;
  p.set_user(2, true);
  p.refresh();
  // The false flag must not reach the second set either, since refresh returns before writing
  // anything.
  p.set_user(0, false);
  p.refresh();
  EXPECT_EQ(p.get_signed_in_set(), 1u);
  EXPECT_EQ(p.get_second_set(), 1u);
}

TEST(Profile, UserBitsBeyondEightRaiseTheRangeError) {
  soap::profile_pc p;
  EXPECT_NO_THROW(p.is_signed_in(7));
  // The first index past the eight users, its neighbour and the largest value.
  for (uint32_t bad : {8u, 9u, 0xFFFFFFFFu}) {
    // EXPECT_THROW checks the type alone, so the message needs a catch of its own.
    try {
      p.is_signed_in(bad);
      ADD_FAILURE() << "no error for user " << bad;
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(), "invalid bitset<N> position");
    }
    EXPECT_THROW(p.has_second_flag(bad), std::out_of_range);
  }
}

TEST(Profile, ActiveFlagAndFixedAnswers) {
  soap::profile_pc p;
  EXPECT_FALSE(p.is_active());
  p.set_active();
  EXPECT_TRUE(p.is_active());
  p.clear_active();
  EXPECT_FALSE(p.is_active());
  EXPECT_EQ(p.get_user_count(), 8u);
  EXPECT_EQ(p.query_6(), 0u);
  EXPECT_EQ(p.query_7(), 0u);
  EXPECT_FALSE(p.query_9());
  EXPECT_TRUE(p.query_17());
  EXPECT_FALSE(p.query_24());
}

TEST(Profile, CurrentControllerIsOneWordForAllProfiles) {
  soap::profile_pc first, second;
  first.set_current_controller(3);
  EXPECT_EQ(soap::profile::current_controller, 3);
  second.set_current_controller(1);
  EXPECT_EQ(soap::profile::current_controller, 1);
  // Puts the shared word back to its initial value for whatever runs next.
  soap::profile::current_controller = 0;
}

TEST(Profile, GetterMakesTheWindowsProfileOnce) {
  soap::profile* p = soap::profile::get();
  ASSERT_NE(p, nullptr);
  EXPECT_NE(dynamic_cast<soap::profile_pc*>(p), nullptr);
  EXPECT_EQ(soap::profile::get(), p);
}

}  // namespace
