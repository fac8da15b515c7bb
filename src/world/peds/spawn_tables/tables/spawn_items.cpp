/*
 * Turns loaded spawn item definitions into live items and keeps the counts that tie the two
 * together. A definition is read by unmash, made usable by post_unmash and emptied by
 * release_members. Its spawn passes the item's gates, then spawn_item_start_live picks the live
 * class, reserves a position and requests packs; a failed start is undone as a whole. The live
 * count rises only after a successful start and falls again in on_active_item_ended. Positions,
 * packs and the item registry are reached through the global spawn table and region pack managers.
 */
#include "world/peds/spawn_tables/tables/spawn_items.h"

#include <cstdlib>

#include "core/debug/debug.h"
#include "core/math/scalar/random.h"
#include "world/peds/spawn_tables/tables/active_spawn_item.h"
#include "world/peds/spawn_tables/regions/region_pack_manager.h"
#include "world/peds/spawn_tables/spawn_records.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"

namespace {

// One timer for every random item: an item that fires starts it again for
// all of them.
float random_item_timer = 0.0f;
// Shared by all scripted items and never reset here, so the numbers in instance names rise across
// different scripts.
uint32_t instance_counter = 0;

// An item image may embed a script executable and a script object behind
// markers. The item loads its executable by name when it goes live and
// drops the embedded ones after loading, so they are never used; reading
// them is the script library's, which has no in-place form for them.
// TODO(script): read and drop them; until then such an item is refused.
// The fault is set without the cursor's own report, which would name a
// missing class table: this report says what is wrong.
void refuse_embedded_script(mash_info& info, const mString& item, const char* what) {
  // An earlier fault is kept, since the first one is the cause; this also means one report at most
  // when both embedded objects are present.
  if (!info.ok()) return;
  debug_printf("spawn item \"%s\": an embedded %s is not read\n", item.c_str(), what);
  info.fault = mash_fault_unbuilt_class;
}

}  // namespace

// ---- static ----

void static_spawn_item::unmash(mash_info& info, void* owner, uint32_t section) {
  // Reads run in the order of the data in the image, and derived classes continue where this one
  // stops, so moving or adding a read shifts everything after it. The name comes first, which also
  // lets the refusals below report it.
  name.unmash(info, this, section);
  spawn_data.owns_elements = 1;
  spawn_data.unmash_count(info, this, section);
  spawn_data.unmash(info, this, section);
  unmash_owned_string_list(categories, info, this, section);
  if (info.read_presence()) refuse_embedded_script(info, name, "script executable");
  if (info.read_presence()) refuse_embedded_script(info, name, "script object");
}

// Run-time fields start afresh here, so nothing the image held in their place can pass for a live
// count or a loaded executable.
void static_spawn_item::post_unmash() {
  name.count_instance();
  spawn_data.post_unmash_elements();
  live_count = 0;
  script_executable = nullptr;
  script_class = nullptr;
  despawn_always_on = 0;
}

void static_spawn_item::release_members() {
  categories.clear();
  spawn_data.clear();
  name.finalize();
  script_executable = nullptr;
  script_class = nullptr;
}

// Called for each live item that ends. The count is unsigned, so the check keeps an extra call
// from wrapping 0 around to a huge value. The position is marked free even when there is no
// manager to hand it back to.
void static_spawn_item::on_active_item_ended(reserved_spawn_position* held) {
  if (live_count > 0) --live_count;
  if (held != nullptr) {
    held->in_use = 0;
    if (g_spawn_table_manager != nullptr) g_spawn_table_manager->release_position(held);
  }
}

bool static_spawn_item::find_spawn_position(reserved_spawn_position** out) {
  // Cleared first, so the caller sees null and not an old pointer when there is no manager to ask.
  if (out != nullptr) *out = nullptr;
  return g_spawn_table_manager != nullptr && g_spawn_table_manager->find_free_position(out, spawn_point_type);
}

