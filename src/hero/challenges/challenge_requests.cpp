#include "hero/challenges/challenge_requests.h"

#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "core/debug/debug.h"
#include "entity/model/entity_names.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/controls/game_control.h"
#include "resources/classes/mash_class_glue.h"

// ---- the challenge events' pools ----

entity_pool strength_test_event::pool("strength_test_event", sizeof(strength_test_event), 32, true);
entity_pool slingshot_point_event::pool("slingshot_point_event", sizeof(slingshot_point_event), 32, true);

void* strength_test_event::operator new(std::size_t size) noexcept { return event_pool_take(pool, size); }
void strength_test_event::operator delete(void* memory, std::size_t size) {
  event_pool_give_back(pool, memory, size);
}
void* slingshot_point_event::operator new(std::size_t size) noexcept { return event_pool_take(pool, size); }
void slingshot_point_event::operator delete(void* memory, std::size_t size) {
  event_pool_give_back(pool, memory, size);
}

void challenge_event_pools_set_up() {
  for (entity_pool* p : {&strength_test_event::pool, &slingshot_point_event::pool})
    if (p->block_count() == 0) p->grow(1);
}

// ---- strength test ----

strength_test_event::strength_test_event()
    : event(string_hash(event_id::STRENGTH_TEST_REQUEST), false),
      opponent(0),
      test_name(0),
      trigger(0),
      pad_trigger_{},
      extra_actors{} {}

void strength_test_event::post_unmash() {
  event::post_unmash();
}

void strength_test_event::release_members() {
  extra_actors.release();
  event::release_members();
}

void strength_test_event::unmash(mash_info& info, void* owner, uint32_t section) {
  event::unmash(info, owner, section);
  extra_actors.unmash_count(info, this, section);
  extra_actors.unmash(info, this, section);
}

void strength_test_event::init_with_opponent(entity_handle opponent_handle, bool trigger_flag) {
  opponent = opponent_handle;
  test_name = 0;
  trigger = trigger_flag ? 1 : 0;
  extra_actors.release();
}

void strength_test_event::init_with_name(uint32_t name_hash) {
  opponent = 0;
  test_name = name_hash;
  trigger = 0;
  extra_actors.release();
}

void strength_test_event::init_targets(const entity_handle* handles, uint32_t count, bool trigger_flag) {
  if (handles == nullptr) count = 0;
  // An empty list would leave the first handle unread memory.
  opponent = count != 0 ? handles[0] : 0;
  test_name = 0;
  trigger = trigger_flag ? 1 : 0;
  // Emptied with its storage kept; the appends grow it past a full or
  // in-place block.
  extra_actors.count = 0;
  for (uint32_t i = 1; i < count; ++i) extra_actors.push_back(handles[i]);
}

// ---- agility test ----

agility_test_event::agility_test_event()
    : step_names{}, press_counts{}, buttons{}, window_starts{}, window_ends{}, time_dilation(1.0f) {}

namespace {

// The agility request's five arrays, alike in the event and in the hero's
// record, emptied with their storage.
template <class T>
void release_step_arrays(T& r) {
  r.step_names.release();
  r.press_counts.release();
  r.buttons.release();
  r.window_starts.release();
  r.window_ends.release();
}

}  // namespace

void agility_test_event::release_arrays() { release_step_arrays(*this); }

void agility_test_event::post_unmash() { event::post_unmash(); }

void agility_test_event::release_members() {
  release_arrays();
  event::release_members();
}

void agility_test_event::unmash(mash_info& info, void* owner, uint32_t section) {
  event::unmash(info, owner, section);
  step_names.unmash_count(info, this, section);
  step_names.unmash(info, this, section);
  press_counts.unmash_count(info, this, section);
  press_counts.unmash(info, this, section);
  buttons.unmash_count(info, this, section);
  buttons.unmash(info, this, section);
  window_starts.unmash_count(info, this, section);
  window_starts.unmash(info, this, section);
  window_ends.unmash_count(info, this, section);
  window_ends.unmash(info, this, section);
}

