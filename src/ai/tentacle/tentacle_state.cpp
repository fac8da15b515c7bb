/*
 * Holds a tentacle's state: anchor, control points, end, the stack of engines that move it and the
 * tube that draws it. A new tentacle joins the global list in its constructor; a loaded one needs
 * unmash, then post_unmash. The frame pass refreshes the anchor, steps the blend and transition,
 * then runs the top engine, and render_update later draws the result. At code_blend 0 a
 * bone-driven tentacle follows its owner's members, at 1 its own points. Both passes walk the list
 * under its lock, and release takes the tentacle out again.
 */
#include "ai/tentacle/tentacle_state.h"

#include <cmath>
#include <cstring>

#include "ai/tentacle/engines/ai_tentacle_engine.h"
#include "ai/tentacle/tentacle_math.h"
#include "core/debug/debug.h"
#include "core/math/scalar/fast_math.h"
#include "entity/actor/actor_services.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/scene_entity_container.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity.h"
#include "entity/model/entity_math.h"
#include "entity/model/services/game_state.h"
#include "entity/polytube/polytube.h"
#include "entity/polytube/tube_layer.h"
#include "interfaces/tentacle_interface.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"
#include "resources/mash/mash_string.h"

namespace {

// Blends below this count as fully off, which also decides whether a transition may start.
constexpr float blend_epsilon = 0.0001f;
// This byte in the loaded stream announces that a style record follows; with another value the
// tentacle has no style.
constexpr uint8_t style_marker = 0xAF;

tentacle_list g_tentacles{nullptr, nullptr, 0, {}};

vector3d lerp(const vector3d& a, const vector3d& b, float t) {
  return vector3d(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

// a when t is (nearly) 0, b when (nearly) 1, else between.
vector3d lerp_snapped(const vector3d& a, const vector3d& b, float t) {
  if (t < blend_epsilon) return a;
  if (t > 0.9999f) return b;
  return lerp(a, b, t);
}

using tentacle_math::entity_matrix;
using tentacle_math::entity_position;
using tentacle_math::row;
using tentacle_math::set_row;

// The world's entity list the tentacle's own entities are made in; null
// without a world (then they are freed directly).
world_entity_list* world_list() { return g_game_state.world_entities; }

// An entity is freed through the world's list when there is a world, and deleted directly
// otherwise.
void destroy_entity(entity_base* e) {
  if (e == nullptr) return;
  if (world_entity_list* l = world_list())
    world_destroy_entity(l, e);
  else
    delete e;
}

// An exhausted stream reads as zero, so a missing count becomes an empty vector.
uint32_t read_u32(mash_info& info, uint32_t section) {
  const uint8_t* p = info.take(section, 4, 4);
  uint32_t v = 0;
  if (p != nullptr) std::memcpy(&v, p, 4);
  return v;
}

// A vector's count, then its elements in place.
template <class T>
void unmash_vector(mash_vector<T>& v, mash_info& info, uint32_t section, uint32_t alignment) {
  // The elements are not copied: data points into the loaded block, which must outlive the vector.
  // Capacity equals the count, so appending first needs new storage. The extent is the distance
  // from the vector to the stream position after its elements, and so spans that storage.
  v.count = read_u32(info, section);
  v.data = nullptr;
  if (v.count != 0) {
    v.data = reinterpret_cast<T*>(info.take_array(section, alignment, v.count, sizeof(T)));
    if (v.data == nullptr) v.count = 0;
  }
  v.capacity = v.count;
  v.in_place_extent =
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.here(section)) - reinterpret_cast<uintptr_t>(&v));
}

}  // namespace

tentacle_list& tentacles() { return g_tentacles; }

// ---- the small lists ----

void tentacle_item_push(polytube_node_list& l, tentacle_render_item* item) {
  // Appends at the tail. The links are overwritten unread, so the item must not be in another
  // list.
  polytube_node* n = &item->node;
  n->next = nullptr;
  n->prev = l.tail;
  n->owner = &l;
  if (l.tail != nullptr)
    l.tail->next = n;
  else
    l.head = n;
  l.tail = n;
  ++l.count;
}

void tentacle_item_remove(polytube_node_list& l, tentacle_render_item* item) {
  if (item == nullptr) return;
  polytube_node* n = &item->node;
  // An item that belongs to another list is left alone, which keeps both counts right.
  if (n->owner != &l) return;
  tentacle_math::list_unlink(l, n, &polytube_node::next, &polytube_node::prev);
  n->owner = nullptr;
}

tentacle_render_item* tentacle_item_pop(polytube_node_list& l) {
  // On an empty list the null head passes through the cast and the removal does nothing, so the
  // caller gets null. The cast needs the node to be the item's first member.
  auto* item = reinterpret_cast<tentacle_render_item*>(l.head);
  tentacle_item_remove(l, item);
  return item;
}

void tentacle_item_free_all(polytube_node_list& l) {
  while (tentacle_render_item* item = tentacle_item_pop(l)) delete item;
}

tentacle_engine_stack::slot tentacle_engine_stack::back() const {
  // An empty stack answers with id 0 and a null engine.
  return slot{head != nullptr ? head->id : 0u, head};
}

void tentacle_engine_stack::unlink(ai_tentacle_engine* e) {
  // Only unlinks; the engine is still alive and the caller has to delete it or put it elsewhere.
  if (e == nullptr || e->stack != this) return;
  tentacle_math::list_unlink(*this, e, &ai_tentacle_engine::next, &ai_tentacle_engine::previous);
  e->stack = nullptr;
}

tentacle_style::tentacle_style()
    : material(""),
      radius(0.05f),
      tiles_per_meter(1.0f),
      sides(0),
      segments(5),
      extra(0.0f),
      tiles_stretched(1.0f),
      tiles_compressed(1.0f) {
  colour.b = colour.g = colour.r = colour.a = 0xFF;
}

// ---- life ----

