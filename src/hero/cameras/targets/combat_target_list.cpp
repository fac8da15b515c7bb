#include "hero/cameras/targets/combat_target_list.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ai/civilian/car/action_ai_vehicles.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/framework/actor_core/info_node.h"
#include "ai/teams/ai_team_relations.h"
#include "ai/traffic/evil_car_list.h"
#include "core/math/geometry/geometry.h"
#include "core/math/scalar/angles.h"
#include "core/math/scalar/fast_math.h"
#include "entity/actor/actor.h"
#include "entity/model/entity.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_names.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/targets/combat_target_hero.h"
#include "hero/interface/targeting/hero_target_records.h"
#include "interfaces/base/team_numbers.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/player/player_interface.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"

namespace {

inline entity_base* resolve(entity_handle h) {
  keld_base* k = entity_from_handle(h);
  return k != nullptr && k->is_entity_base() ? static_cast<entity_base*>(k) : nullptr;
}

// Every car a criminal rides in gets the HUD's tracker, made with kind 2
// (and with it the record the camera may frame).
constexpr int32_t evil_car_tracker_kind = 2;

void ensure_evil_car_tracker(uint32_t vehicle_handle) {
  hero_hud().get_or_create_tracker(vehicle_handle, evil_car_tracker_kind);
}

float lerp(float a, float b, float t) { return a + (b - a) * t; }

// The angle between two directions, radians; 0 when either is zero.
float angle_between(const vector3d& a, const vector3d& b) {
  const float la = vector3d_length_squared(a), lb = vector3d_length_squared(b);
  if (!(la > 0.0f) || !(lb > 0.0f)) return 0.0f;
  const float c = vector3d_dot(a, b) / std::sqrt(la * lb);
  return std::acos(std::clamp(c, -1.0f, 1.0f));
}

// Below this cosine (between the view's forward axis and the way to a
// record) the record's angle lies beyond `degrees` for certain: the margin
// of a hundredth of a degree is far wider than acos's rounding, so a test
// this answers gives what the angle itself would. No answer past 179.99.
double cosine_beyond(float degrees) {
  const double d = static_cast<double>(degrees) + 0.01;
  return d < 179.99 ? std::cos(d * std::numbers::pi / 180.0) : -2.0;
}

vector3d row(const matrix4x4& m, int r) { return vector3d{m.m[r][0], m.m[r][1], m.m[r][2]}; }

uint32_t team_of(entity_base* e) {
  if (e == nullptr || !e->is_actor()) return no_team;
  ai_core* core = static_cast<actor*>(e)->get_ai_core();
  return core != nullptr ? ai_core_get_team(core) : no_team;
}

// The actor's "targeting_weight" (its combat target module's parameter);
// missing when the actor has no AI core or no such module.
bool targeting_weight(actor* a, int32_t& out) {
  ai_core* core = a->get_ai_core();
  if (core == nullptr) return false;
  info_node* module = core->get_inode(ai_inode_combat_target);
  if (module == nullptr) return false;
  static const uint32_t name = string_hash("targeting_weight").value;
  out = module->params().get_int(name, 0, nullptr);
  return true;
}

// A resolving actor, not inside a car, with hit points left when it can be
// hurt: what the z-lock may pick.
actor* lockable_actor(const combat_target_record* r) {
  actor* a = r->get_actor();
  if (a == nullptr || a->is_inside_car()) return nullptr;
  if (const damage_interface* d = damage_interface_of(a))
    if (!(static_cast<float>(d->hit_points.current) >= 0.0001f)) return nullptr;
  return a;
}

// The cameras' view of the world for the z-lock's line of sight: static
// pieces flagged as not colliding with cameras are passed through, and of
// the entities only those colliding with cameras that are not capsules
// (characters) count.
using los_entity_predicate = local_collision::entfilter_AND<
    local_collision::entfilter_AND<local_collision::entfilter_COLLIDE_CAMERA, local_collision::entfilter_NO_CAPSULES>,
    local_collision::entfilter_LINESEG_TEST>;
using los_static_predicate =
    local_collision::static_colgeom_filter_AND<static_colgeom_filter_NO_CAMERA_COLLISION,
                                               local_collision::static_colgeom_filter_STATIC_COLGEOM_LINE_SEGMENT_TEST>;
const local_collision::entfilter<los_entity_predicate> los_entity_filter;
const local_collision::static_colgeom_filter<los_static_predicate> los_static_filter;

// Visible when the line from `from` to the record meets nothing, meets the
// record's own entity or a vehicle, or stops within 4 of the record.
bool record_visible(const vector3d& from, const combat_target_record* r) {
  line_info line(from, r->position);
  if (!line.check_collision(&los_entity_filter, &los_static_filter)) return true;
  if (line.hit_entity != 0) {
    if (line.hit_entity == r->entity) return true;
    if (entity_base* hit = resolve(line.hit_entity); hit != nullptr && hit->is_vehicle()) return true;
  }
  return vector3d_distance(line.hit_position, r->position) <= 4.0f;
}

// The point and forward axis every view test of the list is made from: the
// list's camera, else the hero, else the origin looking along +z.
struct view_frame {
  vector3d position{0.0f, 0.0f, 0.0f};
  vector3d forward{0.0f, 0.0f, 1.0f};
};

view_frame frame_of(entity_base* e) {
  view_frame v;
  if (e != nullptr && e->world_po != nullptr) {
    v.position = row(*e->world_po, 3);
    v.forward = row(*e->world_po, 2);
  }
  return v;
}

}  // namespace

