/*
 * Plays an actor's layered animations. A handle holds one pooled controller, and a layer holds at
 * most two tracks: starting an animation fades the older one out while the new one fades in. An
 * update takes the frame time stored in the controller, spends any hit pause, moves the tracks'
 * phases, derives their weights, drops a faded-out track and records the stretches covered. A
 * sync-linked controller can take its time from a master, so both ends of a link must change
 * together. The services at the end offer this to actor code as a table of functions.
 */
#include "anim/controller/animation_controller.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "anim/als/animation_logic_system.h"
#include "anim/als/frame/als_frame_registry.h"
#include "anim/als/meta/als_meta_anim.h"
#include "anim/als/meta/als_meta_anim_instances.h"
#include "anim/controller/animation_signals.h"
#include "anim/controller/controller_anim_source.h"
#include "anim/jobs/animation_jobs.h"
#include "anim/nal/nal_data.h"
#include "core/debug/debug.h"
#include "core/jobs/job_queue.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/model/services/entity_interface_services.h"

// ---- pools ----

controller_element_pool::controller_element_pool(uint32_t element_size, uint32_t alignment, uint32_t limit)
    : block_limit(limit),
      element_size_((element_size + alignment - 1) / alignment * alignment),
      alignment_(alignment),
      blocks_(0),
      free_list_(nullptr),
      block_list_(nullptr) {}

// Frees whole blocks, so any element still taken is lost with them. The link to the next block is
// read before the block that stores it is freed.
controller_element_pool::~controller_element_pool() {
  while (block_list_ != nullptr) {
    void* next = *static_cast<void**>(block_list_);
    std::free(block_list_);
    block_list_ = next;
  }
}

// Called by take with the pool lock held. A failed allocation leaves the pool as it was, and take
// notices because the free list is still empty.
void controller_element_pool::grow() {
  // The block's first word links the block list; the elements follow at the
  // alignment, the block's first element heading the free list.
  size_t header = alignment_ < sizeof(void*) ? sizeof(void*) : alignment_;
  size_t bytes = header + size_t{element_size_} * controller_pool_elements_per_block;
  // aligned_alloc wants a size that is a multiple of the alignment: with alignment 16, 100 bytes
  // become 112.
  bytes = (bytes + alignment_ - 1) / alignment_ * alignment_;
  auto* block = static_cast<char*>(std::aligned_alloc(alignment_, bytes));
  if (!block) return;
  *reinterpret_cast<void**>(block) = block_list_;
  block_list_ = block;
  char* first = block + header;
  // Linking from the last element down makes a fresh block hand out its elements in address order.
  for (uint32_t i = controller_pool_elements_per_block; i-- > 0;) {
    char* element = first + size_t{i} * element_size_;
    *reinterpret_cast<void**>(element) = free_list_;
    free_list_ = element;
  }
  ++blocks_;
}

// Returns raw memory, in which the caller must construct the object. It answers null when the
// limit is reached or a new block cannot be allocated.
void* controller_element_pool::take() {
  recursive_lock_guard guard(animation_controller_pool_lock());
  if (!free_list_) {
    // The limit counts blocks, not elements.
    if (blocks_ >= block_limit) {
      debug_printf("Out of pool memory limit");
      return nullptr;
    }
    grow();
    if (!free_list_) {
      debug_printf("Out of pool memory limit");
      return nullptr;
    }
  }
  void* element = free_list_;
  free_list_ = *static_cast<void**>(element);
  return element;
}

// Only links the memory back, so the caller must first release or destroy what the element holds.
// The link overwrites the element's first word. An element must be given once per take, or the
// list would hand the same memory to two users.
void controller_element_pool::give(void* element) {
  if (!element) return;
  recursive_lock_guard guard(animation_controller_pool_lock());
  *static_cast<void**>(element) = free_list_;
  free_list_ = element;
}

// One lock serves both pools. It is recursive, so a thread that already holds it may take or give
// again.
recursive_lock* animation_controller_pool_lock() {
  static recursive_lock lock{};
  return &lock;
}

// The process's pools live until the process ends: controllers may still be
// given back by objects destroyed at exit.
controller_element_pool& animation_controller_pool() {
  static controller_element_pool& pool =
      *new controller_element_pool(sizeof(animation_controller), alignof(animation_controller), 536870911u);
  return pool;
}

controller_element_pool& layer_anim_entry_pool() {
  static controller_element_pool& pool = *new controller_element_pool(sizeof(layer_anim_entry), 4, 536870911u);
  return pool;
}

// ---- controller ----