tentacle_state::tentacle_state()
    : list_next(nullptr),
      list_prev(nullptr),
      list(nullptr),
      name(0),
      owner(0),
      tube(nullptr),
      style(nullptr),
      code_blend(0.0f),
      blend_target(0.0f),
      blend_rate(1.0f),
      transition_elapsed(0.0f),
      transition_duration(-1.0f),
      transition_fraction(0.0f),
      saved_end_position(0.0f, 0.0f, 0.0f),
      saved_end_orientation{1.0f, 0.0f, 0.0f, 0.0f},
      saved_points(),
      anchor_member_name(0),
      end_member_name(0),
      anchor_entity(nullptr),
      end_entity(nullptr),
      member_indices(),
      anchor(0.0f, 0.0f, 0.0f),
      end_position(0.0f, 0.0f, 0.0f),
      end_orientation{1.0f, 0.0f, 0.0f, 0.0f},
      points(),
      bone_matrices(),
      value_200(0.0f),
      measured_length(0.0f),
      rest_length(1.0f),
      stretch_range(0.0f),
      value_216(1.0f),
      flags(default_flags),
      engines{nullptr, nullptr, 0},
      main_engine_id(0),
      item_template(),
      item_template_entity(0),
      item_pool{nullptr, nullptr, 0},
      item_spacing(-1.0f),
      item_count(0),
      strands(),
      strand_style_a(4),
      strand_style_b(4) {
  item_colour.b = item_colour.g = item_colour.r = item_colour.a = 0xFF;
  strands.owns_elements = 1;
  // style is null at this point, so this call allocates a default one, and it also joins the
  // tentacle to the global list.
  init_runtime(false);
}

tentacle_state::~tentacle_state() {
  // Release comes before the vectors go, since stopping engines and freeing the tube belong to a
  // tentacle that is still whole.
  release(false);
  destroy_vectors();
}

void tentacle_state::destroy_vectors() {
  // Last to first; storage inside the loaded block stays where it is.
  strands.clear();
  bone_matrices.release();
  points.release();
  member_indices.release();
  saved_points.release();
}

void tentacle_state::init_runtime(bool loaded) {
  owner = 0;
  tube = nullptr;
  code_blend = blend_target = 0.0f;
  blend_rate = 1.0f;
  transition_elapsed = 0.0f;
  transition_duration = -1.0f;
  transition_fraction = 0.0f;
  main_engine_id = 0;
  item_template_entity = 0;
  engines = tentacle_engine_stack{nullptr, nullptr, 0};
  // A new tentacle gets default settings. A loaded one keeps its flags, lengths, style and item
  // settings and only has its run-time links cleared.
  if (!loaded) {
    anchor_member_name = end_member_name = 0;
    anchor_entity = end_entity = nullptr;
    if (style == nullptr) style = new tentacle_style();
    measured_length = 0.0f;
    rest_length = 1.0f;
    stretch_range = 0.0f;
    value_216 = 1.0f;
    flags = default_flags;
    item_pool = polytube_node_list{};
    item_spacing = -1.0f;
    item_count = 0;
    item_colour.b = item_colour.g = item_colour.r = item_colour.a = 0xFF;
    value_200 = 0.0f;
    strand_style_a = strand_style_b = 4;
  } else {
    // Entity pointers in loaded data mean nothing; setup_from_owner finds the entities again by
    // their member names.
    anchor_entity = end_entity = nullptr;
    flags &= ~(flag_dangling | flag_runtime | flag_shown | tube_mode_mask);
    item_pool = polytube_node_list{};
    // One template entity is made under a unique id, parked far off and taken out of all regions,
    // and the items refer to it by handle. The pool starts with item_count items, the most that
    // place_items can link to the tube.
    if (item_template.name != 0) {
      uint32_t id = 0;
      make_unique_entity_id(&id, "tentacle_misc_render");
      entity_base* e = world_create_entity_with_id(world_list(), item_template.name, &id, 0);
      if (e != nullptr) {
        e->set_flags(0x2000, false);
        e->set_visible(true, false);
        e->set_abs_position(vector3d(-999.0f, -999.0f, -999.0f));
        e->remove_from_all_regions(false);
        item_template_entity = e->handle;
        for (int32_t i = 0; i < item_count; ++i)
          tentacle_item_push(item_pool, new tentacle_render_item{{}, e->handle, 0.0f, item_colour, 0});
      }
    }
  }
  tentacle_list& l = tentacles();
  // Joining the list comes last, so a pass that takes the lock meets a tentacle whose fields are
  // already set.
  recursive_lock_guard guard(&l.lock);
  list_next = nullptr;
  list_prev = l.tail;
  list = &l;
  if (l.tail != nullptr)
    l.tail->list_next = this;
  else
    l.head = this;
  l.tail = this;
  ++l.count;
}

void tentacle_state::unmash(mash_info& info, void*, uint32_t section) {
  // The order of these reads is the layout of the stream. Moving one shifts everything after it.
  flags = read_u32(info, section);
  unmash_vector(saved_points, info, section, 4);
  unmash_vector(member_indices, info, section, 2);
  unmash_vector(points, info, section, 4);
  unmash_vector(bone_matrices, info, section, 16);
  strands.count = read_u32(info, section);
  strands.data = nullptr;
  strands.owns_elements = 1;
  if (strands.count != 0) {
    // The stream first holds one 4-byte slot per strand, then the records. Each slot is
    // overwritten with its record's address, which relies on 4-byte pointers.
    strands.data = reinterpret_cast<tentacle_strand_record**>(info.take_array(section, 4, strands.count, 4));
    if (strands.data == nullptr) strands.count = 0;
    for (uint32_t i = 0; i < strands.count; ++i) {
      auto* r = reinterpret_cast<tentacle_strand_record*>(info.take(section, 4, sizeof(tentacle_strand_record)));
      if (r == nullptr) {
        // If the stream ends partway, only the records read so far are counted.
        strands.count = i;
        break;
      }
      strands.data[i] = r;
    }
  }
  strands.capacity = strands.count;
  strands.in_place_extent = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.here(section)) -
                                                  reinterpret_cast<uintptr_t>(&strands));
  // The stored pointer is dropped first, so the style stays null unless the marker, the record and
  // the material's text are all read.
  style = nullptr;
  const uint8_t* marker = info.take(section, 1, 1);
  if (marker != nullptr && *marker == style_marker) {
    auto* s = reinterpret_cast<tentacle_style*>(info.take(section, 4, sizeof(tentacle_style)));
    // The material's length and text follow in the same stream.
    if (s != nullptr && mash_unmash_string_from(s->material, info, section, section))
      style = s;
    else if (s != nullptr)
      info.fail(mash_fault_overrun);
  }
}

