/*
 * Asks for the alignment through the installed services rather than calling the hero's function
 * directly, so both the linking and the answer are checked. Each row builds its own meter and
 * manager on the stack and lends them to the global pointer for one question.
 */
#include "hero/player/hero_queries_link.h"
#include "hero/player_interface/player_interface_setup.h"

#include <gtest/gtest.h>

#include "hero/progression/game_meter_base.h"
#include "hero/progression/meter_data_file.h"
#include "hero/progression/meter_manager.h"
#include "interfaces/player/player_interface.h"

namespace {

// The alignment the AI reads is the red-versus-black meter below 0, read
// from the process's meter manager; with none installed, or no manager, or
// no such meter, the answer is no.
TEST(HeroQueries, TheAlignmentIsNegativeOnlyBelowZeroOfTheManagersMeter) {
  struct row {
    const char* what;
    bool manager;
    bool meter;
    float value;
    bool negative;
  };
  const row rows[] = {
      {"positive", true, true, 10.0f, false},
      {"zero", true, true, 0.0f, false},
      {"negative", true, true, -10.0f, true},
      {"no meter of the type", true, false, 0.0f, false},
      {"no manager", false, false, 0.0f, false},
  };
  meter_manager* previous = g_meter_manager;
  install_player_interface_setup_services();
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    dvx_meter alignment;
    alignment.min_value = -100.0f;
    alignment.max_value = 100.0f;
    alignment.value = r.value;
    meter_data_file file{};
    // The meter is a local, so the list mustn't free it.
    file.meters.owns_elements = 0;
    if (r.meter) file.meters.push_back(&alignment);
    meter_manager meters;
    meters.register_meters(&file);
    g_meter_manager = r.manager ? &meters : nullptr;
    EXPECT_EQ(player_interface_setup().alignment_negative(), r.negative);
    // Only a row that answers yes can show that removing the services brings back the default no.
    if (r.negative) {
      remove_player_interface_setup_services();
      EXPECT_FALSE(player_interface_setup().alignment_negative()) << "without the hero's answer";
      install_player_interface_setup_services();
    }
    // Restored before the local manager goes out of scope, or the global would dangle into the
    // next row.
    g_meter_manager = previous;
    meters.clear_meters();
  }
  remove_player_interface_setup_services();
}

}  // namespace
