#include "world/effects/particles/particle_generator.h"

#include <algorithm>
#include <functional>

#include "core/locks/shared_spin_lock.h"
#include "core/locks/spin_recursive_lock.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "entity/model/keld_base.h"
#include "entity/interface_tables/generic_interface.h"
#include "interfaces/effects/ise_effect_services.h"
#include "interfaces/sound/sound_interface.h"
#include "resources/classes/mash_class_glue.h"
#include "world/effects/particles/loading/efx_directory.h"
#include "world/effects/particles/efx_frame.h"
#include "world/effects/particles/efx_instances.h"
#include "world/effects/particles/efx_state.h"
#include "entity/model/services/game_state.h"

namespace {

constexpr float registered_radius = 150.0f;

struct global_lock_scope {
  global_lock_scope() { global_spin_lock_enter(); }
  ~global_lock_scope() { global_spin_lock_leave(); }
};

// An instance's first two words are its shared spin lock.
shared_spin_lock* lock_of(FxInstance* instance) { return reinterpret_cast<shared_spin_lock*>(instance); }

// Under the list lock.
void link_at_head(particle_generator_list& l, particle_generator* g) {
  g->prev = nullptr;
  g->next = l.head;
  if (l.head != nullptr) l.head->prev = g;
  l.head = g;
  if (l.tail == nullptr) l.tail = g;
  g->list = &l;
  ++l.count;
}

// Under the list lock. A walk that was to go on to g goes on past it.
void unlink(particle_generator_list& l, particle_generator* g) {
  if (l.walk_next == g) l.walk_next = g->next;
  if (g->prev != nullptr)
    g->prev->next = g->next;
  else
    l.head = g->next;
  if (g->next != nullptr)
    g->next->prev = g->prev;
  else
    l.tail = g->prev;
  g->prev = g->next = nullptr;
  g->list = nullptr;
  --l.count;
}

void drop_entry_use(FxEffectDirectoryEntry* entry) { __atomic_sub_fetch(&entry->use_count, 1u, __ATOMIC_SEQ_CST); }

}  // namespace

particle_generator_list& particle_generators() {
  static particle_generator_list l;
  return l;
}

void bind_particle_generator_mash_class() { mash_bind_class<particle_generator>(); }

particle_generator::particle_generator(string_hash id)
    : entity(id, 0),
      start_time(0),
      last_update_time(0),
      visual_radius(0.0f),
      instance(nullptr),
      entry(nullptr),
      effect_name(0),
      run_state(run_registered),
      prev(nullptr),
      next(nullptr),
      list(nullptr),
      control(0),
      sound_event(0),
      lock{} {}

particle_generator::~particle_generator() {
  particle_generator_list& l = particle_generators();
  for (;;) {
    {
      recursive_lock_guard guard(&l.lock);
      if (l.stepping != this) {
        if (list == &l) unlink(l, this);
        return;
      }
    }
    // The job's step holds the generator's lock throughout: waiting for
    // the lock waits for the step.
    recursive_lock_guard own(&lock);
  }
}

void particle_generator::unmash(mash_info& info, void* owner, uint32_t section) {
  entity::unmash(info, owner, section);
}

void particle_generator::post_unmash() {
  entity::post_unmash();
  // Run-time words of the image: whatever they hold is not of this run.
  instance = nullptr;
  entry = nullptr;
  prev = next = nullptr;
  list = nullptr;
  lock = recursive_lock{};
  register_generator(true);
}

void particle_generator::release_members() {
  stop();
  entity::release_members();
}

void particle_generator::register_generator(bool start) {
  recursive_lock_guard own(&lock);
  flags |= flag_shown;
  control = 0;
  instance = nullptr;
  entry = nullptr;
  visual_radius = registered_radius;
  start_time = last_update_time = 0;
  particle_generator_list& l = particle_generators();
  recursive_lock_guard guard(&l.lock);
  run_state = run_registered;
  if (list == nullptr) link_at_head(l, this);
  if (start) control |= control_start;
}

bool particle_generator::instance_finished() const {
  return instance != nullptr && efx_instance_count(instance) == 1;
}

bool particle_generator::plays_now(bool visible) const {
  if (visible) return true;
  return instance != nullptr && !instance_finished();
}