uint32_t tentacle_state::member_count() const {
  // Loaded data may disagree on its counts: only what all agree on is used.
  uint32_t n = member_indices.count;
  if (n > points.count) n = points.count;
  return n;
}

bool tentacle_state::bones_writable() const {
  // Anchor, one per member, end.
  return member_indices.count != 0 && bone_matrices.count >= member_count() + 2;
}

void tentacle_state::post_unmash() {
  // Being in the global list already marks a live tentacle. It must not reach init_runtime, which
  // would add it a second time.
  if (list == &tentacles()) {
    // A live tentacle set up again by its owner: engines gone, blend 0,
    // hidden; its points stay.
    while (engines.head != nullptr) kill_engine(engines.head->id);
    main_engine_id = 0;
    code_blend = blend_target = 0.0f;
    blend_rate = 1.0f;
    transition_duration = -1.0f;
    transition_elapsed = 0.0f;
    flags &= ~(flag_dangling | flag_shown);
    return;
  }
  list_next = list_prev = nullptr;
  list = nullptr;
  // Loaded counts that disagree are reported once; every loop then runs
  // over what they agree on (member_count, bones_writable).
  const uint32_t n = member_indices.count;
  const bool members_off = n != 0 && points.count != n;
  const bool bones_short = n != 0 && (flags & flag_write_bones) != 0 && bone_matrices.count < n + 2;
  const bool saved_short = saved_points.count < points.count;
  if (members_off || bones_short || saved_short) {
    debug_printf("tentacle_state: counts disagree: %u member indices, %u control points, %u saved points, %u bone "
                 "matrices\n",
                 n, points.count, saved_points.count, bone_matrices.count);
  }
  init_runtime(true);
}

// loaded means the style lies in the loaded block and must not be deleted. Pointers and ids are
// cleared as their objects go, so a second call, as when the destructor follows clear, finds
// nothing left to free.
void tentacle_state::release(bool loaded) {
  if (!loaded) {
    delete style;
    style = nullptr;
  }
  if (main_engine_id != 0) kill_engine(main_engine_id);
  main_engine_id = 0;
  while (engines.head != nullptr) {
    ai_tentacle_engine* e = engines.head;
    engines.unlink(e);
    delete e;
  }
  if (tube != nullptr) {
    polytube* p = get_polytube();
    // With render items the tube's item list is this tentacle's.
    if (p != nullptr && item_count > 0)
      while (p->linked_nodes.head != nullptr) {
        auto* item = reinterpret_cast<tentacle_render_item*>(p->linked_nodes.head);
        p->unlink_node(&item->node);
        delete item;
      }
    // Only a tube made here that still names this tentacle is destroyed; a given tube stays with
    // its owner. The tube's link back is cut first so that its destruction does not reach this
    // half-released tentacle.
    if (p != nullptr && (flags & flag_external_tube) == 0 && p->tentacle == this) {
      p->set_tentacle(nullptr);
      destroy_entity(p);
    }
    tube = nullptr;
  }
  // Runs after the tube's linked items are deleted; an item is in one of the two lists, so it is
  // freed once.
  tentacle_item_free_all(item_pool);
  if (item_template_entity != 0) {
    destroy_entity(entity_base_from_handle(item_template_entity));
    item_template_entity = 0;
  }
  if (list != nullptr) {
    tentacle_list& l = *list;
    recursive_lock_guard guard(&l.lock);
    tentacle_math::list_unlink(l, this, &tentacle_state::list_next, &tentacle_state::list_prev);
    list = nullptr;
  }
}

void tentacle_state::clear() {
  // A style made at run time is this tentacle's own; a loaded one lies in
  // the pack and only its name is given back.
  const bool own_style = (flags & flag_runtime) != 0;
  // With an own style this deletes it and leaves style null, so the material's destructor below
  // runs only for a loaded style.
  release(!own_style);
  destroy_vectors();
  engines = tentacle_engine_stack{nullptr, nullptr, 0};
  item_pool = polytube_node_list{};
  if (style != nullptr) style->material.~mString();
  style = nullptr;
}

// ---- set-up ----

entity_base* tentacle_state::get_base_entity() const {
  // The owner is kept as a handle and looked up on each call. When that finds no entity, a tube
  // given from outside acts as its own base.
  if (entity_base* e = entity_base_from_handle(owner)) return e;
  if ((flags & flag_external_tube) != 0) return tube;
  return nullptr;
}

polytube* tentacle_state::get_polytube() const {
  // The type is checked before the cast, so callers get null for a tube entity of another kind.
  return tube != nullptr && tube->is_polytube() ? static_cast<polytube*>(tube) : nullptr;
}

entity_base* tentacle_state::get_render_parent() const {
  // A given tube keeps its parent. Otherwise the tube hangs beside the anchor under the anchor's
  // parent, or on the anchor itself when that has none.
  if ((flags & flag_external_tube) != 0 && tube != nullptr) return tube->parent;
  if (anchor_entity != nullptr) return anchor_entity->parent != nullptr ? anchor_entity->parent : anchor_entity;
  return nullptr;
}

void tentacle_state::attach_to_entity(entity_base* e) { owner = e != nullptr ? e->handle : 0; }

bool tentacle_state::grow_points(uint32_t n) {
  // Rounds up to a multiple of 8 with room to spare: 5 gives 8, and 8 gives 16.
  const uint32_t room = (n & ~7u) + 8;
  for (mash_vector<vector3d>* v : {&points, &saved_points}) {
    // Storage inside the loaded block is replaced even when it is large enough, so that later
    // growth works on memory the vector owns.
    if (v->capacity >= n && !(v->data != nullptr && v->lies_in_place(v->data))) continue;
    if (!v->reserve(room > v->capacity ? room : v->capacity + 8)) return false;
  }
  return true;
}

