// The region spawn manager's neighbourhood refresh over 50 sets of 20
// definitions of 30 region names each, loaded in place through the type 63
// reader, against its floor: the 50 condition evaluations and the 20 x 30
// word compares (a hash, or a length) over flat arrays laid out as the set's
// index is, each definition's run compared whole, and the texts of a
// district only when its run has the length. The region is named only by the
// last name of the last definition, so both walk every definition and every
// name; a std::map (region -> definition) built from the same data checks
// the answer of each.
//
// Each set carries a condition on a game variable of its own ("gv_set_<s>",
// whose value is s): ">= 0" holds, "< 0" does not, and every third set has
// the second, so the last set holds and some sets before it do not. A first
// evaluation in the set-up resolves each node (and checks its answer), so
// the timed refreshes evaluate resolved conditions; the floor evaluates the
// same 50 nodes where they lie.

#include <benchmark/benchmark.h>
#include <emmintrin.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "core/strings/string_hash.h"
#include "fixtures/city/spawn/condition_writer.h"
#include "fixtures/city/spawn/neighborhood_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/scripts/script_machine.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "world/peds/spawn_tables/regions/neighborhood_info.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "world/peds/spawn_tables/spawn_records.h"
#include "world/peds/spawn_tables/tables/state_condition.h"
#include "world/streaming/regions/region.h"

namespace {

constexpr int set_count = 50;
constexpr int definition_count = 20;
constexpr int name_count = 30;

const char* const target_region = "region_target";
const char* const target_strip = "strip_target";

std::string variable_of(int set) { return "gv_set_" + std::to_string(set); }
bool set_holds(int set) { return set % 3 != 2; }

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
    for (int s = 0; s < set_count; ++s) machine.game_vars.num(variable_of(s), static_cast<float>(s));
    machine.load_master_vars();
    std::vector<neighborhood_set_desc> sets;
    int last_holding = -1;
    for (int s = 0; s < set_count; ++s) {
      neighborhood_set_desc set{"set_" + std::to_string(s), ""};
      set.condition_marker = 0xAF;
      const condition_desc condition = condition_of(variable_of(s), "0", set_holds(s) ? ">=" : "<");
      set.write_condition = [condition](mash_writer& w) { write_condition(w, condition); };
      if (set_holds(s)) last_holding = s;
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
    // last holding set, later definitions replacing earlier.
    chosen_set = last_holding;
    const neighborhood_set_desc& chosen = sets[static_cast<size_t>(last_holding)];
    for (const neighborhood_definition_desc& def : chosen.definitions)
      for (const std::string& n : def.region_names) answers[n] = def.name;

    // The floor's flat arrays, of the chosen set: one word a name (its hash
    // in a strip definition, its length in the others) and its text, as
    // the set's index lays them out.
    for (int d = 0; d < definition_count; ++d) {
      flat_is_strip[d] = d % 2 == 1;
      for (int k = 0; k < name_count; ++k) {
        const std::string& n = chosen.definitions[d].region_names[k];
        flat_word[d][k] = flat_is_strip[d] ? compute_string_hash(n.c_str()) : static_cast<uint32_t>(n.size());
        std::strncpy(flat_store[d][k], n.c_str(), sizeof(flat_store[d][k]) - 1);
        flat_text[d][k] = flat_store[d][k];
      }
    }

    bytes = std::make_unique<fixture_buffer>(neighborhood_info_image(sets));
    entry.name = compute_string_hash("neighborhoods");
    entry.type = neighborhood_interface_resource_type;
    entry.size = bytes->size();
    entry.data = bytes->data();
    entry.object = bytes->data() + 16;
    hoods = unmash_resource<neighborhood_interface>(&entry);
    if (hoods == nullptr || hoods->sets.count != static_cast<uint32_t>(set_count)) {
      hoods = nullptr;
      return;
    }
    // The same nodes for the floor; each is resolved by its first
    // evaluation and must answer as laid out.
    for (int s = 0; s < set_count; ++s) {
      state_condition* c = hoods->sets[static_cast<uint32_t>(s)]->condition;
      flat_condition[s] = c;
      if (c == nullptr || c->evaluate() != set_holds(s) ||
          (c->kind_op & condition_kind_mask) != condition_kind_variable)
        conditions_ok = false;
    }
  }

