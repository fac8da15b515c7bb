#pragma once
// What the hero asks of the game and the world above him: the grenade a
// guard catches and throws back, the world's time a counter slows, the quest
// manager that hears of a counter, a combat's end, a suit change and a pole,
// the polytube a script dresses as a web; the game's camera, clock, speed
// blur and glass house the player interface's frame reads; the teleport, the
// challenges' camera and regions, a vehicle's variant, the running time, the
// game clock's scale and the summon manager, the upgrade store, the blocked
// weapons, the progression messages' condition trees, the searches of the
// world (anchors, poles, damageable entities); and the questions of
// the hero interface and the AI the states ask through one place (their
// defaults are those areas' own answers).
//
// What sits above this area the app installs at start-up, in one install
// (app/hero_links/frame/hero_block_link.cpp), with the answers the frame,
// challenge, hop, screen effect, meters, upgrades, progression and search
// links fill in; its removal resets the whole table. Where the operation itself is not
// built yet the default records its call in the call log ("engine" channel)
// and answers as a game without it would (no return flag, no launcher, no
// time to slow), and the cameras' questions of the game object, the renderer
// and the input, which the camera link fills in. What the HUD answers is
// hero_hud's.
// Tests install answers of their own (service_table's scoped_install): copy
// the table in force and set what they fake.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"
#include "entity/handles/entity_handle.h"

class actor;
class camera;
class entity;
class entity_base;
class game;
class input_mgr;
class quellan_camera;
struct camera_game_view;
struct mash_info;
struct matrix4x4;
struct region;
class script_instance;
struct ai_core;
struct anchor_blocker;
struct anchor_geometry_query;
struct damageable_search_limits;
struct subdivision_visitor;
class param_block_creatable_class;
class player_interface;
class quellan_dvx_player_interface;
struct line_info;
struct tentacle_state;
// A weapon's own record (its identifier and its float variance), kept by
// the weapons side; the hero only hands it on.
struct weapon_record;

// The weapon a blocked attack came from.
enum class hero_blocked_source_kind : int32_t { none, gun, thrown, melee };

struct hero_world_services {
  using pi_t = quellan_dvx_player_interface;

  // ---- the hero interface ----
  // The crawl attach along the line, forced (the wall guard let go looks
  // down the hero's own up axis for a surface to crawl on).
  bool (*attach_crawl_along)(pi_t& pi, const line_info& line);

  // ---- the caught grenade ----
  // Starts the grenade's countdown (reason, count) unless it has gone off or
  // one runs already.
  void (*start_countdown)(entity_base* grenade, int32_t reason, int32_t count);
  // Bit 0 of the return byte of the grenade's launcher data (its thrown
  // weapon's redirect byte).
  bool (*has_return_flag)(entity_base* grenade);
  // The flag word of the grenade's launcher record (its weapon's flags):
  // false when it has none.
  bool (*launcher_flags)(entity_base* grenade, uint32_t* flags);
  // Launches the grenade along the unit direction to the point, or at the
  // target entity, thrown by `thrower` (the app's weapons link answers).
  void (*throw_toward_point)(entity_base* grenade, const vector3d& point, entity_base* thrower);
  void (*throw_at_entity)(entity_base* grenade, entity_handle target, entity_base* thrower);

  // ---- the world ----
  // The game world's time slowed to `scale` for `duration` seconds (a
  // dilation request to the time interface of the world clock's owner).
  void (*start_world_dilation)(float scale, float duration);
  // (The quest manager hears the hero's quest events through
  // quest_event_sink, interfaces/base/quest_event_sink.h.)

  // ---- webs and suits ----
  // Every behaviour of the named behaviour set replaces the behaviour of the
  // meter of its type (meter_manager::apply_behaviors).
  void (*apply_meter_behaviours)(string_hash set_name);
  // The quest manager hears of the suit change: game event 6, then 7 for
  // black or 8 for red, then quest event 25 with an empty name.
  // TODO(missions): quest_manager::on_suit_changed.
  void (*on_suit_changed)(bool black);
  // The polytube takes the strand's shape, segments and look; the number is
  // the tube's radius, and a negative one takes the strand's own.
  void (*polytube_web_set_up)(tentacle_state* strand, entity_base* polytube, float length);

