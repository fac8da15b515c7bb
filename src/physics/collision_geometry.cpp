/*
 * Sets up the shapes, binds their data and turns them into snapshot nodes for queries. A capsule
 * is sized from its owner, while a mesh or hull looks up a block by key, checks it and keeps a
 * pointer to it only if the check passes. Until then that pointer is null and the bounds come from
 * the base class. Clones of meshes and hulls share the bound block; a cloned capsule is sized
 * afresh from its new owner. Snapshots take elements and nodes from pools, and the caller owns the
 * returned list.
 */
#include "physics/collision_geometry.h"

#include <cmath>
#include <cstring>

#include "common/call_log.h"
#include "core/base/stub_log.h"
#include "core/debug/debug.h"
#include "core/memory/heap.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"
#include "physics/collision/entities/collision_pools.h"
#include "physics/collision/static_world/mesh_collision.h"
#include "physics/collision/static_world/mesh_math.h"
#include "physics/collision/subdivision/snapshot_nodes.h"
#include "physics/collision/static_world/static_collision_data.h"
#include "resources/apk/apk_lookup.h"
#include "resources/packs/resource_context.h"

using namespace mesh_math;

void collision_geometry_init() { platform::call_log_record("engine", "collision_geometry_init"); }
void collision_geometry_term() { platform::call_log_record("engine", "collision_geometry_term"); }

void bind_collision_geometry_mash_classes() {
  mash_bind_class<cg_mesh>();
  mash_bind_class<cg_convex_hull>();
  mash_bind_class<collision_capsule>();
}

// ---- base ----

void collision_geometry::post_unmash() { dirty = 0; }

// The cast to actor is valid only after is_actor, so any other kind of owner answers 0.
float collision_geometry::get_owner_collision_radius() const {
  if (owner == nullptr || !owner->is_actor()) return 0.0f;
  return static_cast<actor*>(owner)->get_collision_radius();
}

vector3d collision_geometry::get_owner_position() const {
  vector3d p(0, 0, 0);
  if (owner != nullptr) owner->get_abs_position(p);
  return p;
}

// The base constructor leaves its fields unset, so the derived constructors call this first. It
// overwrites geometry_flags as a whole; a flag added before the call would be lost.
void collision_geometry::set_runtime_fields(entity_base* owner_entity) {
  owner = owner_entity;
  transform_marked = 0;
  dirty = 1;
  pad_10[0] = pad_10[1] = 0;
  geometry_flags = collision_capsule_initial_flags;
}

// Null is the empty list, so a shape without snapshots of its own adds nothing to a query.
primitive2_list_t* collision_geometry::create_snapshots(const vector3d&, float, matrix4x4&, uint16_t) const {
  return nullptr;
}

// ---- capsule ----

void collision_capsule_setup(collision_capsule* capsule) {
  frame_trace("collision_capsule_setup");
  // A first guess from the owner's bounds, standing up from the centre,
  // until the capsule updater fits it to the skeleton: its collision sphere
  // when it has collision geometry already, else its visual sphere.
  float h = 0.0f;
  // Without a usable owner the origin and h = 0 stay in force, and the capsule shrinks to a point.
  vector3d base(0, 0, 0);
  entity_base* o = capsule->owner;
  if (o != nullptr && o->is_actor() && o->get_colgeom() != nullptr) {
    actor* a = static_cast<actor*>(o);
    // A negative radius would put end_b below end_a; the absolute value keeps the capsule upright.
    h = std::fabs(a->get_collision_radius());
    a->get_collision_centre(base);
  } else if (o != nullptr && o->is_entity()) {
    entity* e = static_cast<entity*>(o);
    e->get_visual_centre(base);
    h = std::fabs(e->get_visual_radius());
  }
  // For h = 2 about a centre at y = 1, end_a lies at y = 1.25, end_b at y = 2.25 and the radius is
  // 0.5.
  capsule->end_a = vector3d(base.x, base.y + h * 0.125f, base.z);
  capsule->end_b = vector3d(base.x, capsule->end_a.y + h * 0.5f, base.z);
  capsule->radius = std::fabs(h * 0.25f);
}

