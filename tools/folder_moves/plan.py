#!/usr/bin/env python3
"""Writes moves.txt from the rules below over a tree (one run; the plan is kept)."""
import os, re, sys
repo = sys.argv[1]
out = sys.argv[2]

# (folder, [(subfolder or full new folder, what it holds, stem regex), ...])
R = [
 ('src/app', [
  ('hero_links', "the links that feed the hero's frame: his state, meters, senses, blocks, upgrades, rewards, camera and pad",
   r'(hero_(block|frame|meters|senses|upgrades)_link|player_frame_link|camera_game_link|input_game_link|challenge_game_link|reward_link|health_screen_effect_link)$'),
  ('combat_links', 'the links that carry fights and damage: weapons, combat states and collisions, damage, the biped body',
   r'(ai_weapons_link|combat_(collision|state)_link|crawl_collision_link|damage_(frame|receive)_link|biped_physics_link)$'),
  ('city_links', "the links between the city's systems: streaming, roads, paths, peds, vehicles, water, orbiters, polytubes",
   r'(district_streaming_link|road_network_link|pathfinder_collision_link|ped_frame_link|vehicle_link|water_link|orbiter_link|polytube_link)$'),
  ('entity_links', "the links between entities and the rest: drawing, scene entities, script controllers, variants, interfaces, effects, manipulation",
   r'(entity_draw_link|scene_entity_link|script_controller_link|variant_link|world_interface_link|effects_link|fakir_link|manip_link)$'),
  ('game', 'the game object: its data, flow, packs, render, session and saves',
   r'(game|game_data|game_data_flow|game_flow|game_packs|game_render|game_test_support|session|save_flow_services|save_state)$'),
  ('world_frame', "the world object and its frame: the hero's place in it, spawn points, frame observers, the debug camera",
   r'(world|world_frame_advance|world_hero|hero_spawn_points|frame_observers|region_test_support|entity_template_test_support|debug_camera_set)$'),
 ]),
 ('src/natives', [
  ('actors', 'the natives of AI actors: peds, puppets, spawning, combat targets and outcomes, carrying, paths, attractions',
   r'(ai_natives|ai_service_natives|ai_weapon_natives|attraction_natives|carry_natives|combat_outcome_natives|combat_target_natives|pathfinding_natives|ped_natives|puppet_natives|spawn_natives)$'),
  ('player', "the natives of the hero and the player: progression, camera, mutations, time dilation, manipulation, tentacles",
   r'(hero_natives|player_natives|progression_natives|camera_natives|fakir_natives|manip_natives|tentacle_natives|mutation_natives|time_dilation_natives)$'),
  ('city', "the natives of the city: cars, traffic, roads, districts, packs, switches, collision checks and radius damage",
   r'(car_natives|traffic_natives|road_natives|vehicle_purpose_natives|district_natives|collision_check_natives|radius_damage_natives|switch_natives|pack_natives)$'),
  ('missions', 'the natives of missions and scripts: objectives, mission memory, script controllers and their watchers, entity lookups',
   r'(mission_memory_manager|mission_natives|mission_objective_natives|script_control_watchers|script_controller_natives|script_support_natives|game_natives|entity_interface_natives|entity_lookup_natives)$'),
 ]),
 ('src/hero/states', [
  ('swing', 'the swing states: launch, swing, steering, wall hits, web input, pole swinging, the yo-yo',
   r'(plr_loco_swing_\w+|plr_loco_pole_swinging_state|plr_loco_yoyo_state|pendulum_fixed_anchor|hero_swing_test_support|hero_swing_course)$'),
  ('air', 'the states in the air: jump launch and flight, falling, obstacle hops, tricks',
   r'(plr_loco_jump_\w+|plr_loco_falling_state|plr_loco_obstacle_hop_state|plr_trick_state|hero_flight_services)$'),
  ('wall', 'the wall states: wall sprint and its transitions, wall grind, wall plant, running grind',
   r'(plr_loco_wall_\w+|plr_loco_wallplant_state|plr_loco_running_grind_state|hero_wall_sprint_services|wall_sprint_inode|wall_tower_test_support|hero_wall_course)$'),
  ('crawl', 'the crawl states and their transitions',
   r'(plr_loco_crawl_\w+|hero_crawl_services|hero_crawl_test_support)$'),
  ('ground', 'the ground states: standing, its obstacles, evades',
   r'(plr_loco_standing_\w+|plr_loco_sync_obstacle_avoid_state|plr_loco_evade_state|hero_ground_services|hero_evade_services|hero_ground_test_support|hero_ground_course_test_support|hero_ground_course\w*)$'),
  ('combat', 'the combat states: fighting, blocking, reactions, hit switches, carrying and throwing props, car combat',
   r'(plr_blocking_state|plr_car_combat_states|plr_combat_state|plr_hit_switch_state|plr_reaction_states|plr_prop_throw_state|plr_carry_states|hero_block_services|hero_combat_services|hero_reaction_services)$'),
 ]),
 ('src/render/ngl', [
  ('shaders', 'effects and shaders: fx files, their materials, variants and loading, the shader library and the built-in shaders',
   r'(ngl_fx\w*|ngl_shader\w*|ngl_geometryshader|ngl_builtin_shaders)$'),
  ('meshes', 'meshes, their instances, morphs, materials, lights and nodes',
   r'(ngl_mesh\w*|ngl_morph|ngl_instance_data|ngl_material|ngl_pcuv_material|ngl_lights|ngl_node)$'),
  ('textures', 'textures, screenshots, fonts, text, quads, blits and overlays',
   r'(ngl_texture\w*|ngl_screenshot\w*|ngl_font|ngl_text|ngl_quad|ngl_blit|ngl_overlay_test_support)$'),
  ('dictionaries', 'the resource dictionaries, the built-in resources, heaps and statics',
   r'(ngl_resources|ngl_resource_\w+|ngl_builtin_resources|ngl_heaps|ngl_statics)$'),
  ('frame', 'the frame: send lists and their sort, records, the scene, views, stats and timers',
   r'(ngl_frame|ngl_frame_buffers|ngl_send\w*|ngl_lists|ngl_record|ngl_scene|ngl_view|ngl_skip_list|ngl_stats|ngl_timer)$'),
  ('device', 'the device, its start-up, window, state cache and state setters',
   r'(ngl_device|ngl_init\w*|ngl_window|ngl_state_\w+)$'),
 ]),
 ('src/anim/mocomp', [
  ('combat', 'the combat motion compensators: steps, swings, radial moves, momentum, line checks',
   r'(combat_\w+)$'),
  ('sync', 'the synchronised motion compensators: pairs, sides, alignment, momentum',
   r'(sync_\w+)$'),
  ('orientation', 'the orientation compensators and their variants',
   r'(input_orientation\w*|orientation_\w+|simple_orientation\w*|strafe_orientations|strict_simple_orientation|towed_orientation|velocity_orientations)$'),
  ('movement', 'the movement compensators: move and face, direct, flight, wall sprint, crawl, hand to point, the biped body',
   r'(move_and_face\w*|direct_mocomp|flight_mocomp|wallsprint_mocomp|ikcrawl_mocomp|hand_to_point|crawl_transition_target|biped_\w+)$'),
 ]),
 ('src/physics/collision', [
  ('subdivision', 'the subdivision trees, their leaves, slots and walks, and the gathers over them',
   r'(subdivision_\w+|box_leaf\w*|cached_gather|primitive_gather|snapshot_nodes)$'),
  ('static_world', 'the static collision world: its data, meshes, legos, regions and ground polygons',
   r'(static_\w+|lego_\w+|mesh_\w+|web_wall_mesh|region_\w+|ground_polygon)$'),
  ('entities', 'collision of entities: bounds, the entity grid, proximity maps and sets, filters, pools, capsules, sounds',
   r'(entity_\w+|proximity_\w+|moved_entity_previous_frame|capsule_updater|collision_filters|collision_pools|filter_test_support)$'),
  ('queries', 'queries: floors, ground probes, line checks, local queries, closest points',
   r'(floor_query|ground_probe|line_info|local_collision_query|query_test_support|closest_points_pair|box_world_fixture_test_support|time_window_average)$'),
 ]),
 ('tools/fixtures', [
  ('packs', 'the writers of packs and their parts: tables of contents, mash blocks, compression, depots',
   r'(pack_writer|toc_writer|apk_writer|mash_writer|lzo_blocks|byte_writer|depot_builder)$'),
  ('game_data', 'the writers of game data files: level descriptors, language tables, saves, parameter lists, default values',
   r'(level_descriptor_writer|lang_writer|save_writer|param_list_writer|default_values_writer)$'),
  ('support', "the tests' helpers: the data root, a counting heap, debug capture, seeded noise",
   r'(data_root|counting_heap|debug_capture|seeded_noise)$'),
  ('roads', 'the writers of roads, paths, patrols and vehicles, and the street ped graph',
   r'(road_network_builder|path_graph_writer|path_nugget_writer|patrol_writer|street_ped_graph|seat_car_writer|vehicle_kit)$'),
  ('city', "the writers of the city: districts, world data and objects, spawn records, trees, triggers, scene containers",
   r'(city_writer|district_\w+_writer|world_data_writer|world_object_writers|spawn_record_writer|tree_collection_writer|box_trigger_info_writer|scene_entity_container_writer)$'),
  ('render_data', "the writers of the renderer's data: fonts, effects, meshes, morphs, textures, post-process shaders, camera animations",
   r'(ngl_\w+_writer|mesh_block_writer|postprocess_shader_writer|camera_anim_writer|camera_kit)$'),
  ('anim_graphs', 'rigs, ragdolls, and the state, locomotion and reaction graphs built for tests',
   r'(biped_rig|ragdoll_\w+|loco_graphs|state_machine_graphs|state_graph_builder|reaction_graph_kit|reaction_strength_kit)$'),
  ('anim_data', 'the writers of animation data: ALS, NAL and meta animations, visemes',
   r'(als_\w*writer|nal_writer|meta_anim_writer|combat_meta_anim_writer|viseme_writer)$'),
  ('physics_data', 'the writers of collision and physics data: collision sets, hulls, scenes, crawl rooms, detectors, anchors, tentacles',
   r'(collision_writers|hull_fixture|phys_scene_builder|crawl_rooms|qp_writer|detector_writer|anchor_collection_writer|tentacle_writer)$'),
  ('scripts', 'the script builders: the assembler, machines, variables, test natives, pad and move scripts, the demo scripts',
   r'(script_\w+|demo_scripts|pad_script_writer|move_script_kit|web_shooter_script|combat_aim_script_kit|cpu_combat_script_kit)$'),
  ('ai_data', "the writers of the AI's data: resources, holders, weapons, behaviour texts, combo moves, demo actors, challenges",
   r'(ai_\w+|core_ai_resource_builder|slim_\w+|demo_actor_writer|combo_move\w*_writer|orbiter_params_writer|challenge_event_writer)$'),
  ('interfaces', 'the writers of entity interface blocks, one per kind of interface',
   r'(interface_writer\w*)$'),
  ('entities', 'the writers of entities: their images and templates, meters and upgrades',
   r'(\w+_image_writer|hero_template_writer|upgrades_writer|meters_writer)$'),
 ]),
]
# Whole folders that take a new name (or join another).
SPLIT_RENAMED = {
 'src/ai/framework': [
  ('states', "the state machine, the state bases and factory, and the AI's shared states: animation play, attack enabling, idling, crawl transitions, jump launches, reactions, enhanced states and default transitions",
   r'(state_bases|state_factory|state_machine\w*|anim_play_states|attack_enabled_state\w*|biped_idle_state|crawl_transition_state|jump_launch_state|reaction_states|enhanced_state|default_state_transition)$'),
  ('actor_core', "the actor's AI core (its frame, lists, timers and set-up), the module kinds and passes, the behaviour-module base",
   r'(ai_core\w*|module_\w+|info_node)$'),
  ('combat', 'the combat state and its parts, the CPU combat node, combo move data',
   r'(combat_state\w*|cpu_combat_inode\w*|combo_move_data)$'),
 ],
 'src/render/city': [
  ('render_data', "the render data handed from the game to the renderer each frame: frame and camera data, material sets, material animation",
   r'(render_data|render_data_descriptor|frame_render_data|camera_render_data|render_material_set|material_anim_frame)$'),
 ],
}
RENAME = [
 ('src/ai/framework', 'src/ai/framework', "the AI's framework, which the AI core joins: the flag set, the framework nodes, the state class table and its generator"),
 ('src/ai/data', 'src/ai/data', "the AI's loaded data: core AI resources, state graphs, default values, their handlers and checks"),
 ('src/render/city', 'src/render/city', "the city's rendering: world views, render data, visibility, occlusion, legos and the passes"),
]
JOIN = ('src/ai/civilian', 'src/ai/civilian', {
  'carry_states': 'carry', 'hit_switch_state': 'reactions', 'action_ai_vehicles': 'car'})

