#include "world/objects/advertising_client.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "adclient/adclient_control.h"
#include "core/debug/platform_hooks.h"
#include "core/options/development_option.h"
#include "winsock/winsock_control.h"
#include "world/objects/advert_instance.h"

namespace {

std::string reports;
void keep_report(const char* text) { reports += text; }

// A fresh advertising object over the stand-ins: sockets ready and a client
// handed out unless a test says otherwise.
class Advertising : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_hooks = platform_hooks;
    platform_hooks.message_output = keep_report;
    reports.clear();
    adclient_control_reset();
    winsock_control_reset();
    adclient_control_set_enabled(true);
    winsock_control_set_ready(true);
  }
  void TearDown() override {
    ads.shutdown();
    set_option_text("ADVERT_TITLE_ID", "");
    set_option_text("ADVERT_CREDENTIALS", "");
    adclient_control_set_enabled(false);
    winsock_control_set_ready(false);
    adclient_control_reset();
    winsock_control_reset();
    platform_hooks = saved_hooks;
  }

  advertising_massive ads;
  platform_hook_table saved_hooks;
};

TEST_F(Advertising, FourStatesOneStepPerTickThenShutdownFreesTheBillboards) {
  ads.init();
  ASSERT_NE(ads.client, nullptr);
  EXPECT_EQ(winsock_control_last_version(), 0x0202);
  EXPECT_EQ(ads.word, 21u);

  ads.update();  // tick 1: starting -> zone pending
  EXPECT_EQ(ads.state, advertising_zone_pending);
  EXPECT_EQ(adclient_control_enter_zone_calls(), 0u);
  ads.update();  // tick 2: the zone
  EXPECT_EQ(ads.state, advertising_billboards_pending);
  EXPECT_EQ(adclient_control_enter_zone_calls(), 1u);
  EXPECT_STREQ(adclient_control_last_zone(), "General");
  EXPECT_EQ(adclient_control_live_subscribers(), 0u);
  ads.update();  // tick 3: the billboards
  EXPECT_EQ(ads.state, advertising_running);
  ASSERT_EQ(ads.instance_count, advert_billboard_count);
  EXPECT_EQ(adclient_control_live_subscribers(), static_cast<size_t>(advert_billboard_count));
  EXPECT_EQ(adclient_control_update_calls(), 0u);
  for (int i = 0; i < advert_billboard_count; ++i) {
    ASSERT_NE(ads.instances[i], nullptr);
    EXPECT_EQ(ads.instances[i]->row, advert_billboard_table() + i) << i;  // table order
  }
  ads.update();  // tick 4 on: the client steps
  ads.update();
  EXPECT_EQ(adclient_control_update_calls(), 2u);
  EXPECT_EQ(adclient_control_enter_zone_calls(), 1u);

  ads.shutdown();
  EXPECT_EQ(adclient_control_live_subscribers(), 0u);
  EXPECT_EQ(ads.instances, nullptr);
  EXPECT_EQ(ads.instance_count, 0);
  EXPECT_EQ(ads.client, nullptr);
  EXPECT_EQ(adclient_control_shutdown_calls(), 1u);
  EXPECT_EQ(adclient_control_calls_without_client(), 0u);
  EXPECT_EQ(winsock_control_open_startups(), 0u);
  EXPECT_EQ(ads.state, advertising_running);  // kept

  // A later start resumes running, with no billboards made again.
  ads.init();
  ads.update();
  EXPECT_EQ(adclient_control_update_calls(), 3u);
  EXPECT_EQ(ads.instances, nullptr);
  EXPECT_EQ(adclient_control_live_subscribers(), 0u);
}

TEST_F(Advertising, InitTwiceKeepsTheFirstClientAndStartsSocketsOnce) {
  ads.init();
  XMassiveAdClient* first = ads.client;
  ASSERT_NE(first, nullptr);
  ads.init();
  EXPECT_EQ(ads.client, first);
  EXPECT_EQ(winsock_control_startup_calls(), 1u);
  EXPECT_EQ(adclient_control_initialize_calls(), 1u);
}