void particle_generator::stop() {
  recursive_lock_guard own(&lock);
  // The instance and the entry live in the runtime's blocks: once it has
  // shut down there is nothing left to stop or to give back.
  const bool runtime = efx_get_state() != nullptr;
  if (instance != nullptr) {
    if (runtime) {
      global_lock_scope effects;
      FxInstance* running = instance;
      lock_of(running)->lock_exclusive();
      efx_instance_stop(running);
      efx_instance_release(running);
      lock_of(running)->unlock_exclusive();
    }
    instance = nullptr;
  }
  if (entry != nullptr) {
    if (runtime) drop_entry_use(entry);
    entry = nullptr;
  }
  {
    particle_generator_list& l = particle_generators();
    recursive_lock_guard guard(&l.lock);
    run_state = run_stopped;
    if (list == &l) {
      unlink(l, this);
      if (auto* sound = static_cast<sound_interface*>(entity_get_interface(this, interface_type_sound)))
        sound->post_event(sound_event, false);
      control &= ~control_handled;
    }
  }
  start_time = 0;
}

void particle_generator::set_visible(bool on, bool keep) {
  entity::set_visible(on, keep);
  // The job's step reads and clears the requests and sets the instance
  // under the generator's lock; the list lock comes after it, as in stop.
  recursive_lock_guard own(&lock);
  if (control & control_not_by_visibility) return;
  particle_generator_list& l = particle_generators();
  recursive_lock_guard guard(&l.lock);
  run_state = run_requested;
  if (list == nullptr) link_at_head(l, this);
  if (on) {
    if (instance == nullptr) {
      control = (control & ~(control_stop | control_restart | control_handled)) | control_start;
      start_time = last_update_time = efx_get_time_ms();
    } else {
      control = (control & ~(control_start | control_stop | control_handled)) | control_restart;
    }
  } else {
    control &= ~(control_start | control_restart);
    if (instance != nullptr) control |= control_stop;
  }
}

