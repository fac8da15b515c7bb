/*
 * Plays one cut scene at a time as a small state machine driven by frame_advance(). play()
 * prepares the actors and either starts the first shot or opens a fade; after that a frame steps
 * the fade, waits until the shot is ready, fires the timed events the scene time has passed, and
 * moves to the next shot, loop or stop. A shot goes through start_shot(), which loads regions and
 * holds the animation, begin_shot(), which lets it run, and end_shot(). stop() ends playing, but
 * scene stays set through the end fade until finish() undoes the setup and clears it.
 */
#include "world/missions/cutscenes/cut_scene_player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/sounds/cut_scene_sound.h"
#include "common/call_log.h"
#include "core/base/stub_log.h"
#include "core/debug/debug.h"
#include "core/strings/string_hash.h"
#include "entity/model/services/game_state.h"
#include "resources/packs/resource_context.h"
#include "world/missions/cutscenes/cut_scene.h"
#include "world/objects/city_shape/glass_house.h"

namespace {

// Hashed once at start-up, for comparison with the name hashes of the events in fire_track().
const uint32_t suit_change_red = compute_string_hash("suit_change_red");
const uint32_t suit_change_black = compute_string_hash("suit_change_black");
const uint32_t effect_black_only = compute_string_hash("event_play_effect_rarurored_only");
const uint32_t effect_red_only = compute_string_hash("event_play_effect_redsuit_only");
const uint32_t play_effect = compute_string_hash("PLAY_EFFECT");

}  // namespace

cut_scene_player* g_cut_scene_player = nullptr;

