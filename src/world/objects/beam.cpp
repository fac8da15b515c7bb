/*
 * Updates and draws beams, straight segments that start at an entity's position and run along its
 * z axis. frame_advance traces the segment against the world, against entities that block beams
 * and against the hero, and raises events when contact begins or ends. It leaves the result in
 * visible_length, which render draws as a flat strip turned towards the camera. Each linked beam
 * is in one of two global lists, visible or hidden, guarded by beam_list_lock; link picks the
 * list, and beam_list_frame_advance steps the visible one.
 */
#include "world/objects/beam.h"

#include <cmath>
#include <cstring>

#include "core/math/scalar/fast_math.h"
#include "core/strings/file_path_parts.h"
#include "core/strings/string_hash.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/model/entity_math.h"
#include "entity/model/services/game_state.h"
#include "interfaces/runtime/interface_frames.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"
#include "physics/collision/subdivision/box_leaf.h"
#include "physics/game/candidates/convex_tests.h"
#include "render/entity_draw/camera_render_globals.h"
#include "render/entity_draw/props/arena_mesh.h"
#include "render/ngl/dictionaries/ngl_resources.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_pcuv_material.h"
#include "render/ngl/shaders/ngl_shader_kinds.h"
#include "world/streaming/regions/region.h"

// Must be recursive: link holds it while calling unlink, and the frame step holds it while a
// beam's update may call link.
recursive_lock beam_list_lock;

