// The player tunables by name over a bare interface: the order of the
// names, the thresholds and roundings of the writes, the read-only aliases
// and what a name nobody knows leaves alone. The hero area's answers are
// faked here; hero/player_interface/player_tunable_hooks_test.cpp runs the
// real ones.

#include "interfaces/player/player_tunables.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "interfaces/player/player_interface.h"

namespace {

// Two kinds have words here: kind 2 "RUN" and kind 41 "NO_JUMP"; the other
// kinds have none, so their names are nobody's.
const char* fake_word(int32_t kind) { return kind == 2 ? "RUN" : kind == 41 ? "NO_JUMP" : nullptr; }

struct jump_call {
  int32_t kind;
  int32_t which;
  float value;
  bool write;
};
std::vector<jump_call> g_jump_calls;
std::vector<std::pair<int32_t, bool>> g_configs;
float g_reflexes = 0.25f;
std::vector<float> g_reflexes_adds;
uint8_t g_axis_bytes[4];
uint8_t g_axis_control_bytes[3];

// Kind 2 is a plain jump (charged values refused); kind 41 a charged one.
bool fake_read(const player_interface&, int32_t kind, int32_t which, float* out) {
  g_jump_calls.push_back({kind, which, 0.0f, false});
  if (kind == 2 && which >= player_jump_charged_height) return false;
  *out = static_cast<float>(kind * 10 + which);
  return true;
}
bool fake_write(player_interface&, int32_t kind, int32_t which, float value) {
  g_jump_calls.push_back({kind, which, value, true});
  return true;
}

// The axes are the hero area's: a fake pointer per axis names its byte.
game_axis* axis_ptr(int i) { return reinterpret_cast<game_axis*>(&g_axis_bytes[i]); }
player_axis_control* control_ptr(int i) { return reinterpret_cast<player_axis_control*>(&g_axis_control_bytes[i]); }

class puny_interface : public player_interface {
 public:
  bool puny = false;
  bool get_puny_human() const override { return puny; }
  void set_puny_human(bool on) override { puny = on; }
  float get_jump_charge_fraction() const override { return 0.75f; }
};

uint16_t flags_of(const std::vector<uint8_t>& records, uint32_t i) {
  uint16_t f;
  std::memcpy(&f, records.data() + i * player_control_record_bytes + player_control_flags_offset, 2);
  return f;
}

class PlayerTunables : public ::testing::Test {
 protected:
  void SetUp() override {
    g_jump_calls.clear();
    g_configs.clear();
    g_reflexes = 0.25f;
    g_reflexes_adds.clear();
    std::memset(g_axis_bytes, 0, sizeof(g_axis_bytes));
    std::memset(g_axis_control_bytes, 0, sizeof(g_axis_control_bytes));
    // Every control starts disabled; base control 3 enabled.
    for (auto* records : {&base, &logical})
      for (size_t at = player_control_flags_offset; at < records->size(); at += player_control_record_bytes)
        (*records)[at] = 0x10;
    base[3 * player_control_record_bytes + player_control_flags_offset] = 0x00;
    pi.base_controls = reinterpret_cast<game_control*>(base.data());
    pi.logical_controls = reinterpret_cast<game_control*>(logical.data());
    pi.control_config = -1;
    pi.ranged_max_switch_range = 20.0f;
    pi.min_target_range = 15.0f;
    for (int i = 0; i < 4; ++i) pi.game_axes[i] = axis_ptr(i);
    for (int i = 0; i < 3; ++i) pi.axis_controls[i] = control_ptr(i);
  }
  void TearDown() override {
    pi.base_controls = pi.logical_controls = nullptr;
    for (auto& a : pi.game_axes) a = nullptr;
    for (auto& c : pi.axis_controls) c = nullptr;
  }

  static player_interface_setup_services fakes() {
    player_interface_setup_services s = player_interface_setup();
    s.jump_kind_word = fake_word;
    s.read_jump_value = fake_read;
    s.write_jump_value = fake_write;
    s.reflexes_level = [](const player_interface&) { return g_reflexes; };
    s.reflexes_add = [](player_interface&, float d) { g_reflexes_adds.push_back(d); };
    s.set_control_config = [](player_interface& pi, int32_t config, bool force) {
      g_configs.push_back({config, force});
      pi.control_config = config;
      return true;
    };
    s.game_axis_enabled = [](game_axis* a) { return reinterpret_cast<uint8_t*>(a); };
    s.axis_control_enabled = [](player_axis_control* c) { return reinterpret_cast<uint8_t*>(c); };
    return s;
  }

