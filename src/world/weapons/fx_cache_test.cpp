/*
 * Tests of the shared entity cache, from one list's release up to a cache loaded out of a pack.
 * Most tests lay a cache out by hand as one block of bytes (the cache, its slots, its entries) and
 * hand it to the registry through a faked resource lookup; the last fixture puts the real lookup
 * back and reads a written pack. Entities come from a fake maker that keeps them in a global list,
 * and destruction is only recorded, so a test can still inspect an entity after the cache has
 * given it up. The registry is global and holds plain pointers into those blocks, so each fixture
 * run empties it before and after.
 */
#include "world/weapons/fx_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "entity/scene_entity_container.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/weapons/weapon_fx_writer.h"
#include "resources/handlers/resource_handler.h"
#include "resources/mash/mash_memory.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"

namespace {

// The service lambdas capture nothing, so what they record has to live at namespace scope. Nothing
// empties it between tests: a test that reads it clears it first, since pointers left from an
// earlier test would dangle.
std::vector<entity_base*> g_destroyed;

class FxCache : public entity_test::world_fixture {};

// A cache as its resource leaves it: the cache, its slot array and two
// entries in one block; a third entry added at run time on the heap. Under
// the sanitizer a free inside the block is a fault and a heap entry left
// behind a leak.
TEST_F(FxCache, ReleaseDestroysLiveEntitiesFromTheLastAndFreesOnlyWhatItOwns) {
  scene_entity_world_services s = {};
  s.destroy_entity = [](entity_base* e) { g_destroyed.push_back(e); };
  scoped_install<scene_entity_world_services> world(scene_entity_world, s);
  g_destroyed.clear();
  entity first, third;
  // Its handle goes into the second entry before the entity dies, which leaves a non-zero handle
  // that no longer resolves. Release must then destroy nothing for that entry, yet still clear its
  // handle.
  auto gone = std::make_unique<entity>();

  auto* block = static_cast<unsigned char*>(mash_heap_alloc(256));
  std::memset(block, 0, 256);
  auto* cache = reinterpret_cast<fx_cache*>(block);
  // Pointers are 4 bytes here: the cache takes 76, three slots take 12 and reach 88, and two
  // entries of 12 reach 112. The third slot is for the heap entry, which lies outside the block.
  auto** slots = reinterpret_cast<fx_cache_entry**>(block + 76);
  auto* loaded = reinterpret_cast<fx_cache_entry*>(block + 88);  // two entries, to block + 112
  loaded[0] = {-1.0f, 0.0f, first.handle};
  loaded[1] = {0.5f, 1.0f, gone->handle};
  auto* made = static_cast<fx_cache_entry*>(mash_heap_alloc(sizeof(fx_cache_entry)));
  *made = {-1.0f, 0.0f, third.handle};
  gone.reset();

  slots[0] = &loaded[0];
  slots[1] = &loaded[1];
  slots[2] = made;
  cache->resource = block;
  // The extent counts from the list member itself, at offset 44, and not from the start of the
  // block: 44 + 68 = 112, just past the second loaded entry. An entry within that range is never
  // freed by itself.
  cache->entries.in_place_extent = 112 - 44;
  cache->entries.count = 3;
  cache->entries.data = slots;
  cache->entries.capacity = 3;
  cache->entries.owns_elements = 1;

  cache->release_members();
  // Slot 2 goes first, slot 1 adds nothing because its handle is stale, and slot 0 comes last.
  EXPECT_EQ(g_destroyed, (std::vector<entity_base*>{&third, &first}));
  EXPECT_EQ(cache->resource, nullptr);
  EXPECT_EQ(cache->entries.in_place_extent, 0u);
  EXPECT_EQ(cache->entries.count, 0u);
  EXPECT_EQ(cache->entries.data, nullptr);
  EXPECT_EQ(cache->entries.capacity, 0u);
  // The slot array is part of the block, so release leaves its memory alone and the slots can
  // still be read here. The block stays the test's to free, which has to wait until after these
  // checks.
  EXPECT_EQ(slots[0], nullptr);
  EXPECT_EQ(slots[1], nullptr);
  EXPECT_EQ(slots[2], nullptr);
  EXPECT_EQ(loaded[0].handle, 0u);
  EXPECT_EQ(loaded[1].handle, 0u);
  mash_heap_free(block);
}

TEST_F(FxCache, ReleaseOfAListThatDoesNotOwnItsEntriesLeavesThem) {
  scene_entity_world_services s = {};
  s.destroy_entity = [](entity_base* e) { g_destroyed.push_back(e); };
  scoped_install<scene_entity_world_services> world(scene_entity_world, s);
  g_destroyed.clear();
  entity shown;
  // The entry is on the stack, so only the cleared ownership flag keeps release from freeing it.
  // The list still gives up its slot array, while the entry keeps its handle and its entity lives
  // on.
  fx_cache_entry entry{-1.0f, 0.0f, shown.handle};
  fx_cache cache{};
  cache.entries.push_back(&entry);  // run-time slots on the heap
  cache.entries.owns_elements = 0;
  cache.release_members();
  EXPECT_TRUE(g_destroyed.empty());
  EXPECT_EQ(entry.handle, shown.handle);
  EXPECT_EQ(cache.entries.data, nullptr);
}

// A cache resource of `n` entries laid out as loaded: the cache, its slot
// array, then the entries, in one block; post_unmash has run.
struct cache_block {
  // The slots hold absolute addresses into this buffer. It must not be resized after the
  // constructor, and a copied block would have slots that point into the buffer of the first one.
  std::vector<unsigned char> bytes;
  fx_cache* cache() { return reinterpret_cast<fx_cache*>(bytes.data()); }
  fx_cache_entry& entry(uint32_t i) { return *cache()->entries.data[i]; }