namespace {

// The first beam of a list has a null previous pointer, so unlink finds it by comparing it with
// these heads.
beam* visible_head = nullptr;
beam* hidden_head = nullptr;



// The distance is true only for a z of unit length; nothing is normalised here.
vector3d along(const vector3d& s, const vector3d& z, float d) {
  return vector3d(s.x + z.x * d, s.y + z.y * d, s.z + z.z * d);
}

float dot(const vector3d& a, const vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Rounds to the nearest whole number and clamps to the 16-bit range, so 40000 becomes 32767. The
// first test is written as a negation so that NaN enters it too and comes out as 0.
int16_t saturate16(float v) {
  if (!(v > -32768.0f)) return v != v ? 0 : -32768;
  if (v >= 32767.0f) return 32767;
  return static_cast<int16_t>(std::lround(v));
}

// Keeps a coordinate pair's start in [0, 1) by whole turns of the texture
// (which look the same), its end moved with it.
void wrap_pair(float& start, float& end, float speed, float dt) {
  // Only the step's fraction moves the texture; adding a large step whole
  // would round the end onto the start.
  float step = speed * dt;
  // floor also turns a backward step into a forward one: -0.25 becomes 0.75, which shows the same
  // picture.
  step -= std::floor(step);
  start += step;
  end += step;
  if (!std::isfinite(start) || !std::isfinite(end)) {
    // A bad speed or time would stay with the beam for good: start over.
    start = 0.0f;
    end = 1.0f;
    return;
  }
  // A start of 1.25 with an end of 2.25 becomes 0.25 and 1.25; the distance between them is kept.
  const float turns = std::floor(start);
  start -= turns;
  end -= turns;
}

}  // namespace

// The world's collision answers these itself: their defaults are the game's.
const service_default_declared beam_line_check_declared{world_game, "line_check", "the collision world's line check"};
const service_default_declared beam_hero_test_declared{world_game, "hero_test", "the hero's collision geometry test"};

beam* beam_visible_list() { return visible_head; }
beam* beam_hidden_list() { return hidden_head; }

beam::beam(string_hash id, uint32_t initial_flags)
    : entity(id, initial_flags),
      next(nullptr),
      previous(nullptr),
      thickness(0.05f),
      max_length(30.0f),
      near_distance(0.0f),
      extra_shader_value(0.0f),
      start_colour(255, 0, 0, 128),
      end_colour(255, 0, 0, 128),
      beam_flags(0),
      end_point(0.0f, 0.0f, 0.0f),
      length(0.0f),
      visible_length(0.0f),
      impact_point(0.0f, 0.0f, 0.0f),
      impact_normal(0.0f, 0.0f, 0.0f),
      texture_speed{0.0f, 0.0f},
      texture_start{0.0f, 0.0f},
      texture_end{1.0f, 1.0f},
      tiles_per_metre(-1.0f),
      additive(0),
      texture_scrolls(0),
      pad_{},
      material(nullptr) {
  // init deletes the material it finds, so the initialiser list must have set the pointer to null
  // by now.
  init(0.05f, 30.0f, color32(255, 0, 0, 128));
  extra_shader_value = 0.0f;
  next = previous = nullptr;
  // Comes after init, which sets the visibility flags, so the beam is filed under its starting
  // visibility.
  link();
}

void beam::init(float new_thickness, float new_max_length, color32 colour) {
  thickness = new_thickness;
  set_max_length(new_max_length);
  near_distance = 0.0f;
  start_colour = end_colour = colour;
  beam_flags = 0;
  end_point = impact_point = impact_normal = vector3d(0.0f, 0.0f, 0.0f);
  length = visible_length = 0.0f;
  texture_speed[0] = texture_speed[1] = 0.0f;
  texture_start[0] = texture_start[1] = 0.0f;
  texture_end[0] = texture_end[1] = 1.0f;
  tiles_per_metre = -1.0f;
  flags |= flag_shown | flag_visible;
  delete material;
  material = nullptr;
  set_material("c_alpha");
}

// Files the beam at the front of the list that fits its present visibility. It unlinks first, so
// it can be called again at any time to move the beam across.
void beam::link() {
  recursive_lock_guard guard(&beam_list_lock);
  unlink();
  // A reference to the chosen head, so one insertion serves both lists.
  beam*& head = is_visible_now() ? visible_head : hidden_head;
  next = head;
  if (head != nullptr) head->previous = this;
  head = this;
}

void beam::unlink() {
  recursive_lock_guard guard(&beam_list_lock);
  // A null previous means the beam is either the head of a list or in none; in the second case
  // neither comparison matches and nothing changes.
  if (previous != nullptr) {
    previous->next = next;
  } else if (visible_head == this) {
    visible_head = next;
  } else if (hidden_head == this) {
    hidden_head = next;
  }
  if (next != nullptr) next->previous = previous;
  // Cleared so that a second unlink, as when the destructor follows release_members, finds nothing
  // to do.
  next = previous = nullptr;
}

void beam::post_unmash() {
  entity::post_unmash();
  // The links and the material word are the packing program's pointers:
  // never followed, never freed. A loaded beam draws with the default
  // material until a script gives it a texture.
  next = previous = nullptr;
  material = nullptr;
  // set_material creates a material only when the pointer is null, and link begins by unlinking,
  // so both depend on the pointers having been cleared above.
  set_material("c_alpha");
  link();
}

void bind_beam_mash_class() { mash_bind_class<beam>(); }

void beam::release_members() {
  unlink();
  delete material;
  material = nullptr;
  entity::release_members();
}

void beam::set_visible(bool on, bool keep) {
  entity::set_visible(on, keep);
  // The base class has updated the visibility by now, so link moves the beam to the matching list.
  link();
}

// Creates the material on first use and afterwards only swaps its texture. The texture is looked
// up by the hash of the name part of the given path; a null name is treated as empty.
void beam::set_material(const char* name) {
  if (material == nullptr) {
    material = new pcuv_material;
    pcuv_material_init(material);
  }
  const file_path_parts parts(mString(name != nullptr ? name : ""));
  material->texture = nglGetTexture(string_hash(parts.name.c_str()).value);
}

void beam::frame_advance(float dt) {
  if (world_po == nullptr) return;
  const matrix4x4& po = *world_po;
  const vector3d S = po_position(po);
  const vector3d Z = po_axis(po, 2);
  // Each frame begins again at full length, so a beam grows back once an obstacle has moved away.
  length = max_length;
  end_point = impact_point = along(S, Z, max_length);
  vector3d E = end_point;

  // True when no leave event is owed: the beam is not touching that kind of target, or its events
  // are switched off.
  auto quiet = [this](uint32_t touching, uint32_t no_events) {
    return (beam_flags & touching) == 0 || (beam_flags & no_events) != 0;
  };
  // A beam that does not clip at the world is traced once, and after that only while a leave event
  // is still owed. The hero test below runs either way.
  const bool skip = (beam_flags & flag_evaluated) && (beam_flags & flag_no_clip_at_world) &&
                    quiet(flag_touching_hero, flag_no_hero_events) && quiet(flag_touching_world, flag_no_world_events);
  if (!skip) {
    using namespace local_collision;
    // With world events and world clipping both switched off the result would have no use, so the
    // trace is left out.
    if ((beam_flags & (flag_no_world_events | flag_no_clip_at_world)) !=
        (flag_no_world_events | flag_no_clip_at_world)) {
      const entfilter_base* entities = (beam_flags & flag_world_entities_block)
                                           ? shared_entfilter(shared_entfilter_entity_no_capsules)
                                           : entfilter_reject_all();
      vector3d point, normal;
      if (world_game().line_check(S, E, entities, shared_static_filter(shared_static_filter_line_segment_test), point,
                           normal)) {
        impact_point = point;
        impact_normal = normal;
        end_point = E = point;
        // The flag remembers contact from frame to frame, so WORLD_ENTER is raised when contact
        // begins and not on every frame it lasts.
        if (!(beam_flags & (flag_no_world_events | flag_touching_world))) {
          beam_flags |= flag_touching_world;
          raise_event(string_hash("WORLD_ENTER").value);
        }
      } else if (beam_flags & flag_touching_world) {
        beam_flags &= ~flag_touching_world;
        raise_event(string_hash("WORLD_LEAVE").value);
      }
    }
    // Starts from the E the world trace left, so only entities in front of the wall are found. A
    // hit shortens E, and with it the visible length, while end_point and the impact values stay
    // as they were.
    if (!(beam_flags & flag_not_beamable)) {
      vector3d point, normal;
      if (world_game().line_check(S, E, shared_entfilter(shared_entfilter_blocks_beams_lineseg_no_capsules),
                           static_filter_reject_all(), point, normal))
        E = point;
    }
    beam_flags |= flag_evaluated;
  }

  // visible_length still holds the previous frame's result here. It is zero after init, so the
  // first advance never tests the hero.
  entity_base* hero = visible_length > 0.01f ? g_game_state.hero : nullptr;
  if (hero != nullptr) {
    if (world_game().hero_test(S, E, hero, impact_point, impact_normal)) {
      if (!(beam_flags & flag_no_clip_at_hero)) E = end_point = impact_point;
      if (beam_flags & flag_no_hero_events) {
        // With hero events off, the impact is placed at the previous frame's visible length, with
        // a normal pointing back along the beam.
        impact_point = along(S, Z, visible_length);
        impact_normal = vector3d(-Z.x, -Z.y, -Z.z);
      } else if (!(beam_flags & flag_touching_hero)) {
        beam_flags |= flag_touching_hero;
        raise_event(string_hash("ENTER").value);
      }
    } else if (beam_flags & flag_touching_hero) {
      beam_flags &= ~flag_touching_hero;
      raise_event(string_hash("LEAVE").value);
    }
  }

  // Measured as a projection on the z axis, so an end point slightly off the axis counts only for
  // its distance along the beam.
  length = visible_length = dot(vector3d(E.x - S.x, E.y - S.y, E.z - S.z), Z);

  if (texture_scrolls) {
    wrap_pair(texture_start[0], texture_end[0], texture_speed[0], dt);
    wrap_pair(texture_start[1], texture_end[1], texture_speed[1], dt);
  }
}

void beam::render(float) {
  const float drawn_far = visible_length < beam_max_drawn_distance ? visible_length : beam_max_drawn_distance;
  float near = near_distance < 0.0f ? 0.0f : near_distance > max_length ? max_length : near_distance;
  // The comparisons are negated so that a NaN length is turned away as well.
  if (!(visible_length > 0.0f) || !(visible_length > near) || world_po == nullptr || material == nullptr) return;
  if (near > drawn_far) return;
  const matrix4x4& po = *world_po;
  const vector3d S = po_position(po);
  const vector3d C = camera_position();
  const vector3d D(C.x - S.x, C.y - S.y, C.z - S.z);
  // The camera's offset in the beam's own x and y axes; its position along the beam does not
  // affect which way the strip turns.
  const float a = dot(D, po_axis(po, 0));
  const float b = dot(D, po_axis(po, 1));
  const float ab = a * a + b * b;
  if (!(ab > 0.001f)) return;  // seen end on: nothing to face the camera
  const float inv = 1.0f / std::sqrt(ab);
  const float half = thickness * 0.5f;
  // (-b, a) is at right angles to the camera's direction (a, b), scaled to half the thickness.
  // With a = 3, b = 4 and a thickness of 0.1 the result is (-0.04, 0.03), which has length 0.05.
  const float sx = -b * inv * half, sy = a * inv * half;

  float sv = texture_start[1];
  float ev = texture_end[1];
  // The range already spans one tile, hence the - 1: two tiles per metre over 10 metres turn an
  // end of 1 into 20. Zero or a negative value, such as the default -1, stretches the given range
  // over the whole beam.
  if (tiles_per_metre > 0.0f) ev += tiles_per_metre * drawn_far - 1.0f;
  // v in 1/1024ths fits 16 bits only within ±32: a whole number of tiles
  // off both ends looks the same.
  const float shift = std::floor(sv < ev ? sv : ev);
  if (std::isfinite(shift)) {
    sv -= shift;
    ev -= shift;
  }
  const float su = texture_start[0], eu = texture_end[0];

  struct corner {
    float x, y, z, u, v;
    uint32_t colour;
  };
  uint32_t near_colour, far_colour;
  std::memcpy(&near_colour, &start_colour, 4);
  std::memcpy(&far_colour, &end_colour, 4);
  const corner n_minus{-sx, -sy, near, su, sv, near_colour};
  const corner n_plus{sx, sy, near, eu, sv, near_colour};
  const corner f_plus{sx, sy, drawn_far, eu, ev, far_colour};
  const corner f_minus{-sx, -sy, drawn_far, su, ev, far_colour};
  const corner order[6] = {n_minus, n_plus, f_plus, n_minus, f_minus, f_plus};
  // Two triangles, 0 1 2 and 3 4 5, joined into one strip. The repeated 2 and 3 produce triangles
  // without area, which draw nothing.
  static constexpr uint16_t strip[8] = {0, 1, 2, 2, 3, 3, 4, 5};

  recursive_lock_guard guard(&render_list_lock);
  // Room for this draw's own copy of the material, so the words set below do not alter the beam's
  // material.
  auto* drawn = static_cast<pcuv_material*>(render_list_alloc(sizeof(pcuv_material), 8));
  nglMesh* mesh = nglCreateMesh(0x40000, 1);
  nglMeshSection* section =
      mesh != nullptr ? nglCreateMeshSection(ngl_prim_triangle_strip, 8, 6, &pcuv_vertex_format) : nullptr;
  if (drawn == nullptr || section == nullptr) return;  // the frame's arena or buffers are full
  *drawn = *material;
  drawn->words[0] = additive ? 0x2c10000u : 0x6c10000u;
  drawn->words[1] = 5;
  // TODO(render): the extra shader value's per-draw parameter, once a shader reads it.
  auto* v = static_cast<ngl_vertex16*>(nglMeshSectionLockVertices(section));
  auto* idx = static_cast<uint16_t*>(nglMeshSectionLockIndices(section));
  if (v == nullptr || idx == nullptr) return;
  for (int i = 0; i < 6; ++i) {
    // Positions are stored in hundredths, so 0.04 becomes 4 and 16 bits reach as far as 327.67.
    v[i].x = saturate16(order[i].x * 100.0f);
    v[i].y = saturate16(order[i].y * 100.0f);
    v[i].z = saturate16(order[i].z * 100.0f);
    v[i].pad = 0;
    v[i].colour = order[i].colour;
    v[i].u = saturate16(order[i].u * 1024.0f);
    v[i].v = saturate16(order[i].v * 1024.0f);
  }
  std::memcpy(idx, strip, sizeof strip);
  nglMeshSectionUnlockIndices(section);
  nglMeshSectionUnlockVertices(section);
  nglMeshAddSection(mesh, section, reinterpret_cast<nglMaterial*>(drawn), 0);
  const float mid = (near + drawn_far) * 0.5f;
  // Centred halfway along the drawn part; half its length plus half the thickness is enough to
  // enclose all the corners.
  nglMeshSetSphere(mesh, vector3d(0.0f, 0.0f, mid), (drawn_far - near) * 0.5f + half);
  matrix4x4 m = po;
  // The mesh list gets a plain 0, 0, 0, 1 in the fourth column, whatever the entity's placement
  // holds there.
  m.m[0][3] = m.m[1][3] = m.m[2][3] = 0.0f;
  m.m[3][3] = 1.0f;
  nglListAddMesh(mesh, m, nullptr, nullptr, 0);
}

// Spreads from region to region through those connections whose box touches the beam's bounding
// sphere. The stamp is written before the connections are followed, so loops in the graph end; a
// new walk therefore needs a stamp value that the regions do not carry yet.
void beam::mark_regions(region* r, uint32_t flag) {
  if (r == nullptr) return;
  r->query_stamp = region_query_stamp;
  region_table* table = world_region_table();
  if (table == nullptr || world_po == nullptr) return;
  const vector3d centre = po_position(*world_po);
  const float radius = get_visual_radius();
  for (uint16_t index : r->connections) {
    if (index >= table->regions.size()) continue;
    region* c = table->regions[index];
    if (c == nullptr || c->query_stamp == region_query_stamp || c->box[0] == 0) continue;
    if (!leaf_node_touches_sphere(c->box, centre, radius)) continue;
    // By name, as the district graph files them.
    mark_regions(region_table_find(table, string_hash(c->name.c_str()).value), flag);
  }
}

// Holds the list lock for the whole walk, so no other thread can re-file a beam in the middle of
// it. Hidden beams are not stepped.
void beam_list_frame_advance(float dt) {
  recursive_lock_guard guard(&beam_list_lock);
  for (beam* b = visible_head; b != nullptr;) {
    beam* following = b->next;  // an update may re-file the beam
    // A beam with its own time interface runs at its own rate.
    b->frame_advance(dt * entity_frame_time_factor(b));
    b = following;
  }
}

// Goes half the length from the start along the z axis, which is row 2 of the placement. Without a
// placement the answer is the origin.
vector3d beam::get_midpoint() const {
  if (world_po == nullptr) return vector3d(0.0f, 0.0f, 0.0f);
  const matrix4x4& po = *world_po;
  const float half = get_half_length();
  const vector3d p = po_position(po);
  return vector3d(p.x + po.m[2][0] * half, p.y + po.m[2][1] * half, p.z + po.m[2][2] * half);
}

// Loaded beams are released through release_members, never deleted, so
// only a material this beam's setter made is freed here.
beam::~beam() {
  unlink();
  delete material;
  material = nullptr;
}

// Like set_material, but takes the texture as given, with no lookup by name.
void beam::set_texture(nglTexture* texture) {
  if (material == nullptr) {
    material = new pcuv_material;
    pcuv_material_init(material);
  }
  material->texture = texture;
}

// Places the beam at a with its z axis towards b and makes the distance its maximum length. When
// the points coincide the length becomes 0 and the old placement stays. The visible length follows
// at the next frame_advance.
void beam::set_point_to_point(const vector3d& a, const vector3d& b) {
  const vector3d d(b.x - a.x, b.y - a.y, b.z - a.z);
  const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  max_length = len;
  near_distance = 0.0f;
  if (len > 0.0f) {
    const vector3d n(d.x / len, d.y / len, d.z / len);
    matrix4x4 po;
    // Within 1e-6 of the z axis the axis n × z has no trustworthy
    // direction: take the exact ±z turn.
    const bool on_z = std::sqrt(n.x * n.x + n.y * n.y) < 1e-6f;
    if (on_z && n.z > 0.0f) {
      po.set_identity();
    } else if (on_z) {
      po.set_rotation_about_axis(vector3d(0.0f, 1.0f, 0.0f), pi);
    } else {
      // The axis n × z with the angle between them: a row vector's z turns
      // onto n under the matrix built this way.
      const vector3d axis(n.y, -n.x, 0.0f);
      // Rounding in the division can push n.z slightly past 1 or -1, where the arc cosine is not
      // defined.
      const float c = n.z < -1.0f ? -1.0f : n.z > 1.0f ? 1.0f : n.z;
      po.set_rotation_about_axis(axis, fast_acos(c));
    }
    set_rel_po(po);
    // Set after the matrix, which holds only the rotation and would otherwise overwrite the
    // position.
    set_rel_position(a);
  }
  on_placement_changed();
  entity_mark_moved(handle);
}
