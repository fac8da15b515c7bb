#include "anim/nal/nal_lookups.h"

#include <cstdio>
#include <mutex>
#include <new>
#include <vector>

#include "anim/nal/nal_anim_instance.h"
#include "anim/nal/nal_checks.h"
#include "core/debug/debug.h"
#include "core/memory/heap.h"

namespace {

struct registered {
  nal_record_type type;
  uint32_t hash;
  void* record;
  nal_resource_extent extent;  // an animation's resource, for binding it again
};

std::mutex& registry_lock() {
  static std::mutex m;
  return m;
}
std::vector<registered>& registry() {
  static std::vector<registered> r;
  return r;
}
// The watched instances (registry lock).
std::vector<nalAnimInstance*>& watched() {
  static std::vector<nalAnimInstance*> w;
  return w;
}

// The watched references to animations (registry lock).
std::vector<nalAnim**>& watched_refs() {
  static std::vector<nalAnim**> w;
  return w;
}

void* find_locked(nal_record_type type, uint32_t hash) {
  auto& r = registry();
  for (auto it = r.rbegin(); it != r.rend(); ++it)
    if (it->type == type && it->hash == hash) return it->record;
  return nullptr;
}

// Builds the watched instance of the animation anew on the animation given
// (or none): its decoder was made for the old record.
void rebuild_instances(const nalAnim* old_anim, const nalAnim* new_anim) {
  for (nalAnimInstance* instance : watched()) {
    if (instance->anim != old_anim) continue;
    uint32_t flags = instance->flags;
    const nalTransportDirectory* directory = instance->directory;
    nalAnimInstance* next = instance->next;
    uint8_t force_looping = instance->force_looping;
    nalAnimInstanceDestroy(instance);
    nalAnimInstanceCreate(instance, new_anim, flags, directory);
    instance->next = next;
    instance->force_looping = force_looping;
  }
}

bool watched_instance_of(const nalAnim* anim) {
  for (const nalAnimInstance* instance : watched())
    if (instance->anim == anim) return true;
  return false;
}

// An animation leaves with its pack while actors may still play it (a
// district's copy of a clip the hero also carries, found because the newest
// copy of a name wins). Its players go on with the copy of the same name
// still loaded, or with none, so that nothing reads the pack's memory once it
// is given back. Runs before the pack's memory goes.
void forget_anim(const nalAnim* gone, uint32_t hash) {
  const auto* replacement = static_cast<const nalAnim*>(find_locked(nal_record_type::anim, hash));
  if (replacement == nullptr && watched_instance_of(gone))
    debug_printf("NAL: animation %s is unloaded while it plays; its players fall back to no animation\n",
                 nal_key_text(gone->key_name, hash));
  rebuild_instances(gone, replacement);
  for (nalAnim** ref : watched_refs())
    if (*ref == gone) *ref = const_cast<nalAnim*>(replacement);
}

// A skeleton leaves with its pack while animations of other packs are bound
// to it. Each is bound again to the copy of the same name still loaded (when
// it passes the checks against it), or left without skeleton, and its
// players are rebuilt either way (their decoders were made for the old one).
void forget_skeleton(const nalSkeleton* gone, uint32_t hash) {
  const auto* replacement = static_cast<const nalSkeleton*>(find_locked(nal_record_type::skeleton, hash));
  for (registered& r : registry()) {
    if (r.type != nal_record_type::anim) continue;
    auto* anim = static_cast<nalAnim*>(r.record);
    if (anim->skeleton != gone) continue;
    if (replacement == nullptr || r.extent.begin == nullptr || !nal_anim_bind_checked(anim, replacement, r.extent)) {
      anim->skeleton = nullptr;
      // The pack's own animations are bound to it too and go right after
      // it; only a player left with nothing is worth a word.
      if (watched_instance_of(anim))
        debug_printf("NAL: skeleton %s of animation %s is unloaded while it plays; its players fall back to no "
                     "animation\n",
                     nal_key_text(gone->key_name, hash), nal_key_text(anim->key_name, anim->key_hash));
    }
    rebuild_instances(anim, anim);
  }
}

void* find(nal_record_type type, uint32_t hash) {
  std::lock_guard<std::mutex> guard(registry_lock());
  return find_locked(type, hash);
}

}  // namespace

void nal_register_record(nal_record_type type, uint32_t hash, void* record, nal_resource_extent extent) {
  std::lock_guard<std::mutex> guard(registry_lock());
  registry().push_back({type, hash, record, extent});
}

