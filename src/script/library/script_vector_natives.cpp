// The vector3d natives: the member operations of the vector class (the
// vector itself is the first argument) and the global vector functions.
// They all finish at once and none has a failure case: a division by 0 or a
// NaN gives what the float operations give.
#include <cmath>

#include "core/math/geometry/geometry.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "core/math/vector4.h"
#include "script/library/script_core_natives.h"
#include "script/library/script_inert_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/script_library.h"

namespace {

// Byte sizes of a vector and of one slot. Argument offsets below are sums of the two: for two
// vectors and a num, the second vector lies at v, the num at 2 * v, and the whole takes 2 * v + n.
constexpr uint32_t v = script_vector3d_bytes;
constexpr uint32_t n = script_slot_bytes;

// Drops w, so results of the vector4 helpers can be pushed as script vectors.
vector3d from4(const vector4& value) { return vector3d(value.x, value.y, value.z); }

// A row vector times the three axis rows: a direction, so the position row
// plays no part.
vector3d transform_direction(const vector3d& d, const vector4* rows) {
  // Each component of d scales one whole row, so (1, 0, 0) gives rows[0] and (0, 0, 1) gives
  // rows[2]. The w of the rows is never read, and exactly three rows must be there.
  return vector3d(d.x * rows[0].x + d.y * rows[1].x + d.z * rows[2].x,
                  d.x * rows[0].y + d.y * rows[1].y + d.z * rows[2].y,
                  d.x * rows[0].z + d.y * rows[1].z + d.z * rows[2].z);
}

// The point of segment a-b nearest to p (core/math/geometry/geometry.h).
vector3d nearest_on_segment(const vector3d& p, const vector3d& a, const vector3d& b) {
  vector3d q;
  // The answer comes back through the last parameter. For the segment (0, 0, 0) to (10, 0, 0), the
  // point (12, -1, 4) gives the end (10, 0, 0).
  closest_point_on_segment(p, a, b, &q);
  return q;
}

// ---- two vectors to a vector, a vector and a num to a vector ----

using vector_pair_op = vector3d (*)(const vector3d&, const vector3d&);

// The operation is a template argument, so each instantiation is a type of its own that make can
// name, and the objects carry no state beyond their owner.
template <vector_pair_op op>
class vector_pair_to_vector final : public script_library_function {
 public:
  explicit vector_pair_to_vector(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, 2 * v);
    // With too few bytes on the stack the thread is faulted and the stack left alone, so nothing
    // may be pushed. True still ends the call, since false would mean that the native is waiting.
    if (at == nullptr) return true;
    // The operation has returned its vector by value before the push begins. That order matters,
    // because the result goes where the arguments began, which is the memory at points to.
    script_native_push_vector(stack, op(script_native_vector(at, 0), script_native_vector(at, v)));
    return true;
  }
};

