/*
 * Gives scripts access to polytubes: their points, their look, and the tentacle on them with its
 * engines. Each native is a function over the raw argument bytes, and the table at the end ties it
 * to its name and argument size for polytube_natives to hand out. A call goes from the handle in
 * the first slot to the polytube, from there to its tentacle and, where needed, by id to an
 * engine. If a step finds nothing, setters do nothing and getters push zero or the origin. Control
 * points cross between world space and the tube's own space on the way in and out.
 */
#include "natives/polytube_natives.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "ai/tentacle/engines/ai_tentacle_engine.h"
#include "ai/tentacle/engines/tentacle_rope.h"
#include "ai/tentacle/tentacle_state.h"
#include "core/math/geometry/spline.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_math.h"
#include "entity/polytube/polytube.h"
#include "interfaces/effects/ise_effect_services.h"
#include "resources/packs/resource_context.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/script_number.h"
#include "entity/model/services/game_state.h"

namespace {

// Argument offsets are sums of these two sizes, counted from the handle at 0. An index, an engine
// id or another first argument therefore sits at n, and what follows a vector at n is found at n +
// v.
constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;
const vector3d zero(0.0f, 0.0f, 0.0f);

// The handle is looked up anew on each call and no pointer is kept between calls. It may name any
// kind of entity, so the is_polytube test has to come before the cast.
polytube* tube_of(const uint8_t* at) {
  entity_base* e = entity_base_from_handle(script_native_word(at, 0));
  return e != nullptr && e->is_polytube() ? static_cast<polytube*>(e) : nullptr;
}

// Null stands for two cases, no polytube or a polytube without a tentacle, and callers treat them
// alike.
tentacle_state* tentacle_of(const uint8_t* at) {
  polytube* p = tube_of(at);
  return p != nullptr ? p->tentacle : nullptr;
}

// A point of the tube's own space in the world (p·R + T).
vector3d tube_to_world(const polytube& p, const vector3d& local) {
  // A tube without a world transform has its local points taken as world points.
  return p.world_po != nullptr ? po_transform_point(*p.world_po, local) : local;
}

// An index number truncated toward zero; a value no index can be (NaN,
// beyond 32 bits) comes out as -1, which every bound refuses.
int64_t index_of(float value) {
  // The test is negated so that NaN, which fails every comparison, is refused too. It has to
  // precede the cast, because converting a float that does not fit is undefined. 2.9 becomes 2 and
  // -0.5 becomes 0.
  if (!(std::fabs(value) < 2147483648.0f)) return -1;
  return static_cast<int64_t>(value);
}

// Engine ids reach scripts as numbers: truncated, the low 32 bits kept.
uint32_t engine_id_of(float value) {
  // NaN and infinities have no whole part to keep and become id 0.
  if (!std::isfinite(value)) return 0;
  const double whole = std::trunc(static_cast<double>(value));
  // Done in double, where the wrap is exact. For example, -1 wraps to 4294967295, and 4294967808,
  // which is 2^32 + 512, wraps to 512.
  const double wrapped = std::fmod(whole, 4294967296.0);
  return static_cast<uint32_t>(static_cast<int64_t>(wrapped < 0.0 ? wrapped + 4294967296.0 : wrapped));
}

// The id is read from the second slot, so every native that comes through here must take it as its
// first argument after the handle.
ai_tentacle_engine* engine_of(const uint8_t* at) {
  tentacle_state* t = tentacle_of(at);
  return t != nullptr ? t->find_engine(engine_id_of(script_native_num(at, n))) : nullptr;
}

// The engine is returned only if its kind is one of those listed. Callers cast the result to a
// concrete engine type on the strength of this check, so a kind added to a list must fit the casts
// made there.
template <int32_t... kinds>
ai_tentacle_engine* engine_of_kind(const uint8_t* at) {
  ai_tentacle_engine* e = engine_of(at);
  return e != nullptr && ((e->get_kind() == kinds) || ...) ? e : nullptr;
}

// ---- shape and look ----

void add_control_pt(script_stack*, const uint8_t* at) {
  // Scripts give world positions; the tube stores them in its own space.
  if (polytube* p = tube_of(at)) p->add_control_pt(p->world_to_local(script_native_vector(at, n)));
}

void set_control_pt(script_stack*, const uint8_t* at) {
  polytube* p = tube_of(at);
  if (p == nullptr) return;
  const int64_t i = index_of(script_native_num(at, n));
  // Replaces existing points only and never makes the list longer: with three points, indexes 0 to
  // 2 are accepted.
  if (i < 0 || i >= p->point_count()) return;
  p->geometry.set_point(static_cast<int32_t>(i), p->world_to_local(script_native_vector(at, 2 * n)));
}

// Only the points the tube holds are read; any other index answers the
// origin, so a script that walks one past the end reads no foreign memory.
void get_control_pt(script_stack* s, const uint8_t* at) {
  polytube* p = tube_of(at);
  const int64_t i = index_of(script_native_num(at, n));
  if (p == nullptr || i < 0 || i >= p->point_count()) {
    script_native_push_vector(s, zero);
    return;
  }
  // Turned back into world space, so a script reads a point in the same space in which it set it.
  script_native_push_vector(s, tube_to_world(*p, p->geometry.points[static_cast<size_t>(i)]));
}

void get_num_control_pts(script_stack* s, const uint8_t* at) {
  polytube* p = tube_of(at);
  // Without a tube the count is 0, so a script looping over the points does no passes.
  script_stack_push_num(s, p != nullptr ? static_cast<float>(p->point_count()) : 0.0f);
}

void get_spline_pt(script_stack* s, const uint8_t* at) {
  polytube* p = tube_of(at);
  if (p == nullptr) {
    script_native_push_vector(s, zero);
    return;
  }
  float t = script_native_num(at, n);
  // Written as a negated comparison so that NaN also becomes 0, the start of the curve.
  if (!(t >= 0.0f)) t = 0.0f;
  if (t > 1.0f) t = 1.0f;
  const int32_t asked = script_number_to_int(script_native_num(at, 2 * n));
  // A mode outside 1 to 4 is passed on as 0 and the call goes ahead; build, by contrast, refuses
  // such a mode.
  const uint32_t mode = asked >= 1 && asked <= 4 ? static_cast<uint32_t>(asked) : 0u;
  spline curve;
  curve.control_points = p->geometry.points;
  // The curve carries the tube's own mode, while the mode the script asked for goes separately
  // into spline_get_point.
  curve.mode = p->geometry.mode;
  // Starts at the tube's origin, so the result is defined even if spline_get_point writes nothing.
  vector3d out = zero;
  spline_get_point(curve, out, t, mode);
  script_native_push_vector(s, tube_to_world(*p, out));
}

void build(script_stack*, const uint8_t* at) {
  polytube* p = tube_of(at);
  if (p == nullptr) return;
  const int32_t mode = script_number_to_int(script_native_num(at, 2 * n));
  // Checked before anything is written, so a bad mode leaves both the segment count and the mode
  // as they were.
  if (mode < 1 || mode > 4) return;
  p->geometry.set_segments(static_cast<uint32_t>(script_number_to_int(script_native_num(at, n))),
                           static_cast<uint32_t>(mode));
}

void set_tube_radius(script_stack*, const uint8_t* at) {
  if (polytube* p = tube_of(at)) p->set_tube_radius(script_native_num(at, n));
}

void set_num_sides(script_stack*, const uint8_t* at) {
  polytube* p = tube_of(at);
  if (p == nullptr) return;
  const uint32_t sides = static_cast<uint32_t>(script_number_to_int(script_native_num(at, n)));
  // A script may set the same count every frame; without this return each such call would mark the
  // mesh for rebuilding.
  if (sides == p->num_sides) return;
  // The mesh is rebuilt for the new side count, as for a new radius.
  p->num_sides = sides;
  p->geometry.shape_changed = 1;
  p->geometry.bounds_dirty = 1;
}

// One body serves several float fields: the member is a template argument, so each table row gets
// a function of its own. The value is stored as given and the shape is not marked as changed.
template <float polytube::*field>
void store_num(script_stack*, const uint8_t* at) {
  if (polytube* p = tube_of(at)) p->*field = script_native_num(at, n);
}

void v_animate(script_stack*, const uint8_t* at) {
  polytube* p = tube_of(at);
  if (p == nullptr) return;
  // The sign is turned round: a script's 2 is stored as -2. The speed is in place before
  // update_list runs, so that call works with the new value.
  p->v_speed = -script_native_num(at, n);
  p->update_list();
}

void set_additive(script_stack*, const uint8_t* at) {
  // Whatever number the script passes, the field ends up as exactly 0 or 1.
  if (polytube* p = tube_of(at)) p->additive = script_native_flag(script_native_num(at, n)) ? 1 : 0;
}

// The resource base name: after the last "\" or "/", without extension.
std::string base_name(const char* path) {
  // A null path gives an empty name, since a std::string must not be built from null.
  if (path == nullptr) return std::string();
  const char* start = path;
  // Each separator moves the start, so the last one decides, and both kinds may be mixed in one
  // path.
  for (const char* c = path; *c != '\0'; ++c)
    if (*c == '\\' || *c == '/') start = c + 1;
  std::string name(start);
  // Searched after the folders are cut off, so a dot in a folder name does no harm: "a.b/web"
  // gives "web". Just the last extension goes: "web.fine.tga" gives "web.fine".
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

void set_material(script_stack* s, const uint8_t* at) {
  polytube* p = tube_of(at);
  if (p == nullptr) return;
  const std::string name = base_name(script_native_str(s, at, n));
  // Must be declared before set_material is called and live until it returns, so that the material
  // is set with this context in place.
  script_native_owner_context context(s);
  p->set_material(name.c_str());
}

// The pack an entity was loaded from; the heap's entities have none.
resource_pack_slot* pack_slot_of(entity_base* e) {
  // The slot is a member of actor, so is_actor has to be tested before the cast. A null entity is
  // allowed, which lets callers pass on a failed lookup.
  return e != nullptr && e->is_actor() ? static_cast<actor*>(e)->pack_slot : nullptr;
}

void set_material_dynamic(script_stack* stack, const uint8_t* at) {
  polytube* p = tube_of(at);
  if (p == nullptr) return;
  entity_base* e = entity_base_from_handle(script_native_word(at, 2 * n));
  // A handle that finds no entity falls back to the hero. If there is no hero either, no context
  // is opened and the material is still set.
  if (e == nullptr) e = game_hero();
  // Declared out here rather than inside the if, so that a context opened below is still open when
  // set_material runs. It stays empty for an entity without a pack slot.
  std::optional<resource_context_scope> context;
  if (resource_pack_slot* slot = pack_slot_of(e)) context.emplace(slot);
  const char* name = script_native_str(stack, at, n);
  // The name goes through whole, folders and extension included, unlike in set_material. Null
  // becomes an empty name.
  p->set_material(name != nullptr ? name : "");
}

void extend_to_have_widths_and_normals(script_stack*, const uint8_t* at) {
  if (polytube* p = tube_of(at)) {
    // The order matters: the strand has to exist before the strands can be fitted to the number of
    // points.
    p->ensure_strand();
    p->fit_strands_to_points();
  }
}

void initialize_ends_closed(script_stack*, const uint8_t* at) {
  if (polytube* p = tube_of(at)) p->init_strand_closed(0);
}

void simulate_slack(script_stack*, const uint8_t* at) {
  // Two vectors and a number after the handle, at n, n + v and n + 2 * v; the table row therefore
  // asks for n + 2 * v + n bytes.
  if (polytube* p = tube_of(at))
    p->simulate_slack(script_native_vector(at, n), script_native_vector(at, n + v), script_native_num(at, n + 2 * v));
}

// ---- the tentacle ----

template <void (polytube::*operation)()>
void tube_operation(script_stack*, const uint8_t* at) {
  // The operation is a template argument, so creating, destroying and reversing a tentacle share
  // this body and its check for a missing tube.
  if (polytube* p = tube_of(at)) (p->*operation)();
}

void tentacle_set_collide(script_stack*, const uint8_t* at) {
  tentacle_state* t = tentacle_of(at);
  if (t == nullptr) return;
  // Just the collide bit changes; the other flags of the tentacle are kept.
  if (script_native_flag(script_native_num(at, n)))
    t->flags |= tentacle_state::flag_collide;
  else
    t->flags &= ~tentacle_state::flag_collide;
}

void tentacle_set_end_position(script_stack*, const uint8_t* at) {
  // Unlike a control point, the position is passed on as given, with no conversion into the tube's
  // space. The getter below returns it unconverted as well.
  if (tentacle_state* t = tentacle_of(at)) t->set_end_position(script_native_vector(at, n));
}

void tentacle_get_end_position(script_stack* s, const uint8_t* at) {
  tentacle_state* t = tentacle_of(at);
  script_native_push_vector(s, t != nullptr ? t->end_position : zero);
}

void tentacle_get_num_positions(script_stack* s, const uint8_t* at) {
  tentacle_state* t = tentacle_of(at);
  // Valid indexes for the two position natives run from 0 to one less than this count.
  script_stack_push_num(s, t != nullptr ? static_cast<float>(t->points.count) : 0.0f);
}

// The position of an index the tentacle holds; any other index is no
// position (read as the origin, written nowhere).
vector3d* tentacle_position(const uint8_t* at) {
  // The setter and the getter share this one bound check. The result points into the tentacle's
  // own array, so it is used at once and not kept.
  tentacle_state* t = tentacle_of(at);
  const int64_t i = index_of(script_native_num(at, n));
  if (t == nullptr || i < 0 || i >= t->points.count) return nullptr;
  return &t->points[static_cast<uint32_t>(i)];
}

void tentacle_set_position(script_stack*, const uint8_t* at) {
  if (vector3d* point = tentacle_position(at)) *point = script_native_vector(at, 2 * n);
}

void tentacle_get_position(script_stack* s, const uint8_t* at) {
  const vector3d* point = tentacle_position(at);
  script_native_push_vector(s, point != nullptr ? *point : zero);
}

void tentacle_create_line(script_stack*, const uint8_t* at) {
  tentacle_state* t = tentacle_of(at);
  if (t == nullptr) return;
  const vector3d target = script_native_vector(at, n);
  const float length = script_native_num(at, n + v);
  // A length below 0.01, zero and negative ones included, means a straight line to the target.
  // From 0.01 up the line is curved and the length is handed on.
  if (length < 0.01f)
    t->create_line(target);
  else
    t->create_curved_line(target, length);
}

void set_code_blend(script_stack*, const uint8_t* at) {
  // The order is the blend value first and then the time, the same as in add_engine below.
  if (tentacle_state* t = tentacle_of(at)) t->set_code_blend(script_native_num(at, n), script_native_num(at, 2 * n));
}

// ---- engines ----

// Puts the engine on the tentacle and eases the tentacle into code control
// over the blend time; the id, as a number, is the result (0 without a
// tentacle, and the engine is not made).
template <class make>
void add_engine(script_stack* s, tentacle_state* t, float blend_time, make&& made) {
  // Tested before the factory is called, so no engine is allocated that would have no tentacle to
  // go to.
  if (t == nullptr) {
    script_stack_push_num(s, 0.0f);
    return;
  }
  // The factory's raw pointer goes to the tentacle here. From now on scripts reach the engine by
  // this id, and none of these natives deletes it directly.
  const uint32_t id = t->add_engine(made(t));
  t->set_code_blend(1.0f, blend_time);
  script_stack_push_num(s, static_cast<float>(id));
}

void add_strike_engine(script_stack* s, const uint8_t* at) {
  // The blend time is the last argument, behind the target vector and one number. The lambda may
  // capture the arguments by reference because add_engine calls it before returning.
  add_engine(s, tentacle_of(at), script_native_num(at, n + v + n), [&](tentacle_state*) {
    auto* e = new ai_tentacle_strike();
    e->configure(script_native_vector(at, n), script_native_num(at, n + v), -1);
    return e;
  });
}

void add_swirl_strike_engine(script_stack* s, const uint8_t* at) {
  // The three numbers after the vector go to configure; the fourth, at n + v + 3 * n, is the blend
  // time.
  add_engine(s, tentacle_of(at), script_native_num(at, n + v + 3 * n), [&](tentacle_state*) {
    auto* e = new ai_tentacle_swirl_strike();
    e->configure(script_native_vector(at, n), script_native_num(at, n + v), script_native_num(at, n + v + n),
                 script_native_num(at, n + v + 2 * n));
    return e;
  });
}

void add_dangle_engine(script_stack* s, const uint8_t* at) {
  tentacle_state* t = tentacle_of(at);
  float length = script_native_num(at, n);
  // Lengths from zero up to this bound, and all negative ones, are folded into the single value
  // -1: 0 becomes -1, while 0.5 stays.
  if (length < 0.0001f) length = -1.0f;
  // Kept outside the lambda because drag and elasticity are set after add_engine has returned.
  // Without a tentacle the lambda never runs, and this stays null.
  ai_tentacle_engine* made = nullptr;
  add_engine(s, t, script_native_num(at, 2 * n), [&](tentacle_state*) {
    made = new ai_tentacle_dangle(length, zero);
    return made;
  });
  // The rope exists once the engine is bound.
  if (made != nullptr) {
    made->set_drag(10.0f);
    made->set_elasticity(1000.0f);
  }
}

void add_follow_engine(script_stack* s, const uint8_t* at) {
  // The vector lies between the second number and the blend time, so the latter is at 3 * n + v.
  // This engine is built with its tentacle, which the lambda receives from add_engine after the
  // null check.
  add_engine(s, tentacle_of(at), script_native_num(at, 3 * n + v), [&](tentacle_state* t) {
    auto* e = new ai_tentacle_follow(t);
    e->configure(script_native_num(at, n), script_native_num(at, 2 * n), script_native_vector(at, 3 * n), 0, true,
                 true);
    return e;
  });
}

void add_slack_engine(script_stack* s, const uint8_t* at) {
  add_engine(s, tentacle_of(at), script_native_num(at, 2 * n), [&](tentacle_state* t) {
    auto* e = new ai_tentacle_slack(t);
    // The script supplies just the first value. The gravity of 9.8 downward is fixed here, and
    // set_engine_gravity does not accept this kind of engine, so that native cannot alter it.
    e->configure(script_native_num(at, n), 1.0f, vector3d(0.0f, -9.8f, 0.0f));
    return e;
  });
}

void kill_engine(script_stack*, const uint8_t* at) {
  // The id goes through the same conversion as in engine_of, so a number that finds an engine
  // there names the same one here.
  if (tentacle_state* t = tentacle_of(at)) t->kill_engine(engine_id_of(script_native_num(at, n)));
}

// An engine counts as running for as long as the tentacle still finds it under its id; its kind
// does not matter.
void engine_running(script_stack* s, const uint8_t* at) { script_native_push_bool(s, engine_of(at) != nullptr); }

void set_engine_target(script_stack*, const uint8_t* at) {
  ai_tentacle_engine* e = engine_of_kind<ai_tentacle_strike::kind, ai_tentacle_swirl_strike::kind>(at);
  if (e == nullptr) return;
  const vector3d target = script_native_vector(at, 2 * n);
  // The two kinds are separate classes, each cast to for its own target member, so the kind has to
  // choose the cast.
  if (e->get_kind() == ai_tentacle_strike::kind)
    static_cast<ai_tentacle_strike*>(e)->target = target;
  else
    static_cast<ai_tentacle_swirl_strike*>(e)->target = target;
}

// A slack engine is handed out as a follow too, so this cast relies on ai_tentacle_slack deriving
// from ai_tentacle_follow. Both attach natives depend on that.
ai_tentacle_follow* follow_of(const uint8_t* at) {
  return static_cast<ai_tentacle_follow*>(engine_of_kind<ai_tentacle_follow::kind, ai_tentacle_slack::kind>(at));
}

void set_engine_attach_ent(script_stack*, const uint8_t* at) {
  // The entity is passed on as its handle, without a lookup here.
  if (ai_tentacle_follow* e = follow_of(at)) e->set_attach_entity(script_native_word(at, 2 * n));
}

void set_engine_attach_ent_offset(script_stack*, const uint8_t* at) {
  // The form with an offset: the handle is at 2 * n and the offset vector directly behind it at 3
  // * n.
  if (ai_tentacle_follow* e = follow_of(at))
    e->set_attach_entity_offset(script_native_word(at, 2 * n), script_native_vector(at, 3 * n));
}

void get_engine_length(script_stack* s, const uint8_t* at) {
  // Follows have no length to offer here, so asking one gives 0, the same answer as for an unknown
  // id.
  ai_tentacle_engine* e = engine_of_kind<ai_tentacle_dangle::kind, ai_tentacle_slack::kind>(at);
  script_stack_push_num(s, e != nullptr ? e->get_length() : 0.0f);
}

void set_engine_length(script_stack*, const uint8_t* at) {
  if (ai_tentacle_engine* e = engine_of_kind<ai_tentacle_dangle::kind, ai_tentacle_slack::kind>(at))
    e->set_length(script_native_num(at, 2 * n));
}

// Only a plain follow keeps a slack percent; a slack rope answers 0.
void get_engine_slack_percent(script_stack* s, const uint8_t* at) {
  // The kind must match exactly, so the slack engine that follow_of lets through is refused here.
  ai_tentacle_engine* e = engine_of_kind<ai_tentacle_follow::kind>(at);
  script_stack_push_num(s, e != nullptr ? static_cast<ai_tentacle_follow*>(e)->slack : 0.0f);
}

void set_engine_slack_percent(script_stack*, const uint8_t* at) {
  if (ai_tentacle_engine* e = engine_of_kind<ai_tentacle_follow::kind>(at))
    static_cast<ai_tentacle_follow*>(e)->set_slack(script_native_num(at, 2 * n));
}

void get_engine_drag(script_stack* s, const uint8_t* at) {
  ai_tentacle_engine* e = engine_of_kind<ai_tentacle_follow::kind, ai_tentacle_dangle::kind>(at);
  float drag = 0.0f;
  // A follow keeps its drag in a member of its own, while a dangle answers through get_drag. The
  // setter below splits the same way, so a value is read from where it was written.
  if (e != nullptr) drag = e->get_kind() == ai_tentacle_follow::kind ? static_cast<ai_tentacle_follow*>(e)->drag
                                                                     : e->get_drag();
  script_stack_push_num(s, drag);
}

void set_engine_drag(script_stack*, const uint8_t* at) {
  ai_tentacle_engine* e = engine_of_kind<ai_tentacle_follow::kind, ai_tentacle_dangle::kind>(at);
  if (e == nullptr) return;
  const float drag = script_native_num(at, 2 * n);
  // Using set_drag for a follow would bypass the member that get_engine_drag reads, so the two
  // branches must stay in step with the getter.
  if (e->get_kind() == ai_tentacle_follow::kind)
    static_cast<ai_tentacle_follow*>(e)->set_follow_drag(drag);
  else
    e->set_drag(drag);
}

// The engines that run a rope: dangles, follows, slack ropes and the web curl.
ai_tentacle_engine* rope_engine_of(const uint8_t* at) {
  return engine_of_kind<ai_tentacle_dangle::kind, ai_tentacle_follow::kind, ai_tentacle_slack::kind,
                        ai_tentacle_web_curly::kind>(at);
}

void get_engine_elasticity(script_stack* s, const uint8_t* at) {
  ai_tentacle_engine* e = rope_engine_of(at);
  // Elasticity is open to four kinds of engine, more than length, drag or gravity; a strike, which
  // runs no rope, gives 0.
  script_stack_push_num(s, e != nullptr ? e->get_elasticity() : 0.0f);
}

void set_engine_elasticity(script_stack*, const uint8_t* at) {
  if (ai_tentacle_engine* e = rope_engine_of(at)) e->set_elasticity(script_native_num(at, 2 * n));
}

void get_engine_gravity(script_stack* s, const uint8_t* at) {
  // The getter and the setter accept the same two kinds, so a gravity that can be set can also be
  // read. Any other engine gives the zero vector.
  ai_tentacle_engine* e = engine_of_kind<ai_tentacle_follow::kind, ai_tentacle_dangle::kind>(at);
  script_native_push_vector(s, e != nullptr ? e->get_gravity() : zero);
}

void set_engine_gravity(script_stack*, const uint8_t* at) {
  if (ai_tentacle_engine* e = engine_of_kind<ai_tentacle_follow::kind, ai_tentacle_dangle::kind>(at))
    e->set_gravity(script_native_vector(at, 2 * n));
}

// The first template argument is the size of all arguments, the handle included, and must reach
// the end of the last one its function reads. For example, add_follow_engine reads its blend time
// at 3 * n + v, so its row needs 3 * n + v + n. Change an offset in a function and its row has to
// change with it, or the function reads beyond its arguments.
const script_core_native all[] = {
    script_argument_entry<n + v, add_control_pt>({10, 1, "slf__polytube__add_control_pt__vector3d__t"}),
    script_argument_entry<2 * n + v, set_control_pt>({10, 14, "slf__polytube__set_control_pt__num__vector3d__t"}),
    script_argument_entry<2 * n, get_control_pt>({10, 27, "slf__polytube__get_control_pt__num__t"}),
    script_argument_entry<n, get_num_control_pts>({10, 2, "slf__polytube__get_num_control_pts__t"}),
    script_argument_entry<3 * n, get_spline_pt>({10, 12, "slf__polytube__get_spline_pt__num__num__t"}),
    script_argument_entry<3 * n, build>({10, 15, "slf__polytube__build__num__num__t"}),
    script_argument_entry<2 * n, set_tube_radius>({10, 3, "slf__polytube__set_tube_radius__num__t"}),
    script_argument_entry<2 * n, set_num_sides>({10, 16, "slf__polytube__set_num_sides__num__t"}),
    script_argument_entry<2 * n, store_num<&polytube::tiles_per_meter>>(
        {10, 29, "slf__polytube__set_tiles_per_meter__num__t"}),
    script_argument_entry<2 * n, store_num<&polytube::max_length>>({10, 41, "slf__polytube__set_max_length__num__t"}),
    script_argument_entry<2 * n, v_animate>({10, 4, "slf__polytube__v_animate__num__t"}),
    script_argument_entry<2 * n, set_additive>({10, 39, "slf__polytube__set_additive__num__t"}),
    script_argument_entry<2 * n, set_material>({10, 28, "slf__polytube__set_material__str__t"}),
    script_argument_entry<3 * n, set_material_dynamic>({10, 40, "slf__polytube__set_material_dynamic__str__entity__t"}),
    script_argument_entry<n, extend_to_have_widths_and_normals>(
        {10, 26, "slf__polytube__extend_to_have_widths_and_normals__t"}),
    script_argument_entry<n, initialize_ends_closed>({10, 38, "slf__polytube__initialize_ends_closed__t"}),
    script_argument_entry<n + 2 * v + n, simulate_slack>(
        {10, 17, "slf__polytube__simulate_slack__vector3d__vector3d__num__t"}),
    script_argument_entry<n, tube_operation<&polytube::create_tentacle>>({10, 30, "slf__polytube__create_tentacle__t"}),
    script_argument_entry<n, tube_operation<&polytube::destroy_tentacle>>(
        {10, 42, "slf__polytube__destroy_tentacle__t"}),
    script_argument_entry<n, tube_operation<&polytube::reverse_tentacle>>(
        {10, 0, "slf__polytube__reverse_tentacle__t"}),
    script_argument_entry<2 * n, tentacle_set_collide>({10, 5, "slf__polytube__tentacle_set_collide__num__t"}),
    script_argument_entry<n + v, tentacle_set_end_position>(
        {10, 18, "slf__polytube__tentacle_set_end_position__vector3d__t"}),
    script_argument_entry<n, tentacle_get_end_position>({10, 31, "slf__polytube__tentacle_get_end_position__t"}),
    script_argument_entry<n, tentacle_get_num_positions>({10, 43, "slf__polytube__tentacle_get_num_positions__t"}),
    script_argument_entry<2 * n + v, tentacle_set_position>(
        {10, 6, "slf__polytube__tentacle_set_position__num__vector3d__t"}),
    script_argument_entry<2 * n, tentacle_get_position>({10, 19, "slf__polytube__tentacle_get_position__num__t"}),
    script_argument_entry<n + v + n, tentacle_create_line>(
        {10, 32, "slf__polytube__tentacle_create_line__vector3d__num__t"}),
    script_argument_entry<3 * n, set_code_blend>({10, 44, "slf__polytube__set_code_blend__num__num__t"}),
    script_argument_entry<n + v + 2 * n, add_strike_engine>(
        {10, 33, "slf__polytube__tentacle_add_strike_engine__vector3d__num__num__t"}),
    script_argument_entry<n + v + 4 * n, add_swirl_strike_engine>(
        {10, 45, "slf__polytube__tentacle_add_swirl_strike_engine__vector3d__num__num__num__num__t"}),
    script_argument_entry<3 * n, add_dangle_engine>({10, 8, "slf__polytube__tentacle_add_dangle_engine__num__num__t"}),
    script_argument_entry<3 * n + v + n, add_follow_engine>(
        {10, 21, "slf__polytube__tentacle_add_follow_engine__num__num__vector3d__num__t"}),
    script_argument_entry<3 * n, add_slack_engine>({10, 34, "slf__polytube__tentacle_add_slack_engine__num__num__t"}),
    script_argument_entry<2 * n, kill_engine>({10, 7, "slf__polytube__tentacle_kill_engine__num__t"}),
    script_argument_entry<2 * n, engine_running>({10, 20, "slf__polytube__tentacle_engine_running__num__t"}),
    script_argument_entry<2 * n + v, set_engine_target>(
        {10, 22, "slf__polytube__tentacle_set_engine_target__num__vector3d__t"}),
    script_argument_entry<3 * n, set_engine_attach_ent>(
        {10, 46, "slf__polytube__tentacle_set_engine_attach_ent__num__entity__t"}),
    script_argument_entry<3 * n + v, set_engine_attach_ent_offset>(
        {10, 9, "slf__polytube__tentacle_set_engine_attach_ent__num__entity__vector3d__t"}),
    script_argument_entry<2 * n, get_engine_length>({10, 35, "slf__polytube__tentacle_get_engine_length__num__t"}),
    script_argument_entry<3 * n, set_engine_length>({10, 47, "slf__polytube__tentacle_set_engine_length__num__num__t"}),
    script_argument_entry<2 * n, get_engine_slack_percent>(
        {10, 10, "slf__polytube__tentacle_get_engine_slack_percent__num__t"}),
    script_argument_entry<3 * n, set_engine_slack_percent>(
        {10, 23, "slf__polytube__tentacle_set_engine_slack_percent__num__num__t"}),
    script_argument_entry<2 * n, get_engine_drag>({10, 36, "slf__polytube__tentacle_get_engine_drag__num__t"}),
    script_argument_entry<3 * n, set_engine_drag>({10, 48, "slf__polytube__tentacle_set_engine_drag__num__num__t"}),
    script_argument_entry<2 * n, get_engine_elasticity>(
        {10, 11, "slf__polytube__tentacle_get_engine_elasticity__num__t"}),
    script_argument_entry<3 * n, set_engine_elasticity>(
        {10, 24, "slf__polytube__tentacle_set_engine_elasticity__num__num__t"}),
    script_argument_entry<2 * n, get_engine_gravity>({10, 37, "slf__polytube__tentacle_get_engine_gravity__num__t"}),
    script_argument_entry<2 * n + v, set_engine_gravity>(
        {10, 49, "slf__polytube__tentacle_set_engine_gravity__num__vector3d__t"}),
};

}  // namespace

// The span is a view of the constant table, which lives as long as the program, so callers may
// keep it.
std::span<const script_core_native> polytube_natives() { return all; }