animation_controller::animation_controller(actor* owner_actor, nalSkeleton* owner_skeleton, uint32_t companion)
    : root_transform{0, 0, 0, 1, 0, 0, 0, 0},
      sync_enabled(0),
      update_disabled(0),
      pad_34{},
      sync_master(nullptr),
      sync_layer(0),
      layers{},
      job_float(0.0f),
      owner(owner_actor),
      pose(nullptr),
      external_driver(nullptr),
      sync_slaves(),
      skeleton(owner_skeleton),
      instance_argument_b(companion),
      external_index(-1),
      stretches{},
      stretch_count(0),
      handle_back(nullptr),
      update_mode(0),
      lod_reduced(0),
      pad_{},
      frame_time(0.0f),
      lock{},
      hit_pause_remaining(0.0f),
      pause_point(std::numeric_limits<float>::max()),
      pose_job{},
      pose_apply_skip(0),
      pad_pose_{} {
  pose = anim_pose_create(owner_skeleton);
}

// Does not release the tracks or the pose: release_contents has to run first, as the handle's
// release does.
animation_controller::~animation_controller() = default;

// Releases the tracks, the pose and the slave list's storage. Counts and pointers are cleared, so
// a second call finds nothing left to release.
void animation_controller::release_contents() {
  for (controller_layer& layer : layers) {
    for (uint32_t i = 0; i < layer.count && i < 2; ++i) track_release(layer.tracks[i]);
    layer.tracks[0] = layer.tracks[1] = nullptr;
    layer.count = 0;
  }
  // Swapping with an empty temporary frees the vector's storage at once, which clear would not
  // promise.
  std::vector<animation_controller_handle*>().swap(sync_slaves);
  if (pose) anim_pose_release(pose);
  pose = nullptr;
}

void animation_controller_set_owner_sync_linked(actor* owner, bool on) {
  // The owner's sync-linked mark is bit 17 of its second flag word. Once it
  // is clear, the standing and physical interfaces no longer keep standing
  // or physics running while synchronised.
  if (!owner) return;
  if (on) {
    owner->flags2 |= entity_base::flags2_animation_driven;
  } else {
    owner->flags2 &= ~entity_base::flags2_animation_driven;
    // Called after the bit is down, so the services see the new state. It runs on each clear, even
    // if the bit was already clear.
    entity_interfaces().animation_driven_cleared(owner);
  }
}

// ---- tracks ----

namespace {

// The phase covered per unit of time: a length of 2 gives 0.5. A length of zero or less gives 0
// instead of an infinite rate, and callers take 0 to mean that there is no length.
float rate_of(float length) { return length > 0.0f ? 1.0f / length : 0.0f; }

// Turns a null handle, a handle without a controller and a layer index out of range into null, so
// the layer queries can fall back to their defaults.
controller_layer* layer_of(const animation_controller_handle* h, uint32_t layer) {
  if (!h || !h->controller || layer >= animation_controller_layer_count) return nullptr;
  return &h->controller->layers[layer];
}

// The track started last sits at count - 1. The layer queries answer for that one, not for an
// older track that is fading out.
layer_anim_entry* newest_of(const animation_controller_handle* h, uint32_t layer) {
  controller_layer* l = layer_of(h, layer);
  if (!l || l->count == 0) return nullptr;
  return l->tracks[l->count - 1];
}

// A nal instance loops if it was forced to at the start or if its animation carries the flag. An
// empty slot does not loop.
bool slot_loops(const anim_slot& slot) {
  if (slot.nal) {
    if (slot.nal->force_looping != 0) return true;
    const nalAnim* anim = slot.nal->anim;
    return anim && (anim->flags & nal_anim_looping) != 0;
  }
  if (slot.meta) return slot.meta->is_looping();
  return false;
}

// An empty slot, or an instance without an animation, has length 0, which keeps the track's phase
// still.
float slot_length(const anim_slot& slot) {
  if (slot.nal) {
    const nalAnim* anim = slot.nal->anim;
    return anim ? anim->duration : 0.0f;
  }
  if (slot.meta) return slot.meta->get_duration();
  return 0.0f;
}

// The two kinds are destroyed differently, and both pointers are then cleared so the slot cannot
// release its instance twice.
void slot_release(anim_slot& slot) {
  if (slot.nal)
    anim_instance_destroy(slot.nal);
  else if (slot.meta)
    delete slot.meta;
  slot.nal = nullptr;
  slot.meta = nullptr;
}

// The weight that the cross-fade window gives at the track's phase.
void follow_window(layer_anim_entry* t) {
  // Before the window the weight is left alone. A window of no width cannot enter this branch, so
  // the division below is never by zero.
  if (t->window_start < t->phase && t->phase < t->window_end) {
    float f = (t->phase - t->window_start) / (t->window_end - t->window_start);
    // With a window from 0.2 to 0.6, phase 0.3 gives f = 0.25, so a track fading from 1 to 0
    // weighs 0.75.
    t->weight = (1.0f - f) * t->start_weight + f * t->end_weight;
  } else if (t->phase > t->window_end) {
    t->weight = t->end_weight;
  }
}

float clamp_non_negative(float v) { return v < 0.0f ? 0.0f : v; }

// Gives two answers, because is_sync_master_active must tell an owner without a logic system from
// one whose system has no changed state.
bool owner_has_state_change(actor* owner, bool* has_als) {
  als::animation_logic_system* system = owner ? owner->get_als() : nullptr;
  *has_als = system != nullptr;
  return system && system->any_state_changed();
}

// The phase the track reaches by dt (steps 1 and 2 of the update): its own
// speed, or the master's time of the same layer while it follows one. With
// copy_speeds the followed track takes the master's speed and scale.
float advanced_phase(animation_controller* c, uint32_t layer, layer_anim_entry* t, bool newest, float dt,
                     bool copy_speeds) {
  float rate = rate_of(track_length(t));
  // A track without length keeps its phase (its rate would not be finite).
  if (rate == 0.0f) return t->phase;
  animation_controller_handle self{c};
  // Only the newest track of the linked layer follows the master. Other layers, and an older track
  // fading out, move by their own speed.
  if (newest && layer == c->sync_layer && c->sync_master && c->sync_enabled && self.is_sync_master_active()) {
    animation_controller_handle* master = c->sync_master;
    layer_anim_entry* m = newest_of(master, layer);
    if (copy_speeds) {
      // A master without a track on this layer counts as speed 1 and scale 1. The copy is skipped
      // for predict_layer_phase, which must not alter the track.
      t->speed = clamp_non_negative(m ? m->speed : 1.0f);
      t->speed_scale = clamp_non_negative(m ? m->speed_scale : 1.0f);
    }
    // The master's time becomes a phase through this track's own length: time 1.5 over length 3
    // gives 0.5. As dt plays no part, the result depends on whether the master has already been
    // updated this frame.
    return master->get_layer_time(layer) * rate;
  }
  // From phase 0.2, speed 1, scale 2, dt 0.1 and length 2 lead to 0.3. Nothing wraps the result,
  // so a looping track's phase can pass 1.
  return t->phase + t->speed * dt * t->speed_scale * rate;
}

}  // namespace

