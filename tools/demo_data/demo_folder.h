#pragma once
// The demo data folder as a whole, for the writers that build on it (the
// capacity scene's writer adds to it): what ruvade_demo_data writes.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class apk_writer;
class pack_writer;
class sound_index_writer;
struct road_grid_desc;
struct toc_layout;

// A crate like the demo's own (a unit cube with its convex hull and a
// physical interface, collisions on, out of limbo), named and placed.
struct demo_folder_prop {
  std::string name;
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

// What a writer building on the demo folder adds to its packs; nothing by
// default, which is the demo folder itself.
struct demo_folder_additions {
  // Changes the run's memory layout before the packs are sized against it.
  std::function<void(toc_layout& layout)> layout;
  // More crates in the first district, after the demo's twenty.
  std::vector<demo_folder_prop> first_district_props;
  // Called once the level's renderer resources are in its merged package
  // (a pack holds one merged package, so what joins the level's goes here).
  std::function<void(apk_writer& level_package)> level_renderer;
  // Changes the level's street grid (its profiles, lanes and signals) before
  // the road network is written from it.
  std::function<void(road_grid_desc& roads)> roads;
  // More names in the sound index, after the demo's own (whose ids run
  // from 1 without a gap, so the next free id is one past its entry count).
  std::function<void(sound_index_writer& index)> sound_index;
  // More resources in the level's own pack, after the demo's (entity
  // templates the level's code makes by name find them there).
  std::function<void(pack_writer& level_pack)> level_pack;
};

// Writes every file of the demo folder into `folder` (made if missing) and
// says so on stdout; 0, or 1 after a message on stderr when a file cannot be
// written.
int write_demo_folder(const std::filesystem::path& folder, const demo_folder_additions& additions);
