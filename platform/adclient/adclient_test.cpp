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

}  // namespace
