/*
 * Serves script calls on the UI camera, the UI lights, the cut-scene image and the world-to-screen
 * projection. Each handler reads its arguments at byte offsets from `at`, looks up its target on
 * every call, and skips the work when that target is null. The table near the end ties each
 * handler to a script name and to the argument bytes it takes, so the offsets in a body and the
 * size in its entry have to change together. The projection itself is a plain function that needs
 * no script state.
 */
#include "natives/ui/camera_ui_natives.h"

#include "core/strings/string_hash.h"
#include "natives/ui_native_support.h"
#include "render/city/view/world_view.h"
#include "render/ngl/frame/ngl_scene.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/interpreter/script_stack.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/widgets/scene/camera_widget.h"

namespace {

// Both serve as sizes and as offsets: a call's second number sits at n.
constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;

template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

IGO3DCameraWidget* ui_camera() { return ui_native_member<&UIFrontEnd::camera>(); }

// ---- the UI camera ----

void play_anim(script_stack* stack, const uint8_t* at) {
  IGO3DCameraWidget* c = ui_camera();
  const char* name = script_native_str(stack, at, 0);
  if (c == nullptr || name == nullptr) return;
  // A null name has already returned, so it leaves the running animation alone; a real one
  // replaces it.
  c->StopAnim();
  c->PlayAnim(compute_string_hash(name), name);
}

// Without a backdrop the camera stays where it is, as it does for a marker
// the backdrop's model lacks.
void move_to_backdrop_marker(script_stack* stack, const uint8_t* at) {
  IGO3DCameraWidget* c = ui_camera();
  IGO3DWidget* backdrop = ui_native_member<&UIFrontEnd::backdrop>();
  if (c == nullptr || backdrop == nullptr) return;
  const char* name = script_native_str(stack, at, 0);
  matrix4x4 none;
  none.set_identity();
  // A null name is not skipped here: it goes on as hash 0, and the number after the name is the
  // duration of the move.
  c->MoveToMarker(backdrop, name != nullptr ? compute_string_hash(name) : 0, script_native_num(at, n), none);
}

void reset_pos(script_stack*, const uint8_t* at) {
  if (IGO3DCameraWidget* c = ui_camera()) {
    // The reset comes first, then the move home starts with the script's number as its time.
    c->ResetPos();
    c->MoveHome(script_native_num(at, 0));
  }
}

void reset_starting_anim_pos(script_stack*, const uint8_t*) {
  if (IGO3DCameraWidget* c = ui_camera()) {
    c->ResetPos();
    c->RestoreModelTransform();
  }
}

// ---- the UI lights: none to find ----

void no_light(script_stack* s, const uint8_t*) { script_stack_push_num(s, 0.0f); }
// Pushes nothing, as a setter has no answer.
void ignore(script_stack*, const uint8_t*) {}

// ---- the cut-scene image ----

void set_cutscene_texture(script_stack* stack, const uint8_t* at) {
  const char* name = script_native_str(stack, at, 0);
  // A null name and one without characters both go on as nullptr, which hides the image.
  if (g_fe_manager != nullptr) g_fe_manager->SetCutsceneTexture(name != nullptr && name[0] != '\0' ? name : nullptr);
}

void display_cutscene(script_stack*, const uint8_t* at) {
  if (g_fe_manager != nullptr) g_fe_manager->DisplayCutscene(script_native_num(at, 0), script_native_num(at, n));
}

// ---- the projection ----

void world_to_screen(script_stack* s, const uint8_t* at) {
  const nglScene* scene = world_scene_get();
  const vector3d p = script_native_vector(at, 0);
  // A vector is pushed either way, because the script expects three numbers back.
  script_native_push_vector(s, scene != nullptr ? project_to_screen(scene->view, scene->projection, p)
                                                : vector3d(0.0f, 0.0f, 0.0f));
}

constexpr script_core_native all[] = {
    entry<n, play_anim>({0, 569, "slf__ui_camera_play_anim__str__t"}),
    entry<2 * n, move_to_backdrop_marker>({0, 792, "slf__ui_camera_move_to_marker__str__num__t"}),
    entry<n, reset_pos>({0, 573, "slf__ui_camera_reset_pos__num__t"}),
    entry<0, reset_starting_anim_pos>({0, 105, "slf__ui_camera_reset_starting_anim_pos__t"}),
    entry<n, no_light>({0, 109, "slf__ui_light_exists__num__t"}),
    entry<n, no_light>({0, 345, "slf__get_ui_light_x__num__t"}),
    entry<n, no_light>({0, 574, "slf__get_ui_light_y__num__t"}),
    entry<n, no_light>({0, 797, "slf__get_ui_light_near_dist__num__t"}),
    entry<n, no_light>({0, 110, "slf__get_ui_light_far_dist__num__t"}),
    entry<2 * n, ignore>({0, 346, "slf__set_ui_light_x__num__num__t"}),
    entry<2 * n, ignore>({0, 575, "slf__set_ui_light_y__num__num__t"}),
    entry<2 * n, ignore>({0, 798, "slf__set_ui_light_near_dist__num__num__t"}),
    entry<2 * n, ignore>({0, 111, "slf__set_ui_light_far_dist__num__num__t"}),
    entry<n, ignore>({0, 347, "slf__set_ui_light_widget_index__num__t"}),
    entry<n, set_cutscene_texture>({0, 353, "slf__set_cutscene_texture__str__t"}),
    entry<2 * n, display_cutscene>({0, 582, "slf__display_cutscene__num__num__t"}),
    entry<v, world_to_screen>({0, 334, "slf__get_2d_ui_pos_from_world_pos__vector3d__t"}),
};

}  // namespace

std::span<const script_core_native> ui_camera_natives() { return all; }

vector3d project_to_screen(const matrix4x4& view, const matrix4x4& projection, const vector3d& p) {
  // The fourth element stays 1, so row 3 of the view matrix is added as the translation.
  float eye[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  for (int c = 0; c < 3; ++c) eye[c] = p.x * view.m[0][c] + p.y * view.m[1][c] + p.z * view.m[2][c] + view.m[3][c];
  float clip[4];
  for (int c = 0; c < 4; ++c)
    clip[c] = eye[0] * projection.m[0][c] + eye[1] * projection.m[1][c] + eye[2] * projection.m[2][c] +
              eye[3] * projection.m[3][c];
  // With a view that shifts x by 1 and a clip w equal to the depth, (1, 4, 2) becomes (2, 4, 2) in
  // view space, the factor is 0.5 and the result is (1, 2, 1). A NaN w is not equal to 0, so it
  // carries through to the result.
  const float factor = clip[3] == 0.0f ? 0.0f : 1.0f / clip[3];
  return vector3d(clip[0] * factor, clip[1] * factor, clip[2] * factor);
}
