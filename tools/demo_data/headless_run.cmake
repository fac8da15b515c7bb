# Generates the demo data in FOLDER and runs the game headless on it for
# FRAMES frames (at STEP seconds of game time a frame when given), then checks
# what the run's summary says it did.
#   cmake -DDEMO=<generator> -DRUVADE=<game> -DFOLDER=<folder> -DFRAMES=<n>
#         [-DSTEP=<seconds>] [-DMIN_WORLD_FRAMES=<n>] [-DEXPECT_FLOW=<text>]
#         [-DEXPECT_WORLD_FRAMES=<n>] [-DEXPECT_PRESENTED=<n>] [-DEXPECT_MESH_SECTIONS=<n>] [-DREPEAT=ON]
#         [-DDAMAGE=<toc|game_pack|start_district|...>] [-DWALK=<x:z,x:z,...>] [-DPLACE_WALK=<x:z,x:z,...>] [-DWALK_AFTER=<seconds>] [-DEXPECT_DISTRICTS=<names>] [-DEXPECT_HERO_REGIONS=<names>]
#         [-DEXPECT_GROUND_PROBE=<text>] [-DEXPECT_CRATES=<n>] [-DEXPECT_IMPACT_SOUNDS=ON] [-DEXPECT_WALKER_KILLED=ON] [-DEXPECT_ORBS=ON]
#         [-DWORKERS=<n>] [-DCOMPARE_WORKERS=<n;...>] [-DEXPECT_PEDS_WALK=ON] [-DEXPECT_MISSION_RUN=ON]
#         [-DEXPECT_CITY_LIFE=ON] [-DPAUSE_AT=<n>] [-DEXPECT_HUD=ON] [-DEXPECT_INTERFACE=ON]
#         [-DEXPECT_FRONT_END=ON] [-DEXPECT_LIGHT_FLICKER=ON] [-DEXPECT_RESPAWNS=ON] [-DEXPECT_PAUSE_MENU=ON]
#         [-DEXPECT_META_ANIMS=ON] [-DEXPECT_FIGHT=ON] [-DEXPECT_SWING_FRAMES=<n>] [-DEXPECT_QUESTS=ON] [-DEXPECT_CUT_SCENES=ON]
#         [-DEXPECT_SAVE_LOAD=ON] [-DCONTINUE_FRAMES=<n>] [-DDAMAGE_SAVE=<truncated|corrupt>] [-DEXPECT_COLLECTIBLES=<n>]
#         [-DEXPECT_CONTINUE_MISSIONS=<states ..., N completions>]
#         [-DEXPECT_EFFECTS=ON] [-DEXPECT_ENGINE_SOUNDS=ON] [-DEXPECT_FULL_VEHICLES=ON] [-DEXPECT_WORLD_OBJECTS=ON]
#         [-DEXPECT_SOUND_BANKS=ON] [-DEXPECT_NO_WARNINGS=ON] [-DEXPECT_TRAFFIC_DRIVES_ON=ON] [-DEXPECT_ZOMBIES=ON]
#         [-DGUARD_REACH=<metres>] [-DEXPECT_HERO_AWAY=ON] [-DEXPECT_DISTRICT_FLAGS=<n>] [-DEXPECT_CLONES=ON]
#         [-DEXPECT_FLICKER_MESHES=ON] [-DEXPECT_WATER=ON] [-DEXPECT_RETRY=ON] -P headless_run.cmake
# WORKERS is the game's --workers: with 0 every job runs on the main thread
# in the order queued. COMPARE_WORKERS runs the game again with each of
# those worker counts: the threaded frame must give the inline frame's
# results, so each run must print the same summary, its state checksum (a
# checksum of the hero's, the peds' and the traffic's state folded in every
# world frame) included.
# Without DAMAGE the run must end with exit code 0, reach play ("in game")
# and run at least MIN_WORLD_FRAMES world frames (default 60); EXPECT_FLOW
# and EXPECT_WORLD_FRAMES pin the summary's game-flow line and world-frame
# count exactly, EXPECT_PRESENTED the frames the device presented and
# EXPECT_MESH_SECTIONS the mesh sections the renderer drew; with
# REPEAT a second run must print the same summary. Every rendered frame is
# presented, so at least as many frames are presented as rendered.
# DAMAGE=toc overwrites the table of contents, DAMAGE=game_pack removes the
# "game" pack, DAMAGE=start_district overwrites the pack of the district the
# hero starts in with as many bytes of text: each run must end by itself
# with a clear error and a non-zero exit code. DAMAGE=start_district_unfinished
# is that damage in a run whose frames end before the district's last try,
# DAMAGE=district_script and DAMAGE=level_script have the data writer damage
# the first district's script or one of the level's scripts (refused as the
# pack loads), DAMAGE=text_pack overwrites the text pack: each must end with
# a clear error, a non-zero exit code and a summary line that says what
# failed at start-up. DAMAGE=pad_script adds a broken line to the pad script,
# which is optional data: the line is reported, and the game plays on to an
# exit code of 0. WALK walks the hero along the
# points on his own legs (the game's --walk: the pad's left stick steers him
# toward each point in turn) and PLACE_WALK places him along them (the
# game's --place-walk, 10 m above the street at 100 units a second); either
# prints the districts loaded and unloaded (WALK_AFTER holds the
# walk back for that many seconds of world time, the game's --walk-after,
# and the pad script moves the hero until then); EXPECT_DISTRICTS (a
# list of names) must then each have loaded, and every "unloaded" line must
# follow a "loaded" line of the same district; EXPECT_HERO_REGIONS (a list)
# must be the districts the walk prints the hero entering, in order.
# EXPECT_GROUND_PROBE: the run prints the hero's ground probe, and every
# probe line reads "hero ground probe: <text>".
# EXPECT_CRATES: the run drops that many demo crates and prints, once, that
# all of them came to rest ("demo crates: N dropped, N at rest after F world
# frames, D m fallen in all"), having come down between 2.5 and 3.5 m each
# (they start three units above where they land).
# EXPECT_IMPACT_SOUNDS: the crates' landings ran impact reactions and rang
# their sound interfaces: the summary's "prop impacts: N, M sounds posted"
# counts both above zero.
# Every run that plays prints what the demo actors' entity interfaces were
# ("entity interfaces: 1 actors with damage (hit points 300/400), 1 with time
# ..., 21 physical, over N world frames"): each must have loaded from the
# actors' pack images.
# Every run that plays also prints what the damage path did ("damage path: N
# hits received by A actors (hit points X/400), at most M interfaces in the
# per-frame update, D died, H hidden"): the first district's script deals
# the walker blows of 100 through the script radius damage, the first 1.5 s
# after the district loads and then every 1.25 s, three in all. Each blow
# seen took 100 hit points and put the walker in the per-frame update.
# EXPECT_WALKER_KILLED: the run is long enough for all three, the third of
# which kills the walker, and the per-frame update then hides it.
# Every run that plays prints what the guard's AI did ("AI: at most 2 cores
# active (the guard's and the hero's) and L light over N world frames, M frames with a behaviour machine running;
# last: test_guard in "idle" for S s").
# Every run that plays prints what the pooled peds did ("peds: 12 in the
# pool, S spawned, W wandering at the end, O on the sidewalks, M m walked, K
# respawned, at most I impostors in the crowd, C with a card interface"): the
# first district's script hands its twelve peds to the ped manager as the
# district loads and switches the ped system on; the ped frame brings them
# into play at sidewalk spawn points round the camera, and the AI frame walks
# them through their wander state. EXPECT_PEDS_WALK: the run is long enough
# for at least four of them to come into play, four to wander at the end
# within the walking band of a sidewalk leg, and all of them to walk 5 m
# between them. (In a run of under six seconds of play how many are in
# depends on the random draws the impostor crowd's frame shares with them:
# four in the 30 Hz run.) Every run with peds in play also has the impostor
# crowd walking the sidewalks farther out.
# Every run that plays prints the road network the session built ("road
# network built N times: 24 segments, 36 nodes, 96 lanes, S lane
# successors") and the light traffic on it ("traffic pool ran F frames: S
# records set up, at most N at once, M moving at the end, C lane changes, D m
# driven").
# Every run that plays prints what the interface drew in its frames of play
# ("interface: H frames drew the HUD (N render nodes), L the loading screen
# (M), P the pause menu (Q); the radar's scene in R frames (S render nodes)":
# the render nodes the UI's scenes and the radar's held): play
# begins behind the loading screen's black cover, whose picture (the demo
# data's loading-screen model) draws in the first frame of play; the first
# district's script takes the cover down in that frame, and it fades out over
# a second (its picture's cards thinning as it goes). PAUSE_AT presses the
# pause control on that rendered world frame of play (the game's --pause-at)
# and leaves the pause menu open. EXPECT_HUD: the run is long enough for the
# cover to go and the HUD (the meters, the portrait, the message box) to draw
# with the radar's scene, which shows the loaded districts' building
# shells. EXPECT_INTERFACE: that, and the pause menu's panel and title bar
# draw once it is opened. EXPECT_PAUSE_MENU: the folder's pad script opens
# the pause menu and closes it again, and play goes on.
# Every run that plays prints what the front end drew before play ("front
# end: L frames drew the legal screen (N render nodes), S the start screen
# (M), K the main menu (P)": the render nodes of the UI's scenes in the
# frames each screen showed). EXPECT_FRONT_END: each of the three drew its
# model (a node at least in each of its frames) on the way into play.
# Every run that plays prints what the effects and orbiters did ("effects and
# orbiters: world entity with its effect container, N orbs flown to the hero
# (at most M in flight), A arrived, hero experience X, S reward sounds
# (orb_xp_proportional Y)"); EXPECT_ORBS: the run is long enough for the
# three orbs the script sends after the last blow to reach the hero (and,
# with EXPECT_QUESTS, the errand's two as well).
# EXPECT_EFFECTS: the demo's effects play in the run (the hero's steps, run
# trail and jump start them from the level's effect library), so the
# summary's pools of effect instances, particles, trails and trail points
# were each in use, and the sound voices (his steps' among them) more than
# one in a sound frame. EXPECT_ENGINE_SOUNDS: the traffic near the camera
# took engine-sound slots. EXPECT_FULL_VEHICLES: traffic records the
# promotion scan found near the camera became full vehicles (the depot's
# cars), so the summary's full-vehicle pool was in use, and those vehicles
# drove (metres above zero) and started engine sounds of their own.
# EXPECT_WORLD_OBJECTS: the walk goes through the gate on the street east
# of the first district and through the districts' box triggers: the
# summary's "world objects: N triggers entered (D of them), door demo_gate
# opened K times" has N, D and K above zero, D no more than N.
if(NOT DEFINED MIN_WORLD_FRAMES)
  set(MIN_WORLD_FRAMES 60)
endif()
set(step_words)
if(DEFINED STEP)
  set(step_words --step ${STEP})
endif()
if(DEFINED WALK)
  list(APPEND step_words --walk ${WALK})
endif()
if(DEFINED PLACE_WALK)
  list(APPEND step_words --place-walk ${PLACE_WALK})
endif()
if(DEFINED WALK_AFTER)
  list(APPEND step_words --walk-after ${WALK_AFTER})
endif()
if(DEFINED PAUSE_AT)
  list(APPEND step_words --pause-at ${PAUSE_AT})
endif()
set(words_without_workers ${step_words})
if(DEFINED WORKERS)
  list(APPEND step_words --workers ${WORKERS})
endif()

file(REMOVE_RECURSE "${FOLDER}" "${FOLDER}_user")
# Damage inside a pack's resources is the data writer's to make.
set(demo_words)
# The damages the writer makes itself (inside a pack, or in the bits of the
# table of contents' memory layout).
set(written_damages district_script level_script district_entity district_anim district_state_graph
    toc_layout_level_slots toc_layout_district_size toc_layout_optional_slots)
if(DEFINED DAMAGE)
  list(FIND written_damages "${DAMAGE}" written_damage)
  if(written_damage GREATER -1)
    set(demo_words --damage ${DAMAGE})
  endif()