  explicit cache_block(uint32_t n, uint32_t key = 0x1234, uint32_t ref_count = 0) {
    // For three entries the slots end at 76 + 12 = 88 and the entries at 88 + 36 = 124, which
    // makes the extent below 124 - 44 = 80.
    const uint32_t entries_at = 76 + 4 * n;
    // The fill leaves junk in the entries, so a field that reads as idle later was really written
    // by post_unmash. Only the cache's own 76 bytes start from zero.
    bytes.assign(entries_at + 12 * n, 0xA1);
    std::memset(bytes.data(), 0, 76);
    fx_cache* c = cache();
    c->entity_type[0] = 0x7777;
    c->key[0] = key;
    c->key[1] = 91;
    c->ref_count = ref_count;
    c->prev = c;  // stale words the load must clear
    c->next = c;
    c->resource = c;
    c->cursor = 3;
    c->flag = 1;
    auto** slots = reinterpret_cast<fx_cache_entry**>(bytes.data() + 76);
    for (uint32_t i = 0; i < n; ++i) slots[i] = reinterpret_cast<fx_cache_entry*>(bytes.data() + entries_at + 12 * i);
    c->entries.count = n;
    c->entries.capacity = n;
    // Without entries the slot address would be the end of the buffer, so the list gets null
    // instead. An empty cache has to be handled by its count alone.
    c->entries.data = n ? slots : nullptr;
    c->entries.in_place_extent = static_cast<uint32_t>(bytes.size() - 44);
    c->post_unmash();
  }
  ~cache_block() { cache()->entries.data = nullptr; }  // the bytes go with the vector
};

// An entity that keeps its render colour.
class coloured : public entity {
 public:
  // The alpha is the top byte. Starting at 0x11, neither transparent nor opaque, it tells an entry
  // that was left alone from one that was faded or brought back to full.
  uint32_t colour = 0x11223344u;
  void set_render_color(uint32_t c) override { colour = c; }
  uint32_t get_render_color() const override { return colour; }
};

// Owns every entity the fake maker hands out. The elements are pointers, so the addresses given to
// the caches stay valid while the vector grows.
std::vector<std::unique_ptr<coloured>> g_made;
std::vector<uint32_t> g_made_types;
fx_cache* g_resource = nullptr;
fx_cache* g_other_resource = nullptr;

class FxCacheRegistry : public entity_test::world_fixture {
 protected:
  // The table is installed when the fixture is constructed, before SetUp runs. It starts as a copy
  // of the one in force, so only the lookup and the maker are replaced.
  scoped_install<world_game_services> services{world_game, make_services()};
  static world_game_services make_services() {
    world_game_services s = world_game();
    s.find_resource = [](resource_key k, void** slot) -> void* {
      *slot = nullptr;
      if (k.name == 0x1234) return g_resource;
      if (k.name == 0x5678) return g_other_resource;
      return nullptr;
    };
    s.create_entity = [](uint32_t type, const uint32_t*) -> entity_base* {
      g_made.push_back(std::make_unique<coloured>());
      // Both flags are set on purpose: the cache has to clear them to hide a new entity, and that
      // would not show on an entity that started without them.
      g_made.back()->flags |= entity_base::flag_13 | entity_base::flag_visible;
      g_made_types.push_back(type);
      return g_made.back().get();
    };
    return s;
  }
  void SetUp() override {
    world_fixture::SetUp();
    fx_cache_registry_reset();
    g_made.clear();
    g_made_types.clear();
    g_resource = g_other_resource = nullptr;
  }
  void TearDown() override {
    // The blocks were locals of the test body and are gone by now, so the registry may hold
    // dangling pointers. The reset is usable here because it forgets the caches without reading
    // them.
    fx_cache_registry_reset();
    g_made.clear();
    world_fixture::TearDown();
  }
};

TEST_F(FxCacheRegistry, PostUnmashClearsRunTimeWordsAndIdlesEveryEntryButKeepsTheCount) {
  // The block arrives with links, resource, cursor and flag already dirty, so the zeros below are
  // the work of post_unmash. The count of 5 is the one word expected to survive.
  cache_block b(2, 0x1234, 5);
  fx_cache* c = b.cache();
  EXPECT_EQ(c->prev, nullptr);
  EXPECT_EQ(c->next, nullptr);
  EXPECT_EQ(c->resource, nullptr);
  EXPECT_EQ(c->cursor, 0u);
  EXPECT_EQ(c->flag, 0u);
  EXPECT_EQ(c->ref_count, 5u);
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(b.entry(i).remaining, -1.0f);
    EXPECT_EQ(b.entry(i).duration, 0.0f);
    EXPECT_EQ(b.entry(i).handle, 0u);
  }
}

