/*
 * Turns loaded vehicle model data into something the game can spawn from. Unmashing fixes up the
 * depot's nested vectors, after which each model is tied to an instancing record shared by all
 * models with the same mesh; releasing the depot gives those shares back. Session start publishes
 * the depot through a global and copies its physics set-ups into the vehicles' table.
 * create_vehicle reads that global, so it returns 0 outside a session.
 */
#include "ai/traffic/vehicle_model_depot.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "ai/framework/ai_world_services.h"
#include "core/debug/debug.h"
#include "core/strings/string_hash.h"
#include "crt/crt.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity_base.h"
#include "interfaces/vehicle/vehicle_body.h"
#include "render/ngl/dictionaries/ngl_resources.h"
#include "render/shaders/lod_mesh_instancing_record.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/resource_context.h"
#include "resources/packs/partitions/resource_partition.h"

vehicle_model_depot* g_vehicle_model_depot = nullptr;
static vehicle_model_depot_tally g_depot_tally = {0, 0};

namespace {

// The meshes' partition, whose context the mesh lookups run in.
constexpr uint32_t mesh_partition = 6;
constexpr uint32_t find_rounds = 5;

// Owns its record. The users are the models pointing at it, and the record is deleted when the
// last one lets go.
struct instancing_entry {
  nglMesh* mesh;
  uint32_t users;
  lod_mesh_instancing_record* record;
};

// Shared by every loaded depot; outlives each.
std::vector<instancing_entry>& instancing_cache() {
  static std::vector<instancing_entry> cache;
  return cache;
}

}  // namespace

// Weighted random choice. With weights 1 and 3 the total is 4: r = 0 picks the first member, r = 1
// to 3 the second. The strict comparison means a weight of 0 is never picked. Returns 0 for a zero
// total or when the weights add up to less than r needs.
uint32_t vehicle_model_group::pick() const {
  if (total_weight == 0) return 0;
  const uint32_t r = static_cast<uint32_t>(rand()) % total_weight;
  uint32_t sum = 0;
  const uint32_t n = members.count < weights.count ? members.count : weights.count;
  for (uint32_t i = 0; i < n; ++i) {
    sum += weights.data[i];
    if (sum > r) return members.data[i];
  }
  return 0;
}

// The name may be a model's or a group's, and a model wins if both match. A group's pick is looked
// up again and may itself be a group. The round limit ends groups that lead back to each other: a
// group still found in the fifth round gives null. Asking for a group twice can give different
// models.
vehicle_model* vehicle_model_depot::find(uint32_t name_hash) const {
  uint32_t wanted = name_hash;
  for (uint32_t round = 1; round <= find_rounds; ++round) {
    for (uint32_t i = 0; i < models.count; ++i)
      if (models.data[i] != nullptr && models.data[i]->name == wanted) return models.data[i];
    const vehicle_model_group* group = nullptr;
    for (uint32_t i = 0; i < groups.count && group == nullptr; ++i)
      if (groups.data[i] != nullptr && groups.data[i]->name == wanted) group = groups.data[i];
    if (group == nullptr) return nullptr;
    wanted = group->pick();
    if (round == find_rounds) return nullptr;
  }
  return nullptr;
}

// Nested vectors are read in the order they were packed, so the order of these calls is part of
// the data format.
void vehicle_model_depot::unmash(mash_info& info, void* owner, uint32_t section) {
  unmash_record_vector(physics, info, section, 4, [&](vehicle_physics_setup& p) {
    unmash_record_vector(p.wheels, info, section);
    unmash_vector(p.values24, info, &p, section);
    unmash_vector(p.values40, info, &p, section);
  });
  unmash_record_vector(models, info, section, 4,
                       [&](vehicle_model& m) { unmash_vector(m.values24, info, &m, section); });
  unmash_record_vector(groups, info, section, 4, [&](vehicle_model_group& g) {
    unmash_vector(g.members, info, &g, section);
    unmash_vector(g.weights, info, &g, section);
  });
}

// Stops at the first group whose members and weights differ in number, since pick pairs them by
// index. Null groups are skipped.
bool vehicle_model_depot::check_loaded(char* why, uint32_t why_size) const {
  for (uint32_t i = 0; i < groups.count; ++i) {
    const vehicle_model_group* g = groups.data[i];
    if (g != nullptr && g->members.count != g->weights.count) {
      snprintf(why, why_size, "vehicle_model_depot: group %u has %u members but %u weights", i, g->members.count,
               g->weights.count);
      return false;
    }
  }
  return true;
}

void vehicle_model_depot::post_unmash() {
  name = 0;
  for (uint32_t i = 0; i < models.count; ++i)
    if (models.data[i] != nullptr) {
      // The loaded word is not a live pointer and must not be taken for a share in a record.
      models.data[i]->instancing = nullptr;
      vehicle_model_resolve_lod_mesh(models.data[i]);
    }
}

void vehicle_model_depot::release_members() {
  // Only the depot in use clears the global; releasing another one leaves it alone.
  if (g_vehicle_model_depot == this) g_vehicle_model_depot = nullptr;
  release_record_vector(physics, [](vehicle_physics_setup& p) {
    release_record_vector(p.wheels);
    p.values24.release();
    p.values40.release();
  });
  release_record_vector(models, [](vehicle_model& m) {
    // Must come before the model's memory goes, because it reads which record the model shares.
    vehicle_model_release_lod_mesh(&m);
    m.values24.release();
  });
  release_record_vector(groups, [](vehicle_model_group& g) {
    g.members.release();
    g.weights.release();
  });
}

void install_vehicle_model_depot_resource_handler() {
  resource_handler_table_set(vehicle_model_depot_resource_type,
                             &make_resource_handler<mashable_resource_handler<vehicle_model_depot>>);
}

