// Lock, force, purge and the flushes: how scripts and missions steer the
// district streaming from outside. Each change invalidates the viewpoint so
// that the next frame recomputes the wanted districts; purge and the
// flushes run the district streamer themselves until it settles, and give
// up when the game is quitting (a streamer that never settles must not hold
// the shut-down); a purge also gives up, reported, after 30 s of the clock.

#include "core/debug/debug.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity.h"
#include "resources/packs/streaming/pack_streaming.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "resources/packs/partitions/resource_partition.h"
#include "world/streaming/regions/region.h"

namespace {

constexpr float settle_step = 0.02f;
constexpr uint32_t dependency_pack_kind = 3;

pack_streamer* district_streamer() {
  resource_partition* p = resource_partition_get(district_partition_index);
  return p != nullptr ? &p->streamer : nullptr;
}

bool quitting() { return pack_streaming().quit_requested(); }

// A read that never completes must not hold a script's frame for ever: a
// wait gives up after this much of the game clock, or after this many steps
// while the clock stands still.
constexpr float settle_limit_seconds = 30.0f;
constexpr uint32_t settle_pass_limit = 1000000;

// One bounded blocking wait with the first wait callback; false when the
// game quit or the bound passed before the streamer settled.
bool wait_settled(pack_streamer* s) {
  return s->wait_until_settled_within(pack_streaming().wait_callback, settle_step, settle_limit_seconds,
                                      settle_pass_limit);
}

// A recompute is one assignment pass of the stream set, an advance runs its
// request lists (district_streaming.cpp), and the set is settled when it is
// disabled, has no request lists, or the district streamer is settled.
void stream_set_recompute(region_table* t) { t->stream_set.run_pass(); }
void stream_set_advance(region_table* t, float dt) { t->stream_set.advance(dt); }
bool stream_set_settled(region_table* t) {
  return t->stream_set.built == 0 || t->stream_set.groups.empty() || district_streamer_settled();
}

void force(region_table* t, region* r) {
  if (r == nullptr || t->forced_regions.count(r) != 0) return;
  t->forced_regions.insert(r);
  r->flags |= region_flag_forced;
  t->invalidate_viewpoint();
}

}  // namespace

bool district_streamer_settled() {
  pack_streamer* s = district_streamer();
  return s == nullptr || s->is_settled();
}

void region_table_refresh_streaming(region_table* table) {
  if (table != nullptr) stream_set_recompute(table);
}

void region_table::lock_district(uint32_t id) {
  region* r = find_by_district_id(id);
  if (r == nullptr) return;
  r->flags |= region_flag_locked;
  invalidate_viewpoint();
}

void region_table::unlock_district(uint32_t id) {
  region* r = find_by_district_id(id);
  if (r == nullptr) return;
  r->flags &= ~region_flag_locked;
  invalidate_viewpoint();
}

void region_table::force_region(uint32_t name_hash) { force(this, region_table_find(this, name_hash)); }

void region_table_force_region(region_table* table, uint32_t name_hash) {
  if (table != nullptr) table->force_region(name_hash);
}

void region_table_force_entity_region(region_table* table, entity* e) {
  if (table == nullptr || e == nullptr) return;
  force(table, e->get_primary_region());
}

void region_table_unforce_region(region_table* table, uint32_t name_hash) {
  if (table == nullptr) return;
  region* r = region_table_find(table, name_hash);
  if (r == nullptr || table->forced_regions.erase(r) == 0) return;
  r->flags &= ~region_flag_forced;
  table->invalidate_viewpoint();
}

void region_table_unforce_all_regions(region_table* table) {
  if (table == nullptr) return;
  while (!table->forced_regions.empty()) {
    region* r = *table->forced_regions.begin();
    table->forced_regions.erase(table->forced_regions.begin());
    r->flags &= ~region_flag_forced;
    table->invalidate_viewpoint();
  }
}

void region_table::purge_district(uint32_t id) {
  pack_streamer* s = district_streamer();
  if (s == nullptr) return;
  if (!wait_settled(s)) {
    if (!quitting())
      debug_printf("purge_district: the district streamer did not settle within %.0f s; district %08x stays\n",
                   static_cast<double>(settle_limit_seconds), id);
    return;
  }
  std::vector<worldly_pack_slot*>* slots = s->slots;
  if (slots == nullptr) return;
  for (worldly_pack_slot* slot : *slots) {
    if (slot == nullptr || slot->state != pack_slot_loaded) continue;
    const pack_stream_node* item = stream_set.find(slot->key.name);
    if (item == nullptr || item->key[0] == dependency_pack_kind) continue;
    const uint32_t index = item->key[1];
    if (index >= regions.size() || regions[index]->district_id != id) continue;
    slot->notify(pack_event_unload_requested, s, nullptr);
    slot->state = pack_slot_unloading;
    if (!wait_settled(s) && !quitting())
      debug_printf("purge_district: district %08x did not finish unloading within %.0f s\n", id,
                   static_cast<double>(settle_limit_seconds));
    invalidate_viewpoint();
    return;
  }
}

bool region_table::flush_streaming() {
  pack_streamer* s = district_streamer();
  stream_set_recompute(this);
  bool settled = false;
  for (;;) {
    if (s != nullptr) wait_settled(s);
    stream_set_recompute(this);
    stream_set_advance(this, 0.0f);
    settled = stream_set_settled(this);
    if (settled || quitting()) break;
  }
  invalidate_viewpoint();
  return settled;
}

namespace {

// The district packs go with the stream set that asked for them: a pack left
// loaded would outlive its region table and hold a slot the next session's
// city cannot use. Unloading needs no reads, so it runs to the end even when
// the game is quitting (the blocking waits stop then); a read in flight is
// cancelled first. The rounds are bounded so bad state cannot hang the exit.
void unload_district_packs() {
  resource_partition* p = resource_partition_get(district_partition_index);
  if (p == nullptr) return;
  pack_streamer& s = p->streamer;
  s.clear_queue();
  if (s.state != pack_streamer_idle) s.cancel();
  p->unload_all();
  constexpr int max_rounds = 100000;
  for (int round = 0; round < max_rounds; ++round) {
    bool unloading = false;
    for (const worldly_pack_slot* slot : p->slots)
      if (slot != nullptr && slot->state == pack_slot_unloading) unloading = true;
    if (!unloading) return;
    s.step(0.0f, nullptr);
  }
  debug_printf("district streaming: the district packs did not finish unloading\n");
}

}  // namespace

void region_table::flush_and_release_streaming() {
  flush_streaming();
  unload_district_packs();
  for (region* r : regions) r->stream_item = nullptr;
  stream_set.clear();
}