vector3d plus(const vector3d& a, const vector3d& b) { return vector3d(a.x + b.x, a.y + b.y, a.z + b.z); }
vector3d minus(const vector3d& a, const vector3d& b) { return vector3d(a.x - b.x, a.y - b.y, a.z - b.z); }
vector3d cross(const vector3d& a, const vector3d& b) {
  // The order of the operands counts: swapping a and b negates the result. (1, 2, 3) and (4, 5, 6)
  // give (12 - 15, 12 - 6, 5 - 8), that is (-3, 6, -3).
  return vector3d(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
// Reflected about n and turned to n's side.
vector3d reflect(const vector3d& value, const vector3d& normal) {
  // Only the direction of the normal matters after this. A zero normal normalises to zero, so
  // along is 0 and the function returns the negated value.
  vector4 unit = vector4_normalize3(vector4(normal));
  float along = vector4_dot3(vector4(value), unit);
  float twice = 2.0f * along;
  // This mirrors the value about the line of the normal: the part along it stays and the part
  // across it flips. (1, 1, 0) about (0, 1, 0) has along 1 and gives (-1, 1, 0).
  vector3d r(twice * unit.x - value.x, twice * unit.y - value.y, twice * unit.z - value.z);
  // The mirrored vector has the same dot product with unit as the value had, so a negative along
  // means it points away from the normal. (1, -1, 0) about (0, 1, 0) gives r = (-1, -1, 0), which
  // is turned into (1, 1, 0).
  if (along < 0.0f) return vector3d(-r.x, -r.y, -r.z);
  return r;
}

using vector_num_op = vector3d (*)(const vector3d&, float);

template <vector_num_op op>
class vector_num_to_vector final : public script_library_function {
 public:
  explicit vector_num_to_vector(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    // The num follows the vector, so it is read at offset v, and the call takes one slot more than
    // a vector alone.
    const uint8_t* at = script_native_pop_arguments(stack, v + n);
    if (at == nullptr) return true;
    script_native_push_vector(stack, op(script_native_vector(at, 0), script_native_num(at, v)));
    return true;
  }
};

vector3d multiply(const vector3d& a, float k) { return vector3d(a.x * k, a.y * k, a.z * k); }
// Each component is divided on its own, with no test of k: (1, -2, 3) by 0 gives inf, -inf, inf,
// while a component of 0 gives NaN.
vector3d divide(const vector3d& a, float k) { return vector3d(a.x / k, a.y / k, a.z / k); }

// ---- vectors to a num ----

using vector_pair_num = float (*)(const vector3d&, const vector3d&);

template <vector_pair_num op>
class vector_pair_to_num final : public script_library_function {
 public:
  explicit vector_pair_to_num(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, 2 * v);
    if (at == nullptr) return true;
    // A single num replaces both vectors, so the stack ends up shorter than it was before the
    // call.
    script_stack_push_num(stack, op(script_native_vector(at, 0), script_native_vector(at, v)));
    return true;
  }
};

float equals(const vector3d& a, const vector3d& b) {
  // An exact float comparison without tolerance: 0 equals -0, and a vector holding a NaN is not
  // equal even to itself.
  return script_num_from_bool(a.x == b.x && a.y == b.y && a.z == b.z);
}
float not_equals(const vector3d& a, const vector3d& b) { return script_num_from_bool(vector3d_not_equal(a, b)); }
// Only x, y and z enter the product: (1, 2, 3) and (4, -5, 6) give 4 - 10 + 18 = 12.
float dot(const vector3d& a, const vector3d& b) { return vector4_dot3(vector4(a), vector4(b)); }
float distance(const vector3d& a, const vector3d& b) { return minus(a, b).length(); }
// Spares the square root that distance takes: from (1, 1, 1) to (4, 5, 1) this gives 25 and
// distance gives 5.
float distance_squared(const vector3d& a, const vector3d& b) { return vector3d_length_squared(minus(a, b)); }
// The angle is in radians, and a zero vector on either side gives 0 instead of NaN.
float angle_between(const vector3d& a, const vector3d& b) { return vector3d_angle_between(a, b); }

using vector_num = float (*)(const vector3d&);

template <vector_num op>
class vector_to_num final : public script_library_function {
 public:
  explicit vector_to_num(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, v);
    if (at == nullptr) return true;
    script_stack_push_num(stack, op(script_native_vector(at, 0)));
    return true;
  }
};

float length(const vector3d& a) { return a.length(); }
float length2(const vector3d& a) { return vector3d_length_squared(a); }
// Squared, unlike xz_norm below: (3, 4, 12) gives 9 + 144 = 153, with y left out.
float xz_length2(const vector3d& a) { return a.x * a.x + a.z * a.z; }
float xy_norm(const vector3d& a) { return std::sqrt(a.x * a.x + a.y * a.y); }
float xz_norm(const vector3d& a) { return std::sqrt(a.x * a.x + a.z * a.z); }
float x_of(const vector3d& a) { return a.x; }
float y_of(const vector3d& a) { return a.y; }
float z_of(const vector3d& a) { return a.z; }

// ---- the rest ----

class slf__normal__vector3d__t final : public script_library_function {
 public:
  explicit slf__normal__vector3d__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, v);
    if (at == nullptr) return true;
    // A zero vector comes back as zero, so a script can normalise without testing the length
    // first.
    script_native_push_vector(stack, from4(vector4_normalize3(vector4(script_native_vector(at, 0)))));
    return true;
  }
};

// The matrix of a rotation about an axis is built for the negated angle
// (the row form), so a direction turns by the angle the other way round
// the normalised axis: about +z by pi/2, (1, 0, 0) becomes (0, -1, 0).
class slf__rotate_vector__vector3d__vector3d__num__t final : public script_library_function {
 public:
  explicit slf__rotate_vector__vector3d__vector3d__num__t(script_library_class* owner)
      : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, 2 * v + n);
    if (at == nullptr) return true;
    // The axis may have any length other than zero: (0, 0, 2) turns a vector just as (0, 0, 1)
    // does.
    vector4 axis = vector4_normalize3(vector4(script_native_vector(at, v)));
    vector4 rows[3];
    rotation_about_axis(rows, axis, -script_native_num(at, 2 * v));
    script_native_push_vector(stack, transform_direction(script_native_vector(at, 0), rows));
    return true;
  }
};

// Into the frame whose facing and up are the second and third vectors.
class slf__rotate_vector__vector3d__vector3d__vector3d__t final : public script_library_function {
 public:
  explicit slf__rotate_vector__vector3d__vector3d__vector3d__t(script_library_class* owner)
      : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, 3 * v);
    if (at == nullptr) return true;
    matrix4x4 frame;
    // The position is given as zero because only the three axis rows are used below.
    frame.set_from_facing_up(script_native_vector(at, v), script_native_vector(at, 2 * v), vector3d(0, 0, 0));
    vector4 rows[3];
    // Repacks the axis rows as the vector4 array that transform_direction takes. With facing (2,
    // 0, 0) and up (0, 3, 0), row 2 is (1, 0, 0), so a first vector of (0, 0, 1) comes out as the
    // facing at unit length.
    for (int i = 0; i < 3; ++i) rows[i] = vector4(frame.m[i][0], frame.m[i][1], frame.m[i][2], 0.0f);
    script_native_push_vector(stack, transform_direction(script_native_vector(at, 0), rows));
    return true;
  }
};