// Without a client every entry does nothing: no zone, no billboards, and
// shut-down calls neither the client nor the sockets' clean-up.
TEST_F(Advertising, WithoutAClientNothingHappens) {
  struct off_case {
    const char* why;
    bool sockets_ready;
    bool client_given;
    bool call_init;
    size_t cleanups;
  };
  const off_case cases[] = {
      {"no network", false, true, true, 0},
      {"service refuses", true, false, true, 0},
      {"never started", true, true, false, 0},
  };
  for (const off_case& c : cases) {
    SCOPED_TRACE(c.why);
    advertising_massive fresh;
    adclient_control_reset();
    winsock_control_reset();
    winsock_control_set_ready(c.sockets_ready);
    adclient_control_set_enabled(c.client_given);
    if (c.call_init) fresh.init();
    for (int tick = 0; tick < 5; ++tick) fresh.update();
    EXPECT_EQ(fresh.client, nullptr);
    EXPECT_EQ(fresh.state, advertising_starting);
    EXPECT_EQ(adclient_control_enter_zone_calls(), 0u);
    EXPECT_EQ(adclient_control_live_subscribers(), 0u);
    fresh.shutdown();
    EXPECT_EQ(adclient_control_shutdown_calls(), 0u);
    // With no network the client is never even asked for.
    if (!c.sockets_ready) {
      EXPECT_EQ(adclient_control_initialize_calls(), 0u);
    }
    // A refused client still leaves the sockets started: they stay open, as
    // only a live client's shut-down cleans them up.
    EXPECT_EQ(winsock_control_cleanup_calls(), c.cleanups);
  }
}

TEST_F(Advertising, ShutdownBeforeTheBillboardsOnlyShutsTheClientDown) {
  ads.init();
  ads.update();
  ads.update();
  ads.shutdown();
  EXPECT_EQ(adclient_control_shutdown_calls(), 1u);
  EXPECT_EQ(winsock_control_cleanup_calls(), 1u);
  EXPECT_EQ(ads.state, advertising_billboards_pending);
  ads.shutdown();  // the second call finds no client
  EXPECT_EQ(adclient_control_shutdown_calls(), 1u);
  EXPECT_EQ(winsock_control_cleanup_calls(), 1u);
}

TEST_F(Advertising, InitRecordCarriesTheSettingsAndTheFixedWords) {
  // Made-up values: the real ones live only in the shipping settings.
  std::string hex;
  for (int i = 0; i < advertising_credential_size; ++i) {
    char digits[3];
    snprintf(digits, sizeof digits, "%02x", (i * 7) & 0xFF);
    hex += digits;
  }
  set_option_text("ADVERT_TITLE_ID", "example-title");
  set_option_text("ADVERT_CREDENTIALS", hex.c_str());
  ads.init();
  const auto* record = static_cast<const advertising_init_record*>(adclient_control_last_settings());
  ASSERT_NE(record, nullptr);
  const auto* bytes = reinterpret_cast<const uint8_t*>(record);
  EXPECT_STREQ(*reinterpret_cast<const char* const*>(bytes + 0), "example-title");
  EXPECT_STREQ(*reinterpret_cast<const char* const*>(bytes + 4), "0.0");
  uint16_t w12, w14;
  uint32_t w16, w20, w24;
  memcpy(&w12, bytes + 12, 2);
  memcpy(&w14, bytes + 14, 2);
  memcpy(&w16, bytes + 16, 4);
  memcpy(&w20, bytes + 20, 4);
  memcpy(&w24, bytes + 24, 4);
  EXPECT_EQ(w12, 36);
  EXPECT_EQ(w14, 0);
  EXPECT_EQ(w16, 5u);
  EXPECT_EQ(w20, 5u);
  EXPECT_EQ(w24, 60000u);
  const auto* block = *reinterpret_cast<const uint8_t* const*>(bytes + 8);
  uint32_t length;
  memcpy(&length, block, 4);
  EXPECT_EQ(length, 128u);
  EXPECT_EQ(block[4 + 0], 0);
  EXPECT_EQ(block[4 + 1], 7);
  EXPECT_EQ(block[4 + 127], (127 * 7) & 0xFF);
  EXPECT_TRUE(reports.empty()) << reports;
}

TEST_F(Advertising, BadCredentialSettingIsReportedAndSendsZeros) {
  for (const char* text : {"abc", "zz"}) {
    SCOPED_TRACE(text);
    reports.clear();
    advertising_massive fresh;
    set_option_text("ADVERT_CREDENTIALS", text);
    fresh.init();
    EXPECT_NE(reports.find("ADVERT_CREDENTIALS"), std::string::npos);
    const auto* record = static_cast<const advertising_init_record*>(adclient_control_last_settings());
    ASSERT_NE(record, nullptr);
    const auto* block = static_cast<const uint8_t*>(record->credentials);
    for (int i = 0; i < advertising_credential_size; ++i) ASSERT_EQ(block[4 + i], 0) << i;
    fresh.shutdown();
  }
  std::string not_hex(256, '0');
  not_hex[101] = 'x';
  reports.clear();
  set_option_text("ADVERT_CREDENTIALS", not_hex.c_str());
  ads.init();
  EXPECT_NE(reports.find("not hex at digit 100"), std::string::npos) << reports;
}