// The stored form: the cache, 0xA1 fill to 4, the slot array, then the two
// entries; the count rides in the prefix stream.
TEST_F(FxCacheRegistry, UnmashPointsTheSlotsAtTheEntriesBehindThemAndCoversThemInTheExtent) {
  // 76 for the cache, 8 for two slots and 24 for two entries make 108; the last 4 bytes are spare.
  // They show that the extent ends at the last entry and not at the end of the section.
  alignas(8) unsigned char data[76 + 8 + 24 + 4];
  std::memset(data, 0xA1, sizeof data);
  std::memset(data, 0, 76);
  uint32_t prefix[1] = {2};
  mash_info info(2, data, sizeof data, false);
  info.set_section(0, data, sizeof data);
  info.set_section(1, reinterpret_cast<uint8_t*>(prefix), sizeof prefix);
  // Taking the root moves the first section on by 76 bytes, so the slots that unmash takes next
  // start right behind it. The element count is read from the second section.
  auto* c = reinterpret_cast<fx_cache*>(info.take(0, 4, sizeof(fx_cache)));
  ASSERT_EQ(static_cast<void*>(c), static_cast<void*>(data));
  c->unmash(info, nullptr, 0);
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(c->entries.count, 2u);
  EXPECT_EQ(c->entries.capacity, 2u);
  EXPECT_EQ(reinterpret_cast<unsigned char*>(c->entries.data), data + 76);
  EXPECT_EQ(reinterpret_cast<unsigned char*>(c->entries.data[0]), data + 84);
  EXPECT_EQ(reinterpret_cast<unsigned char*>(c->entries.data[1]), data + 96);
  EXPECT_EQ(c->entries.in_place_extent, 108u - 44u);
  EXPECT_TRUE(c->entries.lies_in_place(c->entries.data[1]));
  c->entries.data = nullptr;
}