// Segment ends first, then the point.
class slf__closest_point_segment__vector3d__vector3d__vector3d__t final : public script_library_function {
 public:
  explicit slf__closest_point_segment__vector3d__vector3d__vector3d__t(script_library_class* owner)
      : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, 3 * v);
    if (at == nullptr) return true;
    // The helper wants the point first, but the script passes it last, so the offsets are
    // reordered here. Ends (0, 0, 0) and (10, 0, 0) with the point (3, 5, 0) give (3, 0, 0).
    script_native_push_vector(stack, nearest_on_segment(script_native_vector(at, 2 * v),
                                                        script_native_vector(at, 0),
                                                        script_native_vector(at, v)));
    return true;
  }
};

template <class native>
constexpr script_native_factory make = script_native_make<native>;

// Members and global functions share the same templates, since a member's own vector is just its
// first argument. The string is the name a native is looked up by, and a row added here also needs
// its name in the test's list, which compares the sizes.
const script_core_native vector_natives[] = {
    // The class's "constructor", vector3d(num, num, num), is inert: it
    // removes three slots and writes nothing. What a compiled script finds
    // on the stack after it is the compiler's business, not this body's.
    script_inert_entry<3, script_inert_result::none>({15, 0, "slf__vector3d__vector3d__num__num__num__t"}),
    {{15, 4, "slf__vector3d__operator_plus__vector3d__t"}, make<vector_pair_to_vector<plus>>},
    {{15, 8, "slf__vector3d__operator_minus__vector3d__t"}, make<vector_pair_to_vector<minus>>},
    {{15, 12, "slf__vector3d__operator_multiply__num__t"}, make<vector_num_to_vector<multiply>>},
    {{15, 1, "slf__vector3d__operator_divide__num__t"}, make<vector_num_to_vector<divide>>},
    {{15, 5, "slf__vector3d__operator_equals_equals__vector3d__t"}, make<vector_pair_to_num<equals>>},
    {{15, 9, "slf__vector3d__operator_not_equals__vector3d__t"}, make<vector_pair_to_num<not_equals>>},
    {{15, 13, "slf__vector3d__length__t"}, make<vector_to_num<length>>},
    {{15, 2, "slf__vector3d__length2__t"}, make<vector_to_num<length2>>},
    {{15, 6, "slf__vector3d__xz_length2__t"}, make<vector_to_num<xz_length2>>},
    {{15, 10, "slf__vector3d__xy_norm__t"}, make<vector_to_num<xy_norm>>},
    {{15, 14, "slf__vector3d__xz_norm__t"}, make<vector_to_num<xz_norm>>},
    {{15, 3, "slf__vector3d__x__t"}, make<vector_to_num<x_of>>},
    {{15, 7, "slf__vector3d__y__t"}, make<vector_to_num<y_of>>},
    {{15, 11, "slf__vector3d__z__t"}, make<vector_to_num<z_of>>},
    {{0, 47, "slf__dot__vector3d__vector3d__t"}, make<vector_pair_to_num<dot>>},
    {{0, 285, "slf__cross__vector3d__vector3d__t"}, make<vector_pair_to_vector<cross>>},
    {{0, 516, "slf__normal__vector3d__t"}, make<slf__normal__vector3d__t>},
    {{0, 740, "slf__distance3d__vector3d__vector3d__t"}, make<vector_pair_to_num<distance>>},
    {{0, 48, "slf__distance3d_sqr__vector3d__vector3d__t"}, make<vector_pair_to_num<distance_squared>>},
    {{0, 286, "slf__angle_between__vector3d__vector3d__t"}, make<vector_pair_to_num<angle_between>>},
    {{0, 517, "slf__rotate_vector__vector3d__vector3d__num__t"}, make<slf__rotate_vector__vector3d__vector3d__num__t>},
    {{0, 741, "slf__rotate_vector__vector3d__vector3d__vector3d__t"},
     make<slf__rotate_vector__vector3d__vector3d__vector3d__t>},
    {{0, 49, "slf__reflect_vector__vector3d__vector3d__t"}, make<vector_pair_to_vector<reflect>>},
    {{0, 287, "slf__closest_point_segment__vector3d__vector3d__vector3d__t"},
     make<slf__closest_point_segment__vector3d__vector3d__vector3d__t>},
};

}  // namespace

// The span views the array above without copying it. The array has static storage, so the view
// stays valid after the call returns.
std::span<const script_core_native> script_vector_natives() { return vector_natives; }