void tentacle_state::setup_points(int32_t count, entity_base* anchor_e, entity_base* end_e) {
  entity_base* base = get_base_entity();
  auto member_name = [&](entity_base* e, uint32_t bit, uint32_t& out) {
    // A name is recorded only for a member of the base conglomerate. The flag is set here but not
    // cleared when the entity is something else.
    if (e != nullptr && e->is_member() && base != nullptr && e->get_conglom_owner() == base) {
      flags |= bit;
      out = e->id;
    } else {
      out = 0;
    }
  };
  anchor_entity = anchor_e;
  member_name(anchor_e, flag_anchor_member, anchor_member_name);
  end_entity = end_e;
  member_name(end_e, flag_end_member, end_member_name);
  // The point count only grows; a smaller request still changes the anchor and end entities above.
  if (count <= 0 || static_cast<uint32_t>(count) <= points.count) return;
  if (!grow_points(static_cast<uint32_t>(count))) return;
  const vector3d origin(0.0f, 0.0f, 0.0f);
  while (points.count < static_cast<uint32_t>(count)) {
    // Both vectors are extended together, because a transition pairs them index by index.
    points.push_back(origin);
    saved_points.push_back(origin);
  }
}

void tentacle_state::create_line(const vector3d& target, const vector3d* direction) {
  const vector3d a = get_anchor_position();
  const vector3d d = vector3d_sub(target, a);
  const float l = d.length();
  const vector3d dir = l > 0.0001f ? vector3d_scale(d, 1.0f / l) : d;
  const uint32_t n = points.count;
  // n points cut the line into n + 1 equal parts: 3 points on a length of 4 lie at 1, 2 and 3,
  // leaving the anchor and target to the ends.
  const float step = l / static_cast<float>(n + 1);
  for (uint32_t i = 0; i < n; ++i) points[i] = vector3d_add_scaled(a, dir, step * static_cast<float>(i + 1));
  end_position = target;
  // Has to follow the points, since without a direction the end faces along the last segment.
  orient_end(direction);
}

void tentacle_state::create_curved_line(const vector3d& target, float length, const vector3d* direction) {
  end_position = target;
  const vector3d a = get_anchor_position();
  const vector3d d = vector3d_sub(target, a);
  const float l = d.length();
  const uint32_t n = points.count;
  // A length no greater than the straight distance leaves no slack to hang, and going on would
  // take the square root of a negative number.
  if (length - l < 0.000001f || n == 0) {
    create_line(target, direction);
    return;
  }
  const vector3d dir = l > 0.0001f ? vector3d_scale(d, 1.0f / l) : d;
  const float step = l / static_cast<float>(n + 1);
  // (n + 1) / 2 in float: an even point count has no middle point, and the
  // dip stays symmetric.
  const float half = static_cast<float>(n + 1) / 2.0f;
  // The height of a triangle whose two equal sides add up to length. A length of 10 over a
  // distance of 6 gives sqrt(25 - 9) = 4.
  const float depth = std::sqrt((length / 2.0f) * (length / 2.0f) - (l / 2.0f) * (l / 2.0f));
  for (uint32_t i = 1; i <= n; ++i) {
    const float fi = static_cast<float>(i);
    // w is the distance from the middle, 0 there and 1 at the ends, and the dip is (1 - w * w) *
    // depth. With 3 points and depth 4 the dips are 3, 4 and 3.
    float w = 0.0f;
    if (fi < half)
      w = 1.0f - fi / half;
    else if (fi > half)
      w = (fi - half) / half;
    vector3d p = vector3d_add_scaled(anchor, dir, fi * step);
    p.y -= (1.0f - w * w) * depth;
    points[i - 1] = p;
  }
  orient_end(direction);
}

void tentacle_state::attach_polytube(polytube* given) {
  // A tentacle takes one tube in its life between releases; later calls change nothing.
  if (tube != nullptr) return;
  if (given != nullptr) {
    tube = given;
    flags |= flag_external_tube | flag_own_tube;
    const uint32_t n = given->point_count();
    // The tube's first and last points are the anchor and the end, so 5 tube points need 3 control
    // points.
    setup_points(n >= 2 ? static_cast<int32_t>(n - 2) : 0, nullptr, nullptr);
    sync_points(true);
    // A given tube is under full control from the start. The blend is set before the transition,
    // which returns early at blend 0.
    blend_target = code_blend = 1.0f;
    blend_rate = 0.0f;
    begin_transition(0.0f);
    return;
  }
  if ((flags & flag_own_tube) == 0) return;
  flags &= ~flag_external_tube;
  uint32_t id = 0;
  make_unique_entity_id(&id, "ai_tentacle");
  auto* p = new polytube(string_hash(id), 0);
  // With a world, the tube is handed to its entity list; without one it stays a plain allocation
  // that destroy_entity deletes.
  if (world_entity_list* l = world_list()) {
    l->add(p);
    entity_release_to_world(l, p);
  }
  // Reads the old dirty state, so it must come before the next line sets it; swapped, the result
  // would always be 0.
  p->geometry.shape_changed = static_cast<uint8_t>(!p->geometry.bounds_dirty);
  p->geometry.bounds_dirty = 1;
  matrix4x4 identity;
  identity.set_identity();
  p->set_parent(get_render_parent());
  p->set_rel_po(identity);
  // Room for the control points plus the anchor and the end.
  p->reserve_control_points(points.count + 2);
  for (uint32_t i = 0; i < points.count + 2; ++i) p->add_control_pt(vector3d(0.0f, 0.0f, 0.0f));
  // Set before apply_style, which reaches the tube through this field.
  tube = p;
  p->set_visible(true, false);
  p->set_tentacle(this);
  apply_style();
  apply_render_settings(p, -1.0f);
}

void tentacle_state::apply_render_settings(polytube* p, float radius) const {
  if (p == nullptr) return;
  // A negative radius asks for the style's, or keeps the tube's own when there is no style.
  if (radius < 0.0f) radius = style != nullptr ? style->radius : p->tube_radius;
  p->set_tube_radius(radius);
  p->collide = (flags & flag_tube_flag) != 0 ? 1 : 0;
  p->set_render_kinds(strand_style_a, strand_style_b);
  // The records sit in loaded data; one of them may be missing.
  uint32_t layers = 0;
  for (uint32_t i = 0; i < strands.count && layers < polytube_max_strands; ++i)
    if (strands.data[i] != nullptr) ++layers;
  // The tube keeps at least one strand, and strand 0 is initialised even when there are no
  // records.
  p->set_strand_count(layers == 0 ? 1 : static_cast<int32_t>(layers));
  p->fit_strands_to_points();
  p->init_strand(0);
  if (layers != 0) {
    uint32_t layer = 0;
    for (uint32_t i = 0; i < strands.count && layer < layers; ++i) {
      // Missing records are skipped without using up a layer, so a record, a gap and a record
      // become layers 0 and 1.
      if (strands.data[i] == nullptr) continue;
      tube_layer_description d;
      static_assert(sizeof d == sizeof(tentacle_strand_record::bytes));
      std::memcpy(&d, strands.data[i]->bytes, sizeof d);
      p->init_strand(layer);
      tube_layer_set_up(p, layer, d);
      ++layer;
    }
    p->refresh_strands_animated();
  }
  if (style != nullptr && !style->material.empty()) p->set_material(style->material.c_str());
}