def stem_of(name):
    s = re.sub(r'\.(cpp|h|inc|txt|py)$', '', name)
    s = re.sub(r'_test$', '', s)
    s2 = re.sub(r'_test_support$', '', s)
    return s, s2

lines = []
def add_group(comment, pairs):
    if not pairs: return
    lines.append('# ' + comment)
    for a, b in sorted(pairs):
        lines.append(f'{a} {b}')
    lines.append('')

for folder, rules in R:
    d = os.path.join(repo, folder)
    names = sorted(f for f in os.listdir(d) if os.path.isfile(os.path.join(d, f)))
    groups = {sub: [] for sub, _, _ in rules}
    for n in names:
        if n == 'README.md': continue
        s, s2 = stem_of(n)
        for sub, what, rx in rules:
            if re.match(rx, s) or re.match(rx, s2):
                groups[sub].append((f'{folder}/{n}', f'{folder}/{sub}/{n}'))
                break
    for sub, what, rx in rules:
        add_group(f'{folder}/{sub}: {what}', groups[sub])

for old, new, what in RENAME:
    pairs = []
    rules = SPLIT_RENAMED.get(old, [])
    groups = {sub: [] for sub, _, _ in rules}
    for root, dirs, files in os.walk(os.path.join(repo, old)):
        for f in files:
            p = os.path.relpath(os.path.join(root, f), repo)
            placed = False
            if root == os.path.join(repo, old):
                s, s2 = stem_of(f)
                for sub, w, rx in rules:
                    if re.match(rx, s) or re.match(rx, s2):
                        groups[sub].append((p, f'{new}/{sub}/{f}')); placed = True; break
            if not placed:
                pairs.append((p, new + p[len(old):]))
    add_group(f'{new}: {what} (was {old})', pairs)
    for sub, w, rx in rules:
        add_group(f'{new}/{sub}: {w}', groups[sub])

old, new, where = JOIN
pairs = []
for f in sorted(os.listdir(os.path.join(repo, old))):
    s, s2 = stem_of(f)
    sub = where.get(s2) or where.get(s)
    if sub: pairs.append((f'{old}/{f}', f'{new}/{sub}/{f}'))
    else: print('unplaced', old, f)
add_group(f'{new}: one folder for civilian code (the loose files of {old} join its carry, reactions and car folders)', pairs)

open(out, 'w').write('# Folder moves: "old/path new/path", paths from the repository root.\n'
                     '# A comment line before each group says what its new folder holds.\n\n' + '\n'.join(lines))