TEST_F(FxCacheRegistry, TwoUsersShareOneSetOfHiddenEntitiesAndAreCounted) {
  cache_block b(3);
  g_resource = b.cache();
  fx_cache* first = fx_cache_find_or_load(resource_key(0x1234, 91));
  // The second call finds the cache in the registry and only raises the count from 1 to 2. Had it
  // gone through the first-load path again, six entities would have been made instead of three.
  fx_cache* second = fx_cache_find_or_load(resource_key(0x1234, 91));
  ASSERT_EQ(first, b.cache());
  EXPECT_EQ(second, first);
  EXPECT_EQ(first->ref_count, 2u);
  EXPECT_EQ(first->resource, first);
  EXPECT_EQ(fx_cache_registry_head(), first);
  ASSERT_EQ(g_made.size(), 3u);
  EXPECT_EQ(g_made_types, (std::vector<uint32_t>(3, 0x7777u)));
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(b.entry(i).handle, g_made[i]->handle);
    EXPECT_EQ(g_made[i]->flags & entity_base::flag_13, 0u);
    EXPECT_EQ(g_made[i]->flags & entity_base::flag_visible, 0u);
  }
}

// A world that makes no entity for an entry: the ids taken for them go
// back, so loading the cache again and again issues the same few ids.
TEST_F(FxCacheRegistry, IdsOfEntriesThatGetNoEntityAreGivenBack) {
  world_game_services s = make_services();
  s.create_entity = [](uint32_t, const uint32_t*) -> entity_base* { return nullptr; };
  scoped_install<world_game_services> none{world_game, s};
  entity_id_family* family = entity_id_family_find_or_add(mString("fx_cache"));
  const uint32_t numbers_before = family->next_number;
  // Three rounds of four entries ask for twelve ids in all. Each round must be a first load for
  // that to happen, as a shared cache would ask for none.
  for (int load = 0; load < 3; ++load) {
    cache_block b(4);
    g_resource = b.cache();
    fx_cache* c = fx_cache_find_or_load(resource_key(0x1234, 91));
    ASSERT_EQ(c, b.cache());
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(b.entry(i).handle, 0u) << load;
    // Dropping the only user takes the cache out of the registry before its block goes out of
    // scope. Otherwise the next round would find the same key there and be given a pointer into
    // freed bytes.
    fx_cache_drop_reference(c);
  }
  // Each entry's id comes back before the next entry asks: one number at
  // most is new, whatever the loads.
  EXPECT_LE(family->next_number, numbers_before + 1);
}

TEST_F(FxCacheRegistry, EmptyOrUnknownKeysGiveNoCache) {
  cache_block b(1);
  g_resource = b.cache();
  EXPECT_EQ(fx_cache_find_or_load(resource_key(0, 91)), nullptr);
  EXPECT_EQ(fx_cache_find_or_load(resource_key(0x9999, 91)), nullptr);
  EXPECT_TRUE(g_made.empty());
  EXPECT_EQ(fx_cache_registry_head(), nullptr);
}

TEST_F(FxCacheRegistry, TwoCachesAreBothFiledAndWalked) {
  cache_block a(1), b(1, 0x5678);
  g_resource = a.cache();
  g_other_resource = b.cache();
  fx_cache_find_or_load(resource_key(0x1234, 91));
  fx_cache_find_or_load(resource_key(0x5678, 91));
  // A new cache is put in front, so the one loaded second is the head and links back to the first.
  EXPECT_EQ(fx_cache_registry_head(), b.cache());
  EXPECT_EQ(b.cache()->next, a.cache());
  EXPECT_EQ(a.cache()->prev, b.cache());
  EXPECT_EQ(a.cache()->ref_count, 1u);
  EXPECT_EQ(g_made.size(), 2u);
}

TEST_F(FxCacheRegistry, ACacheOfMoreThanSixtyFourEntriesIsReportedAndCutDown) {
  cache_block b(70);
  g_resource = b.cache();
  ASSERT_NE(fx_cache_find_or_load(resource_key(0x1234, 91)), nullptr);
  // The cache's own count goes from 70 to 64, so later walks and takes stay within the entries
  // that were given an entity.
  EXPECT_EQ(b.cache()->entries.count, fx_cache_max_entries);
  EXPECT_EQ(g_made.size(), fx_cache_max_entries);
}