// The order matters: the set-up reads the owner stored by set_runtime_fields, and the clone flag
// is added after that call has written the initial flags.
collision_capsule::collision_capsule(entity_base* owner_entity) {
  set_runtime_fields(owner_entity);
  collision_capsule_setup(this);
  geometry_flags |= collision_capsule_clone_flag;
}

collision_capsule* collision_capsule::clone(entity_base* new_owner) const {
  // The constructor sizes the copy from new_owner, so the end points and radius of this capsule,
  // including those given to set_shape, are not carried over.
  auto* copy = new collision_capsule(new_owner);
  // The constructor leaves 18 | 0x80000 = 0x80012. If this capsule lacks the clone flag, the copy
  // ends with 0x12; the other bits are never taken from this capsule.
  copy->geometry_flags = (copy->geometry_flags & ~collision_capsule_clone_flag) |
                         (geometry_flags & collision_capsule_clone_flag);
  return copy;
}

// Uses the order in which capsule_to_world writes its seven floats, but here the values are in the
// owner's frame.
void collision_capsule::set_shape(const float shape[7]) {
  end_a = vector3d(shape[0], shape[1], shape[2]);
  end_b = vector3d(shape[3], shape[4], shape[5]);
  radius = shape[6];
}

vector3d collision_capsule::get_centre() const {
  return vector3d((end_a.x + end_b.x) * 0.5f, (end_a.y + end_b.y) * 0.5f, (end_a.z + end_b.z) * 0.5f);
}

// Half the distance between the ends reaches an end point and the radius covers its cap: ends 2
// apart with radius 0.5 give 1.5.
float collision_capsule::get_radius() const {
  const vector3d d(end_b.x - end_a.x, end_b.y - end_a.y, end_b.z - end_a.z);
  return d.length() * 0.5f + radius;
}

void capsule_to_world(float out[7], const collision_capsule& c, matrix4x4& m) {
  m.m[0][3] = m.m[1][3] = m.m[2][3] = 0.0f;
  m.m[3][3] = 1.0f;
  const vector3d a = mesh_math::transform(m, c.end_a), b = mesh_math::transform(m, c.end_b);
  out[0] = a.x;
  out[1] = a.y;
  out[2] = a.z;
  out[3] = b.x;
  out[4] = b.y;
  out[5] = b.z;
  // The radius is copied unscaled, so m should hold only rotation and translation; a scale would
  // move the ends without changing the thickness.
  out[6] = c.radius;
}

primitive2_list_t* collision_capsule::create_snapshots(const vector3d&, float, matrix4x4& transform,
                                                       uint16_t flags) const {
  float shape[7];
  // Changes the caller's matrix too, since capsule_to_world resets its fourth column in place. The
  // query sphere is ignored: a capsule gives one snapshot wherever the sphere lies.
  capsule_to_world(shape, *this, transform);
  primitive2_list_t* element = primitive2_list_alloc();
  if (element == nullptr) return nullptr;
  auto* node = capsule_snapshot_alloc();
  if (node == nullptr) {
    // A list element without a node helps nobody: it goes back.
    primitive2_list_free(element);
    return nullptr;
  }
  capsule_snapshot_init(node, shape, flags);
  element->next = nullptr;
  element->node = node;
  element->zero = 0;
  return element;
}

// ---- mesh ----

namespace {

// Compares by subtraction so that offset + bytes is never formed. The first test keeps size -
// offset from going below zero. With size 200 and offset 196, 8 bytes fail because only 4 are
// left.
bool inside(uint64_t offset, uint64_t bytes, uint64_t size) { return offset <= size && bytes <= size - offset; }

// An array of the block lies after its header: the fix-up writes the tree's
// pointers into the header, which an array read through it would see.
bool past_header(uint64_t offset, uint64_t bytes) { return bytes == 0 || offset >= sizeof(collision_mesh_block); }

// The context points to the leaf count. Tree references are compared with it directly because the
// leaf base is 0, which makes them plain leaf numbers.
bool accepts_leaf_number(const void* context, uint64_t reference) {
  return reference < *static_cast<const uint32_t*>(context);
}

}  // namespace

