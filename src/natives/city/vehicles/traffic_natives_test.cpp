#include "natives/city/vehicles/traffic_natives.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <string>

#include "ai/traffic/pool/traffic_pool.h"
#include "script/library/script_native_test_support.h"

namespace {

std::unique_ptr<script_library_function> make_native(const char* name) {
  for (const script_core_native& native : traffic_natives())
    if (std::string(native.name) == name) return std::unique_ptr<script_library_function>(native.make(nullptr));
  return nullptr;
}

// The script's density is doubled and capped at 1 before it is stored as
// an eighth: 0.5 and more store 0.125.
TEST(TrafficNatives, SetTrafficDensityDoublesThenStoresAnEighth) {
  auto native = make_native("slf__set_traffic_density__num__t");
  ASSERT_NE(native, nullptr);
  const struct {
    float in, stored;
    float read_back;
  } rows[] = {{0.5f, 0.125f, 1.0f}, {0.9f, 0.125f, 1.0f}, {0.25f, 0.0625f, 0.5f}, {1.0f, 0.125f, 1.0f},
              {0.0f, 0.0f, 0.0f}};
  auto getter = make_native("slf__get_traffic_density__t");
  ASSERT_NE(getter, nullptr);
  for (const auto& r : rows) {
    native_test_thread t;
    t.num(r.in);
    EXPECT_TRUE(t.call(native.get()));
    EXPECT_FLOAT_EQ(g_traffic.density, r.stored) << r.in;
    // The getter answers the doubled value, not the one the script gave:
    // 0.5 reads back as 1.0.
    native_test_thread read;
    EXPECT_TRUE(read.call(getter.get()));
    EXPECT_EQ(read.words(), std::vector<uint32_t>{std::bit_cast<uint32_t>(r.read_back)}) << r.in;
  }
  g_traffic.density = 0.0f;
}

// The offscreen switch sets the clear mode; enforcing sets it too.
TEST(TrafficNatives, TheDensityEnforcersSetTheClearMode) {
  auto off = make_native("slf__enforce_traffic_density_offscreen__num__t");
  auto enforce = make_native("slf__enforce_traffic_density__t");
  ASSERT_NE(off, nullptr);
  ASSERT_NE(enforce, nullptr);
  native_test_thread a;
  a.num(1.0f);
  EXPECT_TRUE(a.call(off.get()));
  EXPECT_EQ(traffic_manager_get().clear_mode, 1);
  native_test_thread b;
  b.num(0.0f);
  EXPECT_TRUE(b.call(off.get()));
  EXPECT_EQ(traffic_manager_get().clear_mode, 0);
  native_test_thread c;
  EXPECT_TRUE(c.call(enforce.get()));
  EXPECT_EQ(traffic_manager_get().clear_mode, 1);
  traffic_manager_get().clear_mode = 0;
}

// An entity that does not resolve (or is no vehicle) is not placed: 0.
TEST(TrafficNatives, PlacingSomethingThatIsNoVehiclePushesZero) {
  for (const char* name : {"slf__place_vehicle__entity__vector3d__vector3d__num__num__t",
                           "slf__place_vehicle_for_goto__entity__vector3d__num__num__num__t"}) {
    auto native = make_native(name);
    ASSERT_NE(native, nullptr) << name;
    native_test_thread t;
    t.word(0u).vector(vector3d(1, 2, 3));
    if (std::string(name).find("goto") == std::string::npos) t.vector(vector3d(0, 0, 0)).num(0.0f).num(0.0f);
    else t.num(5.0f).num(0.0f).num(0.0f);
    EXPECT_TRUE(t.call(native.get()));
    EXPECT_EQ(t.nums(), std::vector<float>{0.0f}) << name;
  }
}

}  // namespace