// ---- slingshot point ----

slingshot_point_event::slingshot_point_event()
    : event(string_hash(event_id::SLINGSHOT_POINT_REQUEST), false),
      anchor(0),
      attach_point_1(0),
      attach_point_2(0),
      target(0),
      landing_point(0.0f, 0.0f, 0.0f),
      forced(0),
      pad_forced_{} {}

void slingshot_point_event::post_unmash() { event::post_unmash(); }

void slingshot_point_event::init(entity_handle anchor_handle, entity_handle attach_1, entity_handle attach_2,
                                 const vector3d& landing, entity_handle target_handle, bool forced_flag) {
  anchor = anchor_handle;
  attach_point_1 = attach_1;
  attach_point_2 = attach_2;
  landing_point = landing;
  target = target_handle;
  forced = forced_flag ? 1 : 0;
}

void bind_challenge_event_mash_classes() {
  mash_bind_class<strength_test_event>();
  mash_bind_class<agility_test_event>();
  mash_bind_class<slingshot_point_event>();
}

// ---- the interface's records ----

namespace {

// The strength requests' extra actors, by interface. The states read them
// from AI jobs while scripts may raise a request on the main thread.
struct extra_actor_store {
  std::mutex lock;
  std::map<const void*, std::unique_ptr<mash_vector<entity_handle>>> lists;
};
extra_actor_store& extra_actors_store() {
  static extra_actor_store store;
  return store;
}

mash_vector<entity_handle>& extra_actors_of(const quellan_dvx_player_interface& pi) {
  extra_actor_store& store = extra_actors_store();
  std::lock_guard<std::mutex> hold(store.lock);
  auto& slot = store.lists[&pi];
  if (!slot) slot = std::make_unique<mash_vector<entity_handle>>();
  return *slot;
}

// The event of a handler, when it is of the expected class.
template <class T>
T* request_event(event* e, const char* what) {
  if (e != nullptr && e->is_a(T::mash_class_hash)) return static_cast<T*>(e);
  debug_printf("%s: the request event is not a %s and is ignored\n", what, T::mash_class_name);
  return nullptr;
}

// Appends every element of `from`; an element that cannot be had ends the
// copy (the heap reports it).
template <class T>
void append_all(mash_vector<T>& to, const mash_vector<T>& from) {
  for (const T& v : from)
    if (to.push_back(v) == nullptr) return;
}

}  // namespace

void store_strength_test_request(quellan_dvx_player_interface& pi, event* e) {
  auto* request = request_event<strength_test_event>(e, "store_strength_test_request");
  if (request == nullptr) return;
  pi.strength_test.active = 1;
  pi.strength_test.opponent = request->opponent;
  pi.strength_test.test_name = request->test_name;
  pi.strength_test_flag = request->trigger != 0 ? 1 : 0;
  mash_vector<entity_handle>& actors = extra_actors_of(pi);
  actors.release();
  append_all(actors, request->extra_actors);
}

void store_slingshot_point_request(quellan_dvx_player_interface& pi, event* e) {
  auto* request = request_event<slingshot_point_event>(e, "store_slingshot_point_request");
  if (request == nullptr) return;
  hero_slingshot_test& r = pi.slingshot_test;
  r.active = 1;
  r.anchor = request->anchor;
  r.attach_point_1 = request->attach_point_1;
  r.attach_point_2 = request->attach_point_2;
  r.target = request->target;
  r.landing_point = request->landing_point;
  r.forced = request->forced;
}

