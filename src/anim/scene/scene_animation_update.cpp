// The per-frame step of a running scene animation: the phase moves on and
// every light and member the scene drives is posed from its channel.

#include <cstring>

#include "anim/controller/animation_controller.h"
#include "anim/controller/animation_signals.h"
#include "anim/nal/nal_anim_instance.h"
#include "anim/nal/nal_data.h"
#include "anim/nal/nal_lookups.h"
#include "anim/nal/nal_pose.h"
#include "anim/scene/scene_anim_player.h"
#include "core/math/quaternion.h"
#include "entity/actor/actor.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/model/entity_base.h"

namespace {

// One scratch array of bone matrices; the lights and the members each have
// their own, on the stack.
using bone_scratch = matrix4x4[scene_animation_max_bones];

// The placement of a member: its rotation as the three axis rows (w 0) and
// its position (w 1); the identity when the scene has none for the index.
matrix4x4 placement_matrix(const nalSceneAnim* scene, int32_t index) {
  matrix4x4 p;
  p.set_identity();
  const nalTransform* t = nal_scene_placement(scene, index);
  if (t == nullptr) return p;
  quaternion_to_matrix(p, quaternion{t->q[0], t->q[1], t->q[2], t->q[3]});
  p.m[0][3] = p.m[1][3] = p.m[2][3] = 0.0f;
  p.m[3][0] = t->p[0];
  p.m[3][1] = t->p[1];
  p.m[3][2] = t->p[2];
  p.m[3][3] = 1.0f;
  return p;
}

uint32_t bone_count(const nalBoneTable* table) { return table != nullptr ? table->bone_count : 0; }

// Evaluates the instance at the scene's phases into a pose of the skeleton
// and its bone matrices into the scratch (identity first, `cleared` bones of
// it); false, with nothing made, when the skeleton cannot be posed here.
bool pose_channel(nalAnimInstance* instance, const nalSkeleton* skeleton, const nalSceneAnimPlayback& playback,
                  uint32_t cleared, bone_scratch& scratch, nalPose& pose) {
  const nalBoneTable* table = nal_skeleton_bone_table(skeleton);
  if (table == nullptr || skeleton->layout == nullptr || cleared > scene_animation_max_bones) return false;
  pose = nalPose{};
  nalPoseInit(&pose, skeleton->layout, nullptr);
  if (pose.data == nullptr) return false;
  nalAnimInstanceEvaluate(instance, playback.time, playback.previous_time, &pose, table);
  for (uint32_t b = 0; b < cleared; ++b) scratch[b].set_identity();
  nalPoseToMatrices(table, &pose, &scratch[0].m[0][0]);
  return true;
}

void pose_lights(scene_anim_player& scene, const nalSceneAnimPlayback& playback) {
  bone_scratch scratch;
  for (const scene_anim_light& light : scene.lights) {
    nalAnimInstance* instance = light.instance;
    const nalSkeleton* skeleton = instance != nullptr && instance->anim != nullptr ? instance->anim->skeleton : nullptr;
    if (light.light == nullptr || skeleton == nullptr) continue;
    const nalBoneTable* table = nal_skeleton_bone_table(skeleton);
    nalPose pose;
    if (!pose_channel(instance, skeleton, playback, bone_count(table), scratch, pose)) continue;
    // B x P: the root bone's matrix, then the member's placement in the scene.
    matrix4x4 root;
    root.set_identity();
    if (table->trajectory_bone >= 0 && static_cast<uint32_t>(table->trajectory_bone) < table->bone_count)
      root = scratch[table->trajectory_bone];
    const matrix4x4 placement = placement_matrix(scene.scene, light.index);
    matrix4x4 po;
    matrix4x4_multiply(po, root, placement);
    light.light->set_rel_po(po);
    nalPoseRelease(&pose);
  }
}

bool channel_loops(const nalAnimInstance* instance) {
  return instance->force_looping != 0 || (instance->anim->flags & nal_anim_looping) != 0;
}

// The include-start byte of the newest track of layer 0; 0 without a track.
bool layer_0_includes_start(const animation_controller* c) {
  const controller_layer& layer = c->layers[0];
  if (layer.count == 0) return false;
  const layer_anim_entry* newest = layer.tracks[layer.count - 1];
  return newest != nullptr && newest->include_start != 0;
}

// The member's controller, or null when it has none (a scene never made one
// for it: a member without a controller is passed over).
animation_controller* controller_of(actor* who) {
  return who->anim_controller != nullptr ? who->anim_controller->controller : nullptr;
}

void pose_members(scene_anim_player& scene, const nalSceneAnimPlayback& playback, float from_phase) {
  bone_scratch scratch;
  // By index, with the bounds read again each time: a signal handler may add
  // or drop members while the walk runs.
  for (size_t i = 0; i < scene.actors.size(); ++i) {
    const uint32_t handle = scene.actors[i].entity_id;
    nalAnimInstance* instance = scene.actors[i].instance;
    actor* who = handle != 0 ? actor_from_handle(handle) : nullptr;
    if (who == nullptr || instance == nullptr || instance->anim == nullptr) continue;
    const animation_controller* c = controller_of(who);
    if (c == nullptr) continue;
    scan_animation_signals(instance->anim, from_phase, playback.time, layer_0_includes_start(c),
                           channel_loops(instance), who);
    // Handlers run at once and may have destroyed the member.
    who = actor_from_handle(handle);
    animation_controller* controller = who != nullptr ? controller_of(who) : nullptr;
    if (controller == nullptr) continue;
    const nalSkeleton* skeleton =
        who->skeleton != nullptr ? static_cast<const nalSkeleton*>(who->skeleton) : instance->anim->skeleton;
    if (skeleton == nullptr) continue;
    // The hand-over reads the controller's own skeleton's bones from the
    // scratch: every one it may read is cleared.
    uint32_t cleared = bone_count(nal_skeleton_bone_table(skeleton));
    const uint32_t controller_bones =
        controller->skeleton != nullptr ? bone_count(nal_skeleton_bone_table(controller->skeleton)) : 0;
    if (controller_bones > cleared) cleared = controller_bones;
    nalPose pose;
    if (!pose_channel(instance, skeleton, playback, cleared, scratch, pose)) continue;
    float* const previous_matrices = controller->pose_job.bone_matrices;
    controller->pose_job.bone_matrices = &scratch[0].m[0][0];
    // Poses of one layout only: another's data would be read past its end.
    if (controller->pose != nullptr && controller->pose->layout != nullptr && controller->pose->data != nullptr &&
        controller->pose->layout->key_hash == pose.layout->key_hash &&
        controller->pose->layout->data_size == pose.layout->data_size)
      nalPoseCopy(controller->pose, &pose);
    entity_mark_moved(handle);
    who->anim_controller->apply_pose(true);
    // The scratch is gone once this returns: the controller keeps no pointer
    // into it.
    controller->pose_job.bone_matrices = previous_matrices;
    nalPoseRelease(&pose);
  }
}

}  // namespace

float scene_animation_length(const nalSceneAnimPlayback* playback) {
  const nalAnimInstance* head = playback != nullptr ? playback->instances : nullptr;
  return head != nullptr && head->anim != nullptr ? head->anim->duration : 0.0f;
}

void scene_animation_update(scene_anim_player& scene, float dt) {
  nalSceneAnimPlayback* playback = scene.playback;
  if (scene.stopped != 0 || playback == nullptr) return;
  const float old_phase = playback->time;
  playback->previous_time = old_phase;
  const float length = scene_animation_length(playback);
  // A scene without length holds its phase: there is no fraction to move by.
  if (length > 0.0f)
    playback->time = static_cast<float>(static_cast<double>(old_phase) +
                                        static_cast<double>(dt) / static_cast<double>(length));
  pose_lights(scene, *playback);
  pose_members(scene, *playback, old_phase);
}
