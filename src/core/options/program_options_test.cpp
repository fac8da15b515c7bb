#include "core/options/program_options.h"

#include <gtest/gtest.h>

namespace {

// The upgrade store's reload switch is found by its section and key and
// starts off, so a game never reapplies its upgrades unless asked.
TEST(ProgramOptions, TheUpgradeReloadSwitch) {
  EXPECT_EQ(find_development_option("RPGTuning", "RELOAD_CURRENT_UPGRADE_SETTINGS"),
            &option_reload_current_upgrade_settings);
  EXPECT_STREQ(option_reload_current_upgrade_settings.section, "RPGTuning");
  EXPECT_STREQ(option_reload_current_upgrade_settings.key, "RELOAD_CURRENT_UPGRADE_SETTINGS");
  EXPECT_FALSE(option_reload_current_upgrade_settings.default_value);
  EXPECT_EQ(find_development_option("RPG", "RELOAD_CURRENT_UPGRADE_SETTINGS"), nullptr);
}

}  // namespace