combat_target_list::combat_target_list()
    : engaged_count(0),
      top_level(0),
      top_score(0.0f),
      tracked_point{0.0f, 0.0f, 0.0f},
      hero_velocity(),
      hero_camera(nullptr),
      hero_camera_handle(0),
      focus_timer(0.0f),
      facing_hold_timer(0.0f),
      ping_timer(0.0f),
      idle_time(0.0f),
      lock{} {
  hero_velocity.set_rates(100.0f, 10.0f, 10.0f);
}

combat_target_list::~combat_target_list() { clear(); }

combat_target_list& combat_target_list::instance() {
  static combat_target_list the_list;
  return the_list;
}

void combat_target_list::clear() {
  recursive_lock_guard hold(&lock);
  for (combat_target_record* r : records) delete r;
  records.clear();
  engaged_count = 0;
  top_level = 0;
  top_score = 0.0f;
  tracked_point = vector3d{0.0f, 0.0f, 0.0f};
  hero_velocity.set_target(vector3d{0.0f, 0.0f, 0.0f});
  hero_velocity.snap();
  focus_timer = facing_hold_timer = ping_timer = idle_time = 0.0f;
}

void combat_target_list::set_camera(camera* c) {
  hero_camera = c;
  hero_camera_handle = c != nullptr ? c->handle : 0;
}

camera* combat_target_list::view_camera() const {
  if (hero_camera == nullptr || entity_from_handle(hero_camera_handle) != hero_camera) return nullptr;
  return hero_camera;
}

entity_base* combat_target_list::hero() const {
  camera* c = view_camera();
  if (c == nullptr || !c->is_game_camera()) return nullptr;
  return resolve(static_cast<const game_camera*>(c)->target_handle);
}

// ---- the frame ----

void combat_target_list::frame_update(float dt) {
  // Nothing the steps do changes the hero or his team: both are asked once.
  entity_base* h = hero();
  const uint32_t hero_team = team_of(h);
  track_hero(dt, h);
  // The evil cars' trackers first: the records they bring are registered
  // before the record pass, which steps and ranges them with the others.
  track_evil_cars(ensure_evil_car_tracker);
  register_hostile_vehicles(hero_team);
  register_actors(hero_team);
  // One hold of the lock over both passes: no AI job's ping changes the
  // records between them, so the scoring takes the engaged records and
  // their actors as the record pass left them.
  recursive_lock_guard hold(&lock);
  const bool kept = record_pass(dt, hero_team, true);
  score_records(dt, h, kept);
}

void combat_target_list::track_hero(float dt) { track_hero(dt, hero()); }
void combat_target_list::register_hostile_vehicles() { register_hostile_vehicles(team_of(hero())); }
void combat_target_list::register_actors() { register_actors(team_of(hero())); }
void combat_target_list::record_pass(float dt) { record_pass(dt, team_of(hero()), false); }
void combat_target_list::score_records(float dt) { score_records(dt, hero(), false); }

void combat_target_list::track_hero(float dt, entity_base* h) {
  if (h == nullptr) return;
  if (h->is_entity())
    static_cast<entity*>(h)->get_visual_centre(tracked_point);
  else
    h->get_abs_position(tracked_point);
  combat_target_hero_view pi;
  pi.pi = hero_lookup.hero_player(h);
  if (pi.state_id() == hero_state_pole_swinging || pi.uses_anchor()) {
    vector3d a, b;
    vector3d anchor;
    if (pi.swing_pole(a, b)) {
      const vector3d centre = tracked_point;
      closest_point_on_segment(centre, a, b, &tracked_point);
    } else if (pi.current_anchor(anchor)) {
      tracked_point = anchor;
    }
  }
  hero_velocity.set_rates(100.0f, 10.0f, 10.0f);
  hero_velocity.update_towards(dt, pi.velocity());
}

