// The record every effect gets at load: its point-light variants (for the
// city's surfaces, effects written for 0, 2 and 4 point lights), the Shader
// List's per-technique buckets and the effect's draw priority.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/ngl/shaders/ngl_fx.h"
#include "render/ngl/frame/ngl_scene.h"
#include "resources/apk/apk_format.h"

namespace {

const char* const variant_bases[] = {
    "building_quad",        "building_walls", "building_walls_dirty_diff", "building_walls_dirty_norm",
    "building_walls_dirty_diff_norm", "road",  "road_flat",                 "road_decal",
    "road_flat_decal",      "sidewalk",       "sidewalk_flat",             "sidewalk_decal",
    "sidewalk_flat_decal",  "terrain_shared", "dvx_symbiote",
};
const char* const variant_suffixes[3] = {"_0ptlights", "_2ptlights", "_4ptlights"};

struct priority_prefix {
  const char* prefix;
  int32_t priority;
};
// First match wins.
constexpr priority_prefix priorities[] = {
    {"building_walls", 100}, {"building_quad", 90}, {"storefront", 80}, {"buildinglod_roof", 70},
    {"buildinglod_shared", 70}, {"jumbotron", 20}, {"carpaint", 20}, {"shell_Skin", 20},
    {"shell_", 20}, {"quelly_", 20}, {"subsurface", 20}, {"tentacle", 20},
    {"terrain", 10}, {"sidewalk", 0}, {"road", 0},
};
constexpr int32_t default_priority = 50;

bool starts_with_nocase(const char* text, const char* prefix) {
  for (; *prefix != 0; ++prefix, ++text) {
    if (*text == 0) return false;
    if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*prefix)))
      return false;
  }
  return true;
}

// Every record alive, so one whose variant unloads does not keep it.
std::vector<nglFXLightVariants*>& live_records() {
  static std::vector<nglFXLightVariants*> records;
  return records;
}

}  // namespace

int32_t ngl_fx_draw_priority(const nglFXEffect* effect) {
  if (effect == nullptr) return default_priority;
  char hashed[16];
  const char* name = effect->name.text;
  if (name == nullptr) {
    std::snprintf(hashed, sizeof hashed, "0x%08X", effect->name.hash.value);
    name = hashed;
  }
  for (const priority_prefix& p : priorities)
    if (starts_with_nocase(name, p.prefix)) return p.priority;
  return default_priority;
}

nglFXLightVariants* ngl_fx_make_light_variants(nglFXEffect* effect) {
  if (effect == nullptr) return nullptr;
  for (nglFXLightVariants* made : live_records())
    if (made == effect->variants) return made;
  auto* record = static_cast<nglFXLightVariants*>(std::calloc(1, sizeof(nglFXLightVariants)));
  if (record == nullptr) return nullptr;
  record->effect = effect;
  if (effect->technique_count != 0) {
    record->buckets = static_cast<nglFXBucket*>(std::calloc(effect->technique_count, sizeof(nglFXBucket)));
    if (record->buckets == nullptr) {
      std::free(record);
      return nullptr;
    }
  }
  const uint32_t hash = effect->name.hash.value;
  for (const char* base : variant_bases) {
    if (compute_string_hash(base) != hash) continue;
    // Only variants already loaded are found: a variant loaded after its
    // base is not picked up, and the base draws itself instead.
    for (int i = 0; i < 3; ++i) {
      const std::string name = std::string(base) + variant_suffixes[i];
      record->variants[i] = static_cast<nglFXEffect*>(nglGetResource(compute_string_hash(name.c_str()), apk_tag("FX")));
      if (record->variants[i] == effect) record->variants[i] = nullptr;
    }
    break;
  }
  record->draw_priority = ngl_fx_draw_priority(effect);
  effect->variants = record;
  live_records().push_back(record);
  return record;
}

void ngl_fx_free_light_variants(nglFXEffect* effect) {
  if (effect == nullptr) return;
  auto& records = live_records();
  for (size_t i = 0; i < records.size();) {
    nglFXLightVariants* record = records[i];
    if (record == effect->variants) {
      records.erase(records.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    for (nglFXEffect*& variant : record->variants)
      if (variant == effect) variant = nullptr;
    ++i;
  }
  if (effect->variants != nullptr) {
    std::free(effect->variants->buckets);
    std::free(effect->variants);
    effect->variants = nullptr;
  }
}

void ngl_fx_free_all_light_variants() {
  // The effects may lie in pack memory already given back (the process end
  // frees packs without unloading them), so only the records are touched.
  auto& records = live_records();
  for (nglFXLightVariants* record : records) {
    std::free(record->buckets);
    std::free(record);
  }
  records.clear();
  records.shrink_to_fit();
}
