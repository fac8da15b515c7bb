#include "natives/world/named_light_natives.h"

#include <gtest/gtest.h>

#include "natives/testing/native_case_table_test_support.h"

namespace {

// No light carries a name yet: every getter answers its default, every
// setter takes its arguments and changes nothing.
constexpr const char* unnamed_rows = R"(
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

TEST(NamedLightNativeRows, ALightNoneCarriesTheNameOfAnswersTheDefaults) {
  native_case_run_table(unnamed_rows, named_light_natives());
}

}  // namespace