// Times are compared as whole units of 1/100000 s, so 1.5 s becomes 150000. NaN and out-of-range
// values are handled before the cast, which is undefined for them. As a float the upper literal
// rounds to 2147483648, so the test catches the first value that does not fit.
int32_t cut_scene_time_units(float seconds) {
  const float units = seconds * 100000.0f;
  if (std::isnan(units)) return 0;
  if (units >= 2147483647.0f) return INT32_MAX;
  if (units <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(units);
}

cut_scene_player::cut_scene_player() : playing(false), clock_usable(false), clock_seconds(0.0f) {
  platform::call_log_record("engine", "cut_scene_player::cut_scene_player");
}
namespace {
// The player whose answer the record holds: a player let go as the game's
// (tests do) still takes its flag with it when it goes.
const cut_scene_player* g_record_writer = nullptr;
}  // namespace

// Clears the shared flag only when this player is the game's or was the last to write it, so
// destroying another player leaves the flag alone.
cut_scene_player::~cut_scene_player() {
  platform::call_log_record("engine", "cut_scene_player::~cut_scene_player");
  if (this == g_cut_scene_player || this == g_record_writer) {
    g_game_state.cut_scene_playing = false;
    g_record_writer = nullptr;
  }
}

// Must follow a change of fade_state or of the playing flag, or the game state keeps the old
// answer. Players other than the game's write nothing.
void cut_scene_player::publish_playing() const {
  if (this != g_cut_scene_player) return;
  g_game_state.cut_scene_playing = is_playing();
  g_record_writer = this;
}

bool cut_scene_player::scene_leaves_hero_free() const {
  return scene != nullptr && (scene->flags & cut_scene::flag_hero_free) != 0;
}

cut_scene_shot* cut_scene_player::current_shot() const { return scene != nullptr ? scene->shot(shot_index) : nullptr; }

// ---- scene time ----

float cut_scene_player::scene_time() const {
  // The durations of the shots before this one plus the played fraction of the current animation.
  // With shots of 4 s and 6 s, shot_index 1 and progress 0.5, this gives 4 + 3 = 7 s. A progress
  // of zero or less adds nothing.
  if (scene == nullptr) return 0.0f;
  float t = 0.0f;
  for (uint32_t i = 0; i < shot_index && i < scene->shot_count(); ++i) t += scene->shot(i)->duration();
  const cut_scene_shot* s = current_shot();
  if (s != nullptr && anim_instance >= 0) {
    const float progress = mission_game().anim_progress(anim_instance);
    if (progress > 0.0f) t += std::min(progress, 1.0f) * s->duration();
  }
  return t;
}

// A position measured from the scene's beginning, not the time left.
float cut_scene_player::time_to_scene_end() const { return scene != nullptr ? scene->duration() : 0.0f; }

float cut_scene_player::time_to_shot_end() const {
  // Also measured from the beginning, with the current shot included: shots of 4 s and 6 s at
  // shot_index 1 give 10 s.
  if (scene == nullptr) return 0.0f;
  float t = 0.0f;
  for (uint32_t i = 0; i <= shot_index && i < scene->shot_count(); ++i) t += scene->shot(i)->duration();
  return t;
}

// ---- play ----

bool cut_scene_player::play(cut_scene* s) {
  // An unplayable scene is refused before anything changes, so a scene already playing goes on.
  if (s == nullptr || s->loop_count == 0 || s->shot_count() == 0) return false;
  const auto& links = mission_game();

  // The second argument is true for the black suit and false for the red one. A scene that asks
  // for neither sets the suit the hero already wears.
  if (s->red_suit)
    links.hero_set_suit(0.0f, false);
  else if (s->black_suit)
    links.hero_set_suit(0.0f, true);
  else
    links.hero_set_suit(0.0f, links.hero_black_suit());

  flags &= ~flag_stopping;
  publish_playing();
  // The city's bounds are off while the scene plays and come back after.
  // A scene still current keeps the level saved before it.
  if (scene == nullptr) saved_glass_house_level = g_glass_house != nullptr ? g_glass_house->level : -1;
  // For a current scene this also writes the saved level back to the glass house, so the -1 for
  // the new scene is set only afterwards.
  stop(nullptr);
  // A scene still in its end fade is finished now, before the new one
  // takes its place.
  if (scene != nullptr) finish();
  // Drops an end fade that stop() may just have begun for the old scene.
  fade_state = 0;
  publish_playing();
  if (g_glass_house != nullptr) g_glass_house->level = -1;

  scene = s;
  // The play-once flag overrides a larger loop_count.
  loops_left = (s->flags & cut_scene::flag_play_once) != 0 ? 1 : s->loop_count;
  shot_index = 0;
  hold_one_frame = 0;
  // Needs scene set, because it walks that scene's actors.
  prepare_actors();

  // The opening fade; without one the first shot starts now.
  const bool no_fade = (s->flags & cut_scene::flag_no_fades) != 0 || (s->start_fade[0] <= 0.0f && s->start_fade[2] <= 0.0f);
  // The black hold alone does not make a fade: start_fade of 0, 2, 0 starts the shot at once.
  if (no_fade) {
    fade_state = 0;
    publish_playing();
    start_shot();
  } else {
    fade_state = 1;
    publish_playing();
    black_hold = s->start_fade[1];
    fade_in_time = s->start_fade[2];
    flags &= ~(flag_no_fade_in | flag_letterbox_after_fade);
    // On a screen that is already black the timer starts at 0, so the next step above zero goes
    // straight on to the shot.
    if (links.black_screen_shown()) {
      fade_timer = 0.0f;
    } else {
      fade_timer = s->start_fade[0];
      links.black_screen_fade_in(s->start_fade[0], s->start_colour);
    }
  }

  if ((s->flags & cut_scene::flag_hide_hud) != 0) links.set_hud_hidden(true);
  const bool hero_free = (s->flags & cut_scene::flag_hero_free) != 0;
  if (!hero_free) links.hero_freeze(true);

  // Set only after the stop() above, which clears it. fade_step() uses this flag to tell an
  // opening fade from an end fade.
  flags |= flag_playing;
  publish_playing();
  // The clamped values are written back into the loaded scene and stay there.
  s->setting_a = std::clamp(s->setting_a, -1, 10);
  s->setting_b = std::clamp(s->setting_b, -1.0f, 20.0f);
  s->setting_c = std::clamp(s->setting_c, -1.0f, 1.0f);
  s->flags |= cut_scene::flag_playing;
  s->started = 1;
  s->started_value = 1.5f;

  if (!hero_free) links.hero_prepare();
  links.set_camera_option((s->flags & cut_scene::flag_camera_option) != 0);

  previous_time = time = 0.0f;
  sync_render_values();
  ++started_total;
  return true;
}

void cut_scene_player::prepare_actors() {
  const auto& links = mission_game();
  const float park[3] = {park_position, park_position, park_position};
  scene->actors.for_each([&](cut_scene_actor_entry& e) {
    // Stays 0 for an actor that can be neither found nor created, and fire_all_events() then skips
    // its track.
    e.target_handle = 0;
    uint32_t handle = links.find_entity(e.name_hash);
    bool created = false;
    if (handle == 0 && e.template_hash != 0) {
      handle = links.create_entity(e.template_hash, e.name_hash);
      created = handle != 0;
    }
    if (handle == 0) return true;
    // The answer is kept in the entry as a flag, so a bit left from an earlier run has to be
    // cleared too.
    if (links.prepare_actor(handle, park, e, created))
      e.flags |= cut_scene_actor_entry::flag_had_collisions;
    else
      e.flags &= ~cut_scene_actor_entry::flag_had_collisions;
    // finish() destroys what is listed here; a created entity with the keep flag is left out and
    // outlives the scene.
    if (created && (e.flags & cut_scene_actor_entry::flag_keep_created) == 0) created_entities.push_back(handle);
    // Remembered so that finish() can clear the member name again.
    if (!e.member_ref_name.empty()) prepared_entities.push_back(handle);
    e.target_handle = handle;
    return true;
  });
}

// ---- shots ----

bool cut_scene_player::is_shot_ready(float step) {
  const cut_scene_shot* s = current_shot();
  if (s == nullptr) return false;
  const auto& links = mission_game();
  for (uint32_t i = 0; i < s->regions.count; ++i) {
    if (links.region_pending(s->regions.data[i])) {
      // Only waiting for regions counts towards ready_timeout in frame_advance(); waiting for the
      // streamer below does not.
      ready_wait += step;
      return false;
    }
  }
  // The streamer can hold the scene back only while the scene time is still 0.
  return !scene->wait_for_streamer || links.streamer_at_equilibrium() || scene_time() > 0.0f;
}

void cut_scene_player::start_shot() {
  cut_scene_shot* s = current_shot();
  if (s == nullptr) return;
  const auto& links = mission_game();
  // Makes the scene's own pack current for the calls below, until the function returns.
  resource_context_scope in_pack(static_cast<resource_pack_slot*>(scene->pack_slot));
  flags &= ~flag_shot_begun;
  for (uint32_t i = 0; i < s->regions.count; ++i) {
    const uint32_t r = s->regions.data[i];
    // Each region is forced once and listed once, so one unforce_region() call releases it even
    // when several shots share it.
    if (std::find(forced_regions.begin(), forced_regions.end(), r) != forced_regions.end()) continue;
    links.force_region(r);
    forced_regions.push_back(r);
  }
  flags |= flag_shot_started;
  if (anim_instance >= 0) links.anim_stop(anim_instance);
  char name[16];
  std::snprintf(name, sizeof name, "0x%08X", s->scene_anim_hash);
  // A missing animation leaves -1, which frame_advance() treats as finished.
  anim_instance = s->scene_anim != nullptr ? links.anim_start(s->scene_anim, name) : -1;
  shot_anim = s->scene_anim;
  // The animation waits on hold until begin_shot(), so the scene time does not run on while
  // regions load.
  if (anim_instance >= 0) links.anim_hold(anim_instance, true);
  if (s->clock_hour >= 0) links.set_clock_hour(s->clock_hour);
  // The wait is counted afresh for each shot.
  ready_wait = 0.0f;
}

void cut_scene_player::end_shot() {
  const auto& links = mission_game();
  flags &= ~flag_shot_begun;
  ready_wait = 0.0f;
  if (anim_instance >= 0) links.anim_stop(anim_instance);
  anim_instance = -1;
  shot_anim = nullptr;
  // Read before the caller changes shot_index. On the last shot it is null, so no region is kept.
  const cut_scene_shot* next = scene != nullptr ? scene->shot(shot_index + 1) : nullptr;
  // Regions the next shot also needs stay forced. If A and B are forced and the next shot lists B
  // and C, A is released here, B stays, and start_shot() adds C.
  for (auto it = forced_regions.begin(); it != forced_regions.end();) {
    bool kept = false;
    if (next != nullptr)
      for (uint32_t i = 0; i < next->regions.count; ++i) kept = kept || next->regions.data[i] == *it;
    if (kept) {
      ++it;
    } else {
      links.unforce_region(*it);
      it = forced_regions.erase(it);
    }
  }
}

void cut_scene_player::begin_shot() {
  // start_shot() sets this flag and it is cleared here, so a shot begins once per start.
  if ((flags & flag_shot_started) == 0) return;
  flags &= ~flag_shot_started;
  const auto& links = mission_game();
  const cut_scene_shot* s = current_shot();
  if (anim_instance >= 0) links.anim_hold(anim_instance, false);
  uint32_t running = 0;
  const bool audio = links.audio_running(&running);
  if ((s->flags & cut_scene_shot::flag_no_audio) != 0) {
    if (audio) links.audio_stop();
  } else {
    // Audio that already runs under the same hash carries on across the shot change. A hash of 0
    // stops other audio and starts none.
    uint32_t name = s->audio_hash;
    if (audio && running == name)
      name = 0;
    else if (audio)
      links.audio_stop();
    if (name != 0) links.audio_start(name, true);
  }
  const uint32_t sf = scene->flags;
  // Only the first shot brings in the letterbox here. With fades on, a scene that wants it at once
  // gets it from fade_step() while the screen is black.
  if (shot_index == 0 && (sf & cut_scene::flag_letterbox) != 0 &&
      ((sf & cut_scene::flag_letterbox_at_once) == 0 || (sf & cut_scene::flag_no_fades) != 0) &&
      (flags & (flag_toa_letterbox | flag_toa_no_first_letterbox)) == 0)
    links.set_letterbox(1.5f, 60.0f);
}

void cut_scene_player::attach_cameras() {
  const cut_scene_shot* s = current_shot();
  if (s == nullptr) return;
  resource_context_scope in_pack(static_cast<resource_pack_slot*>(scene->pack_slot));
  for (uint32_t i = 0; i < s->cameras.count; ++i)
    mission_game().attach_camera(compute_string_hash(s->cameras.data[i].camera_name.c_str()));
}

// ---- timed events ----

void cut_scene_player::fire_track(const cut_scene_actor_entry& track, uint32_t target, bool forced) {
  const auto& links = mission_game();
  const int32_t from = cut_scene_time_units(previous_time);
  const int32_t to = cut_scene_time_units(time);
  for (uint32_t i = 0; i < track.events.count; ++i) {
    const cut_scene_timed_event* e = track.events.data[i];
    if (e == nullptr) continue;
    const int32_t at = cut_scene_time_units(e->time());
    // The window excludes its start and includes its end, so an event fires in one frame only. An
    // event at frame 45 is at 1.5 s: it fires when time goes from 1.4 to 1.5, and not in the next
    // window, which starts at 1.5.
    if (!(from < at && at <= to)) continue;
    if (forced && !e->fire_when_skipped) continue;
    // Tells raise_event() which type the value has; 0 means the event carries none.
    uint32_t mask = 0;
    if (e->kind() == cut_scene_timed_event::kind_int) mask = 4;
    if (e->kind() == cut_scene_timed_event::kind_float) mask = 2;
    if (e->kind() == cut_scene_timed_event::kind_vector) mask = 1;
    // Read again for each event, since a suit change earlier in the track may have altered it.
    const bool black = links.hero_black_suit();
    uint32_t name = e->name_hash;
    if (name == suit_change_red) {
      if (black) links.hero_set_suit(e->float_value(), false);
      continue;
    }
    if (name == suit_change_black) {
      if (!black) links.hero_set_suit(e->float_value(), true);
      continue;
    }
    // These two names act as filters: the event is dropped unless the hero wears the matching
    // suit, and otherwise goes out as play_effect.
    if (name == effect_black_only || name == effect_red_only) {
      if (black != (name == effect_black_only)) continue;
      name = play_effect;
    }
    links.raise_event(target, name, e->time(), mask, e->value);
  }
}

void cut_scene_player::fire_all_events(bool forced) {
  scene->actors.for_each([&](cut_scene_actor_entry& e) {
    if (e.target_handle != 0) fire_track(e, e.target_handle, forced);
    return true;
  });
  // The scene's own track comes after the actors' tracks and is raised with target 0.
  fire_track(scene->own_track, 0, forced);
}

// ---- fades ----

void cut_scene_player::start_end_fade() {
  const auto& links = mission_game();
  if ((scene->flags & cut_scene::flag_no_fades) == 0 && (scene->end_fade[0] > 0.0f || scene->end_fade[2] > 0.0f)) {
    fade_state = 1;
    publish_playing();
    fade_timer = scene->end_fade[0];
    black_hold = scene->end_fade[1];
    fade_in_time = scene->end_fade[2];
    // Copied into the player's flags because finish() clears scene at full black, before
    // fade_step() needs the answer.
    flags = (scene->flags & cut_scene::flag_no_fade_in) != 0 ? flags | flag_no_fade_in : flags & ~flag_no_fade_in;
    links.black_screen_fade_in(scene->end_fade[0], scene->end_colour);
  } else {
    fade_state = 0;
    publish_playing();
  }
}

// Answers true when the frame may go on to the shot. State 1 fades to black, 2 holds it, 3 fades
// back in and 0 is no fade. Fade times of 0.5, 1 and 0.5 thus give half a second to black, a
// second of hold and half a second back.
bool cut_scene_player::fade_step(float step) {
  const auto& links = mission_game();
  if (fade_state == 0) return true;
  const bool scene_playing = (flags & flag_playing) != 0;
  // The timer stands still until the shot is ready, so the hold lasts as long as its regions take
  // to load.
  if (scene_playing && fade_state != 1 && !is_shot_ready(step)) return false;
  fade_timer -= step;
  if (fade_timer >= 0.0f) return false;
  // The screen is now fully black, which hides the change: an opening fade starts the first shot,
  // an end fade takes the scene down.
  if (fade_state == 1) {
    if (scene_playing) {
      start_shot();
      if (scene != nullptr && (scene->flags & cut_scene::flag_letterbox) != 0 &&
          (scene->flags & cut_scene::flag_letterbox_at_once) != 0)
        links.set_letterbox(0.0f, 60.0f);
    } else {
      finish();
      // stop() put this off so that the letterbox and HUD change behind the black screen.
      if ((flags & flag_letterbox_after_fade) != 0) {
        flags &= ~flag_letterbox_after_fade;
        links.set_letterbox(0.0f, 0.0f);
        if ((flags & flag_hud_after_fade) != 0) {
          flags &= ~flag_hud_after_fade;
          links.set_hud_hidden(false);
        }
      }
    }
    fade_state = 2;
    publish_playing();
    // Without a hold the code falls through and starts the fade-in in the same call.
    if (black_hold > 0.0f) {
      fade_timer = black_hold;
      return false;
    }
  }
  if (fade_state == 2) {
    if ((flags & flag_no_fade_in) != 0) {
      links.black_screen_hide();
      links.hero_release_freezes();
      fade_state = 0;
      publish_playing();
      return true;
    }
    links.black_screen_fade_out(fade_in_time);
    fade_timer = fade_in_time;
    fade_state = 3;
    publish_playing();
    // True for an opening fade, so the shot can begin in the frame the picture starts to come
    // back.
    return (flags & flag_playing) != 0;
  }
  fade_state = 0;
  publish_playing();
  return true;
}

// ---- the frame ----

void cut_scene_player::update_depth_of_field() {
  dof_valid = 0;
  if (scene == nullptr || !is_playing()) return;
  if (scene->dof_from_camera) {
    // Example: 1200 and 800 become 12 and 8, giving a focus of 10, a range of 2 and a double range
    // of 4. If the camera has no answer, dof_valid stays 0.
    float a = 0.0f, b = 0.0f;
    if (!mission_game().camera_focus(&a, &b)) return;
    a /= 100.0f;
    b /= 100.0f;
    dof_focus = (a + b) / 2.0f;
    dof_range = a - dof_focus;
    dof_double_range = 2.0f * dof_range;
    dof_valid = 1;
  } else if (scene->fixed_dof) {
    dof_focus = scene->dof_focus;
    dof_range = scene->dof_range;
    dof_double_range = scene->dof_double_range;
    dof_valid = 1;
  }
}

void cut_scene_player::frame_advance(float dt) {
  frame_trace("cut_scene_player::frame_advance", dt);
  // A long frame counts as at most 0.1 s for the fades, the waits and elapsed. Scene time is not
  // limited by this, as it follows the animation.
  const float step = std::min(dt, 0.1f);
  update_depth_of_field();
  const auto& links = mission_game();
  const bool scene_playing = (flags & flag_playing) != 0;
  if (scene_playing) {
    // Must be saved before time is recomputed: the pair is the window fire_track() tests.
    previous_time = time;
    time = scene_time();
    links.hero_advance_suit(time - previous_time);
  }

  if (!fade_step(step)) {
    // During a fade the events still fire, but skips and shot changes wait.
    if ((flags & flag_playing) != 0 && scene != nullptr) fire_all_events(false);
    sync_render_values();
    return;
  }
  if ((flags & flag_playing) == 0 || scene == nullptr) {
    sync_render_values();
    return;
  }
  if ((flags & flag_shot_begun) != 0) {
    elapsed += step;
  } else if (ready_wait >= ready_timeout) {
    debug_printf("cut scene %s: a shot was not ready after %.0f s; the scene stops\n", scene->name.c_str(),
                 static_cast<double>(ready_timeout));
    stop(nullptr);
    sync_render_values();
    return;
  } else if (is_shot_ready(step)) {
    // The frame then goes on, so the shot's events and its end are already checked in the frame it
    // begins.
    begin_shot();
    flags |= flag_shot_begun;
    elapsed = 0.0f;
    attach_cameras();
  } else {
    sync_render_values();
    return;
  }

  // Skips.
  bool whole = false;
  bool skip = false;
  // A press counts only after the shot has run for longer than skip_after. A skippable scene is
  // skipped as a whole, even if the shot is skippable too.
  if (links.skip_pressed(step) && elapsed > skip_after) {
    if ((scene->flags & cut_scene::flag_skippable) != 0)
      skip = whole = true;
    else if ((current_shot()->flags & cut_scene_shot::flag_skippable) != 0)
      skip = true;
  }
  flags = skip ? flags | flag_stopping : flags & ~flag_stopping;
  publish_playing();
  // Stretches the event window to the end of what is skipped; of the events inside it, only those
  // marked fire_when_skipped go out.
  if (skip) time = whole ? time_to_scene_end() : time_to_shot_end();

  const float progress = anim_instance >= 0 ? links.anim_progress(anim_instance) : -1.0f;
  // No animation, a negative progress and a progress of 1 or more all count as finished.
  const bool finished = anim_instance < 0 || progress < 0.0f || progress >= 1.0f;
  fire_all_events(skip);
  // Events have fired, but the shot stays where it is for this one frame.
  if (hold_one_frame) {
    hold_one_frame = 0;
    sync_render_values();
    return;
  }
  if (finished || skip) {
    if (!whole && shot_index + 1 < scene->shot_count()) {
      // Must come before the index moves on, because end_shot() looks at shot_index + 1 to decide
      // which regions to keep.
      end_shot();
      ++shot_index;
      start_shot();
    } else {
      // A loop_count of 2 leaves 1 after the first pass, so the scene restarts, and 0 after the
      // second, so it stops. Skipping the whole scene ends it whatever is left.
      --loops_left;
      if (loops_left > 0 && !whole) {
        end_shot();
        shot_index = 0;
        // The window starts again from the scene's beginning.
        previous_time = time = 0.0f;
        start_shot();
      } else {
        stop(nullptr);
      }
    }
  }
  sync_render_values();
}

// ---- stopping ----

void cut_scene_player::stop(cut_scene* s) {
  const auto& links = mission_game();
  flags &= ~flag_shot_started;
  if (scene != nullptr) {
    scene->flags &= ~cut_scene::flag_playing;
    if (g_glass_house != nullptr) g_glass_house->level = saved_glass_house_level;
  }
  // Null means whichever scene is current.
  if (s != nullptr && s != scene) return;
  if (scene != nullptr) {
    const uint32_t sf = scene->flags;
    // The letterbox can wait for the end fade only when the scene has fades.
    const bool after_fade = (sf & cut_scene::flag_keep_letterbox) != 0 && (sf & cut_scene::flag_no_fades) == 0;
    if ((sf & cut_scene::flag_hide_hud) != 0) {
      if ((sf & cut_scene::flag_letterbox) != 0 && after_fade)
        flags |= flag_hud_after_fade;
      else
        links.set_hud_hidden(false);
    }
    if ((sf & cut_scene::flag_letterbox) != 0) {
      if (after_fade)
        flags |= flag_letterbox_after_fade;
      else if (shot_index + 1 >= scene->shot_count() && (flags & (flag_toa_letterbox | flag_toa_keep_letterbox)) == 0)
        links.set_letterbox(0.8f, 0.0f);
    }
  }
  // A second stop() during the end fade does not get in here, since the playing flag is already
  // clear, so the fade is not started again.
  if ((flags & flag_playing) != 0 && scene != nullptr) {
    if ((scene->flags & cut_scene::flag_hero_free) == 0) {
      links.hero_freeze(false);
      links.hero_release();
    }
    start_end_fade();
    // With no end fade the scene is taken down now; otherwise fade_step() does it at full black.
    if (fade_state == 0) finish();
  }
  flags &= ~(flag_playing | flag_stopping);
  publish_playing();
  sync_render_values();
}

void cut_scene_player::release_scene(cut_scene* s) {
  stop(s);
  // If stop() already finished the scene, the pointer is null and nothing is left to do.
  if (s == nullptr || scene != s) return;
  // Its end fade would read it after it is gone: it is finished now and the
  // screen comes back.
  finish();
  fade_state = 0;
  publish_playing();
  mission_game().black_screen_hide();
  mission_game().hero_release_freezes();
  sync_render_values();
}

void cut_scene_player::finish() {
  if (scene == nullptr) return;
  const auto& links = mission_game();
  // An entity may have gone while the scene played, so its handle is checked first.
  for (uint32_t h : prepared_entities)
    if (links.entity_exists(h)) links.clear_member_name(h);
  prepared_entities.clear();
  for (uint32_t h : created_entities)
    if (links.entity_exists(h)) links.destroy_entity(h);
  created_entities.clear();
  flags &= ~flag_hero_collided;
  // Needs scene and shot_index, so it runs before they are reset below.
  if (shot_index < scene->shot_count()) end_shot();
  // A scene stopped midway still holds the regions end_shot() kept for the next shot.
  for (uint32_t r : forced_regions) links.unforce_region(r);
  forced_regions.clear();
  scene->actors.for_each([&](cut_scene_actor_entry& e) {
    // Looked up afresh by name; target_handle is then cleared so that no old handle stays in the
    // loaded scene.
    const uint32_t h = links.find_entity(e.name_hash);
    if (h != 0) links.restore_actor(h, e, (e.flags & cut_scene_actor_entry::flag_restore_placement) != 0);
    e.target_handle = 0;
    return true;
  });
  if (!scene->end_camera.empty()) links.end_camera_take_view(scene->end_camera.c_str());
  links.audio_stop();
  // Cleared last, since the steps above read it; a further finish() then returns at once.
  scene = nullptr;
  shot_index = 0;
  elapsed = 0.0f;
  previous_time = time = 0.0f;
}

// Copies the state for readers outside the frame step. The clock reads 0 and is marked unusable
// until the current shot has begun.
void cut_scene_player::sync_render_values() {
  has_current_scene = scene != nullptr;
  scene_flags = scene != nullptr ? scene->flags : 0;
  clock_usable = scene != nullptr && (flags & flag_shot_begun) != 0;
  clock_seconds = clock_usable ? elapsed : 0.0f;
}