void combat_target_list::register_hostile_vehicles(uint32_t hero_team) {
  for (entity_handle v : action_ai_vehicles_snapshot()) {
    entity_base* e = resolve(v);
    if (e != nullptr && has_hostile_occupant(e, hero_team)) get_or_create_default(v);
  }
}

void combat_target_list::register_actors(uint32_t hero_team) {
  if (hero_team == no_team) return;
  recursive_lock_guard hold(ai_global_lock());
  for (ai_core_link* link = ai_active_list.head; link != nullptr; link = link->next) {
    actor* a = link->core != nullptr ? link->core->get_actor() : nullptr;
    if (a == nullptr || resolve(a->handle) != a || a->is_hero() || !a->is_alive()) continue;
    get_or_create(a->handle, combat_target_kind::by_relation, false);
  }
}

namespace {

// Whether a record survives the pass: a gone entity never does; a wounded
// enemy stays (it is still there to be finished) while a dead one goes; a
// vehicle goes once no hostile rides in it, unless the hero holds it.
// a is e when e is an actor, else null.
bool record_stays(const combat_target_record* r, entity_base* e, actor* a, uint32_t hero_team) {
  if (e == nullptr) return false;
  switch (r->kind) {
    case combat_target_kind::enemy: {
      if (a == nullptr) return true;
      ai_core* core = a->get_ai_core();
      if (core == nullptr) return true;
      if (combat_target_actor_is_wounded(core)) return true;
      return e->is_alive();
    }
    case combat_target_kind::vehicle:
      return r->held_by_hero || has_hostile_occupant(e, hero_team);
    default:
      return true;
  }
}

}  // namespace

bool combat_target_list::record_pass(float dt, uint32_t hero_team, bool keep_engaged) {
  recursive_lock_guard hold(&lock);
  engaged_kept = 0;
  ping_timer = std::max(ping_timer - dt, 0.0f);
  const bool engaged_before = engaged_count > 0;
  if (engaged_before)
    idle_time = 0.0f;
  else
    idle_time += dt;
  engaged_count = 0;
  top_level = 0;
  top_score = 0.0f;
  if (records.empty()) return keep_engaged;
  // A ping may take records out of the list (and make new ones where they
  // were): what was kept before it is not trusted.
  bool kept = keep_engaged;
  // Room for every record, so that keeping one is a plain store.
  if (kept && engaged_actors.size() < records.size()) engaged_actors.resize(records.size());
  engaged_actor* keep_at = engaged_actors.data();
  const bool focused = facing_hold_timer > 0.0f;
  const bool use_far = focus_timer > 0.0f;
  for (size_t i = 0; i < records.size();) {
    combat_target_record* r = records[i];
    if (r == nullptr) {
      ++i;
      continue;
    }
    // The entity is resolved once for the record's whole pass.
    entity_base* e = resolve(r->entity);
    actor* a = e != nullptr && e->is_actor() ? static_cast<actor*>(e) : nullptr;
    if (!record_stays(r, e, a, hero_team)) {
      records.erase(records.begin() + static_cast<std::ptrdiff_t>(i));
      delete r;
      continue;
    }
    if (r->pass(dt, focused, tracked_point, use_far, e, a)) {
      if (!engaged_before && idle_time > ping_idle_time &&
          (r->kind == combat_target_kind::vehicle || r->kind == combat_target_kind::enemy)) {
        trigger_threat_ping(r->entity, threat_ping_kind::enemy_nearby);
        kept = false;
        // The hero's new threat moves its held record: the old threat's may
        // have left the list, so this record is found again before going on.
        const auto at = std::find(records.begin(), records.end(), r);
        if (at == records.end()) continue;
        i = static_cast<size_t>(at - records.begin());
      }
      ++engaged_count;
      top_level = std::max(top_level, r->level);
      top_score = std::max(top_score, r->score.value);
      if (kept && a != nullptr) *keep_at++ = {r, a};
    }
    ++i;
  }
  engaged_kept = kept ? static_cast<size_t>(keep_at - engaged_actors.data()) : 0;
  return kept;
}

