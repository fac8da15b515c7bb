/*
 * Drawing and updating share the work through the target transform: a draw reaches RenderMember,
 * which writes the target, and Update blends the current transform towards it. The move calls only
 * record the marker, the starting transform and the time, so the destination itself comes from a
 * later draw. With no time left, Update copies the target straight into the current transform.
 */
#include "ui/widgets/scene/camera_widget.h"

#include "core/strings/string_hash.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_base.h"

namespace {

// A transform as the camera keeps it: no projective column.
void clear_fourth_column(matrix4x4& m) {
  m.m[0][3] = 0.0f;
  m.m[1][3] = 0.0f;
  m.m[2][3] = 0.0f;
  m.m[3][3] = 1.0f;
}

}  // namespace

uint32_t IGO3DCameraWidget::base_model_hash() {
  static const uint32_t hash = compute_string_hash("ui_camera_base");
  return hash;
}

uint32_t IGO3DCameraWidget::mesh_member_hash() {
  static const uint32_t hash = compute_string_hash("ui_camera_mesh01");
  return hash;
}

// With identity matrices an Update before the first draw still leaves a usable transform in
// current.
IGO3DCameraWidget::IGO3DCameraWidget() : IGO3DWidget(0) {
  current.set_identity();
  target.set_identity();
  start.set_identity();
  marker.set_identity();
}

void IGO3DCameraWidget::Init() { SetPosition(320.0f, 240.0f, -514.0f); }

void IGO3DCameraWidget::ResetPos() {
  SetPosition(320.0f, 240.0f, -514.0f);
  SetTilt(0.0f);
  SetSpin(0.0f);
  SetRotation(0.0f);
}

void IGO3DCameraWidget::BindAssets() {
  if (assets_bound) return;
  // A model already loaded is kept. The member lookup below runs even when loading fails and then
  // gives no_member.
  if (model == 0 && LoadModel(base_model_hash()) != nullptr) ResetModelAnims();
  // LoadModel clears the flag with the model it replaces.
  assets_bound = 1;
  mesh_member = FindMemberIndex(mesh_member_hash());
}

void IGO3DCameraWidget::Update(float dt) {
  if (move_left > 0.0f && move_duration > 0.0f) {
    move_left -= dt;
    if (move_left < 0.0f) move_left = 0.0f;
    // u is the share of the start still left, from 1 down to 0. Squared, it falls faster at first:
    // with 0.5 s left of 1 s it is 0.25, so the camera is already three quarters of the way.
    float u = move_left / move_duration;
    if (easing_mode == 1) u *= u;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) current.m[r][c] = target.m[r][c] + (start.m[r][c] - target.m[r][c]) * u;
    // Blending element by element shortens the axes when the rotations differ: halfway between
    // (1,0,0) and (0,1,0) lies (0.5,0.5,0), about 0.71 long.
    matrix4x4_orthonormalize(current);
    clear_fourth_column(current);
  } else {
    clear_fourth_column(target);
    current = target;
  }
  UpdateModelAnimation(dt);
}

void IGO3DCameraWidget::Draw() {
  if (!draw_requested) return;
  Render3D();
  draw_requested = 0;
}

void IGO3DCameraWidget::RenderMember(nglMesh*, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                                     const mesh_instance_record*, mesh_instance_params*) {
  if (member != mesh_member) return;
  matrix4x4 at;
  matrix4x4_multiply(at, world, placement);
  matrix4x4_multiply(target, marker, at);
}

void IGO3DCameraWidget::MoveToMarker(IGO3DWidget* widget, uint32_t member_name_hash, float time,
                                     const matrix4x4& marker_transform) {
  if (widget == nullptr) return;
  MoveToMemberTransform(widget, widget->FindMemberIndex(member_name_hash), time, marker_transform);
}

void IGO3DCameraWidget::MoveToMemberTransform(IGO3DWidget* widget, int32_t member, float time,
                                              const matrix4x4& marker_transform) {
  // Refused before anything is written, so a move under way goes on undisturbed.
  if (widget == nullptr || member == no_member) return;
  marker = marker_transform;
  // Starting from current, not from the old target, lets a new move interrupt another without a
  // jump.
  start = current;
  move_left = time;
  move_duration = time;
  widget->camera_member = member;
  attached = widget;
}

// A time of 0 skips the blend: the next Update takes the target as it is.
void IGO3DCameraWidget::MoveHome(float time) {
  marker.set_identity();
  start = current;
  move_left = time;
  move_duration = time;
  attached = nullptr;
}
