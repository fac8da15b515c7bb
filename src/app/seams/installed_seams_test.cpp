#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/game/game_test_support.h"
#include "app/register_app.h"
#include "app/seams/seam_report.h"
#include "app/seams/service_table_registry.h"
#include "core/base/service_table_list.h"
#include "resources/handlers/resource_handler.h"
#include "app/start_list.h"
#include "core/base/start_steps.h"

namespace {

// "<table>.<member>" of every line of the reviewed open-seam list.
std::set<std::string> listed_open_seams() {
  std::ifstream in(RUVADE_OPEN_SEAMS_LIST);
  EXPECT_TRUE(in.good()) << "cannot read " << RUVADE_OPEN_SEAMS_LIST;
  std::set<std::string> listed;
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    std::istringstream fields(line);
    std::string seam;
    if (fields >> seam) listed.insert(seam);
  }
  return listed;
}

// What the libraries' registration leaves at its defaults because the game
// installs it itself as it starts and loads its world: the objects that
// answer it (the game, its world, the world's region table, the renderer's
// device, the hero's states) do not exist at registration. "<table>" stands
// for every member of a table registration installs none of;
// "<table>.<member>" for a member of a table it installs in part.
const std::set<std::string> installed_by_the_game = {
    // game::game: the script machine's hooks and the game's natives.
    "actor_script", "vm_thread_end", "natives_game",
    // game::game: the entity services the game and its world answer.
    "entity_world",
    // game::game: the game's packs.
    "pack_streaming",
    // The world's region table, made as the world loads.
    "entity_regions", "region_records",
    // The renderer's device and its default texture, lent once the device
    // is made and its built-in resources are loaded, which a registration
    // without a device leaves undone.
    "resource_renderer",
};

std::set<std::string> open_now() {
  std::set<std::string> open;
  for (const seam_line& l : seam_report_take().open) open.insert(l.table + "." + l.member);
  return open;
}

class InstalledSeams : public game_test::app_environment_fixture {};

// Shut-down's order for whatever start-up's registered, should the test stop
// part way.
struct registered_libraries {
  start_runner runner;
  void undo() { runner.stop(); }
  ~registered_libraries() { undo(); }
};

// Start-up's registration closes every seam the reviewed list does not name
// as still open: a member some register_<library> should install but does
// not is named here with its library and table, not only by the boot check.
// Shut-down's registration takes every install back.
TEST_F(InstalledSeams, RegistrationClosesEverySeamButTheListedOnesAndTheGamesOwn) {
  // What tests run before this one in the process left installed is not
  // start-up's to take back.
  service_tables_reset_all();
  resource_handler_table_reset();
  const std::set<std::string> listed = listed_open_seams();

  // Start-up's order, one library at a time: none takes back what one
  // registered before it installed.
  registered_libraries libraries;
  std::set<std::string> open = open_now();
  for (uint32_t i = 0; i < library_start_list_count; ++i) {
    libraries.runner.start(*library_start_lists[i]);
    const std::set<std::string> after = open_now();
    for (const std::string& seam : after) EXPECT_TRUE(open.count(seam)) << library_start_lists[i]->level
        << "'s registration put " << seam << " back at its default";
    open = after;
  }

  const seam_report report = seam_report_take();
  auto excepted = [](const seam_line& l) {
    return installed_by_the_game.count(l.table) != 0 || installed_by_the_game.count(l.table + "." + l.member) != 0;
  };
  for (const seam_line& l : report.open) {
    if (listed.count(l.table + "." + l.member) || excepted(l)) continue;
    ADD_FAILURE() << "open after registration: library " << l.library << ", table " << l.table << ", member "
                  << l.member << " (not on the open-seam list)";
  }
  // Each exception still earns its place: what it names is open after
  // registration, all of it for a whole table, and not already on the
  // reviewed list.
  std::set<std::string> declared;
  for (const seam_line& l : report.declared) declared.insert(l.table + "." + l.member);
  for (const std::string& seam : installed_by_the_game) {
    bool named = false;
    for (const service_table_row& row : service_table_rows()) {
      if (seam != row.table && seam.rfind(std::string(row.table) + ".", 0) != 0) continue;
      for (size_t i = 0; i < row.member_count; ++i) {
        const std::string member = std::string(row.table) + "." + row.members[i];
        if (seam != row.table && seam != member) continue;
        named = true;
        if (declared.count(member)) continue;
        EXPECT_TRUE(open.count(member)) << member << " is installed at registration: take it off the exceptions";
        EXPECT_FALSE(listed.count(member)) << member << " is on the open-seam list already";
      }
    }
    EXPECT_TRUE(named) << seam << " names no described table or member";
  }

  libraries.undo();
  EXPECT_EQ(service_tables_not_at_default(), std::vector<std::string>{});
}

}  // namespace