void tentacle_state::setup_from_owner(entity_base* owner_entity) {
  // The owner is stored first because the tube and the first render below look up their base
  // through it.
  owner = owner_entity != nullptr ? owner_entity->handle : 0;
  if ((flags & flag_runtime) == 0) {
    auto member = [&](uint32_t member_name, entity_base*& e, vector3d& at) {
      // Both outputs are cleared first, so a name that is not found leaves a null entity and a
      // position at the origin.
      e = nullptr;
      at = vector3d(0.0f, 0.0f, 0.0f);
      if (member_name == 0 || owner_entity == nullptr || !owner_entity->is_conglomerate()) return;
      auto* c = static_cast<conglomerate*>(owner_entity);
      const int16_t index = c->find_member_index(member_name);
      e = index >= 0 ? c->get_member_entity(index) : nullptr;
      if (e != nullptr) at = entity_position(e);
    };
    member(anchor_member_name, anchor_entity, anchor);
    member(end_member_name, end_entity, end_position);
  }
  attach_polytube(nullptr);
  // Renders once so that the new tube does not wait for the next pass; being unforced, it skips
  // the points if the tube is hidden or in no region.
  render_update(false);
}

// ---- blend ----

void tentacle_state::set_code_blend(float target, float time) {
  if (target < 0.0f) target = 0.0f;
  if (target > 1.0f) target = 1.0f;
  blend_target = target;
  // Times under a hundredth jump straight to the target, which also avoids dividing by a time near
  // zero.
  if (time < 0.01f) {
    blend_rate = 0.0f;
    code_blend = target;
  } else {
    // Units of blend per second: from 0.25 to 1 in half a second is a rate of 1.5.
    blend_rate = std::fabs(target - code_blend) / time;
  }
  // A transition needs an earlier shape of the points to start from, so none begins when fading
  // out or when fading in from nothing.
  if (target > blend_epsilon && code_blend >= blend_epsilon) begin_transition(time);
}

void tentacle_state::begin_transition(float time) {
  if (code_blend < blend_epsilon) return;
  if (time < 0.01f) {
    transition_fraction = 1.0f;
  } else {
    // Brings points and end up to the current blended pose before they are copied, while the old
    // transition values still apply. Resetting the fraction first would save the wrong shape.
    sync_points(true);
    const uint32_t n = points.count < saved_points.count ? points.count : saved_points.count;
    for (uint32_t i = 0; i < n; ++i) saved_points[i] = points[i];
    saved_end_position = end_position;
    saved_end_orientation = end_orientation;
    transition_fraction = 0.0f;
  }
  transition_elapsed = 0.0f;
  transition_duration = time;
}

vector3d tentacle_state::member_position(uint32_t i) const {
  entity_base* base = get_base_entity();
  // The base's own position is the answer when the index is out of range, the base is no
  // conglomerate or the member cannot be read.
  vector3d p = entity_position(base);
  if (base != nullptr && i < member_indices.count && base->is_conglomerate()) {
    vector3d q;
    if (static_cast<const conglomerate*>(base)->get_member_abs_position(static_cast<int16_t>(member_indices[i]), q))
      p = q;
  }
  return p;
}

vector3d tentacle_state::transition_point(uint32_t i) const {
  vector3d p = points[i];
  // While a transition runs, the point moves from its saved place to the live one; a point without
  // a saved partner uses the live value at once.
  if (transition_duration > transition_elapsed && i < saved_points.count) {
    if (transition_fraction < blend_epsilon)
      p = saved_points[i];
    else if (transition_fraction <= 0.9999f)
      p = lerp(saved_points[i], p, transition_fraction);
  }
  return p;
}

void tentacle_state::sync_points(bool blend) {
  const bool blending = blend && code_blend >= blend_epsilon;
  if (member_indices.count == 0) {
    polytube* p = get_polytube();
    // A tentacle with its own tube and no members needs no reading back, as its points are already
    // the source of the shape.
    if ((flags & flag_external_tube) == 0 || p == nullptr) return;
    const uint32_t n = p->point_count();
    if (n == 0) return;
    // The tube stores points in its own space, while the tentacle works in world space.
    const matrix4x4 w = entity_matrix(p);
    auto to_world = [&](const vector3d& q) { return po_transform_point(w, q); };
    anchor = to_world(p->geometry.points[0]);
    if (n >= 2) end_position = to_world(p->geometry.points[n - 1]);
    for (uint32_t i = 1; i + 1 < n && i - 1 < points.count; ++i) points[i - 1] = to_world(p->geometry.points[i]);
    return;
  }
  const uint32_t n = member_count();
  // Without blending, the members' animated positions replace the points outright.
  if (!blending) {
    for (uint32_t i = 0; i < n; ++i) points[i] = member_position(i);
    if (end_entity != nullptr) set_end_from_matrix(entity_matrix(end_entity));
    return;
  }
  // Each result goes over the same point it was computed from, so no other index is affected.
  for (uint32_t i = 0; i < n; ++i) points[i] = lerp_snapped(member_position(i), transition_point(i), code_blend);
  set_end_from_matrix(compute_end_matrix());
}

void tentacle_state::fade_out(float time) {
  while (engines.head != nullptr) kill_engine(engines.head->id);
  main_engine_id = 0;
  flags &= ~flag_dangling;
  // Negative times are treated as an immediate switch.
  set_code_blend(0.0f, time < 0.01f ? 0.0f : time);
}

// ---- frame ----

void tentacle_state::update_anchor(float dt) {
  // The first control point is pinned to the anchor. The blend below steps the same way as in
  // frame_advance, so using both in one frame would move it twice as fast.
  if (points.count != 0) points[0] = anchor;
  if (blend_rate > 0.0f) {
    const float step = blend_rate * dt;
    if (std::fabs(blend_target - code_blend) <= step) {
      code_blend = blend_target;
      blend_rate = 0.0f;
    } else {
      code_blend += code_blend < blend_target ? step : -step;
    }
  }
}

