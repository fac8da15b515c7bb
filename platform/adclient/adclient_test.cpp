/*
 * Drives the client through its static calls and reads the outcome back through the control
 * functions. Client, counts and recorded answers are shared by the whole process, so each test
 * resets them on entry and switches the client off and resets again on exit. The last test adds a
 * subscriber class of its own to see what Update hands over.
 */
#include "adclient/adclient.h"

#include <gtest/gtest.h>

#include "adclient/adclient_control.h"

#include <string>
#include <vector>

namespace {

TEST(AdClient, OffByDefaultAndLiveOnlyUntilShutdown) {
  adclient_control_reset();
  adclient_control_set_enabled(false);
  EXPECT_EQ(XMassiveAdClient::Initialize(nullptr), nullptr);
  EXPECT_EQ(XMassiveAdClient::Instance(), nullptr);

  adclient_control_set_enabled(true);
  XMassiveAdClient* client = XMassiveAdClient::Initialize(nullptr);
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(XMassiveAdClient::Instance(), client);
  XMassiveAdClient::Shutdown(1, 0);
  EXPECT_EQ(XMassiveAdClient::Instance(), nullptr);
  // The first Shutdown found a live client, so only the second one below raises this count.
  EXPECT_EQ(adclient_control_calls_without_client(), 0u);
  XMassiveAdClient::Shutdown(1, 0);  // after shut-down: an error, counted
  EXPECT_EQ(adclient_control_calls_without_client(), 1u);
  EXPECT_EQ(adclient_control_shutdown_calls(), 2u);
  adclient_control_set_enabled(false);
  adclient_control_reset();
}

TEST(AdClient, ZoneAndUpdatesCountAsCallsWithoutClientWhenOff) {
  adclient_control_reset();
  adclient_control_set_enabled(true);
  ASSERT_NE(XMassiveAdClient::Initialize(nullptr), nullptr);
  XMassiveAdClient::EnterZone("General");
  XMassiveAdClient::Update(0);
  EXPECT_STREQ(adclient_control_last_zone(), "General");
  EXPECT_EQ(adclient_control_calls_without_client(), 0u);
  XMassiveAdClient::Shutdown(1, 0);
  XMassiveAdClient::Update(0);  // after shut-down: counted as an error
  EXPECT_EQ(adclient_control_enter_zone_calls(), 1u);
  EXPECT_EQ(adclient_control_update_calls(), 2u);
  EXPECT_EQ(adclient_control_calls_without_client(), 1u);
  {
    // The inner scope ends the subscriber's life before the next check, which shows that its
    // destructor takes it off the live count.
    XMassiveAdClientSubscriber billboard("BILLBOARD_1x1_00");
    EXPECT_STREQ(billboard.subscriber_name(), "BILLBOARD_1x1_00");
    EXPECT_EQ(adclient_control_live_subscribers(), 1u);
  }
  EXPECT_EQ(adclient_control_live_subscribers(), 0u);
  adclient_control_set_enabled(false);
  adclient_control_reset();
}


// A subscriber that notes what the client hands it.
class noting_subscriber : public XMassiveAdClientSubscriber {
 public:
  noting_subscriber(const char* name, bool accepts) : XMassiveAdClientSubscriber(name), accepts_(accepts) {}
  bool Accepts(uint32_t) override { return accepts_; }
  uint32_t OnPicture(const void* data, uint32_t size, uint32_t, uint32_t stamp) override {
    // Built from pointer and size, since the bytes need not end in a zero.
    pictures.emplace_back(static_cast<const char*>(data), size);
    stamps.push_back(stamp);
    // Differs from the base class's default answer of 0, so a recorded 7 must have come from this
    // override.
    return 7;
  }
  void OnImpressionRequest() override {
    uint8_t record[32] = {};
    // The first byte numbers the request, 1 for the first, so a record tells which Update caused
    // it.
    record[0] = static_cast<uint8_t>(++asked);
    SetImpression(record);
  }
  std::vector<std::string> pictures;
  std::vector<uint32_t> stamps;
  int asked = 0;

 private:
  bool accepts_;
};

TEST(AdClient, UpdateDeliversQueuedPicturesByNameAndAsksForImpressions) {
  adclient_control_reset();
  adclient_control_set_enabled(true);
  // Two subscribers share the picture's name and one of them refuses it, while b accepts but has
  // another name. Only a meets both conditions, so one answer is expected.
  noting_subscriber a("BILLBOARD_2x1_00", true), b("BILLBOARD_2x1_01", true), refuses("BILLBOARD_2x1_00", false);
  adclient_control_queue_picture("BILLBOARD_2x1_00", "abc", 3, 9);
  XMassiveAdClient::Update(0);  // no client yet: nothing is delivered, nothing lost
  EXPECT_TRUE(a.pictures.empty());
  ASSERT_NE(XMassiveAdClient::Initialize(nullptr), nullptr);
  // Switched on after the first Update, so only the two later ones ask.
  adclient_control_request_impressions(true);
  XMassiveAdClient::Update(0);
  EXPECT_EQ(a.pictures, std::vector<std::string>{"abc"});
  EXPECT_EQ(a.stamps, std::vector<uint32_t>{9});
  EXPECT_TRUE(b.pictures.empty());
  EXPECT_TRUE(refuses.pictures.empty());
  const auto answers = adclient_control_picture_answers();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].subscriber, &a);
  EXPECT_EQ(answers[0].answer, 7u);
  XMassiveAdClient::Update(0);  // a picture is delivered once
  EXPECT_EQ(a.pictures.size(), 1u);
  const auto impressions = adclient_control_impressions();
  // The subscriber that refuses pictures is still asked for its impression.
  ASSERT_EQ(impressions.size(), 6u);  // three subscribers, two updates
  EXPECT_EQ(impressions[0].subscriber, &a);
  EXPECT_EQ(impressions[0].name, "BILLBOARD_2x1_00");
  // Each update yields a, b, refuses in that order, so index 3 is a's second record and its first
  // byte is 2.
  EXPECT_EQ(impressions[3].record[0], 2);
  XMassiveAdClient::Shutdown(1, 0);
  adclient_control_set_enabled(false);
  adclient_control_reset();
}

}  // namespace
