/*
 * Stands in for whole conglomerates by sharing one hidden source entity, which a clone_record
 * names by handle and counts users of. Loading a clone takes its record from the pack, and the
 * first user makes the source; set-up then builds the lists, and drawing, bounds and collision
 * queries go to the source. The dynamic kind adds its own collidable and drawn lists, colours and
 * placements, the last two indexed by the member_slot written when the source is made. The member
 * pointers in those lists belong to the source, so they are usable only while it exists. The
 * closing functions answer the actor code's questions about both conglomerates and clones.
 */
#include "entity/conglomerate/conglomerate_clone.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "core/debug/debug.h"
#include "core/memory/heap.h"
#include "crt/crt.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/scene_entity_container.h"
#include "entity/handles/entity_id.h"
#include "entity/model/services/game_state.h"
#include "resources/mash/mash_info.h"

namespace {

// Compared with get_flavor(). A conglomerate answers 9, so a plain one nested among the members is
// not noted as drawable.
constexpr uint32_t flavor_actor = 0;
constexpr uint32_t flavor_particle = 7;
constexpr uint32_t source_creation_flags = 0x21;  // hidden-less, not placed in any region

bool live_and_shown(const entity_base* e) {
  return (e->flags & entity_base::flag_visible) != 0 && (e->flags2 & entity_base::flags2_suspended) == 0;
}

bool drawable_actor(entity_base* m) {
  return m->get_flavor() == flavor_actor && (m->flags & entity_base::flag_shown) != 0 && m->is_actor() &&
         static_cast<actor*>(m)->has_mesh();
}

// Member meshes readied for instance data by the source set-ups, for the
// run's summary.
std::atomic<uint32_t> g_meshes_readied{0};

// A handle that no longer resolves is ignored. The world list takes the entity back while there is
// one, otherwise the scene entity world does.
void destroy_source(uint32_t handle) {
  entity_base* source = entity_base_from_handle(handle);
  if (source == nullptr) return;
  world_entity_list* list = g_game_state.world_entities;
  if (list != nullptr)
    world_destroy_entity(list, source);
  else
    scene_entity_world().destroy_entity(source);
}

// The source made once per record: the template's conglomerate, hidden, in
// no region, out of the world lists; its drawable members noted.
void make_source(clone_record& r) {
  world_entity_list* list = g_game_state.world_entities;
  uint32_t id;
  make_unique_entity_id(&id, "conglomerate_clone");
  matrix4x4 identity;
  identity.set_identity();
  // Identity placement matters: the members' world matrices can then be read as placements
  // relative to a clone. Without a world list nothing is made, and the record ends with source 0
  // and no drawables.
  entity_base* made = list != nullptr ? world_create_entity(list, r.template_name, &id, &identity,
                                                            source_creation_flags, nullptr, 0,
                                                            conglomerate::cflag_not_in_world)
                                      : nullptr;
  r.source = 0;
  r.drawables = nullptr;
  r.drawable_count = 0;
  conglomerate* source = as_conglomerate(made);
  if (source == nullptr) {
    debug_printf("conglomerate clone: template 0x%08x makes no conglomerate\n", r.template_name);
    if (made != nullptr) scene_entity_world().destroy_entity(made);
  } else {
    // TODO(world): the entity leaves its last region while any holds it.
    source->remove_from_all_regions(false);
    // Clears the bit on the source alone. The members' own flags stay as they are, and the loop
    // below tests those.
    source->flags &= ~entity_base::flag_visible;
    r.source = source->handle;
    std::vector<entity_base*> drawables;
    for (uint32_t i = 0; i < source->members.count; ++i) {
      entity_base* m = source->members.data[i];
      // Slots fit in a byte: members 0 to 254 get their own index, while 255 and up share 0xFF,
      // which has_slot refuses. Member 300 thus has no colour or placement of its own.
      m->member_slot = static_cast<uint8_t>(i < 0xFF ? i : 0xFF);
      if (!m->is_entity()) continue;
      // Comes before the visibility test, so the mesh of a hidden member is readied too.
      if (nglMesh* mesh = static_cast<entity*>(m)->get_mesh(); mesh != nullptr) {
        actor_render().mark_instance_mesh(mesh);
        g_meshes_readied.fetch_add(1, std::memory_order_relaxed);
      }
      if (!live_and_shown(m)) continue;
      if (m->get_flavor() == flavor_particle || drawable_actor(m)) drawables.push_back(m);
    }
    if (!drawables.empty()) {
      // The count is set only once the copy exists, so a failed allocation leaves a record with no
      // drawables instead of a count over a null array.
      r.drawables = static_cast<entity_base**>(heap_alloc(drawables.size() * sizeof(entity_base*)));
      if (r.drawables != nullptr) {
        std::memcpy(r.drawables, drawables.data(), drawables.size() * sizeof(entity_base*));
        r.drawable_count = static_cast<uint32_t>(drawables.size());
      }
    }
  }
  // Falls between 0.1 and 1.0: a rand() of 0 gives 0.1, 32767 gives 1.0. It is drawn even when no
  // source could be made.
  r.density = static_cast<float>(rand()) * (1.0f / 32767.0f) * 0.9f + 0.1f;
}

}  // namespace

