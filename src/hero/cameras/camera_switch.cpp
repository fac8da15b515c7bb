/*
 * Runs the cameras once per switch_camera call: queued requests are applied first, then the debug
 * controls may move the hero or change the mode, then the camera in charge advances and the
 * current one updates the render view. The steps share one camera_game_view, whose entries point
 * into the game, so a write in one step is seen by the next. Other threads ask through the locked
 * request queue. The tavik camera has its own owner check, in which the blend time doubles as the
 * priority.
 */
#include "hero/cameras/camera_switch.h"

#include <atomic>
#include <cmath>
#include <vector>

#include "core/debug/debug.h"
#include "core/jobs/job_checker.h"
#include "core/locks/recursive_lock.h"
#include "core/strings/string_hash.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity_names.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/scripted/tavik_camera.h"
#include "hero/cameras/camera_fov.h"
#include "hero/cameras/camera_game_services.h"
#include "hwospc/input/input_mgr.h"

bool camera_switched_this_frame = false;
debug_camera_state debug_cameras = {debug_camera_state::chase, {0.0f, 0.0f, 0.0f}, false, false};

namespace {

// Control slots the switch reads.
constexpr int teleport_slot = 66;
// The first two controls of a row pressed together enter or leave user mode; the third goes from
// user to edit mode.
constexpr int toggle_slots[2][3] = {{43, 44, 49}, {46, 47, 50}};  // [swapped]
constexpr int scene_analyzer_slot = 93;
constexpr int user_to_chase_slots[2] = {62, 63};

constexpr float toggle_threshold = 0.0001f;
constexpr float message_seconds = 2.0f;
constexpr uint32_t message_white = 0xFFFFFFFFu;

// World fields of the view are null when there is no world.
template <class T>
T* field(T** at) {
  return at != nullptr ? *at : nullptr;
}
bool flag(const bool* at) { return at != nullptr && *at; }

entity_base* find_named(const char* name, uint32_t flavor) {
  uint32_t id = compute_string_hash(name);
  return find_entity(&id, flavor);
}

// A development camera the toggles need; reported when it is missing.
camera* find_debug_camera(const char* name) {
  camera* found = as_camera(find_named(name, flavor_camera));
  if (found == nullptr) debug_printf("switch_camera: no camera named %s in the world\n", name);
  return found;
}

vector3d world_position(entity_base* e) {
  vector3d p(0.0f, 0.0f, 0.0f);
  e->get_abs_position(p);
  return p;
}

vector3d rel_position(const entity_base* e) {
  const matrix4x4* po = e->local_po != nullptr ? e->local_po : e->world_po;
  if (po == nullptr) return vector3d(0.0f, 0.0f, 0.0f);
  return vector3d(po->m[3][0], po->m[3][1], po->m[3][2]);
}

// The world transform of `source` becomes `target`'s relative placement.
void place_at_world_transform(entity_base* target, const entity_base* source) {
  if (source->world_po != nullptr) target->set_rel_po(*source->world_po);
}

void show(game* the_game, const char* text) { hero_world().show_message(the_game, text, message_seconds, message_white); }

// Step 2: the hero to the front of the user camera.
void teleport_step(game* the_game, input_mgr* input, const camera_game_view& v) {
  // Tests the control's level, not its change, so the hero is moved again each frame while it is
  // held.
  bool teleport = debug_cameras.mode == debug_camera_state::user &&
                  hero_world().control_value(input, teleport_slot) != 0.0f;
  if (teleport) {
    entity* hero = field(v.hero);
    entity_base* user = find_named("USER_CAM", flavor_camera);
    if (hero == nullptr || user == nullptr || user->world_po == nullptr) {
      // Nothing to move, or nowhere to move it to.
      if (user == nullptr) debug_printf("switch_camera: no camera named USER_CAM in the world\n");
      teleport = false;
    } else {
      const matrix4x4& po = *user->world_po;
      // Row 3 is the camera's position and row 2 its forward axis: a camera at (10, 0, 5) facing
      // (1, 0, 0) sends the hero to (14, 0, 5).
      vector3d target(po.m[3][0] + 4.0f * po.m[2][0], po.m[3][1] + 4.0f * po.m[2][1],
                      po.m[3][2] + 4.0f * po.m[2][2]);
      hero_world().game_teleport_hero(the_game, target, false, true);
      hero_world().cancel_hero_velocity(hero);
      hero_world().reset_hero_after_teleport(hero);
      debug_cameras.teleported_in_user_mode = true;
      *v.frame_step_mode = false;
    }
  }
  // Runs once, on the first frame without a teleport after one. Frame stepping was off meanwhile;
  // turning it on makes switch_camera skip advance_step until a single step is asked for.
  if (!teleport && debug_cameras.teleported_in_user_mode) {
    *v.frame_step_mode = true;
    debug_cameras.teleported_in_user_mode = false;
  }
}

// Steps 3 and 4: the debug camera toggles and the change of mode.
void toggle_step(game* the_game, input_mgr* input, const camera_game_view& v) {
  const int* slots = toggle_slots[user_controls_swapped ? 1 : 0];
  float values[3];
  bool down[3];
  bool pressed[3];
  for (int i = 0; i < 3; ++i) {
    values[i] = hero_world().control_value(input, slots[i]);
    down[i] = values[i] > toggle_threshold;
    // A press is a rise through the threshold: 0 then 1 is pressed, 1 then 1 is only down.
    pressed[i] = down[i] && debug_cameras.previous_toggles[i] < toggle_threshold;
  }

  int32_t old_mode = debug_cameras.mode;
  bool copy_view = true;
  // Both must be down but only one need be new, so the pair can be pressed one after the other,
  // and holding it fires once.
  if (down[0] && down[1] && (pressed[0] || pressed[1])) {
    if (debug_cameras.mode == debug_camera_state::user) {
      debug_cameras.mode = debug_camera_state::chase;
      set_user_controls_swapped(false);
    } else {
      // Coming from edit mode the user camera stays where it is; only from chase mode does it take
      // over the chase camera's transform.
      if (debug_cameras.mode == debug_camera_state::edit) copy_view = false;
      debug_cameras.mode = debug_camera_state::user;
      set_user_controls_swapped(true);
    }
  } else if (pressed[2] && debug_cameras.mode == debug_camera_state::user) {
    debug_cameras.mode = debug_camera_state::edit;
    set_user_controls_swapped(false);
    copy_view = false;
  }
  // Stored before the early return, or a held control would count as a new press every frame.
  for (int i = 0; i < 3; ++i) debug_cameras.previous_toggles[i] = values[i];

  if (debug_cameras.mode == old_mode) return;
  switch (debug_cameras.mode) {
    case debug_camera_state::chase:
      *v.frame_step_mode = false;
      set_current_camera(the_game, *v.chase_camera, true);
      show(the_game, "New Camera: Chase Cam");
      break;
    case debug_camera_state::user: {
      camera* user = find_debug_camera("USER_CAM");
      if (user == nullptr) break;
      if (copy_view && *v.chase_camera != nullptr) place_at_world_transform(user, *v.chase_camera);
      set_current_camera(the_game, user, true);
      show(the_game, "New Camera: User Cam");
      break;
    }
    case debug_camera_state::edit: {
      camera* user = find_debug_camera("USER_CAM");
      if (user == nullptr) break;
      if (view_current_camera(v) != nullptr) user->set_rel_position(rel_position(view_current_camera(v)));
      set_current_camera(the_game, user, true);
      show(the_game, "New Camera: Edit Cam");
      break;
    }
  }
}

// Steps 5 and 6: the scene analyser and the user camera put onto the chase
// camera.
void placement_step(input_mgr* input, const camera_game_view& v) {
  // A change of exactly 1 is the frame a control goes from 0 to 1; held gives 0 and release -1, so
  // one press toggles once.
  if (hero_world().control_delta(input, scene_analyzer_slot) == 1.0f) {
    debug_cameras.scene_analyzer_on = !debug_cameras.scene_analyzer_on;
    camera* analyzer = find_debug_camera("SCENE_ANALYZER_CAM");
    if (analyzer != nullptr && *v.chase_camera != nullptr)
      analyzer->set_rel_position(rel_position(*v.chase_camera));
  }
  if (hero_world().control_delta(input, user_to_chase_slots[0]) == 1.0f ||
      hero_world().control_delta(input, user_to_chase_slots[1]) == 1.0f) {
    camera* user = find_debug_camera("USER_CAM");
    // Looked up by name because v.chase_camera may point at the animated or tavik camera, which
    // advance_step puts there.
    entity_base* chase = find_named("CHASE_CAM", flavor_ignore);
    if (chase == nullptr) debug_printf("switch_camera: no camera named CHASE_CAM in the world\n");
    if (user != nullptr && chase != nullptr) place_at_world_transform(user, chase);
  }
}

// Step 7: the camera that runs this frame is advanced.
void advance_step(game* the_game, const camera_game_view& v, float dt) {
  camera* animated = field(v.animated_camera);
  camera* tavik = field(v.tavik_camera);
  // The animated camera outranks the tavik camera, and either one returns early, so this step does
  // not advance the world camera while they run.
  if (!*v.animated_camera_suppressed && flag(v.animated_enabled) && animated != nullptr) {
    *v.chase_camera = animated;
    set_current_camera(the_game, animated, true);
    view_current_camera(v)->frame_advance(dt);
    return;
  }
  if (flag(v.tavik_enabled) && tavik != nullptr) {
    *v.chase_camera = tavik;
    set_current_camera(the_game, tavik, true);
    view_current_camera(v)->frame_advance(dt);
    return;
  }

  camera* world_camera = field(v.world_camera);
  camera* current = view_current_camera(v);
  // The world camera is left out here because it advances at the end; otherwise it would advance
  // an extra time.
  if (current != nullptr && current != world_camera) current->frame_advance(dt);
  current = view_current_camera(v);
  // A held current camera keeps the chase camera as it is; otherwise this is where chase goes back
  // to the world camera after an animated or tavik one.
  if (current == nullptr || !current->is_held()) {
    if (*v.chase_camera != world_camera) {
      // The current camera follows only if it was the chase camera, so a debug user camera stays
      // on screen.
      if (*v.chase_camera == view_current_camera(v)) set_current_camera(the_game, world_camera, false);
      *v.chase_camera = world_camera;
    }
  }
  if (world_camera != nullptr) {
    // A world without a hero advances its camera twice.
    if (field(v.hero) == nullptr) world_camera->frame_advance(dt);
    world_camera->frame_advance(dt);
  }
}

// Step 12: "STATION_CAM" rides along with the station entity.
void station_step(const camera_game_view& v) {
  entity* station = *v.station_entity;
  if (station == nullptr) return;
  vector3d now = world_position(station);
  vector3d& last = *v.station_last_position;
  vector3d moved(now.x - last.x, now.y - last.y, now.z - last.z);
  // Brought up to date before the camera is looked up, so a STATION_CAM that appears later gets
  // one frame's movement and not the whole distance since.
  last = vector3d(last.x + moved.x, last.y + moved.y, last.z + moved.z);
  entity_base* station_camera = find_named("STATION_CAM", flavor_camera);
  if (station_camera == nullptr) return;
  vector3d at = world_position(station_camera);
  station_camera->set_rel_position(vector3d(at.x + moved.x, at.y + moved.y, at.z + moved.z));
}

bool view_of(game* the_game, camera_game_view* v) { return hero_world().view(the_game, v); }

// The queue of camera requests from other threads.
recursive_lock request_lock = {};
std::vector<camera_request>* requests = nullptr;  // made with the first request
// The animated-camera requests queued, kept under the lock: the fighters'
// jobs ask for the camera's state every frame, and with none queued the
// answer is the game's own without the lock's line passing between them.
std::atomic<uint32_t> animated_queued{0};

// Takes the queued requests out under the lock.
std::vector<camera_request> take_requests() {
  std::vector<camera_request> out;
  recursive_lock_guard guard(&request_lock);
  if (requests != nullptr) {
    // The swap keeps the lock short, and requests are applied after it is released, so one queued
    // while a batch runs waits for the next batch.
    out.swap(*requests);
    delete requests;
    requests = nullptr;
  }
  jq_checker::hidden_scope hidden;
  animated_queued.store(0, std::memory_order_release);
  return out;
}

}  // namespace

