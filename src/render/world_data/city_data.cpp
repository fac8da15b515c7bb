/*
 * Loads, finishes and releases the city's resource objects, which are used in place in the loaded
 * block. For each type unmash reads the variable-length parts, post_unmash then zeroes the name,
 * sets run-time fields and resolves references, and release_members gives up what the object
 * holds. The order of the calls in an unmash is the order of the data in the stream, so moving one
 * misreads what follows. Environment boxes and cosmetic environments are also bound by name, in
 * whichever resource context is current at the call.
 */
#include "render/world_data/city_data.h"

#include "core/debug/debug.h"
#include "resources/resource_key.h"
#include "resources/mash/mash_info.h"
#include "resources/packs/resource_context.h"

void Meshmap::unmash(mash_info& info, void* owner, uint32_t section) {
  for (auto& slot : slots) unmash_record_vector(slot.meshes, info, section);
}

void Meshmap::post_unmash() {
  name = 0;
  for (auto& slot : slots) resolve_references(slot.meshes, world_mesh_type);
}

void Meshmap::release_members() {
  for (auto& slot : slots) release_record_vector(slot.meshes);
}

void CityLODs::unmash(mash_info& info, void* owner, uint32_t section) {
  unmash_record_vector(records, info, section, 4, [&](city_lod_record& r) { r.name.unmash(info, &r, section); });
}

void CityLODs::post_unmash() {
  name = 0;
  for (uint32_t i = 0; i < records.count; ++i) {
    city_lod_record* r = records.data[i];
    if (r == nullptr) continue;
    r->name.count_instance();
    r->mesh.resolve(world_mesh_type);
  }
}

void CityLODs::release_members() {
  // Ends the string's life by hand; the record's storage is left to release_record_vector.
  release_record_vector(records, [](city_lod_record& r) { r.name.~mString(); });
}

void QNDecalMaterial::unmash(mash_info& info, void* owner, uint32_t section) {
  materials.unmash_count(info, this, section);
  materials.unmash(info, this, section);
}

void QNDecalMaterial::post_unmash() {
  name = 0;
  materials.post_unmash_elements();
}

void QNDecalMaterial::release_members() { materials.clear(); }

void AllBuildings::unmash(mash_info& info, void* owner, uint32_t section) {
  // The names come before the words in the stream.
  names.unmash_count(info, this, section);
  names.unmash(info, this, section);
  unmash_vector(words, info, this, section);
}

void AllBuildings::post_unmash() {
  name = 0;
  for (uint32_t i = 0; i < names.count; ++i)
    if (names.data[i] != nullptr) names.data[i]->count_instance();
}

void AllBuildings::release_members() {
  names.clear();
  words.release();
}

void environment_box_set::unmash(mash_info& info, void* owner, uint32_t section) {
  // The tree's parts lie first in the stream, then the boxes.
  embedded_subdivision_tree_unmash(collision, info, section, "environment box set");
  unmash_record_vector(boxes, info, section);
}

void environment_box_set::post_unmash() {
  name = 0;
  embedded_subdivision_tree_post_load(collision);
  for (uint32_t i = 0; i < boxes.count; ++i)
    if (environment_box* b = boxes.data[i]) {
      // Cleared before bind, which leaves environment alone when a box names none or the lookup
      // fails; the value from the file would otherwise survive as a pointer.
      b->environment = nullptr;
      b->leaf = nullptr;
    }
  // Bound at once in the set's own resource context, so a loaded set finds
  // its boxes; the district binds it again to its region.
  bind(nullptr);
}

void environment_box_set::bind(void* owner_region) {
  owner = owner_region;
  const uint32_t leaves = subdivision_leaf_count(collision);
  // With 5 boxes and 3 leaves this reports boxes 3 and 4, yet the loop below still looks up their
  // environments.
  if (boxes.count > leaves)
    debug_printf("environment box set: %u boxes but %u tree leaves; boxes past the leaves are never found\n",
                 boxes.count, leaves);
  for (uint32_t i = 0; i < boxes.count; ++i) {
    environment_box* b = boxes.data[i];
    if (b == nullptr) continue;
    // Box and leaf are paired by index, so a null box leaves its leaf unbound without shifting the
    // later pairs.
    b->leaf = subdivision_leaf_bind(collision, i, b);
    if (b->environment_name == 0) continue;
    // A failed lookup keeps the pointer from an earlier bind, so binding again in a context
    // without that environment does not lose it. A successful one overwrites whatever the box
    // held.
    if (auto* e = static_cast<Environment*>(
            resource_find(resource_key(b->environment_name, world_environment_type), nullptr, nullptr)))
      b->environment = e;
  }
}

