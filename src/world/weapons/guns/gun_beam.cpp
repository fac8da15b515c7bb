/*
 * Keeps pools of tracer and bolt records, each tied to a beam entity, and dresses those beams when
 * a gun fires. A gun first takes a reference to the pool of its key; gun_beam_draw_shot then moves
 * a record from idle to live and sets up its beam, and does nothing without a pool. Tracers return
 * to idle when the frame update has used up their time, bolts through release_bolt, and both when
 * their gun lets go. Where both locks are needed, the list lock is taken before a pool's own lock,
 * and new code has to keep that order.
 */
#include "world/weapons/guns/gun_beam.h"

#include <algorithm>
#include <cmath>

#include "core/strings/mstring.h"
#include "entity/scene_entity_container.h"
#include "entity/handles/entity_id.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/model/entity_base.h"
#include "entity/model/services/game_state.h"
#include "render/ngl/dictionaries/ngl_resources.h"
#include "resources/mash/mash_object.h"
#include "world/objects/beam.h"
#include "world/weapons/weapon_interface.h"

namespace {

// The pools of every weapon description, under the beam-pool-list lock; the
// list exists only while a pool does.
recursive_lock g_pool_list_lock{};
std::vector<gun_beam_pool*>* g_pools = nullptr;

// A bolt flies this far when its gun has no range of its own.
constexpr float default_bolt_range = 300.0f;

// Null for a handle that no longer resolves and also for an entity of another kind, so the cast is
// made only on a beam. Records store handles, not pointers, and each use looks the beam up again.
beam* beam_of(uint32_t handle) {
  entity_base* e = entity_base_from_handle(handle);
  return e != nullptr && e->is_beam() ? static_cast<beam*>(e) : nullptr;
}

void hide(uint32_t handle) {
  if (entity_base* e = entity_base_from_handle(handle)) e->set_visible(false, false);
}

// Moves the live record at i to the end of the idle list.
template <class T>
void to_idle(std::vector<T*>& live, size_t i, std::vector<T*>& idle) {
  // Copied to the idle list before the erase, which shifts the next record into slot i. Callers
  // therefore must not advance i after this call.
  idle.push_back(live[i]);
  live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
}

// A record's beam: out of collisions and hidden until a shot shows it.
uint32_t record_beam(const char* family) {
  // The handle is 0 when there is no world; the record is still made, and later lookups have to
  // cope with a beam that is not there.
  const uint32_t handle = gun_beam_make_entity(family);
  if (beam* b = beam_of(handle)) {
    b->beam_flags |= beam::no_collision_mask;
    b->set_visible(false, false);
  }
  return handle;
}

// Every live record of the owner, in list order, hidden and moved to the
// end of the idle list.
template <class T>
void owned_to_idle(std::vector<T*>& live, std::vector<T*>& idle, gun_weapon_interface* owner) {
  // The index moves only past records of other owners. With live a1, b1, a2 and owner a, a1 leaves
  // slot 0, b1 is stepped over, and a2 leaves slot 1; idle gains a1, then a2.
  for (size_t i = 0; i < live.size();) {
    T* r = live[i];
    if (r->owner != owner) {
      ++i;
      continue;
    }
    hide(r->beam);
    r->owner = nullptr;
    to_idle(live, i, idle);
  }
}

gun_beam* new_tracer() { return new gun_beam{nullptr, record_beam("gun_beam"), 0.0f}; }

}  // namespace

// ---- the description ----

void beam_description::set_defaults() {
  texture_name = resource_key();
  color = color32(255, 0, 0, 255);
  thickness = 0.05f;
  tiles_per_meter = -1.0f;
  render_extra = 0.0f;
  additive = 0;
  clear_run_time();
}

// Only forgets the pointers and the handle: no entity is destroyed and no pool reference is given
// back. A description that still holds either must go through release first.
void beam_description::clear_run_time() {
  texture = nullptr;
  second_texture = nullptr;
  current_beam = 0;
  owner = nullptr;
  pool = nullptr;
}

bool beam_description::unmash(mash_info& info, void* holder, uint32_t section) {
  mash_read_fixed_pointer(second_texture, info, holder, section);
  // The texture word read from the stream is no usable pointer; it stays null until bind_texture
  // looks the name up.
  if (second_texture != nullptr) second_texture->texture = nullptr;
  return info.ok();
}

