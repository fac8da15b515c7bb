#include "anim/controller/controller_anim_source.h"

#include <new>

#include "anim/controller/animation_controller.h"
#include "anim/nal/nal_anim_instance.h"
#include "anim/nal/nal_data.h"
#include "anim/nal/nal_lookups.h"
#include "anim/nal/nal_pose.h"
#include "core/memory/heap.h"
#include "entity/actor/actor.h"
#include "entity/events/event.h"

bool anim_signal_channel_valid(const anim_signal_channel& channel) {
  if (channel.record_count != 0 && channel.records == nullptr) return false;
  for (uint32_t i = 0; i < channel.record_count; ++i)
    if (channel.records[i].name_index >= channel.name_count) return false;
  return true;
}

// The animation library's signal list is the controller's channel, record for
// record and name for name.
static_assert(sizeof(nalSignalEntry) == sizeof(anim_signal_record) &&
              offsetof(nalSignalEntry, frame) == offsetof(anim_signal_record, frame) &&
              offsetof(nalSignalEntry, name_index) == offsetof(anim_signal_record, name_index) &&
              offsetof(nalSignalEntry, value_type) == offsetof(anim_signal_record, value_type) &&
              offsetof(nalSignalEntry, value) == offsetof(anim_signal_record, value));
static_assert(sizeof(nalSignalName) == sizeof(anim_signal_name) &&
              offsetof(nalSignalName, text) == offsetof(anim_signal_name, text));

bool anim_signals(const nalAnim* anim, anim_signal_channel* out) {
  const nalSignalList* list = anim ? nal_anim_signals(anim) : nullptr;
  if (!list) return false;
  out->records = reinterpret_cast<const anim_signal_record*>(list->entries);
  out->record_count = list->count;
  out->names = reinterpret_cast<const anim_signal_name*>(list->names);
  out->name_count = list->name_count;
  return true;
}

// Argument A is the instance's flags (bit 0 mirrors), B the owner's
// transport directory.
nalAnimInstance* anim_instance_create(const nalAnim* anim, nalSkeleton*, uint32_t argument_a, uint32_t argument_b) {
  if (!anim) return nullptr;
  void* memory = heap_alloc(sizeof(nalAnimInstance));
  if (!memory) return nullptr;
  auto* directory = reinterpret_cast<const nalTransportDirectory*>(static_cast<uintptr_t>(argument_b));
  nalAnimInstance* instance = nalAnimInstanceCreate(new (memory) nalAnimInstance{}, anim, argument_a, directory);
  // The animation may come from another pack than the owner's, which can
  // unload while the instance still plays it.
  nal_watch_instance(instance);
  return instance;
}

void anim_instance_destroy(nalAnimInstance* instance) {
  if (!instance) return;
  nal_unwatch_instance(instance);
  nalAnimInstanceDestroy(instance);
  heap_free(instance);
}

nalPose* anim_pose_create(nalSkeleton* skeleton) {
  // An owner without a skeleton layout has no pose to build.
  if (!skeleton || !skeleton->layout) return nullptr;
  void* memory = heap_alloc(sizeof(nalPose));
  if (!memory) return nullptr;
  auto* pose = new (memory) nalPose{};
  nalPoseInit(pose, skeleton->layout, nullptr);
  return pose;
}

void anim_pose_release(nalPose* pose) {
  if (!pose) return;
  nalPoseRelease(pose);
  heap_free(pose);
}

void raise_anim_event(actor* owner, anim_event* e) {
  if (owner) owner->raise_event_object(e);
}