float track_length(const layer_anim_entry* track) { return track ? slot_length(track->slot) : 0.0f; }

bool track_loops(const layer_anim_entry* track) { return track && slot_loops(track->slot); }

// Releases the instance and the pose before the memory goes back to the pool. The caller must drop
// its own pointer, since the pool may reuse the track at once.
void track_release(layer_anim_entry* track) {
  if (!track) return;
  slot_release(track->slot);
  if (track->pose) anim_pose_release(track->pose);
  track->pose = nullptr;
  layer_anim_entry_pool().give(track);
}

// ---- handle: creation and release ----

void animation_controller_handle::create(actor* owner, nalSkeleton* skeleton, uint32_t companion) {
  void* memory = animation_controller_pool().take();
  // With no memory left the handle stays without a controller, and start_animation then starts
  // nothing. The pointer is overwritten, so a handle that already has a controller must be
  // released before this.
  controller = memory ? new (memory) animation_controller(owner, skeleton, companion) : nullptr;
}

void animation_controller_handle::release() {
  // Released during the frame's animation step (its owner destroyed by a
  // callback), the steps still to run must not reach it.
  animation_manager_forget_controller(this);
  // Takes this handle out of its master's slave list, which would otherwise keep pointing at it.
  // This needs the controller, so it comes before the controller is given back.
  set_sync_master(nullptr, 0);
  if (controller) {
    // Each slave's removal shrinks the vector; a slave that no longer names
    // this controller as its master is taken off directly so the loop ends.
    while (!controller->sync_slaves.empty()) {
      animation_controller_handle* slave = controller->sync_slaves.front();
      animation_controller* sc = slave ? slave->controller : nullptr;
      size_t before = controller->sync_slaves.size();
      if (sc) {
        recursive_lock_guard guard(&sc->lock);
        if (sc->sync_master) {
          sc->sync_master->remove_sync_slave(slave);
          sc->sync_master = nullptr;
          sc->sync_enabled = 0;
          sc->sync_layer = 0;
        }
      }
      if (controller->sync_slaves.size() == before) {
        recursive_lock_guard guard(&controller->lock);
        controller->sync_slaves.erase(controller->sync_slaves.begin());
        if (sc) animation_controller_set_owner_sync_linked(sc->owner, false);
      }
    }
    animation_controller* c = controller;
    // The order matters: the destructor does not release the contents, and the memory may return
    // to the pool only after the destructor has run.
    c->release_contents();
    c->~animation_controller();
    animation_controller_pool().give(c);
  }
  controller = nullptr;
}