endif()
# EXPECT_FIGHT: the writer makes the first district's guard an enemy with a
# damage interface four ahead of the hero's start (--fight), and the run
# plays the fight's pad script (unless PAD_SCRIPT names another).
set(guard_damage 0)
if(EXPECT_FIGHT)
  set(demo_words --fight)
  # The enemy guard has his damage interface, and as an animated fighter a
  # time interface made for him as well.
  set(guard_damage 1)
  if(NOT DEFINED PAD_SCRIPT)
    set(PAD_SCRIPT pad_script_fight.txt)
  endif()
endif()
# EXPECT_RETRY: the writer makes the guard the enemy as for the fight and
# the mission at the hero's start the guard's, which runs until the hero
# falls (--retry); the run plays the retry's pad script (unless PAD_SCRIPT
# names another): the hero stands, the guard kills him, and the taps of
# CIRCLE answer the failure dialog.
if(EXPECT_RETRY)
  set(demo_words --retry)
  set(guard_damage 1)
  if(NOT DEFINED PAD_SCRIPT)
    set(PAD_SCRIPT pad_script_retry.txt)
  endif()
endif()
# EXPECT_ZOMBIES: the writer has the first district's script switch the
# zombie crowd on (--zombies).
if(EXPECT_ZOMBIES)
  set(demo_words --zombies)
endif()
# ZOMBIE_ACT_CHANGE: the missions' act has a pack of its own as well
# (--zombies-act-change), so their act change unloads the zombies' pack.
if(ZOMBIE_ACT_CHANGE)
  set(demo_words --zombies-act-change)
endif()
execute_process(COMMAND "${DEMO}" "${FOLDER}" ${demo_words} RESULT_VARIABLE demo_result OUTPUT_QUIET)
if(NOT demo_result EQUAL 0)
  message(FATAL_ERROR "demo data generator failed: ${demo_result}")
endif()
# PAD_SCRIPT: another pad script the writer put in the folder plays in
# place of the folder's own (the errand's, "pad_script_quest.txt").
if(DEFINED PAD_SCRIPT)
  file(COPY_FILE "${FOLDER}/${PAD_SCRIPT}" "${FOLDER}/pad_script.txt")
endif()
# A pack's file written over with as many bytes of text.
function(overwrite_with_text path)
  file(SIZE "${path}" size)
  string(REPEAT "-" ${size} text)
  file(WRITE "${path}" "${text}")
endfunction()
if(DAMAGE STREQUAL "toc")
  file(WRITE "${FOLDER}/ruvade.toc" "this is no table of contents, only a few words of text\n")
  set(damage_errors "ruvade.toc: [0-9]+ bytes do not hold a table of contents"
                    "the boot cannot load the \"game\" pack without a table of contents")
elseif(DAMAGE STREQUAL "game_pack")
  file(REMOVE "${FOLDER}/packs/game.PCPACK")
  set(damage_errors "load_game_pack: the pack \"game\" did not load"
                    "the boot cannot go on without the \"game\" pack, which did not load; the game ends")
elseif(DAMAGE STREQUAL "start_district" OR DAMAGE STREQUAL "start_district_unfinished")
  overwrite_with_text("${FOLDER}/packs/district_0_0.PCPACK")
  if(DAMAGE STREQUAL "start_district")
    set(damage_errors "district district_0_0: its pack did not load in 5 tries; it is not asked for again"
                      "district district_0_0, which the hero needs to start, did not load; the game ends")
  else()
    # The run's frames end before the last try.
    set(damage_errors "district district_0_0: its pack did not load; it is asked for again"
                      "the run ends while district district_0_0, which the hero needs to start, has not loaded \\([1-4] failed tries\\)")
  endif()
elseif(DAMAGE STREQUAL "district_script")
  set(damage_errors "resource 0x[0-9a-f]+ of type 9 \\(script\\) of pack district_0_0: refused by the script machine's checks"
                    "the start district \"district_0_0\" refused 1 resource \\([^)]*\\); the game ends")
elseif(DAMAGE STREQUAL "level_script")
  set(damage_errors "resource 0x[0-9a-f]+ of type 9 \\(script\\) of pack rovuvura: refused by the script machine's checks"
                    "the level's pack \"rovuvura\" refused 1 resource \\([^)]*\\); the game ends")
elseif(DAMAGE STREQUAL "district_entity")
  set(damage_errors "entity image at [^\n]*: not a readable entity"
                    "resource 0x[0-9a-f]+ of type 89 \\(scn_entity\\) of pack district_0_0: entity 2 of its [0-9]+ could not be made from its image"
                    "the start district \"district_0_0\" refused 1 resource \\([^\n]*\\); the game ends")
  set(damage_first_failure "the start district \"district_0_0\" refused 1 resource")
elseif(DAMAGE STREQUAL "district_anim")
  set(damage_errors "NAL: animation [^\n]* refused: multiplier outside the pose"
                    "resource 0x[0-9a-f]+ of type 25 \\(merged_apk\\) of pack district_0_0: animation walk_a: refused by its checks"
                    "the start district \"district_0_0\" refused 1 resource \\([^\n]*\\); the game ends")
  set(damage_first_failure "the start district \"district_0_0\" refused 1 resource")
elseif(DAMAGE STREQUAL "district_state_graph")
  set(damage_errors "state graph: node 0x[0-9a-f]+ names no state class"
                    "resource 0x[0-9a-f]+ of type 85 \\(ai_state_graph\\) of pack district_0_0: state graph node 0x[0-9a-f]+ names no state class"
                    "the start district \"district_0_0\" refused 1 resource \\([^\n]*\\); the game ends")
  set(damage_first_failure "the start district \"district_0_0\" refused 1 resource")
elseif(DAMAGE MATCHES "^toc_layout_")
  # Each flip leaves one partition of the level's layout too large for the
  # pack memory the table asks for.
  set(damage_errors "memory layout 0: partition [0-9]+ needs [0-9]+ bytes of pool 0"
                    "the memory layout of the level \"rovuvura\" cannot be applied; the game ends")
  set(damage_first_failure "the level's memory layout could not be applied")
elseif(DAMAGE STREQUAL "text_pack")
  overwrite_with_text("${FOLDER}/packs/globaltext_ENGLISH.PCPACK")
  set(damage_errors "pack globaltext_ENGLISH: its directory [^\n]* lies outside its [0-9]+ bytes"
                    "the text pack \"globaltext_ENGLISH\" gave no text table; the game ends")
elseif(DAMAGE STREQUAL "pad_script")
  # Optional data: the line is reported, the script is not played, and the
  # game plays on and ends well.
  file(APPEND "${FOLDER}/pad_script.txt" "a line of five words\n")
  set(optional_damage ON)
  set(damage_errors "pad_script.txt: pad script line [0-9]+: needs 8 words, has 5; not played")
elseif(DEFINED DAMAGE)
  message(FATAL_ERROR "no damage named ${DAMAGE}")
endif()

if(NOT RUN_TIMEOUT)
  set(RUN_TIMEOUT 180)
endif()