void queue_camera_request(const camera_request& request) {
  recursive_lock_guard guard(&request_lock);
  if (requests == nullptr) requests = new std::vector<camera_request>();
  requests->push_back(request);
  if (request.kind == camera_request::animated) {
    jq_checker::hidden_scope hidden;
    animated_queued.fetch_add(1, std::memory_order_release);
  }
}

void clear_camera_requests() { take_requests(); }

bool animated_camera_requested(game* the_game) {
  bool queued;
  {
    jq_checker::hidden_scope hidden;
    queued = animated_queued.load(std::memory_order_acquire) != 0;
  }
  if (queued) {
    recursive_lock_guard guard(&request_lock);
    // Checked again because the queue may have been emptied between the count's read and the lock.
    // The search runs from the newest: on then off answers false.
    if (requests != nullptr)
      for (auto it = requests->rbegin(); it != requests->rend(); ++it)
        if (it->kind == camera_request::animated) return it->on;
  }
  return is_animated_camera_enabled(the_game);
}

void apply_camera_requests(game* the_game) {
  const std::vector<camera_request> batch = take_requests();
  if (batch.empty()) return;
  camera_game_view v;
  // Without a view, freeze and advance requests do nothing, but animated ones still go to the
  // game.
  const bool have_view = view_of(the_game, &v);
  // Each requester's last freeze vote of the batch, in the order they first
  // asked.
  std::vector<std::pair<const void*, bool>> votes;
  for (const camera_request& r : batch) {
    camera* current = have_view ? view_current_camera(v) : nullptr;
    switch (r.kind) {
      case camera_request::freeze: {
        // Takes effect at once so that an advance later in the batch sees it; the votes settle the
        // final state below.
        if (current != nullptr) current->set_held(r.on);
        bool found = false;
        for (auto& vote : votes)
          if (vote.first == r.requester) {
            vote.second = r.on;
            found = true;
          }
        if (!found) votes.emplace_back(r.requester, r.on);
        break;
      }
      case camera_request::advance:
        if (current != nullptr) current->frame_advance(r.dt);
        break;
      case camera_request::animated:
        hero_world().game_set_animated_camera(the_game, r.on, r.focus, r.blend_time, r.source, r.member, r.collide);
        break;
      default:
        debug_printf("switch_camera: camera request of unknown kind %d dropped\n", static_cast<int>(r.kind));
        break;
    }
  }
  if (votes.empty() || !have_view || view_current_camera(v) == nullptr) return;
  // One vote to freeze is enough: A on, then B off leaves the loop with held off, and this turns
  // it on again. A on, then A off counts as off.
  bool frozen = false;
  for (const auto& vote : votes) frozen = frozen || vote.second;
  view_current_camera(v)->set_held(frozen);
}