namespace {

// The scripted form of the start: owner, position, name, flag packs and the
// script pack; the item stands in every record it got.
bool start_scripted(scripted_spawn_item& item, active_scripted_spawn_item& live, reserved_spawn_position* at) {
  // On failure this returns with the live item half set up; the caller must pass it to discard,
  // which undoes whatever was reached. The owner's live count is not touched here.
  live.owner = &item;
  live.start_thread = nullptr;
  live.script = nullptr;
  spawn_table_manager* m = g_spawn_table_manager;
  // A position given by the caller is stored only after it proved clear. Stored earlier, a refused
  // position would be freed by discard although another item may be holding it.
  if (at != nullptr) {
    if (m == nullptr || !m->is_position_clear(at)) return false;
    live.position = at;
  } else if (!item.find_spawn_position(&live.position) || live.position == nullptr) {
    live.position = nullptr;
    return false;
  }
  // The number is used up even when a later step fails, so gaps between instance names are normal.
  live.name = item.next_instance_name();
  region_pack_manager* packs = g_region_pack_manager;
  if (packs == nullptr) return false;
  std::vector<flag_pack_match> groups;
  // The slot that comes back with the flag packs is passed on to the script pack's request, so
  // this call has to come first.
  const int32_t slot = packs->collect_flag_packs(item.flag_requirements, &groups);
  for (const flag_pack_match& g : groups) {
    flag_pack_group group;
    if (g.requirement != nullptr) group.requirement = *g.requirement;
    // Sources are indexes into the manager's table packs; one beyond the table is passed over,
    // which can leave a group with fewer records or none.
    for (uint32_t i : g.sources)
      if (i < packs->table_packs.size()) group.records.push_back(packs->table_packs[i]);
    live.flag_pack_groups.push_back(std::move(group));
  }
  live.script_pack = packs->request_optional(item.script_name, slot);
  // Registration comes before the final check on purpose: a start that fails below is in known
  // records, and discard takes it out of them again.
  if (live.script_pack != nullptr) packs->add_user(live.script_pack, &live);
  for (flag_pack_group& g : live.flag_pack_groups)
    for (extra_pack_record* r : g.records) packs->add_user(r, &live);
  // The scripted form decides its despawning by named positions and not by the reserved one;
  // without this entry it would have nothing to hold it near the hero.
  live.set_named_position(mString("default"), live.position->position);
  // Each requirement needs its own group: with two requirements and one group found, the start
  // fails even though the script pack was granted.
  return live.flag_pack_groups.size() == item.flag_requirements.count && live.script_pack != nullptr;
}

// The extra-pack form: the scripted start, then the item's own pack in the
// script pack's slot (required for an always-on item, else optional).
bool start_extra_pack(extra_pack_optional_spawn_item& item, active_extra_pack_item& live,
                      reserved_spawn_position* at) {
  if (!start_scripted(item, live, at)) return false;
  region_pack_manager* packs = g_region_pack_manager;
  // A successful scripted start guarantees a script pack, so this needs no null check.
  const int32_t slot = live.script_pack->slot;
  const bool wants = item.uses_extra_pack() && !item.extra_pack_name.empty();
  if (wants && item.is_always_on())
    live.extra_pack = packs->request_required(item.extra_pack_name, slot);
  else if (wants)
    live.extra_pack = packs->request_optional(item.extra_pack_name, slot);
  // Only an item that wants a pack can fail here; one with an empty pack name starts without any.
  if (wants && live.extra_pack == nullptr) return false;
  if (live.extra_pack != nullptr) packs->add_user(live.extra_pack, &live);
  return true;
}

// A start that failed: the position back, out of every record, destroyed.
void discard(active_spawn_item* live) {
  // The position is freed directly and not through on_active_item_ended, because that would also
  // lower a live count this item never raised.
  if (live->position != nullptr) {
    live->position->in_use = 0;
    if (g_spawn_table_manager != nullptr) g_spawn_table_manager->release_position(live->position);
    live->position = nullptr;
  }
  // Must come before the delete, or the records would keep a pointer to a destroyed item.
  if (g_region_pack_manager != nullptr) g_region_pack_manager->remove_user(live, false);
  delete live;
}

}  // namespace

