/*
 * Tests the advertising object's life cycle, the billboard table, the billboards' picture callback
 * and the measuring of impressions. Sockets, client and graphics device are simulated, and their
 * counters and switches are global, so tests reset them before relying on a count. The Advertising
 * fixture supplies a fresh object with sockets and client available, and AdvertPictures adds a
 * device and one texture reached through a resource hook. The impression tests project hand-made
 * quads through a simple view, so the expected sizes can be worked out on paper.
 */
#include "world/objects/advertising_client.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "adclient/adclient_control.h"
#include "core/debug/platform_hooks.h"
#include "core/strings/string_hash.h"
#include "d3d9/d3d9.h"
#include "d3d9/d3d9_control.h"
#include "d3dx/d3dx_png.h"
#include "render/city/view/world_view.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/meshes/ngl_mesh_test_support.h"
#include "render/ngl/ngl.h"
#include "render/ngl/textures/ngl_texture.h"
#include "core/options/development_option.h"
#include "winsock/winsock_control.h"
#include "world/objects/advert_instance.h"

namespace {

// Gathers the debug output as one growing string, so a test that checks several reports clears it
// in between.
std::string reports;
void keep_report(const char* text) { reports += text; }

// A fresh advertising object over the stand-ins: sockets ready and a client
// handed out unless a test says otherwise.
class Advertising : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hook table is global: it is saved before the output is redirected and put back in
    // TearDown, or later tests would go on writing into this string.
    saved_hooks = platform_hooks;
    platform_hooks.message_output = keep_report;
    reports.clear();
    adclient_control_reset();
    winsock_control_reset();
    adclient_control_set_enabled(true);
    winsock_control_set_ready(true);
  }
  void TearDown() override {
    // Shut down first, while the simulated client and sockets are still switched on. For a test
    // that has already shut down, this second call does nothing.
    ads.shutdown();
    // Settings are global too, so both are emptied to keep one test's values out of the next.
    set_option_text("ADVERT_TITLE_ID", "");
    set_option_text("ADVERT_CREDENTIALS", "");
    adclient_control_set_enabled(false);
    winsock_control_set_ready(false);
    adclient_control_reset();
    winsock_control_reset();
    platform_hooks = saved_hooks;
  }

  // The fixture's own object, not the one g_advertising names. It is new for each test and so
  // begins in the starting state.
  advertising_massive ads;
  platform_hook_table saved_hooks;
};

