/*
 * Lends pooled marker entities to the anchors of loaded collections and remembers which marker
 * serves which anchor. Creating a marker acquires a handle from the pool, resolves it, places the
 * marker at the anchor and stores it in the collection's table; destroying it undoes these steps.
 * The tables hold bare pointers into the pool's entities, so they are cleared whenever the pool is
 * deleted.
 */
#include "world/support/anchor_markers.h"

#include <new>
#include <unordered_map>
#include <vector>

#include "core/debug/debug.h"
#include "core/math/matrix4x4.h"
#include "entity/scene_entity_container.h"
#include "entity/handles/entity_handle.h"
#include "entity/handles/entity_id.h"
#include "entity/kinds/marker.h"
#include "entity/model/services/entity_world_services.h"
#include "entity/model/services/game_state.h"
#include "world/missions/parked_entity_pool.h"
#include "world/objects/city_shape/anchor_collection.h"

namespace {

parked_entity_pool* g_anchor_pool = nullptr;
// A dry pool is reported once, not once per anchor of a district.
bool g_dry_pool_reported = false;

// The collection's image is fixed by its pack, so its markers are kept
// beside it, one slot per anchor, for as long as any is out.
std::unordered_map<const anchor_collection*, std::vector<anchor_marker*>>& marker_tables() {
  static std::unordered_map<const anchor_collection*, std::vector<anchor_marker*>> tables;
  return tables;
}

// Checks the entity's kind before the cast, so handle 0, a handle that resolves to nothing and an
// entity of another kind all give null.
anchor_marker* marker_of_handle(uint32_t handle) {
  keld_base* k = handle != 0 ? entity_from_handle(handle) : nullptr;
  return k != nullptr && k->is_anchor_marker() ? static_cast<anchor_marker*>(k) : nullptr;
}

entity_base* make_pooled_marker(uint32_t, uint32_t) { return anchor_pool_factory(); }

}  // namespace

parked_entity_pool* anchor_pool() { return g_anchor_pool; }

anchor_marker* anchor_pool_factory() {
  anchor_marker* m = make_runtime_anchor_marker();
  if (m == nullptr) return nullptr;
  // Without a world list the marker is still returned, only not filed.
  if (world_entity_list* list = g_game_state.world_entities) list->add_entity(nullptr, m);
  return m;
}

void anchor_pool_create() {
  // Destroying first also clears the marker tables, so no slot keeps pointing at a marker of the
  // old pool.
  anchor_pool_destroy();
  g_dry_pool_reported = false;
  g_anchor_pool = new (std::nothrow) parked_entity_pool();
  if (g_anchor_pool == nullptr) {
    debug_printf("anchor_pool_create: no room for the anchor entity pool\n");
    return;
  }
  g_anchor_pool->init("", anchor_pool_initial_count, anchor_pool_grow_count, nullptr, nullptr, nullptr,
                      make_pooled_marker);
}

void anchor_pool_destroy() {
  // Slots are filled only from a pool, so without one there is no marker for the tables to forget.
  if (g_anchor_pool == nullptr) return;
  // Markers still out belong to the pool's entities, which go with it.
  marker_tables().clear();
  delete g_anchor_pool;
  g_anchor_pool = nullptr;
}

void anchor_marker_create(anchor_collection* c, uint32_t i, region* r) {
  if (c == nullptr || i >= c->anchor_count()) return;
  std::vector<anchor_marker*>& table = marker_tables()[c];
  // Grows the table to one slot per anchor, the new ones null: a collection of 3 anchors gets
  // slots 0 to 2 on its first call.
  if (table.size() < c->anchor_count()) table.resize(c->anchor_count(), nullptr);
  if (table[i] != nullptr) return;
  int32_t block = -1, index = -1;
  const uint32_t handle = g_anchor_pool != nullptr ? g_anchor_pool->acquire(&block, &index) : 0;
  anchor_marker* m = marker_of_handle(handle);
  if (m == nullptr) {
    // The slot stays empty: the anchor is simply not offered this time.
    if (!g_dry_pool_reported) {
      g_dry_pool_reported = true;
      debug_printf("anchor_marker_create: no anchor marker to take (%s) for anchor %u of collection 0x%08x\n",
                   g_anchor_pool == nullptr ? "no anchor pool" : "the anchor pool is dry", i, c->name);
    }
    // The handle was acquired but is no anchor marker; its place goes back so the pool does not
    // lose it.
    if (handle != 0) g_anchor_pool->release(block, index);
    return;
  }
  // The pool takes back a block and index, not a handle, so the marker carries both until
  // anchor_marker_destroy reads them.
  m->anchor_words[0] = static_cast<uint32_t>(block);
  m->anchor_words[1] = static_cast<uint32_t>(index);
  matrix4x4 po;
  po.set_identity();
  const vector3d& at = *c->anchor(i);
  // Row 3 of the matrix holds the position; the other rows keep the identity axes.
  po.m[3][0] = at.x;
  po.m[3][1] = at.y;
  po.m[3][2] = at.z;
  m->set_rel_po(po);
  m->flags |= anchor_marker_placed_flag;
  if (r != nullptr) entity_regions().region_add_entity(r, m);
  table[i] = m;
}

void anchor_marker_destroy(anchor_collection* c, uint32_t i) {
  auto& tables = marker_tables();
  auto it = tables.find(c);
  if (it == tables.end() || i >= it->second.size() || it->second[i] == nullptr) return;
  anchor_marker* m = it->second[i];
  it->second[i] = nullptr;
  // Leaves its regions before the release, so the pool cannot hand out a marker still filed in an
  // old district.
  m->remove_from_all_regions(true);
  m->flags &= ~anchor_marker_placed_flag;
  if (g_anchor_pool != nullptr)
    g_anchor_pool->release(static_cast<int32_t>(m->anchor_words[0]), static_cast<int32_t>(m->anchor_words[1]));
  // The table goes with its last marker. With slots 0 and 1 filled, destroying 0 keeps it and
  // destroying 1 then erases it.
  bool any = false;
  for (anchor_marker* left : it->second) any = any || left != nullptr;
  if (!any) tables.erase(it);
}

anchor_marker* anchor_marker_of(const anchor_collection* c, uint32_t i) {
  // Looks up with find, since indexing the map would add an empty table for a collection that has
  // none.
  auto& tables = marker_tables();
  auto it = tables.find(c);
  return it != tables.end() && i < it->second.size() ? it->second[i] : nullptr;
}

uint32_t anchor_marker_count(const anchor_collection* c) {
  auto& tables = marker_tables();
  auto it = tables.find(c);
  uint32_t n = 0;
  if (it != tables.end())
    for (anchor_marker* m : it->second) n += m != nullptr ? 1u : 0u;
  return n;
}