void tentacle_state::frame_advance_engines(float dt) {
  if (engines.head == nullptr) return;
  // Only the newest engine runs. When its update returns true it is killed, and the one beneath
  // takes over on the next frame.
  ai_tentacle_engine* e = engines.head;
  if (e->update(dt, false)) kill_engine(e->id);
}

void tentacle_state::frame_advance(float dt) {
  // Out of all regions the tentacle is frozen: blend, transition and engines resume later from
  // where they stopped.
  if (tube != nullptr && tube->lacks_region()) return;
  if (anchor_entity != nullptr)
    anchor = entity_position(anchor_entity);
  else if (tube != nullptr && (flags & (flag_external_tube | flag_keep_anchor)) == flag_external_tube)
    anchor = entity_position(tube);
  if (blend_rate > 0.0f) {
    const float step = blend_rate * dt;
    // The last step lands exactly on the target instead of overshooting and swinging round it.
    if (std::fabs(blend_target - code_blend) <= step)
      code_blend = blend_target;
    else
      code_blend += code_blend < blend_target ? step : -step;
  }
  // An idle duration of -1 is below an elapsed 0 and skips this. A zero duration passes once and
  // finishes on the first frame; one of 0.5 with steps of 0.1 has fractions 0.2, 0.4 and so on.
  if (transition_duration >= transition_elapsed) {
    transition_elapsed += dt;
    if (transition_elapsed >= transition_duration) {
      transition_duration = -1.0f;
      transition_elapsed = 0.0f;
      transition_fraction = 1.0f;
    } else {
      transition_fraction = transition_elapsed / transition_duration;
    }
  }
  // Engines run after the anchor, blend and transition, so they work with this frame's values.
  frame_advance_engines(dt);
  // A tube made here follows its owner's visibility and is hidden without an owner or while the
  // owner is suspended. A given tube is left to whoever gave it.
  if (tube != nullptr && (flags & flag_external_tube) == 0) {
    const entity_base* base = get_base_entity();
    const bool shown = base != nullptr && (base->flags & entity_base::flag_visible) != 0 &&
                       (base->flags2 & entity_base::flags2_suspended) == 0;
    if (tube->is_visible_now() != shown) tube->set_visible(shown, false);
  }
}

void tentacle_frame_pass(float dt) {
  tentacle_list& l = tentacles();
  recursive_lock_guard guard(&l.lock);
  for (tentacle_state* t = l.head; t != nullptr;) {
    // Taken before the update, so the walk can go on if this tentacle leaves the list during it.
    tentacle_state* next = t->list_next;
    if ((t->flags & tentacle_state::flag_no_frame_pass) == 0) {
      entity_base* base = t->get_base_entity();
      // The entity's own time interface, else the world's scale (at least
      // 0.01), answered by the world's polytube services.
      const float step = base != nullptr ? dt * scene_entity_world().time_factor(base) : dt;
      t->frame_advance(step);
    }
    t = next;
  }
}

// ---- engines ----

uint32_t tentacle_state::add_engine(ai_tentacle_engine* engine) {
  if (engine == nullptr) return 0;
  // The new engine goes on top and so becomes the running one. The stack owns it from here:
  // killing it or releasing the tentacle deletes it.
  engine->next = engines.head;
  engine->previous = nullptr;
  engine->stack = &engines;
  if (engines.head != nullptr)
    engines.head->previous = engine;
  else
    engines.tail = engine;
  engines.head = engine;
  ++engines.count;
  // The engine and the sub-engines it was given before it had a tentacle.
  for (ai_tentacle_engine* e = engine; e != nullptr; e = e->sub_engine) {
    // An engine already bound to a tentacle keeps it, but on_bound is still called along the whole
    // chain.
    if (e->tentacle == nullptr) e->tentacle = this;
    e->on_bound();
  }
  return engine->id;
}

ai_tentacle_engine* tentacle_state::find_engine(uint32_t engine_id) const {
  // Id 0 stands for no engine, which lets callers pass an unset main_engine_id.
  if (engine_id == 0) return nullptr;
  for (ai_tentacle_engine* e = engines.head; e != nullptr; e = e->next)
    if (e->id == engine_id) return e;
  return nullptr;
}

bool tentacle_state::kill_engine(uint32_t engine_id) {
  ai_tentacle_engine* e = find_engine(engine_id);
  if (e == nullptr) return false;
  // Unlinked before deletion so the list never holds a dead engine. Losing the main engine also
  // ends the dangling state.
  engines.unlink(e);
  if (engine_id == main_engine_id) {
    main_engine_id = 0;
    flags &= ~flag_dangling;
  }
  delete e;
  return true;
}

bool tentacle_state::is_dangling() const {
  const ai_tentacle_engine* e = find_engine(main_engine_id);
  return e != nullptr && e->get_type() == ai_tentacle_dangle::kind;
}

ai_tentacle_dangle* tentacle_state::get_dangle_engine() const {
  ai_tentacle_engine* e = find_engine(main_engine_id);
  return e != nullptr && e->get_type() == ai_tentacle_dangle::kind ? static_cast<ai_tentacle_dangle*>(e) : nullptr;
}

void tentacle_state::start_dangle(float length, const vector3d& gravity) {
  // A tentacle that already dangles only takes the new length; the gravity argument is then
  // ignored.
  if (ai_tentacle_dangle* d = get_dangle_engine()) {
    d->set_length(length);
    return;
  }
  flags |= flag_dangling;
  if (length <= 0.0f) length = rest_length + 1.0f;
  // Has to run at the old blend: it puts the points where the tentacle is now, so that raising the
  // blend to 1 does not make it jump.
  sync_points(true);
  blend_target = code_blend = 1.0f;
  blend_rate = 0.0f;
  begin_transition(0.0f);
  auto* d = new ai_tentacle_dangle(this);
  d->configure(length, gravity, true, true);
  // Remembered as the main engine, which is how is_dangling and stop_dangle find it.
  main_engine_id = add_engine(d);
  flags |= flag_dangling;
}