// Walks the whole life cycle. The first three ticks are start-up steps and never reach the
// client's update, so five ticks make exactly two client updates.
TEST_F(Advertising, FourStatesOneStepPerTickThenShutdownFreesTheBillboards) {
  ads.init();
  ASSERT_NE(ads.client, nullptr);
  // Version 2.2 packed into one word, a byte for each 2.
  EXPECT_EQ(winsock_control_last_version(), 0x0202);
  EXPECT_EQ(ads.word, 21u);

  ads.update();  // tick 1: starting -> zone pending
  EXPECT_EQ(ads.state, advertising_zone_pending);
  EXPECT_EQ(adclient_control_enter_zone_calls(), 0u);
  ads.update();  // tick 2: the zone
  EXPECT_EQ(ads.state, advertising_billboards_pending);
  EXPECT_EQ(adclient_control_enter_zone_calls(), 1u);
  EXPECT_STREQ(adclient_control_last_zone(), "General");
  // Entering the zone makes no billboards; they subscribe one tick later.
  EXPECT_EQ(adclient_control_live_subscribers(), 0u);
  ads.update();  // tick 3: the billboards
  EXPECT_EQ(ads.state, advertising_running);
  ASSERT_EQ(ads.instance_count, advert_billboard_count);
  EXPECT_EQ(adclient_control_live_subscribers(), static_cast<size_t>(advert_billboard_count));
  EXPECT_EQ(adclient_control_update_calls(), 0u);
  for (int i = 0; i < advert_billboard_count; ++i) {
    ASSERT_NE(ads.instances[i], nullptr);
    // Compares addresses, so each billboard must refer to the table's own row, not merely to one
    // with equal contents.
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
  // The count stood at 2 before the shut-down. As the state was kept, the first tick after the new
  // init is already a client update.
  EXPECT_EQ(adclient_control_update_calls(), 3u);
  EXPECT_EQ(ads.instances, nullptr);
  EXPECT_EQ(adclient_control_live_subscribers(), 0u);
}

// The unchanged pointer and the two counts of one show that init returns before it touches the
// sockets. A second WSAStartup would need a second WSACleanup, and shutdown makes one call for one
// client.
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
  // One way of ending up without a client: the two switches of the simulated services, and whether
  // init is called at all.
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
    // A new object for each case, so no case inherits a client or a state from the one before.
    advertising_massive fresh;
    adclient_control_reset();
    winsock_control_reset();
    winsock_control_set_ready(c.sockets_ready);
    adclient_control_set_enabled(c.client_given);
    if (c.call_init) fresh.init();
    // Five ticks are more than the three start-up steps, so a state machine that moved without a
    // client would be caught entering the zone or making billboards.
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

// Two ticks stop just short of the billboards, so the list is still null and shutdown skips it.
// The kept state means that a later init would make the billboards on its first tick.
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

// Reads the record by raw byte offsets instead of by field name, so moving a field in the header
// fails here. The offsets 0, 4, 8 and 12 hold only with pointers of four bytes, as does the
// record's size of 28.
TEST_F(Advertising, InitRecordCarriesTheSettingsAndTheFixedWords) {
  // Made-up values: the real ones live only in the shipping settings.
  std::string hex;
  for (int i = 0; i < advertising_credential_size; ++i) {
    char digits[3];
    // Byte i is i * 7 cut to eight bits, which gives 128 different values, so a swapped or shifted
    // byte shows. Byte 1 is 07 and byte 127 is 889 & 0xFF = 121, or 79 in hex. The third character
    // is for the terminating null.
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
  // The third pointer of the record leads to the credential block. Its length takes the first four
  // bytes, so credential byte i is at block[4 + i].
  const auto* block = *reinterpret_cast<const uint8_t* const*>(bytes + 8);
  uint32_t length;
  memcpy(&length, block, 4);
  EXPECT_EQ(length, 128u);
  EXPECT_EQ(block[4 + 0], 0);
  EXPECT_EQ(block[4 + 1], 7);
  EXPECT_EQ(block[4 + 127], (127 * 7) & 0xFF);
  // A well-formed setting must decode without a word in the debug output.
  EXPECT_TRUE(reports.empty()) << reports;
}

// Covers both ways a setting is turned down. "abc" and "zz" fail on their length, so their
// characters are never examined; the last text has the right length and fails on a character.
TEST_F(Advertising, BadCredentialSettingIsReportedAndSendsZeros) {
  for (const char* text : {"abc", "zz"}) {
    SCOPED_TRACE(text);
    reports.clear();
    // A new object each time: init on one that already holds a client returns before it reads the
    // setting.
    advertising_massive fresh;
    set_option_text("ADVERT_CREDENTIALS", text);
    fresh.init();
    EXPECT_NE(reports.find("ADVERT_CREDENTIALS"), std::string::npos);
    const auto* record = static_cast<const advertising_init_record*>(adclient_control_last_settings());
    ASSERT_NE(record, nullptr);
    const auto* block = static_cast<const uint8_t*>(record->credentials);
    // Only the bytes are zero; the length in front of them is filled in even when the setting is
    // turned down.
    for (int i = 0; i < advertising_credential_size; ++i) ASSERT_EQ(block[4 + i], 0) << i;
    fresh.shutdown();
  }
  // Index 101 is the low digit of the pair that starts at 100, and the report names the start of
  // the pair.
  std::string not_hex(256, '0');
  not_hex[101] = 'x';
  reports.clear();
  set_option_text("ADVERT_CREDENTIALS", not_hex.c_str());
  ads.init();
  EXPECT_NE(reports.find("not hex at digit 100"), std::string::npos) << reports;
}

// Uses the static object itself, which outlives the test, so it must end without a client and
// still in the starting state. The entries are called out of order on purpose: update and shutdown
// before init.
TEST(AdvertisingEntries, GoThroughTheOneStaticObject) {
  EXPECT_EQ(g_advertising, &advertising_massive_instance());
  adclient_control_reset();
  winsock_control_reset();
  advertising_client_update();  // before init: nothing
  advertising_client_shutdown();
  // Update returns before the state switch when no client is held, so the tick above has not moved
  // the state.
  EXPECT_EQ(advertising_massive_instance().state, advertising_starting);
  EXPECT_EQ(adclient_control_shutdown_calls(), 0u);
  advertising_client_init();  // no network by default
  EXPECT_EQ(advertising_massive_instance().client, nullptr);
  // One start of the sockets was tried and refused, which is why init left the client null.
  EXPECT_EQ(winsock_control_startup_calls(), 1u);
  winsock_control_reset();
}

// Compares three rows with known values, then checks rules that every row has to meet: matching
// names and upright edges.
TEST(AdvertBillboards, TableHoldsTheSurveyedRowsAndTheTwentyTwoNames) {
  const advert_billboard_row* rows = advert_billboard_table();
  struct surveyed {
    int row;
    // c1 and c4 are corners[0] and corners[3], the two ends of one diagonal. The values have two
    // decimals, hence the tolerance of 0.005 below.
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
  // Many rows share a name. The sets drop the repeats, so their sizes count the distinct names.
  std::set<std::string> subscribers, textures;
  for (int i = 0; i < advert_billboard_count; ++i) {
    const advert_billboard_row& r = rows[i];
    subscribers.insert(r.subscriber_name);
    textures.insert(r.texture_name);
    // Each subscriber name pairs with its own texture ("BILLBOARD_2x1_03"
    // with "ADVERT_2X1_03").
    std::string expected = std::string("ADVERT_") + (r.subscriber_name + 10);
    // The ten characters skipped above are "BILLBOARD_". Upper-casing then turns the rest, such as
    // "2x1_03", into "2X1_03".
    for (char& ch : expected) ch = static_cast<char>(toupper(ch));
    EXPECT_EQ(expected, r.texture_name) << i;
    // 1 above 2 and 3 above 4 on two vertical edges.
    EXPECT_GT(r.corners[0][1], r.corners[1][1]) << i;
    EXPECT_GT(r.corners[2][1], r.corners[3][1]) << i;
    // Exact equality is meant: both corners of an edge carry the same x in the table, with no
    // arithmetic in between.
    EXPECT_EQ(r.corners[0][0], r.corners[1][0]) << i;
    EXPECT_EQ(r.corners[2][0], r.corners[3][0]) << i;
  }
  EXPECT_EQ(subscribers.size(), 22u);
  EXPECT_EQ(textures.size(), 22u);
  EXPECT_EQ(subscribers.count("BILLBOARD_1x2_01"), 0u);  // the set skips 01
}

// Checks what the constructor derives from a row, and that a billboard is subscribed for exactly
// as long as it exists.
TEST(AdvertBillboards, InstanceTakesCentreAndNormalFromItsRow) {
  adclient_control_reset();
  const advert_billboard_row* row = &advert_billboard_table()[0];
  {
    // The inner scope ends this billboard's life early, so the subscriber count can be seen to
    // fall back to zero.
    advert_instance billboard(row);
    EXPECT_STREQ(billboard.subscriber_name(), "BILLBOARD_2x1_03");
    EXPECT_EQ(billboard.received, 0);
    // The middle of the quad: x is (216.51 + 256.36) / 2 = 236.435 and y is (56.27 + 36.42) / 2 =
    // 46.345.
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


// The billboards' callbacks over a device of the stand-in, with the
// renderer's lookup answering one city texture, "ADVERT_2X1_03" (the
// texture of row 0 and of every "BILLBOARD_2x1_03" row).
nglTexture* city_texture = nullptr;
// The answer for every other name; null stands for a lookup that finds nothing.
nglTexture* fallback_texture = nullptr;
// Installed as the renderer's resource hook. It answers through the handle and ignores its other
// two arguments.
void city_lookup(void** handle, uint32_t name_hash, uint32_t, void**) {
  *handle = name_hash == compute_string_hash("advert_2x1_03") ? city_texture : fallback_texture;
}

// Encodes a PNG of one flat shade, with alpha set to the same value as the colours. The tests tell
// pictures apart by size, not by content.
std::vector<uint8_t> picture(uint32_t width, uint32_t height, uint8_t shade) {
  const std::vector<uint8_t> rgba(size_t{width} * height * 4, shade);
  return platform::d3dx::png_encode_rgba(rgba.data(), width, height);
}

// The advertising fixture, with a device of the stand-in as the renderer's
// and the city texture holding a 16 x 16 picture of its own.
class AdvertPictures : public Advertising {
 protected:
  // The base set-up runs first, then the device, as the texture is created on it. The starting
  // size of 16 x 16 differs from every picture delivered, so the width alone shows whether a
  // picture was loaded.
  void SetUp() override {
    Advertising::SetUp();
    device.make();
    ASSERT_NE(nglDevice, nullptr);
    texture = nglTexture{};
    texture.last_frame = -1;
    texture.format = D3DFMT_DXT1;
    IDirect3DTexture9* original = nullptr;
    ASSERT_EQ(nglDevice->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &original, nullptr), D3D_OK);
    // The texture record now holds the only reference to the device texture, which
    // nglDestroyTexture gives back in TearDown.
    texture.d3d_texture = original;
    texture.width = texture.height = 16;
    texture.levels = 1;
    city_texture = &texture;
    fallback_texture = nullptr;
    nglSetResourceHook(city_lookup);
  }
  void TearDown() override {
    Advertising::TearDown();  // the billboards go before the device
    nglSetResourceHook(nullptr);
    nglDestroyTexture(&texture);  // releases the device texture and forgets the stamp
    device.release();
    // With the city texture and the device released, a count above zero means a test or the
    // picture loading leaked a device object.
    EXPECT_EQ(d3d9_control_live_objects(), 0u);
  }
  // Calls the billboard's picture callback directly, without the client. In these tests the answer
  // is 1 when the billboard's texture is found and 0 when it is not.
  uint32_t deliver(advert_instance& billboard, const std::vector<uint8_t>& bytes, uint32_t stamp) {
    return billboard.OnPicture(bytes.data(), static_cast<uint32_t>(bytes.size()), 0, stamp);
  }

  ngl_dynamic_buffers device;
  nglTexture texture;
};

// The stamp belongs to the texture, not to the billboard: a second billboard of the same row
// offers another picture under stamp 5 and the first picture stays.
TEST_F(AdvertPictures, ANewStampReplacesThePictureTheSameStampKeepsIt) {
  advert_instance billboard(&advert_billboard_table()[0]);
  // Counted after the set-up, so the original 16 x 16 texture is included and a clean replacement
  // leaves the number unchanged.
  const size_t before = d3d9_control_live_objects();
  EXPECT_EQ(deliver(billboard, picture(4, 2, 10), 5), 1u);
  EXPECT_EQ(billboard.received, 1);
  ASSERT_NE(texture.d3d_texture, nullptr);
  EXPECT_EQ(d3d9_control_live_objects(), before);  // the old device texture went
  EXPECT_EQ(texture.width, 4u);
  EXPECT_EQ(texture.height, 2u);
  EXPECT_EQ(texture.levels, 3u);  // 4 x 2, 2 x 1, 1 x 1
  uint32_t stamp = 0;
  ASSERT_TRUE(nglGetTextureStamp(&texture, &stamp));
  EXPECT_EQ(stamp, 5u);
  IDirect3DBaseTexture9* first = texture.d3d_texture;

  // The same stamp: not loaded again, whatever the bytes, still taken.
  advert_instance twin(&advert_billboard_table()[0]);
  EXPECT_EQ(deliver(twin, picture(8, 8, 20), 5), 1u);
  EXPECT_EQ(twin.received, 1);
  EXPECT_EQ(texture.d3d_texture, first);
  EXPECT_EQ(texture.width, 4u);

  EXPECT_EQ(deliver(billboard, picture(8, 8, 20), 6), 1u);
  EXPECT_NE(texture.d3d_texture, nullptr);
  EXPECT_EQ(texture.width, 8u);
  // 8 x 8, 4 x 4, 2 x 2 and 1 x 1.
  EXPECT_EQ(texture.levels, 4u);
  EXPECT_TRUE(reports.empty()) << reports;
}

// An undecodable picture is still answered with 1 and counted as received. The old device texture
// goes as well, and the stamp is remembered, so repeating stamp 7 with good bytes loads nothing
// while stamp 8 does.
TEST_F(AdvertPictures, APictureCutShortLeavesTheSlotEmptyAndIsReported) {
  advert_instance billboard(&advert_billboard_table()[0]);
  const std::vector<uint8_t> good = picture(4, 4, 30);
  // Half of a valid PNG: it begins correctly and ends too early.
  const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  EXPECT_EQ(deliver(billboard, cut, 7), 1u);
  EXPECT_EQ(billboard.received, 1);
  EXPECT_EQ(texture.d3d_texture, nullptr);
  EXPECT_NE(reports.find("ADVERT_2X1_03"), std::string::npos) << reports;
  EXPECT_NE(reports.find("refused"), std::string::npos) << reports;
  // Until a picture with another stamp comes, the slot stays empty.
  EXPECT_EQ(deliver(billboard, good, 7), 1u);
  EXPECT_EQ(texture.d3d_texture, nullptr);
  EXPECT_EQ(deliver(billboard, good, 8), 1u);
  EXPECT_NE(texture.d3d_texture, nullptr);
  EXPECT_EQ(texture.width, 4u);
}

TEST_F(AdvertPictures, AnUnknownTextureAnswersZeroAndTouchesNothing) {
  // Row 2's texture is not in the city; the lookup falls back on the
  // default texture, which must not take the picture.
  nglTexture fallback{};
  fallback.last_frame = -1;
  fallback_texture = &fallback;
  nglTexture* saved_default = ngl_default_texture;
  // Makes the hook's answer and the renderer's default the same object, the case in which a found
  // texture must still count as not found.
  ngl_default_texture = &fallback;
  advert_instance billboard(&advert_billboard_table()[2]);
  EXPECT_EQ(deliver(billboard, picture(2, 2, 1), 3), 0u);
  EXPECT_EQ(billboard.received, 0);
  EXPECT_EQ(fallback.d3d_texture, nullptr);
  // No stamp may be left on the default texture either.
  EXPECT_FALSE(nglGetTextureStamp(&fallback, nullptr));
  fallback_texture = nullptr;  // no texture at all
  EXPECT_EQ(deliver(billboard, picture(2, 2, 1), 3), 0u);
  // The default texture is global and the fallback is local to this test, so the pointer must not
  // outlive it.
  ngl_default_texture = saved_default;
}

// Follows a picture along its whole path, from the client's queue through update to the
// billboards' callbacks.
TEST_F(AdvertPictures, TheClientsUpdateHandsAPictureToEveryBillboardOfItsName) {
  ads.init();
  // Three ticks bring the state to running with the billboards made; the next one is the first to
  // step the client.
  for (int i = 0; i < 3; ++i) ads.update();
  ASSERT_EQ(ads.state, advertising_running);
  int named = 0;
  for (int i = 0; i < ads.instance_count; ++i)
    if (strcmp(ads.instances[i]->subscriber_name(), "BILLBOARD_2x1_03") == 0) ++named;
  // With a single billboard of that name the test could not show that every one of them is served.
  ASSERT_GT(named, 1);
  const std::vector<uint8_t> bytes = picture(2, 2, 40);
  adclient_control_queue_picture("BILLBOARD_2x1_03", bytes.data(), bytes.size(), 11);
  ads.update();
  const auto answers = adclient_control_picture_answers();
  EXPECT_EQ(static_cast<int>(answers.size()), named);
  // These billboards share one texture and one stamp, so the picture is loaded for the first and
  // the others are answered 1 under the same-stamp rule.
  for (const auto& a : answers) EXPECT_EQ(a.answer, 1u);
  EXPECT_EQ(texture.width, 2u);
  // The comparison gives 1 or 0, so billboards with another name must not have received anything.
  for (int i = 0; i < ads.instance_count; ++i)
    EXPECT_EQ(ads.instances[i]->received, strcmp(ads.instances[i]->subscriber_name(), "BILLBOARD_2x1_03") == 0) << i;
}

// A view from the origin along +z with a 90-degree field: a view-space
// point (x, y, z) shows at (320 + 320 x / z, 240 - 240 y / z), depth z.
advert_view straight_view(const vector3d& camera) {
  advert_view v;
  v.view.set_identity();
  for (auto& r : v.projection_to_screen.m)
    for (float& e : r) e = 0.0f;
  // The matrix multiplies row vectors: screen x is 320 x + 320 z before the division, and the 1 in
  // [2][3] makes the divisor z. The point (10, 0, 10) gives 6400 / 10 = 640, the right edge of the
  // screen.
  v.projection_to_screen.m[0][0] = 320.0f;
  v.projection_to_screen.m[1][1] = -240.0f;
  v.projection_to_screen.m[2][0] = 320.0f;
  v.projection_to_screen.m[2][1] = 240.0f;
  v.projection_to_screen.m[2][2] = 1.0f;
  v.projection_to_screen.m[2][3] = 1.0f;
  v.camera = camera;
  return v;
}

// An upright 2 x 2 quad facing the origin, centred at (x, y, z).
advert_billboard_row facing_quad(float x, float y, float z) {
  // Corners run upper left, lower left, upper right, lower right, the order of the table. The edge
  // products then give a normal along -z, which faces the origin when z is positive.
  return {{{x - 1, y + 1, z}, {x - 1, y - 1, z}, {x + 1, y + 1, z}, {x + 1, y - 1, z}},
          "BILLBOARD_1x1_00",
          "ADVERT_1X1_00"};
}

// Pins the conditions for an impression one by one: the centre on the screen with its edges
// included, a depth in front of the eye and below 500, and at least two corners on the screen.
TEST(AdvertImpressions, OnlyACentreAndTwoCornersOnScreenWithin500Count) {
  struct impression_case {
    const char* what;
    advert_billboard_row row;
    // Affects only the facing value. The projection stays at the origin, which is why the quad
    // seen from behind still measures 80.
    vector3d camera;
    bool reported;
    // A value of -1 asks only for a size above zero and leaves the facing value unchecked.
    int size;
    float facing;
  };
  const vector3d eye(0, 0, 0);
  // At depth 499 the size is 80 * 10 / 499 = 1.6, cut to 1. The two corner cases use skewed quads
  // whose four corners average to a point on the screen: (5, 5, 10) lands inside at (480, 120),
  // while (25, 5, 10) lands outside at x = 1120.
  const impression_case cases[] = {
      {"straight ahead at 10", facing_quad(0, 0, 10), eye, true, 80, 1.0f},
      // Diagonals 64 x 48 on the screen at depth 10: 80; at 5 twice that.
      {"nearer is larger", facing_quad(0, 0, 5), eye, true, 160, 1.0f},
      // Off the axis by 45 degrees, so seen at that angle.
      {"centre at x = 640 still counts", facing_quad(10, 0, 10), eye, true, 80, 0.70710678f},
      {"centre at y = 480 still counts", facing_quad(0, -10, 10), eye, true, 80, 0.70710678f},
      {"centre past x = 640", facing_quad(10.1f, 0, 10), eye, false, 0, 0},
      {"depth 499", facing_quad(0, 0, 499), eye, true, 1, 1.0f},
      {"depth 500 exactly", facing_quad(0, 0, 500), eye, false, 0, 0},
      {"behind the eye", facing_quad(0, 0, -10), eye, false, 0, 0},
      {"centre on screen, one corner",
       {{{5, 5, 10}, {5, -25, 10}, {25, 5, 10}, {-35, 15, 10}}, "BILLBOARD_1x1_00", "ADVERT_1X1_00"}, eye, false, 0,
       0},
      {"centre on screen, two corners",
       {{{5, 5, 10}, {5, -5, 10}, {25, 5, 10}, {-35, 15, 10}}, "BILLBOARD_1x1_00", "ADVERT_1X1_00"}, eye, true, -1,
       0},
      {"seen from behind its face", facing_quad(0, 0, 10), vector3d(0, 0, 20), true, 80, -1.0f},
      {"seen at 45 degrees", facing_quad(0, 0, 10), vector3d(10, 0, 0), true, 80, 0.70710678f},
  };
  for (const impression_case& c : cases) {
    SCOPED_TRACE(c.what);
    adclient_control_reset();
    advert_instance billboard(&c.row);
    advert_impression_record record;
    // Filled with a pattern so that a field the call forgets to write does not pass for a zero in
    // the comparisons below.
    memset(&record, 0xAB, sizeof record);
    const bool reported = billboard.impression(straight_view(c.camera), &record);
    EXPECT_EQ(reported, c.reported);
    const auto sent = adclient_control_impressions();
    ASSERT_EQ(sent.size(), c.reported ? 1u : 0u);
    if (!c.reported) continue;
    // What the client is sent must be the very record the caller gets back.
    EXPECT_EQ(memcmp(sent[0].record, &record, sizeof record), 0);
    if (c.size >= 0) {
      EXPECT_EQ(record.size, c.size);
    }
    if (c.size < 0) {
      EXPECT_GT(record.size, 0);
    }
    if (c.size >= 0) {
      EXPECT_NEAR(record.facing, c.facing, 1e-5f);
    }
    // The fixed words of the record, byte for byte.
    uint8_t expected_head[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0xE0, 0x01, 0x80, 0x02, 0, 0};
    EXPECT_EQ(memcmp(sent[0].record, expected_head, sizeof expected_head), 0);
    const uint8_t zeros[8] = {};
    EXPECT_EQ(memcmp(sent[0].record + 24, zeros, sizeof zeros), 0);
  }
  adclient_control_reset();
}

TEST(AdvertImpressions, SizeTruncatesTheMeanOfTheTwoDiagonals) {
  // Diagonal 1-4 spans 64 x 48 (80), 2-3 spans 32 x 24 (40): sqrt((6400 +
  // 1600) / 2) = 63.24..., truncated to 63.
  const advert_billboard_row row = {
      {{-1, 1, 10}, {-0.5f, -0.5f, 10}, {0.5f, 0.5f, 10}, {1, -1, 10}}, "BILLBOARD_1x1_00", "ADVERT_1X1_00"};
  adclient_control_reset();
  advert_instance billboard(&row);
  advert_impression_record record{};
  // A plain mean of 80 and 40 would be 60, so the expected 63 also pins down that the squares are
  // averaged.
  ASSERT_TRUE(billboard.impression(straight_view(vector3d(0, 0, 0)), &record, false));
  EXPECT_EQ(record.size, 63);
  EXPECT_TRUE(adclient_control_impressions().empty());  // not reported when asked not to
}

// Here the client asks for the impressions during its update, so the billboards have no view
// passed in and take it from g_world_view.
TEST(AdvertImpressions, TheClientsRequestUsesTheFramesView) {
  adclient_control_reset();
  adclient_control_set_enabled(true);
  // The client is started directly, without an advertising object, so this test also has to shut
  // it down.
  ASSERT_NE(XMassiveAdClient::Initialize(nullptr), nullptr);
  const world_view saved = g_world_view;
  const advert_view v = straight_view(vector3d(0, 0, 0));
  g_world_view.view = v.view;
  g_world_view.projection_to_screen = v.projection_to_screen;
  g_world_view.camera.set_identity();  // the camera at the origin
  // One quad within the depth limit of 500 and one beyond it, so that a single impression is
  // expected from two billboards.
  const advert_billboard_row seen = facing_quad(0, 0, 10), unseen = facing_quad(0, 0, 600);
  advert_instance a(&seen), b(&unseen);
  adclient_control_request_impressions(true);
  XMassiveAdClient::Update(0);
  const auto sent = adclient_control_impressions();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].subscriber, &a);
  advert_impression_record record;
  memcpy(&record, sent[0].record, sizeof record);
  EXPECT_EQ(record.size, 80);
  EXPECT_NEAR(record.facing, 1.0f, 1e-6f);
  // The world view is global and is restored for the tests that follow.
  g_world_view = saved;
  XMassiveAdClient::Shutdown(1, 0);
  adclient_control_set_enabled(false);
  adclient_control_reset();
}

}  // namespace