namespace {

// What the scoring asks once a frame and then uses for every record.
struct score_context {
  vector3d view_position, view_forward;
  vector3d tracked_point;
  vector3d motion;
  float near_d, mid_d, far_d;
  float enemy_limit, other_limit, full_limit;
  double enemy_beyond, other_beyond;
  float lf;
  bool focus_running;
  entity_handle last_attacker;
  int32_t hit_strength_1, hit_strength_2;
  entity_handle attack_target_entity, web_target_entity, second_line, first_line;
  bool webcast_attack_full, webcast_approach_on, webcast_attack_on, webcast_blend_none, swinging;
  bool names_any;
};

// One record's score, for a record that is enabled, in range and names an
// actor (a). In line: the scoring runs it for every engaged record.
[[gnu::always_inline]] inline void score_record(combat_target_record* r, actor* a, const score_context& s, float dt) {
  if (a->is_inside_car()) return;
  r->weight = 0.0f;
  if (r->kind != combat_target_kind::vehicle && r->kind != combat_target_kind::enemy) {
    r->set_score(-1.0f, -1.0f);
    return;
  }
  int32_t t = 0;
  if (targeting_weight(a, t)) r->weight = std::clamp(0.1f * static_cast<float>(t), 0.0f, 1.0f);

  const vector3d to_view = vector3d_sub(r->position, s.view_position);
  const float lr = vector3d_length_squared(to_view);
  const bool has_angle = s.lf > 0.0f && lr > 0.0f;
  const float cosine = has_angle ? vector3d_dot(s.view_forward, to_view) / std::sqrt(s.lf * lr) : 1.0f;
  const bool beyond = has_angle && static_cast<double>(cosine) <
                                       (r->kind == combat_target_kind::enemy ? s.enemy_beyond : s.other_beyond);
  // As angle_between gives it, in degrees; left unread when beyond.
  const float angle =
      beyond ? 180.0f : (has_angle ? std::acos(std::clamp(cosine, -1.0f, 1.0f)) : 0.0f) * degrees_per_float_pi_radian;
  float score = beyond ? 0.0f : 2.0f * std::clamp((s.full_limit - angle) / (s.full_limit - 7.5f), 0.0f, 1.0f);
  bool engaged = s.focus_running;

  // What the hero is doing to this entity raises it over what the view
  // alone would choose. (A record's handle is never 0: a hero who names no
  // entity at all raises none.)
  const entity_handle h = r->entity;
  if (s.names_any) {
    if (h == s.last_attacker) {
      if (s.hit_strength_1 < 4 && s.hit_strength_2 < 4) {
        score += 3.0f;
      } else {
        score += 100.0f;
        engaged = true;
      }
    }
    const bool attack_target = h == s.attack_target_entity;
    if (attack_target) {
      engaged = true;
      score += s.webcast_attack_full ? -10.0f : 10.0f;
    }
    const bool web_target = h == s.web_target_entity;
    if (web_target && s.webcast_approach_on) {
      score += 5.0f;
      engaged = true;
    }
    if (web_target && s.webcast_attack_on && !(s.webcast_attack_full && attack_target)) {
      score += 20.0f;
      engaged = true;
    }
    if (web_target && s.webcast_blend_none) score += 0.5f;
    if (s.swinging && s.second_line == h) score += 4.0f;
    if (s.first_line == h) score += 1.0f;
  }

  const float limit = r->kind == combat_target_kind::enemy ? s.enemy_limit : s.other_limit;
  if (!engaged && angle > limit) {
    r->set_score(0.0f, -1.0f);
    return;
  }
  const vector3d to_record = vector3d_sub(r->position, s.tracked_point);
  const float d = to_record.length();
  const float u =
      std::clamp(d > s.mid_d ? (s.far_d - d) / (s.far_d - s.mid_d) : (d - s.near_d) / (s.mid_d - s.near_d), 0.0f, 1.0f);
  const float k = d > 0.0f ? vector3d_dot(s.motion, vector3d_scale(to_record, 1.0f / d)) : 0.0f;
  if (k > std::cos(std::numbers::pi_v<float> / 4.0f))
    score += 5.0f * k * u;
  else if (k < 0.0f)
    score -= k;
  score += 3.0f * std::clamp((200.0f - d) / 195.0f, 0.0f, 1.0f);
  r->set_score(score, dt);
}

}  // namespace