namespace {

// The game camera's world transform; false without a camera.
bool current_camera_po(matrix4x4& out) {
  keld_base* camera = game_current_camera();
  if (camera == nullptr || !camera->is_entity_base()) return false;
  auto* e = static_cast<entity_base*>(camera);
  const matrix4x4* po = e->world_po != nullptr ? e->world_po : e->local_po;
  if (po == nullptr) return false;
  out = *po;
  return true;
}

// The generator's world transform with a clean fourth column: what its
// instance is spawned at and follows.
matrix4x4 emitter_matrix(const particle_generator& g) {
  matrix4x4 m;
  const matrix4x4* po = g.world_po != nullptr ? g.world_po : g.local_po;
  if (po != nullptr)
    m = *po;
  else
    m.set_identity();
  m.m[0][3] = m.m[1][3] = m.m[2][3] = 0.0f;
  m.m[3][3] = 1.0f;
  return m;
}

void move_instance(FxInstance* instance, const matrix4x4& emitter) {
  lock_of(instance)->lock_exclusive();
  efx_instance_set_target_transform(instance, emitter);
  lock_of(instance)->unlock_exclusive();
}

// Out of the live list with its radius at 0; a finished instance is
// released and the entry's use given back.
void retire(particle_generator& g) {
  g.run_state = particle_generator::run_stopped;
  {
    particle_generator_list& l = particle_generators();
    recursive_lock_guard guard(&l.lock);
    if (g.list == &l) {
      unlink(l, &g);
      // TODO(render): and the renderer's registration with it.
      g.control &= ~particle_generator::control_handled;
    }
  }
  g.visual_radius = 0.0f;
  if (g.instance_finished()) {
    global_lock_scope effects;
    efx_instance_release(g.instance);
    g.instance = nullptr;
    if (g.entry != nullptr) drop_entry_use(g.entry);
    g.entry = nullptr;
  }
}

// One generator's part of the frame, under its own lock. start_ms is the
// runtime's time before this frame's advance: new instances start there and
// the update that follows brings them to the frame's time.
void step_generator(particle_generator& g, int32_t start_ms, bool visible) {
  recursive_lock_guard own(&g.lock);
  // Stopped (and out of the list) since the walk reached it: nothing to do.
  if (g.list == nullptr) return;
  // A new generator is only marked in its first frame.
  if (g.run_state == particle_generator::run_registered) {
    g.run_state = particle_generator::run_requested;
    return;
  }
  g.last_update_time = start_ms;
  // TODO(render): the generator is registered with the renderer here once
  // the renderer keeps such a registration; until then only the bit says so.
  if (!(g.control & particle_generator::control_handled) && g.instance != nullptr)
    g.control |= particle_generator::control_handled;
  const matrix4x4 emitter = emitter_matrix(g);

  if (g.control & particle_generator::control_start) {
    global_lock_scope effects;
    if (g.entry == nullptr) {
      g.entry = efx_directory_find_entry(g.effect_name);
      if (g.entry != nullptr) __atomic_add_fetch(&g.entry->use_count, 1u, __ATOMIC_SEQ_CST);
    }
    // Without a definition of the name yet, the request waits for one.
    if (g.entry == nullptr || g.entry->first_definition() == nullptr) return;
    g.start_time = start_ms;
    g.instance = efx_spawn(g.entry, start_ms, emitter);
    if (g.instance == nullptr) return;  // culled or no room: tried again next frame
    g.control &= ~particle_generator::control_start;
  } else if (g.control & particle_generator::control_restart) {
    if (g.instance != nullptr) {
      global_lock_scope effects;
      move_instance(g.instance, emitter);
      efx_instance_restart(g.instance, g.start_time);
    }
    g.control &= ~particle_generator::control_restart;
  } else if (g.control & particle_generator::control_stop) {
    if (g.instance != nullptr) {
      global_lock_scope effects;
      lock_of(g.instance)->lock_exclusive();
      efx_instance_stop(g.instance);
      lock_of(g.instance)->unlock_exclusive();
    }
    g.control &= ~particle_generator::control_stop;
  }

  if (g.instance == nullptr) return;
  if (g.plays_now(visible) && !g.instance_finished()) {
    move_instance(g.instance, emitter);
    return;
  }
  retire(g);
}

// The live list is read under its lock a link at a time, so a generator
// that retires (and leaves the list) meanwhile takes the list lock after its
// own, as its stop does. The generator being stepped is named in the list
// (its destructor waits for the step) and so is the next (an unlink moves
// the walk past it), so the walk never reaches a generator that has gone.
void step_generators(int32_t start_ms, const particle_frame_record& record) {
  particle_generator_list& l = particle_generators();
  // Under the list lock: the next generator to step becomes the one stepped.
  auto take = [&l](particle_generator* g) {
    l.stepping = g;
    l.walk_next = g != nullptr ? g->next : nullptr;
    return g;
  };
  particle_generator* g;
  {
    recursive_lock_guard guard(&l.lock);
    g = take(l.head);
  }
  while (g != nullptr) {
    step_generator(*g, start_ms, record.visible_of(g));
    recursive_lock_guard guard(&l.lock);
    g = take(l.walk_next);
  }
}

}  // namespace

bool particle_frame_record::visible_of(const particle_generator* g) const {
  auto at = std::lower_bound(visible.begin(), visible.end(), g,
                             [](const std::pair<const particle_generator*, bool>& e,
                                const particle_generator* key) { return std::less<>()(e.first, key); });
  return at != visible.end() && at->first == g && at->second;
}

void particle_frame_take_record(particle_frame_record& record, float frame_time) {
  record.frame_time = frame_time;
  record.has_camera = current_camera_po(record.camera);
  record.visible.clear();
  particle_generator_list& l = particle_generators();
  recursive_lock_guard guard(&l.lock);
  for (const particle_generator* g = l.head; g != nullptr; g = g->next)
    record.visible.emplace_back(g, g->entity::is_visible_now());
  std::sort(record.visible.begin(), record.visible.end(),
            [](const auto& a, const auto& b) { return std::less<>()(a.first, b.first); });
}

void particle_frame_job(const particle_frame_record& record) {
  // A paused game skips the whole particle frame: no clock, no generator.
  if (game_paused()) return;
  const int32_t start_ms = efx_frame_begin(vector3d(0.0f, 1.0f, 0.0f), record.frame_time,
                                           record.has_camera ? &record.camera : nullptr);
  // Without the runtime nothing can play: the generators wait as they are.
  if (efx_get_state() == nullptr) return;
  step_generators(start_ms, record);
  efx_frame_end();
}

void particle_generator_update(float frame_time) {
  particle_frame_record record;
  particle_frame_take_record(record, frame_time);
  particle_frame_job(record);
}