// remaining, duration and dt → remaining after, alpha byte, still visible.
TEST_F(FxCacheRegistry, ShownEntriesFadeOverTheirDurationAndHideWhenTimeIsUp) {
  // Time is taken off first and the alpha comes from what is left: 1.0 - 0.5 leaves 0.5 of a 1.0
  // second fade, which gives 128. A remainder of exactly zero already counts as time up, as 0.5 -
  // 0.5 in the last row shows, and the entry goes back to -1.
  struct row {
    float remaining, duration, dt;
    float after;
    uint32_t alpha;  // 0x11 when untouched
    bool visible;
  } rows[] = {
      {-1.0f, 1.0f, 0.5f, -1.0f, 0x11, true},  // idle: nothing
      {1.0f, 1.0f, 0.5f, 0.5f, 128, true},     // 0.5 * 255 + 0.5
      {0.9f, 1.0f, 0.0f, 0.9f, 230, true},
      {3.0f, 1.0f, 1.0f, 2.0f, 0x11, true},    // above its duration: full as shown
      {2.0f, 0.0f, 1.0f, 1.0f, 0x11, true},    // duration 0 never fades
      {0.25f, 1.0f, 0.5f, -1.0f, 0x11, false}, // time is up
      {0.5f, 0.0f, 0.5f, -1.0f, 0x11, false},
  };
  cache_block b(1);
  g_resource = b.cache();
  ASSERT_NE(fx_cache_find_or_load(resource_key(0x1234, 91)), nullptr);
  coloured& e = *g_made[0];
  coloured parent;
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.remaining << " " << r.duration << " " << r.dt);
    // Every row starts from the same shown, attached and tinted entity, because the row before may
    // have changed its alpha or hidden and detached it.
    e.colour = 0x11223344u;
    e.set_visible(true, false);
    e.set_parent(&parent);
    b.entry(0).remaining = r.remaining;
    b.entry(0).duration = r.duration;
    fx_caches_frame_update(r.dt);
    EXPECT_FLOAT_EQ(b.entry(0).remaining, r.after);
    // Fading may replace only the top byte; the three colour bytes below it have to come through
    // unchanged.
    EXPECT_EQ(e.colour >> 24, r.alpha);
    EXPECT_EQ(e.colour & 0xFFFFFFu, 0x223344u);
    EXPECT_EQ((e.flags & entity_base::flag_visible) != 0, r.visible);
    EXPECT_EQ(e.parent == nullptr, !r.visible);
  }
  // The entity stays in g_made until TearDown, while its parent dies at the end of this test. No
  // link between them may be left, whatever state the last row ended in.
  e.unlink_from_parent();
}

TEST_F(FxCacheRegistry, EntriesAreTakenRoundRobinAndShownAtFullAlphaWithTheirFade) {
  cache_block b(3);
  // Set after the block is built, as the constructor zeroes both. Each take then shows an entry
  // for 2 seconds and fades it over the last 2.0 x 0.25 = 0.5 of them.
  b.cache()->lifetime = 2.0f;
  b.cache()->fade_fraction = 0.25f;
  g_resource = b.cache();
  fx_cache* c = fx_cache_find_or_load(resource_key(0x1234, 91));
  ASSERT_NE(c, nullptr);
  g_made[0]->colour = 0x00445566u;  // faded out when it was last shown
  std::vector<uint32_t> taken;
  // Four takes from three entries use slots 0, 1, 2 and 0 again, which leaves the cursor at 1. The
  // first entry is reused although its time has not run out.
  for (int i = 0; i < 4; ++i) taken.push_back(c->take_entry());
  EXPECT_EQ(taken, (std::vector<uint32_t>{g_made[0]->handle, g_made[1]->handle, g_made[2]->handle,
                                         g_made[0]->handle}));
  EXPECT_EQ(c->cursor, 1u);
  EXPECT_EQ(g_made[0]->colour, 0xFF445566u);
  EXPECT_EQ(b.entry(1).remaining, 2.0f);
  EXPECT_EQ(b.entry(1).duration, 0.5f);
  // With no entries there is nothing for the cursor to point at, so the take must answer 0 before
  // it reads a slot.
  cache_block empty(0);
  EXPECT_EQ(empty.cache()->take_entry(), 0u);
}

