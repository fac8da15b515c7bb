/*
 * Turns the shared name list into lookups by enum value, by hash and by animation family.
 * hero_names.inc is expanded once per kind of entry into constant texts, and since the header
 * expands the same list for its enums, an enum value is also the index of its text. Hashes and
 * family runs are worked out on the first call that needs them and are only read afterwards. The
 * ALS lookups stand apart: they read the dictionary's own arrays and build nothing.
 */
#include "hero/names/hero_names.h"

#include <array>
#include <cstddef>
#include <iterator>

const char* als_param_name(int32_t id) {
  // The dictionary also holds computed variables, so the limit is the stored count: 160 gives a
  // name, 161 gives null.
  if (id < 0 || id >= als_param_count) return nullptr;
  return als_variable_names[id];
}

int32_t als_param_find(string_hash name) {
  // The dictionary's hashes are the case-folded string_hash of each name.
  for (int32_t id = 0; id < als_param_count; ++id)
    if (als_variable_hashes[id] == name.value) return id;
  return -1;
}

int32_t hero_name_table::find(string_hash hash) const {
  // Scans in list order, so the lowest index wins when two spellings fold to one hash.
  for (int32_t i = 0; i < count; ++i)
    if (names[i].hash == hash) return i;
  return -1;
}

namespace {

// Each list hashes its texts once, on first use, into a function-local table;
// nothing runs before main and the order of other statics never matters.
template <std::size_t N>
struct built_names {
  std::array<hero_name, N> names;
  hero_name_table table;

  // The table takes the address of names before the loop fills it; only the contents change later,
  // so the pointer stays good. N is fixed by the caller's count, so a text list of another length
  // does not compile.
  explicit built_names(const char* const (&texts)[N]) : names{}, table{names.data(), int32_t(N)} {
    for (std::size_t i = 0; i < N; ++i) names[i] = {texts[i], string_hash(texts[i])};
  }
  built_names(const built_names&) = delete;  // the table points into names
  built_names& operator=(const built_names&) = delete;
};

constexpr const char* class_texts[] = {
#define HERO_CLASS(name) #name,
#include "hero/names/hero_names.inc"
};

const built_names<hero_class_count>& class_names() {
  static const built_names<hero_class_count> built(class_texts);
  return built;
}

constexpr const char* anim_texts[] = {
#define HERO_ANIM(family, kind, ident, text) text,
#include "hero/names/hero_names.inc"
};

const built_names<hero_anim::hero_anim_end>& anim_names() {
  static const built_names<hero_anim::hero_anim_end> built(anim_texts);
  return built;
}

constexpr hero_anim_kind anim_kinds[] = {
#define HERO_ANIM(family, kind, ident, text) hero_anim_kind::kind,
#include "hero/names/hero_names.inc"
};
// This array does not pass through built_names, so its length is checked here.
static_assert(std::size(anim_kinds) == hero_anim::hero_anim_end);

// Every (family, name) pair in list order, a name that a family shares with
// an earlier one included; the runs below gather each family's names.
struct family_entry {
  hero_anim_family family;
  hero_anim id;
};
// HERO_ANIM_ALSO adds a pair without adding an enumerator, so there can be more entries than
// names.
constexpr family_entry family_entries[] = {
#define HERO_ANIM(family, kind, ident, text) {hero_anim_family::family, hero_anim::ident},
#define HERO_ANIM_ALSO(family, ident) {hero_anim_family::family, hero_anim::ident},
#include "hero/names/hero_names.inc"
};
constexpr std::size_t family_entry_count = std::size(family_entries);

struct family_runs {
  std::array<hero_anim, family_entry_count> ids{};
  // One slot more than there are families, so that start[f + 1] closes the last run too. With 23
  // names in standing and 8 in crawl, start begins 0, 23, 31 and crawl owns ids[23] to ids[30].
  std::array<int32_t, hero_anim_family::hero_anim_family_end + 1> start{};