void beam_description::bind_texture() {
  texture = texture_name.name != 0 ? nglGetTexture(texture_name.name) : nullptr;
  if (second_texture != nullptr)
    second_texture->texture =
        second_texture->texture_name.name != 0 ? nglGetTexture(second_texture->texture_name.name) : nullptr;
  current_beam = 0;
  owner = nullptr;
  pool = nullptr;
}

void beam_description::release(gun_weapon_interface* gun) {
  // Matters for a sight beam, which keeps its entity here. A completed shot has already set the
  // handle back to 0, so pooled beams are not destroyed by this line.
  gun_beam_destroy_entity(current_beam);
  current_beam = 0;
  gun_beam_pool_release(pool, gun);
  // Without this a second release would drop the pool's count twice for one gun; a null pool is
  // ignored.
  pool = nullptr;
  // The renderer's registry keeps the textures; the description only lets
  // go of them.
  texture = nullptr;
  if (second_texture != nullptr) second_texture->texture = nullptr;
}

// ---- beam entities ----

uint32_t gun_beam_make_entity(const char* family) {
  world_entity_list* list = g_game_state.world_entities;
  if (list == nullptr) return 0;
  uint32_t id = 0;
  // Takes the next id of the family, so each beam is created under an id of its own.
  entity_id_family_next_id(&id, entity_id_family_find_or_add(mString(family)), "");
  auto* b = new beam(string_hash(id), 0x2000);
  list->add_entity(nullptr, b);
  return b->handle;
}

void gun_beam_destroy_entity(uint32_t handle) {
  if (entity_base* e = entity_base_from_handle(handle)) scene_entity_world().destroy_entity(e);
}

vector3d gun_beam_direction(const vector3d& start, const vector3d& end) {
  const vector3d d(end.x - start.x, end.y - start.y, end.z - start.z);
  const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // Written as a negated test so that a length that is not a number also ends here, as well as
  // zero. Otherwise (0, 0, 0) to (3, 0, 4) has length 5 and gives (0.6, 0, 0.8).
  if (!(len > 0.0f)) return vector3d(0.0f, 0.0f, 1.0f);
  return vector3d(d.x / len, d.y / len, d.z / len);
}

// ---- records ----

blaster_beam::blaster_beam()
    : owner(nullptr), beam(record_beam("blaster_beam")), reserved(0), target(0), turn_rate(0.0f),
      tail_position(0.0f, 0.0f, 0.0f), speed(2.0f), direction(0.0f, 0.0f, 1.0f), range_left(0.0f), delay(0),
      alive(false), pad_alive{}, hit_count(0), penetration_count(0) {}

blaster_beam::~blaster_beam() {
  gun_beam_destroy_entity(beam);
  beam = 0;
}

// ---- the pool ----

void gun_beam_pool::acquire_tracer(uint32_t& out, float lifetime, gun_weapon_interface* gun) {
  recursive_lock_guard hold(&lock);
  gun_beam* t;
  if (!idle_tracers.empty()) {
    // Records go idle at the back and are taken from the front, so the one idle longest is reused
    // first.
    t = idle_tracers.front();
    idle_tracers.erase(idle_tracers.begin());
  } else {
    // The count given when the pool was acquired is no upper limit: when all records are live the
    // pool grows, and the new record stays until the pool is destroyed.
    t = new_tracer();
  }
  t->owner = gun;
  t->remaining = lifetime;
  out = t->beam;
  live_tracers.push_back(t);
}

blaster_beam* gun_beam_pool::acquire_bolt(gun_weapon_interface* gun) {
  recursive_lock_guard hold(&lock);
  blaster_beam* b;
  if (!idle_bolts.empty()) {
    b = idle_bolts.front();
    idle_bolts.erase(idle_bolts.begin());
    // Apart from the hits and the owner, a reused bolt still holds the values of its last flight,
    // so the caller has to set them.
    b->hit_list.clear();
  } else {
    b = new blaster_beam;
  }
  b->owner = gun;
  live_bolts.push_back(b);
  return b;
}