TEST_F(FxCacheRegistry, TheLastUserDroppingACacheTakesItOutAndDestroysItsEntities) {
  scene_entity_world_services s = {};
  s.destroy_entity = [](entity_base* e) { g_destroyed.push_back(e); };
  scoped_install<scene_entity_world_services> world(scene_entity_world, s);
  g_destroyed.clear();
  cache_block a(2), b(1, 0x5678);
  g_resource = a.cache();
  g_other_resource = b.cache();
  fx_cache* ca = fx_cache_find_or_load(resource_key(0x1234, 91));
  fx_cache_find_or_load(resource_key(0x1234, 91));
  fx_cache* cb = fx_cache_find_or_load(resource_key(0x5678, 91));
  // Two loads made the count 2, so this drop leaves 1 and destroys nothing; the next one reaches 0
  // and does the work.
  fx_cache_drop_reference(ca);
  EXPECT_EQ(ca->ref_count, 1u);
  EXPECT_TRUE(g_destroyed.empty());
  fx_cache_drop_reference(ca);
  EXPECT_EQ(fx_cache_registry_head(), cb);
  EXPECT_EQ(cb->next, nullptr);
  // Here the entities go from the first to the last, the reverse of release_members. They can
  // still be compared because the service only records them and g_made keeps them alive.
  EXPECT_EQ(g_destroyed, (std::vector<entity_base*>{g_made[0].get(), g_made[1].get()}));
  EXPECT_EQ(a.entry(0).handle, 0u);
  // Membership in the registry is checked before the count is touched, so one drop too many does
  // not wrap the unsigned count below 0. The loose cache below keeps its 4 for the same reason.
  fx_cache_drop_reference(ca);  // no longer registered: left alone
  EXPECT_EQ(ca->ref_count, 0u);
  cache_block loose(1, 0x9999, 4);
  fx_cache_drop_reference(loose.cache());
  EXPECT_EQ(loose.cache()->ref_count, 4u);
}

// The writer's numbers against the class's own.
TEST(FxCacheLayout, TheWritersOffsetsAreTheClasssOwn) {
  namespace l = fx_cache_layout;
  // The pack writer places fields by its own constants and not through the class. A field moved in
  // only one of the two would yield images that load as wrong values, and this comparison catches
  // it.
  EXPECT_EQ(sizeof(fx_cache), l::size);
  EXPECT_EQ(offsetof(fx_cache, entity_type), l::entity_type);
  EXPECT_EQ(offsetof(fx_cache, key), l::key);
  EXPECT_EQ(offsetof(fx_cache, lifetime), l::lifetime);
  EXPECT_EQ(offsetof(fx_cache, fade_fraction), l::fade_fraction);
  EXPECT_EQ(offsetof(fx_cache, entries), l::entries);
  EXPECT_EQ(offsetof(fx_cache, entries) + offsetof(mash_ptr_vector<fx_cache_entry>, owns_elements), l::entries_owns);
  EXPECT_EQ(offsetof(fx_cache, ref_count), l::ref_count);
  EXPECT_EQ(sizeof(fx_cache_entry), l::entry_size);
}

// A one-entry cache as bytes, written out by hand: header, the 76-byte root
// at 16, its slot at 92, the entry at 96 (to 108), M padded to 112, then
// the count.
TEST(FxCacheLayout, AOneEntryImageIsPinnedByHand) {
  fx_cache_desc d;
  d.entity_type = 0x0A0B0C0D;
  d.key = 0x1234;
  d.lifetime = 2.0f;       // 0x40000000
  d.fade_fraction = 0.5f;  // 0x3F000000
  d.entries = {{-1.0f, 0.0f, 0}};
  // What is not put below is expected to be zero. That pins the slot at 92 and the count inside
  // the root as zero too: the real count is stored only at 112.
  std::vector<uint8_t> want(116, 0);
  auto put = [&](size_t at, uint32_t v) { std::memcpy(&want[at], &v, 4); };
  put(4, 16);   // root
  put(8, 112);  // where C starts
  put(16 + 16, 0x0A0B0C0D);
  put(16 + 20, 92);
  put(16 + 24, 0x1234);
  put(16 + 28, 91);
  put(16 + 36, 0x40000000);
  put(16 + 40, 0x3F000000);
  want[16 + 60] = 1;  // the entries are the cache's own
  put(96, 0xBF800000);  // remaining -1
  put(112, 1);          // C: the count
  EXPECT_EQ(fx_cache_image(d), want);
}

// The entity creations of a cache and the resource context each ran in.
struct made_in_context {
  entity_base* made;
  resource_pack_slot* context;
  uint32_t depth;
};
std::vector<made_in_context> g_made_in_context;