  // ---- the player interface's frame ----
  // What the frame reaches above the hero's controller. The defaults answer
  // as a process without those areas: no camera, no allowed volume loaded
  // (everywhere is inside), no summon manager, a game clock that stands, no
  // meters to advance.
  // The current camera's world transform; null without a camera.
  const matrix4x4* (*camera_transform)();
  // The allowed-volume set (the glass house's box of the level in force);
  // true when the point lies inside it or no set is loaded.
  bool (*glass_house_test)(const vector3d& point);
  // Writes the game object's speed blur level (0 to 0.5).
  void (*set_speed_blur_level)(float level);
  // Ends the running ally summon when the summon manager exists.
  void (*end_summon)();
  // The game clock's frame time in seconds.
  float (*clock_frame_time)();
  // The reflexes' and then the sense's frame steps, with the clock's frame
  // time (by default the hero's own; a test may watch them).
  void (*advance_reflexes)(player_interface* pi, float clock_dt);
  void (*advance_senses)(player_interface* pi, float clock_dt);
  // The hero's meters: the meter step with the owner and dt, the meter
  // behaviours, then the experience meter with dt.
  void (*advance_meters)(entity_base* owner, float dt);
  // The hero's script instance, on which the switch-flick function runs;
  // null: the owner's own script instance.
  script_instance* (*hero_script_instance)(player_interface* pi);
  // The ground probe's question of the world: a region's ground height, 0
  // for a region without ground (the default, without the world).
  float (*region_ground_height)(const region* r);

  // ---- the game: the hero teleport, and the meters focus mode spends ----
  // game::teleport_hero on the running game's world: the hero goes to the
  // position, his physics and standing reset; the camera goes along only
  // with move_camera.
  void (*teleport_hero)(const vector3d& position, bool move_camera, bool keep_regions);
  // The meter manager's meter of a type: full (its fraction at least 1) and
  // empty (its fraction 0 or below, or no range). The defaults ask the
  // process's meter manager; without one the meter is neither.
  bool (*is_meter_full)(int32_t type);
  bool (*is_meter_empty)(int32_t type);

  // ---- the challenges ----
  // What the challenges ask of the game object and its world (their
  // letterbox is the HUD's, hero_hud). The app installs the camera and
  // region answers; the defaults answer as a game without them (no animated
  // camera, no district to force). TODO(ui): the front end's letterbox bars.
  // The game's animated camera on (its source entity and member, the blend
  // time, whether it keeps out of walls) or off.
  void (*set_animated_camera)(bool enable, entity_base* source, uint32_t member, float blend_time, bool collide);
  // The game object's slingshot byte.
  void (*set_slingshot_flag)(bool on);
  // The name of the district that holds the point (0: none, or no region
  // table), kept loaded while forced.
  uint32_t (*district_for_point)(const vector3d& point);
  void (*force_region)(uint32_t name);
  void (*unforce_region)(uint32_t name);
  // The web shooter's aiming byte (0 while the slingshot aims). TODO(hero):
  // the shooter's fields hold no such byte and nothing reads it yet, so
  // nothing installs it and the default keeps nothing.
  void (*set_web_aiming)(quellan_dvx_player_interface& pi, bool on);

  // ---- the obstacle hop ----
  // What the hop asks of the vehicle code: the name hash of the variant the
  // vehicle was made as (its variant interface's current variant); 0 without
  // one.
  uint32_t (*vehicle_record_name)(entity_base* vehicle);

  // ---- the low-health screen effect ----
  // The game's running time in seconds: it drives the pulse.
  float (*running_time)();

  // ---- the meters and reflexes: the game clock and the summon manager ----
  // The game clock's time scale (1.0 normal time): the world clock's global
  // time dilation, which the reflexes and the web-cast camera modes set.
  void (*set_game_time_scale)(float scale);
  // Whether the ally summon manager exists.
  bool (*summon_manager_exists)();

  // ---- the upgrade manager ----
  // The upgrade manager's store: the number of upgrades.
  int32_t (*upgrade_count)();
  // The index of the upgrade of that name, or -1.
  int32_t (*get_upgrade_id)(uint32_t name_hash);
  // -1.0 for an index out of range or an empty entry.
  float (*get_upgrade_cost)(int32_t index);
  // False, and nothing changed, for an index out of range or an empty entry.
  bool (*set_upgrade_state)(int32_t index, int32_t state);
  // States 2 (temporarily) and 3; false for a bad index.
  bool (*is_upgrade_purchased)(int32_t index);
  // The share of the collectible levels reached, 0 to 1: the swing speed
  // limits follow it.
  float (*progress_fraction)();