// Relaxed order is enough, since the counter guards no other data.
uint32_t conglomerate_clone_meshes_readied() { return g_meshes_readied.load(std::memory_order_relaxed); }

// ---- conglomerate_clone ----

conglomerate_clone::~conglomerate_clone() {
  if (record != nullptr) {
    heap_free(record->drawables);
    record->drawables = nullptr;
    record->drawable_count = 0;
    heap_free(record);
    record = nullptr;
  }
}

void conglomerate_clone::unmash(mash_info& info, void* owner, uint32_t section) {
  actor::unmash(info, owner, section);
  record = nullptr;
  if (!info.read_presence()) return;
  record = reinterpret_cast<clone_record*>(info.take(section, 4, sizeof(clone_record)));
  if (record == nullptr || !info.ok()) return;
  // The source must be made before the count rises, because a count of zero is what marks the
  // first user. A failed make still counts this clone as a user, so leave_record stays balanced.
  if (record->users == 0) make_source(*record);
  ++record->users;
}

// Looks the handle up on each call instead of keeping a pointer, so callers must be ready for
// null: no record, a source that is gone, or an entity that is not a conglomerate.
conglomerate* conglomerate_clone::source() const {
  if (record == nullptr) return nullptr;
  return as_conglomerate(entity_base_from_handle(record->source));
}

// The last user out destroys the source and frees the drawables. The test before the decrement
// keeps the unsigned count from wrapping below zero. Dropping the pointer at the end makes a
// second call do nothing and makes the destructor skip its record branch.
void conglomerate_clone::leave_record() {
  if (record == nullptr) return;
  if (record->users > 0) --record->users;
  if (record->users == 0) {
    destroy_source(record->source);
    record->source = 0;
    heap_free(record->drawables);
    record->drawables = nullptr;
    record->drawable_count = 0;
  }
  record = nullptr;
}

void conglomerate_clone::release_members() {
  leave_record();
  actor::release_members();
}

void conglomerate_clone::setup(uint32_t arg) {
  // Runs ahead of the actor's set-up so that the lists are already there during it.
  build_lists();
  actor::setup(arg);
}

// Tests the clone's own flags, as the source has its visible bit cleared on purpose.
bool conglomerate_clone::is_shown() const { return source() != nullptr && live_and_shown(this); }

float conglomerate_clone::get_visual_radius() {
  if (conglomerate* s = source()) return s->get_visual_radius();
  return actor::get_visual_radius();
}

void conglomerate_clone::render(float fade) {
  if (source() != nullptr) actor_render().draw_clone(this, fade);
}

// ---- dynamic_conglomerate_clone ----

dynamic_conglomerate_clone::~dynamic_conglomerate_clone() {
  if (record != nullptr) {
    destroy_source(record->source);
    record->source = 0;
  }
  free_lists();
  member_colors.release();
}

void dynamic_conglomerate_clone::unmash(mash_info& info, void* owner, uint32_t section) {
  conglomerate_clone::unmash(info, owner, section);
  // The count has to be read before the elements, and both after the base class has taken the
  // record, to follow the order of the image.
  member_colors.unmash_count(info, this, section);
  member_colors.unmash(info, this, section);
}

void dynamic_conglomerate_clone::post_unmash() {
  conglomerate_clone::post_unmash();
  // free_lists deletes these three, so they must start as null and not as whatever the image held.
  collidables = nullptr;
  member_placements = nullptr;
  drawn = nullptr;
}