void switch_camera(game* the_game, input_mgr* input, const float* dt) {
  camera_switched_this_frame = true;
  camera_game_view v;
  // Returning here leaves queued requests in the queue until the world runs.
  if (!view_of(the_game, &v) || !*v.world_running) return;
  float frame_dt = dt != nullptr ? *dt : 0.0f;

  apply_camera_requests(the_game);
  teleport_step(the_game, input, v);
  toggle_step(the_game, input, v);
  placement_step(input, v);

  // With no time, or in frame stepping with no step asked for, advance_step is skipped, yet the
  // render views below are still updated.
  if (frame_dt != 0.0f && !(*v.frame_step_mode && !*v.frame_step_once)) advance_step(the_game, v, frame_dt);

  camera* world_camera = field(v.world_camera);
  if (view_current_camera(v) != world_camera && world_camera != nullptr) {
    world_camera->on_inactive_frame();
    world_camera->set_hold(false);
  }
  camera* current = view_current_camera(v);
  if (current != nullptr) {
    camera_fov_debug_step(current, frame_dt);
    current->update_render_view(false);
  }
  if (debug_cameras.scene_analyzer_on) {
    camera* analyzer = as_camera(find_named("SCENE_ANALYZER_CAM", flavor_camera));
    if (analyzer != nullptr) analyzer->update_render_view(true);
  }
  station_step(v);
}