  // ---- the trick events ----
  // (The game clock's game time is the game state record's,
  // world_game_time.)
  // The world position of the anchor point of a web (the one get_swing_web
  // answers, a web line); false without one.
  bool (*web_anchor)(void* web, vector3d* out);
  // The hero's running and sprinting answers.
  bool (*is_running)(const player_interface* pi);
  bool (*is_sprinting)(const player_interface* pi);

  // ---- the defence: blocked moves and weapons, the crawl layer, the ground probe ----
  // A move record's damage_from_param flag (word 2, bit 31 of the move
  // data) and its int parameter "damage" (0 when absent); a block that is
  // no move record has neither.
  bool (*move_damage_from_param)(const param_block_creatable_class* move);
  int32_t (*move_damage)(const param_block_creatable_class* move);
  // TODO(weapons): a weapon record's identifier and one sample of its float
  // variance. The defaults answer identifier 0 and 1.0.
  uint32_t (*weapon_identifier)(const weapon_record* weapon);
  float (*weapon_variance_sample)(const weapon_record* weapon);
  // The weapon interface a blocked attack's source carries, gun first, then
  // thrown, then melee, and the integer damage of a gun or thrown weapon.
  // The default finds the interfaces in the source's table; TODO(weapons):
  // their damage values, 0 until the weapons side answers them.
  hero_blocked_source_kind (*classify_source)(entity_base* source, int32_t* damage);
  // The hero's crawl layer (the AI core's inode of kind 19) takes the
  // attach line (start, end, hit position and hit normal) and its
  // transition flags (flag 1 from_transition, flags 2 and 3 cleared);
  // nothing without the module.
  void (*tell_crawl_layer)(actor* hero, const line_info& line, bool from_transition);
  // The swing's ground probe: a line check from start to end with the
  // line's filters, answered and taken off the global check list.
  bool (*probe_ground)(line_info& line);

  // ---- the ground states' requests and the AI core ----
  // The requests the hero's ground states (standing and the running grind)
  // check every frame, in the order the frame asks them; each default is the
  // interface's own operation where it exists. Tests install answers of
  // their own to drive a state's request order.
  // The strength test's request record in the hero interface.
  bool (*has_strength_test_request)(pi_t& pi);
  bool (*strength_test_request_is_named)(pi_t& pi);
  // The hero interface's dodge request (wants_dodge), which the ground,
  // air, combat and wall sprint states ask (tests fake it to drive that
  // exit).
  bool (*is_dodge_requested)(pi_t& pi, float dt);
  // Empties the core's pending buffer; the core keeps none, so the default
  // does nothing.
  void (*clear_pending_buffer)(ai_core* core);

  // ---- the wall sprint ----
  // The sprint's line probe (the world's two standard filters); true on a
  // hit, the whole record in `out`, off the pending list on return. The
  // follow benchmark records the probes it replays through it.
  bool (*sprint_probe)(const vector3d& from, const vector3d& to, line_info& out);

  // ---- the car attacks ----
  // What the car attacks need of the vehicles' seats and the AI's car module,
  // which those areas install. The rider is the car's occupant record's car
  // combat target; the other defaults answer mode 0 and no car-bound actor.
  // The rider handle of the vehicle's occupant record (0 for none).
  entity_handle (*vehicle_rider)(entity_base* vehicle);
  // TODO(interfaces): the occupant record's ride mode word (1: the rider sits
  // on top): where the occupant record holds it and what sets it are not
  // known; the default answers 0, so no hero counts as riding on top.
  uint32_t (*ride_mode)(entity_base* vehicle);
  // The vehicle handle of the core's car module (kind 7) while it holds a
  // car and sits in it; 0 otherwise.
  entity_handle (*car_module_vehicle)(ai_core* core);

  // ---- the prop throw ----
  // The vehicle's throwable flag that the script function entity_set_throwable
  // sets (the throwable bit of its manipulable-object interface, which that
  // function writes). TODO(interfaces): the manipulable-object interface's
  // manip_rank: where the interface keeps it and what sets it are not known;
  // the default answers 0, and no object is thrown from a probe.
  bool (*vehicle_throwable)(const entity_base* vehicle);
  int32_t (*manip_rank)(const entity_base* object);