bool tentacle_state::stop_dangle(float time) {
  if (!is_dangling()) return false;
  flags &= ~flag_dangling;
  // The id is saved and the member cleared before the kill, so kill_engine treats it as an
  // ordinary engine.
  const uint32_t id = main_engine_id;
  main_engine_id = 0;
  const bool killed = kill_engine(id);
  blend_target = 0.0f;
  if (time < 0.01f) {
    code_blend = 0.0f;
    blend_rate = 0.0f;
  } else {
    // The target is 0, so the whole remaining blend is spread over time: a blend of 1 in half a
    // second falls at 2 per second.
    blend_rate = std::fabs(0.0f - code_blend) / time;
  }
  return killed;
}

void tentacle_state::reverse() {
  // The old anchor becomes the end, so it is saved here before the swap below overwrites it.
  saved_end_position = anchor;
  matrix4x4 m = get_anchor_matrix();
  // Only the anchor's rotation goes into the quaternion, so the position is blanked.
  m.m[3][0] = m.m[3][1] = m.m[3][2] = 0.0f;
  m.m[3][3] = 1.0f;
  saved_end_orientation = end_orientation = quaternion_wxyz_from_matrix(m);
  const vector3d a = anchor;
  anchor = end_position;
  end_position = a;
  auto flip = [](auto& v) {
    // Swaps inwards from both ends and stops at the middle: 5 elements swap 0 with 4 and 1 with 3.
    // An empty vector fails the test at once.
    for (uint32_t i = 0, j = v.count; i + 1 < j; ++i, --j) {
      auto t = v[i];
      v[i] = v[j - 1];
      v[j - 1] = t;
    }
  };
  flip(points);
  flip(saved_points);
  flip(bone_matrices);
  for (ai_tentacle_engine* e = engines.head; e != nullptr; e = e->next) e->reverse();
}

// ---- the shared operations ----

vector3d tentacle_state::get_anchor_position() const {
  return anchor_entity != nullptr ? entity_position(anchor_entity) : anchor;
}

matrix4x4 tentacle_state::get_anchor_matrix() const {
  // An anchor without an entity has no rotation of its own and answers with identity.
  if (anchor_entity != nullptr) return entity_matrix(anchor_entity);
  matrix4x4 m;
  m.set_identity();
  set_row(m, 3, anchor, 1.0f);
  return m;
}

void tentacle_state::set_end_transform(const matrix4x4& m) {
  end_orientation = quaternion_wxyz_from_matrix(m);
  end_position = row(m, 3);
}

matrix4x4 tentacle_state::get_end_local_matrix() const {
  matrix4x4 m;
  quaternion_wxyz_to_matrix(m, end_orientation);
  set_row(m, 3, end_position, 1.0f);
  return m;
}

vector3d tentacle_state::get_end_target() const {
  // Without an end entity the stored position is used as it is, with no transition.
  if (end_entity == nullptr) return end_position;
  vector3d e = end_position;
  // Two steps: from the saved to the live end by the transition, then from the entity to that by
  // the blend. With the entity at 0, saved 4, live 8 and both fractions at 0.5, the first gives 6
  // and the second 3.
  if (transition_duration > transition_elapsed) e = lerp_snapped(saved_end_position, e, transition_fraction);
  return lerp_snapped(entity_position(end_entity), e, code_blend);
}

matrix4x4 tentacle_state::compute_end_matrix() const {
  if (end_entity == nullptr) return get_end_local_matrix();
  quaternion_wxyz q = end_orientation;
  // The rotation goes through the same two steps as the position in get_end_target, so both arrive
  // together.
  if (transition_duration > transition_elapsed)
    q = quaternion_wxyz_slerp(saved_end_orientation, q, transition_fraction);
  const matrix4x4 em = entity_matrix(end_entity);
  const quaternion_wxyz eq = quaternion_wxyz_from_matrix(em);
  matrix4x4 m;
  quaternion_wxyz_to_matrix(m, quaternion_wxyz_slerp(eq, q, code_blend));
  set_row(m, 3, get_end_target(), 1.0f);
  return m;
}

void tentacle_state::orient_end(const vector3d* direction) {
  vector3d d = direction != nullptr ? *direction
                                    : vector3d_sub(end_position, points.count != 0 ? points[points.count - 1]
                                                                                    : get_anchor_position());
  // An end lying on its last point gives no direction, so the current z row is kept, or world z if
  // that is empty too.
  if (d.length() < 0.0001f) {
    d = row(get_end_local_matrix(), 2);
    if (d.length() < 0.0001f) d = vector3d(0.0f, 0.0f, 1.0f);
  }
  d.normalize();
  const matrix4x4 current = compute_end_matrix();
  vector3d u = row(current, 1);
  // An up within about 6 degrees of the direction would leave too little once its share along d is
  // removed, so the x row is used instead.
  if (vector3d_length_squared(vector3d_cross(d, u)) < 0.01f) u = row(current, 0);
  vector3d y = vector3d_add_scaled(u, d, -vector3d_dot(u, d));
  y.normalize();
  const vector3d x = vector3d_cross(y, d);
  matrix4x4 m;
  set_row(m, 0, x, 0.0f);
  set_row(m, 1, y, 0.0f);
  set_row(m, 2, d, 0.0f);
  set_row(m, 3, end_position, 1.0f);
  set_end_transform(m);
}

void tentacle_state::apply_style() {
  polytube* p = get_polytube();
  if (p == nullptr || style == nullptr) return;
  if (!style->material.empty()) p->set_material(style->material.c_str());
  // The four colour bytes are passed on as one word, in the order they lie in memory.
  p->set_render_color(*reinterpret_cast<const uint32_t*>(&style->colour));
  p->set_tube_radius(style->radius);
  p->tiles_per_meter = style->tiles_per_meter;
  p->num_sides = style->sides;
  p->v_speed = style->extra;
  p->geometry.set_segments(style->segments, 0);
}

vector3d tentacle_state::get_point_world(uint32_t i) const {
  // An index past the points answers with the anchor instead of reading beyond the vector.
  if (i >= points.count) return anchor;
  if (member_indices.count == 0) return points[i];
  return lerp_snapped(member_position(i), transition_point(i), code_blend);
}

vector3d tentacle_state::get_bone_point(uint32_t i) const {
  // Unlike get_point_world this ignores the blend: for a bone-driven tentacle it is the member's
  // own position.
  if (member_indices.count == 0) return i < points.count ? points[i] : anchor;
  return member_position(i);
}

