/*
 * Loads, finishes and releases the environment, outdoors, sky, effect and cloud resources in
 * place. The unmash methods consume one stream in a fixed order, so a vector skipped or read with
 * the wrong element size shifts everything after it. References to meshes, skies and other
 * environments are resolved in post_unmash, after the data has been read. Vectors whose element
 * size varies are described by tables of sizes, and loading and releasing consult the same table
 * so that both treat a vector alike.
 */
#include "render/world_data/environment.h"

#include "resources/mash/mash_info.h"

// Entry t is the element size in bytes of tables[t] in each act. Only 16 is tested for; another
// value takes the path of the declared element type.
const uint8_t environment_act_element_sizes[environment_act_table_count] = {
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 16, 16, 16, 4, 4, 4, 4};

void Environment::unmash(mash_info& info, void* owner, uint32_t section) {
  unmash_record_vector(records, info, section);
  for (auto& table : tables) unmash_vector(table, info, this, section);
  // Each light reads its own parts through the callback, with the environment passed as owner.
  unmash_record_vector(lights, info, section, 4,
                       [&](qn3_light& light) { light.unmash(info, this, section); });
  unmash_vector(words, info, this, section);
  unmash_vector(curve_g, info, this, section);
  unmash_vector(curve_h, info, this, section);
  unmash_vector(curve_i, info, this, section);
  unmash_vector(curve_j, info, this, section);
  for (auto& act : acts)
    for (uint32_t t = 0; t < environment_act_table_count; ++t) {
      // The header is viewed as a vector of 16-byte elements so that the right length is read: a
      // count of 10 then covers 160 bytes.
      if (environment_act_element_sizes[t] == 16)
        unmash_vector(reinterpret_cast<mash_vector<plain_bytes<16>>&>(act.tables[t]), info, this, section);
      else
        unmash_vector(act.tables[t], info, this, section);
    }
  unmash_record_vector(environments, info, section);
}

void Environment::post_unmash() {
  name = 0;
  outdoors.resolve(world_outdoors_type);
  for (uint32_t i = 0; i < lights.count; ++i)
    if (lights.data[i] != nullptr) lights.data[i]->post_unmash();
  // Set at every load, so a value stored in the file has no effect.
  scale = 1.0f;
  resolve_references(environments, world_environment_type);
}

void Environment::release_members() {
  release_record_vector(records);
  for (auto& table : tables) table.release();
  // The outdoors is a resource of its own, so only the reference is cleared here.
  outdoors.clear();
  release_record_vector(lights, [](qn3_light& light) { light.release_members(); });
  words.release();
  curve_g.release();
  curve_h.release();
  curve_i.release();
  curve_j.release();
  for (auto& act : acts)
    for (uint32_t t = 0; t < environment_act_table_count; ++t) {
      // Repeats the size test of unmash, so each table is released as the vector type it was read
      // as.
      if (environment_act_element_sizes[t] == 16)
        reinterpret_cast<mash_vector<plain_bytes<16>>&>(act.tables[t]).release();
      else
        act.tables[t].release();
    }
  release_record_vector(environments);
}

void Outdoors::unmash(mash_info& info, void* owner, uint32_t section) {
  // In member order: the acts' tables, the sky bodies' curves, then the
  // day curves.
  for (auto& act : acts) {
    unmash_vector(act.colour, info, this, section);
    unmash_vector(act.scale, info, this, section);
    unmash_vector(act.direction, info, this, section);
    for (auto& c : act.colours) unmash_vector(c, info, this, section);
  }
  for (auto& body : mesh_blocks) {
    unmash_vector(body.day_colour, info, this, section);
    unmash_vector(body.day_intensity, info, this, section);
    unmash_vector(body.day_direction, info, this, section);
  }
  for (auto& v : vectors16) unmash_vector(v, info, this, section);
  unmash_vector(vector8, info, this, section);
  // Each record carries a points vector of its own, read by the callback.
  unmash_record_vector(mesh_records, info, section, 4,
                       [&](outdoors_mesh_record& r) { unmash_vector(r.points, info, &r, section); });
}

void Outdoors::post_unmash() {
  name = 0;
  // The blocks are embedded in the object and need no null check, unlike the mesh records below,
  // which are reached through pointers.
  for (auto& block : mesh_blocks) block.mesh.resolve(world_mesh_type);
  for (uint32_t i = 0; i < mesh_records.count; ++i)
    if (mesh_records.data[i] != nullptr) mesh_records.data[i]->mesh.resolve(world_mesh_type);
  day_sky.resolve(world_day_sky_type);
  night_sky.resolve(world_night_sky_type);
}

