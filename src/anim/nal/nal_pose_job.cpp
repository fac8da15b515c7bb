/*
 * Runs one pose job: folds the record's layers in index order into the output pose, then derives
 * the trajectory and the bone matrices from that result. The queue callback and inline callers
 * share the same body.
 */
#include "anim/nal/nal_pose_job.h"

#include <cstring>

#include "anim/nal/nal_anim_instance.h"
#include "anim/nal/nal_pose.h"
#include "anim/nal/nal_pose_ops.h"
#include "core/jobs/job_queue.h"

void nal_pose_job_run(nalPoseJobRecord* j) {
  nalPose* out = j->output;
  if (out == nullptr) return;
  std::memset(out->valid, 0, sizeof out->valid);
  const nalBoneTable* table = j->skeleton != nullptr ? nal_skeleton_bone_table(j->skeleton) : nullptr;
  // A record naming more layers than it holds uses the ones it has.
  uint32_t layers = j->layer_count < nal_pose_job_max_layers ? j->layer_count : nal_pose_job_max_layers;
  // Without layers the output is the layout's default pose, but the trajectory and matrices below
  // come out as identity.
  if (layers == 0) {
    nalPoseCopy(out, &out->layout->default_pose);
  } else {
    // Holds the result so far, so that a blend never reads data it is overwriting.
    alignas(16) float buffer[nal_max_pose_bytes / sizeof(float)];
    nalPose copy{};
    copy.layout = out->layout;
    copy.data = buffer;
    for (uint32_t i = 0; i < layers; ++i) {
      nalPose* layer = j->pose[i];
      if (layer == nullptr) continue;
      if (j->instance[i] != nullptr)
        nalAnimInstanceEvaluate(j->instance[i], j->time[i], j->previous_time[i], layer, table);
      // Layer 0 replaces the output. If it is null, the mask is still empty, so the next layer's
      // valid elements enter at full weight.
      if (i == 0)
        nalPoseCopy(out, layer);
      else {
        nalPoseCopy(&copy, out);
        nalPoseBlend(out, j->weight[i], &copy, layer);
      }
    }
  }
  if (j->trajectory != nullptr) {
    const nalPoseLayout* l = out->layout;
    if (layers > 0 && l->counts[NAL_POSE_FIELD_FK_TRAJECTORY] > 0 &&
        nal_mask_test(out->valid, l->first_bits[NAL_POSE_FIELD_FK_TRAJECTORY]))
      std::memcpy(j->trajectory, nal_pose_element(out, NAL_POSE_FIELD_FK_TRAJECTORY, 0), sizeof(nalTransform));
    else
      *j->trajectory = nal_transform_identity;
  }
  if (j->skip_matrices == 0 && j->bone_matrices != nullptr && table != nullptr) {
    // With no layers these identities are the final matrices.
    static constexpr float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (uint32_t b = 0; b < table->bone_count; ++b) std::memcpy(j->bone_matrices + b * 16, identity, sizeof identity);
    if (layers > 0) nalPoseToMatrices(table, out, j->bone_matrices);
  }
}

void nal_animation_pose_job(jq_job* job) { nal_pose_job_run(reinterpret_cast<nalPoseJobRecord*>(job->payload[0])); }