bool collision_mesh_block_check(const collision_mesh_block* block, uint32_t size, const char** why) {
  const char* unused;
  // Refers to the caller's pointer or to a local that is thrown away, so each failing branch can
  // store its reason without a null test; the comma operator then makes the returned value false.
  const char*& reason = why != nullptr ? *why : unused;
  // Has to come first, as every later test reads header fields.
  if (size < sizeof(collision_mesh_block)) return reason = "it is shorter than its header", false;
  const uint32_t vertices = block->vertex_count, leaves = block->leaf_count;
  // Element sizes are 12 bytes per vertex, 8 per leaf, 24 per leaf box and one byte per patch
  // material. For boxes and materials an offset of 0 means that the array is absent, so it is not
  // held against the header.
  if (!past_header(block->vertex_offset, 12ull * vertices) || !past_header(block->leaf_offset, 8ull * leaves) ||
      (block->leaf_box_offset != 0 && !past_header(block->leaf_box_offset, 24ull * leaves)) ||
      (block->patch_material_offset != 0 && !past_header(block->patch_material_offset, leaves)))
    return reason = "an array overlaps its header", false;
  if (!inside(block->vertex_offset, 12ull * vertices, size) || block->vertex_offset % 4 != 0)
    return reason = "its vertex array lies outside", false;
  if (!inside(block->leaf_offset, 8ull * leaves, size) || block->leaf_offset % 2 != 0)
    return reason = "its leaf array lies outside", false;
  const bool has_tree = block->tree.tree_size != 0;
  // Leaves are found through the tree or through their boxes. With neither, a block is accepted
  // only if it has no leaves.
  if (block->leaf_box_offset == 0) {
    if (!has_tree && leaves != 0) return reason = "it has neither a tree nor leaf boxes", false;
  } else if (!inside(block->leaf_box_offset, 24ull * leaves, size) || block->leaf_box_offset % 4 != 0) {
    return reason = "its leaf boxes lie outside", false;
  }
  if (block->patch_material_offset != 0 && !inside(block->patch_material_offset, leaves, size))
    return reason = "its patch materials lie outside", false;
  // The index array holds every run the leaves name.
  uint64_t index_end = 0;
  // The header stores no length for the index array, so the leaves determine it. A triangle run at
  // 6 of 3 entries and a hull run at 9 of 4 entries end at 9 and 13, so 13 entries, or 26 bytes,
  // must be there.
  for (uint32_t i = 0; i < leaves; ++i) {
    collision_mesh_leaf leaf;
    std::memcpy(&leaf, block->bytes() + block->leaf_offset + 8 * i, sizeof leaf);
    if (leaf.index_count % 3 != 0) return reason = "a leaf's triangle run is not whole triangles", false;
    index_end = std::max<uint64_t>(index_end, uint64_t{leaf.first_index} + leaf.index_count);
    index_end = std::max<uint64_t>(index_end, uint64_t{leaf.first_hull_vertex} + leaf.hull_vertex_count);
  }
  if (!inside(block->index_offset, 2 * index_end, size) || block->index_offset % 2 != 0)
    return reason = "a leaf's run lies outside its index array", false;
  if (!past_header(block->index_offset, 2 * index_end)) return reason = "an array overlaps its header", false;
  // Covers every entry up to the furthest run, including entries in gaps that no leaf names.
  for (uint64_t k = 0; k < index_end; ++k) {
    uint16_t v;
    std::memcpy(&v, block->bytes() + block->index_offset + 2 * k, 2);
    if (v >= vertices) return reason = "an index is not below the vertex count", false;
  }
  if (has_tree) {
    if (block->tree.tree_size < 0) return reason = "its tree size is negative", false;
    const uint32_t nodes = block->tree.node_array_offset;
    // The nodes follow the header (an offset of 0 would also read as "no
    // root" to the tree check).
    if (nodes < sizeof(collision_mesh_block)) return reason = "its node array overlaps its header", false;
    // Tests the address in memory, not just the offset, so the result also depends on where the
    // block was loaded.
    if ((reinterpret_cast<uintptr_t>(block) + nodes) % 16 != 0) return reason = "its node array is not 16-aligned", false;
    // Works on a copy whose root and node base are offsets from the block start. The tree can thus
    // be checked before it holds real addresses, and the block itself stays unchanged.
    subdivision_tree_header h = block->tree;
    h.root = nodes;
    h.node_base = nodes;
    h.leaf_base = 0;
    const subdivision_tree_leaf_check leaf_check{accepts_leaf_number, &leaves};
    const char* tree_why = nullptr;
    if (!subdivision_tree_check(block->bytes(), size, offsetof(collision_mesh_block, tree), h,
                                offsetof(collision_mesh_block, tree), &leaf_check, tree_why))
      return reason = tree_why, false;
  }
  return true;
}