void combat_target_list::score_records(float dt, entity_base* the_hero, bool use_engaged) {
  recursive_lock_guard hold(&lock);
  focus_timer = std::max(focus_timer - dt, 0.0f);
  facing_hold_timer = std::max(facing_hold_timer - dt, 0.0f);
  if (records.empty() || engaged_count == 0) return;

  score_context s;
  const view_frame view = frame_of(view_camera());
  s.view_position = view.position;
  s.view_forward = view.forward;
  s.tracked_point = tracked_point;
  const vector3d v = hero_velocity.current;
  const float speed = v.length();
  s.motion = speed >= 15.0f ? vector3d_scale(v, 1.0f / speed) : vector3d_unit_or_self(view.forward);

  // The preferred distance band: at walking pace anything near is good; at
  // speed the band moves out ahead of the hero.
  float near_d, mid_d, far_d;
  if (speed < 30.0f) {
    const float r = std::clamp(speed, 15.0f, 40.0f);
    near_d = -0.0001f;
    mid_d = 0.0f;
    far_d = 2.0f * r;
  } else {
    const float r = std::clamp(speed, 15.0f, 60.0f);
    near_d = 0.0f;
    mid_d = 0.5f * r;
    far_d = 2.0f * r;
  }
  s.far_d = std::max(far_d, mid_d + 0.0001f);
  s.near_d = std::min(near_d, mid_d - 0.0001f);
  s.mid_d = mid_d;

  const float c = std::clamp(static_cast<float>(engaged_count - 1) * 0.25f, 0.0f, 1.0f);
  const float p = std::clamp((speed - 30.0f) / -20.0f, 0.0f, 1.0f);
  const float q = std::clamp((speed - 50.0f) / -40.0f, 0.0f, 1.0f);
  s.enemy_limit = lerp(lerp(90.0f, 10.0f, c), lerp(160.0f, 20.0f, c), p);
  s.other_limit = lerp(lerp(135.0f, 45.0f, c), lerp(160.0f, 60.0f, c), q);
  s.full_limit = lerp(45.0f, 60.0f, q);
  // A record beyond both the full-score angle and its kind's limit scores 0
  // from the view and, unless engaged, drops out: no angle is needed.
  const auto edge_cosine = [this](int i, float degrees) {
    kept_cosine& k = beyond_cosines[i];
    if (!k.known || !(k.degrees == degrees)) {
      k.cosine = cosine_beyond(degrees);
      k.degrees = degrees;
      k.known = true;
    }
    return k.cosine;
  };
  s.enemy_beyond = edge_cosine(0, std::max(s.full_limit, s.enemy_limit));
  s.other_beyond = edge_cosine(1, std::max(s.full_limit, s.other_limit));
  s.lf = vector3d_length_squared(view.forward);
  s.focus_running = focus_timer > 0.0f;

  // What the hero is doing is the same for every record: asked once.
  combat_target_hero_view pi;
  pi.pi = hero_lookup.hero_player(the_hero);
  s.last_attacker = pi.last_attacker();
  s.hit_strength_1 = s.hit_strength_2 = 0;
  pi.last_hit_strengths(s.hit_strength_1, s.hit_strength_2);
  s.attack_target_entity = pi.attack_target();
  s.web_target_entity = pi.web_target();
  s.webcast_attack_full = pi.is_webcast_attack_full();
  s.webcast_approach_on = pi.is_webcast_approach_on();
  s.webcast_attack_on = pi.is_webcast_attack_on();
  s.webcast_blend_none = pi.webcast_attack_blend() == 0.0f;
  s.swinging = pi.is_swinging();
  s.second_line = pi.second_line_target();
  s.first_line = pi.first_line_target();
  s.names_any = s.last_attacker != 0 || s.attack_target_entity != 0 || s.web_target_entity != 0 ||
                s.second_line != 0 || s.first_line != 0;

  if (use_engaged) {
    // The record pass just met these records in range with their actors,
    // under the same hold of the lock: nothing is resolved again.
    const engaged_actor* const end = engaged_actors.data() + engaged_kept;
    for (const engaged_actor* k = engaged_actors.data(); k != end; ++k) score_record(k->record, k->a, s, dt);
    return;
  }
  for (combat_target_record* r : records) {
    if (r == nullptr || r->disabled_time != 0.0f || !r->in_range) continue;
    entity_base* e = resolve(r->entity);
    if (e == nullptr || !e->is_actor()) continue;
    score_record(r, static_cast<actor*>(e), s, dt);
  }
}

// ---- records ----

void combat_target_list::add(combat_target_record* r) {
  if (r == nullptr) return;
  recursive_lock_guard hold(&lock);
  r->is_in_range(tracked_point, focus_timer > 0.0f);
  records.push_back(r);
}

combat_target_record* combat_target_list::find(entity_handle h) {
  if (h == 0) return nullptr;
  recursive_lock_guard hold(&lock);
  for (combat_target_record* r : records)
    if (r != nullptr && r->entity == h) return r;
  return nullptr;
}