void Outdoors::release_members() {
  for (auto& act : acts) {
    act.colour.release();
    act.scale.release();
    act.direction.release();
    for (auto& c : act.colours) c.release();
  }
  for (auto& body : mesh_blocks) {
    body.day_colour.release();
    body.day_intensity.release();
    body.day_direction.release();
  }
  for (auto& v : vectors16) v.release();
  vector8.release();
  release_record_vector(mesh_records, [](outdoors_mesh_record& r) { r.points.release(); });
  day_sky.clear();
  night_sky.clear();
}

namespace {

// Reads a sky's vectors by walking its layout table: each row gives a vector's byte offset in the
// object and its element size. Bytes not covered by a row are left as loaded; in daySkyColor the
// vector at 36 ends at 52 and the next starts at 56, so the 4 bytes between are untouched.
template <class Sky>
void unmash_sky(Sky& sky, mash_info& info, uint32_t section) {
  for (uint32_t i = 0; i < Sky::layout_count; ++i) {
    const sky_vector_slot& slot = Sky::layout[i];
    if (slot.element_size == 16)
      unmash_vector(sky.template vector_at<plain_bytes<16>>(slot.offset), info, &sky, section);
    else
      unmash_vector(sky.template vector_at<uint32_t>(slot.offset), info, &sky, section);
  }
}

// Walks the same rows as unmash_sky, so a vector added to the layout is both loaded and released.
template <class Sky>
void release_sky(Sky& sky) {
  for (uint32_t i = 0; i < Sky::layout_count; ++i) {
    const sky_vector_slot& slot = Sky::layout[i];
    if (slot.element_size == 16)
      sky.template vector_at<plain_bytes<16>>(slot.offset).release();
    else
      sky.template vector_at<uint32_t>(slot.offset).release();
  }
}

}  // namespace

// In offset order, as the walk reads them.
const sky_vector_slot daySkyColor::layout[] = {
    {4, 4},    {20, 4},   {36, 4},   {56, 4},   {72, 4},   {88, 4},   {104, 4},  {120, 4},  {136, 4},
    {152, 4},  {168, 4},  {184, 4},  {208, 4},  {224, 4},  {240, 16}, {256, 4},  {272, 4},  {288, 4},
    {304, 16}, {320, 4},  {336, 4},  {352, 4},  {368, 16}, {384, 4},  {400, 4},  {416, 4},  {432, 16},
    {448, 4},  {464, 4},  {480, 4},  {496, 4},  {512, 4},  {528, 4},  {544, 4},  {560, 16}, {576, 4},
    {592, 4},  {608, 4},
};
// Derived from the table, so a new row is picked up without a second edit.
const uint32_t daySkyColor::layout_count = sizeof(layout) / sizeof(layout[0]);

// These 18 headers of 16 bytes lie back to back from offset 4, so the last one ends at 4 + 18 × 16
// = 292.
const sky_vector_slot nightSkyColor::layout[] = {
    {4, 4},   {20, 4},   {36, 4},  {52, 4},   {68, 4},  {84, 4},   {100, 4}, {116, 4}, {132, 16},
    {148, 4}, {164, 16}, {180, 4}, {196, 16}, {212, 4}, {228, 16}, {244, 4}, {260, 16}, {276, 4},
};
const uint32_t nightSkyColor::layout_count = sizeof(layout) / sizeof(layout[0]);

void daySkyColor::unmash(mash_info& info, void* owner, uint32_t section) { unmash_sky(*this, info, section); }
void daySkyColor::release_members() { release_sky(*this); }
void nightSkyColor::unmash(mash_info& info, void* owner, uint32_t section) { unmash_sky(*this, info, section); }
void nightSkyColor::release_members() { release_sky(*this); }

void EffectContainer::unmash(mash_info& info, void* owner, uint32_t section) {
  unmash_record_vector(lights, info, section, 4, [&](qn3_light& light) { light.unmash(info, this, section); });
}

void EffectContainer::post_unmash() {
  name = 0;
  // Entries can be null, so each is checked before its light is finished.
  for (uint32_t i = 0; i < lights.count; ++i)
    if (lights.data[i] != nullptr) lights.data[i]->post_unmash();
}

void EffectContainer::release_members() {
  // A light gives up its own members through the callback, which needs the record still in place.
  release_record_vector(lights, [](qn3_light& light) { light.release_members(); });
}

void CloudTweak::unmash(mash_info& info, void* owner, uint32_t section) {
  // Two levels deep: the callback reads a group's items, themselves a record vector whose header
  // lies inside the group.
  unmash_record_vector(groups, info, section, 4,
                       [&](cloud_tweak_group& g) { unmash_record_vector(g.items, info, section); });
}

void CloudTweak::release_members() {
  // The items are released through their group, since the group's record holds the only header
  // shown for them.
  release_record_vector(groups, [](cloud_tweak_group& g) { release_record_vector(g.items); });
}
