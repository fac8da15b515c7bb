#pragma once
// An actor's animation controller: 15 layers of at most two playing tracks
// (the older fading out while the newer fades in), a sync link to a master
// controller, the controller's pose and its lock. Other code holds it through
// an animation_controller_handle (entity/actor/actor.h), whose operations
// live here.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "anim/nal/nal_pose_job.h"
#include "core/locks/recursive_lock.h"
#include "entity/actor/actor.h"

struct nalAnimInstance;
namespace als {
class alsAnimInstance;
}
struct animation_controller;
struct jq_job;

inline constexpr uint32_t animation_controller_layer_count = 15;
// Every track of every layer can record one stretch per update.
inline constexpr uint32_t animation_controller_max_stretches = animation_controller_layer_count * 2;
// start_animation's answer when no track could be made.
inline constexpr uint32_t animation_controller_no_track = 0xFFFFFFFFu;

// What a track plays: a library instance or a meta instance, or neither.
struct anim_slot {
  nalAnimInstance* nal;
  als::alsAnimInstance* meta;
};

// A playing animation on a layer (a "track"; a layer animation entry).
struct layer_anim_entry {
  anim_slot slot;
  float phase;           // normalised time; the whole part counts completed loops
  float previous_phase;  // before the last advance
  nalPose* pose;         // the track's playback state
  float weight;
  float window_start;  // the cross-fade window, in phase units
  float window_end;
  float start_weight;  // the weights at the window's ends
  float end_weight;
  float speed;
  float speed_scale;
  uint8_t include_start;  // the next signal scan includes a signal at its start
  uint8_t pad_[3];
  animation_controller* controller;
};

struct controller_layer {
  layer_anim_entry* tracks[2];  // oldest first
  uint32_t count;
};

// A stretch of phase one track played in the last update.
struct played_stretch {
  layer_anim_entry* track;
  float previous_phase;
  float phase;
  uint32_t is_newest;
};

struct animation_controller {
  float root_transform[8];  // rotation (0, 0, 0, 1) and position (0, 0, 0, 0)
  uint8_t sync_enabled;     // raised while linked to a master
  uint8_t update_disabled;
  uint8_t pad_34[2];
  animation_controller_handle* sync_master;
  uint32_t sync_layer;  // the layer that follows the master (the link value)
  controller_layer layers[animation_controller_layer_count];
  float job_float;
  actor* owner;
  nalPose* pose;
  void* external_driver;  // a scene playback record while one drives the owner
  std::vector<animation_controller_handle*> sync_slaves;
  nalSkeleton* skeleton;
  uint32_t instance_argument_b;  // the owner's second animation word
  int32_t external_index;        // -1 without an external driver
  played_stretch stretches[animation_controller_max_stretches];
  uint32_t stretch_count;
  animation_controller_handle* handle_back;  // the handle the update runs for
  uint8_t update_mode;
  uint8_t lod_reduced;
  uint8_t pad_[2];
  float frame_time;
  recursive_lock lock;
  float hit_pause_remaining;  // seconds
  float pause_point;          // seconds into layer 0's animation
  // The record of the controller's pose job (its bone matrices lie in the
  // pose arena during the pass), and the byte that suppresses handing the
  // pose to the owner.
  nalPoseJobRecord pose_job;
  uint8_t pose_apply_skip;
  uint8_t pad_pose_[3];

  animation_controller(actor* owner_actor, nalSkeleton* owner_skeleton, uint32_t companion);
  ~animation_controller();

  // Empties the layers and the sync-slave vector and releases the pose.
  void release_contents();
};

// A fixed-size pool: a free list threaded through the first word of its free
// elements, grown by blocks of 1024 that are never given back, up to a block
// limit ("Out of pool memory limit" and null beyond it). All the controller
// pools share one lock.
class controller_element_pool {
 public:
  controller_element_pool(uint32_t element_size, uint32_t alignment, uint32_t block_limit);
  // Frees every block: what the pool handed out goes with it.
  ~controller_element_pool();
  controller_element_pool(const controller_element_pool&) = delete;
  controller_element_pool& operator=(const controller_element_pool&) = delete;
  void* take();
  void give(void* element);
  uint32_t block_count() const { return blocks_; }
  uint32_t block_limit;

 private:
  void grow();
  uint32_t element_size_;
  uint32_t alignment_;
  uint32_t blocks_;
  void* free_list_;
  void* block_list_;
};
inline constexpr uint32_t controller_pool_elements_per_block = 1024;

controller_element_pool& animation_controller_pool();
controller_element_pool& layer_anim_entry_pool();
recursive_lock* animation_controller_pool_lock();

// The track's length in seconds: its library animation's duration, else its
// meta instance's, else 0.
float track_length(const layer_anim_entry* track);
bool track_loops(const layer_anim_entry* track);
// Releases the instance and playback state and returns the track to its pool.
void track_release(layer_anim_entry* track);

// The update of the controller a handle points to by the frame time, and the
// controller jobs' callbacks (a handle in word 0; or an array of handles in
// word 0 and their count in word 1).
void animation_controller_update(animation_controller_handle* handle);
void animation_controller_job(jq_job* job);
void multi_animation_controller_job(jq_job* job);

// The owner's sync-linked mark.
void animation_controller_set_owner_sync_linked(actor* owner, bool on);

// The actor's controller creation and release, and the sync queries its
// collision code makes, installed at start-up.
void install_animation_controller_services();
void remove_animation_controller_services();