combat_target_record* combat_target_list::get_or_create(entity_handle h, int32_t kind, bool allow_friendly) {
  entity_base* e = resolve(h);
  if (e == nullptr) return nullptr;
  recursive_lock_guard hold(&lock);
  if (combat_target_record* r = find(h)) return r;
  if (kind == combat_target_kind::by_relation) {
    ai_core* core = e->is_actor() ? static_cast<actor*>(e)->get_ai_core() : nullptr;
    if (e->is_vehicle()) {
      kind = combat_target_kind::vehicle;
    } else if (core == nullptr) {
      kind = combat_target_kind::other;
    } else {
      const uint32_t hero_team = team_of(hero());
      const uint32_t team = ai_core_get_team(core);
      if (hero_team == no_team && team == no_team)
        kind = combat_target_kind::other;
      else if (ai_team_hates(team, hero_team))
        kind = combat_target_kind::enemy;
      else if (core->get_inode(ai_inode_carry) != nullptr && combat_target_actor_is_puppet_facing(core))
        kind = combat_target_kind::puppet_facing;
      else if (allow_friendly)
        kind = combat_target_kind::friendly;
      else
        return nullptr;
    }
  }
  auto* r = new combat_target_record(h);
  r->set_kind(kind, true);
  add(r);
  return r;
}

void combat_target_list::get_or_create_default(entity_handle h) {
  if (resolve(h) == nullptr) return;
  recursive_lock_guard hold(&lock);
  if (find(h) != nullptr) return;
  auto* r = new combat_target_record(h);
  r->set_kind(combat_target_kind::vehicle, true);
  add(r);
}

void combat_target_list::remove(combat_target_record* r) {
  if (r == nullptr) return;
  recursive_lock_guard hold(&lock);
  auto it = std::find(records.begin(), records.end(), r);
  if (it == records.end()) return;
  records.erase(it);
  delete r;
}

bool combat_target_list::contains(const combat_target_record* r) const {
  if (r == nullptr) return false;
  recursive_lock_guard hold(&lock);
  return std::find(records.begin(), records.end(), r) != records.end();
}

// ---- questions ----

bool combat_target_list::is_qualified(const combat_target_record* r) const {
  if (r == nullptr || r->disabled_time != 0.0f || !r->in_range) return false;
  actor* a = r->get_actor();
  return a != nullptr && !a->is_inside_car() && r->level >= top_level;
}

combat_target_record* combat_target_list::pick_best_target(combat_target_record* current) {
  recursive_lock_guard hold(&lock);
  // A current record that has left the list may already be deleted: it is
  // never read, and nothing is handed back in its place.
  if (current != nullptr && !contains(current)) return nullptr;
  if (records.empty()) return current;
  float bar = current != nullptr && is_qualified(current) ? pick_bar * current->score.value : -1.0f;
  combat_target_record* best = current;
  for (combat_target_record* r : records) {
    if (!is_qualified(r) || !(r->score.value > bar)) continue;
    best = r;
    bar = r->score.value;
  }
  return best;
}

int32_t combat_target_list::weighted_centre(vector3d& out, const combat_target_record* centre, float near_range,
                                            float far_range, float count_radius) {
  recursive_lock_guard hold(&lock);
  if (records.empty() || centre == nullptr || !contains(centre)) return 0;
  int32_t count = 0;
  vector3d sum{0.0f, 0.0f, 0.0f};
  float total = 0.0f;
  for (const combat_target_record* r : records) {
    if (!is_qualified(r)) continue;
    const float d = vector3d_distance(r->position, centre->position);
    if (d <= count_radius) ++count;
    float w;
    if (far_range > near_range)
      w = std::clamp((far_range - d) / (far_range - near_range), 0.0f, 1.0f);
    else
      w = d < near_range ? 1.0f : 0.0f;
    sum = vector3d_add(sum, vector3d_scale(r->position, w));
    total += w;
  }
  if (total > 0.0001f) out = vector3d_scale(sum, 1.0f / total);
  return count;
}

void combat_target_list::score_by_facing(const vector3d& hero_position, const vector3d& hero_facing) {
  recursive_lock_guard hold(&lock);
  facing_hold_timer = facing_hold_seconds;
  for (combat_target_record* r : records) {
    if (r == nullptr) continue;
    float wanted = 0.0f;
    const vector3d to_record = vector3d_sub(r->position, hero_position);
    const float d = to_record.length();
    // Qualified but for the level, which the view reset does not test.
    actor* a = r->get_actor();
    if (r->disabled_time == 0.0f && r->in_range && a != nullptr && !a->is_inside_car() && d <= 100.0f) {
      const float w = std::clamp((100.0f - d) / 70.0f, 0.0f, 1.0f);
      // The cone's half-angle is 0: anything off the facing line scores 0.
      wanted = angle_between(hero_facing, to_record) > 0.0f ? 0.0f : w / 2.0f;
    }
    r->snap_score(wanted);
  }
}