void gun_beam_pool::release_bolt(blaster_beam* bolt) {
  recursive_lock_guard hold(&lock);
  if (bolt == nullptr) return;
  // Looks the pointer up before touching what it points to. A bolt that is already idle is not
  // found, so giving it back twice does not put it in the idle list twice.
  const auto at = std::find(live_bolts.begin(), live_bolts.end(), bolt);
  if (at == live_bolts.end()) return;
  bolt->alive = false;
  bolt->owner = nullptr;
  bolt->hit_list.clear();
  hide(bolt->beam);
  to_idle(live_bolts, static_cast<size_t>(at - live_bolts.begin()), idle_bolts);
}

void gun_beam_pool::update(float dt) {
  recursive_lock_guard hold(&lock);
  for (size_t i = 0; i < live_tracers.size();) {
    gun_beam* t = live_tracers[i];
    // The clamp makes the exact comparison with 0 below reliable. With 0.05 seconds left and steps
    // of 0.03, the first leaves about 0.02 and the second gives 0, which hides the tracer. Bolts
    // are not aged here.
    t->remaining = std::max(t->remaining - dt, 0.0f);
    if (t->remaining != 0.0f) {
      ++i;
      continue;
    }
    hide(t->beam);
    t->owner = nullptr;
    to_idle(live_tracers, i, idle_tracers);
  }
}

void gun_beam_pool::release_owner(gun_weapon_interface* gun) {
  recursive_lock_guard hold(&lock);
  owned_to_idle(live_tracers, idle_tracers, gun);
  // A bolt keeps its hits: the next acquisition clears them.
  owned_to_idle(live_bolts, idle_bolts, gun);
}

void gun_beam_pool::destroy() {
  // Takes no lock itself: gun_beam_pool_release calls it once the pool is off the list and its
  // last reference is gone.
  for (std::vector<gun_beam*>* list : {&live_tracers, &idle_tracers}) {
    for (gun_beam* t : *list) {
      // A tracer record has no destructor to do this, so its entity is destroyed here; deleting a
      // bolt below destroys its beam by itself.
      gun_beam_destroy_entity(t->beam);
      t->owner = nullptr;
      t->beam = 0;
      delete t;
    }
  }
  for (std::vector<blaster_beam*>* list : {&live_bolts, &idle_bolts})
    for (blaster_beam* b : *list) delete b;
  // Swapping with an empty vector also frees the storage, which clear need not do.
  std::vector<gun_beam*>().swap(live_tracers);
  std::vector<gun_beam*>().swap(idle_tracers);
  std::vector<blaster_beam*>().swap(live_bolts);
  std::vector<blaster_beam*>().swap(idle_bolts);
}

gun_beam_pool* gun_beam_pool_acquire(uint32_t key, bool bolts, uint32_t count) {
  // Held from the search to the count, so two guns asking for the same new key cannot each make a
  // pool, and a pool just found cannot be deleted before its count goes up.
  recursive_lock_guard list_hold(&g_pool_list_lock);
  if (g_pools == nullptr) g_pools = new std::vector<gun_beam_pool*>;
  gun_beam_pool* pool = nullptr;
  for (gun_beam_pool* p : *g_pools)
    if (p->key == key) {
      pool = p;
      break;
    }
  if (pool == nullptr) {
    pool = new gun_beam_pool{};
    pool->key = key;
    g_pools->push_back(pool);
  }
  recursive_lock_guard hold(&pool->lock);
  // Live records count towards the total, so a further gun of the same key adds only what is
  // lacking: with 5 idle and 3 live, a request for 8 makes none and one for 10 makes two. Bolts
  // and tracers are counted apart.
  if (bolts) {
    while (pool->idle_bolts.size() + pool->live_bolts.size() < count) pool->idle_bolts.push_back(new blaster_beam);
  } else {
    while (pool->idle_tracers.size() + pool->live_tracers.size() < count) pool->idle_tracers.push_back(new_tracer());
  }
  // One reference for each call, so each call needs its own gun_beam_pool_release.
  ++pool->ref_count;
  return pool;
}