  // ---- the lock-on ----
  // The lock-on test's questions of the combat states and the AI, which the
  // defaults answer from them (recorded while the frame trace is on: they run
  // every frame).
  // Whether the entity may be fought by the hero at all.
  bool (*combat_target_test)(entity_base* target, entity_base* hero);
  // is_in_puppet_facing_state of the actor's module of kind 15: a machine of
  // its core is in an active puppet facing state.
  bool (*puppet_facing)(ai_core* core);

  // ---- the animation drive ----
  // The AI core's look-at mode. TODO(ai): the AI core's fields hold no
  // look-at mode and nothing reads one yet; the default keeps nothing.
  void (*set_look_mode)(ai_core* core, int32_t mode);

  // ---- the web shot ----
  // The web-shot presentation on one side of the hero (0 or 1), from that
  // side's hand to the point. The shot's strand is drawn by its web line and
  // the sound layer plays the shot's sound, so the game adds nothing here; the
  // default shows nothing and tests record the sides.
  void (*show_side)(actor* hero, int32_t side, const vector3d& point);

  // ---- the searches of the world ----
  // What the hero's searches ask of the world they search: the AI's
  // registered entities and poles beside the AI list (the defaults find
  // nothing), the anchor searches' line checks, play area, entity walk,
  // static geometry and sight blockers (hero/traversal/anchor_queries.h), and
  // the common damageable-entity search; the hero search link fills in what
  // the game's world answers.
  // The nearest live registered entity closer than the radius to the
  // position, or null; takes the registry's own lock inside. TODO(ai): which
  // entities enter the list of registered entities, and how one says it is
  // unavailable, is not known, so the default finds none.
  entity_base* (*find_nearest_registered_entity)(const vector3d& position, float radius);
  // The registered entity that the best-target scoring (team 20) puts first
  // from the searcher along the direction, or 0. The six numbers are the
  // near and far distance, the lower and upper height, the cone's cosine and
  // the elevation limit. TODO(ai): no list of registered entities, as above.
  entity_handle (*find_best_registered_entity)(entity_base* searcher, const float numbers[6], uint32_t flags,
                                               const vector3d& direction);
  // The pole search round a point: true with the midpoint of the two end
  // points of a live pole within the radius.
  bool (*find_pole_midpoint)(entity_base* hero, const vector3d& point, float radius, vector3d* midpoint);

  // ---- the anchor searches' world ----
  // The world is reached through these so the searches run the same over
  // the live city and over a small hand-placed set.
  // A line check with the two standard filters; true on a hit, with its point.
  bool (*line_check)(const vector3d& from, const vector3d& to, vector3d* hit_point);
  // True when the point lies in the world's play area (or there is none):
  // the glass house's walls, selected by its level.
  bool (*play_area_contains)(const vector3d& point);
  // The play area selection word and whether the play area list is empty.
  int32_t (*play_area_selection)();
  bool (*play_area_list_empty)();
  // Hands every entity of the subdivision nodes overlapping the sphere to
  // the visitor (an entity may come more than once).
  void (*visit_entities)(const vector3d& centre, float radius, subdivision_visitor& visitor);
  // The anchor points the static geometry in the box offers near the ideal
  // point (each piece's closest features to the ideal point as seen from the
  // hero); emit(context, point, normal) once each.
  void (*geometry_points)(const anchor_geometry_query& query,
                          void (*emit)(void* context, const vector3d& point, const vector3d& normal),
                          void* context);
  // The pieces in the box that block the AI's line of sight; at most
  // `capacity`, the count returned.
  uint32_t (*gather_blockers)(const vector3d& min, const vector3d& max, anchor_blocker* out, uint32_t capacity);
  // Whether the segment hits the piece.
  bool (*blocker_hits)(const anchor_blocker& blocker, const vector3d& from, const vector3d& to);

  // ---- the damageable search ----
  // The common damageable-entity search (searching entity or none, position,
  // reference direction, a further vector, limits) -> the best entity or none.
  // The app installs the AI's search; without it nothing is found.
  entity_base* (*find_damageable)(entity_base* searcher, const vector3d& position, const vector3d& reference,
                                  const vector3d& further, const damageable_search_limits& limits);