// Returns a started item that the caller then owns, or null with everything undone. Counting is
// left to the caller, because a direct spawn raises one count and a meta spawn raises two.
active_spawn_item* spawn_item_start_live(static_spawn_item& item, meta_spawn_item* meta, reserved_spawn_position* at) {
  // A static or meta item has no start of its own.
  if (!item.is_scripted() || item.is_meta()) return nullptr;
  auto* scripted = static_cast<scripted_spawn_item*>(&item);
  auto* extra = dynamic_cast<extra_pack_optional_spawn_item*>(&item);
  active_scripted_spawn_item* live = nullptr;
  bool started = false;
  if (extra != nullptr) {
    active_extra_pack_item* e = nullptr;
    if (meta != nullptr && item.uses_extra_pack()) {
      auto* m = new active_meta_spawn_item_extra_pack();
      m->meta = meta;
      e = m;
    } else if (meta != nullptr) {
      // A meta child without an extra pack takes the plain meta form; its
      // start is still the scripted one.
      auto* m = new active_meta_spawn_item();
      m->meta = meta;
      live = m;
      started = start_scripted(*scripted, *m, at);
    } else {
      e = new active_extra_pack_item();
    }
    // e is null only for the meta child without an extra pack, whose start has already run in its
    // branch; starting it again would reserve a second position.
    if (e != nullptr) {
      live = e;
      started = start_extra_pack(*extra, *e, at);
    }
  } else {
    if (meta != nullptr) {
      auto* m = new active_meta_spawn_item();
      m->meta = meta;
      live = m;
    } else {
      live = new active_scripted_spawn_item();
    }
    started = start_scripted(*scripted, *live, at);
  }
  if (!started) {
    discard(live);
    return nullptr;
  }
  return live;
}

// ---- scripted ----

void scripted_spawn_item::unmash(mash_info& info, void* owner, uint32_t section) {
  static_spawn_item::unmash(info, owner, section);
  script_name.unmash(info, this, section);
  unmash_owned_string_list(flag_requirements, info, this, section);
}

void scripted_spawn_item::post_unmash() {
  static_spawn_item::post_unmash();
  script_name.count_instance();
}

// Derived members go before the base's, the reverse of the reading order.
void scripted_spawn_item::release_members() {
  flag_requirements.clear();
  script_name.finalize();
  static_spawn_item::release_members();
}

// The count is raised only for an item that really started, so a failed attempt leaves the
// definition unchanged.
active_spawn_item* scripted_spawn_item::spawn(reserved_spawn_position* at) {
  if (!may_spawn()) return nullptr;
  active_spawn_item* live = spawn_item_start_live(*this, nullptr, at);
  if (live != nullptr) on_spawned(live->position);
  return live;
}

// The counterpart of on_active_item_ended: one marks the position and counts up, the other frees
// it and counts down.
void scripted_spawn_item::on_spawned(reserved_spawn_position* at) {
  if (at != nullptr) at->in_use = 1;
  ++live_count;
}

// Script name and number are joined without a separator, so "cl_street" with the counter at 7
// gives "cl_street7". The method is const but still advances the shared counter, so two calls give
// two names.
mString scripted_spawn_item::next_instance_name() const { return mString(0, "%s%d", script_name.c_str(), instance_counter++); }

// ---- random ----

active_spawn_item* random_scripted_spawn_item::spawn(reserved_spawn_position* at) {
  if (is_spawn_blocked()) return nullptr;
  return scripted_spawn_item::spawn(at);
}

bool random_scripted_spawn_item::should_spawn(float dt) {
  random_item_timer += dt;
  if (random_item_timer < interval) return false;
  random_item_timer = 0.0f;
  return random_float(1.0f) < chance;
}

void random_scripted_spawn_item::reset_shared_timer() { random_item_timer = 0.0f; }

// ---- spawn-pointed, extra-pack ----

void spawn_pointed_scripted_spawn_item::unmash(mash_info& info, void* owner, uint32_t section) {
  scripted_spawn_item::unmash(info, owner, section);
  unmash_owned_string_list(spawn_point_names, info, this, section);
}

// Without names the search goes by spawn point type as in the base. Otherwise one list is drawn
// and only that one is searched; if it has no free position the spawn fails for now, and the other
// lists are not tried.
bool spawn_pointed_scripted_spawn_item::find_spawn_position(reserved_spawn_position** out) {
  const uint32_t names = spawn_point_names.size();
  if (names == 0) return static_spawn_item::find_spawn_position(out);
  const uint32_t pick = names == 1 ? 0 : static_cast<uint32_t>(rand()) % names;
  const mString* name = spawn_point_names[pick];
  return g_spawn_table_manager != nullptr && name != nullptr &&
         g_spawn_table_manager->find_position_in_list(name->c_str(), out, is_always_on(), is_friendly(),
                                                      uses_default_despawn_distance());
}

