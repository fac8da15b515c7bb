// The upgrade level table, the hero interface's three upgrade operations and
// the defaults of the upgrade store's services.

#include "hero/player/hero_upgrades.h"

#include "core/base/stub_log.h"
#include "core/strings/string_hash.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "hero/names/hero_names.h"
#include "hero/player/quellan_dvx_player_interface.h"

namespace {

// The table's names hashed once, on first use, in table order.
struct level_table_hashes {
  // Shares its index with hero_upgrade_level_table: value[i] is the hash of entry i's name, which
  // lets the level loop walk both together.
  uint32_t value[hero_upgrade_level_entries];
  level_table_hashes() {
    for (uint32_t i = 0; i < hero_upgrade_level_entries; ++i)
      value[i] = compute_string_hash(hero_upgrade_level_table[i].name);
  }
};

// The power upgrades that raise the web damage, strongest first.
const uint32_t web_power_3 = hero_startup_hash(hero_startup_name::WEB_UPGRADE_POWER_3).value;
const uint32_t web_power_2 = hero_startup_hash(hero_startup_name::WEB_UPGRADE_POWER_2).value;
const uint32_t web_power_1 = hero_startup_hash(hero_startup_name::WEB_UPGRADE_POWER_1).value;

// Takes a name's hash, not an index: the store first turns it into its own id and then answers for
// that id.
bool purchased(uint32_t name) {
  const hero_world_services& store = hero_world();
  return store.is_upgrade_purchased(store.get_upgrade_id(name));
}

}  // namespace

// Each entry pairs a name with the first level that includes it. At level 2, WEB_UPGRADE_POWER_1
// and _2 are bought and _3, which needs 4, is locked. The order carries no meaning, but a name's
// spelling does, because its hash is what finds the upgrade in the store. The entry count is fixed
// by the declared size: adding a line without raising it does not compile, and removing one
// without lowering it leaves an empty entry at the end.
const hero_upgrade_level_entry hero_upgrade_level_table[hero_upgrade_level_entries] = {
    {"WEB_BALLS", 1},
    {"WEB_UPGRADE", 1},
    {"WEB_UPGRADE_RANGE_1", 1},
    {"WEB_UPGRADE_RANGE_2", 2},
    {"WEB_UPGRADE_RANGE_3", 4},
    {"WEB_UPGRADE_POWER_1", 1},
    {"WEB_UPGRADE_POWER_2", 2},
    {"WEB_UPGRADE_POWER_3", 4},
    {"QUELLY_TORNADO_UPGRADE_1", 2},
    {"DOUBLE_GUT_PUNCH_1", 3},
    {"PUNCH_FLURRY_1", 2},
    {"PUNCH_FLURRY_2", 3},
    {"PUNCH_FLURRY_3", 4},
    {"FLURRY_WEB_SLAM_1", 3},
    {"AERIAL_COMBO_1", 2},
    {"AERIAL_COMBO_2", 3},
    {"WEB_BLIZZARD_1", 3},
    {"WEB_BLIZZARD_2", 4},
    {"WEB_BLIZZARD_3", 5},
    {"EAGLE_KICK_1", 1},
    {"EAGLE_KICK_2", 2},
    {"EAGLE_KICK_3", 3},
    {"WEB_FLURRY_1", 2},
    {"WEB_FLURRY_2", 3},
    {"MULTI_FURY_1", 1},
    {"MULTI_FURY_2", 3},
    {"MULTI_FURY_3", 4},
    {"RISING_WEB_1", 3},
    {"RISING_WEB_2", 4},
    {"RISING_WEB_3", 5},
    {"WEB_BLAST_1", 1},
    {"WEB_BLAST_2", 2},
    {"WEB_BLAST_3", 3},
    {"RED_WALL_COMBO", 1},
    {"RED_WALL_UPGRADE_1", 2},
    {"RED_WALL_UPGRADE_2", 3},
    {"RED_GROUND_ATTACK", 1},
    {"WEB_CRUSH_2", 5},
    {"WEB_CRUSH_1", 4},
    {"WALL_CRUSH_2", 5},
    {"WALL_CRUSH_1", 4},
    {"GROUND_UPGRADE_1", 2},
    {"GROUND_UPGRADE_2", 3},
    {"GROUND_UPGRADE_3", 4},
    {"WEB_SWEEP", 3},
    {"WEB_SWEEP_2", 4},
    {"AERIAL_FURY_1", 2},
    {"AERIAL_FURY_2", 3},
    {"AERIAL_FURY_3", 4},
    {"RED_COUNTER_2", 2},
    {"RED_COUNTER_3", 3},
    {"CRITICAL_QUELLY_TWISTS", 2},
    {"VARIABLE_TWIST_2", 2},
    {"VARIABLE_TWIST_3", 3},
    {"VARIABLE_TWIST_4", 4},
    {"VARIABLE_TWIST_5", 5},
    {"UPPERCUT_UPGRADE_2_RED", 2},
    {"COUNTER_ATTACK", 1},
    {"WEBCAST_CRUSH", 1},
    {"UPPERCUT_UPGRADE_1", 1},
    {"WEBCAST_BOUNCE_1", 1},
    {"WEBCAST_BOUNCE_2", 3},
    {"WEBCAST_BOUNCE_3", 4},
    {"WEBCAST_THROW", 1},
    {"TOTAL_SUIT_CONTROL", 2},
    {"UPPERCUT_UPGRADE_2_BLACK", 4},
    {"CRITICAL_QUELLY_GRIND", 1},
    {"QUELLY_GRIND_RANGE_1", 2},
    {"QUELLY_GRIND_RANGE_2", 3},
    {"QUELLY_GRIND_DAMAGE_1", 4},
    {"QUELLY_GRIND_DAMAGE_2", 5},
    {"BLACK_COUNTER_2", 2},
    {"BLACK_COUNTER_3", 3},
    {"BLACK_GROUND_ATTACK", 1},
    {"ELBOW_SMASH_1", 1},
    {"ELBOW_SMASH_2", 2},
    {"ELBOW_SMASH_3", 3},
    {"ELBOW_SMASH_4", 4},
    {"ICHOR_GRASP_1", 3},
    {"ICHOR_GRASP_2", 4},
    {"ICHOR_GRASP_3", 5},
    {"CAR_THROW", 1},
    {"GROUND_POUND_1", 2},
    {"GROUND_POUND_2", 4},
    {"GROUND_POUND_3", 5},
    {"BEATDOWN_1", 1},
    {"BEATDOWN_2", 2},
    {"BEATDOWN_3", 4},
    {"SYMBIOTE_CHARGE", 3},
    {"WALL_SMASH_1", 3},
    {"WALL_SMASH_2", 4},
    {"TENTACLE_SWEEP", 2},
    {"BLACK_WALL_COMBO", 1},
    {"BLACK_WALL_UPGRADE_1", 2},
    {"BLACK_WALL_UPGRADE_2", 3},
    {"BLACK_WALL_UPGRADE_3", 5},
    {"RISING_ICHOR", 4},
    {"ICHOR_RANGE_1", 4},
    {"ICHOR_RANGE_2", 5},
    {"ICHOR_DAMAGE_1", 4},
    {"ICHOR_DAMAGE_2", 5},
    {"TENTACLE_RAGE_1", 2},
    {"TENTACLE_RAGE_2", 3},
    {"TENTACLE_RAGE_3", 4},
    {"TENTACLE_WHIP_1", 3},
    {"TENTACLE_WHIP_2", 3},
    {"TENTACLE_EXPLOSION", 4},
    {"WEB_PULL", 1},
    {"ICHOR_PULL_1", 2},
    {"ICHOR_PULL_2", 3},
    {"ICHOR_PULL_3", 4},
    {"ICHOR_SLAM_1", 2},
    {"ICHOR_SLAM_2", 3},
    {"CHOKE_EXPLOSION_1", 3},
    {"CHOKE_EXPLOSION_2", 5},
    {"ICHOR_UPGRADE_1", 2},
    {"ICHOR_UPGRADE_2", 3},
    {"ICHOR_UPGRADE_3", 4},
};