class FxCachePack : public FxCacheRegistry {
 protected:
  void SetUp() override {
    FxCacheRegistry::SetUp();
    install_fx_cache_resource_handler();
    g_made_in_context.clear();
  }
  void TearDown() override {
    // The unload comes first, while the handler is still installed and g_made still owns the
    // entities, since releasing the cache resolves their handles. A pack that never finished
    // loading is not unloaded.
    if (pack != nullptr && loaded) pack->slot.unload_step(nullptr);
    pack.reset();
    resource_handler_table_reset();
    FxCacheRegistry::TearDown();
  }
  void load(const fx_cache_desc& d) {
    pack_writer w;
    w.add_hashed(d.key, fx_cache_resource_type, fx_cache_image(d));
    pack = std::make_unique<pack_test::loaded_pack>(w);
    resource_context_scope loading(&pack->slot);
    // A load step that returns false has nothing left to do, so one call has to be enough for the
    // pack to count as loaded.
    loaded = pack->slot.directory != nullptr && !pack->slot.load_step(nullptr);
  }
  // The real lookup; the creations recorded with their context.
  scoped_install<world_game_services> lookups{world_game, with_real_lookup()};
  static world_game_services with_real_lookup() {
    // The base fixture's fakes are already installed when this runs, so the copy carries them
    // along; only the lookup is then put back to its default.
    world_game_services s = world_game();
    s.find_resource = world_game.defaults().find_resource;
    s.create_entity = [](uint32_t type, const uint32_t* id) -> entity_base* {
      // make_services copies the table in force, which by now holds this very lambda, but it then
      // sets its own maker. The call therefore reaches the base fixture's maker and does not
      // recurse.
      entity_base* e = make_services().create_entity(type, id);
      g_made_in_context.push_back({e, resource_context_current(), resource_context_depth()});
      return e;
    };
    return s;
  }
  // The unload destroys the entities it still names; the fixture owns them.
  scoped_install<scene_entity_world_services> world{scene_entity_world, recording_destroys()};
  static scene_entity_world_services recording_destroys() {
    scene_entity_world_services s = scene_entity_world();
    s.destroy_entity = [](entity_base* e) { g_destroyed.push_back(e); };
    return s;
  }
  std::unique_ptr<pack_test::loaded_pack> pack;
  bool loaded = false;
};

TEST_F(FxCachePack, ALoadedCacheIsResetAndMakesItsEntitiesInsideItsPacksContext) {
  fx_cache_desc d;
  d.entity_type = 0x7777;
  d.key = 0x1234;
  d.lifetime = 2.0f;
  d.fade_fraction = 0.25f;
  d.entries = {{0.5f, 1.0f, 0xDEAD}, {3.0f, 2.0f, 0xBEEF}};  // stale: the load idles them
  d.stale_links = 0x5555;
  d.stale_cursor = 1;
  d.stale_flag = 1;
  load(d);
  ASSERT_TRUE(loaded);
  // The pack is already the current context here, so the context alone could not show whether the
  // cache pushed it. The depth can: one more during each creation, and back to the old value
  // afterwards.
  resource_context_scope inside(&pack->slot);
  const uint32_t depth = resource_context_depth();
  fx_cache* c = fx_cache_find_or_load(resource_key(0x1234, fx_cache_resource_type));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->resource, c);
  EXPECT_EQ(c->lifetime, 2.0f);
  EXPECT_EQ(c->cursor, 0u);
  EXPECT_EQ(c->flag, 0u);
  EXPECT_EQ(c->ref_count, 1u);
  ASSERT_EQ(c->entries.count, 2u);
  ASSERT_EQ(g_made_in_context.size(), 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(c->entries.data[i]->remaining, -1.0f);
    EXPECT_EQ(c->entries.data[i]->duration, 0.0f);
    EXPECT_EQ(c->entries.data[i]->handle, g_made_in_context[i].made->handle);
    EXPECT_EQ(g_made_in_context[i].context, &pack->slot);
    EXPECT_EQ(g_made_in_context[i].depth, depth + 1) << "the cache's pack pushed for the creations";
  }
  EXPECT_EQ(resource_context_depth(), depth) << "and popped after them";
  EXPECT_EQ(c->take_entry(), g_made[0]->handle);
  // 2.0 x 0.25 from the stored cache gives 0.5, in place of the stale 1.0 the entry was written
  // with.
  EXPECT_EQ(c->entries.data[0]->duration, 0.5f);
}

}  // namespace