void store_agility_test_request(quellan_dvx_player_interface& pi, event* e) {
  auto* request = request_event<agility_test_event>(e, "store_agility_test_request");
  if (request == nullptr) return;
  hero_agility_test& r = pi.agility_test;
  r.active = 1;
  release_step_arrays(r);
  // A step's window start is kept only where its count is, and its end only
  // where its start is, so the arrays stay aligned by step.
  for (uint32_t i = 0; i < request->step_names.size(); ++i) {
    r.step_names.push_back(request->step_names[i]);
    if (i >= request->press_counts.size()) continue;
    r.press_counts.push_back(request->press_counts[i]);
    if (i >= request->window_starts.size()) continue;
    r.window_starts.push_back(request->window_starts[i]);
    if (i >= request->window_ends.size()) continue;
    r.window_ends.push_back(request->window_ends[i]);
  }
  // Without a press count no step asks for a button.
  if (!request->press_counts.empty()) append_all(r.buttons, request->buttons);
  r.time_dilation = request->time_dilation;
}

const mash_vector<entity_handle>& hero_strength_test_extra_actors(const quellan_dvx_player_interface& pi) {
  return extra_actors_of(pi);
}

void hero_strength_test_clear_extra_actors(const quellan_dvx_player_interface& pi) { extra_actors_of(pi).release(); }

namespace {

// The control sets made at run time, the only ones a release frees: a
// loaded interface's set lies in its pack.
struct agility_control_store {
  std::mutex lock;
  std::set<const game_control*> made;
};
agility_control_store& agility_controls_store() {
  static agility_control_store store;
  return store;
}

}  // namespace

void hero_agility_test::unmash(mash_info& info, void* /*owner*/, uint32_t section) {
  for (mash_vector<uint32_t>* list : {&step_names, &press_counts, &buttons}) {
    list->unmash_count(info, this, section);
    list->unmash(info, this, section);
  }
  for (mash_vector<float>* list : {&window_starts, &window_ends}) {
    list->unmash_count(info, this, section);
    list->unmash(info, this, section);
  }
  // The timers of the controls fix up nothing: placing them is all, but for
  // their child words, which are another run's pointers.
  static_assert(sizeof(game_control) == 76);
  static_assert(offsetof(game_control, child_a) == 0x0C && offsetof(game_control, child_b) == 0x10);
  controls = reinterpret_cast<game_control*>(
      info.take_array(section, 4, hero_agility_control_count, sizeof(game_control)));
  if (controls == nullptr) return;
  for (uint32_t id = 0; id < hero_agility_control_count; ++id) {
    uint8_t* record = reinterpret_cast<uint8_t*>(controls) + id * sizeof(game_control);
    std::memset(record + offsetof(game_control, child_a), 0, sizeof(void*));
    std::memset(record + offsetof(game_control, child_b), 0, sizeof(void*));
  }
}

game_control* hero_agility_controls(quellan_dvx_player_interface& pi) {
  hero_agility_test& r = pi.agility_test;
  if (r.controls != nullptr) return r.controls;
  r.controls = new game_control[hero_agility_control_count];
  {
    agility_control_store& store = agility_controls_store();
    std::lock_guard<std::mutex> hold(store.lock);
    store.made.insert(r.controls);
  }
  for (uint32_t id = 0; id < hero_agility_control_count; ++id) {
    game_control& c = r.controls[id];
    c.clear();
    c.device = game_control::any_device;
    c.set_source(id);
    if (id == 0)
      c.flags |= game_control::flag_disabled;
    else
      c.flags &= static_cast<uint16_t>(~game_control::flag_disabled);
  }
  return r.controls;
}

void hero_challenge_requests_release(quellan_dvx_player_interface& pi) {
  hero_agility_test& r = pi.agility_test;
  if (r.controls != nullptr) {
    // What the controls took at run time goes in either case; the set
    // itself only when it was made at run time.
    for (uint32_t id = 0; id < hero_agility_control_count; ++id) r.controls[id].release_children();
    bool made = false;
    {
      agility_control_store& store = agility_controls_store();
      std::lock_guard<std::mutex> hold(store.lock);
      made = store.made.erase(r.controls) != 0;
    }
    if (made) delete[] r.controls;
    r.controls = nullptr;
  }
  release_step_arrays(r);
  extra_actor_store& store = extra_actors_store();
  std::lock_guard<std::mutex> hold(store.lock);
  store.lists.erase(&pi);
}