camera* view_current_camera(const camera_game_view& v) { return static_cast<camera*>(*v.current_camera); }

void set_current_camera(game* the_game, camera* target, bool raise) {
  camera_game_view v;
  if (!view_of(the_game, &v)) return;
  if (target == nullptr) {
    *v.current_camera = nullptr;
    *v.chase_camera = nullptr;
    return;
  }
  if (target->is_game_camera()) {
    if (raise) target->raise_dirty(1);
    // Only an empty chase entry is filled; callers that want a new chase camera write it
    // themselves, as advance_step does.
    if (*v.chase_camera == nullptr) *v.chase_camera = target;
  }
  *v.current_camera = target;
  hero_world().refresh_render_view(target);
}

void set_tavik_camera_enabled(game* the_game, bool enable, bool attach, float blend_time, float target) {
  camera_game_view v;
  if (!view_of(the_game, &v)) return;
  camera* found = field(v.tavik_camera);
  if (found == nullptr || !found->is_tavik_camera()) return;
  auto* tavik = static_cast<tavik_camera*>(found);
  camera* current = view_current_camera(v);
  tavik->target_value = target;
  if (enable) {
    // blend_time is also the claim's priority. Once an enable with 2.0 has set it, an enable with
    // 1.5 is refused, and only a disable with exactly 2.0 is accepted.
    if (blend_time < tavik->control_priority) return;
    if (attach && current != nullptr) tavik->apply_view(current);
  } else {
    if (blend_time != tavik->control_priority) return;
    tavik->set_held(false);
    if (attach) {
      camera* world_camera = field(v.world_camera);
      // The world camera takes the tavik view first, because the next step overwrites that view
      // with the current camera's.
      if (world_camera != nullptr) world_camera->apply_view(tavik);
      if (current != nullptr) tavik->apply_view(current);
    }
  }
  hero_world().start_tavik_blend(the_game, enable, blend_time);
  tavik->set_collide(false);
}