environment_box* environment_box_set::find_box(uint32_t name_hash) const {
  for (uint32_t i = 0; i < boxes.count; ++i)
    if (boxes.data[i] != nullptr && boxes.data[i]->name == name_hash) return boxes.data[i];
  return nullptr;
}

void environment_box_set::release_members() {
  release_record_vector(boxes);
  embedded_subdivision_tree_release(collision);
  // The region is only referred to, so the pointer is dropped and nothing is freed.
  owner = nullptr;
}

void cosmetic_environments_set::unmash(mash_info& info, void* owner, uint32_t section) {
  unmash_vector(environment_names, info, this, section);
  // Nulled as early as this because release_members deletes the pointer, and the file's bytes
  // there never came from new.
  resolved = nullptr;
}

void cosmetic_environments_set::post_unmash() {
  name = 0;
  resolved = nullptr;
}

void cosmetic_environments_set::release_members() {
  delete resolved;
  resolved = nullptr;
  environment_names.release();
}

void cosmetic_environments_set::resolve(uint32_t environment_count) {
  auto* list = new std::vector<Environment*>();
  list->reserve(environment_names.count);
  for (uint32_t i = 0; i < environment_names.count; ++i) {
    uint32_t hash = environment_names.data[i];
    Environment* found = nullptr;
    if (hash != 0)
      found = static_cast<Environment*>(resource_find(resource_key(hash, world_environment_type), nullptr, nullptr));
    // A zero hash or a failed lookup still adds a null, so entry i keeps matching name i.
    list->push_back(found);
  }
  // Three names and a count of 5 give two trailing nulls; a count of 2 drops the third entry.
  list->resize(environment_count, nullptr);
  // The old list goes only after the new one is complete. Pointers to the old list are invalid
  // from here on.
  delete resolved;
  resolved = list;
}

void gb_map::unmash(mash_info& info, void* owner, uint32_t section) {
  unmash_vector(points, info, this, section);
  unmash_record_vector(segments, info, section, 4, [&](road_segment& r) {
    // The two lane lists lie right behind their record, with no presence byte.
    r.lists = reinterpret_cast<mash_vector<uint16_t>*>(info.take(section, 4, 2 * sizeof(mash_vector<uint16_t>)));
    if (r.lists == nullptr) return;
    unmash_vector(r.lists[0], info, &r, section);
    unmash_vector(r.lists[1], info, &r, section);
  });
  unmash_record_vector(nodes, info, section);
  uv_paths.unmash_count(info, this, section);
  uv_paths.unmash(info, this, section);
  unmash_record_vector(intersections, info, section, 4,
                       [&](road_intersection& r) { unmash_vector(r.segments, info, &r, section); });
  unmash_record_vector(profiles, info, section);
}

void gb_map::post_unmash() {
  name = 0;
  for (uint32_t i = 0; i < segments.count; ++i) {
    road_segment* r = segments.data[i];
    if (r == nullptr) continue;
    // These fields belong to run-time code, so whatever the file held in them is discarded.
    r->sidewalk_cache = nullptr;
    r->value40 = 0.0f;
    r->fake_ped_count = 0;
  }
  for (uint32_t i = 0; i < nodes.count; ++i) {
    road_node* r = nodes.data[i];
    if (r == nullptr) continue;
    r->state = nullptr;
    r->value16 = 0.0f;
  }
  for (float& b : bounds) b = 3.4028235e38f;
}

void gb_map::release_members() {
  points.release();
  release_record_vector(segments, [this](road_segment& r) {
    if (r.lists == nullptr) return;
    // Lanes appended at run time moved a list to the heap; release frees
    // only such storage. A record of the file keeps its list pair in the
    // block; one made at run time owns it.
    r.lists[0].release();
    r.lists[1].release();
    if (!record_lies_in_place(segments, &r)) mash_heap_free(r.lists);
    // Makes a second release stop at the null check above.
    r.lists = nullptr;
  });
  release_record_vector(nodes);
  uv_paths.clear();
  release_record_vector(intersections, [](road_intersection& r) { r.segments.release(); });
  release_record_vector(profiles);
}