// Two models with one mesh get one record with 2 users. The model must not already hold a share,
// as the old pointer is overwritten without being released. An unknown mesh leaves it null.
void vehicle_model_resolve_lod_mesh(vehicle_model* model) {
  if (model == nullptr) return;
  worldly_pack_slot* slot = resource_partition_first_slot(mesh_partition);
  // Both resource locks for the lookup, in the meshes' context when their
  // partition has a slot.
  resource_context_scope scope(slot);
  nglMesh* mesh = nglGetMesh(model->lod_mesh);
  model->instancing = nullptr;
  if (mesh == nullptr) return;
  for (instancing_entry& e : instancing_cache())
    if (e.mesh == mesh) {
      ++e.users;
      model->instancing = e.record;
      return;
    }
  auto* record = new lod_mesh_instancing_record(mesh);
  instancing_cache().push_back({mesh, 1, record});
  model->instancing = record;
}

void vehicle_model_release_lod_mesh(vehicle_model* model) {
  // A null record makes a second release of the same model harmless to the count.
  if (model == nullptr || model->instancing == nullptr) return;
  std::vector<instancing_entry>& cache = instancing_cache();
  for (size_t i = 0; i < cache.size(); ++i) {
    if (cache[i].record != model->instancing) continue;
    if (--cache[i].users == 0) {
      delete cache[i].record;
      cache.erase(cache.begin() + static_cast<std::ptrdiff_t>(i));
    }
    break;
  }
  model->instancing = nullptr;
}

uint32_t vehicle_instancing_cache_size() { return static_cast<uint32_t>(instancing_cache().size()); }

uint32_t vehicle_instancing_users(const lod_mesh_instancing_record* record) {
  for (const instancing_entry& e : instancing_cache())
    if (e.record == record) return e.users;
  return 0;
}

namespace {

static_assert(sizeof(vehicle_wheel_description) == 40, "a wheel record's ten words");

// The depot's physics set-ups are the vehicles' physics descriptions: a
// vehicle names its set-up by index. Each wheel record is a wheel
// description word for word, the first word array the name hashes of the
// wheel members in the same order; word 16 of the set-up goes to every wheel and
// the first value of its second array to the wheel controller.
void take_physics_descriptions(const vehicle_model_depot* depot) {
  std::vector<vehicle_physics_description>& table = vehicle_physics_descriptions();
  table.clear();
  if (depot == nullptr) return;
  for (uint32_t i = 0; i < depot->physics.count; ++i) {
    const vehicle_physics_setup* p = depot->physics.data[i];
    // A null set-up still adds an empty row, because vehicles name their set-up by index and later
    // rows must not shift.
    vehicle_physics_description row{};
    if (p != nullptr) {
      for (uint32_t k = 0; k < p->wheels.count; ++k) {
        // A missing wheel likewise stays as a zeroed entry, keeping the wheels in step with the
        // member names.
        vehicle_wheel_description w{};
        if (p->wheels.data[k] != nullptr) std::memcpy(&w, p->wheels.data[k]->bytes, sizeof w);
        row.wheels.push_back(w);
      }
      // The first word array names the members the vehicle rides on.
      row.members.assign(p->values24.data, p->values24.data + p->values24.count);
      // Word 16 starts at byte 64, which is 8 bytes into the block that starts at byte 56. The
      // bits are copied unconverted.
      std::memcpy(&row.wheel_value, p->plain56 + 8, sizeof row.wheel_value);
      if (p->values40.count > 0) std::memcpy(&row.controller_value, &p->values40.data[0], sizeof row.controller_value);
      // TODO(physics): the body value comes from the vehicle's own
      // description record, which the set-up does not hold.
    }
    table.push_back(row);
  }
}

}  // namespace

// The depot must already be loaded. If it is not, the physics table is emptied and the tally is 0,
// so nothing from an earlier session remains.
vehicle_model_depot* vehicle_model_depot_session_start() {
  g_vehicle_model_depot = static_cast<vehicle_model_depot*>(
      resource_find(resource_key(compute_string_hash("vehicles"), vehicle_model_depot_resource_type), nullptr, nullptr));
  if (g_vehicle_model_depot == nullptr) debug_printf("vehicle_model_depot: no \"vehicles\" depot is loaded\n");
  take_physics_descriptions(g_vehicle_model_depot);
  g_depot_tally = g_vehicle_model_depot != nullptr
                      ? vehicle_model_depot_tally{g_vehicle_model_depot->models.count, g_vehicle_model_depot->groups.count}
                      : vehicle_model_depot_tally{0, 0};
  return g_vehicle_model_depot;
}

// Counts taken at the last session start; ending the session does not clear them.
vehicle_model_depot_tally vehicle_model_depot_tally_get() { return g_depot_tally; }

// Only forgets the depot, which is released elsewhere. The physics rows are copies, so they have
// to be cleared separately.
void vehicle_model_depot_session_end() {
  g_vehicle_model_depot = nullptr;
  take_physics_descriptions(nullptr);
}

uint32_t create_vehicle(uint32_t model_name) {
  if (g_vehicle_model_depot == nullptr) return 0;
  const vehicle_model* model = g_vehicle_model_depot->find(model_name);
  if (model == nullptr) return 0;
  // Looked up each time: the registry's families go with its reset.
  entity_id_family* family = entity_id_family_find_or_add(mString("vehicle_"));
  uint32_t id = 0;
  entity_id_family_next_id(&id, family, "");
  entity_base* e = ai_world().create_entity(model->entity, id);
  if (e == nullptr) return 0;
  // Uses the found model's own name, since the requested one may have been a group's.
  ai_world().set_model(e, model->name);
  return e->handle;
}