bool is_tavik_camera_enabled(game* the_game) {
  camera_game_view v;
  return view_of(the_game, &v) && flag(v.tavik_enabled);
}

bool is_animated_camera_enabled(game* the_game) {
  camera_game_view v;
  return view_of(the_game, &v) && flag(v.animated_enabled);
}

bool get_view_position(game* the_game, vector3d* out) {
  entity_base* source = nullptr;
  // In chase mode the world camera answers even while an animated or tavik camera is on screen. On
  // false, out is left as it was.
  if (debug_cameras.mode != debug_camera_state::chase) {
    source = find_named("USER_CAM", flavor_camera);
  } else {
    camera_game_view v;
    if (view_of(the_game, &v)) source = field(v.world_camera);
  }
  if (source == nullptr || out == nullptr) return false;
  *out = world_position(source);
  return true;
}

void camera_blend_request(camera_blend_record& record, bool enable, float time) {
  tavik_camera* c = record.controller;
  if (c == nullptr) return;
  // The same test as in set_tavik_camera_enabled, for callers that come straight here. A refused
  // request leaves the flag, the blend and the priority alone.
  if (enable ? time < c->control_priority : time != c->control_priority) return;
  if (record.enabled != nullptr) *record.enabled = enable;
  c->reset_blend(0);
  // An accepted enable makes its time the new priority, so an equal or longer one can take over; a
  // disable clears the owner.
  c->control_priority = enable ? time : tavik_camera::no_owner;
}
