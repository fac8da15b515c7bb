#pragma once
// The demo data folder as a whole, for the writers that build on it (the
// capacity scene's writer adds to it): what ruvade_demo_data writes.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/ai_data/slim/slim_minimal_set.h"
#include "fixtures/effects/efxb_writer.h"

class apk_writer;
class pack_writer;
class sound_index_writer;
struct road_grid_desc;
struct core_ai_resource_desc;
struct entity_image_contents;
struct nal_anim_desc;
struct scene_entity_container_contents;
struct toc_layout;

// A crate like the demo's own (a unit cube with its convex hull and a
// physical interface, collisions on, out of limbo), named and placed.
struct demo_folder_prop {
  std::string name;
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

// Collisions on, with the first district's crate hull (a unit cube round
// the entity's origin) as the collision geometry: what files an entity in
// the entity grid that the radius queries of strikes and blasts search.
void give_demo_crate_hull(entity_image_contents& e);

// What a writer building on the demo folder adds to its packs; nothing by
// default, which is the demo folder itself.
struct demo_folder_additions {
  // Changes the run's memory layout before the packs are sized against it.
  std::function<void(toc_layout& layout)> layout;
  // More crates in the first district, after the demo's twenty.
  std::vector<demo_folder_prop> first_district_props;
  // More street peds beside the demo's twelve: the same actors with the
  // same AI (the sidewalk wander on the ped manager's paths), handed to the
  // ped manager by the district's script with the rest.
  uint32_t more_street_peds = 0;
  // The first district's script switches the zombie crowd on as it starts.
  bool zombies = false;
  // Beside the starting act's pack, the pack of the act the missions launch
  // in (ACT2, without the zombie template): their act change unloads the
  // zombies' pack under the crowd's pool.
  bool zombie_act_change = false;
  // The mission at the hero's start is the guard's ("m_guard"), which runs
  // until the hero falls, in place of the cut-scene mission.
  bool guard_mission = false;
  // More entities in the first district's entity list, after the props,
  // drawn as the demo figure (its mesh lies in that district's package),
  // and more resources in the district's pack beside the demo's AI.
  std::function<void(scene_entity_container_contents& entities, uint32_t figure_mesh)> first_district_entities;
  std::function<void(pack_writer& district_pack)> first_district_pack;
  // Called once the level's renderer resources are in its merged package
  // (a pack holds one merged package, so what joins the level's goes here).
  std::function<void(apk_writer& level_package)> level_renderer;
  // More particle effects beside the demo's, in the level's renderer
  // package (a package holds one block of them, so they join the demo's).
  std::vector<efxb_writer::effect> particle_effects;
  // Changes the level's street grid (its profiles, lanes and signals) before
  // the road network is written from it.
  std::function<void(road_grid_desc& roads)> roads;
  // More names in the sound index, after the demo's own (whose ids run
  // from 1 without a gap, so the next free id is one past its entry count).
  std::function<void(sound_index_writer& index)> sound_index;
  // More resources in the level's own pack, after the demo's (entity
  // templates the level's code makes by name find them there).
  std::function<void(pack_writer& level_pack)> level_pack;
  // Changes to the first district's guard before it is written: its entity
  // (where it stands, its interfaces) and its core AI resource with the
  // text of its base machine's graph.
  std::function<void(entity_image_contents& guard)> guard;
  std::function<void(core_ai_resource_desc& ai, std::string& base_graph)> guard_ai;
  // More behaviour machines in the game pack, after the demo's own.
  std::vector<slim_minimal_file> behaviour_machines;
  // Changes the walking clip of the first district's figures before it is
  // written into that district's package.
  std::function<void(nal_anim_desc& walk)> first_district_walk_clip;
  // Changes the bytes of "ruvade.toc" as they are written, given where each
  // memory layout's block of partition descriptors lies in them.
  std::function<void(std::vector<uint8_t>& toc, const std::vector<size_t>& layout_blocks)> toc_bytes;
};

// Writes every file of the demo folder into `folder` (made if missing) and
// says so on stdout; 0, or 1 after a message on stderr when a file cannot be
// written.
int write_demo_folder(const std::filesystem::path& folder, const demo_folder_additions& additions);
