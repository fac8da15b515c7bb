// The region spawn manager's neighbourhood refresh over 50 sets of 20
// definitions of 30 region names each, loaded in place through the type 63
// reader, against its floor: the 50 condition evaluations and the 20 x 30
// hash and text compares over flat arrays. The region is named only by the
// last name of the last definition, so both walk every definition and every
// name; a std::map (region -> definition) built from the same data checks
// the answer of each.
//
// The sets carry no condition (the conditions' reader is not in this build),
// so each evaluation is the "no condition holds" test on both sides.

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "core/strings/string_hash.h"
#include "fixtures/city/neighborhood_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "world/peds/spawn_tables/neighborhood_info.h"
#include "world/peds/spawn_tables/region_spawn_manager.h"
#include "world/peds/spawn_tables/spawn_records.h"
#include "world/peds/spawn_tables/state_condition.h"
#include "world/streaming/regions/region.h"

namespace {

constexpr int set_count = 50;
constexpr int definition_count = 20;
constexpr int name_count = 30;

const char* const target_region = "region_target";
const char* const target_strip = "strip_target";

std::string name_of(int set, int definition, int k) {
  return "r" + std::to_string(set) + "_" + std::to_string(definition) + "_" + std::to_string(k);
}

// Even definitions list districts by text, odd ones strips by hash; the
// last definition (a strip) lists the target's strip as its last name, the
// one before it (a district) the target's name.
struct city_hoods {
  city_hoods() {
    bind_spawn_record_mash_classes();
    register_mash_classes();
    std::vector<neighborhood_set_desc> sets;
    for (int s = 0; s < set_count; ++s) {
      neighborhood_set_desc set{"set_" + std::to_string(s), ""};
      for (int d = 0; d < definition_count; ++d) {
        neighborhood_definition_desc def;
        def.class_name = d % 2 == 0 ? "district_neighborhood_definition" : "strip_neighborhood_definition";
        def.name = "hood_" + std::to_string(s) + "_" + std::to_string(d);
        for (int k = 0; k < name_count; ++k) def.region_names.push_back(name_of(s, d, k));
        set.definitions.push_back(def);
      }
      set.definitions[definition_count - 2].region_names.back() = target_region;
      set.definitions[definition_count - 1].region_names.back() = target_strip;
      sets.push_back(set);
    }
    // The answer, from a map of region (or strip) name -> definition of the
    // last set (the last holding one), later definitions replacing earlier.
    const neighborhood_set_desc& chosen = sets.back();
    for (const neighborhood_definition_desc& def : chosen.definitions)
      for (const std::string& n : def.region_names) answers[n] = def.name;

    // The floor's flat arrays, of the chosen set.
    for (int d = 0; d < definition_count; ++d) {
      flat_is_strip[d] = d % 2 == 1;
      for (int k = 0; k < name_count; ++k) {
        const std::string& n = chosen.definitions[d].region_names[k];
        flat_hash[d][k] = compute_string_hash(n.c_str());
        std::strncpy(flat_text[d][k], n.c_str(), sizeof(flat_text[d][k]) - 1);
        flat_length[d][k] = static_cast<uint32_t>(n.size());
      }
    }

    bytes = std::make_unique<fixture_buffer>(neighborhood_info_image(sets));
    entry.name = compute_string_hash("neighborhoods");
    entry.type = neighborhood_interface_resource_type;
    entry.size = bytes->size();
    entry.data = bytes->data();
    entry.object = bytes->data() + 16;
    hoods = unmash_resource<neighborhood_interface>(&entry);
  }

  std::map<std::string, std::string> answers;
  bool flat_is_strip[definition_count] = {};
  uint32_t flat_hash[definition_count][name_count] = {};
  char flat_text[definition_count][name_count][24] = {};
  uint32_t flat_length[definition_count][name_count] = {};
  const state_condition* flat_condition[set_count] = {};

  std::unique_ptr<fixture_buffer> bytes;
  resource_entry entry{};
  neighborhood_interface* hoods = nullptr;
};

city_hoods& hoods() {
  static city_hoods h;
  return h;
}

// The manager with the hero's region in entry 0, its set and neighbourhood
// chosen once (so the timed refreshes raise nothing).
struct tracked_region {
  explicit tracked_region(const char* name, uint32_t strip) : r(mString(name)) {
    r.strip_name_hash = strip;
    manager.neighborhoods = hoods().hoods;
    manager.add_region_entry(reinterpret_cast<region_spawn_interface*>(&r), compute_string_hash(name), &r);
    manager.current_entry = 0;
    manager.refresh_neighborhood();
  }
  region r;
  region_spawn_manager manager;
};

void refresh_ruvade(benchmark::State& state) {
  city_hoods& h = hoods();
  if (h.hoods == nullptr) {
    state.SkipWithError("the neighbourhoods did not load");
    return;
  }
  const bool by_strip = state.range(0) == 1;
  tracked_region t(by_strip ? "region_elsewhere" : target_region,
                   by_strip ? compute_string_hash(target_strip) : 0);
  const std::string expected = h.answers[by_strip ? target_strip : target_region];
  if (std::string(t.manager.get_neighborhood_name().c_str()) != expected) {
    state.SkipWithError("the refresh chose another neighbourhood than the map");
    return;
  }
  for (auto _ : state) {
    t.manager.refresh_neighborhood();
    benchmark::DoNotOptimize(t.manager.current_neighborhood);
  }
  if (std::string(t.manager.get_neighborhood_name().c_str()) != expected) state.SkipWithError("the answer changed");
}

void refresh_floor(benchmark::State& state) {
  city_hoods& h = hoods();
  const bool by_strip = state.range(0) == 1;
  const char* name = by_strip ? "region_elsewhere" : target_region;
  const uint32_t length = static_cast<uint32_t>(std::strlen(name));
  const uint32_t strip = by_strip ? compute_string_hash(target_strip) : 0;
  const std::string expected = h.answers[by_strip ? target_strip : target_region];
  const int expected_index = by_strip ? definition_count - 1 : definition_count - 2;
  int found = -1;
  for (auto _ : state) {
    int chosen = -1;
    for (int s = 0; s < set_count; ++s) {
      const state_condition* c = h.flat_condition[s];
      benchmark::DoNotOptimize(c);
      if (c == nullptr) chosen = s;
    }
    benchmark::DoNotOptimize(chosen);
    found = -1;
    for (int d = 0; d < definition_count; ++d) {
      bool listed = false;
      if (h.flat_is_strip[d]) {
        for (int k = 0; k < name_count && !listed; ++k) listed = h.flat_hash[d][k] == strip;
      } else {
        for (int k = 0; k < name_count && !listed; ++k)
          listed = h.flat_length[d][k] == length && std::memcmp(h.flat_text[d][k], name, length) == 0;
      }
      if (listed) found = d;
    }
    benchmark::DoNotOptimize(found);
  }
  if (found != expected_index || expected != "hood_49_" + std::to_string(expected_index))
    state.SkipWithError("the floor's answer differs from the map's");
}

// 0: the region is found by its name text; 1: by its strip hash.
BENCHMARK(refresh_ruvade)->Name("refresh_neighborhood/ruvade")->Arg(0)->Arg(1);
BENCHMARK(refresh_floor)->Name("refresh_neighborhood/floor")->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"floor"}); }