# The folder is named relative to the working folder, as a user would type it.
get_filename_component(parent "${FOLDER}" DIRECTORY)
get_filename_component(name "${FOLDER}" NAME)
# Each run saves into a user folder of its own, empty as it starts, never the
# user's: a save one run leaves must not change what the next one does.
set(ENV{XDG_DATA_HOME} "${FOLDER}_user")
function(run_game output_var errors_var result_var)
  # A run that loads what the run before it saved keeps its user folder.
  if(NOT keep_user_folder)
    file(REMOVE_RECURSE "${FOLDER}_user")
  endif()
  execute_process(COMMAND "${RUVADE}" --data "${name}" --frames ${FRAMES} ${step_words}
    WORKING_DIRECTORY "${parent}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT ${RUN_TIMEOUT})
  set(${output_var} "${output}" PARENT_SCOPE)
  set(${errors_var} "${errors}" PARENT_SCOPE)
  set(${result_var} "${result}" PARENT_SCOPE)
endfunction()
run_game(run_output run_errors run_result)
message(STATUS "${run_output}")

if(optional_damage)
  if(NOT run_result EQUAL 0)
    message(FATAL_ERROR "optional data damaged (${DAMAGE}) ended with \"${run_result}\", not exit code 0\n${run_errors}")
  endif()
  foreach(expected IN LISTS damage_errors)
    if(NOT run_errors MATCHES "${expected}")
      message(FATAL_ERROR "no clear error \"${expected}\":\n${run_errors}")
    endif()
  endforeach()
  if(NOT run_output MATCHES "in game \\(9\\) from frame" OR NOT run_output MATCHES "\nstart-up: no failure\n")
    message(FATAL_ERROR "damaged optional data (${DAMAGE}) kept the game from play:\n${run_output}")
  endif()
  file(REMOVE_RECURSE "${FOLDER}" "${FOLDER}_user")
  return()
endif()
if(DEFINED DAMAGE)
  if(run_result EQUAL 0 OR NOT run_result MATCHES "^[0-9]+$")
    message(FATAL_ERROR "damaged data (${DAMAGE}) ended with \"${run_result}\", not an exit code above 0\n${run_errors}")
  endif()
  # What was damaged, then why the game ends.
  foreach(expected IN LISTS damage_errors)
    if(NOT run_errors MATCHES "${expected}")
      message(FATAL_ERROR "no clear error \"${expected}\":\n${run_errors}")
    endif()
  endforeach()
  if(NOT run_output MATCHES "exit code ${run_result}\n")
    message(FATAL_ERROR "the summary does not give the exit code:\n${run_output}")
  endif()
  # And what failed of the data the game needs.
  if(NOT run_output MATCHES "\nstart-up: [1-9][0-9]* failures?, first: ([^\n]+)\n")
    message(FATAL_ERROR "the summary does not say what failed at start-up:\n${run_output}")
  endif()
  if(DEFINED damage_first_failure AND NOT CMAKE_MATCH_1 STREQUAL damage_first_failure)
    message(FATAL_ERROR "the summary's first start-up failure is \"${CMAKE_MATCH_1}\", not \"${damage_first_failure}\"")
  endif()
  file(REMOVE_RECURSE "${FOLDER}" "${FOLDER}_user")
  return()
endif()

if(NOT run_result EQUAL 0)
  message(FATAL_ERROR "ruvade exited with ${run_result}\n${run_errors}")
endif()
if(NOT run_output MATCHES "\nstart-up: no failure\n")
  message(FATAL_ERROR "the summary does not say the start-up had no failure:\n${run_output}")
endif()
# The demo data holds every layout the interface asks for by name: a widget
# or text that had to make do with a layout of its own is reported at
# shut-down, once a name.
if(run_errors MATCHES "was loaded; the default layout" OR run_errors MATCHES "no text layout")
  string(REGEX MATCHALL "IGO3D(Widget|Text): no (text )?layout [^\n]*" missing_layouts "${run_errors}")
  string(REPLACE ";" "\n" missing_layouts "${missing_layouts}")
  message(FATAL_ERROR "the interface asked for layouts the demo data does not hold:\n${missing_layouts}")
endif()
# The demo city streams around the hero: districts load, and every one that
# loaded is unloaded again by the end of the session.
if(NOT run_output MATCHES "districts loaded ([0-9]+) times, unloaded ([0-9]+) times, at most ([0-9]+) at once")
  message(FATAL_ERROR "the summary does not count the districts:\n${run_output}")
endif()
if(CMAKE_MATCH_1 EQUAL 0 OR NOT CMAKE_MATCH_1 EQUAL CMAKE_MATCH_2)
  message(FATAL_ERROR "districts loaded ${CMAKE_MATCH_1} times and unloaded ${CMAKE_MATCH_2} times:\n${run_output}")
endif()
# A count the summary gives (the first group of PATTERN), which must not be 0.
function(summary_count pattern what none_drawn out_var)
  if(NOT run_output MATCHES "${pattern}")
    message(FATAL_ERROR "the summary does not count ${what}:\n${run_output}")
  endif()
  if(CMAKE_MATCH_1 EQUAL 0)
    message(FATAL_ERROR "${none_drawn}:\n${run_output}")
  endif()
  set(${out_var} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()
# The game pack's meter data registers the hero's meters as it loads, and
# their behaviours run every frame the hero has them.
summary_count("hero meters: ([0-9]+) registered" "the hero's meters" "no meter was registered" meters_registered)
summary_count("hero meters: [0-9]+ registered, advanced in ([0-9]+) frames with the hero" "the meters' frames"
              "the meters never ran with the hero" meter_frames)
# The level pack's combo move table is the one the session's tracker finds,
# and the tracker steps with the hero.
summary_count("combo tracker: ([0-9]+) tables found" "the combo tracker's table" "no combo move table was found"
              combo_tables)
summary_count("combo tracker: [0-9]+ tables found [(][0-9]+ moves, [0-9]+ tricks[)], stepped ([0-9]+) frames with the hero"
              "the combo tracker's frames" "the combo tracker never stepped with the hero" combo_frames)
# The hero's binding makes his master script object from his script library
# in the level's pack, once, and its frame runs in every frame his meters do.
summary_count("hero's master script: ([0-9]+) objects? made" "the hero's master script" "no master script object was made"
              master_objects)
summary_count("hero's master script: [0-9]+ objects? made, its frame run in ([0-9]+) frames"
              "the master script's frames" "the master script's frame never ran" master_frames)
if(NOT master_objects EQUAL 1 OR NOT master_frames EQUAL meter_frames)
  message(FATAL_ERROR "the hero's master script ran in ${master_frames} of his ${meter_frames} frames (${master_objects} objects):\n${run_output}")
endif()
# The world's start-point mission at the walk's end: the hero walks into it,
# the mission launches in its pack's act, succeeds and is torn down, back to
# free roam (EXPECT_MISSION_RUN=ON for runs whose walk reaches it).
if(EXPECT_MISSION_RUN)
  if(NOT run_output MATCHES "missions: states 0 1 2 3 4 13 14 4 7 8 1, 1 completion, act index 1")
    message(FATAL_ERROR "the world's mission did not run from its start point to its success:\n${run_output}")
  endif()
endif()
# EXPECT_RETRY: the hero falls while the guard's mission runs; his fading
# out fails the mission, whose failure dialog (not the respawn dialog)
# holds the game paused until its retry is taken; the mission is torn down
# and launched again, and the world frame after the retry finds the hero
# alive at his full hit points. He does not fall again in the run.
if(EXPECT_RETRY)
  if(NOT run_output MATCHES "\nmissions: states 0 1 2 3 4 11 4 7 8 1 [0-9 ]* 2 3 4, 0 completions, [^\n]*; 1 retry, the hero at full hit points after 1\n")
    message(FATAL_ERROR "the failure dialog's retry did not relaunch the mission and reset the hero:\n${run_output}")
  endif()
  if(NOT run_output MATCHES "\nrespawns: 0; hero deaths: 1 \\(on frame ([0-9]+)\\)\n")
    message(FATAL_ERROR "the hero did not fall once, or the respawn dialog brought him back:\n${run_output}")
  endif()
  set(retry_death ${CMAKE_MATCH_1})
  if(NOT run_output MATCHES "\ngame paused: [0-9]+ frames \\(frames ([0-9]+) to ([0-9]+)\\)\n" OR
     NOT CMAKE_MATCH_1 GREATER retry_death)
    message(FATAL_ERROR "the failure dialog did not pause the game after the fall on frame ${retry_death} and let it go:\n${run_output}")
  endif()
endif()
# The summary says how often the fallen hero came back (EXPECT_RESPAWNS=ON;
# the demo hero may never fall, so any count holds, but the line must be
# there).
if(EXPECT_RESPAWNS)
  if(NOT run_output MATCHES "\nrespawns: [0-9]+[^\n]*; hero deaths: [0-9]+")
    message(FATAL_ERROR "the summary has no respawns line:\n${run_output}")
  endif()
endif()
# The side quest of the demo city: its giver comes into the world and the
# summary counts what the quests did (EXPECT_QUESTS=ON for runs that play
# the quest through: the conversation, the accept, the completion with its
# reward and the autosaves, one after the collectible the walk takes on its
# way to the giver and one after the completion; the errand is notified, so
# its completion posts its sound once).
if(EXPECT_QUESTS)
  if(NOT run_output MATCHES "\nquests: 1 giver spawned, 1 conversation, 1 accepted, 1 completed, 1 reward, 2 autosaves\n")
    message(FATAL_ERROR "the demo's quest was not played through:\n${run_output}")
  endif()
  if(NOT run_output MATCHES "\nquest notices: [0-9]+ objective lines? shown, 1 completion sound posted, ")
    message(FATAL_ERROR "the errand's completion posted no sound, or more than one:\n${run_output}")
  endif()
endif()
# The mission at the hero's start plays its cut scene: the black screen
# fades in and out at its start and its end, the HUD is hidden while it
# plays, and its soundtrack is posted (EXPECT_CUT_SCENES=ON for runs long
# enough for the scene to end).
if(EXPECT_CUT_SCENES)
  if(NOT run_output MATCHES "\ncut scenes: 1 played, 2 fades, HUD off 1 time, 1 sound posted\n")
    message(FATAL_ERROR "the start mission's cut scene did not play with its fades, HUD and sound:\n${run_output}")
  endif()
endif()
# After the mission the neighbourhood is chosen and city life spawns round
# the hero (EXPECT_CITY_LIFE=ON for runs long enough for its first item).
if(EXPECT_CITY_LIFE)
  if(NOT run_output MATCHES "city life: neighbourhood hood_a, [1-9][0-9]* items? started")
    message(FATAL_ERROR "city life started nothing in the demo's neighbourhood:\n${run_output}")
  endif()
endif()
# The global environment's street lamp is lit through its behaviour: its
# flicker runs on it as the frame's environment records are built
# (EXPECT_LIGHT_FLICKER=ON for runs that reach play).
if(EXPECT_LIGHT_FLICKER)
  if(NOT run_output MATCHES "lights: ([0-9]+) flickering" OR CMAKE_MATCH_1 EQUAL 0)
    message(FATAL_ERROR "no light of the city was animated by its behaviour:\n${run_output}")
  endif()
endif()
# The peds walk on a linear blend of their clips, which reads its state's
# parameters (EXPECT_META_ANIMS=ON for runs that reach play).
if(EXPECT_META_ANIMS)
  if(NOT run_output MATCHES "meta animations: ([0-9]+) playing at most, ([0-9]+) parameter reads"
     OR CMAKE_MATCH_1 EQUAL 0 OR CMAKE_MATCH_2 EQUAL 0)
    message(FATAL_ERROR "no meta animation played on its machine's parameters:\n${run_output}")
  endif()
endif()
# The world's entities are filed into the districts they stand in and the
# frame's visibility pass asks the visible ones to draw.
summary_count("entities drawn ([0-9]+) times" "the entity draws" "no entity was drawn" entity_draws)
# The demo's actors are drawn as the demo mesh, through its effect material:
# its sections reach the device.
summary_count("mesh sections drawn ([0-9]+) times" "the mesh sections drawn" "no mesh section was drawn" mesh_sections)
if(DEFINED EXPECT_MESH_SECTIONS AND NOT mesh_sections EQUAL EXPECT_MESH_SECTIONS)
  message(FATAL_ERROR "${mesh_sections} mesh sections drawn, expected ${EXPECT_MESH_SECTIONS}")
endif()
# The draws of the first presented frames are folded into a digest (the
# repeated and threaded runs compare it with the rest of the summary).
summary_count("draw digest: 0x[0-9a-f]+ over ([0-9]+) presented frames" "the draw digest's frames"
              "no presented frame was folded into the draw digest" digest_frames)
# The districts beside the hero's first one each have a building lego whose
# faces draw from the shared quad set: the camera sees some of them.
summary_count("building facades: ([0-9]+) face quads" "the building facades' quads" "no building facade drew a quad"
              facade_quads)
# The game pack carries the post-process programs: every world frame ends
# through the post-process chain.
summary_count("post-process: ([0-9]+) frames through the chain" "the post-process frames"
              "no frame went through the post-process chain" post_process_frames)
# The first district's walker has a logic system: its idle state gives way
# to its walk within the first second of play, and the walk's root motion
# moves it.
if(NOT run_output MATCHES "animated actors: ([0-9]+) with a logic system, ([0-9]+) state changes, moved ([0-9]+)\\.([0-9]+) m by root motion")
  message(FATAL_ERROR "the summary does not tell what the animated actors did:\n${run_output}")
endif()
if(CMAKE_MATCH_1 EQUAL 0 OR CMAKE_MATCH_2 EQUAL 0)
  message(FATAL_ERROR "no actor's logic system changed state:\n${run_output}")
endif()
if(CMAKE_MATCH_3 EQUAL 0 AND CMAKE_MATCH_4 EQUAL 0)
  message(FATAL_ERROR "root motion moved no animated actor:\n${run_output}")
endif()
# The walker's pack image carries its damage, time, script data and physical
# interfaces, each crate's a physical one: loading the first district makes
# them, and the walker's hit points and its script value answer through the
# entity's named values.
set(interface_pattern "entity interfaces: ([0-9]+) actors with damage \\(hit points ([0-9]+)/([0-9]+)\\), ([0-9]+) with time \\(frame factor [0-9]+\\.[0-9][0-9]\\), ([0-9]+) with script data \\(demo_greeting 7 through the entity\\), ([0-9]+) physical, over ([0-9]+) world frames")
if(NOT run_output MATCHES "${interface_pattern}")
  message(FATAL_ERROR "the summary does not tell what the actors' entity interfaces were:\n${run_output}")
endif()
math(EXPR damage_interfaces "1 + ${guard_damage}")
if(NOT CMAKE_MATCH_1 EQUAL damage_interfaces OR NOT CMAKE_MATCH_2 EQUAL 300 OR NOT CMAKE_MATCH_3 EQUAL 400 OR NOT CMAKE_MATCH_4 EQUAL damage_interfaces
   OR NOT CMAKE_MATCH_5 EQUAL 1 OR NOT CMAKE_MATCH_6 EQUAL 21 OR CMAKE_MATCH_7 EQUAL 0)
  message(FATAL_ERROR "the demo actors' entity interfaces did not all load from their images:\n${run_output}")
endif()
# The guard's AI: its holder makes its core as the first district loads,
# and the AI frame runs its behaviour machine, the game pack's guard text,
# which stays in its idle state (nothing alerts the guard).
# EXPECT_FIGHT: the fight run's guard thinks with his own behaviour machine,
# which fights the hero near him (so does the retry run's).
if(EXPECT_FIGHT OR EXPECT_RETRY)
  if(NOT run_output MATCHES "AI: at most ([0-9]+) cores? active and ([0-9]+) light over ([0-9]+) world frames")
    message(FATAL_ERROR "the summary does not tell what the AI ran:\n${run_output}")
  endif()
  if(NOT CMAKE_MATCH_1 EQUAL 2)
    message(FATAL_ERROR "the guard's core was not active beside the hero's:\n${run_output}")
  endif()
else()
  if(NOT run_output MATCHES "AI: at most ([0-9]+) cores? active and ([0-9]+) light over ([0-9]+) world frames, ([0-9]+) frames with a behaviour machine running; last: test_guard in \"idle\" for ([0-9]+)\\.[0-9] s")
    message(FATAL_ERROR "the summary does not tell that the guard's behaviour machine ran:\n${run_output}")
  endif()
  # The hero's core is the other active one.
  if(NOT CMAKE_MATCH_1 EQUAL 2 OR CMAKE_MATCH_4 EQUAL 0)
    message(FATAL_ERROR "the guard's core did not run its behaviour machine beside the hero's:\n${run_output}")
  endif()
endif()
# The hero's fight with the guard: how long he was locked on, the blows the
# hero dealt the guard, the other hits it took (its own grenades' blasts)
# and its reactions ("hero fight: locked on for N frames (M on demo_guard),
# H hits by the hero on the guard, O other hits on the guard, R hit
# reactions of the guard"). Only an enemy guard is hit.
if(NOT run_output MATCHES "hero fight: locked on for ([0-9]+) frames \\(([0-9]+) on demo_guard\\), ([0-9]+) hits? by the hero on the guard, ([0-9]+) other hits? on the guard, ([0-9]+) hit reactions? of the guard")
  message(FATAL_ERROR "the summary does not tell what the hero's fight came to:\n${run_output}")
endif()
set(fight_locked ${CMAKE_MATCH_1})
set(fight_on_guard ${CMAKE_MATCH_2})
set(hero_hits_on_guard ${CMAKE_MATCH_3})
math(EXPR guard_hits "${CMAKE_MATCH_3} + ${CMAKE_MATCH_4}")
set(guard_reactions ${CMAKE_MATCH_5})
if(guard_damage EQUAL 0 AND NOT guard_hits EQUAL 0)
  message(FATAL_ERROR "the guard has no damage interface but took ${guard_hits} hits:\n${run_output}")
endif()
# What the HUD did ("interface events: R health-ring frames (P pulsing on
# one of the hero's targets), F district flags shown, L objective lines held
# while a menu was busy"): an enemy the hero fights and hurts wears a health
# ring, updated in the frames after, which grows and shrinks with the time
# the hero has stayed locked on to him;
# EXPECT_DISTRICT_FLAGS: the flags the hero's walk across the districts
# played, one each time his district changed.
if(NOT run_output MATCHES "interface events: ([0-9]+) health-ring frames \\(([0-9]+) pulsing on one of the hero's targets\\), ([0-9]+) district flags? shown, ([0-9]+) objective lines? held while a menu was busy")
  message(FATAL_ERROR "the summary does not tell what the HUD did:\n${run_output}")
endif()
set(ring_frames ${CMAKE_MATCH_1})
set(ring_pulse_frames ${CMAKE_MATCH_2})
set(district_flags ${CMAKE_MATCH_3})
if(EXPECT_FIGHT AND guard_hits GREATER 0 AND ring_frames EQUAL 0)
  message(FATAL_ERROR "the guard the hero hit wore no health ring:\n${run_output}")
endif()
if(ring_pulse_frames GREATER ring_frames)
  message(FATAL_ERROR "more ring frames pulsed than rings were updated:\n${run_output}")
endif()
# The pulse follows the lock-on's clock, so the guard's ring changes its
# size in nearly every frame the hero stays locked on to him; a clock that
# stood still would change it only as he became a target.
math(EXPR ring_pulse_twice "${ring_pulse_frames} * 2")
if(EXPECT_FIGHT AND guard_hits GREATER 0 AND ring_pulse_twice LESS fight_on_guard)
  message(FATAL_ERROR "the guard's ring pulsed in ${ring_pulse_frames} of the ${fight_on_guard} frames the hero was locked on to him:\n${run_output}")
endif()
# The hero is marked by the trackers' hero tracker from his set-up on, so a
# run in which he fights was marked in its frames.
if(NOT run_output MATCHES "the hero's tracker marked him in ([0-9]+) frames")
  message(FATAL_ERROR "the summary does not tell whether the hero's tracker marked him:\n${run_output}")
endif()
if(EXPECT_FIGHT AND CMAKE_MATCH_1 EQUAL 0)
  message(FATAL_ERROR "the hero's tracker never marked him:\n${run_output}")
endif()
if(DEFINED EXPECT_DISTRICT_FLAGS AND NOT district_flags EQUAL EXPECT_DISTRICT_FLAGS)
  message(FATAL_ERROR "${district_flags} district flags were shown, not ${EXPECT_DISTRICT_FLAGS}:\n${run_output}")
endif()
# The damage path: the blows the walker took, each through the damage
# path and into the per-frame update, and those the hero dealt the guard.
if(NOT run_output MATCHES "damage path: ([0-9]+) hits received by ([0-9]+) actors \\(hit points (-?[0-9]+)/([0-9]+)\\), at most ([0-9]+) interfaces in the per-frame update, ([0-9]+) died, ([0-9]+) hidden")
  message(FATAL_ERROR "the summary does not tell what the damage path did:\n${run_output}")
endif()
set(damage_hits ${CMAKE_MATCH_1})
set(damage_actors ${CMAKE_MATCH_2})
set(damage_hit_points ${CMAKE_MATCH_3})
set(damage_max ${CMAKE_MATCH_4})
set(damage_pending ${CMAKE_MATCH_5})
set(damage_died ${CMAKE_MATCH_6})
set(damage_hidden ${CMAKE_MATCH_7})
math(EXPR damage_hits "${damage_hits} - ${guard_hits}")
if(damage_hits GREATER 3)
  message(FATAL_ERROR "the walker took ${damage_hits} hits; the demo script deals three:\n${run_output}")
endif()
if(damage_hits GREATER 0)
  math(EXPR left "300 - 100 * ${damage_hits}")
  set(hit_actors 1)
  if(guard_hits GREATER 0)
    set(hit_actors 2)
    # The line's hit points are the first hit actor's: the guard's.
    set(left ${damage_hit_points})
  endif()
  if(NOT damage_actors EQUAL hit_actors OR NOT damage_hit_points EQUAL left OR NOT damage_max EQUAL 400
     OR damage_pending EQUAL 0)
    message(FATAL_ERROR "${damage_hits} blows of 100 on the walker did not each go through the damage path into the per-frame update:\n${run_output}")
  endif()
endif()
if(damage_hits EQUAL 3)
  set(killed 1)
else()
  set(killed 0)
endif()
if(NOT damage_died EQUAL killed OR NOT damage_hidden EQUAL killed)
  message(FATAL_ERROR "${damage_hits} blows, ${damage_died} died and ${damage_hidden} hidden:\n${run_output}")
endif()
if(EXPECT_WALKER_KILLED AND NOT damage_hits EQUAL 3)
  message(FATAL_ERROR "the walker took ${damage_hits} of the three blows, not all:\n${run_output}")
endif()
# The pooled peds.
if(NOT run_output MATCHES "peds: ([0-9]+) in the pool, ([0-9]+) spawned, ([0-9]+) wandering at the end, ([0-9]+) on the sidewalks, ([0-9]+)\\.[0-9] m walked, ([0-9]+) respawned, at most ([0-9]+) impostors in the crowd")
  message(FATAL_ERROR "the summary does not tell what the peds did:\n${run_output}")
endif()
set(peds_pool ${CMAKE_MATCH_1})
set(peds_spawned ${CMAKE_MATCH_2})
set(peds_wandering ${CMAKE_MATCH_3})
set(peds_on_sidewalks ${CMAKE_MATCH_4})
set(peds_walked ${CMAKE_MATCH_5})
set(peds_impostors ${CMAKE_MATCH_7})
if(NOT peds_pool EQUAL 12 OR peds_spawned GREATER 12 OR peds_wandering GREATER peds_spawned
   OR peds_on_sidewalks GREATER peds_spawned)
  message(FATAL_ERROR "the district's script hands the ped manager twelve peds; the summary tells otherwise:\n${run_output}")
endif()
if(EXPECT_PEDS_WALK AND (peds_spawned LESS 4 OR peds_wandering LESS 4 OR peds_on_sidewalks LESS 4 OR peds_walked LESS 5))
  message(FATAL_ERROR "too few peds came into play and walked the sidewalks (${peds_spawned} spawned, ${peds_wandering} wandering, ${peds_on_sidewalks} on the sidewalks, ${peds_walked} m):\n${run_output}")
endif()
if(peds_spawned GREATER 0 AND peds_impostors EQUAL 0)
  message(FATAL_ERROR "peds came into play but the impostor crowd placed none:\n${run_output}")
endif()
# Every ped the script hands over comes out with a card interface (the
# demo's peds bring none of their own).
if(NOT run_output MATCHES "impostors in the crowd, ([0-9]+) with a card interface")
  message(FATAL_ERROR "the summary does not tell how many peds carry a card interface:\n${run_output}")
endif()
if(NOT CMAKE_MATCH_1 EQUAL peds_pool)
  message(FATAL_ERROR "${CMAKE_MATCH_1} of the ${peds_pool} pooled peds carry a card interface, not all:\n${run_output}")
endif()
# The level's road network: a street along every district edge of the 3 x 3
# city, two lanes each way, a corner node at every block corner.
if(NOT run_output MATCHES "road network built [1-9][0-9]* times: 24 segments, 36 nodes, 96 lanes, [1-9][0-9]* lane successors")
  message(FATAL_ERROR "the session did not build the level's road network:\n${run_output}")
endif()
# The session keeps the level's vehicle models: two, and the group "city".
if(NOT run_output MATCHES "vehicle depot: 2 models, 1 groups")
  message(FATAL_ERROR "the session did not take the level's vehicle model depot:\n${run_output}")
endif()
# The light traffic on those lanes: the traffic frame ran the pool, records
# were set up on the lanes, and at the end of the run some were driving.
if(NOT run_output MATCHES "traffic pool ran [1-9][0-9]* frames: [1-9][0-9]* records set up, at most [1-9][0-9]* at once, [1-9][0-9]* moving at the end, [0-9]+ lane changes, [1-9][0-9]* m driven")
  message(FATAL_ERROR "no traffic records drove on the level's lanes:\n${run_output}")
endif()
# EXPECT_TRAFFIC_DRIVES_ON: a city left to itself keeps moving, the run's
# last minute of traffic time included ("D m driven (L m in the last
# minute)", L above zero).
if(EXPECT_TRAFFIC_DRIVES_ON AND NOT run_output MATCHES " m driven \\([1-9][0-9]* m in the last minute\\)")
  message(FATAL_ERROR "the traffic stood still through the run's last minute:\n${run_output}")
endif()
# What the front end drew before play.
if(NOT run_output MATCHES "front end: ([0-9]+) frames drew the legal screen \\(([0-9]+) render nodes\\), ([0-9]+) the start screen \\(([0-9]+)\\), ([0-9]+) the main menu \\(([0-9]+)\\)")
  message(FATAL_ERROR "the summary does not tell what the front end drew:\n${run_output}")
endif()
set(front_end_draws "legal screen|${CMAKE_MATCH_1}|${CMAKE_MATCH_2}" "start screen|${CMAKE_MATCH_3}|${CMAKE_MATCH_4}"
    "main menu|${CMAKE_MATCH_5}|${CMAKE_MATCH_6}")
if(EXPECT_FRONT_END)
  foreach(screen IN LISTS front_end_draws)
    string(REPLACE "|" ";" screen_fields "${screen}")
    list(GET screen_fields 0 screen_name)
    list(GET screen_fields 1 screen_frames)
    list(GET screen_fields 2 screen_nodes)
    if(screen_frames EQUAL 0 OR screen_nodes LESS screen_frames)
      message(FATAL_ERROR "the front end's ${screen_name} did not draw before play (${screen_frames} frames, ${screen_nodes} render nodes):\n${run_output}")
    endif()
  endforeach()
endif()
# What the interface drew: the loading screen from the first frame of play,
# with EXPECT_HUD or EXPECT_INTERFACE the HUD once the cover has gone, and
# with EXPECT_INTERFACE the pause menu once it is open.
if(NOT run_output MATCHES "interface: ([0-9]+) frames drew the HUD \\(([0-9]+) render nodes\\), ([0-9]+) the loading screen \\(([0-9]+)\\), ([0-9]+) the pause menu \\(([0-9]+)\\); the radar's scene in ([0-9]+) frames \\(([0-9]+) render nodes\\)")
  message(FATAL_ERROR "the summary does not tell what the interface drew:\n${run_output}")
endif()
set(ui_hud_frames ${CMAKE_MATCH_1})
set(ui_hud_nodes ${CMAKE_MATCH_2})
set(ui_loading_frames ${CMAKE_MATCH_3})
set(ui_loading_nodes ${CMAKE_MATCH_4})
set(ui_pause_frames ${CMAKE_MATCH_5})
set(ui_pause_nodes ${CMAKE_MATCH_6})
set(ui_radar_frames ${CMAKE_MATCH_7})
set(ui_radar_nodes ${CMAKE_MATCH_8})
if(ui_loading_frames EQUAL 0 OR ui_loading_nodes LESS ui_loading_frames)
  message(FATAL_ERROR "play began without the loading screen's picture drawn:\n${run_output}")
endif()
if(EXPECT_HUD OR EXPECT_INTERFACE)
  if(ui_hud_frames EQUAL 0 OR ui_hud_nodes LESS ui_hud_frames)
    message(FATAL_ERROR "the HUD never drew once the loading screen had gone:\n${run_output}")
  endif()
  # The radar opens its scene in every frame the HUD draws, and draws the
  # city's building shells in it: those of the districts loaded round the
  # hero, one at least. The radar stays shut while a conversation shows (a
  # run that takes the errand talks to its giver), the HUD drawing on.
  if(EXPECT_QUESTS AND ui_radar_frames GREATER 0 AND NOT ui_radar_frames GREATER ui_hud_frames)
  elseif(NOT ui_radar_frames EQUAL ui_hud_frames)
    message(FATAL_ERROR "the radar opened its scene in ${ui_radar_frames} frames, the HUD drew in ${ui_hud_frames}:\n${run_output}")
  endif()
  if(ui_radar_nodes LESS ui_radar_frames)
    message(FATAL_ERROR "the radar drew ${ui_radar_nodes} render nodes in its ${ui_radar_frames} frames, not the loaded districts' shells in each:\n${run_output}")
  endif()
endif()
# EXPECT_PAUSE_MENU: the folder's pad script opens the pause menu on
# controller frame 141, visits two of its options page's panels and closes
# it: the menu draws its panel and title bar while it is open, and play goes
# on after it (the controller runs past the frame that opened it).
if(EXPECT_PAUSE_MENU)
  math(EXPR ui_pause_least "2 * ${ui_pause_frames}")
  if(ui_pause_frames EQUAL 0 OR ui_pause_nodes LESS ui_pause_least)
    message(FATAL_ERROR "the pad script's pause did not open the pause menu (${ui_pause_frames} frames, ${ui_pause_nodes} render nodes):\n${run_output}")
  endif()
  if(NOT run_output MATCHES "player controller: ([0-9]+) frames" OR CMAKE_MATCH_1 LESS 146)
    message(FATAL_ERROR "play did not go on after the pad script closed the pause menu:\n${run_output}")
  endif()
endif()
if(EXPECT_INTERFACE)
  # The panel's backing card and the title bar's, in every frame of it.
  math(EXPR ui_pause_least "2 * ${ui_pause_frames}")
  if(ui_pause_frames EQUAL 0 OR ui_pause_nodes LESS ui_pause_least)
    message(FATAL_ERROR "the pause menu's panel and title bar did not draw once it was opened:\n${run_output}")
  endif()
endif()
# The effects and orbiters: the world entity that world-placed effects go to
# exists with its effect container, and half a second after the last blow
# the district's script sends the hero 60 experience in orbs of 20, which
# fly to him as tentacle orbiter strands; each arrival is announced on his
# sound object.
if(NOT run_output MATCHES "effects and orbiters: world entity ([a-z ]+), ([0-9]+) orbs flown to the hero \\(at most ([0-9]+) in flight\\), ([0-9]+) arrived, hero experience ([0-9]+), ([0-9]+) reward sounds? \\(orb_xp_proportional ([0-9]+)\\)")
  message(FATAL_ERROR "the summary does not tell what the effects and orbiters did:\n${run_output}")
endif()
set(orb_world "${CMAKE_MATCH_1}")
set(orb_flown ${CMAKE_MATCH_2})
set(orb_most ${CMAKE_MATCH_3})
set(orb_arrived ${CMAKE_MATCH_4})
set(orb_experience ${CMAKE_MATCH_5})
set(orb_sounds ${CMAKE_MATCH_6})
if(NOT orb_world STREQUAL "with its effect container")
  message(FATAL_ERROR "the world entity is ${orb_world}:\n${run_output}")
endif()
# A run that plays the errand through adds its reward: 40 more in two orbs.
set(orbs_sent 3)
set(orb_pay 60)
if(EXPECT_QUESTS)
  set(orbs_sent 5)
  set(orb_pay 100)
endif()
if(orb_flown GREATER orbs_sent OR orb_arrived GREATER orb_flown OR orb_most GREATER orb_flown)
  message(FATAL_ERROR "the demo sends ${orbs_sent} orbs; the summary tells otherwise:\n${run_output}")
endif()
if(NOT orb_flown EQUAL 0 AND NOT orb_experience EQUAL orb_pay)
  message(FATAL_ERROR "${orb_flown} orbs flew but the hero's experience is ${orb_experience}, not ${orb_pay}:\n${run_output}")
endif()
if(EXPECT_ORBS)
  if(NOT orb_flown EQUAL orbs_sent OR NOT orb_arrived EQUAL orbs_sent OR orb_sounds LESS 1 OR orb_sounds GREATER orbs_sent)
    message(FATAL_ERROR "the ${orbs_sent} orbs did not all fly to the hero and pay out:\n${run_output}")
  endif()
endif()
if(EXPECT_EFFECTS)
  foreach(pool "effect instances" "particles" "trails" "trail points")
    if(NOT run_output MATCHES "\npool ${pool}: at most [1-9][0-9]* of [0-9]+ ")
      message(FATAL_ERROR "the demo's effects never filled the pool of ${pool}:\n${run_output}")
    endif()
  endforeach()
  if(NOT run_output MATCHES "\nsound voices: at most ([0-9]+) in one sound frame, ([0-9]+) in all" OR CMAKE_MATCH_1 LESS 2)
    message(FATAL_ERROR "the demo's sounds started too few voices:\n${run_output}")
  endif()
endif()
if(EXPECT_ENGINE_SOUNDS AND NOT run_output MATCHES "\npool engine sounds: at most [1-9][0-9]* of [0-9]+ ")
  message(FATAL_ERROR "no traffic record near the camera took an engine sound:\n${run_output}")
endif()
# The slots' loops reached the sound engine: the traffic line counts the
# "play_vehicle" posts it took.
if(EXPECT_ENGINE_SOUNDS AND NOT run_output MATCHES "; [1-9][0-9]* engine sounds played")
  message(FATAL_ERROR "no engine sound played:\n${run_output}")
endif()
if(EXPECT_FULL_VEHICLES AND NOT run_output MATCHES "\npool full vehicles: at most [1-9][0-9]* of [0-9]+ ")
  message(FATAL_ERROR "no traffic record near the camera became a full vehicle:\n${run_output}")
endif()
# The full vehicles are driven bodies: their brains' drive moved them along
# the streets, and their own frames started their engine sounds.
if(EXPECT_FULL_VEHICLES AND NOT run_output MATCHES "full vehicles drove [1-9][0-9]* m and started [1-9][0-9]* of them")
  message(FATAL_ERROR "the full vehicles never drove, or never started an engine sound:\n${run_output}")
endif()
# Each full vehicle was readied as its depot model as traffic made it.
if(EXPECT_FULL_VEHICLES AND NOT run_output MATCHES "; [1-9][0-9]* vehicle models applied")
  message(FATAL_ERROR "no full vehicle was readied as its model:\n${run_output}")
endif()
# EXPECT_CLONES: the kiosk's clone by the guard's corner drew its source's
# members: the summary's "engine objects: clone members drawn N (M member
# meshes readied)" has N and M above zero (the source's set-up readies each
# member's mesh for instance data). EXPECT_FLICKER_MESHES: the walk brings the camera to the gate, from
# where the district east of it is drawn; its street lamp (a light
# container) submits its light each frame the district is drawn, and the
# light's behaviour draws its mesh lit by that district: "flicker meshes drawn F (R in a region)" has R above
# zero and no more than F. EXPECT_WATER: the walk goes through the pool on its last leg, so
# "water entered W times (D drowned)" has W above zero and D zero (the hero
# swims).
if(EXPECT_CLONES)
  if(NOT run_output MATCHES "\nengine objects: clone members drawn ([0-9]+) \\(([0-9]+) member mesh(es)? readied\\),"
     OR CMAKE_MATCH_1 EQUAL 0 OR CMAKE_MATCH_2 EQUAL 0)
    message(FATAL_ERROR "no conglomerate clone drew its members, or none readied its members' meshes:\n${run_output}")
  endif()
endif()
if(EXPECT_FLICKER_MESHES)
  if(NOT run_output MATCHES "flicker meshes drawn ([0-9]+) \\(([0-9]+) in a region\\)" OR CMAKE_MATCH_2 EQUAL 0
     OR CMAKE_MATCH_2 GREATER CMAKE_MATCH_1)
    message(FATAL_ERROR "the street lamp's flicker drew no mesh lit by its district:\n${run_output}")
  endif()
endif()
if(EXPECT_WATER)
  if(NOT run_output MATCHES "water entered ([0-9]+) times? \\(([0-9]+) drowned\\)" OR CMAKE_MATCH_1 EQUAL 0
     OR NOT CMAKE_MATCH_2 EQUAL 0)
    message(FATAL_ERROR "the walking hero did not swim through the pool:\n${run_output}")
  endif()
endif()
if(EXPECT_WORLD_OBJECTS)
  if(NOT run_output MATCHES "\nworld objects: ([0-9]+) triggers? entered \\(([0-9]+) of them\\), door demo_gate opened ([0-9]+) times?")
    message(FATAL_ERROR "the summary does not tell what the triggers and the gate did:\n${run_output}")
  endif()
  if(CMAKE_MATCH_1 EQUAL 0 OR CMAKE_MATCH_2 EQUAL 0 OR CMAKE_MATCH_2 GREATER CMAKE_MATCH_1 OR CMAKE_MATCH_3 EQUAL 0)
    message(FATAL_ERROR "the walk entered no trigger or never opened the gate:\n${run_output}")
  endif()
endif()
# EXPECT_SOUND_BANKS: the sound kit read the demo's banks from their files
# ("sound banks: N loaded from files (S sounds), F failed; T tones played;
# music playing in K sound frames"): N, S, T and K above zero, no load
# failed.
if(EXPECT_SOUND_BANKS)
  if(NOT run_output MATCHES "\nsound banks: ([0-9]+) loaded from files \\(([0-9]+) sounds\\), ([0-9]+) failed; ([0-9]+) tones played; music playing in ([0-9]+) sound frames\n")
    message(FATAL_ERROR "the summary does not tell what the sound kit loaded and played:\n${run_output}")
  endif()
  if(CMAKE_MATCH_1 EQUAL 0 OR CMAKE_MATCH_2 EQUAL 0 OR NOT CMAKE_MATCH_3 EQUAL 0 OR CMAKE_MATCH_4 EQUAL 0
     OR CMAKE_MATCH_5 EQUAL 0)
    message(FATAL_ERROR "the sound banks did not all load from their files, or nothing of them played:\n${run_output}")
  endif()
endif()
# Every run that plays has the hero's controller play the demo's pad script
# ("pad_script.txt", tools/fixtures/scripts/pad_script_writer.cpp: demo_pad_script)
# on pad 0, one script frame per frame of the controller, and prints what the
# controller made of it ("player controller: N frames, X pressed as JUMP on
# frame 31, L1+X as COMBAT_BOOST_AIR_ATTACK on frame 65, R1+X as EVADE on
# frame 99, SQUARE as COMBAT_LIGHT_MELEE on frame 129, hero states ..., rose
# H m, average speed S").
# The controller runs once a world frame. Each press must be seen on its
# script frame with its buttons once the run is that long, and not before.
if(NOT run_output MATCHES "player controller: ([0-9]+) frames((, [^,\n]+)*), average speed ([0-9]+\\.[0-9][0-9])\n")
  message(FATAL_ERROR "the summary does not tell what the hero's controller saw:\n${run_output}")
endif()
set(controller_frames ${CMAKE_MATCH_1})
set(controller_presses "${CMAKE_MATCH_2}")
if(controller_frames EQUAL 0)
  message(FATAL_ERROR "the hero's controller ran no frame:\n${run_output}")
endif()
set(first_press TRUE)
# The presses are the folder's own pad script's; another one plays its own.
set(script_presses "X|JUMP|31" "L1+X|COMBAT_BOOST_AIR_ATTACK|65" "R1+X|EVADE|99" "SQUARE|COMBAT_LIGHT_MELEE|129")
if(DEFINED PAD_SCRIPT)
  set(script_presses)
endif()
foreach(press ${script_presses})
  string(REPLACE "|" ";" press_fields "${press}")
  list(GET press_fields 0 press_buttons)
  list(GET press_fields 1 press_command)
  list(GET press_fields 2 press_frame)
  if(controller_frames LESS press_frame)
    set(expected_press ", ${press_command} never pressed")
  elseif(first_press)
    set(expected_press ", ${press_buttons} pressed as ${press_command} on frame ${press_frame}")
    set(first_press FALSE)
  else()
    set(expected_press ", ${press_buttons} as ${press_command} on frame ${press_frame}")
  endif()
  string(FIND "${controller_presses}" "${expected_press}" press_at)
  if(press_at LESS 0)
    message(FATAL_ERROR "after ${controller_frames} frames the controller should read \"${expected_press}\":\n${run_output}")
  endif()
endforeach()
# Every run says what the zombie crowd did ("zombies: the crowd ran N
# frames, P impostors placed, at most S shown at once, R made real (pool Z)").
# Nothing switches the crowd on but a script: without EXPECT_ZOMBIES it
# never runs. EXPECT_ZOMBIES: the district's script switched it on, so it
# ran from then on and placed impostors on the sidewalks before the camera;
# the starting act's pack holds the zombie template, so the crowd filled its
# pool of nine and turned impostors close ahead of the camera into real
# zombies.
if(NOT DEFINED DAMAGE)
  if(NOT run_output MATCHES "\nzombies: the crowd ran ([0-9]+) frames, ([0-9]+) impostors placed, at most ([0-9]+) shown at once, ([0-9]+) made real \\(pool ([0-9]+)\\)")
    message(FATAL_ERROR "the summary does not tell what the zombie crowd did:\n${run_output}")
  endif()
  if(EXPECT_ZOMBIES)
    if(CMAKE_MATCH_1 EQUAL 0 OR CMAKE_MATCH_2 EQUAL 0 OR CMAKE_MATCH_3 EQUAL 0)
      message(FATAL_ERROR "the script switched the zombie crowd on, but it placed no impostors:\n${run_output}")
    endif()
    if(NOT CMAKE_MATCH_5 EQUAL 9 OR CMAKE_MATCH_4 EQUAL 0)
      message(FATAL_ERROR "the zombie crowd made no real zombie from the act pack's template:\n${run_output}")
    endif()
  elseif(NOT CMAKE_MATCH_1 EQUAL 0 OR NOT CMAKE_MATCH_2 EQUAL 0)
    message(FATAL_ERROR "the zombie crowd ran though no script switched it on:\n${run_output}")
  endif()
endif()
# EXPECT_FIGHT: the hero locks on to the enemy guard with L2 and lands blows
# of his light combo on it, each taken through its damage interface and each
# worth combo points and meter (the guard's reward values), and
# the guard's AI reacts to each hit (its wounded state); the run is long
# enough for the script's second run (from controller frame 360): the swing
# trigger pulled in the air swings the hero on a web ("hero moves: N swings
# (F frames, at most W on one web)" with N and W above 0, R2 read as SWING;
# EXPECT_SWING_FRAMES: W at least that many controller frames), and the damage path, the orbs and the
# rewards have each done something: hits received, an actor dead, the
# hero's experience and a reward sound.
if(EXPECT_FIGHT)
  if(fight_on_guard EQUAL 0 OR hero_hits_on_guard EQUAL 0 OR guard_reactions LESS guard_hits)
    message(FATAL_ERROR "the hero did not lock on to the guard and fight it (each hit met by a reaction):\n${run_output}")
  endif()
  # The guard hits back: the hero's wounded reaction tells his interface of
  # each blow with its attacker, and the guard is the last who hit him.
  if(NOT run_output MATCHES ", ([0-9]+) hits? on the hero noted \\(last by ([a-z_]+)\\)")
    message(FATAL_ERROR "the summary does not tell who hit the hero:\n${run_output}")
  endif()
  if(CMAKE_MATCH_1 EQUAL 0 OR NOT CMAKE_MATCH_2 STREQUAL "demo_guard")
    message(FATAL_ERROR "the hero's interface did not note the guard's blows:\n${run_output}")
  endif()
  # His blows are worth something: the combo tracker scores the moves that
  # landed and each hit's meter reward goes to his meter.
  if(NOT run_output MATCHES "; ([0-9]+) combat moves? noted worth ([0-9.]+) points, ([0-9]+) meter rewards? worth ([0-9.]+)")
    message(FATAL_ERROR "the summary does not tell what the hero's hits were worth:\n${run_output}")
  endif()
  if(CMAKE_MATCH_1 EQUAL 0 OR CMAKE_MATCH_2 STREQUAL "0.0" OR CMAKE_MATCH_3 EQUAL 0 OR CMAKE_MATCH_4 STREQUAL "0.0")
    message(FATAL_ERROR "the hero's hits were worth no points or no meter:\n${run_output}")
  endif()
  if(NOT run_output MATCHES "hero moves: ([0-9]+) swings? \\(([0-9]+) frames, at most ([0-9]+) on one web\\)")
    message(FATAL_ERROR "the summary does not count the hero's moves:\n${run_output}")
  endif()
  if(CMAKE_MATCH_1 EQUAL 0 OR CMAKE_MATCH_2 EQUAL 0 OR CMAKE_MATCH_3 EQUAL 0)
    message(FATAL_ERROR "the hero never swung:\n${run_output}")
  endif()
  if(DEFINED EXPECT_SWING_FRAMES AND CMAKE_MATCH_3 LESS EXPECT_SWING_FRAMES)
    message(FATAL_ERROR "the hero swung at most ${CMAKE_MATCH_3} controller frames on one web, not ${EXPECT_SWING_FRAMES}:\n${run_output}")
  endif()
  # EXPECT_REEL: the web reel worked the swing web in the swing's frames
  # and, with the reel command held, took it in, pulling the hero up the
  # line ("hero web reel: S steps, took in I m, let out O m" with S above 0
  # and I above 0.0).
  if(EXPECT_REEL)
    if(NOT run_output MATCHES "\nhero web reel: ([0-9]+) steps?, took in ([0-9.]+) m, let out ([0-9.]+) m\n")
      message(FATAL_ERROR "the summary does not tell what the web reel did:\n${run_output}")
    endif()
    if(CMAKE_MATCH_1 EQUAL 0 OR CMAKE_MATCH_2 STREQUAL "0.0")
      message(FATAL_ERROR "the web reel never took the swing web in:\n${run_output}")
    endif()
  endif()
  if(NOT controller_presses MATCHES ", R2 as SWING on frame [0-9]+")
    message(FATAL_ERROR "the controller never read the swing trigger:\n${run_output}")
  endif()
  # The swing's web is a tube: its windows draw from the grid and strips the
  # game's device holds, never without them.
  if(NOT run_output MATCHES "tubes: ([0-9]+) windows drawn from the device's grid, ([0-9]+) without it; the grid made on ([0-9]+) devices?")
    message(FATAL_ERROR "the summary does not count the tubes' windows:\n${run_output}")
  endif()
  if(CMAKE_MATCH_1 EQUAL 0 OR NOT CMAKE_MATCH_2 EQUAL 0 OR CMAKE_MATCH_3 EQUAL 0)
    message(FATAL_ERROR "the web's tube did not draw from the device's grid:\n${run_output}")
  endif()
  if(NOT run_output MATCHES "damage path: ([0-9]+) hits received by ([0-9]+) actors [^\n]*, ([0-9]+) died")
    message(FATAL_ERROR "the summary does not follow the damage path:\n${run_output}")
  endif()
  if(CMAKE_MATCH_1 EQUAL 0 OR CMAKE_MATCH_2 EQUAL 0 OR CMAKE_MATCH_3 EQUAL 0)
    message(FATAL_ERROR "no hit received or no actor died:\n${run_output}")
  endif()
  if(NOT run_output MATCHES "hero experience ([0-9]+), ([0-9]+) reward sounds? ")
    message(FATAL_ERROR "the summary does not tell the hero's rewards:\n${run_output}")
  endif()
  if(CMAKE_MATCH_1 EQUAL 0 OR CMAKE_MATCH_2 EQUAL 0)
    message(FATAL_ERROR "the hero was given no reward:\n${run_output}")
  endif()
  # The guard fights back: the AI's combat states hold him ("pool AI actors
  # in combat: at most N of L" with N above 0), his weapon module equips
  # the gun and the grenade made from their templates in the level's pack,
  # and his moves fire them at the hero ("weapons: S shots fired, H hit, G
  # grenades thrown, B blasts (V hit), E hits on the hero"): he shoots and
  # his shots hit, he throws and the grenade's blasts hit, and the hero
  # takes some of those hits through his damage interface.
  if(NOT run_output MATCHES "pool AI actors in combat: at most ([0-9]+) of")
    message(FATAL_ERROR "the summary does not tell how many AI actors fought:\n${run_output}")
  endif()
  if(CMAKE_MATCH_1 EQUAL 0)
    message(FATAL_ERROR "the guard never entered the AI's combat:\n${run_output}")
  endif()
  if(NOT run_output MATCHES "weapons: ([0-9]+) shots? fired, ([0-9]+) hit, ([0-9]+) grenades? thrown, ([0-9]+) blasts? \\(([0-9]+) hit\\), ([0-9]+) hits? on the hero")
    message(FATAL_ERROR "the summary does not tell what the weapons did:\n${run_output}")
  endif()
  if(CMAKE_MATCH_1 EQUAL 0 OR CMAKE_MATCH_2 EQUAL 0 OR CMAKE_MATCH_3 EQUAL 0 OR CMAKE_MATCH_4 EQUAL 0
     OR CMAKE_MATCH_5 EQUAL 0)
    message(FATAL_ERROR "the guard did not shoot and hit, throw a grenade and hit with its blast:\n${run_output}")
  endif()
  if(CMAKE_MATCH_6 EQUAL 0)
    message(FATAL_ERROR "the guard's weapons never hit the hero:\n${run_output}")
  endif()
  # He fights the hero where he is: his behaviour machine fights only while
  # the hero stands within his sight range (GUARD_REACH, the demo data's
  # 15 m) with nothing between them, so no shot or throw of his leaves
  # farther from the hero than that ("fired at most F m from the hero (who
  # went D m from the armed)"). EXPECT_HERO_AWAY: the hero went out of that
  # range during the run, and the guard held his fire.
  if(NOT run_output MATCHES "on the hero, fired at most ([0-9]+\\.[0-9]) m from the hero \\(who went ([0-9]+\\.[0-9]) m from the armed\\)")
    message(FATAL_ERROR "the summary does not tell how far from the hero the guard fired:\n${run_output}")
  endif()
  set(fired_at "${CMAKE_MATCH_1}")
  set(hero_went "${CMAKE_MATCH_2}")
  if(DEFINED GUARD_REACH AND fired_at GREATER GUARD_REACH)
    message(FATAL_ERROR "the guard fired ${fired_at} m from the hero, beyond his ${GUARD_REACH} m:\n${run_output}")
  endif()
  if(EXPECT_HERO_AWAY AND NOT hero_went GREATER GUARD_REACH)
    message(FATAL_ERROR "the hero never went out of the guard's ${GUARD_REACH} m:\n${run_output}")
  endif()
  # Thrown at the hero where he stands, in a loaded region, every grenade
  # goes off: with the hero long gone none is still in flight at the end, so
  # the blasts are the grenades thrown (none cleared unexploded out of every
  # region).
  if(EXPECT_HERO_AWAY)
    string(REGEX MATCH "([0-9]+) grenades? thrown, ([0-9]+) blasts?" grenade_match "${run_output}")
    if(NOT CMAKE_MATCH_1 EQUAL CMAKE_MATCH_2)
      message(FATAL_ERROR "${CMAKE_MATCH_1} grenades thrown, but only ${CMAKE_MATCH_2} went off:\n${run_output}")
    endif()
  endif()
  # The enemy guard the hero fights takes an entity tracker.
  if(NOT run_output MATCHES "\npool entity trackers: at most ([0-9]+) of" OR CMAKE_MATCH_1 EQUAL 0)
    message(FATAL_ERROR "no entity tracker was in use for the guard the hero fought:\n${run_output}")
  endif()
endif()
# The hero runs: his AI core's base machine is his state graph, and the
# standing state drives his locomotion under the script's stick (fully
# forward for the first 30 frames and again from frame 35 to 60), so from 30
# controller frames on his average speed is well above a standing hero's
# (not in the retry run, whose pad leaves him standing for the guard).
# His state ids follow ("hero states 1 (frame 1) ..."): he starts standing.
if(NOT controller_presses MATCHES ", hero states 1 \\(frame 1\\)")
  message(FATAL_ERROR "the hero did not start in his standing state:\n${run_output}")
endif()
string(REGEX MATCH "average speed ([0-9]+\\.[0-9][0-9])\n" speed_match "${run_output}")
set(hero_speed "${CMAKE_MATCH_1}")
if(NOT EXPECT_RETRY AND controller_frames GREATER_EQUAL 30 AND hero_speed LESS 0.3)
  message(FATAL_ERROR "the hero did not run on the stick (average speed ${hero_speed}):\n${run_output}")
endif()
# Every 60 rendered world frames the run tells what the city's visibility
# did; the camera stands in a district of the demo city, so a line names at
# least one visible region, but for a line of a frame the pause menu stood
# over the world (the book opens on the map, and the city's visibility
# stands with the world): the frames the menu drew hold at most one line a
# started 60. A run of 100 or more world frames has a line.
string(REGEX MATCHALL "city view: frame [0-9]+, visible regions [0-9]+, occluder quads [0-9]+, legos drawn [0-9]+, entities culled [0-9]+"
       city_view_lines "${run_output}")
math(EXPR blind_lines_allowed "(${ui_pause_frames} + 59) / 60")
set(blind_lines 0)
foreach(line IN LISTS city_view_lines)
  if(line MATCHES "visible regions 0,")
    math(EXPR blind_lines "${blind_lines} + 1")
    if(blind_lines GREATER blind_lines_allowed)
      message(FATAL_ERROR "a city view line sees no region (${ui_pause_frames} frames of the pause menu): ${line}\n${run_output}")
    endif()
  endif()
endforeach()
if(run_output MATCHES "world frames ([0-9]+),")
  if(NOT CMAKE_MATCH_1 LESS 100 AND NOT city_view_lines)
    message(FATAL_ERROR "${CMAKE_MATCH_1} world frames and no city view line:\n${run_output}")
  endif()
endif()
# The summary's totals of the city's visibility: a run that played saw districts.
if(NOT run_output MATCHES "city visibility over ([0-9]+) frames: at most ([0-9]+) regions in view and ([0-9]+) occluder quads, ([0-9]+) legos drawn, ([0-9]+) entities culled")
  message(FATAL_ERROR "the summary does not total the city's visibility:\n${run_output}")
endif()
if(CMAKE_MATCH_1 GREATER 0 AND CMAKE_MATCH_2 EQUAL 0)
  message(FATAL_ERROR "${CMAKE_MATCH_1} frames of city visibility saw no district:\n${run_output}")
endif()
# Every rendered frame goes out through the device, and each makes calls.
if(NOT run_output MATCHES "frames presented ([0-9]+), device calls per frame ([0-9]+)")
  message(FATAL_ERROR "the summary does not count the presented frames:\n${run_output}")
endif()
set(presented ${CMAKE_MATCH_1})
if(CMAKE_MATCH_2 EQUAL 0)
  message(FATAL_ERROR "the presented frames made no device calls:\n${run_output}")
endif()
if(NOT run_output MATCHES "game flow: ([^\n]*)\n")
  message(FATAL_ERROR "no game-flow line in the summary:\n${run_output}")
endif()
set(flow "${CMAKE_MATCH_1}")
if(NOT run_output MATCHES "world frames ([0-9]+), frames ticked ${FRAMES}, frames rendered ([0-9]+), simulated seconds [0-9]+\\.[0-9]+, exit code 0")
  message(FATAL_ERROR "unexpected frame summary: ${run_output}\n${run_errors}")
endif()
set(world_frames ${CMAKE_MATCH_1})
set(rendered ${CMAKE_MATCH_2})
if(NOT flow MATCHES "in game \\(9\\) from frame [0-9]+")
  message(FATAL_ERROR "the run never reached play: ${flow}\n${run_errors}")
endif()
if(world_frames LESS MIN_WORLD_FRAMES)
  message(FATAL_ERROR "only ${world_frames} world frames ran (at least ${MIN_WORLD_FRAMES} wanted)")
endif()
# A session start hides its first frames (the render-skip counter), so fewer
# frames may be rendered than ticked, but some must be.
if(rendered EQUAL 0)
  message(FATAL_ERROR "no frame was rendered")
endif()
if(presented LESS rendered)
  message(FATAL_ERROR "${rendered} frames rendered but only ${presented} presented")
endif()
if(DEFINED EXPECT_PRESENTED AND NOT presented EQUAL EXPECT_PRESENTED)
  message(FATAL_ERROR "${presented} frames presented, expected ${EXPECT_PRESENTED}")
endif()
if(DEFINED EXPECT_FLOW AND NOT flow STREQUAL EXPECT_FLOW)
  message(FATAL_ERROR "game flow\n  ${flow}\nexpected\n  ${EXPECT_FLOW}")
endif()
if(DEFINED EXPECT_WORLD_FRAMES AND NOT world_frames EQUAL EXPECT_WORLD_FRAMES)
  message(FATAL_ERROR "${world_frames} world frames, expected ${EXPECT_WORLD_FRAMES}")
endif()

if(NOT EXISTS "${FOLDER}/ruvade.log")
  message(FATAL_ERROR "no ruvade.log in the data folder")
endif()
# Debug texts reach both outputs.
file(READ "${FOLDER}/ruvade.log" run_log)
if(NOT run_log MATCHES "ruvade: data folder" OR NOT run_errors MATCHES "ruvade: data folder")
  message(FATAL_ERROR "debug text missing from ruvade.log or stderr:\n${run_log}\n${run_errors}")
endif()
# EXPECT_NO_WARNINGS: the demo data holds everything the run asks for, so
# stderr says nothing but the data folder's name.
if(EXPECT_NO_WARNINGS)
  string(REGEX REPLACE "ruvade: data folder [^\n]*" "" reported "${run_errors}")
  string(STRIP "${reported}" reported)
  if(NOT reported STREQUAL "")
    message(FATAL_ERROR "the run reported on stderr what the demo data lacks or got wrong:\n${reported}")
  endif()
endif()
# The table of contents, the boot packs and the level of the demo data load.
if(run_log MATCHES "ruvade.toc: " OR run_log MATCHES "did not load" OR run_log MATCHES "is not in the table of contents"
   OR run_log MATCHES "no level named" OR run_log MATCHES "no level descriptor set")
  message(FATAL_ERROR "the demo data did not load:\n${run_log}")
endif()
# The renderer's resources of the demo open and load.
if(run_log MATCHES "merged package 0x[0-9a-f]+ of pack [^\n]* could not be opened" OR run_log MATCHES "NGL: [^\n]*(not loaded|names no loaded effect)")
  message(FATAL_ERROR "the demo's renderer resources did not load:\n${run_log}")
endif()
# The level's scripts: both master variable files and the variable set-up
# executables load, link and run without a fault.
if(run_log MATCHES "var file wasn't mashed" OR run_log MATCHES "script executable '[^']*' (isn't packed|was refused)"
   OR run_log MATCHES "script fault" OR run_log MATCHES "refused by the script machine")
  message(FATAL_ERROR "the demo level's scripts did not run cleanly:\n${run_log}")
endif()

# A walk on foot must have reached every point of its path with the hero's
# own legs, and never have lifted him above the street by more than a jump
# does (the demo hero's highest jump rises about 5 m): the summary's "hero
# walk: N of N points reached on foot (the last on walk frame F), D m walked
# on the ground, highest H m above it, J stall jumps", with D at least the
# path's length from its first point.
if(DEFINED WALK)
  if(NOT run_output MATCHES "\nhero walk: ([0-9]+) of ([0-9]+) points reached on foot \\(the last on walk frame [0-9]+\\), ([0-9]+)\\.[0-9] m walked on the ground, highest ([0-9]+)\\.([0-9]+) m above it, [0-9]+ stall jumps?\n")
    message(FATAL_ERROR "the walk did not take the hero to its end on foot:\n${run_output}")
  endif()
  if(NOT CMAKE_MATCH_1 EQUAL CMAKE_MATCH_2)
    message(FATAL_ERROR "the walk reached ${CMAKE_MATCH_1} of its ${CMAKE_MATCH_2} points:\n${run_output}")
  endif()
  set(walked_metres ${CMAKE_MATCH_3})
  if(CMAKE_MATCH_4 GREATER_EQUAL 6)
    message(FATAL_ERROR "the walk lifted the hero ${CMAKE_MATCH_4}.${CMAKE_MATCH_5} m above the street:\n${run_output}")
  endif()
  string(REPLACE "," ";" walk_points "${WALK}")
  set(path_metres 0)
  set(previous)
  foreach(point IN LISTS walk_points)
    string(REPLACE ":" ";" xz "${point}")
    list(GET xz 0 x)
    list(GET xz 1 z)
    if(DEFINED previous)
      list(GET previous 0 px)
      list(GET previous 1 pz)
      math(EXPR dx "${x} - ${px}")
      math(EXPR dz "${z} - ${pz}")
      # The longer side is a floor under the leg's length.
      if(dx LESS 0)
        math(EXPR dx "-${dx}")
      endif()
      if(dz LESS 0)
        math(EXPR dz "-${dz}")
      endif()
      if(dx GREATER dz)
        math(EXPR path_metres "${path_metres} + ${dx}")
      else()
        math(EXPR path_metres "${path_metres} + ${dz}")
      endif()
    endif()
    set(previous ${x} ${z})
  endforeach()
  if(walked_metres LESS path_metres)
    message(FATAL_ERROR "the walk went ${walked_metres} m on the ground, short of its path's ${path_metres} m:\n${run_output}")
  endif()
endif()
if(DEFINED WALK OR DEFINED PLACE_WALK)
  string(REGEX MATCHALL "district (loaded|unloaded): [^\n]*" district_lines "${run_output}")
  set(loaded_now)
  foreach(line IN LISTS district_lines)
    if(line MATCHES "^district loaded: (.*)$")
      list(APPEND loaded_now "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^district unloaded: (.*)$")
      list(FIND loaded_now "${CMAKE_MATCH_1}" at)
      if(at EQUAL -1)
        message(FATAL_ERROR "district ${CMAKE_MATCH_1} unloaded without having loaded:\n${run_output}")
      endif()
      list(REMOVE_ITEM loaded_now "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  # The districts the hero stands in, in the order it crosses them, each
  # named once as it enters (the region point lookup under the hero).
  if(DEFINED EXPECT_HERO_REGIONS)
    string(REGEX MATCHALL "hero region: [^\n]*" hero_lines "${run_output}")
    set(hero_regions)
    foreach(line IN LISTS hero_lines)
      string(REGEX REPLACE "^hero region: " "" hero_region "${line}")
      list(APPEND hero_regions "${hero_region}")
    endforeach()
    if(NOT hero_regions STREQUAL EXPECT_HERO_REGIONS)
      message(FATAL_ERROR "the hero crossed ${hero_regions}, expected ${EXPECT_HERO_REGIONS}:\n${run_output}")
    endif()
  endif()
  foreach(name IN LISTS EXPECT_DISTRICTS)
    if(NOT run_output MATCHES "district loaded: ${name}\n")
      message(FATAL_ERROR "district ${name} never loaded on the walk:\n${run_output}\n${run_errors}")
    endif()
  endforeach()
  if(run_log MATCHES "has no pack in the table of contents" OR run_log MATCHES "holds no entity list")
    message(FATAL_ERROR "the demo city's district packs are incomplete:\n${run_log}")
  endif()
endif()

if(DEFINED EXPECT_GROUND_PROBE)
  string(REGEX MATCHALL "hero ground probe: [^\n]*" probe_lines "${run_output}")
  if(NOT probe_lines)
    message(FATAL_ERROR "no hero ground probe was printed:\n${run_output}")
  endif()
  foreach(line IN LISTS probe_lines)
    if(NOT line STREQUAL "hero ground probe: ${EXPECT_GROUND_PROBE}")
      message(FATAL_ERROR "the ground probe printed \"${line}\", expected \"hero ground probe: ${EXPECT_GROUND_PROBE}\":\n${run_output}")
    endif()
  endforeach()
endif()

if(DEFINED EXPECT_CRATES)
  string(REGEX MATCHALL "demo crates: [^\n]*" crate_lines "${run_output}")
  list(LENGTH crate_lines crate_line_count)
  if(NOT crate_line_count EQUAL 1)
    message(FATAL_ERROR "${crate_line_count} demo crate lines, expected one:\n${run_output}")
  endif()
  if(NOT crate_lines MATCHES "^demo crates: ${EXPECT_CRATES} dropped, ${EXPECT_CRATES} at rest after [0-9]+ world frames, ([0-9]+)\\.[0-9] m fallen in all$")
    message(FATAL_ERROR "the demo crates did not all settle: ${crate_lines}\n${run_output}")
  endif()
  math(EXPR least_fall "${EXPECT_CRATES} * 5 / 2")
  math(EXPR most_fall "${EXPECT_CRATES} * 7 / 2")
  if(CMAKE_MATCH_1 LESS least_fall OR NOT CMAKE_MATCH_1 LESS most_fall)
    message(FATAL_ERROR "the demo crates came down ${CMAKE_MATCH_1} m between them, not about 3 m each: ${crate_lines}")
  endif()
endif()

if(EXPECT_IMPACT_SOUNDS)
  if(NOT run_output MATCHES "prop impacts: ([0-9]+), ([0-9]+) sounds posted")
    message(FATAL_ERROR "the summary gives no prop impact line:\n${run_output}")
  endif()
  if(CMAKE_MATCH_1 EQUAL 0 OR CMAKE_MATCH_2 EQUAL 0)
    message(FATAL_ERROR "the props' impacts posted no sound: prop impacts: ${CMAKE_MATCH_1}, ${CMAKE_MATCH_2} sounds posted")
  endif()
endif()

if(DEFINED COMPARE_WORKERS)
  if(NOT run_output MATCHES "state checksum: 0x[0-9a-f]+ over [1-9][0-9]* world frames")
    message(FATAL_ERROR "the summary gives no state checksum over the world frames:\n${run_output}")
  endif()
  set(first_words ${step_words})
  foreach(workers IN LISTS COMPARE_WORKERS)
    set(step_words ${words_without_workers} --workers ${workers})
    run_game(threaded_output threaded_errors threaded_result)
    if(NOT threaded_result EQUAL 0 OR NOT threaded_output STREQUAL run_output)
      message(FATAL_ERROR "the run with --workers ${workers} differs from the first (${first_words}):\n${run_output}\n---\n${threaded_output}\n${threaded_errors}")
    endif()
  endforeach()
  set(step_words ${first_words})
endif()

if(REPEAT)
  run_game(second_output second_errors second_result)
  if(NOT second_result EQUAL 0 OR NOT second_output STREQUAL run_output)
    message(FATAL_ERROR "a second run differs:\n${run_output}\n---\n${second_output}\n${second_errors}")
  endif()
endif()

# Every run that plays prints what the save flow did and how many of the
# demo city's collectibles the hero holds taken ("saves: W written, L
# loaded, R refused; C of N collectibles picked up"); EXPECT_COLLECTIBLES:
# the walk took that many.
if(NOT run_output MATCHES "\nsaves: [0-9]+ written, [0-9]+ loaded, [0-9]+ refused; ([0-9]+) of ([0-9]+) collectibles picked up")
  message(FATAL_ERROR "the summary does not say what the save flow did:\n${run_output}")
endif()
if(DEFINED EXPECT_COLLECTIBLES AND NOT CMAKE_MATCH_1 EQUAL EXPECT_COLLECTIBLES)
  message(FATAL_ERROR "${CMAKE_MATCH_1} collectibles picked up, expected ${EXPECT_COLLECTIBLES}:\n${run_output}")
endif()

# EXPECT_SAVE_LOAD: the run takes the demo city's collectible on its walk and
# writes a save; the summary's "saves:" line counts what the save flow did
# and gives the state the game held when the save was written (the
# collectibles, the quests completed and the hero's experience, all of
# which the save carries). A second run of CONTINUE_FRAMES frames (default
# 900) on the same user folder then takes the main menu's continue
# (--continue), which loads the autosave's slot before play: its line must
# count the load and give the first run's saved state as its loaded state,
# and the slot file must be as the first run left it. The loaded save sets
# its act under the world load, behind a held black screen: play must begin
# by frame 600 (the act's data is in long before; the screen's 45 s time-out
# would hold it to frame 3000 or so) and the black screen may cover at most
# 300 of the frames of play (its lift and the demo's cut-scene fades), so a
# screen still up where play should show fails the run.
# The continued run counts the saved mission completions and no quest
# event (the loaded state is the saves line's alone); with
# EXPECT_CONTINUE_MISSIONS=<states ..., N completions> its missions line
# starts so.
# DAMAGE_SAVE=truncated cuts the slot file to its first 60 bytes and
# DAMAGE_SAVE=corrupt writes its payload over with as many bytes of text
# before the second run: the storage reports the damaged file once, with a
# clear error that names its path on this host, as it lists the slots, the
# saves line counts it refused, there is nothing to continue from, so the
# player's new game plays from the start (no collectible taken), and the
# file is untouched.
if(EXPECT_SAVE_LOAD)
  if(NOT run_output MATCHES "\nsaves: ([1-9][0-9]*) written, 0 loaded, 0 refused; ([1-9][0-9]*) of ([0-9]+) collectibles picked up; saved state: ([^\n]*)\n")
    message(FATAL_ERROR "the run took no collectible or wrote no save:\n${run_output}")
  endif()
  set(saved_state "${CMAKE_MATCH_4}")
  if(NOT run_output MATCHES "\nmissions: states [0-9 ]+, ([0-9]+) completions?,")
    message(FATAL_ERROR "the run that saves does not say what its missions did:\n${run_output}")
  endif()
  set(saved_completions ${CMAKE_MATCH_1})
  if(NOT saved_state MATCHES "^[1-9][0-9]* of [0-9]+ collectibles")
    message(FATAL_ERROR "the save was written before the collectible was taken: ${saved_state}")
  endif()
  set(slot_file "${FOLDER}_user/ruvade/Save 1")
  if(NOT EXISTS "${slot_file}")
    message(FATAL_ERROR "the run left no autosave in ${slot_file}")
  endif()
  if(DAMAGE_SAVE STREQUAL "truncated")
    execute_process(COMMAND truncate -s 60 "${slot_file}" RESULT_VARIABLE truncate_result)
    if(NOT truncate_result EQUAL 0)
      message(FATAL_ERROR "could not cut ${slot_file}: ${truncate_result}")
    endif()
  elseif(DAMAGE_SAVE STREQUAL "corrupt")
    overwrite_with_text("${slot_file}")
  elseif(DEFINED DAMAGE_SAVE)
    message(FATAL_ERROR "no save damage named ${DAMAGE_SAVE}")
  endif()
  file(SHA256 "${slot_file}" slot_before)
  if(NOT DEFINED CONTINUE_FRAMES)
    set(CONTINUE_FRAMES 900)
  endif()
  set(first_frames ${FRAMES})
  set(first_words ${step_words})
  set(FRAMES ${CONTINUE_FRAMES})
  set(step_words --continue)
  if(DEFINED STEP)
    list(APPEND step_words --step ${STEP})
  endif()
  if(DEFINED WORKERS)
    list(APPEND step_words --workers ${WORKERS})
  endif()
  set(keep_user_folder ON)
  run_game(load_output load_errors load_result)
  set(keep_user_folder OFF)
  set(FRAMES ${first_frames})
  set(step_words ${first_words})
  message(STATUS "the run that continues:\n${load_output}")
  if(NOT load_result EQUAL 0)
    message(FATAL_ERROR "the run that continues ended with ${load_result}\n${load_errors}")
  endif()
  if(NOT load_output MATCHES "in game \\(9\\) from frame ([0-9]+)")
    message(FATAL_ERROR "the run that continues never reached play:\n${load_output}\n${load_errors}")
  endif()
  set(continue_play_from ${CMAKE_MATCH_1})
  if(continue_play_from GREATER 600)
    message(FATAL_ERROR "the run that continues began play only at frame ${continue_play_from}:\n${load_output}")
  endif()
  if(NOT load_output MATCHES "interface: ([0-9]+) frames drew the HUD \\([0-9]+ render nodes\\), ([0-9]+) the loading screen")
    message(FATAL_ERROR "the run that continues does not tell what the interface drew:\n${load_output}")
  endif()
  set(continue_hud_frames ${CMAKE_MATCH_1})
  set(continue_black_frames ${CMAKE_MATCH_2})
  if(continue_black_frames GREATER 300 OR continue_hud_frames EQUAL 0)
    message(FATAL_ERROR "the black screen covered ${continue_black_frames} frames of the continued play (the HUD ${continue_hud_frames}):\n${load_output}")
  endif()
  file(SHA256 "${slot_file}" slot_after)
  if(NOT slot_after STREQUAL slot_before)
    message(FATAL_ERROR "the run that continues changed the slot file it loaded")
  endif()
  if(DEFINED DAMAGE_SAVE)
    # The storage finds the file at odds with its length word as it lists
    # the slots, so continue has nothing to load and new game is taken. The
    # error is told once, with the file's path on this host, and the save
    # counts as refused.
    if(NOT load_errors MATCHES "Save file ([^\n]*Save 1) is damaged: [0-9]+ bytes with a payload length of [0-9]+\n")
      message(FATAL_ERROR "no clear error for the damaged save (${DAMAGE_SAVE}):\n${load_errors}")
    endif()
    set(damaged_path "${CMAKE_MATCH_1}")
    string(FIND "${damaged_path}" "\\" backslash_at)
    if(NOT damaged_path MATCHES "^/" OR NOT backslash_at EQUAL -1)
      message(FATAL_ERROR "the error names the damaged save by a path the host does not have: ${damaged_path}")
    endif()
    string(REGEX MATCHALL "Save 1 is damaged" damage_reports "${load_errors}")
    list(LENGTH damage_reports damage_report_count)
    if(NOT damage_report_count EQUAL 1)
      message(FATAL_ERROR "the damaged save was reported ${damage_report_count} times, not once:\n${load_errors}")
    endif()
    if(NOT load_output MATCHES "\nsaves: [0-9]+ written, 0 loaded, 1 refused; 0 of [0-9]+ collectibles picked up")
      message(FATAL_ERROR "the damaged save was not counted refused, or the game did not start afresh:\n${load_output}")
    endif()
  else()
    if(NOT load_output MATCHES "\nsaves: [0-9]+ written, 1 loaded, 0 refused; [^\n]*; loaded state: ([^\n;]*)(;|\n)")
      message(FATAL_ERROR "the run that continues did not load the save:\n${load_output}\n${load_errors}")
    endif()
    if(NOT CMAKE_MATCH_1 STREQUAL saved_state)
      message(FATAL_ERROR "the state after the load is not the saved one:\n  saved:  ${saved_state}\n  loaded: ${CMAKE_MATCH_1}")
    endif()
    message(STATUS "saved and loaded state match: ${saved_state}")
    # The loaded game goes on from the completions its save holds, and
    # EXPECT_CONTINUE_MISSIONS gives the start of the continued run's
    # missions line: what it may still play, and no mission the save had
    # finished.
    if(NOT load_output MATCHES "\nmissions: states [0-9 ]+, ([0-9]+) completions?,")
      message(FATAL_ERROR "the run that continues does not say what its missions did:\n${load_output}")
    endif()
    if(CMAKE_MATCH_1 LESS saved_completions)
      message(FATAL_ERROR "the run that continues has ${CMAKE_MATCH_1} mission completions, the save ${saved_completions}:\n${load_output}")
    endif()
    if(DEFINED EXPECT_CONTINUE_MISSIONS AND NOT load_output MATCHES "\nmissions: ${EXPECT_CONTINUE_MISSIONS},")
      message(FATAL_ERROR "the run that continues did not play its missions as \"${EXPECT_CONTINUE_MISSIONS}\":\n${load_output}")
    endif()
    # The quests line counts what this run did, which is nothing: the quests
    # the save holds done are the saves line's loaded state.
    if(NOT load_output MATCHES "\nquests: 0 givers spawned, 0 conversations, 0 accepted, 0 completed, 0 rewards, 0 autosaves\n")
      message(FATAL_ERROR "the run that continues counts quest events it did not play:\n${load_output}")
    endif()
  endif()
endif()
file(REMOVE_RECURSE "${FOLDER}" "${FOLDER}_user")
