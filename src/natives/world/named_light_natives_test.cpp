/*
 * Runs the named-light natives through tables of text rows, each giving a native, its arguments, a
 * world, the expected result and the probes to compare. The first test has no camera and checks
 * the defaults; the fixture builds the city once per test and registers a world that puts a camera
 * at the origin and restores the lights for each row. Probes read the lights directly rather than
 * through the getters, so a setter's row does not lean on a getter being right.
 */
#include "natives/world/named_light_natives.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "entity/model/services/game_state.h"
#include "hero/cameras/camera.h"
#include "natives/player/camera_natives.h"
#include "natives/native_case_table_test_support.h"
#include "natives/world/named_light_city_test_support.h"
#include "render/lights/qn3_light.h"

namespace {

// Without a camera (no game) no light is found: every getter answers its
// default, every setter takes its arguments and changes nothing.
constexpr const char* no_camera_rows = R"(
get_light_position__str | str LAMP | empty | vec 0 0 1 | - | 1
get_light_direction__str | str LAMP | empty | vec 0 0 1 | - | 1
get_light_intensity__str | str lamp | empty | num -1 | - | 1
get_light_color__str | str LAMP | empty | vec 1 1 1 | - | 1
set_light_position__str__vector3d | str LAMP vec 1 2 3 | empty | none | - | 1
set_light_direction__str__vector3d | str LAMP vec 1 0 0 | empty | none | - | 1
set_light_intensity__str__num | str LAMP num 2 | empty | none | - | 1
set_light_color__str__vector3d | str LAMP vec 1 0 0 | empty | none | - | 1
light_orbit__str__vector3d__num__num__num | str LAMP vec 0 0 10 num 5 num 1 num 2 | empty | none | - | 1
)";

// No fixture here: the lookup returns null before it searches any region, so the rows need no
// city.
TEST(NamedLightNativeRows, WithoutACameraEveryNativeAnswersItsDefault) {
  native_case_run_table(no_camera_rows, named_light_natives());
}

// The camera that renders, as the record holds it; each row's world sets it
// and the fixture puts the record back after each test.
entity*& g_camera = g_game_state.current_camera;

// Probe results are compared as text, so the three decimals here have to match the rows: 10 is
// written 10.000.
std::string three(const float* f) {
  char text[96];
  std::snprintf(text, sizeof(text), "%.3f,%.3f,%.3f", f[0], f[1], f[2]);
  return text;
}

class NamedLights : public ::testing::Test {
 protected:
  void SetUp() override {
    named_light_city_build();
    camera_in_force.emplace(g_game_state);
    // The camera is made inside each row's world.
    native_case_setups()["lit_city"] = [](native_case_world& w) {
      auto c = std::make_unique<camera>(string_hash("case_camera"), nullptr);
      c->set_abs_position(vector3d(0, 0, 0));
      g_camera = c.get();
      // The world takes ownership so the camera outlives this setup; moving the pointer leaves the
      // object where it is, and g_camera stays valid.
      w.keep.push_back(std::move(c));
      // Rows change the lights, so each starts from the first values: an intensity of 7 set by one
      // row is 2.5 again in the next.
      named_light_city_reset();
    };
    auto& probes = native_case_probes();
    probes["lamp_position"] = [](const native_case_world&, const native_case_outcome&) {
      return three(named_light_city_light(0)->position);
    };
    probes["lamp_direction"] = [](const native_case_world&, const native_case_outcome&) {
      // The stored axis, not normalised as the getter's answer is, so a direction set as (3, 0, 0)
      // shows its length of 3.
      return three(named_light_city_light(0)->y_axis);
    };
    probes["lamp_side"] = [](const native_case_world&, const native_case_outcome&) {
      return three(named_light_city_light(0)->x_axis);
    };
    probes["lamp_colour"] = [](const native_case_world&, const native_case_outcome&) {
      // The fourth component is shown too because set_color writes 1 there: 0.500 before, 1.000
      // after.
      return three(named_light_city_light(0)->colour) + "," + std::to_string(named_light_city_light(0)->colour[3]).substr(0, 5);
    };
    probes["lamp_intensity"] = [](const native_case_world&, const native_case_outcome&) {
      return std::to_string(named_light_city_light(0)->intensity).substr(0, 5);
    };
    // Every light's intensity and position but LAMP's, which rows may change.
    probes["others"] = [](const native_case_world&, const native_case_outcome&) {
      std::string all;
      for (size_t i = 1; i < named_light_city_count(); ++i)
        all += std::to_string(named_light_city_light(i)->intensity).substr(0, 3) + "@" + three(named_light_city_light(i)->position) + ";";
      return all;
    };
  }
  void TearDown() override {
    // The setup and probe tables outlive the test and their entries reach into the city, so they
    // go before it is cleared. A probe added in SetUp needs its name here as well.
    native_case_setups().erase("lit_city");
    for (const char* p : {"lamp_position", "lamp_direction", "lamp_side", "lamp_colour", "lamp_intensity", "others"})
      native_case_probes().erase(p);
    camera_in_force.reset();
    named_light_city_clear();
  }
  std::optional<scoped_game_state> camera_in_force;
};

