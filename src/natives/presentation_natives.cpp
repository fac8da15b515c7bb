#include "natives/presentation_natives.h"

#include <array>

#include "hero/cameras/camera.h"
#include "hero/cameras/camera_fov.h"
#include "hero/cameras/camera_switch.h"
#include "natives/player/camera_natives.h"
#include "natives/ui_native_support.h"
#include "render/postprocess/post_process_chain.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "world/missions/mission_manager.h"

namespace {

constexpr uint32_t n = script_slot_bytes;

// Scripts give fields of view in degrees; cameras keep them as a scale of
// the base field of view (69 degrees is 1).
constexpr float degrees_per_scale = 69.0f;
constexpr float default_fov_blend_seconds = 2.0f;

bool on(const uint8_t* at) { return script_native_flag(script_native_num(at, 0)); }

// (blend): the free debug camera taken with the calling thread's camera
// stamp, or given back only by the stamp that took it; the number asks for
// the view to pass between the cameras.
template <bool enable>
void tavik_cam(script_stack* stack, const uint8_t* at) {
  if (game* g = natives_game().the_game())
    set_tavik_camera_enabled(g, enable, on(at), script_native_camera_stamp(stack), 0.0f);
}

camera* debug_camera() { return natives_game().debug_camera(); }
camera* animated_camera() { return natives_game().animated_camera(); }

template <camera* (*which)()>
void set_fov(script_stack*, const uint8_t* at) {
  if (camera* c = which()) camera_set_fov_scale(c, script_native_num(at, 0) / degrees_per_scale);
}

// (unused number): nothing while inhibited or already on (the game's own
// rule).
void enable_animated_cam(script_stack*, const uint8_t*) { natives_game().enable_animated_camera(); }

void inhibit_animated_cam(script_stack*, const uint8_t* at) {
  if (bool* inhibit = natives_game().animated_camera_inhibit()) *inhibit = on(at);
}

// (degrees, optional blend seconds, 2 without)
constexpr std::array<uint8_t, 2> desired_fov_slots = {1, 1};
class slf__set_desired_fov__num__t final : public script_library_function {
 public:
  using script_library_function::script_library_function;
  bool body(script_stack* stack) override {
    int32_t count = 0;
    const uint8_t* at = script_native_pop_optional(stack, 0, desired_fov_slots, &count);
    if (at == nullptr) return true;
    const float degrees = count >= 1 ? script_native_num(at, 0) : 0.0f;
    const float seconds = count >= 2 ? script_native_num(at, n) : default_fov_blend_seconds;
    camera* c = count >= 1 ? game_camera() : nullptr;
    if (c != nullptr) camera_blend_fov_scale(c, degrees / degrees_per_scale, seconds);
    return true;
  }
};

// The scripts' freezes of the hero are counted by the mission manager: a
// release without a freeze held is ignored, so the game's own count stays
// balanced.
void freeze_hero(script_stack*, const uint8_t* at) {
  if (g_mission_manager == nullptr) return;
  int32_t& held = g_mission_manager->hero_freeze_count;
  if (on(at)) {
    ++held;
    natives_game().set_hero_frozen(true);
  } else if (held > 0) {
    --held;
    natives_game().set_hero_frozen(false);
  }
}

// Without an app there is nothing to store them in.
void set_blur(script_stack*, const uint8_t* at) {
  if (float* blur = natives_game().blur_amount()) *blur = script_native_num(at, 0);
}

// An enable native given 0 sets the disabled byte.
template <uint8_t* (*natives_game_services::*disabled)()>
void enable(script_stack*, const uint8_t* at) {
  if (uint8_t* byte = (natives_game().*disabled)()) *byte = script_native_num(at, 0) == 0.0f ? 1 : 0;
}

// The UI root keeps the byte; its draw leaves the trackers' icons out while
// it is set. Without a root there is nothing to hide.
void enable_pois(script_stack*, const uint8_t* at) {
  if (UIFrontEnd* ui = ui_native_root()) ui->pois_disabled = script_native_num(at, 0) == 0.0f ? 1 : 0;
}

void enable_bloom(script_stack*, const uint8_t* at) {
  g_post_process_bloom_on = script_native_above(script_native_num(at, 0), 0.0001f) ? 1 : 0;
}

template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

using ps = natives_game_services;
const script_core_native all[] = {
    entry<n, tavik_cam<true>>({0, 431, "slf__enable_tavik_cam__num__t"}),
    entry<n, tavik_cam<false>>({0, 433, "slf__disable_tavik_cam__num__t"}),
    entry<n, tavik_cam<false>>({0, 432, "slf__disable_animated_cam__num__t"}),
    entry<n, set_fov<debug_camera>>({0, 877, "slf__set_tavik_fov__num__t"}),
    entry<n, enable_animated_cam>({0, 197, "slf__enable_animated_cam__num__t"}),
    entry<n, set_fov<animated_camera>>({0, 878, "slf__set_animated_fov__num__t"}),
    entry<n, inhibit_animated_cam>({0, 659, "slf__inhibit_animated_cam__num__t"}),
    script_native_entry<slf__set_desired_fov__num__t>({0, 198, "slf__set_desired_fov__num__t"}),
    entry<n, freeze_hero>({0, 879, "slf__freeze_hero__num__t"}),
    entry<n, set_blur>({0, 199, "slf__set_blur__num__t"}),
    entry<n, enable<&ps::pause_disabled>>({0, 435, "slf__enable_pause__num__t"}),
    entry<n, enable<&ps::interface_disabled>>({0, 661, "slf__enable_interface__num__t"}),
    entry<n, enable_pois>({0, 881, "slf__enable_pois__num__t"}),
    entry<n, enable_bloom>({0, 677, "slf__enable_bloom__num__t"}),
};

}  // namespace

std::span<const script_core_native> presentation_natives() { return all; }