// The parameter hides the helper of the same name above. The index goes to the store unchecked,
// and the store's answer is passed back.
bool set_upgrade_purchased(int32_t upgrade_index, bool purchased) {
  return hero_world().set_upgrade_state(upgrade_index, purchased ? hero_upgrade_purchased : hero_upgrade_locked);
}

void quellan_dvx_player_interface::set_rpg_progress(float fraction) {
  // Not a number counts as no progress.
  if (!(fraction >= 0.0f)) fraction = 0.0f;
  // Both limits are applied before the conversion, since turning a float that does not fit into an
  // int is undefined.
  if (fraction > 1.0f) fraction = 1.0f;
  // The conversion cuts off the fraction: 0.5 gives 2.5 and so level 2, and anything under 0.2
  // gives level 0, which leaves just the free upgrades. Level 5 needs the full 1.0.
  set_upgrade_level(static_cast<int32_t>(fraction * 5.0f));
}

// Sets the state outright instead of adding to it, so going down a level locks again what the
// higher one had bought. There are three cases: above the top level everything is bought, below 1
// the cost decides, and in between the table does.
void quellan_dvx_player_interface::set_upgrade_level(int32_t level) {
  // Only a hero with experience has upgrades to set.
  if (owner == nullptr || !interface_table_has_rpg(owner)) return;
  const hero_world_services& store = hero_world();
  // Walks the store's own indices, so upgrades that the table does not name are bought too.
  if (level > hero_upgrade_top_level) {
    for (int32_t i = 0; i < store.upgrade_count(); ++i) store.set_upgrade_state(i, hero_upgrade_purchased);
    return;
  }
  if (level < 1) {
    // Free upgrades stay purchased; whatever costs experience is locked.
    for (int32_t i = 0; i < store.upgrade_count(); ++i) {
      // The cost, not the table, decides here: an upgrade the table lists from level 1 is still
      // locked at level 0 if it costs anything.
      const float cost = store.get_upgrade_cost(i);
      store.set_upgrade_state(i, cost <= 0.0f ? hero_upgrade_purchased : hero_upgrade_locked);
    }
    return;
  }
  // Built the first time a call gets this far and kept from then on, so later calls do not hash
  // the names again.
  static const level_table_hashes names;
  // Upgrades the table does not name keep the state they had, unlike in the two cases above, which
  // touch everything in the store.
  for (uint32_t i = 0; i < hero_upgrade_level_entries; ++i) {
    // A name the store does not hold answers -1, which the store ignores.
    const bool bought = level >= hero_upgrade_level_table[i].first_level;
    const int32_t state = bought ? hero_upgrade_purchased : hero_upgrade_locked;
    // The id is looked up on every call; what is kept between calls is the hash, not the store's
    // index.
    store.set_upgrade_state(store.get_upgrade_id(names.value[i]), state);
  }
}

// The strongest purchased upgrade decides alone and the factors do not multiply: with all three
// bought the answer is 2.0. The order of the tests matters, because asking for power 1 first would
// give 1.3 to a hero who owns all of them. The store is asked afresh each time, so a purchase
// counts from the next call.
float quellan_dvx_player_interface::get_web_damage_multiplier() const {
  if (purchased(web_power_3)) return 2.0f;
  if (purchased(web_power_2)) return 1.6f;
  if (purchased(web_power_1)) return 1.3f;
  return 1.0f;
}