// ---- handle: starting animations ----

uint32_t animation_controller_handle::start_animation(const nalAnim* anim, const als::als_meta_anim_base* meta,
                                                      float start_time, float blend_time,
                                                      uint32_t instance_argument_a, uint32_t, uint32_t layer,
                                                      als::animation_logic_system* system,
                                                      als::state_machine* machine, uint8_t force_looping) {
  // Returns the new track's index in its layer, 0 or 1, or the no-track value. If both an
  // animation and a meta animation are given, the plain animation is used. A slot that stays empty
  // still gets a track, with length 0.
  if (!controller || layer >= animation_controller_layer_count) return animation_controller_no_track;
  animation_controller* c = controller;
  anim_slot slot{nullptr, nullptr};
  if (anim) {
    slot.nal = anim_instance_create(anim, nullptr, instance_argument_a, c->instance_argument_b);
    // Forced looping applies to nal instances; a meta animation is not told of it.
    if (slot.nal) slot.nal->force_looping = force_looping != 0 ? 1 : 0;
  } else if (meta) {
    // The meta animation makes its instance into the slot, or leaves it
    // empty when its pool gives none.
    meta->create_instance(&slot, c->skeleton, instance_argument_a, c->instance_argument_b, nullptr, meta, system,
                          machine);
  }

  void* memory = layer_anim_entry_pool().take();
  if (!memory) {
    // Nowhere for the new slot to live: nothing starts.
    slot_release(slot);
    return animation_controller_no_track;
  }
  auto* track = new (memory) layer_anim_entry{};
  track->slot = slot;
  track->pose = anim_pose_create(c->skeleton);
  // These values suit a track that has its layer to itself: start and end weight are both 1, so
  // the window leaves its weight at 1. An older track on the layer changes them below.
  track->weight = 1.0f;
  track->window_start = 0.0f;
  track->window_end = 1.0f;
  track->start_weight = 1.0f;
  track->end_weight = 1.0f;
  track->speed = 1.0f;
  track->speed_scale = 1.0f;
  track->include_start = 1;
  track->controller = c;

  float length = track_length(track);
  // The start is given as a time: 0.5 in a length of 2 is phase 0.25.
  float phase = length > 0.0f ? start_time / length : 0.0f;
  // A negative start counts back from the end of a looping animation: -0.5 in a length of 2 is
  // -0.25, which becomes 0.75. Without looping the phase stays negative.
  if (phase < 0.0f && slot_loops(slot)) phase += 1.0f;
  track->phase = phase;
  track->previous_phase = 0.0f;

  controller_layer& l = c->layers[layer];
  // Both windows last blend_time at speed 1, but each is measured in its own track's phase: a
  // blend of 0.5 spans 0.25 on a length of 2 and 0.5 on a length of 1.
  if (l.count > 0) {
    layer_anim_entry* newest = l.tracks[l.count - 1];
    newest->window_start = newest->phase;
    newest->window_end = newest->phase + rate_of(track_length(newest)) * blend_time;
    newest->start_weight = 1.0f;
    newest->end_weight = 0.0f;
    if (newest->slot.meta) newest->slot.meta->begin_fade_out();
    track->window_start = track->phase;
    track->window_end = track->phase + rate_of(length) * blend_time;
    track->start_weight = 0.0f;
    track->end_weight = 1.0f;
  }
  // There is room for two tracks, so a third start drops the oldest at once, even in the middle of
  // its fade. The track that was newest until now moves to index 0.
  if (l.count == 2) {
    track_release(l.tracks[0]);
    l.tracks[0] = l.tracks[1];
    l.tracks[1] = nullptr;
    l.count = 1;
  }
  l.tracks[l.count] = track;
  return l.count++;
}

// ---- the update ----