// Has to follow the intensities of lights 1 to 5 in the city's table, in order: 3, 1, 4, 5, 9.
constexpr const char* untouched = "others=3.0@10.000,20.000,5.000;1.0@10.000,20.000,5.000;4.0@10.000,20.000,5.000;"
                                  "5.0@10.000,20.000,5.000;9.0@10.000,20.000,5.000;";

// Reading: the name is upper-cased before the compare, the stored names are
// compared as they are, and only loaded regions within 500 units count.
constexpr const char* lookup_rows = R"(
get_light_intensity__str | str LAMP | lit_city | num 2.5 | - | 1
get_light_intensity__str | str lamp | lit_city | num 2.5 | - | 1
get_light_intensity__str | str Porch_lamp | lit_city | num -1 | - | 1   # stored in mixed case
get_light_intensity__str | str PORCH_LAMP | lit_city | num -1 | - | 1
get_light_intensity__str | str LAM | lit_city | num -1 | - | 1
get_light_intensity__str | str TWIN | lit_city | num 1 | - | 1        # the first region's
get_light_position__str | str lamp | lit_city | vec 10 20 5 | - | 1
get_light_direction__str | str lamp | lit_city | vec 0 0 1 | - | 1     # (0, 0, 2) normalised
get_light_color__str | str lamp | lit_city | vec 0.25 0.5 0.75 | - | 1
# 1000 units away, and at the camera but not loaded: the defaults.
get_light_position__str | str FAR | lit_city | vec 0 0 1 | - | 1
get_light_direction__str | str FAR | lit_city | vec 0 0 1 | - | 1
get_light_intensity__str | str FAR | lit_city | num -1 | - | 1
get_light_color__str | str FAR | lit_city | vec 1 1 1 | - | 1
get_light_position__str | str DARK | lit_city | vec 0 0 1 | - | 1
get_light_direction__str | str DARK | lit_city | vec 0 0 1 | - | 1
get_light_intensity__str | str DARK | lit_city | num -1 | - | 1
get_light_color__str | str DARK | lit_city | vec 1 1 1 | - | 1
)";

// TWIN exists in regions 0 and 3 with intensities 1 and 9 and the first one found answers, so 1
// also checks the order of the regions.
TEST_F(NamedLights, TheLookupUpperCasesTheNameAndKeepsToLoadedRegionsNearTheCamera) {
  native_case_run_table(lookup_rows, named_light_natives());
}

TEST_F(NamedLights, SettersChangeOnlyTheLightFound) {
  // Joined at run time because untouched is a pointer, not a literal. In the last orbit row the
  // centre (0, 30, 40) has length 50, giving direction (0, 0.6, 0.8), and radius 0 leaves the
  // light on the centre itself.
  const std::string rows = std::string(R"(
set_light_position__str__vector3d | str lamp vec 1 2 3 | lit_city | none | lamp_position=1.000,2.000,3.000 )") +
                           untouched + R"( | 1
set_light_intensity__str__num | str lamp num 7 | lit_city | none | lamp_intensity=7.000 )" + untouched + R"( | 1
set_light_color__str__vector3d | str lamp vec 0.5 0.25 1 | lit_city | none | lamp_colour=0.500,0.250,1.000,1.000 | 1
# The frame is rebuilt from the vector as given: (0, 0, 1) takes up (0, 1, 0).
set_light_direction__str__vector3d | str lamp vec 0 0 1 | lit_city | none | lamp_direction=0.000,0.000,1.000 lamp_side=-1.000,0.000,0.000 | 1
set_light_direction__str__vector3d | str lamp vec 3 0 0 | lit_city | none | lamp_direction=3.000,0.000,0.000 lamp_side=0.000,-3.000,0.000 | 1
# The orbit points the light along the centre, whatever the angles.
light_orbit__str__vector3d__num__num__num | str lamp vec 0 0 10 num 5 num 0 num 0 | lit_city | none | lamp_position=5.000,0.000,10.000 lamp_direction=0.000,0.000,1.000 | 1
light_orbit__str__vector3d__num__num__num | str lamp vec 0 0 10 num 5 num 1 num 2 | lit_city | none | lamp_direction=0.000,0.000,1.000 | 1
light_orbit__str__vector3d__num__num__num | str lamp vec 0 30 40 num 0 num 1 num 2 | lit_city | none | lamp_position=0.000,30.000,40.000 lamp_direction=0.000,0.600,0.800 | 1
# Lights that are not found keep everything.
set_light_intensity__str__num | str FAR num 7 | lit_city | none | )" + untouched + R"( | 1
set_light_position__str__vector3d | str DARK vec 1 2 3 | lit_city | none | )" + untouched + R"( | 1
set_light_color__str__vector3d | str Porch_lamp vec 0 0 0 | lit_city | none | lamp_colour=0.250,0.500,0.750,0.500 | 1
)";
  native_case_run_table(rows, named_light_natives());
}

}  // namespace