combat_target_record* combat_target_list::next_target(const combat_target_record* excluded, bool weighting,
                                                      bool use_priority) {
  recursive_lock_guard hold(&lock);
  if (records.empty()) return nullptr;
  const view_frame view = frame_of(view_camera());
  const bool skip_los = combat_target_hero_view::of(hero()).in_senses();
  float best_score = -1.0f;
  int32_t best_priority = -1;
  combat_target_record* best = nullptr;
  for (combat_target_record* r : records) {
    if (r == nullptr || r == excluded || r->disabled_time != 0.0f) continue;
    actor* a = lockable_actor(r);
    if (a == nullptr) continue;
    const float d = vector3d_distance(view.position, r->position);
    if (d > std::max(r->far_radius(), 100.0f)) continue;
    bool higher = false;
    int32_t priority = -1;
    if (use_priority) {
      if (!targeting_weight(a, priority)) priority = -1;
      if (priority < best_priority) continue;
      higher = priority > best_priority;
    }
    const float near_bonus = std::clamp((75.0f - d) / 65.0f, 0.0f, 1.0f);
    const float angle =
        std::clamp(angle_between(view.forward, vector3d_sub(r->position, view.position)) + r->selection_bias(), 0.0f,
                   two_pi);
    // Kept as the lock-on has always had it: the angle is clamped to 2 pi
    // first, so this skip never fires.
    if (angle > two_pi && !higher) continue;
    const float b = 1.0f - angle / two_pi;
    const float score = weighting ? 0.9f * b + 0.1f * near_bonus : 0.666f * b + 0.334f * near_bonus;
    if (!higher && !(score > best_score)) continue;
    if (!skip_los && !r->ignore_line_of_sight && !record_visible(view.position, r)) continue;
    best_score = score;
    best_priority = priority;
    best = r;
  }
  return best;
}

combat_target_record* combat_target_list::switch_target_by_direction(combat_target_record* current,
                                                                     const vector3d& origin,
                                                                     const vector3d& first_axis,
                                                                     const vector3d& second_axis,
                                                                     const vector3d& view_axis,
                                                                     const vector3d& stick) {
  recursive_lock_guard hold(&lock);
  if (!contains(current)) return nullptr;
  const vector3d wanted =
      vector3d_unit_or_zero(vector3d_sub(vector3d_scale(first_axis, stick.x), vector3d_scale(second_axis, stick.y)),
                            1e-12f);
  const bool skip_los = combat_target_hero_view::of(hero()).in_senses();
  float best_angle = two_pi;
  combat_target_record* best = current;
  for (combat_target_record* r : records) {
    if (r == nullptr || r == current || r->disabled_time != 0.0f) continue;
    if (!r->in_range && !r->is_in_range(tracked_point, true)) continue;
    if (lockable_actor(r) == nullptr) continue;
    vector3d d = vector3d_sub(r->position, current->position);
    d = vector3d_sub(d, vector3d_scale(view_axis, vector3d_dot(d, view_axis)));
    d = vector3d_unit_or_zero(d, 1e-12f);
    // Never a record behind the stick.
    if (vector3d_dot(wanted, d) < 0.0f) continue;
    const float a1 = angle_between(wanted, d);
    const float a2 = angle_between(view_axis, vector3d_sub(r->position, origin));
    const float score = 0.55f * a1 + 0.45f * a2;
    if (!(score < best_angle)) continue;
    if (!skip_los && !r->ignore_line_of_sight && !record_visible(origin, r)) continue;
    best_angle = score;
    best = r;
  }
  return best;
}

bool combat_target_list::is_valid_lock_target(const combat_target_record* r) {
  recursive_lock_guard hold(&lock);
  if (!contains(r) || r->disabled_time != 0.0f) return false;
  auto* m = const_cast<combat_target_record*>(r);
  if (!m->in_range && !m->is_in_range(tracked_point, true)) return false;
  return lockable_actor(r) != nullptr;
}

// ---- the threat ping ----

void combat_target_list::trigger_threat_ping(entity_handle h, int32_t kind) {
  recursive_lock_guard hold(&lock);
  if (ping_timer > 0.0f) return;
  entity_base* the_hero = hero();
  const view_frame hero_frame = frame_of(the_hero);
  vector3d point = vector3d_add(hero_frame.position, hero_frame.forward);
  if (entity_base* e = resolve(h); e != nullptr && e->is_actor()) {
    combat_target_hero_view::of(the_hero).set_threat_entity(h, kind);
    e->raise_event(event_id::THREAT_PING_ACTIVATED);
    e->get_abs_position(point);
  }
  ping_timer = ping_cool_down;
  if (the_hero == nullptr || the_hero->world_po == nullptr) return;

  static const char* const effects[] = {"threat_enemy_nearby", "threat_attack_incoming", "threat_friendly",
                                        "threat_ped_in_danger"};
  if (kind < 0 || kind > 3) return;
  const matrix4x4& po = *the_hero->world_po;
  vector3d up = row(po, 1);
  vector3d direction = vector3d_sub(point, hero_frame.position);
  direction.y = 0.0f;
  direction = vector3d_unit_or_zero(direction, 1e-12f);
  // Turned about the hero's up towards the threat; a direction along the
  // up axis (or none) gives no heading, and the hero's own axes stand.
  matrix4x4 orientation;
  if (vector3d_length_squared(direction) == 0.0f || std::fabs(vector3d_dot(direction, vector3d_unit_or_self(up))) >= 0.95f)
    matrix4x4_rotation_only(orientation, po);
  else
    orientation.set_from_facing_up(direction, up, vector3d{0.0f, 0.0f, 0.0f});
  the_hero->add_ise_effect(string_hash(effects[kind]), &orientation, string_hash(), string_hash(), false, false,
                           false);
}

