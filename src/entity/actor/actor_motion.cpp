// The actor's imposed motion, render tint and passes, visual bounds and
// suspension.
#include <cmath>

#include "core/memory/heap.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_collision_history.h"
#include "entity/actor/actor_services.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_math.h"
#include "entity/model/services/entity_interface_services.h"

namespace {

template <class T>
T* heap_new_record() {
  void* block = heap_alloc_aligned(sizeof(T), 4);
  return block ? ::new (block) T{} : nullptr;
}

// The answer of the getters when an actor has no tint record, and the start value of a new record,
// so that setting one field leaves the others neutral.
constexpr render_tint default_tint = {0xFFFFFFFFu, vector3d(1, 1, 1), 1.0f, 1.0f};

}  // namespace

// ---- motion ----

motion_record* actor::ensure_motion_record() {
  actor_extension* ext = ensure_extension();
  if (!ext) return nullptr;
  if (!ext->motion) {
    ext->motion = heap_new_record<motion_record>();
    if (ext->motion) {
      ext->motion->delta.set_identity();
      // Filled before reset_motion, which measures the distance from it; otherwise a new record
      // would count the way from its initial value.
      get_abs_position(ext->motion->last_position);
      reset_motion();
    }
  }
  return ext->motion;
}

void actor::apply_relative_motion(const matrix4x4& motion, float duration) {
  // A duration of zero or less, or a record that cannot be made, imposes nothing, but the entity
  // is still marked as moved.
  if (duration > 0.0f) {
    if (motion_record* r = ensure_motion_record()) {
      if (!r->active) {
        r->delta = motion;
      } else {
        matrix4x4 product;
        // The product goes through a temporary because delta is also an input; the earlier motion
        // is the left factor. Durations are not summed: 0.5 followed by 0.25 leaves 0.25 for the
        // combined motion.
        matrix4x4_multiply(product, r->delta, motion);
        r->delta = product;
      }
      r->duration = duration;
      r->active = 1;
    }
  }
  entity_mark_moved(handle);
}

void actor::apply_relative_translation(const vector3d& motion, float duration) {
  if (duration > 0.0f) {
    if (motion_record* r = ensure_motion_record()) {
      // Only the position of delta changes, so a rotation already imposed stays and translations
      // add: (1,0,0) then (0,2,0) gives (1,2,0). An inactive record relies on the resets having
      // left delta at identity.
      vector3d t = r->active ? v3_add(motion, po_position(r->delta)) : motion;
      po_set_position(r->delta, t);
      r->duration = duration;
      r->active = 1;
    }
  }
  entity_mark_moved(handle);
}

void actor::reset_motion() {
  if (!extension || !extension->motion) return;
  motion_record* r = extension->motion;
  // Order matters: was_active takes active before it is cleared, and the distance is measured
  // before last_position moves on. Going from (0,0,0) to (3,0,4) records 5.
  r->was_active = r->active;
  r->active = 0;
  r->delta.set_identity();
  vector3d now = world_po ? po_position(*world_po) : vector3d(0, 0, 0);
  r->distance = v3_sub(now, r->last_position).length();
  r->last_position = now;
}

// Unlike reset_motion, this drops the imposed motion but keeps was_active, the distance and the
// last position.
void actor::reset_pending_motion() {
  if (!extension || !extension->motion) return;
  extension->motion->active = 0;
  extension->motion->delta.set_identity();
}

void actor_reset_collision_history(actor* a) {
  if (a == nullptr || a->world_po == nullptr) return;
  // Only the po is replaced; the capsule ends, radius and stamp stay as last recorded.
  if (a->collision_placement != nullptr) a->collision_placement->po = *a->world_po;
  if (a->extension != nullptr && a->extension->motion != nullptr) {
    motion_record* r = a->extension->motion;
    r->last_position = po_position(*a->world_po);
    r->distance = 0.0f;
  }
}

bool actor::is_motion_active() const { return extension && extension->motion && extension->motion->active; }
bool actor::was_motion_active() const { return extension && extension->motion && extension->motion->was_active; }

// Without a record the caller gets a shared default, so the pointer is not null and reading
// allocates nothing.
const motion_record* actor::get_motion_record() const {
  if (extension && extension->motion) return extension->motion;
  return &default_motion_record();
}