void tentacle_state::collide_segment(const vector3d& start, vector3d& point, segment_contact& contact) const {
  // The last contact is copied before the hit flag is cleared, because the slide below may need
  // its course. Without the collide flag the point stays as given.
  const segment_contact previous = contact;
  contact.hit = false;
  if ((flags & flag_collide) == 0) return;
  line_info line(start, point);
  const bool hit =
      line.check_collision(local_collision::shared_entfilter(local_collision::shared_entfilter_entity_no_capsules),
                           local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test));
  // Done before either return, since the line is a local and must not stay listed after this call.
  line.remove_from_check_list();
  if (!hit || line.collided == 0) return;
  const vector3d h = line.hit_position;
  const vector3d n = line.hit_normal;
  // Written so that NaN fails the comparison as well as huge values.
  for (float v : {h.x, h.y, h.z, n.x, n.y, n.z})
    if (!(v >= -1e30f && v <= 1e30f)) return;  // a hit that is no place
  // The tube is held at least 0.1 off the surface, however thin it is.
  float radius = style != nullptr ? style->radius : 0.0f;
  if (radius < 0.1f) radius = 0.1f;
  vector3d q = vector3d_add_scaled(h, n, radius);
  // What is left of the segment past the hit slides along the surface; on
  // a second hit against the same surface it keeps the previous segment's
  // course, so a tube laid along a wall does not zigzag with each segment.
  vector3d seg = vector3d_sub(point, start);
  // The length left past the hit. A segment from (0, 1, 0) to (2, -1, 0) meets a floor at (1, 0,
  // 0) with about 1.414 left; at radius 0.1 it lifts to y 0.1 and slides along x to about 2.414.
  const float rest = seg.length() - vector3d_distance(h, start);
  // Normals within about 26 degrees of each other count as the same surface.
  if (previous.hit && vector3d_dot(n, previous.normal) > 0.9f) seg = previous.direction;
  const float into = vector3d_dot(seg, n);
  // Removes only the part that points into the surface. A head-on hit leaves nothing, and the
  // point then stays just off the hit.
  if (into < 0.0f) seg = vector3d_add_scaled(seg, n, -into);
  if (rest > 0.0f && vector3d_length_squared(seg) > 0.00000001f) {
    seg.normalize();
    q = vector3d_add_scaled(q, seg, rest);
  }
  point = q;
  contact.hit = true;
  contact.normal = n;
  vector3d d = vector3d_sub(q, start);
  // A result on top of the start keeps the direction from the previous contact.
  if (vector3d_length_squared(d) > 0.00000001f) {
    d.normalize();
    contact.direction = d;
  }
}

vector3d tentacle_state::collide_point(const vector3d& prev, const vector3d& point) const {
  // A fresh contact means a single point slides without regard to earlier segments.
  segment_contact contact;
  vector3d q = point;
  collide_segment(prev, q, contact);
  return q;
}

void tentacle_state::set_visible(bool on) {
  if (on)
    flags |= flag_shown;
  else
    flags &= ~flag_shown;
  // The flag is recorded even when there is no tube to show yet.
  if (polytube* p = get_polytube()) p->set_visible(on, false);
}

void tentacle_state::set_render_mode(uint32_t mode) {
  // The mode is shifted into its own bits and masked, so a value too large cannot disturb the
  // other flags.
  flags = (flags & ~tube_mode_mask) | ((mode << tube_mode_shift) & tube_mode_mask);
  if (polytube* p = get_polytube())
    if (style != nullptr) p->geometry.set_segments(style->segments, mode);
}

// ---- the polytube's tentacle ----

namespace {

tentacle_state* polytube_tentacle_create(polytube* p) {
  // The caller owns the result and gives it back through polytube_tentacle_destroy. The tube is
  // attached as a given one, so deleting the tentacle leaves it alive.
  auto* t = new tentacle_state();
  t->attach_polytube(p);
  return t;
}

void polytube_tentacle_destroy(tentacle_state* t) { delete t; }

bool polytube_tentacle_tip(tentacle_state* t, vector3d* out) {
  // On a null tentacle the output is left untouched and the caller has to check the result.
  if (t == nullptr) return false;
  *out = t->get_end_target();
  return true;
}

}  // namespace

void tentacle_frame_face_point(matrix4x4& frame, const matrix4x4& reference, const vector3d& target) {
  // Turns the reference so that its z row faces the target and stores that in frame. The position
  // row is never written.
  const vector3d at(frame.m[3][0], frame.m[3][1], frame.m[3][2]);
  auto take_rotation = [&frame](const matrix4x4& from) {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) frame.m[r][c] = from.m[r][c];
  };
  vector3d d = vector3d_sub(target, at);
  // A target within 0.01 gives no reliable direction.
  if (vector3d_length_squared(d) <= 0.0001f) {
    take_rotation(reference);
    return;
  }
  d.normalize();
  const vector3d z(reference.m[2][0], reference.m[2][1], reference.m[2][2]);
  const float c = vector3d_dot(z, d);
  // Almost straight behind, the cross product nearly vanishes and gives no axis, so the frame is
  // built from the reversed z and the old up.
  if (c < -0.99f) {
    const vector3d up(reference.m[1][0], reference.m[1][1], reference.m[1][2]);
    frame.set_from_facing_up(vector3d_scale(z, -1.0f), up, at);
    return;
  }
  // Within about 8 degrees the reference is close enough and is taken unturned, since the axis
  // would be poorly defined here too.
  if (c >= 0.99f) {
    take_rotation(reference);
    return;
  }
  matrix4x4 turn;
  // half_pi minus the arcsine is the arccosine: c = 0.5 gives a turn of 60 degrees.
  turn.set_rotation_about_axis(vector3d_cross(d, z), half_pi - std::asin(c));
  matrix4x4 turned;
  matrix4x4_multiply_rotation(turned, reference, turn);
  take_rotation(turned);
}

void polytube_tentacle_answers(actor_ai_services& s) {
  // Until these entries are filled, code that goes through the services cannot reach the functions
  // above.
  s.tentacle_create = polytube_tentacle_create;
  s.tentacle_destroy = polytube_tentacle_destroy;
  s.tentacle_tip = polytube_tentacle_tip;
  s.tentacle_face_point = tentacle_frame_face_point;
}