void animation_controller_update(animation_controller_handle* handle) {
  // Callers set frame_time and zero stretch_count first, as advance and update_now do. Otherwise
  // the new stretches would be added behind those of the last update.
  if (!handle || !handle->controller) return;
  animation_controller* c = handle->controller;
  recursive_lock_guard guard(&c->lock);
  float dt = c->frame_time;

  bool layer0_frozen = false;
  if (c->hit_pause_remaining > 0.0f) {
    float t = handle->get_layer_phase(0);
    float length = handle->get_layer_anim_float(0);
    // A track without length has no phase for the pause point; the pause
    // then only holds the time still.
    float p = length > 0.0f ? c->pause_point / length : t;
    // Layer 0 is still short of the pause point, so its phase is set there: point 1.0 in a length
    // of 2 is phase 0.5. The remaining pause is not reduced in this branch, and all layers get a
    // dt of 0. The small margin keeps rounding from repeating the jump.
    if (p > t + 0.000001f) {
      handle->set_layer_phase(0, p);
      layer0_frozen = true;
      dt = 0.0f;
    } else if (dt > c->hit_pause_remaining) {
      // The pause ends within this frame and the rest of the frame still plays: with 0.01 of pause
      // left, a dt of 0.03 becomes 0.02.
      dt -= c->hit_pause_remaining;
      c->hit_pause_remaining = 0.0f;
    } else {
      c->hit_pause_remaining -= dt;
      dt = 0.0f;
    }
  }

  for (uint32_t li = 0; li < animation_controller_layer_count; ++li) {
    controller_layer& l = c->layers[li];
    // The index moves on only when the track at j is kept. After a removal, the same index holds
    // the next track.
    for (uint32_t j = 0; j < l.count && j < 2;) {
      layer_anim_entry* t = l.tracks[j];
      bool newest = j + 1 == l.count;
      float old_phase = t->phase;
      float phase = advanced_phase(c, li, t, newest, dt, true);
      // set_layer_phase has already stored the phase from before the jump to the pause point.
      // Storing again with an unchanged phase would overwrite it and lose the stretch that was
      // jumped.
      if (!(layer0_frozen && li == 0 && phase == old_phase)) {
        t->previous_phase = old_phase;
        t->phase = phase;
        follow_window(t);
      }
      if (!newest) {
        layer_anim_entry* next = l.tracks[j + 1];
        // Different start and end weights show that the next track is fading in. It has not been
        // moved yet in this pass, so its phase is that of the last update, and the older track
        // goes one update after the window is passed.
        float diff = next->start_weight - next->end_weight;
        if ((diff > 0.0001f || diff < -0.0001f) && next->phase > next->window_end) {
          track_release(t);
          for (uint32_t k = j; k + 1 < l.count; ++k) l.tracks[k] = l.tracks[k + 1];
          l.tracks[--l.count] = nullptr;
          continue;  // the track that moved down is examined in its turn
        }
      }
      // Keeps where each surviving track came from and went to, with 1 for the newest. When the
      // array is full, further stretches are not recorded. An entry points at its track and must
      // not be used after that track is released.
      if (c->stretch_count < animation_controller_max_stretches)
        c->stretches[c->stretch_count++] = {t, old_phase, t->phase, newest ? 1u : 0u};
      // The newest track's signals are raised by the animation signal job of
      // its layer (scan_track_signals), once, after the update.
      ++j;
    }
  }
}

// Updates in place, without a job, and leaves handle_back and update_mode alone. A controller that
// has an external driver or is disabled does not move. The update takes the same lock again, which
// works because it is recursive.
void animation_controller_handle::advance(float dt) {
  if (!controller || controller->external_driver || controller->update_disabled) return;
  recursive_lock_guard guard(&controller->lock);
  controller->frame_time = dt;
  controller->stretch_count = 0;
  animation_controller_update(this);
}

void animation_controller_job(jq_job* job) {
  auto* handle = reinterpret_cast<animation_controller_handle*>(job->payload[0]);
  // handle_back is set by update_now. The update is skipped unless the controller names this very
  // handle.
  if (handle && handle->controller && handle->controller->handle_back == handle) animation_controller_update(handle);
}

void multi_animation_controller_job(jq_job* job) {
  auto* handles = reinterpret_cast<animation_controller_handle**>(job->payload[0]);
  // Word 0 points at an array of handles and word 1 is their count. Each entry is checked by
  // itself, so a null or mismatched one does not stop the rest.
  for (uint32_t i = 0; handles && i < job->payload[1]; ++i) {
    animation_controller_handle* h = handles[i];
    if (h && h->controller && h->controller->handle_back == h) animation_controller_update(h);
  }
}

void animation_controller_handle::update_now(float frame_time, uint8_t update_mode, bool synchronous) {
  if (!controller || controller->external_driver || controller->update_disabled) return;
  animation_controller* c = controller;
  // Must be set before the job function runs, because that function skips a controller whose
  // handle_back differs.
  c->handle_back = this;
  c->update_mode = (update_mode || c->lod_reduced) ? 1 : 0;
  c->frame_time = frame_time;
  c->stretch_count = 0;
  jq_job job{};
  job.payload[0] = reinterpret_cast<uintptr_t>(this);
  if (synchronous) {
    animation_controller_update_synchronously(this, job);
    return;
  }
  // Without the synchronous flag, the job function is called directly here on the calling thread.
  animation_controller_job(&job);
}

// ---- sync links ----