void actor::constrain_motion_to_surface(const vector3d& n, float d) {
  // Passing this check also means that extension->motion exists for the lines below.
  if (!is_motion_active()) return;
  if (interface_table_has_physical(this) && (entity_interfaces().physical_flag_word(this) & 0x80000)) return;
  motion_record* r = extension->motion;
  vector3d t = po_position(r->delta);
  // Starts as the whole translation, so unless a correction along n replaces it, the motion is
  // undone and delta's position becomes zero.
  vector3d taken = t;
  if (n.x != 0.0f || n.y != 0.0f || n.z != 0.0f) {
    float s = vector3d_dot(n, t);
    if (s <= 0.0f) {
      // With n (0,1,0), d 0.5 and t (3,-2,0), s is -2 and candidate (0,-2.5,0); 6.25 does not
      // exceed 13, so the actor goes up 2.5 and delta keeps (3,0.5,0). For t (0,-2,0) the
      // candidate is longer than t and is not used.
      vector3d candidate = v3_scale(n, s - d);
      if (candidate.length_squared() <= t.length_squared()) taken = candidate;
    }
  }
  vector3d position = world_po ? po_position(*world_po) : vector3d(0, 0, 0);
  set_abs_position(v3_sub(position, taken));
  po_set_position(r->delta, v3_sub(t, taken));
}

// ---- render tint ----

render_tint* actor::ensure_tint() {
  actor_extension* ext = ensure_extension();
  if (!ext) return nullptr;
  if (!ext->tint) {
    ext->tint = heap_new_record<render_tint>();
    if (ext->tint) *ext->tint = default_tint;
  }
  return ext->tint;
}

namespace {
const render_tint& tint_of(const actor_extension* ext) {
  return ext && ext->tint ? *ext->tint : default_tint;
}
}  // namespace

// The setters make the record on first use and drop the value if that fails; the getters only
// read.
void actor::set_render_color(uint32_t color) {
  if (render_tint* t = ensure_tint()) t->color = color;
}
uint32_t actor::get_render_color() const { return tint_of(extension).color; }
void actor::set_render_alpha(float alpha) {
  if (render_tint* t = ensure_tint()) t->alpha = alpha;
}
float actor::get_render_alpha() const { return tint_of(extension).alpha; }
void actor::set_render_scale(const vector3d& scale) {
  if (render_tint* t = ensure_tint()) t->scale = scale;
}
void actor::get_render_scale(vector3d& out) const { out = tint_of(extension).scale; }
void actor::set_render_z_factor(float z_factor) {
  if (render_tint* t = ensure_tint()) t->z_factor = z_factor;
}
float actor::get_render_z_factor() const { return tint_of(extension).z_factor; }

// ---- render passes ----

void actor::render(float fade) {
  // The actor's own mesh draw (skinning palette, tint, fade by time of day)
  // is the renderer's.
  actor_render().draw_mesh(this, fade);
}

namespace {

// The world po's draw form: its w column (0, 0, 0, 1), its rows brought to
// unit length when they are not (their lengths go into the scale), the z
// factor applied to the position. Returns the option flags.
uint32_t actor_pass_matrix(actor& a, matrix4x4& out, vector3d& scale) {
  uint32_t option_flags = 0;
  scale = vector3d(1, 1, 1);
  vector3d render_scale;
  a.get_render_scale(render_scale);
  if (render_scale.x != 1.0f || render_scale.y != 1.0f || render_scale.z != 1.0f) {
    scale = render_scale;
    option_flags |= 2;
  }
  // A reference, so the w column is reset in the actor's own world po and not just in the copy.
  // The caller must have checked world_po.
  matrix4x4& po = *a.world_po;
  po.m[0][3] = 0.0f;
  po.m[1][3] = 0.0f;
  po.m[2][3] = 0.0f;
  po.m[3][3] = 1.0f;
  out = po;
  float l[3];
  for (int r = 0; r < 3; ++r)
    l[r] = po.m[r][0] * po.m[r][0] + po.m[r][1] * po.m[r][1] + po.m[r][2] * po.m[r][2] + po.m[r][3] * po.m[r][3];
  // l holds squared lengths: a single row of length 1.004 gives about 1.008, within the tolerance,
  // and is left alone. A row of length 2 is divided by 2 and its scale doubled; a zero row is not
  // divided and its scale becomes 0.
  if (std::fabs(l[0] - 1.0f) + std::fabs(l[1] - 1.0f) + std::fabs(l[2] - 1.0f) >= 0.01f) {
    float* s[3] = {&scale.x, &scale.y, &scale.z};
    for (int r = 0; r < 3; ++r) {
      float length = std::sqrt(l[r]);
      if (length > 0.0f)
        for (int c = 0; c < 4; ++c) out.m[r][c] /= length;
      *s[r] *= length;
    }
    option_flags |= 2;
  }
  float z_factor = a.get_render_z_factor();
  if (z_factor != 1.0f) out.m[3][2] *= z_factor;
  return option_flags;
}

}  // namespace