  // get_num's answer and what it wrote (the sentinel when untouched).
  std::pair<bool, float> get(const char* name) {
    float out = -777.0f;
    const bool r = pi.get_num(string_hash(name), out, 0);
    return {r, out};
  }
  bool set(const char* name, float v) { return pi.set_num(string_hash(name), v, 0); }

  scoped_install<player_interface_setup_services> hooks{player_interface_setup, fakes()};
  std::vector<uint8_t> base = std::vector<uint8_t>(player_base_controls * player_control_record_bytes);
  std::vector<uint8_t> logical = std::vector<uint8_t>(player_logical_controls * player_control_record_bytes);
  puny_interface pi;
};

constexpr float untouched = -777.0f;

// The control configuration reads -1 before any is applied; a write rounds
// the number by adding 0.5 and truncating toward zero, and is applied
// without force.
TEST_F(PlayerTunables, TheControlConfigurationRoundsHalfUpAndTruncatesTowardZero) {
  EXPECT_EQ(get("PLR_CONTROL_CONFIG"), std::make_pair(true, -1.0f));
  const struct {
    float value;
    int32_t applied;
  } rows[] = {{1.49f, 1}, {1.5f, 2}, {-0.6f, 0}, {-1.6f, -1}, {3.0f, 3},
              // Beyond the i32 range, the processor's indefinite integer.
              {3e9f, INT32_MIN}, {-3e9f, INT32_MIN}, {std::nanf(""), INT32_MIN}};
  for (const auto& r : rows) {
    g_configs.clear();
    EXPECT_TRUE(set("PLR_CONTROL_CONFIG", r.value)) << r.value;
    ASSERT_EQ(g_configs.size(), 1u) << r.value;
    EXPECT_EQ(g_configs[0], std::make_pair(r.applied, false)) << r.value;
    EXPECT_EQ(get("PLR_CONTROL_CONFIG"), std::make_pair(true, static_cast<float>(r.applied))) << r.value;
  }
}

// An enable switch is on only above 0.0001; the puny-human flag above 0.
TEST_F(PlayerTunables, SwitchesTurnOnAboveTheirThresholds) {
  const struct {
    const char* name;
    float value;
    bool on;
  } rows[] = {
      {"ENABLE_PLR_CMD_JUMP", 0.0001f, false},
      {"ENABLE_PLR_CMD_JUMP", 0.00011f, true},
      {"ENABLE_PLR_CMD_PAUSE_GAME", 1.0f, true},
      {"ENABLE_PLR_CMD_COMBAT_LIGHT_MELEE", 0.5f, true},
      {"ENABLE_GAMEPAD_X", 0.0001f, false},
      {"ENABLE_GAMEPAD_D_AXIS_R", 0.00011f, true},
      {"ENABLE_PLR_AXIS_AUX", 0.00011f, true},
      {"ENABLE_GAMEPAD_TILT", 0.0001f, false},
      {"PLR_PUNY_HUMAN", 0.00005f, true},
      {"PLR_PUNY_HUMAN", 0.0f, false},
      {"PLR_PUNY_HUMAN", -1.0f, false},
  };
  for (const auto& r : rows) {
    // Start from the opposite state, so each row shows its own write.
    set(r.name, r.on ? 0.0f : 1.0f);
    if (std::string(r.name) == "PLR_PUNY_HUMAN") pi.puny = !r.on;
    EXPECT_TRUE(set(r.name, r.value)) << r.name << " " << r.value;
    EXPECT_EQ(get(r.name), std::make_pair(true, r.on ? 1.0f : 0.0f)) << r.name << " " << r.value;
  }
}

// Each switch name reaches its own control: command n, button n, axis n.
TEST_F(PlayerTunables, EachSwitchNameIsItsOwnControlsBit) {
  EXPECT_TRUE(set("ENABLE_PLR_CMD_SPRINT", 1.0f));
  EXPECT_TRUE(set("ENABLE_PLR_CMD_RECOVER", 1.0f));
  for (uint32_t i = 0; i < player_logical_controls; ++i)
    EXPECT_EQ(flags_of(logical, i) & 0x10, i == 6 || i == 76 ? 0 : 0x10) << i;
  EXPECT_TRUE(set("ENABLE_GAMEPAD_L1", 1.0f));
  EXPECT_TRUE(set("ENABLE_GAMEPAD_CIRCLE", 0.0f));
  for (uint32_t i = 0; i < player_base_controls; ++i)
    EXPECT_EQ(flags_of(base, i) & 0x10, i == 8 ? 0 : 0x10) << i;
  EXPECT_TRUE(set("ENABLE_GAMEPAD_RIGHT_ANALOG", 1.0f));
  EXPECT_TRUE(set("ENABLE_PLR_AXIS_CAMERA", 1.0f));
  EXPECT_EQ(std::vector<uint8_t>(g_axis_bytes, g_axis_bytes + 4), (std::vector<uint8_t>{0, 1, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(g_axis_control_bytes, g_axis_control_bytes + 3), (std::vector<uint8_t>{0, 1, 0}));
  // Base control 0 has no name: the bare prefix is nobody's.
  EXPECT_EQ(get("ENABLE_GAMEPAD_"), std::make_pair(false, untouched));
}

// The "ENABLEGAMEPAD_" spellings read the same bits but take no writes.
TEST_F(PlayerTunables, TheEnablegamepadAliasesAreReadOnly) {
  EXPECT_EQ(get("ENABLEGAMEPAD_X"), std::make_pair(true, 0.0f));
  EXPECT_EQ(get("ENABLEGAMEPAD_CIRCLE"), std::make_pair(true, 1.0f));
  EXPECT_FALSE(set("ENABLEGAMEPAD_X", 1.0f));
  EXPECT_EQ(flags_of(base, 1) & 0x10, 0x10);
  g_axis_bytes[3] = 1;
  EXPECT_EQ(get("ENABLEGAMEPAD_TILT"), std::make_pair(true, 1.0f));
  EXPECT_FALSE(set("ENABLEGAMEPAD_TILT", 0.0f));
  EXPECT_EQ(g_axis_bytes[3], 1);
}

// A jump name is the pattern filled with the kind word: it reaches that
// kind's value; a refused charged value of a plain jump still answers true
// and leaves out alone.
TEST_F(PlayerTunables, JumpNamesReachTheirKindAndValue) {
  const struct {
    const char* name;
    int32_t kind;
    int32_t which;
    float read;
  } rows[] = {
      {"PLR_JUMP_RUN_HEIGHT", 2, player_jump_height, 20.0f},
      {"PLR_JUMP_RUN_DISTANCE", 2, player_jump_distance, 21.0f},
      {"PLR_JUMP_RUN_CHARGED_HEIGHT", 2, player_jump_charged_height, untouched},
      {"PLR_JUMP_NO_JUMP_CHARGED_DISTANCE", 41, player_jump_charged_distance, 413.0f},
  };
  for (const auto& r : rows) {
    g_jump_calls.clear();
    EXPECT_EQ(get(r.name), std::make_pair(true, r.read)) << r.name;
    ASSERT_EQ(g_jump_calls.size(), 1u) << r.name;
    EXPECT_EQ(g_jump_calls[0].kind, r.kind) << r.name;
    EXPECT_EQ(g_jump_calls[0].which, r.which) << r.name;
    g_jump_calls.clear();
    EXPECT_TRUE(set(r.name, 4.5f)) << r.name;
    ASSERT_EQ(g_jump_calls.size(), 1u) << r.name;
    EXPECT_TRUE(g_jump_calls[0].write);
    EXPECT_EQ(g_jump_calls[0].which, r.which) << r.name;
    EXPECT_FLOAT_EQ(g_jump_calls[0].value, 4.5f) << r.name;
  }
  // A kind without a word has no names.
  g_jump_calls.clear();
  EXPECT_EQ(get("PLR_JUMP_JOG_HEIGHT"), std::make_pair(false, untouched));
  EXPECT_TRUE(g_jump_calls.empty());
}

TEST_F(PlayerTunables, CombatValuesAndTheReflexesLevel) {
  EXPECT_EQ(get("PLR_RANGED_MAX_SWITCH_RANGE"), std::make_pair(true, 20.0f));
  EXPECT_EQ(get("PLR_MIN_TARGET_RANGE"), std::make_pair(true, 15.0f));
  EXPECT_TRUE(set("PLR_RANGED_MAX_SWITCH_RANGE", -3.0f));  // stored as given
  EXPECT_FLOAT_EQ(pi.ranged_max_switch_range, -3.0f);
  EXPECT_TRUE(set("PLR_MIN_TARGET_RANGE", 7.5f));
  EXPECT_FLOAT_EQ(pi.min_target_range, 7.5f);
  EXPECT_EQ(get("PLR_REFLEXES_PERCENT"), std::make_pair(true, 0.25f));
  // A write adds the difference to the present level (the component clamps).
  EXPECT_TRUE(set("PLR_REFLEXES_PERCENT", 1.7f));
  ASSERT_EQ(g_reflexes_adds.size(), 1u);
  EXPECT_FLOAT_EQ(g_reflexes_adds[0], 1.45f);
  // The jump charge is read only.
  EXPECT_EQ(get("PLR_JUMP_CHARGE"), std::make_pair(true, 0.75f));
  EXPECT_FALSE(set("PLR_JUMP_CHARGE", 0.5f));
}

// The base interface keeps no puny-human flag: it reads false, and a write
// is taken (the name is known) but changes nothing.
TEST_F(PlayerTunables, TheBaseInterfaceHasNoPunyHumanFlag) {
  player_interface bare;
  float out = untouched;
  EXPECT_TRUE(bare.set_num(string_hash("PLR_PUNY_HUMAN"), 1.0f, 0));
  EXPECT_TRUE(bare.get_num(string_hash("PLR_PUNY_HUMAN"), out, 0));
  EXPECT_EQ(out, 0.0f);
}

// Without controls, axes or the hero area, known names still answer true
// and read or write nothing.
TEST_F(PlayerTunables, KnownNamesWithNothingBehindThemAnswerTrueAndTouchNothing) {
  TearDown();
  for (const char* name : {"ENABLE_PLR_CMD_JUMP", "ENABLE_GAMEPAD_X", "ENABLEGAMEPAD_X", "ENABLE_PLR_AXIS_MOVEMENT",
                           "ENABLE_GAMEPAD_LEFT_ANALOG"})
    EXPECT_EQ(get(name), std::make_pair(true, untouched)) << name;
  player_interface_setup_services nothing = player_interface_setup();
  const player_interface_setup_services none = answering_nothing<player_interface_setup_services>();
  nothing.jump_kind_word = none.jump_kind_word;
  nothing.read_jump_value = none.read_jump_value;
  nothing.write_jump_value = none.write_jump_value;
  nothing.reflexes_level = none.reflexes_level;
  nothing.reflexes_add = none.reflexes_add;
  nothing.game_axis_enabled = none.game_axis_enabled;
  nothing.axis_control_enabled = none.axis_control_enabled;
  player_interface_setup.install(nothing);
  for (int i = 0; i < 4; ++i) pi.game_axes[i] = axis_ptr(i);
  EXPECT_EQ(get("ENABLE_GAMEPAD_DPAD"), std::make_pair(true, untouched));
  EXPECT_EQ(get("PLR_JUMP_RUN_HEIGHT"), std::make_pair(false, untouched));
}

TEST_F(PlayerTunables, UnknownNamesAnswerFalseAndLeaveOutAlone) {
  for (const char* name : {"", "PLR_CONTROL_CONFIGS", "ENABLE_PLR_CMD_", "ENABLE_PLR_CMD_FLY", "ENABLE_GAMEPAD_R4",
                           "PLR_JUMP_HEIGHT", "plr_control_config_x"}) {
    EXPECT_EQ(get(name), std::make_pair(false, untouched)) << name;
    EXPECT_FALSE(set(name, 1.0f)) << name;
  }
  EXPECT_TRUE(g_configs.empty());
}

// Only the misspelt name answers the average velocity.
TEST_F(PlayerTunables, TheAverageVelocityIsReadUnderItsMisspeltNameOnly) {
  pi.average_velocity = vector3d{1.0f, -2.0f, 3.5f};
  vector3d out{9, 9, 9};
  EXPECT_FALSE(pi.get_vector(string_hash("PLAYER_AVERAGE_VELOCITY"), out, 0));
  EXPECT_EQ(out.x, 9.0f);
  EXPECT_FALSE(pi.get_vector(string_hash("PLR_CONTROL_CONFIG"), out, 0));
  EXPECT_TRUE(pi.get_vector(string_hash("PLAYER_AVERGAGE_VELOCITY"), out, 0));
  EXPECT_EQ(out.x, 1.0f);
  EXPECT_EQ(out.y, -2.0f);
  EXPECT_EQ(out.z, 3.5f);
}

}  // namespace
