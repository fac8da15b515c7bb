#pragma once
// The vehicle model depot: the catalogue of vehicle models that traffic,
// scripts and the vehicle code choose from. Each model names the entity a
// full vehicle is made from, the level-of-detail mesh that draws it as a
// light vehicle, its tint and physics data; a model group lets one name
// stand for a weighted random choice among models (groups may name groups).
// Resource type 28, mashed; the session keeps the one named "vehicles".

#include <cstddef>
#include <cstdint>

#include "core/base/service_table.h"
#include "render/world_data/world_data_members.h"
#include "resources/mash/mash_vector.h"
#include "resources/packs/pack_format.h"

struct lod_mesh_instancing_record;
class entity_base;

inline constexpr uint32_t vehicle_model_depot_resource_type = 28;

// A physics set-up, 72 bytes: the vehicle code reads it (by index).
struct vehicle_physics_setup {
  uint32_t plain0;
  mash_record_vector<plain_bytes<40>> wheels;  // 4: per-wheel records
  mash_vector<uint32_t> values24;              // 24
  mash_vector<uint32_t> values40;              // 40
  uint8_t plain56[16];
};
static_assert(sizeof(vehicle_physics_setup) == 72);
static_assert(offsetof(vehicle_physics_setup, wheels) == 4);
static_assert(offsetof(vehicle_physics_setup, values24) == 24);
static_assert(offsetof(vehicle_physics_setup, values40) == 40);

// A vehicle model, 60 bytes.
struct vehicle_model {
  uint32_t name;                // 0
  uint32_t entity;              // 4: the type-92 entity a full vehicle is made from
  uint32_t plain8;
  uint32_t lod_mesh;            // 12
  uint32_t light_entity;        // 16: the entity of its light (pooled) vehicles
  uint32_t tint;                // 20: red, green, blue, and a fourth byte
  mash_vector<uint32_t> values24;  // 24
  plain_bytes<16> plain40;      // 40
  lod_mesh_instancing_record* instancing;  // 56: shared; null in the file and without a mesh
};
static_assert(sizeof(vehicle_model) == 60);
static_assert(offsetof(vehicle_model, lod_mesh) == 12);
static_assert(offsetof(vehicle_model, light_entity) == 16);
static_assert(offsetof(vehicle_model, tint) == 20);
static_assert(offsetof(vehicle_model, values24) == 24);
static_assert(offsetof(vehicle_model, instancing) == 56);

// A model group, 40 bytes: members (model or group names) with weights.
struct vehicle_model_group {
  uint32_t name;
  mash_vector<uint32_t> members;  // 4
  mash_vector<uint32_t> weights;  // 20
  uint32_t total_weight;          // 36

  // A member by weight: r = rand() mod total; the first member whose running
  // sum of weights exceeds r. 0 (the empty name) when none does, and for a
  // group of total weight 0, which draws nothing.
  uint32_t pick() const;
};
static_assert(sizeof(vehicle_model_group) == 40);
static_assert(offsetof(vehicle_model_group, weights) == 20);
static_assert(offsetof(vehicle_model_group, total_weight) == 36);

struct vehicle_model_depot {
  uint32_t name;
  mash_record_vector<vehicle_physics_setup> physics;  // 4
  mash_record_vector<vehicle_model> models;           // 24
  mash_record_vector<vehicle_model_group> groups;     // 44

  // The model of that name; a group's name picks among its members, up to
  // five rounds (a fifth group gives null). Null for an unknown name.
  vehicle_model* find(uint32_t name_hash) const;

  void unmash(mash_info& info, void* owner, uint32_t section);
  // Refuses a depot whose groups' member and weight lists differ in length.
  bool check_loaded(char* why, uint32_t why_size) const;
  // Clears the name word and attaches each model's instancing record.
  void post_unmash();
  void release_members();
};
static_assert(sizeof(vehicle_model_depot) == 64);
static_assert(offsetof(vehicle_model_depot, physics) == 4);
static_assert(offsetof(vehicle_model_depot, models) == 24);
static_assert(offsetof(vehicle_model_depot, groups) == 44);

void install_vehicle_model_depot_resource_handler();

// ---- the shared instancing records ----
// Attaches the record of the model's mesh (made on first use, counted per
// user); null when the mesh is not loaded.
void vehicle_model_resolve_lod_mesh(vehicle_model* model);
// Drops the model's use of its record; the last user destroys it.
void vehicle_model_release_lod_mesh(vehicle_model* model);
// Distinct meshes in use, and the users of one record (0 when unknown).
uint32_t vehicle_instancing_cache_size();
uint32_t vehicle_instancing_users(const lod_mesh_instancing_record* record);

// ---- the session's depot ----
// The depot the session took (null outside a session or without one).
extern vehicle_model_depot* g_vehicle_model_depot;
// Looks up the loaded "vehicles" depot and keeps it; reports when none.
vehicle_model_depot* vehicle_model_depot_session_start();
void vehicle_model_depot_session_end();
// What the last session start took (kept after its end, for the run's
// summary): its models and groups, both 0 when it found no depot.
struct vehicle_model_depot_tally {
  uint32_t models;
  uint32_t groups;
};
vehicle_model_depot_tally vehicle_model_depot_tally_get();

// A full vehicle of the model (or group) name from the session's depot, with
// the next id of the family "vehicle_"; its handle, or 0.
uint32_t create_vehicle(uint32_t model_name);