  std::map<std::string, std::string> answers;
  bool flat_is_strip[definition_count] = {};
  uint32_t flat_word[definition_count][name_count] = {};
  const char* flat_text[definition_count][name_count] = {};
  char flat_store[definition_count][name_count][24] = {};
  state_condition* flat_condition[set_count] = {};
  bool conditions_ok = true;
  int chosen_set = -1;
  script_machine machine;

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
  if (h.hoods == nullptr || !h.conditions_ok) {
    state.SkipWithError("the neighbourhoods or their conditions did not load as laid out");
    return;
  }
  const bool by_strip = state.range(0) == 1;
  tracked_region t(by_strip ? "region_elsewhere" : target_region,
                   by_strip ? compute_string_hash(target_strip) : 0);
  const std::string expected = h.answers[by_strip ? target_strip : target_region];
  if (std::string(t.manager.get_neighborhood_name().c_str()) != expected ||
      t.manager.current_set != h.hoods->sets[static_cast<uint32_t>(h.chosen_set)]) {
    state.SkipWithError("the refresh chose another set or neighbourhood than the map");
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
  if (h.hoods == nullptr || !h.conditions_ok) {
    state.SkipWithError("the neighbourhoods or their conditions did not load as laid out");
    return;
  }
  const bool by_strip = state.range(0) == 1;
  const char* name = by_strip ? "region_elsewhere" : target_region;
  const uint32_t length = static_cast<uint32_t>(std::strlen(name));
  const uint32_t strip = by_strip ? compute_string_hash(target_strip) : 0;
  const std::string expected = h.answers[by_strip ? target_strip : target_region];
  const int expected_index = by_strip ? definition_count - 1 : definition_count - 2;
  int found = -1;
  int chosen = -1;
  for (auto _ : state) {
    chosen = -1;
    for (int s = 0; s < set_count; ++s) {
      state_condition* c = h.flat_condition[s];
      if (c == nullptr || c->evaluate()) chosen = s;
    }
    benchmark::DoNotOptimize(chosen);
    found = -1;
    for (int d = 0; d < definition_count; ++d) {
      // The run of words compared whole, four at a time; a district's texts
      // only once its run has the name's length.
      const uint32_t* w = h.flat_word[d];
      const __m128i key = _mm_set1_epi32(static_cast<int>(h.flat_is_strip[d] ? strip : length));
      __m128i hits = _mm_setzero_si128();
      int k = 0;
      for (; k + 4 <= name_count; k += 4)
        hits = _mm_or_si128(hits, _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + k)), key));
      bool any = _mm_movemask_epi8(hits) != 0;
      for (; k < name_count; ++k) any |= w[k] == (h.flat_is_strip[d] ? strip : length);
      if (!any) continue;
      bool listed = h.flat_is_strip[d];
      const char* const* t = h.flat_text[d];
      for (int j = 0; j < name_count && !listed; ++j) listed = w[j] == length && std::memcmp(t[j], name, length) == 0;
      if (listed) found = d;
    }
    benchmark::DoNotOptimize(found);
  }
  if (chosen != h.chosen_set || found != expected_index ||
      expected != "hood_" + std::to_string(h.chosen_set) + "_" + std::to_string(expected_index))
    state.SkipWithError("the floor's answer differs from the map's");
}

// 0: the region is found by its name text; 1: by its strip hash.
BENCHMARK(refresh_ruvade)->Name("refresh_neighborhood/ruvade")->Arg(0)->Arg(1);
BENCHMARK(refresh_floor)->Name("refresh_neighborhood/floor")->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"floor"}); }
