#include "adclient/adclient.h"

#include <gtest/gtest.h>

#include "adclient/adclient_control.h"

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
    XMassiveAdClientSubscriber billboard("BILLBOARD_1x1_00");
    EXPECT_STREQ(billboard.subscriber_name(), "BILLBOARD_1x1_00");
    EXPECT_EQ(adclient_control_live_subscribers(), 1u);
  }
  EXPECT_EQ(adclient_control_live_subscribers(), 0u);
  adclient_control_set_enabled(false);
  adclient_control_reset();
}

}  // namespace
