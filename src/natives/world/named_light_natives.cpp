#include "natives/world/named_light_natives.h"

#include "core/math/vector3d.h"
#include "core/strings/mstring.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/interpreter/script_stack.h"

namespace {

constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;

template <uint32_t bytes, auto run>
constexpr script_core_native entry(const char* name) {
  return script_argument_entry<bytes, run>(name);
}

// The light of that name (upper-cased first, the stored names being upper
// case) in a loaded region within 500 units of the current camera.
// TODO(world): the lights carry no name, intensity or direction record yet
// (the named-light work adds them to light_source); until then no light is
// found by name, and every native below answers its default.
struct named_light;
named_light* find_light_by_name(const char* name) {
  mString wanted(name != nullptr ? name : "");
  wanted.to_upper();
  return nullptr;
}

void get_position(script_stack* s, const uint8_t* at) {
  find_light_by_name(script_native_str(at, 0));
  script_native_push_vector(s, vector3d(0.0f, 0.0f, 1.0f));
}
void get_direction(script_stack* s, const uint8_t* at) {
  find_light_by_name(script_native_str(at, 0));
  script_native_push_vector(s, vector3d(0.0f, 0.0f, 1.0f));
}
void get_intensity(script_stack* s, const uint8_t* at) {
  find_light_by_name(script_native_str(at, 0));
  script_stack_push_num(s, -1.0f);
}
void get_color(script_stack* s, const uint8_t* at) {
  find_light_by_name(script_native_str(at, 0));
  script_native_push_vector(s, vector3d(1.0f, 1.0f, 1.0f));
}
// The setters and the orbit find nothing to change.
void change(script_stack*, const uint8_t* at) { find_light_by_name(script_native_str(at, 0)); }

constexpr script_core_native all[] = {
    entry<n, get_position>("slf__get_light_position__str__t"),
    entry<n + v, change>("slf__set_light_position__str__vector3d__t"),
    entry<n, get_direction>("slf__get_light_direction__str__t"),
    entry<n + v, change>("slf__set_light_direction__str__vector3d__t"),
    entry<n, get_intensity>("slf__get_light_intensity__str__t"),
    entry<2 * n, change>("slf__set_light_intensity__str__num__t"),
    entry<n, get_color>("slf__get_light_color__str__t"),
    entry<n + v, change>("slf__set_light_color__str__vector3d__t"),
    entry<n + v + 3 * n, change>("slf__light_orbit__str__vector3d__num__num__num__t"),
};

}  // namespace

std::span<const script_core_native> named_light_natives() { return all; }