  // ---- the progression messages' condition trees ----
  // The world's state conditions; the app installs them.
  // The condition tree holds.
  bool (*condition_holds)(const void* condition);
  // Reads a message's optional condition tree where it lies (a marker
  // byte, then the tree); *out is the tree or null. False when the tree
  // cannot be read: the default reads the marker only and refuses a tree.
  bool (*read_condition)(mash_info& info, void* owner, uint32_t section, void** out);
  // After loading, a tree's live strings are counted; at release its
  // strings go and its links are cleared.
  void (*count_condition_strings)(void* condition);
  void (*release_condition)(void* condition);

  // ---- what the cameras ask of the game object and its world ----
  // (hero/cameras/camera_game_services.h has the view of the game's fields.)
  // Until the app installs them there is no game to look at, so the camera
  // switch finds no running world and advances nothing. The line check, the
  // safety test, the renderer's view and the control slots are answered
  // from here by the areas that own them.
  // Points the view at the game's fields; false when there is no game.
  bool (*view)(game* the_game, camera_game_view* out);
  // game::teleport_hero of the game's world.
  void (*game_teleport_hero)(game* the_game, const vector3d& position, bool move_camera, bool keep_regions);
  // The game's debug message output. Default: the debug reporter.
  void (*show_message)(game* the_game, const char* text, float seconds, uint32_t colour);
  // The hero's physical interface cancels its velocity (zero direction,
  // forced), then its player interface resets after a teleport.
  void (*cancel_hero_velocity)(entity* hero);
  void (*reset_hero_after_teleport)(entity* hero);
  // The render data's view of the current camera is refreshed.
  void (*refresh_render_view)(camera* current);
  // The world's camera blend controller starts towards the tavik camera
  // enabled (or disabled) over the time: the blend request on the camera
  // director's record of the tavik camera.
  void (*start_tavik_blend)(game* the_game, bool enable, float time);
  // Control slots on every device (11), neither forced analog nor digital.
  // Default: the input manager's, 0 without one.
  float (*control_value)(input_mgr* input, int slot);
  // The slot's change as the debug camera switch sums it (get_control_change).
  float (*control_delta)(input_mgr* input, int slot);
  // game::set_animated_camera_enabled with the focus, the entity whose
  // animation drives the camera (0: none), its member and whether the camera
  // keeps out of walls. Default: nothing.
  void (*game_set_animated_camera)(game* the_game, bool on, uint32_t focus, float blend_time, uint32_t source,
                              uint32_t member, bool collide);

  // ---- the camera modes ----
  // The line from..to with the camera filters (the camera line filter and
  // the static line-segment filter): true when blocked, with the hit point
  // and surface normal written.
  bool (*camera_line_blocked)(const vector3d& from, const vector3d& to, vector3d* hit, vector3d* normal);
  // The hero camera's safety test on a candidate position: true when it had
  // to move the point (the point is written).
  bool (*safety_test_moves)(quellan_camera* camera, vector3d* point);
  // The renderer's unprojection of a point of the 640 by 480 virtual screen
  // into view space at a depth along the view axis.
  void (*render_unproject)(float x, float y, float depth, vector3d* out);
  // The renderer's current view matrix (world to view).
  void (*render_view_matrix)(matrix4x4* out);
  // The game object's world-active byte: the hero camera's frame does
  // nothing more than count its timers while the world is not running.
  // Default: no game, so no world runs.
  bool (*world_running)();
  // floor_map_height_below on the world's floor map: the highest floor under
  // the point within the radius, -999999 for none. Default: what a disabled
  // floor map answers, 0.
  float (*floor_height_below)(const vector3d& point, float radius);
  // The input configuration's two camera-invert settings (the camera
  // stick's x and y). Default: neither inverted.
  void (*camera_invert)(bool* x, bool* y);

  // ---- the views handed to the renderer ----
  // The renderer's main view and the scene analyser's second view.
  void (*set_main_view)(const vector3d& eye, const vector3d& look, const vector3d& up);
  void (*set_second_view)(const vector3d& eye, const vector3d& look, const vector3d& up);
  // The renderer's aspect ratio (height / width); 0.75 before it has one.
  float (*aspect)();
  // The game's animated-camera inhibit flag (script inhibit_animated_cam);
  // without a game animated cameras are not inhibited.
  bool (*animated_cameras_inhibited)();
};
extern service_table<hero_world_services> hero_world;
