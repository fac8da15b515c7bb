#pragma once
// The fight run's armed guard: the animation logic he fights with (the
// combat kit's ready pose and one move that fires his weapons), what his
// core AI resource adds to fight with (the combat brain) and the animation
// logic's image, written into the first district's pack beside his AI.

#include <cstdint>
#include <string>
#include <vector>

#include "fixtures/ai_data/slim/slim_minimal_set.h"

class pack_writer;
struct core_ai_resource_desc;

// The guard's animation logic (type 84), without its extension.
inline constexpr const char* demo_guard_fight_logic = "demo_guard_fight";
// His weapons, each the name of its entity template (type 92, in the
// level's pack) and the name the guard's moves fire it by.
inline constexpr const char* demo_guard_gun = "demo_guard_gun";
inline constexpr const char* demo_guard_grenade = "demo_guard_grenade";

// A gun shot's and a grenade blast's damage.
inline constexpr int32_t demo_guard_gun_damage = 10;
inline constexpr int32_t demo_guard_grenade_damage = 20;

// The logic: the kit's states over the demo actor's standing clip, the
// ready pose going to the shooting move for the brain's every attack. The
// shooting move names the grenade in its first slot and the gun in its
// second and fires both when its attack window opens: in every move the
// guard throws a grenade and shoots.
std::vector<uint8_t> demo_guard_fight_logic_image();
// The combat brain and the weapon module (carrying the gun in the right
// hand and the grenade in the left) added to the guard's modules.
void add_demo_guard_fight_modules(core_ai_resource_desc& ai);

// The guard's behaviour machine (the basic module's "brain_machine"): he
// stands idle until the hero comes within demo_guard_sight_range of him
// with nothing of the city's static geometry between them; then he fights
// (his machine asks for the combat state type), with the hero as his
// attack target and his combat brain's attack chain prepared at him, and
// stands idle again once the hero is out of range or out of sight.
inline constexpr const char* demo_guard_brain = "demo_guard_fight_brain";
inline constexpr float demo_guard_sight_range = 15.0f;
slim_minimal_file demo_guard_brain_file();
// The text of the guard's base machine: the behaviour machine's idle state,
// the AI's attack state while the machine fights (each move played out
// ends it, and the idle state starts it again while the machine still
// fights), the wounded state for a hit and the death state.
std::string demo_guard_fight_graph();
// The weapons' entity templates (type 92) into the level's pack, where the
// world makes the guard's weapons from as his weapon module equips him.
void add_demo_weapon_templates(pack_writer& level_pack);
// The guard's logic into the first district's pack.
void add_demo_guard_fight_pack(pack_writer& district_pack);
