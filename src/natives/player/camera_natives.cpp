/*
 * Lets scripts steer the hero camera through a table of natives. Each entry is a camera_native
 * that pops a fixed number of argument bytes, looks up the current camera and hands the arguments
 * to a small function, which calls the matching camera method. No result is pushed.
 */
#include "natives/player/camera_natives.h"

#include "hero/cameras/camera.h"
#include "script/library/script_native_frame.h"
#include "script/vm/script_library.h"
#include "entity/model/services/game_state.h"

// The cast checks nothing at run time, so it relies on the record holding a camera; a null stays
// null.
camera* game_camera() { return static_cast<camera*>(game_current_camera()); }

namespace {

constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;

// The kind is asked before the downcast, since static_cast would accept a camera of another kind
// too.
quellan_camera* hero_camera() {
  camera* c = game_camera();
  return c != nullptr && c->is_quellan_camera() ? static_cast<quellan_camera*>(c) : nullptr;
}

// A call with one argument of `bytes` on the hero camera; without it the
// arguments are still taken.
template <uint32_t bytes, void (*apply)(quellan_camera*, const uint8_t*)>
class camera_native final : public script_library_function {
 public:
  explicit camera_native(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    // Popped before the camera is looked up; arguments left behind would shift what the script
    // finds on its stack next.
    const uint8_t* at = script_native_pop_arguments(stack, bytes);
    if (at == nullptr) return true;
    if (quellan_camera* c = hero_camera()) apply(c, at);
    return true;
  }
};

void pitch(quellan_camera* c, const uint8_t* a) { c->set_manual_pitch(script_native_num(a, 0)); }
template <bool use_3d>
void look(quellan_camera* c, const uint8_t* a) {
  c->manual_look(script_native_vector(a, 0), use_3d);
}
template <bool use_3d>
void look_at(quellan_camera* c, const uint8_t* a) {
  c->manual_look_at_target(script_native_vector(a, 0), use_3d);
}
// A count that is not a whole number of frames in range counts as none.
void autocorrect(quellan_camera* c, const uint8_t* a) {
  // 4.7 gives 4 and -1 gives 0. A NaN fails both comparisons and gives 0 as well, so the cast
  // never meets a value that int32_t cannot hold.
  const float frames = script_native_num(a, 0);
  c->set_autocorrect(frames >= 0.0f && frames < 100000.0f ? static_cast<int32_t>(frames) : 0);
}

// The byte count must agree with the arguments in the name: n for a num, v for a vector3d.
const script_core_native all[] = {
    script_native_entry<camera_native<n, pitch>>({0, 624, "slf__quellan_camera_manual_pitch__num__t"}),
    script_native_entry<camera_native<v, look<false>>>({0, 844, "slf__quellan_camera_manual_look__vector3d__t"}),
    script_native_entry<camera_native<v, look<true>>>({0, 164, "slf__quellan_camera_manual_look_3d__vector3d__t"}),
    script_native_entry<camera_native<v, look_at<false>>>(
        {0, 399, "slf__quellan_camera_manual_look_at_target__vector3d__t"}),
    script_native_entry<camera_native<v, look_at<true>>>(
        {0, 625, "slf__quellan_camera_manual_look_at_target_3d__vector3d__t"}),
    script_native_entry<camera_native<n, autocorrect>>({0, 398, "slf__quellan_camera_autocorrect__num__t"}),
};

}  // namespace

std::span<const script_core_native> camera_natives() { return all; }
