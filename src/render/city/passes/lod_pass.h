#pragma once
// The city's level-of-detail records: the "LODlist" resource's entries
// collected each frame into lists 5 (drawn by the world render's LOD step)
// and 6 (the shadow casters: building LODs drawn by the Z pre-pass and into
// the shadow scenes), and the draws of both.

#include <cstdint>

struct frame_render_data;
struct nglScene;
struct city_lod_record;
struct CityLODs;
struct nglMesh;

// The entry's mesh (null: nothing to draw).
nglMesh* city_lod_mesh(const city_lod_record& entry);

// The entries with a mesh into lists 6 (shadow casters) and 5 (the others,
// or every entry in the zoom map and while region meshes are skipped).
void lod_list_collect(frame_render_data& data);
// The same over a given list; `all_entries` puts the shadow casters into
// list 5 as well.
void lod_entries_collect(const CityLODs& list, frame_render_data& data, bool all_entries);
// List 5 into the current scene (in the zoom map only the building LOD
// materials, tinted, through the foam-core effect).
void lod_list_render();
// The building LODs of list 6 into the current scene: the Z pre-pass's pair
// of materials when z_only is set, else the shadow pass's three.
void lod_building_render(bool z_only);
// One of the building LOD materials ("buildinglod_shared",
// "buildinglod_roof_shared", and "shell_lod" when with_shell is set).
bool is_building_lod_material(uint32_t name_hash, bool with_shell);
// The frame's lighting environment (render_data_environment) into the
// scene's parameter block at its parameter's index, its bit set.
void scene_environment_put(nglScene* scene);

// Every entry's name byte recomputed on the next collect (set at start).
void lod_list_refresh_request();
// True for the names of the twelve city blocks whose LOD entries are
// flagged: "a07", "c12", "f18"-"f21", "l22", "l23", "m09", "m10", "q16" and
// "q17", the whole name matching. Null is false.
bool is_listed_lod_block(const char* name);
// Each entry's name byte from its name (is_listed_lod_block).
void lod_entry_refresh_flags(CityLODs& list);