void collision_mesh_block_fix_up(collision_mesh_block* block) {
  // Addresses are kept as 32-bit values in the tree header. The root is derived from
  // node_array_offset, which keeps its stored value.
  const uint32_t base = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block));
  block->tree.root = base + block->tree.node_array_offset;
  block->tree.node_base = block->tree.root;
  block->tree.leaf_base = 0;
  // Any magic is taken as a mesh block; the state byte marks the fix-up.
  block->magic[3] = cg_mesh_fixed_tag;
}

// Called once per leaf found by a walk. With 1024 numbers stored, the next call reports the
// overflow and stops the walk, and the numbers collected so far stay usable.
uint32_t query_primitives_visitor_t::visit(void* item) {
  if (count >= capacity) {
    if (!overflowed) debug_printf("query_primitives_visitor_t: more than %u leaves; the rest are skipped\n", capacity);
    overflowed = true;
    return visit_stop;
  }
  // With a leaf base of 0 the item is the leaf number itself in pointer form and must not be
  // dereferenced.
  leaves[count++] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(item));
  return visit_go_on;
}

cg_mesh::cg_mesh() : data_key(), mesh(nullptr) { set_runtime_fields(nullptr); }

cg_mesh::~cg_mesh() { release_data(); }

// Only a block with the heap tag is freed; a block in a pack is merely forgotten. Clearing the
// pointer leaves nothing to do for a second call, as when the destructor follows release_members.
void cg_mesh::release_data() {
  if (mesh != nullptr && mesh->magic[3] == cg_mesh_heap_tag) heap_free(mesh);
  mesh = nullptr;
}

void cg_mesh::post_unmash() {
  dirty = 0;
  // Must precede bind_data, which starts by releasing the old block and would read a tag through
  // whatever value the loaded field holds.
  mesh = nullptr;
  bind_data();
}

void cg_mesh::release_members() {
  release_data();
  collision_geometry::release_members();
}

cg_mesh* cg_mesh::clone(entity_base* new_owner) const {
  // The constructor marks the copy as made at run time and gives it the initial flags;
  // geometry_flags of this mesh are not carried over.
  auto* copy = new cg_mesh();
  copy->owner = new_owner;
  copy->transform_marked = transform_marked;
  copy->mesh = mesh;  // shared; the clone has no key and is never rebound
  return copy;
}

void cg_mesh::bind_data() {
  // The old block goes first, so every early return below leaves the mesh unbound instead of
  // pointing at earlier data.
  release_data();
  uint32_t size = 0;
  resource_pack_slot* slot = nullptr;
  auto* block = static_cast<collision_mesh_block*>(resource_find(data_key, &size, &slot));
  if (block == nullptr) return;
  // The state byte lies in the block, which all meshes with the same key share: the first to bind
  // checks it and fixes it up, and the later ones find the tag and only take the pointer.
  const char state = block->magic[3];
  if (state != cg_mesh_fixed_tag && state != cg_mesh_heap_tag) {
    // First binding: checked once, before the mark, so a bad block is
    // refused (and reported) by every mesh that names it and never walked.
    const char* why = nullptr;
    if (!collision_mesh_block_check(block, size, &why)) {
      debug_printf("cg_mesh: the %u-byte collision mesh block %08x is refused: %s\n", size, data_key.name, why);
      return;
    }
    collision_mesh_block_fix_up(block);
  }
  mesh = block;
}