// ---- the free operations ----

int32_t combat_target_list_count() { return combat_target_list::instance().count(); }
void combat_target_list_focus() { combat_target_list::instance().focus(); }
void combat_target_list_set_camera(camera* c) { combat_target_list::instance().set_camera(c); }
void combat_target_list_add(combat_target_record* r) { combat_target_list::instance().add(r); }
combat_target_record* combat_target_list_find(entity_handle h) { return combat_target_list::instance().find(h); }
combat_target_record* combat_target_list_get_or_create(entity_handle h, int32_t kind, bool allow_friendly) {
  return combat_target_list::instance().get_or_create(h, kind, allow_friendly);
}
void combat_target_list_get_or_create_default(entity_handle h) {
  combat_target_list::instance().get_or_create_default(h);
}
void combat_target_list_remove(combat_target_record* r) { combat_target_list::instance().remove(r); }
combat_target_record* next_lock_target(const combat_target_record* excluded, bool weighting, bool use_priority) {
  return combat_target_list::instance().next_target(excluded, weighting, use_priority);
}
combat_target_record* switch_lock_target(combat_target_record* current, const vector3d& origin,
                                         const vector3d& first_axis, const vector3d& second_axis,
                                         const vector3d& view_axis, const vector3d& stick) {
  return combat_target_list::instance().switch_target_by_direction(current, origin, first_axis, second_axis,
                                                                   view_axis, stick);
}
void trigger_threat_ping(entity_handle h, int32_t kind) { combat_target_list::instance().trigger_threat_ping(h, kind); }

void combat_target_list_hold_record(entity_handle old_entity, entity_handle new_entity, entity_handle keep) {
  combat_target_list& list = combat_target_list::instance();
  recursive_lock_guard hold(&list.lock);
  if (resolve(old_entity) != nullptr && old_entity != keep) {
    combat_target_record* r = list.find(old_entity);
    if (r != nullptr && r->held_by_hero) list.remove(r);
  }
  if (resolve(new_entity) != nullptr && list.find(new_entity) == nullptr) {
    if (combat_target_record* r = list.get_or_create(new_entity, combat_target_kind::by_relation, true))
      r->held_by_hero = true;
  }
}

namespace {
combat_target_record* script_record(entity_handle h) {
  return combat_target_list::instance().get_or_create(h, combat_target_kind::by_relation, true);
}
}  // namespace

void combat_target_script_set_zlock_ranges(entity_handle h, float near_range, float far_range) {
  if (combat_target_record* r = script_record(h)) r->set_ranges(near_range, far_range);
}
void combat_target_script_reset_zlock_ranges(entity_handle h) {
  if (combat_target_record* r = script_record(h)) r->set_far_range(-1.0f);
}
void combat_target_script_zlock_ignore_los(entity_handle h, float v) {
  if (combat_target_record* r = script_record(h)) r->ignore_line_of_sight = v != 0.0f;
}
void combat_target_script_enable_zlock(entity_handle h, float v) {
  if (v > 0.0f) {
    if (combat_target_record* r = script_record(h)) r->disabled_time = 0.0f;
  } else if (combat_target_record* r = combat_target_list::instance().find(h)) {
    r->disabled_time = -1.0f;
  }
}
void combat_target_script_set_camera_priority_boost(entity_handle h, float v) {
  if (combat_target_record* r = script_record(h)) r->set_priority_boost(v);
}
void combat_target_script_set_distance_clip(entity_handle h, float d) {
  if (combat_target_record* r = combat_target_list::instance().find(h)) r->set_far_range(d);
}
void combat_target_set_poi_range(entity_handle h, float near_range, float far_range) {
  if (combat_target_record* r = combat_target_list::instance().find(h)) r->set_ranges(near_range, far_range);
}