void animation_controller_handle::set_sync_master(animation_controller_handle* master, uint32_t link_value) {
  if (!controller) return;
  animation_controller* c = controller;
  recursive_lock_guard guard(&c->lock);
  // Naming the present master again changes nothing, so a new link_value is ignored too. This also
  // makes release's call with null do nothing when there is no master.
  if (master == c->sync_master) return;
  // A controller never follows itself, nor a master that follows it: such a
  // link would make the update read its own time.
  if (master && (master == this || master->controller == c ||
                 (master->controller && master->controller->sync_master &&
                  master->controller->sync_master->controller == c))) {
    debug_printf("animation_controller: refused a sync master that follows this controller\n");
    return;
  }
  // The old master must drop this handle before the new one adds it: removal clears the
  // sync-linked mark of this controller's owner and adding sets it. In the other order the mark
  // would end up clear despite the new link.
  if (c->sync_master) c->sync_master->remove_sync_slave(this);
  c->sync_master = master;
  if (master) master->add_sync_slave(this);
  c->sync_enabled = master ? 1 : 0;
  c->sync_layer = link_value;
}

namespace {
// The mark stays on while the controller follows a master or still has a slave, so losing one of
// two slaves does not clear it.
void refresh_master_mark(animation_controller* m) {
  animation_controller_set_owner_sync_linked(m->owner, m->sync_master != nullptr || !m->sync_slaves.empty());
}
}  // namespace

void animation_controller_handle::add_sync_slave(animation_controller_handle* slave) {
  if (!controller || !slave) return;
  animation_controller* m = controller;
  recursive_lock_guard guard(&m->lock);
  bool present = false;
  // A slave is listed once. remove_sync_slave erases a single entry, so a duplicate would stay
  // behind.
  for (animation_controller_handle* h : m->sync_slaves) present |= h == slave;
  if (!present) {
    if (slave->controller) animation_controller_set_owner_sync_linked(slave->controller->owner, true);
    m->sync_slaves.push_back(slave);
  }
  refresh_master_mark(m);
  als::animation_logic_system* system = m->owner ? m->owner->get_als() : nullptr;
  // Asked after the list has changed, so the registry does not work from the old one.
  if (system && system->has_dependants()) als::als_registry_refile(system);
}

// Undoes only the master's side of the link. The slave's own sync_master field is left to the
// caller, as set_sync_master and release show.
void animation_controller_handle::remove_sync_slave(animation_controller_handle* slave) {
  if (!controller) return;
  animation_controller* m = controller;
  recursive_lock_guard guard(&m->lock);
  for (auto it = m->sync_slaves.begin(); it != m->sync_slaves.end(); ++it) {
    if (*it == slave) {
      if (slave && slave->controller) animation_controller_set_owner_sync_linked(slave->controller->owner, false);
      m->sync_slaves.erase(it);
      break;
    }
  }
  refresh_master_mark(m);
  als::animation_logic_system* system = m->owner ? m->owner->get_als() : nullptr;
  // The reverse of adding: the system is refiled once it has no dependants left.
  if (system && !system->has_dependants()) als::als_registry_refile(system);
}

bool animation_controller_handle::has_sync_master() const { return controller && controller->sync_master; }
animation_controller_handle* animation_controller_handle::get_sync_master() const {
  return controller ? controller->sync_master : nullptr;
}
// Answers by the enabled flag, so a controller whose link is switched off gives false here while
// has_sync_master still gives true.
bool animation_controller_handle::is_sync_linked() const { return controller && controller->sync_enabled; }
// Switches following off or on without undoing the link: the master and its slave list stay as
// they are.
void animation_controller_handle::set_sync_enabled(uint8_t on) {
  if (controller) controller->sync_enabled = on;
}
bool animation_controller_handle::is_sync_enabled() const { return is_sync_linked(); }
// Without a master the answer is 0, which is also a valid layer; ask has_sync_master to tell the
// two apart.
uint32_t animation_controller_handle::get_sync_layer() const {
  return controller && controller->sync_master ? controller->sync_layer : 0;
}
// Hands out the live list, not a copy, and needs a controller.
std::vector<animation_controller_handle*>* animation_controller_handle::get_sync_slaves() const {
  return &controller->sync_slaves;
}
bool animation_controller_handle::has_sync_slaves() const { return controller && !controller->sync_slaves.empty(); }

// A master with a logic system and no changed state is followed. If its state changed, or it has
// no system, it is followed only when this controller's own system has a changed state. In the
// remaining cases the track runs at its own speed.
bool animation_controller_handle::is_sync_master_active() const {
  if (!controller || !controller->sync_master || !controller->sync_master->controller) return false;
  bool master_has_als = false;
  bool master_changed = owner_has_state_change(controller->sync_master->controller->owner, &master_has_als);
  if (master_has_als && !master_changed) return true;
  bool own_has_als = false;
  bool own_changed = owner_has_state_change(controller->owner, &own_has_als);
  return own_has_als && own_changed;
}