vector3d cg_mesh::get_centre() const {
  if (mesh == nullptr) return collision_geometry::get_centre();
  return vector3d((mesh->box_min[0] + mesh->box_max[0]) * 0.5f, (mesh->box_min[1] + mesh->box_max[1]) * 0.5f,
                  (mesh->box_min[2] + mesh->box_max[2]) * 0.5f);
}

// For a box from (0, 0, 0) to (2, 4, 4) the diagonal is 6 and the radius 3, which reaches every
// corner from the centre.
float cg_mesh::get_radius() const {
  if (mesh == nullptr) return collision_geometry::get_radius();
  const vector3d diagonal(mesh->box_max[0] - mesh->box_min[0], mesh->box_max[1] - mesh->box_min[1],
                          mesh->box_max[2] - mesh->box_min[2]);
  return diagonal.length() * 0.5f;
}

primitive2_list_t* cg_mesh::create_snapshots(const vector3d& centre, float radius, matrix4x4& transform,
                                             uint16_t flags) const {
  if (mesh == nullptr) return nullptr;
  matrix4x4 inverse;
  // This inverse holds only for a transform of rotation and translation. That is also why the
  // radius can be used unchanged in the mesh frame below.
  matrix4x4_orthonormal_inverse(inverse, transform);
  const vector3d c = mesh_math::transform(inverse, centre);
  // The visitor carries room for 1024 leaf numbers, 4 KB, and is kept off the stack. The function
  // has no return between here and the delete.
  auto* leaves = new query_primitives_visitor_t;
  // The box around the sphere only narrows the choice of leaves; the exact test follows for each
  // triangle, in world space.
  cg_mesh_visit_leaves_in_box(vector3d(c.x - radius, c.y - radius, c.z - radius),
                              vector3d(c.x + radius, c.y + radius, c.z + radius), mesh, *leaves);
  primitive2_list_t* head = nullptr;
  for (uint32_t i = 0; i < leaves->count; ++i) {
    const uint32_t leaf = leaves->leaves[i];
    const collision_mesh_leaf& l = mesh->leaves()[leaf];
    // k is the position of a triangle's first entry in the index array, hence the step of 3. The
    // sum is formed in 32 bits, so a run that ends past 65535 does not wrap.
    for (uint32_t k = l.first_index; k < uint32_t{l.first_index} + l.index_count; k += 3) {
      if (!sphere_mesh_leaf_nearest(transform, centre, radius, this, leaf, k, nullptr)) continue;
      tri_snapshot* node = tri_snapshot_alloc();
      // When a pool has nothing to give, this triangle is left out and the loop goes on, so the
      // list can be shorter than the number of hits.
      if (node == nullptr) continue;
      primitive2_list_t* element = primitive2_list_alloc();
      if (element == nullptr) {
        // The node is not linked to anything yet; without this it would never return to its pool.
        tri_snapshot_free(node);
        continue;
      }
      tri_snapshot_init(node, flags, transform, this, leaf, k);
      element->next = head;
      element->node = node;
      element->zero = 0;
      head = element;
    }
  }
  delete leaves;
  return head;
}

// ---- convex hull ----