void actor::render_scenes(nglScene* scene_a, nglScene* scene_b) {
  nglMesh* pass = actor_render().pass_mesh(this);
  nglMesh* draw_mesh = pass ? pass : get_mesh();
  if (!(flags & flag_shown) || !(flags & flag_visible) || (flags2 & flags2_suspended)) return;
  if (!actor_render().window_open(this)) return;
  if (!(flags & flag_spawn_passed) || !draw_mesh || !world_po) return;
  actor_pass_draw d{};
  d.mesh = draw_mesh;
  d.variant = render_variant;
  d.seed = random_seed;
  uint32_t first = 0, second = 0;
  entity_base* owner = conglom_owner;
  // The actor's own simple variant comes first, its conglomerate owner's second; with neither, d
  // keeps render_variant and has_variant_extra stays 0.
  if (interface_table_has(this, interface_type_simple_variant) &&
      entity_interfaces().simple_variant(this, &first, &second)) {
    d.variant_extra = first;
    d.has_variant_extra = 1;
    d.variant = second;
  } else if (owner && interface_table_has(owner, interface_type_simple_variant) &&
             entity_interfaces().simple_variant(owner, &first, &second)) {
    d.variant_extra = first;
    d.has_variant_extra = 1;
    d.variant = second;
  }
  matrix4x4 po;
  d.option_flags = actor_pass_matrix(*this, po, d.scale);
  // Points at a local matrix, valid only until this function returns.
  d.po = &po;
  actor_render().draw_in_pass_scenes(scene_a, scene_b, &d);
}

// ---- visual bounds ----

float actor::get_visual_radius() {
  if (!mesh) return entity::get_visual_radius();
  actor_mesh_facts facts{};
  if (!actor_render().mesh_facts(mesh, &facts)) return 0.0f;
  vector3d s;
  get_render_scale(s);
  // The largest absolute component keeps the radius large enough under uneven or mirrored scale:
  // radius 2 and scale (1,-3,2) give 6.
  float largest = std::fmax(std::fabs(s.x), std::fmax(std::fabs(s.y), std::fabs(s.z)));
  return facts.radius * largest;
}

void actor::get_visual_centre(vector3d& out) {
  if (!mesh) {
    entity_base::get_abs_position(out);
    return;
  }
  // Without a world po the stale flag stays set and the cached centre is returned, so the centre
  // is worked out once a po exists.
  if ((flags2 & flags2_visual_centre_stale) && world_po) {
    actor_mesh_facts facts{};
    if (actor_render().mesh_facts(mesh, &facts)) visual_centre = po_transform_point(*world_po, facts.centre);
    flags2 &= ~flags2_visual_centre_stale;
  }
  out = visual_centre;
}

void actor::mark_visual_centre_stale(uint32_t) { __atomic_or_fetch(&flags2, flags2_visual_centre_stale, __ATOMIC_RELAXED); }

// ---- suspension ----

void actor::suspend(uint32_t) {
  // Suspensions are not counted: a second suspend is ignored, so push_disable is not repeated and
  // a single unsuspend ends the suspension.
  if (flags & flag_actor_suspended) return;
  flags |= flag_actor_suspended;
  if (ai_core* core = get_ai_core()) actor_ai().push_disable(core);
  flags &= ~flag_active;
}

void actor::unsuspend(uint32_t) {
  if (!(flags & flag_actor_suspended)) return;
  flags &= ~flag_actor_suspended;
  if (ai_core* core = get_ai_core()) actor_ai().pop_disable(core);
  // Set whatever its value was before the suspension, since suspend does not record it.
  flags |= flag_active;
}

void actor::set_anim_pair_from_ai(float a, float b) {
  ai_core* core = get_ai_core();
  if (!core || !(actor_ai().flag_word(core) & 0x40000)) return;
  if (als::animation_logic_system* system = get_als()) {
    if (animation_controller_handle* h = actor_anim().als_controller(system)) actor_anim().set_anim_pair(h, b, a);
  }
  // Runs for a core with the flag even when there is no animation logic system or controller to
  // take the pair.
  actor_ai().refresh_anim_param(core);
}
