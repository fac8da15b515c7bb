#include "world/effects/particles/particle_generator.h"

#include <atomic>

#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "entity/model/keld_base.h"
#include "entity/interface_tables/generic_interface.h"
#include "interfaces/effects/ise_effect_services.h"
#include "interfaces/sound/sound_interface.h"
#include "resources/classes/mash_class_glue.h"
#include "world/effects/particles/efx_frame.h"
#include "world/effects/particles/efx_instance.h"

namespace {

constexpr float registered_distance = 150.0f;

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

// Under the list lock.
void unlink(particle_generator_list& l, particle_generator* g) {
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
      distance(0.0f),
      instance(nullptr),
      instance_reference(nullptr),
      effect_word(0),
      run_state(run_registered),
      prev(nullptr),
      next(nullptr),
      list(nullptr),
      control(0),
      sound_event(0),
      lock{} {}

particle_generator::~particle_generator() {
  particle_generator_list& l = particle_generators();
  recursive_lock_guard guard(&l.lock);
  if (list == &l) unlink(l, this);
}

void particle_generator::unmash(mash_info& info, void* owner, uint32_t section) {
  entity::unmash(info, owner, section);
}

void particle_generator::post_unmash() {
  entity::post_unmash();
  instance = nullptr;
  instance_reference = nullptr;
  effect_word = 0;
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
  flags |= flag_shown;
  control = 0;
  instance = nullptr;
  instance_reference = nullptr;
  distance = registered_distance;
  start_time = last_update_time = 0;
  particle_generator_list& l = particle_generators();
  recursive_lock_guard guard(&l.lock);
  run_state = run_registered;
  if (list == nullptr) link_at_head(l, this);
  if (start) control |= control_start;
}

void particle_generator::stop() {
  recursive_lock_guard own(&lock);
  if (instance != nullptr) {
    recursive_lock_guard effects(&efx_global_lock());
    efx_instance* running = instance;
    running->lock.lock_exclusive();
    efx_instance_stop(running);
    efx_instance_release(running);
    running->lock.unlock_exclusive();
    instance = nullptr;
  }
  if (instance_reference != nullptr) {
    std::atomic_ref<int32_t>(*const_cast<int32_t*>(instance_reference)).fetch_sub(1);
    instance_reference = nullptr;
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
  if (control & control_not_by_visibility) return;
  particle_generator_list& l = particle_generators();
  recursive_lock_guard guard(&l.lock);
  run_state = run_requested;
  if (list == nullptr) link_at_head(l, this);
  if (on) {
    if (instance == nullptr) {
      control = (control & ~(control_stop | control_restart | control_handled)) | control_start;
      start_time = last_update_time = efx_current_time();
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
  keld_base* camera = ise_game().current_camera();
  if (camera == nullptr || !camera->is_entity_base()) return false;
  auto* e = static_cast<entity_base*>(camera);
  const matrix4x4* po = e->world_po != nullptr ? e->world_po : e->local_po;
  if (po == nullptr) return false;
  out = *po;
  return true;
}

}  // namespace

void particle_generator_update(float frame_time) {
  matrix4x4 camera;
  const bool has_camera = current_camera_po(camera);
  const int32_t start_ms = efx_frame_begin(vector3d(0.0f, 1.0f, 0.0f), frame_time, has_camera ? &camera : nullptr);
  // TODO(world): the generators' run step (spawn from their directory entry
  // at start_ms, restart, stop, release, move to their transforms) goes
  // here once they hold the runtime's FxInstance instead of efx_instance.
  (void)start_ms;
  efx_frame_end();
}