void dynamic_conglomerate_clone::free_lists() {
  delete collidables;
  collidables = nullptr;
  if (member_placements != nullptr) {
    // The table has member_colors.count entries, so this must run before member_colors is
    // released. Deleting the lists frees only the lists, not the members they point to.
    for (uint32_t i = 0; i < member_colors.count; ++i) delete member_placements[i];
    delete[] member_placements;
    member_placements = nullptr;
  }
  delete drawn;
  drawn = nullptr;
}

void dynamic_conglomerate_clone::release_members() {
  free_lists();
  member_colors.release();
  conglomerate_clone::release_members();
}

// Guards each index into the colours and placements. With 10 colours, slot 9 passes and slot 10
// fails; 0xFF fails whatever the count, since several members may share it.
bool dynamic_conglomerate_clone::has_slot(const entity_base* member) const {
  return member != nullptr && member->member_slot != 0xFF && member->member_slot < member_colors.count;
}

// Stricter than the base: switching off the last drawn member hides the whole clone.
bool dynamic_conglomerate_clone::is_shown() const {
  return conglomerate_clone::is_shown() && drawn != nullptr && !drawn->empty();
}

bool dynamic_conglomerate_clone::is_collidable() const {
  return source() != nullptr && collidables != nullptr && !collidables->empty();
}

bool dynamic_conglomerate_clone::is_colgeom_flag_4() const {
  if (collidables == nullptr || source() == nullptr) return false;
  // One matching member is enough. The is_entity test must come first, as it is what allows the
  // cast.
  for (entity_base* m : *collidables)
    if (m->is_entity() && static_cast<entity*>(m)->is_colgeom_flag_4()) return true;
  return false;
}

bool dynamic_conglomerate_clone::is_mesh_collider() const {
  if (collidables == nullptr || source() == nullptr) return false;
  for (entity_base* m : *collidables)
    if (m->is_entity() && static_cast<entity*>(m)->is_mesh_collider()) return true;
  return false;
}

void dynamic_conglomerate_clone::render(float fade) {
  if (source() != nullptr && drawn != nullptr && !drawn->empty()) actor_render().draw_clone(this, fade);
}

float dynamic_conglomerate_clone::get_collision_radius() {
  if (conglomerate* s = source()) return s->get_collision_radius();
  return actor::get_collision_radius();
}

void dynamic_conglomerate_clone::get_collision_centre(vector3d& out) {
  conglomerate* s = source();
  if (s == nullptr || world_po == nullptr) {
    entity_base::get_abs_position(out);
    return;
  }
  // The source's centre is taken as an offset in the clone's space. Its translation matrix times
  // the clone's world matrix leaves the placed centre in row 3: a centre of (0, 1, 0) on an
  // unrotated clone at (10, 0, 5) gives (10, 1, 5).
  vector3d c;
  s->get_collision_centre(c);
  matrix4x4 at, placed;
  matrix4x4_translation(at, c);
  matrix4x4_multiply(placed, at, *world_po);
  out = vector3d(placed.m[3][0], placed.m[3][1], placed.m[3][2]);
}

void dynamic_conglomerate_clone::build_lists() {
  // Copies the source's list, so later changes to that list do not reach this clone.
  conglomerate* s = source();
  if (s != nullptr && s->collidables != nullptr && !s->collidables->empty())
    collidables = new std::vector<entity_base*>(*s->collidables);
  if (record == nullptr || record->drawable_count == 0) return;
  if (drawn == nullptr) drawn = new std::vector<entity_base*>();
  drawn->reserve(record->drawable_count);
  for (uint32_t i = 0; i < record->drawable_count; ++i) {
    entity_base* m = record->drawables[i];
    uint32_t color = 0xFFFFFFFFu;
    if (m->get_flavor() == flavor_actor) {
      // Actors are tested again, since their flags may have changed after the record noted them.
      // One that now fails stays out of the drawn list but still passes its colour on.
      if (drawable_actor(m)) drawn->push_back(m);
      color = static_cast<actor*>(m)->get_render_color();
    } else if (m->get_flavor() == flavor_particle) {
      drawn->push_back(m);
    }
    // Overwrites the loaded colour with the actor's current one, or white for a particle member.
    if (has_slot(m)) member_colors.data[m->member_slot] = color;
  }
}

void dynamic_conglomerate_clone::set_member_color(entity_base* member, uint32_t color) {
  if (source() == nullptr || !has_slot(member)) return;
  member_colors.data[member->member_slot] = color;
}