// ---- accessors ----

bool animation_controller_handle::has_external_driver() const { return controller && controller->external_driver; }
// While a driver is set, advance and update_now return at once, so the driver has to move the
// tracks itself. The controller must exist.
void animation_controller_handle::set_external_driver(void* driver, int32_t index) {
  controller->external_driver = driver;
  controller->external_index = index;
}
void animation_controller_handle::clear_external_driver() {
  controller->external_driver = nullptr;
  controller->external_index = -1;
}
nalPose** animation_controller_handle::get_pose() const { return &controller->pose; }
actor* animation_controller_handle::get_owner() const { return controller ? controller->owner : nullptr; }
// Read by advance and update_now, not by the job functions.
void animation_controller_handle::set_update_disabled(uint8_t on) {
  if (controller) controller->update_disabled = on;
}
void animation_controller_handle::set_lod_reduced(uint8_t on) {
  if (controller) controller->lod_reduced = on;
}
// The point is a time in layer 0's animation, not a phase; the update divides it by the length. A
// time of 0 or less means no pause. The controller must exist.
void animation_controller_handle::set_hit_pause(float point, float time) {
  controller->pause_point = point;
  controller->hit_pause_remaining = time;
}

// ---- layer queries ----

const nalAnim* animation_controller_handle::get_layer_anim(uint32_t layer) const {
  layer_anim_entry* t = newest_of(this, layer);
  if (!t) return nullptr;
  if (t->slot.nal) return t->slot.nal->anim;
  if (t->slot.meta) return t->slot.meta->get_animation();
  return nullptr;
}

bool animation_controller_handle::is_layer_looping(uint32_t layer) const {
  layer_anim_entry* t = newest_of(this, layer);
  return t && slot_loops(t->slot);
}

// The newest track's length. An empty layer gives 1, while a track without an animation gives 0.
float animation_controller_handle::get_layer_anim_float(uint32_t layer) const {
  layer_anim_entry* t = newest_of(this, layer);
  return t ? track_length(t) : 1.0f;
}

float animation_controller_handle::get_layer_phase(uint32_t layer) const {
  layer_anim_entry* t = newest_of(this, layer);
  return t ? t->phase : 0.0f;
}

// Phase 0.25 in a length of 2 is time 0.5. A looping track whose phase has passed 1 gives a time
// beyond its length.
float animation_controller_handle::get_layer_time(uint32_t layer) const {
  layer_anim_entry* t = newest_of(this, layer);
  return t ? t->phase * track_length(t) : 0.0f;
}

float animation_controller_handle::get_layer_speed(uint32_t layer) const {
  layer_anim_entry* t = newest_of(this, layer);
  return t ? t->speed : 1.0f;
}

float animation_controller_handle::get_layer_speed_scale(uint32_t layer) const {
  layer_anim_entry* t = newest_of(this, layer);
  return t ? t->speed_scale : 1.0f;
}

// Negative speeds become 0, so a track cannot be played backwards this way. On a track that
// follows a master, the next update copies the master's speed over this one.
void animation_controller_handle::set_layer_speed(uint32_t layer, float speed) {
  if (layer_anim_entry* t = newest_of(this, layer)) t->speed = clamp_non_negative(speed);
}

void animation_controller_handle::set_layer_speed_scale(uint32_t layer, float scale) {
  if (layer_anim_entry* t = newest_of(this, layer)) t->speed_scale = clamp_non_negative(scale);
}

bool animation_controller_handle::layer_has_instance(uint32_t layer) const {
  layer_anim_entry* t = newest_of(this, layer);
  return t && (t->slot.nal || t->slot.meta);
}

// Refused on every layer, not just the linked one, while the controller has a master and following
// is enabled. The weight is worked out again at once, so a jump past the fade window gives the end
// weight.
void animation_controller_handle::set_layer_phase(uint32_t layer, float phase) {
  layer_anim_entry* t = newest_of(this, layer);
  if (!t || (controller->sync_master && controller->sync_enabled)) return;
  t->previous_phase = t->phase;
  t->phase = phase;
  follow_window(t);
}

void animation_controller_handle::set_layer_time(uint32_t layer, float time) {
  layer_anim_entry* t = newest_of(this, layer);
  if (!t) return;
  float rate = rate_of(track_length(t));
  // Time 0.5 in a length of 2 sets phase 0.25. A track without length is given its present phase
  // again, which avoids a jump to 0.
  set_layer_phase(layer, rate > 0.0f ? time * rate : t->phase);
}