TEST(AdvertisingEntries, GoThroughTheOneStaticObject) {
  EXPECT_EQ(g_advertising, &advertising_massive_instance());
  adclient_control_reset();
  winsock_control_reset();
  advertising_client_update();  // before init: nothing
  advertising_client_shutdown();
  EXPECT_EQ(advertising_massive_instance().state, advertising_starting);
  EXPECT_EQ(adclient_control_shutdown_calls(), 0u);
  advertising_client_init();  // no network by default
  EXPECT_EQ(advertising_massive_instance().client, nullptr);
  EXPECT_EQ(winsock_control_startup_calls(), 1u);
  winsock_control_reset();
}

TEST(AdvertBillboards, TableHoldsTheSurveyedRowsAndTheTwentyTwoNames) {
  const advert_billboard_row* rows = advert_billboard_table();
  struct surveyed {
    int row;
    float c1[3], c4[3];
    const char* subscriber;
    const char* texture;
  };
  const surveyed cases[] = {
      {0, {216.51f, 56.27f, -280.60f}, {256.36f, 36.42f, -280.60f}, "BILLBOARD_2x1_03", "ADVERT_2X1_03"},
      {2, {155.66f, 68.95f, -241.15f}, {143.59f, 45.41f, -241.15f}, "BILLBOARD_1x2_00", "ADVERT_1X2_00"},
      {387, {116.74f, 56.15f, -91.48f}, {128.54f, 32.62f, -91.48f}, "BILLBOARD_1x2_04", "ADVERT_1X2_04"},
  };
  for (const surveyed& c : cases) {
    SCOPED_TRACE(c.row);
    const advert_billboard_row& r = rows[c.row];
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(r.corners[0][k], c.c1[k], 0.005f);
      EXPECT_NEAR(r.corners[3][k], c.c4[k], 0.005f);
    }
    EXPECT_STREQ(r.subscriber_name, c.subscriber);
    EXPECT_STREQ(r.texture_name, c.texture);
  }
  std::set<std::string> subscribers, textures;
  for (int i = 0; i < advert_billboard_count; ++i) {
    const advert_billboard_row& r = rows[i];
    subscribers.insert(r.subscriber_name);
    textures.insert(r.texture_name);
    // Each subscriber name pairs with its own texture ("BILLBOARD_2x1_03"
    // with "ADVERT_2X1_03").
    std::string expected = std::string("ADVERT_") + (r.subscriber_name + 10);
    for (char& ch : expected) ch = static_cast<char>(toupper(ch));
    EXPECT_EQ(expected, r.texture_name) << i;
    // 1 above 2 and 3 above 4 on two vertical edges.
    EXPECT_GT(r.corners[0][1], r.corners[1][1]) << i;
    EXPECT_GT(r.corners[2][1], r.corners[3][1]) << i;
    EXPECT_EQ(r.corners[0][0], r.corners[1][0]) << i;
    EXPECT_EQ(r.corners[2][0], r.corners[3][0]) << i;
  }
  EXPECT_EQ(subscribers.size(), 22u);
  EXPECT_EQ(textures.size(), 22u);
  EXPECT_EQ(subscribers.count("BILLBOARD_1x2_01"), 0u);  // the set skips 01
}

TEST(AdvertBillboards, InstanceTakesCentreAndNormalFromItsRow) {
  adclient_control_reset();
  const advert_billboard_row* row = &advert_billboard_table()[0];
  {
    advert_instance billboard(row);
    EXPECT_STREQ(billboard.subscriber_name(), "BILLBOARD_2x1_03");
    EXPECT_EQ(billboard.received, 0);
    EXPECT_NEAR(billboard.centre.x, (216.51f + 256.36f) * 0.5f, 1e-3f);
    EXPECT_NEAR(billboard.centre.y, (56.27f + 36.42f) * 0.5f, 1e-3f);
    EXPECT_NEAR(billboard.centre.z, -280.60f, 1e-3f);
    // (c3 - c1) x (c2 - c1): along +x crossed with down gives -z.
    EXPECT_NEAR(billboard.normal.x, 0.0f, 1e-6f);
    EXPECT_NEAR(billboard.normal.y, 0.0f, 1e-6f);
    EXPECT_NEAR(billboard.normal.z, -1.0f, 1e-6f);
    EXPECT_EQ(adclient_control_live_subscribers(), 1u);
  }
  EXPECT_EQ(adclient_control_live_subscribers(), 0u);
  // Row 2 runs the other way along x, so it faces +z.
  advert_instance second(&advert_billboard_table()[2]);
  EXPECT_NEAR(second.normal.z, 1.0f, 1e-6f);
  // A quad with all corners at one point has no normal, not a NaN.
  const advert_billboard_row flat = {{{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}}, "BILLBOARD_1x1_00", "ADVERT_1X1_00"};
  advert_instance degenerate(&flat);
  EXPECT_EQ(degenerate.normal.x, 0.0f);
  EXPECT_EQ(degenerate.normal.y, 0.0f);
  EXPECT_EQ(degenerate.normal.z, 0.0f);
}

}  // namespace