bool cg_convex_hull_data_check(const cg_convex_hull_data* hull, uint32_t size, const uint8_t* lo, const uint8_t* hi,
                               const char** why) {
  const char* unused;
  const char*& reason = why != nullptr ? *why : unused;
  // The size covers the header only. The arrays are reached by address and may lie elsewhere in
  // the section, so they are held against [lo, hi) instead.
  if (size < sizeof(cg_convex_hull_data)) return reason = "it is shorter than its header", false;
  if (hull->vertex_count == 0) return reason = "it has no vertex", false;
  auto array_inside = [&](const void* p, uint64_t bytes) {
    const auto* b = static_cast<const uint8_t*>(p);
    // The range tests come before hi - b so that the difference cannot be negative. They also
    // apply to an array of no elements: a hull with no faces still needs a face pointer inside the
    // range and 4-aligned.
    return b >= lo && b <= hi && bytes <= static_cast<uint64_t>(hi - b) && reinterpret_cast<uintptr_t>(b) % 4 == 0;
  };
  if (!array_inside(hull->vertices, 12ull * hull->vertex_count)) return reason = "its vertex array lies outside", false;
  if (!array_inside(hull->faces, 24ull * hull->face_count)) return reason = "its face array lies outside", false;
  for (uint32_t f = 0; f < hull->face_count; ++f)
    for (uint16_t v : hull->faces[f].vertex)
      if (v >= hull->vertex_count) return reason = "a face index is not below the vertex count", false;
  return true;
}

cg_convex_hull::cg_convex_hull() : data_key(), hull(nullptr) { set_runtime_fields(nullptr); }

void cg_convex_hull::post_unmash() {
  dirty = 0;
  // Unlike the mesh, the hull needs no clearing beforehand, because bind_data overwrites the
  // pointer without reading it.
  bind_data();
}

cg_convex_hull* cg_convex_hull::clone(entity_base* new_owner) const {
  auto* copy = new cg_convex_hull();
  copy->owner = new_owner;
  // The copy points at the same block, which no method of this class frees. Its key stays empty,
  // so binding it again would drop the hull unless that key finds one.
  copy->hull = hull;
  return copy;
}

void cg_convex_hull::bind_data() {
  // Cleared first, so a lookup that fails at any step leaves the hull unbound. Missing pieces
  // return silently; only a block that fails its check is reported.
  hull = nullptr;
  uint32_t size = 0;
  resource_pack_slot* slot = nullptr;
  auto* dir = static_cast<apk_directory*>(resource_find(data_key, &size, &slot));
  if (dir == nullptr) return;
  // The lookup goes from the key to a package directory, then to the section with the image tag
  // and the entry with the block tag, and these together give the address of the block.
  const int32_t section = apk_find_section_index(dir, cg_convex_hull_image_tag);
  if (section < 0) return;
  apk_entry* entry = apk_find_block_entries(dir, cg_convex_hull_block_tag);
  if (entry == nullptr) return;
  auto* block = reinterpret_cast<cg_convex_hull_data*>(
      apk_find_resource(entry, dir, cg_convex_hull_block_tag, static_cast<uint32_t>(section)));
  if (block == nullptr) return;
  const uint32_t bytes = apk_entry_size(entry, dir, static_cast<uint32_t>(section));
  const apk_section& s = dir->sections[section];
  const char* why = nullptr;
  // Runs at every binding, since a hull block carries no mark of an earlier check as a mesh block
  // does.
  if (!cg_convex_hull_data_check(block, bytes, s.data, s.data + s.size, &why)) {
    debug_printf("cg_convex_hull: the convex hull %08x is refused: %s\n", data_key.name, why);
    return;
  }
  hull = block;
}

vector3d cg_convex_hull::get_centre() const {
  // The sphere comes ready-made from the block, whereas a mesh works its own out from its box.
  return hull != nullptr ? hull->centre : collision_geometry::get_centre();
}

float cg_convex_hull::get_radius() const { return hull != nullptr ? hull->radius : collision_geometry::get_radius(); }

primitive2_list_t* cg_convex_hull::create_snapshots(const vector3d&, float, matrix4x4& transform,
                                                    uint16_t flags) const {
  // The query sphere is not consulted, so a hull gives at most one element, for the whole shape.
  // The element is taken before the node, and a failure of either pool yields the empty list.
  primitive2_list_t* element = primitive2_list_alloc();
  if (element == nullptr) return nullptr;
  hull_snapshot* node = convex_hull_snapshot_alloc();
  if (node == nullptr) {
    // As for capsules: an element without a node goes back.
    primitive2_list_free(element);
    return nullptr;
  }
  hull_snapshot_init(node, flags, transform, hull);
  element->next = nullptr;
  element->node = node;
  element->zero = 0;
  return element;
}