void spawn_pointed_scripted_spawn_item::release_members() {
  spawn_point_names.clear();
  scripted_spawn_item::release_members();
}

void extra_pack_optional_spawn_item::unmash(mash_info& info, void* owner, uint32_t section) {
  spawn_pointed_scripted_spawn_item::unmash(info, owner, section);
  extra_pack_name.unmash(info, this, section);
}

void extra_pack_optional_spawn_item::post_unmash() {
  spawn_pointed_scripted_spawn_item::post_unmash();
  extra_pack_name.count_instance();
}

void extra_pack_optional_spawn_item::release_members() {
  extra_pack_name.finalize();
  spawn_pointed_scripted_spawn_item::release_members();
}

// ---- always-on ----

void always_on_scripted_spawn_item::post_unmash() {
  extra_pack_optional_spawn_item::post_unmash();
  // Zero means the first spawn after loading has no delay to wait out; a delay is drawn only when
  // a live item ends.
  respawn_delay = 0.0f;
}

void always_on_scripted_spawn_item::on_active_item_ended(reserved_spawn_position* held) {
  const float r = static_cast<float>(rand()) / 32767.0f;
  // A point between the two limits: with 10 and 30 and r = 0.5 the delay is 10 + 0.5 * 20 = 20.
  respawn_delay = min_respawn_delay + r * (max_respawn_delay - min_respawn_delay);
  extra_pack_optional_spawn_item::on_active_item_ended(held);
}

// The delay runs down only while no item of this definition is live, and stops at zero. The answer
// is true even while some delay is left, so this method does not enforce the wait by itself.
bool always_on_scripted_spawn_item::should_spawn(float dt) {
  if (live_count == 0) {
    respawn_delay -= dt;
    if (respawn_delay < 0.0f) respawn_delay = 0.0f;
  }
  return true;
}

// ---- cross-neighbourhood: cross/cross_neighborhood_spawn.cpp ----

// ---- meta ----

void meta_spawn_item::unmash(mash_info& info, void* owner, uint32_t section) {
  static_spawn_item::unmash(info, owner, section);
  unmash_owned_string_list(child_items, info, this, section);
}

void meta_spawn_item::release_members() {
  child_items.clear();
  static_spawn_item::release_members();
}

// Makes up to n draws with replacement, skipping names that are missing from the registry or lead
// to another meta item, which could not be started. With two children of which one is usable, both
// draws miss one time in four and the result is null.
static_spawn_item* meta_spawn_item::pick_child(const spawn_item_registry& items) const {
  const uint32_t n = child_items.count;
  for (uint32_t attempt = 0; attempt < n; ++attempt) {
    const uint32_t i = n == 1 ? 0 : static_cast<uint32_t>(rand()) % n;
    const mString* child_name = child_items.data[i];
    static_spawn_item* child = child_name != nullptr ? items.find(child_name->c_str()) : nullptr;
    if (child != nullptr && !child->is_meta()) return child;
  }
  return nullptr;
}

// Both counts rise, because the live item belongs to the child while the meta item must also know
// that it has one running.
void meta_spawn_item::on_child_spawned(static_spawn_item& child, reserved_spawn_position* at) {
  ++child.live_count;
  ++live_count;
}

// The gate asked here is the meta item's own; the child's may_spawn is not consulted.
active_spawn_item* meta_spawn_item::spawn(reserved_spawn_position* at) {
  if (!may_spawn() || g_spawn_table_manager == nullptr) return nullptr;
  static_spawn_item* child = pick_child(g_spawn_table_manager->selection.items);
  if (child == nullptr) return nullptr;
  active_spawn_item* live = spawn_item_start_live(*child, this, at);
  if (live != nullptr) on_child_spawned(*child, live->position);
  return live;
}

// Each item class is bound separately, derived ones included, so a new kind needs its own line
// here.
void bind_spawn_item_mash_classes() {
  mash_bind_class<static_spawn_item>();
  mash_bind_class<scripted_spawn_item>();
  mash_bind_class<random_scripted_spawn_item>();
  mash_bind_class<spawn_pointed_scripted_spawn_item>();
  mash_bind_class<extra_pack_optional_spawn_item>();
  mash_bind_class<friendly_spawn_item>();
  mash_bind_class<always_on_scripted_spawn_item>();
  mash_bind_class<cross_neighborhood_spawn>();
  mash_bind_class<meta_spawn_item>();
}