void gun_beam_pool_release(gun_beam_pool* pool, gun_weapon_interface* owner) {
  recursive_lock_guard list_hold(&g_pool_list_lock);
  if (pool == nullptr) return;
  // Entered and released by hand because the lock lies inside the pool deleted below; a guard
  // would release it after its memory was gone.
  recursive_lock_enter(&pool->lock);
  // From 2 to 1 only this owner's live records go idle and the pool stays. From 1 to 0 the code
  // goes on to destroy all records, whoever owns them.
  if (--pool->ref_count != 0) {
    pool->release_owner(owner);
    recursive_lock_release(&pool->lock);
    return;
  }
  if (g_pools != nullptr) {
    // Taken off the list before it is destroyed, so neither a search by key nor the frame update
    // can reach it any more.
    const auto at = std::find(g_pools->begin(), g_pools->end(), pool);
    if (at != g_pools->end()) g_pools->erase(at);
  }
  recursive_lock_release(&pool->lock);
  pool->destroy();
  delete pool;
  if (g_pools != nullptr && g_pools->empty()) {
    delete g_pools;
    g_pools = nullptr;
  }
}

void gun_beam_pools_frame_update(float dt) {
  // Held over the whole loop, so no pool can be added or deleted while the list is walked.
  recursive_lock_guard list_hold(&g_pool_list_lock);
  if (g_pools == nullptr) return;
  for (gun_beam_pool* p : *g_pools) p->update(dt);
}

std::vector<gun_beam_pool*> gun_beam_pool_list() {
  recursive_lock_guard list_hold(&g_pool_list_lock);
  // A copy, so the list may change afterwards; the pools in it last only as long as some gun holds
  // a reference.
  return g_pools != nullptr ? *g_pools : std::vector<gun_beam_pool*>();
}

bool gun_beam_pool_list_exists() {
  recursive_lock_guard list_hold(&g_pool_list_lock);
  return g_pools != nullptr;
}

// ---- drawing a shot ----

void gun_beam_draw_shot(beam_description& d, const vector3d& start, const vector3d& end,
                        gun_weapon_interface* owner, std::vector<blaster_beam*>* bolts, uint32_t target,
                        float turn_rate) {
  if (d.pool == nullptr) return;
  beam* b = nullptr;
  if (bolts != nullptr) {
    blaster_beam* bolt = d.pool->acquire_bolt(owner);
    d.current_beam = bolt->beam;
    // The record may come from an earlier flight, so its flight state is set anew for every shot.
    bolt->delay = 2;
    bolt->alive = true;
    bolt->hit_count = 0;
    bolt->penetration_count = 0;
    bolt->owner = owner;
    bolt->target = target;
    bolt->turn_rate = turn_rate;
    b = beam_of(bolt->beam);
    // A bolt whose beam is gone stays live in the pool, out of the gun's
    // list, until the gun gives its records back.
    if (b == nullptr) return;
    // Has to come before max_length is read below for the bolt's visible length.
    b->set_max_length(d.bolt_max_length);
    bolt->direction = gun_beam_direction(start, end);
    const float range = owner != nullptr ? owner->range : 0.0f;
    // A missing owner and a range of 0 or less both lead to the default of 300.
    bolt->range_left = range > 0.0f ? range : default_bolt_range;
    bolt->speed = d.bolt_speed;
    bolt->tail_position = start;
    // As long as the beam may be, not as long as the segment to end.
    const float len = b->max_length;
    // From (0, 0, 0) along (0, 0, 1) with a maximum length of 2, the visible bolt ends at (0, 0,
    // 2) even if the target point is 50 away.
    b->set_point_to_point(start, vector3d(start.x + bolt->direction.x * len, start.y + bolt->direction.y * len,
                                          start.z + bolt->direction.z * len));
    bolts->push_back(bolt);
  } else {
    d.pool->acquire_tracer(d.current_beam, d.tracer_lifetime, owner);
    b = beam_of(d.current_beam);
    if (b != nullptr) b->set_point_to_point(start, end);
  }
  if (b != nullptr) {
    // The whole look is applied on each shot, because the pool is shared and another gun's
    // description may have dressed this beam last.
    b->beam_flags |= beam::no_collision_mask;
    b->additive = d.additive != 0 ? 1 : 0;
    b->set_color(d.color);
    b->set_thickness(d.thickness);
    b->tiles_per_metre = d.tiles_per_meter;
    if (d.texture != nullptr) b->set_texture(d.texture);
    b->extra_shader_value = d.render_extra;
    b->flags &= ~entity_base::flag_manual_regions;
    entity_mark_moved(b->handle);
    // Shown only after its ends and look are set, so the previous shot's beam does not reappear.
    b->set_visible(true, false);
    b->request_region_update();
  }
  // The pool's record owns this beam. A handle left here would make release destroy a beam that
  // other guns may be given next.
  d.current_beam = 0;
}