  family_runs() {
    std::size_t at = 0;
    for (int32_t f = 0; f < hero_anim_family::hero_anim_family_end; ++f) {
      start[f] = int32_t(at);
      // The whole list is walked for each family, so a family's entries need not be adjacent, and
      // each run keeps list order.
      for (const family_entry& e : family_entries)
        if (e.family == f) ids[at++] = e.id;
    }
    start[hero_anim_family::hero_anim_family_end] = int32_t(at);
  }
};

const family_runs& families() {
  static const family_runs runs;
  return runs;
}

// Indexed by hero_anim_family, so the texts must follow the enum's order; the assert below checks
// only how many there are.
constexpr const char* family_texts[] = {
    "standing and running", "crawl",   "jump, fall and wall grind", "web swing", "wall sprint",
    "yoyo, pole swing and wall plant", "evades", "obstacle hop", "prop throw", "blocking",
    "hit switch and swim", "events",
};
static_assert(std::size(family_texts) == hero_anim_family::hero_anim_family_end);

constexpr const char* graph_texts[] = {
#define HERO_GRAPH(name) #name,
#include "hero/names/hero_names.inc"
};

const built_names<hero_graph_count>& graph_names() {
  static const built_names<hero_graph_count> built(graph_texts);
  return built;
}

constexpr const char* other_texts[] = {
#define HERO_OTHER(name) #name,
#include "hero/names/hero_names.inc"
};

const built_names<hero_other_name_count>& other_names() {
  static const built_names<hero_other_name_count> built(other_texts);
  return built;
}

constexpr const char* startup_texts[] = {
#define HERO_STARTUP(ident, text) text,
#include "hero/names/hero_names.inc"
};

const built_names<hero_startup_name_count>& startup_names() {
  static const built_names<hero_startup_name_count> built(startup_texts);
  return built;
}

template <std::size_t N>
const hero_name* entry(const built_names<N>& built, int32_t i) {
  // Values cast from outside the enum, such as hero_class(49) or hero_class(-1), give null here,
  // which the callers turn into a default hash or a null text.
  return i >= 0 && std::size_t(i) < N ? &built.names[std::size_t(i)] : nullptr;
}

}  // namespace

const hero_name_table& hero_class_names() { return class_names().table; }

string_hash hero_class_hash(hero_class c) {
  const hero_name* n = entry(class_names(), c);
  return n ? n->hash : string_hash();
}

const char* hero_class_text(hero_class c) {
  const hero_name* n = entry(class_names(), c);
  return n ? n->text : nullptr;
}

const hero_name_table& hero_anim_names() { return anim_names().table; }

string_hash hero_anim_hash(hero_anim a) {
  const hero_name* n = entry(anim_names(), a);
  return n ? n->hash : string_hash();
}

const char* hero_anim_text(hero_anim a) {
  const hero_name* n = entry(anim_names(), a);
  return n ? n->text : nullptr;
}

hero_anim_kind hero_anim_kind_of(hero_anim a) {
  // The fallback is also a real kind, so a caller cannot tell a bad id from a value name by this
  // result.
  return a >= 0 && a < hero_anim::hero_anim_end ? anim_kinds[a] : hero_anim_kind::value;
}

hero_anim_list hero_anim_family_names(hero_anim_family family) {
  // hero_anim_family_end must be refused as well: start[family + 1] would lie past the array.
  if (family < 0 || family >= hero_anim_family::hero_anim_family_end) return {nullptr, 0};
  const family_runs& runs = families();
  // Points into the static runs, so the caller owns nothing and the list stays valid while the
  // process runs.
  return {runs.ids.data() + runs.start[family], runs.start[family + 1] - runs.start[family]};
}

const char* hero_anim_family_text(hero_anim_family family) {
  if (family < 0 || family >= hero_anim_family::hero_anim_family_end) return nullptr;
  return family_texts[family];
}

const hero_name_table& hero_graph_names() { return graph_names().table; }

string_hash hero_graph_hash(hero_graph g) {
  const hero_name* n = entry(graph_names(), g);
  return n ? n->hash : string_hash();
}

const hero_name_table& hero_other_names() { return other_names().table; }

string_hash hero_other_hash(hero_other_name n) {
  const hero_name* e = entry(other_names(), n);
  return e ? e->hash : string_hash();
}

const hero_name_table& hero_startup_names() { return startup_names().table; }

string_hash hero_startup_hash(hero_startup_name n) {
  const hero_name* e = entry(startup_names(), n);
  return e ? e->hash : string_hash();
}

const char* hero_startup_text(hero_startup_name n) {
  const hero_name* e = entry(startup_names(), n);
  return e ? e->text : nullptr;
}