void nal_unregister_record(nal_record_type type, void* record) {
  std::lock_guard<std::mutex> guard(registry_lock());
  auto& r = registry();
  bool removed = false;
  uint32_t hash = 0;
  for (auto it = r.begin(); it != r.end();) {
    if (it->type == type && it->record == record) {
      removed = true;
      hash = it->hash;
      it = r.erase(it);
    } else {
      ++it;
    }
  }
  if (!removed) return;
  if (type == nal_record_type::anim) forget_anim(static_cast<const nalAnim*>(record), hash);
  if (type == nal_record_type::skeleton) forget_skeleton(static_cast<const nalSkeleton*>(record), hash);
}

void nal_watch_instance(nalAnimInstance* instance) {
  if (instance == nullptr) return;
  std::lock_guard<std::mutex> guard(registry_lock());
  watched().push_back(instance);
}

void nal_unwatch_instance(nalAnimInstance* instance) {
  if (instance == nullptr) return;
  std::lock_guard<std::mutex> guard(registry_lock());
  auto& w = watched();
  for (size_t i = 0; i < w.size(); ++i)
    if (w[i] == instance) {
      w[i] = w.back();
      w.pop_back();
      return;
    }
}

void nal_watch_anim_ref(nalAnim** ref) {
  if (ref == nullptr) return;
  std::lock_guard<std::mutex> guard(registry_lock());
  auto& w = watched_refs();
  for (nalAnim** kept : w)
    if (kept == ref) return;
  w.push_back(ref);
}

void nal_unwatch_anim_ref(nalAnim** ref) {
  if (ref == nullptr) return;
  std::lock_guard<std::mutex> guard(registry_lock());
  auto& w = watched_refs();
  for (size_t i = 0; i < w.size(); ++i)
    if (w[i] == ref) {
      w[i] = w.back();
      w.pop_back();
      return;
    }
}

const nalSkeleton* nalFindSkeleton(nalResourceKey key) {
  return static_cast<const nalSkeleton*>(find(nal_record_type::skeleton, key.hash));
}
nalAnim* nalFindAnim(nalResourceKey key) { return static_cast<nalAnim*>(find(nal_record_type::anim, key.hash)); }
const nalSceneAnim* nalFindSceneAnim(nalResourceKey key) {
  return static_cast<const nalSceneAnim*>(find(nal_record_type::scene_anim, key.hash));
}

bool nalFindBone(const nalBoneTable* table, nalResourceKey key, uint32_t* index) {
  *index = 0;
  if (table == nullptr) return false;
  for (uint32_t b = 0; b < table->bone_count; ++b)
    if (table->bones[b].name_hash == key.hash) {
      *index = b;
      return true;
    }
  return false;
}

bool nalAnimHasExtra(const nalAnim* anim, uint32_t kind) { return nalAnimFindExtra(anim, kind) != nullptr; }

const nalSignalList* nal_anim_signals(const nalAnim* anim) {
  return reinterpret_cast<const nalSignalList*>(nalAnimFindExtra(anim, nal_extra_signals));
}

const char* nal_key_text(const char* name, uint32_t hash) {
  if (name != nullptr) return name;
  // Per thread, so that workers printing keys do not share buffers.
  thread_local char buffers[16][11];
  thread_local uint32_t next = 0;
  char* out = buffers[next];
  next = (next + 1) % 16;
  std::snprintf(out, sizeof buffers[0], "0x%08X", hash);
  return out;
}

nalSceneAnimPlayback* nalSceneAnimCreateInstances(const nalSceneAnim* scene) {
  auto* playback = static_cast<nalSceneAnimPlayback*>(heap_alloc(sizeof(nalSceneAnimPlayback)));
  if (playback == nullptr) return nullptr;
  *playback = nalSceneAnimPlayback{scene, nullptr, 0.0f, 0.0f};
  // Each new instance goes to the head: the chain runs from the scene's last
  // animation to its first.
  for (const nalAnim* a = scene != nullptr ? scene->anims : nullptr; a != nullptr; a = a->next) {
    void* memory = heap_alloc(sizeof(nalAnimInstance));
    if (memory == nullptr) break;
    nalAnimInstance* instance = nalAnimInstanceCreate(new (memory) nalAnimInstance{}, a, 0, nullptr);
    instance->next = playback->instances;
    playback->instances = instance;
  }
  return playback;
}

void nalSceneAnimDestroyInstances(nalSceneAnimPlayback* playback) {
  if (playback == nullptr) return;
  nalAnimInstance* i = playback->instances;
  while (i != nullptr) {
    nalAnimInstance* next = i->next;
    nalAnimInstanceDestroy(i);
    heap_free(i);
    i = next;
  }
  playback->instances = nullptr;
}
