/*
 * Plays particle effects from the effect directory on behalf of an Effect3d. The first Update
 * spawns one instance per attach name, or a single one without names, each at a frame built by
 * SpawnFrame; later updates move the instances if the effect follows. FinishCheck closes every
 * Update and ends the effect once no instance is alive. The wrapper holds a counted use of its
 * directory entry from load or cloning until it finishes, is stopped or is destroyed. Changes to
 * an instance are made under its exclusive lock, and where the global lock is needed too, that one
 * is taken first.
 */
#include "world/effects/kinds/ise_efx_wrapper.h"

#include <cstring>

#include "core/locks/shared_spin_lock.h"
#include "core/locks/spin_recursive_lock.h"
#include "resources/mash/mash_info.h"
#include "world/effects/particles/loading/efx_definition.h"
#include "world/effects/particles/loading/efx_directory.h"
#include "world/effects/particles/efx_frame.h"
#include "world/effects/particles/efx_instances.h"

namespace Ise {

namespace {

// Holds the global spin lock for the enclosing block, early returns included.
struct global_lock_scope {
  global_lock_scope() { global_spin_lock_enter(); }
  ~global_lock_scope() { global_spin_lock_leave(); }
};

// An instance's first two words make its shared lock; the wrapper takes the
// exclusive part around each change it makes.
struct exclusive_scope {
  explicit exclusive_scope(FxInstance* instance) : lock(reinterpret_cast<shared_spin_lock*>(instance)) {
    lock->lock_exclusive();
  }
  ~exclusive_scope() { lock->unlock_exclusive(); }
  shared_spin_lock* lock;
};

// The duration_ms value that marks a definition as endless; IsPlaying compares against it.
constexpr int32_t emits_for_ever = 0x7FFFFFFF;

// Only the instance's creator (this wrapper) still holds it: its particles
// and its self reference are gone.
bool is_alive(const FxInstance* instance) { return instance != nullptr && efx_instance_count(instance) != 1; }

// Each use added here is paired with one GiveBackEntry by the same wrapper. A null entry counts
// nothing.
void add_use(FxEffectDirectoryEntry* entry) {
  if (entry != nullptr) __atomic_add_fetch(&entry->use_count, 1u, __ATOMIC_SEQ_CST);
}

}  // namespace

// The clone starts with no instances of its own but adds its own use of the entry, so it can give
// that back independently of its source. The attach name list is shared by pointer, so the
// definition has to outlive its clones.
EFX_Wrapper::EFX_Wrapper(const EFX_Wrapper& source) : Effect3d(source) {
  particle_name = source.particle_name;
  reserved_116 = source.reserved_116;
  attach_names = source.attach_names;
  entry = source.entry;
  {
    global_lock_scope lock;
    add_use(entry);
  }
  ::new (&instances) mash_vector<FxInstance*>{};
  follow = source.follow;
  snap = source.snap;
  ignore_placement = source.ignore_placement;
  stop_at_once = source.stop_at_once;
  flatten = source.flatten;
  world_aligned = source.world_aligned;
  std::memset(reserved_150, 0, sizeof reserved_150);
  std::memcpy(offset, source.offset, sizeof offset);
  probe_surface = source.probe_surface;
  std::memset(reserved_177, 0, sizeof reserved_177);
  std::memcpy(probe_direction, source.probe_direction, sizeof probe_direction);
  probe_distance = source.probe_distance;
  target_entity = source.target_entity;
  std::memset(reserved_216, 0, sizeof reserved_216);
}

EFX_Wrapper::~EFX_Wrapper() {
  // Clones share the definition's list and never free it.
  if (owns_members && attach_names != nullptr) {
    delete attach_names;
    attach_names = nullptr;
  }
  {
    global_lock_scope lock;
    GiveBackEntry();
  }
  instances.release();
}

void EFX_Wrapper::post_unmash() {
  Effect3d::post_unmash();
  // Cleared before the ownership test, so a wrapper that does not own its members is left with no
  // entry and no use to give back.
  entry = nullptr;
  if (!owns_members) return;
  global_lock_scope lock;
  entry = efx_directory_find_entry(particle_name);
  add_use(entry);
}

void EFX_Wrapper::release_members() {
  GiveBackEntry();
  instances.release();
  // The list came from info.take in unmash, not from new, so it is released but not deleted. The
  // null then keeps the destructor from deleting it.
  if (attach_names != nullptr) attach_names->release();
  attach_names = nullptr;
  Effect3d::release_members();
}

void EFX_Wrapper::unmash(mash_info& info, void* owner, uint32_t section) {
  Effect3d::unmash(info, owner, section);
  // The reads follow the order of the stored data: instances first, then the presence mark, then
  // the name list.
  instances.unmash_count(info, this, section);
  instances.unmash(info, this, section);
  attach_names = nullptr;
  if (!info.read_presence()) return;
  auto* list = reinterpret_cast<mash_vector<uint32_t>*>(info.take(section, 4, sizeof(mash_vector<uint32_t>)));
  if (list == nullptr) return;
  list->unmash_count(info, this, section);
  list->unmash(info, this, section);
  // The list is adopted only after a complete read; if it is absent or fails, attach_names stays
  // null, which Update treats as no names.
  if (info.ok()) attach_names = list;
}

bool EFX_Wrapper::IsPlaying() const {
  global_lock_scope lock;
  const FxEffect* definition = entry != nullptr ? entry->first_definition() : nullptr;
  return definition != nullptr && definition->duration_ms == emits_for_ever;
}

// Builds the world frame for one attach name and returns false only when the surface probe fails.
// A target entity overrides attach point, placement and offset. Otherwise the base frame comes
// from the given name, then the effect's own attachment, then the owner, and the steps below are
// applied in order, each working on the result of the one before.
bool EFX_Wrapper::SpawnFrame(uint32_t attach_name, matrix4x4& m) const {
  // A listener that has no such point leaves the matrix as it is: the
  // effect then plays at the origin rather than at whatever the stack held.
  m.set_identity();
  if (listener != nullptr) {
    if (target_entity != 0) {
      listener->get_entity_po(m, target_entity);
    } else {
      if (attach_name != 0)
        listener->get_member_po(m, attach_name);
      else if (GetAttachment() != 0)
        listener->get_member_po(m, GetAttachment());
      else
        listener->get_owner_po(m);
      // Resets the axes but keeps the position in row 3. It runs before the placement, whose
      // rotation therefore still counts.
      if (world_aligned) {
        for (int row = 0; row < 3; ++row)
          for (int k = 0; k < 4; ++k) m.m[row][k] = row == k ? 1.0f : 0.0f;
      }
      if (placement != nullptr && !ignore_placement) {
        matrix4x4 placed;
        for (int row = 0; row < 4; ++row) {
          const float* r = placement->m[row];
          // Multiplies placement by frame, with the translation added only in row 3. With
          // unrotated axes, a placement at x = 1 on a point at x = 10 gives 1 + 10 = 11.
          for (int k = 0; k < 3; ++k)
            placed.m[row][k] = r[0] * m.m[0][k] + r[1] * m.m[1][k] + r[2] * m.m[2][k] + (row == 3 ? m.m[3][k] : 0.0f);
          placed.m[row][3] = row == 3 ? 1.0f : 0.0f;
        }
        m = placed;
      }
      // The offset runs along the frame's own axes: if row 2 is (1, 0, 0), an offset of (0, 0, 2)
      // moves the effect by 2 in x.
      for (int k = 0; k < 3; ++k) m.m[3][k] += offset[0] * m.m[0][k] + offset[1] * m.m[1][k] + offset[2] * m.m[2][k];
      if (probe_surface) {
        const float* d = probe_direction;
        // Turns the probe direction into the frame's axes; row 3 is left out because a direction
        // has no position.
        const vector3d direction(d[0] * m.m[0][0] + d[1] * m.m[1][0] + d[2] * m.m[2][0],
                                 d[0] * m.m[0][1] + d[1] * m.m[1][1] + d[2] * m.m[2][1],
                                 d[0] * m.m[0][2] + d[1] * m.m[1][2] + d[2] * m.m[2][2]);
        if (!listener->probe_surface(m, direction, probe_distance)) return false;
      }
    }
  }
  // Applies to every frame that gets this far, including those of a target entity or without a
  // listener.
  if (flatten) m.m[3][1] = 0.0f;
  return true;
}

void EFX_Wrapper::Spawn(uint32_t attach_name) {
  matrix4x4 frame;
  // Without an entry there is nothing to play: the wrapper ends instead of
  // waiting on instances it never made.
  if (!SpawnFrame(attach_name, frame) || entry == nullptr) {
    SetState(state_finished);
    return;
  }
  FxInstance* instance = efx_spawn(entry, static_cast<double>(efx_get_time_ms()), frame);
  // Leaving the started state is what stops the next Update from spawning again.
  SetState(state_stopping);
  instances.push_back(instance);
}

// Spawns on the first call, and on later ones only moves what exists. The finish check also runs
// in the spawning update, so a wrapper that made no instance ends right there.
void EFX_Wrapper::Update(float) {
  if (state == state_started) {
    const uint32_t names = attach_names != nullptr ? attach_names->count : 0;
    if (names == 0) {
      Spawn(0);
    } else {
      instances.reserve(instances.count + names);
      for (uint32_t i = 0; i < names; ++i) Spawn((*attach_names)[i]);
    }
  } else if (follow && instances.count != 0) {
    const uint32_t names = attach_names != nullptr ? attach_names->count : 0;
    for (uint32_t i = 0; i < instances.count; ++i) {
      FxInstance* instance = instances[i];
      if (instance == nullptr) continue;
      matrix4x4 frame;
      // The frame is built before the instance is locked, so the listener's calls run outside that
      // lock.
      SpawnFrame(i < names ? (*attach_names)[i] : 0, frame);
      exclusive_scope lock(instance);
      if (snap)
        efx_instance_set_transform(instance, frame);
      else
        efx_instance_set_target_transform(instance, frame);
    }
  }
  FinishCheck();
}

// One live instance is enough to keep the effect going. An empty list, or one with only null
// entries, counts as done.
void EFX_Wrapper::FinishCheck() {
  for (FxInstance* instance : instances)
    if (is_alive(instance)) return;
  ReleaseAll();
  GiveBackEntry();
  SetState(state_finished);
}

void EFX_Wrapper::Stop(uint32_t mode) {
  // A wrapper whose last frame failed finished while holding what the names
  // before it spawned; the manager's retirement still has those to kill.
  if (state == state_finished && instances.count == 0) return;
  PlayStopSound();
  for (FxInstance* instance : instances) {
    if (instance == nullptr) continue;
    global_lock_scope lock;
    exclusive_scope own(instance);
    // Dropping the self reference comes first in both modes. A count of 1 afterwards means that
    // only the wrapper's hold is left, which is what is_alive tests.
    efx_instance_drop_self_ref(instance);
  }
  // In the gentle mode, a live instance makes Stop return with the state, the instances and the
  // entry untouched, and FinishCheck cleans up later. A nonzero mode or stop_at_once stops and
  // releases the instances now.
  if (!stop_at_once && mode == 0) {
    // The particles die out; a later finish check ends the effect.
    for (FxInstance* instance : instances)
      if (is_alive(instance)) return;
    ReleaseAll();
  } else {
    for (FxInstance* instance : instances) {
      if (instance == nullptr) continue;
      global_lock_scope lock;
      exclusive_scope own(instance);
      efx_instance_stop(instance);
      efx_instance_release(instance);
    }
    // Forgets the released pointers, so a repeated Stop on the finished effect returns at its
    // first test.
    instances.count = 0;
  }
  GiveBackEntry();
  SetState(state_finished);
}

void EFX_Wrapper::ReleaseAll() {
  for (FxInstance* instance : instances) {
    if (instance == nullptr) continue;
    global_lock_scope lock;
    efx_instance_release(instance);
  }
  // Released instances are not ours to look at again.
  instances.count = 0;
}

void EFX_Wrapper::GiveBackEntry() {
  if (entry == nullptr) return;
  __atomic_sub_fetch(&entry->use_count, 1u, __ATOMIC_SEQ_CST);
  // The null makes further calls do nothing: after Stop has given the use back, the destructor's
  // call cannot lower the count a second time.
  entry = nullptr;
}

}  // namespace Ise