uint32_t dynamic_conglomerate_clone::get_member_color(entity_base* member) const {
  if (source() == nullptr || !has_slot(member)) return 0xFFFFFFFFu;
  return member_colors.data[member->member_slot];
}

void dynamic_conglomerate_clone::set_member_drawn(entity_base* member, bool on) {
  if (member == nullptr || source() == nullptr) return;
  if (drawn == nullptr) drawn = new std::vector<entity_base*>();
  auto it = std::find(drawn->begin(), drawn->end(), member);
  const bool can_draw = member->is_particle_generator() || drawable_actor(member);
  // Switching on a member that cannot be drawn falls through to the removal branch, so it leaves
  // the list if it was there. The search beforehand prevents duplicates.
  if (on && can_draw) {
    if (it == drawn->end()) drawn->push_back(member);
  } else if (it != drawn->end()) {
    drawn->erase(it);
  }
}

actor_collision_placement* dynamic_conglomerate_clone::member_placement(entity_base* member) {
  if (source() == nullptr || !has_slot(member)) return nullptr;
  if (member_placements == nullptr) {
    // Made on first use, with the entries zeroed so that null means not yet placed. Its length
    // must match the count free_lists walks.
    member_placements = new actor_collision_placement*[member_colors.count]();
  }
  // A reference into the table, so the assignment below stores the new placement there.
  actor_collision_placement*& p = member_placements[member->member_slot];
  if (p == nullptr) {
    p = new actor_collision_placement();
    p->po.set_identity();
    p->stamp = -1;
  }
  return p;
}

void dynamic_conglomerate_clone::place_member(entity_base* member, const matrix4x4& po, const vector3d& end_a,
                                              const vector3d& end_b, float radius) {
  actor_collision_placement* p = member_placement(member);
  if (p == nullptr) return;
  p->po = po;
  p->end_a = end_a;
  p->end_b = end_b;
  p->radius = radius;
}

// ---- what the actor reads of the conglomerate kinds ----

namespace {

uint32_t flags_of(entity_base* e) {
  const conglomerate* c = as_conglomerate(e);
  return c != nullptr ? c->conglomerate_flags : 0;
}

uint32_t source_of(entity_base* e) {
  if (e == nullptr || !e->is_conglomerate_clone()) return 0;
  const clone_record* r = static_cast<conglomerate_clone*>(e)->record;
  return r != nullptr ? r->source : 0;
}

void member_collision_changed(entity_base* owner, actor* member) {
  // TODO(physics): what the owner's collision-state refresh does is not
  // known, so only the owner's collidable-members entry is refreshed.
  if (conglomerate* c = as_conglomerate(owner)) c->update_collidable_member(member);
}

int32_t member_index_of(entity_base* e, uint32_t name) {
  const conglomerate* c = as_conglomerate(e);
  return c != nullptr ? c->find_member_index(name) : member_index_none;
}

bool bone_matrix_of(entity_base* e, uint32_t index, matrix4x4* out) {
  const conglomerate* c = as_conglomerate(e);
  // Member indices are signed 16-bit values, so larger numbers, such as 0xFFFF for a negative
  // index, are refused before the lookup.
  if (c == nullptr || index > 0x7FFF) return false;
  const bone_record* bone = skeleton_bone(c->skeleton_of(), static_cast<int32_t>(index));
  if (bone == nullptr) return false;
  *out = c->bone_matrices.data[bone->matrix];
  return true;
}

}  // namespace

void conglomerate_actor_kind_answers(scene_entity_world_services& s) {
  s.conglomerate_flags = flags_of;
  s.clone_source = source_of;
  s.member_collision_changed = member_collision_changed;
  s.find_member_index = member_index_of;
  s.member_bone_matrix = bone_matrix_of;
}

// Applies the member's matrix first, then the clone's. This works because the source was made at
// identity: a member at (1, 0, 0) under an unrotated clone at (10, 0, 0) lands at (11, 0, 0). A
// missing matrix counts as identity.
void conglomerate_clone_member_transform(matrix4x4& out, const entity_base* member, const entity_base* clone) {
  matrix4x4 own, placed;
  if (member->world_po != nullptr) own = *member->world_po; else own.set_identity();
  if (clone->world_po != nullptr) placed = *clone->world_po; else placed.set_identity();
  matrix4x4_multiply(out, own, placed);
}
