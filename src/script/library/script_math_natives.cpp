// Numbers for scripts: random numbers from the run time's rand() (the order
// of draws is part of the game's behaviour, so a native draws only when its
// result needs a draw), square root, the fast trigonometry, truncation and
// the points an award type is worth.
#include <cmath>
#include <cstdlib>

#include "core/math/scalar/fast_math.h"
#include "core/math/vector4.h"
#include "script/library/script_core_natives.h"
#include "script/library/script_native_support.h"
#include "script/library/script_native_frame.h"
#include "script/script_number.h"
#include "script/vm/script_library.h"

namespace {

constexpr uint32_t n = script_slot_bytes;

// The angle that turns the cosine lane into a sine: the sine native's own
// constant, the nearest float of 3 pi / 2.
constexpr float sine_shift = 4.712389f;

vector4 cosines(float first, float second, float third) {
  return vector4_cos(vector4(first, second, third, 0.0f),
                     vector4(inverse_two_pi, inverse_two_pi, inverse_two_pi, inverse_two_pi));
}

using num_op = float (*)(float);

template <num_op op>
class num_to_num final : public script_library_function {
 public:
  explicit num_to_num(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, n);
    if (at == nullptr) return true;
    script_stack_push_num(stack, op(script_native_num(at, 0)));
    return true;
  }
};

// rand() mod the count, 0 without a draw for a count below 1.
float random_below(float count) {
  int32_t whole = script_number_to_int(count);
  if (whole <= 0) return 0.0f;
  return static_cast<float>(std::rand() % whole);
}
// From 0 to the argument, both ends included.
float random_up_to(float limit) {
  double unit = static_cast<double>(std::rand()) * (1.0 / 32767.0);
  return static_cast<float>(unit * static_cast<double>(limit));
}
// rand() over 32767 in double precision: 0.0 and 1.0 both reachable.
constexpr double inverse_rand_max = 3.0518509447574615e-05;

// The two argumentless draws.
class slf__ZERO_TO_ONE__t final : public script_library_function {
 public:
  explicit slf__ZERO_TO_ONE__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const double r = static_cast<double>(static_cast<float>(std::rand()));
    script_stack_push_num(stack, static_cast<float>(r * inverse_rand_max));
    return true;
  }
};

// Twice the unit draw, rounded to a float, less one: -1.0 to 1.0.
class slf__PLUS_MINUS_ONE__t final : public script_library_function {
 public:
  explicit slf__PLUS_MINUS_ONE__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const double r = static_cast<double>(static_cast<float>(std::rand()));
    const float twice = static_cast<float>(r * inverse_rand_max * 2.0);
    script_stack_push_num(stack, static_cast<float>(static_cast<double>(twice) - 1.0));
    return true;
  }
};

float square_root(float x) { return static_cast<float>(std::sqrt(static_cast<double>(x))); }
float sine(float x) { return cosines(x + sine_shift, 0.0f, 0.0f).x; }
float cosine(float x) { return cosines(x, 0.0f, 0.0f).x; }
float arc_cosine(float x) { return half_pi - fast_asin(x); }
float whole_part(float x) { return static_cast<float>(script_number_to_int(x)); }
float points_of_award_type(float type) { return alignment_points_by_type(script_number_to_int(type)); }

// (sin, cos, 1 / 2 pi): both from one four-lane cosine call, and z keeps
// the scale that call works with, as scripts have always seen it.
class slf__sin_cos__num__t final : public script_library_function {
 public:
  explicit slf__sin_cos__num__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, n);
    if (at == nullptr) return true;
    float x = script_native_num(at, 0);
    vector4 lanes = cosines(x + sine_shift, x, 0.0f);
    script_native_push_vector(stack, vector3d(lanes.x, lanes.y, inverse_two_pi));
    return true;
  }
};

// The argument is read and not used.
class slf__get_script_user_vector__num__t final : public script_library_function {
 public:
  explicit slf__get_script_user_vector__num__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    if (script_native_pop_arguments(stack, n) == nullptr) return true;
    script_native_push_vector(stack, vector3d(0.0f, 0.0f, 0.0f));
    return true;
  }
};

template <class native>
constexpr script_native_factory make = script_native_make<native>;

const script_core_native math_natives[] = {
    {{0, 882, "slf__random__num__t"}, make<num_to_num<random_below>>},
    {{0, 202, "slf__float_random__num__t"}, make<num_to_num<random_up_to>>},
    {{0, 437, "slf__ZERO_TO_ONE__t"}, make<slf__ZERO_TO_ONE__t>},
    {{0, 663, "slf__PLUS_MINUS_ONE__t"}, make<slf__PLUS_MINUS_ONE__t>},
    {{0, 442, "slf__sqrt__num__t"}, make<num_to_num<square_root>>},
    {{0, 668, "slf__sin__num__t"}, make<num_to_num<sine>>},
    {{0, 888, "slf__cos__num__t"}, make<num_to_num<cosine>>},
    {{0, 208, "slf__acos__num__t"}, make<num_to_num<arc_cosine>>},
    {{0, 443, "slf__sin_cos__num__t"}, make<slf__sin_cos__num__t>},
    {{0, 669, "slf__get_int_num__num__t"}, make<num_to_num<whole_part>>},
    {{0, 444, "slf__get_script_user_vector__num__t"}, make<slf__get_script_user_vector__num__t>},
    {{0, 649, "slf__get_points_awarded_by_type__num__t"}, make<num_to_num<points_of_award_type>>},
};

}  // namespace

std::span<const script_core_native> script_math_natives() { return math_natives; }