// Drops both tracks at once without a fade, so the next animation started on this layer begins at
// full weight.
void animation_controller_handle::release_layer(uint32_t layer) {
  controller_layer* l = layer_of(this, layer);
  if (!l) return;
  for (uint32_t i = 0; i < l->count && i < 2; ++i) track_release(l->tracks[i]);
  l->tracks[0] = l->tracks[1] = nullptr;
  l->count = 0;
}

// The phase that one more step of the last stored frame time would reach. The track is not
// changed, and a hit pause is not taken into account.
float animation_controller_handle::predict_layer_phase(uint32_t layer) const {
  layer_anim_entry* t = newest_of(this, layer);
  if (!t) return 0.0f;
  return advanced_phase(controller, layer, t, true, controller->frame_time, false);
}

// ---- the actor's services ----

void install_animation_controller_services() {
  actor_anim_services s = {};
  s.create_controller = [](actor* owner, void* skeleton, void* skin_map) -> animation_controller_handle* {
    // The handle is returned even when the pool gave no controller, so its controller may be null.
    // destroy_controller must take it back.
    auto* handle = new animation_controller_handle{nullptr};
    handle->create(owner, static_cast<nalSkeleton*>(skeleton),
                   static_cast<uint32_t>(reinterpret_cast<uintptr_t>(skin_map)));
    return handle;
  };
  s.destroy_controller = [](animation_controller_handle* handle) {
    if (!handle) return;
    // Release comes before the delete because it uses the handle's address to leave the sync
    // links.
    handle->release();
    delete handle;
  };
  // The floor offset is the pose's floor-offset element, at the byte offset
  // the skeleton's layout names for that field; a layout without the field
  // (or a pose of another size) answers as an actor without a controller.
  s.floor_offset = [](animation_controller_handle* h, void* skeleton) -> float {
    const nalPose* pose = h != nullptr && h->controller != nullptr ? h->controller->pose : nullptr;
    const nalPoseLayout* layout = skeleton != nullptr ? static_cast<const nalSkeleton*>(skeleton)->layout : nullptr;
    // The field's offset comes from the skeleton's layout and the size limit from the pose's own,
    // so both layouts are needed. The fallback answer is 1.
    if (pose == nullptr || pose->data == nullptr || pose->layout == nullptr || layout == nullptr) return 1.0f;
    if (layout->counts[NAL_POSE_FIELD_FLOOR_OFFSET] == 0) return 1.0f;
    const uint32_t at = layout->offsets[NAL_POSE_FIELD_FLOOR_OFFSET];
    // The whole float must fit: with 64 bytes of data, offset 60 is accepted and 61 is not.
    if (at + sizeof(float) > pose->layout->data_size) return 1.0f;
    float value;
    // Copying the bytes reads the float without requiring the address to be aligned for one.
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(pose->data) + at, sizeof value);
    return value;
  };
  // The two words are the scene playback that drives the controller and its
  // member index (cleared as 0 and -1); a word holds a pointer on the target.
  s.set_blend_words = [](animation_controller_handle* h, uint32_t first, uint32_t second) {
    if (h == nullptr || h->controller == nullptr) return;
    h->set_external_driver(reinterpret_cast<void*>(static_cast<uintptr_t>(first)), static_cast<int32_t>(second));
  };
  // The pair is the hit pause: its time first, then the point it holds at.
  s.set_anim_pair = [](animation_controller_handle* h, float first, float second) {
    // The arguments change places, because set_hit_pause takes the point first and the time
    // second.
    if (h != nullptr && h->controller != nullptr) h->set_hit_pause(second, first);
  };
  s.sync_master = [](animation_controller_handle* h) { return h ? h->get_sync_master() : nullptr; };
  s.owner = [](animation_controller_handle* h) -> keld_base* { return h ? h->get_owner() : nullptr; };
  s.sync_slaves = [](animation_controller_handle* h, uint32_t* count) -> animation_controller_handle* const* {
    if (!h || !h->controller) {
      *count = 0;
      return nullptr;
    }
    *count = static_cast<uint32_t>(h->controller->sync_slaves.size());
    // Points into the live list, so it must not be kept once a slave is added or removed or the
    // controller is released.
    return h->controller->sync_slaves.data();
  };
  // A track counts even when its slot is empty, since only the layer counts are looked at.
  s.holds_animation = [](const animation_controller_handle* h) {
    if (h == nullptr || h->controller == nullptr) return false;
    for (const controller_layer& layer : h->controller->layers)
      if (layer.count > 0) return true;
    return false;
  };
  // Has to come before install, so that the logic system's own answers are in the table when it is
  // handed over.
  als::als_actor_answers(s);
  actor_anim.install(s);
}

void remove_animation_controller_services() { actor_anim.reset(); }
