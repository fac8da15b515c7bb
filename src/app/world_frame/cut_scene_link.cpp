#include "app/world_frame/cut_scene_link.h"

#include "anim/nal/nal_lookups.h"
#include "anim/scene/scene_anim.h"
#include "app/game/game.h"
#include "app/hero_links/frame/hero_senses_link.h"
#include "audio/sounds/cut_scene_sound.h"
#include "core/math/records/color32.h"
#include "app/world_frame/world.h"
#include "core/math/scalar/angles.h"
#include "entity/handles/entity_handle.h"
#include "entity/handles/entity_id.h"
#include "entity/events/event.h"
#include "entity/events/event_registry.h"
#include "entity/model/entity.h"
#include "entity/model/entity_base.h"
#include "entity/actor/actor.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector4.h"
#include "interfaces/physical/physical_interface.h"
#include "render/city/entity_sphere_region_job_type.h"
#include "world/weapons/weapon_interface.h"
#include "core/debug/debug.h"
#include "core/strings/string_hash.h"
#include "entity/model/services/game_state.h"
#include "hero/cameras/camera.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/controls/game_control.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/morph/morph_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"
#include "ui/front_end.h"
#include "ui/radar/igo_radar_widget.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/loading_screen.h"
#include "world/missions/mission_manager.h"
#include "world/streaming/regions/region.h"
#include "world/missions/cutscenes/cut_scene.h"
#include "world/missions/cutscenes/cut_scene_player.h"

namespace {

constexpr uint32_t flag_parked = 0x1000000;
constexpr uint32_t flag_collisions = 0x4000;
constexpr uint32_t created_for_scene = 0x2000;

// A scene animation lasts as long as the last animation of its chain, as
// the world's scene animations count it.
float scene_anim_duration(const void* a) {
  float length = 0.0f;
  for (const nalAnim* n = static_cast<const nalSceneAnim*>(a)->anims; n != nullptr; n = n->next) length = n->duration;
  return length;
}

scene_anim* playing(int32_t id) {
  if (g_world == nullptr || id < 0) return nullptr;
  auto it = g_world->scene_anims_by_id.find(static_cast<uint32_t>(id));
  return it != g_world->scene_anims_by_id.end() ? it->second : nullptr;
}

int32_t anim_start(void* a, const char* fallback_name) {
  if (g_world == nullptr) return -1;
  const nalSceneAnim* record = static_cast<const nalSceneAnim*>(a);
  const char* name = record->key_name != nullptr ? record->key_name : fallback_name;
  scene_anim* animation = g_world->add_scene_anim(mString(name));
  if (animation == nullptr) return -1;
  return static_cast<int32_t>(g_world->start_scene_anim(animation, 0, 0.0f));
}

void anim_stop(int32_t id) {
  if (g_world != nullptr && id >= 0) g_world->stop_scene_anim(static_cast<uint32_t>(id), true);
}

float anim_progress(int32_t id) {
  const scene_anim* a = playing(id);
  if (a == nullptr) return -1.0f;
  return a->finished ? 1.0f : a->play_fraction;
}

entity_base* entity_of(uint32_t handle) { return entity_base_from_handle(handle); }

uint32_t find(uint32_t name_hash) {
  entity_base* e = find_entity_any_flavor(&name_hash);
  return e != nullptr ? e->handle : 0u;
}

uint32_t create(uint32_t template_hash, uint32_t id) {
  if (g_world == nullptr) return 0;
  entity_base* e = world_create_entity_with_id(&g_world->entity_list, template_hash, &id, created_for_scene);
  return e != nullptr ? e->handle : 0u;
}

void destroy(uint32_t handle) {
  if (entity_base* e = entity_of(handle); e != nullptr && g_world != nullptr)
    world_destroy_entity(&g_world->entity_list, e);
}

bool prepare(uint32_t handle, const float park[3], const cut_scene_actor_entry&, bool) {
  entity_base* e = entity_of(handle);
  if (e == nullptr) return false;
  const bool collided = (e->flags & flag_collisions) != 0;
  e->set_abs_position(vector3d(park[0], park[1], park[2]));
  e->set_flags(flag_parked, true);
  return collided;
}

void restore(uint32_t handle, const cut_scene_actor_entry& entry, bool place) {
  entity_base* e = entity_of(handle);
  if (e == nullptr) return;
  e->set_flags(flag_parked, false);
  if (place) {
    // The stored rotation is in degrees, turned about x, then y, then z.
    const vector3d angles(entry.rotation[0] * radians_per_degree, entry.rotation[1] * radians_per_degree,
                          entry.rotation[2] * radians_per_degree);
    matrix4x4 po;
    make_po_from_euler(po, vector4(entry.position[0], entry.position[1], entry.position[2], 0.0f), angles, 1.0f);
    e->set_abs_po(po);
  }
  physical_interface* body = find_physical_interface(e);
  if (body != nullptr)
    e->enable_collisions((entry.flags & cut_scene_actor_entry::flag_had_collisions) != 0 ? 1u : 0u, 1u);
  // Back from the parking place, it is filed where it now stands at once.
  if (e->is_entity()) entity_update_regions(static_cast<entity*>(e));
  // Its motion is measured from here, not from the parking place.
  if (e->is_actor()) static_cast<actor*>(e)->reset_motion();
  if (body != nullptr) body->cancel_velocity(vector3d(0.0f, 0.0f, 0.0f), true);
  // TODO(entity): an actor keeps no hand-slot object, so nothing is
  // re-attached; which region the game counts as current for the actor to
  // go back into is not known.
}

// A timed event reaches its entity, or the hero for the scene's own track,
// as an animation event under its name at its time. A value travels as the
// event's one entry: the value's mask as its type code and its first word
// (an entry holds 32 bits, so a vector gives its x).
void raise(uint32_t target, uint32_t name_hash, float time, uint32_t mask, const uint32_t* value) {
  if (target == 0) target = g_world != nullptr && g_world->hero != nullptr ? g_world->hero->handle : 0u;
  if (target == 0 || entity_of(target) == nullptr) return;
  const bool has_value = mask != 0 && value != nullptr;
  auto* e = new anim_event(string_hash(name_hash), string_hash().value, has_value ? 1u : 0u, time);
  if (e == nullptr) return;
  if (has_value && e->records != nullptr && e->record_count > 0) {
    e->records[0].name = string_hash(mask);
    e->records[0].value = value[0];
  }
  raise_event_object(e, target);
  delete e;
}

quellan_dvx_player_interface* hero_interface() {
  if (g_world == nullptr || g_world->hero == nullptr) return nullptr;
  return quellan_dvx_cast(player_interface_of(g_world->hero));
}

bool hero_black_suit() {
  quellan_dvx_player_interface* pi = hero_interface();
  return pi != nullptr && pi->is_in_black_mode();
}

void hero_set_suit(float blend, bool black) {
  if (quellan_dvx_player_interface* pi = hero_interface()) pi->set_suit_mode(blend, black);
}

void hero_advance_suit(float dt) {
  if (quellan_dvx_player_interface* pi = hero_interface()) pi->tick_suit_change(dt);
}

// A region the shot lists holds the shot back only while it exists and has
// not loaded.
bool region_pending(uint32_t name_hash) {
  region_table* table = world_region_table();
  const region* r = table != nullptr ? region_table_find(table, name_hash) : nullptr;
  return r != nullptr && !r->is_loaded();
}

void force_region(uint32_t name_hash) {
  if (region_table* table = world_region_table()) region_table_force_region(table, name_hash);
}

void unforce_region(uint32_t name_hash) {
  if (region_table* table = world_region_table()) region_table_unforce_region(table, name_hash);
}

void set_clock_hour(int32_t hour) {
  if (g_mission_manager != nullptr && hour >= 0) g_mission_manager->set_game_clock(static_cast<uint32_t>(hour), 0);
}

// The player's own two skip controls, on input slots 1 and 11, sampled once
// per frame with the player's step.
game_control& skip_control(int i) {
  static game_control controls[2] = {game_control(1), game_control(11)};
  return controls[i];
}

bool skip_pressed(float dt) {
  bool pressed = false;
  for (int i = 0; i < 2; ++i) {
    game_control& c = skip_control(i);
    c.update(dt, false, false);
    pressed = pressed || c.is_pressed_enabled();
  }
  return pressed;
}

// The shot's cameras ride with the hero.
void attach_camera(uint32_t name_hash) {
  if (g_world == nullptr || g_world->hero == nullptr) return;
  entity_base* e = find_entity_any_flavor(&name_hash);
  if (e != nullptr && e != g_world->hero) e->set_parent(g_world->hero);
}

// The scene's end camera takes over from the hero camera only; a scripted
// camera already in charge keeps the view.
void end_camera_take_view(const char* name) {
  if (g_game == nullptr || g_world == nullptr || name == nullptr) return;
  uint32_t hash = compute_string_hash(name);
  entity_base* e = find_entity_any_flavor(&hash);
  if (e == nullptr || !e->is_camera()) {
    debug_printf("cut scene: end camera %s is no camera\n", name);
    return;
  }
  if (g_game->current_camera != g_world->hero_camera) return;
  g_game->current_camera = static_cast<camera*>(e);
}

cut_scene_tally g_tally;

// A shot's scene animation waiting to begin keeps its time.
void anim_hold(int32_t id, bool held) {
  if (scene_anim* a = playing(id)) a->held = held ? 1 : 0;
}

// The scene's member-reference name goes from the entity's morph member.
void clear_member_name(uint32_t handle) {
  entity_base* e = entity_of(handle);
  if (e == nullptr) return;
  if (auto* morph = static_cast<morph_interface*>(entity_get_interface(e, interface_type_morph)))
    morph->set_member_name("");
}

entity* hero() { return game_hero_entity(); }

// The hero readied for a scene that does not leave him free: his reflexes
// end, he stops standing where he stood and his effects stop.
// TODO(hero): the attached web lines released, the UI-tied mode ended, the
// first layer's current animation released and the AI core's cut-scene word
// set: the player interface has no UI-tied mode, the animation logic no
// release of a layer's animation and the AI core no cut-scene word yet; the
// hero's break_web may be the web release, but that is not confirmed.
void hero_prepare() {
  entity* h = hero();
  if (h == nullptr) return;
  end_world_hero_reflexes();
  if (standing_interface* standing = find_standing_interface(h)) {
    standing->clear_standing();
    standing->set_bit(standing_interface::flag_allow_manage, false);
  }
  if (auto* effects = static_cast<ise_interface*>(entity_get_interface(h, interface_type_ise)))
    effects->stop_all_effects();
}

// The hero given back after the scene: he manages his standing again.
// TODO(hero): the AI core's cut-scene word and the player interface's
// control bytes, once they are kept.
void hero_release() {
  entity* h = hero();
  if (h == nullptr) return;
  if (standing_interface* standing = find_standing_interface(h))
    standing->set_bit(standing_interface::flag_allow_manage, true);
}

quellan_camera* current_hero_camera() {
  if (g_game == nullptr || g_world == nullptr) return nullptr;
  camera* c = g_game->current_camera;
  if (c == nullptr || c != g_world->hero_camera || !c->is_quellan_camera()) return nullptr;
  return static_cast<quellan_camera*>(c);
}

void set_camera_option(bool option) {
  if (quellan_camera* c = current_hero_camera()) c->cut_scene_option = option ? 1 : 0;
}

// The current camera's animated lens gives its two focus distances.
bool camera_focus(float* a, float* b) {
  camera* c = g_game != nullptr ? static_cast<camera*>(g_game->current_camera) : nullptr;
  float third = 0.0f;
  return c != nullptr && c->get_anim_lens_values(a, b, &third);
}

// Hiding the HUD puts the radar away, remembering in the player's flag
// whether it showed; restoring shows it again only then.
// TODO(world): what the zoom map's two cut-scene bytes change is not known,
// and the app's cut-scene byte has no reader (the interface's overlay flag
// word, which would read it, is not built), so none is kept or set.
// TODO(hero): the player interface's cut-scene HUD
// call, once it is kept.
void set_hud_hidden(bool hidden) {
  IGO3DRadarWidget& radar = IGO3DRadarWidget::instance();
  cut_scene_player* player = g_cut_scene_player;
  if (hidden) {
    ++g_tally.hud_hidden;
    const bool shown = radar.IsVisible();
    if (player != nullptr)
      player->flags = shown ? player->flags | cut_scene_player::flag_radar_was_visible
                            : player->flags & ~cut_scene_player::flag_radar_was_visible;
    if (shown) radar.SetVisible(false);
    return;
  }
  if (player != nullptr && (player->flags & cut_scene_player::flag_radar_was_visible) != 0) radar.SetVisible(true);
}

IGO3DLoadingScreen* black_screen() {
  UIFrontEnd* root = fe_ui_root();
  return root != nullptr ? root->loading_screen : nullptr;
}

// The scene's colour (0xAARRGGBB) as the cover's.
color32 cover_colour(uint32_t argb) {
  return color32(static_cast<int>(argb >> 16 & 0xFF), static_cast<int>(argb >> 8 & 0xFF),
                 static_cast<int>(argb & 0xFF), static_cast<int>(argb >> 24));
}

bool black_screen_shown() {
  UIFrontEnd* root = fe_ui_root();
  return root != nullptr && root->IsBlackscreen();
}

// A cut scene's cover is plain (no picture, hint or mute); the player holds
// the hero itself, so the cover makes no freezes of its own.
void black_screen_fade_in(float time, uint32_t colour) {
  IGO3DLoadingScreen* b = black_screen();
  if (b == nullptr) return;
  ++g_tally.fades;
  fe_ui_root()->SetBlackscreenColour(cover_colour(colour));
  b->BlackscreenOn(time, false, 0, true, true, IGO3DLoadingScreen::default_time_out);
}

void black_screen_fade_out(float time) {
  if (IGO3DLoadingScreen* b = black_screen()) b->BlackscreenOff(time, true);
}

void black_screen_hide() {
  IGO3DLoadingScreen* b = black_screen();
  if (b == nullptr) return;
  b->HideNow();
  fe_ui_root()->SetBlackscreenColour(color32(0, 0, 0, 255));
}

// The sound layer's cut-scene sound; a soundtrack the kit took is counted.
bool audio_running(uint32_t* name) {
  const bool running = cut_scene_sound_is_playing();
  *name = running ? cut_scene_sound_get_event() : 0;
  return running;
}

void audio_start(uint32_t name, bool named) {
  cut_scene_sound_start(named, name);
  if (named && cut_scene_sound_is_playing()) ++g_tally.sounds;
}

// The loaded scene animation of the name, from the animation library's
// records; the resources' own lookup otherwise.
void* find_scene_anim(uint32_t hash) {
  if (const nalSceneAnim* a = nalFindSceneAnim(nalResourceKey{nullptr, hash})) return const_cast<nalSceneAnim*>(a);
  return mission_game.defaults().find_scene_anim(hash);
}

}  // namespace

const cut_scene_tally& cut_scene_tally_get() { return g_tally; }
void cut_scene_tally_reset() { g_tally = cut_scene_tally{}; }

void cut_scene_player_answers(mission_game_services& s) {
  s.find_scene_anim = find_scene_anim;
  s.scene_anim_duration = scene_anim_duration;
  s.anim_start = anim_start;
  s.anim_stop = anim_stop;
  s.anim_progress = anim_progress;
  s.find_entity = find;
  s.entity_exists = [](uint32_t handle) { return entity_of(handle) != nullptr; };
  s.create_entity = create;
  s.destroy_entity = destroy;
  s.prepare_actor = prepare;
  s.restore_actor = restore;
  s.raise_event = raise;
  s.hero_freeze = [](bool frozen) {
    if (g_game != nullptr) g_game->set_hero_frozen(frozen);
  };
  s.hero_release_freezes = [] {
    for (int i = 0; g_game != nullptr && g_game->hero_freeze_count > 0 && i < 64; ++i) g_game->set_hero_frozen(false);
  };
  s.hero_black_suit = hero_black_suit;
  s.hero_set_suit = hero_set_suit;
  s.hero_advance_suit = hero_advance_suit;
  s.region_pending = region_pending;
  s.force_region = force_region;
  s.unforce_region = unforce_region;
  s.streamer_at_equilibrium = [] { return streamer_is_at_equilibrium(); };
  s.set_clock_hour = set_clock_hour;
  s.skip_pressed = skip_pressed;
  s.attach_camera = attach_camera;
  s.end_camera_take_view = end_camera_take_view;
  s.anim_hold = anim_hold;
  s.clear_member_name = clear_member_name;
  s.hero_prepare = hero_prepare;
  s.hero_release = hero_release;
  s.set_camera_option = set_camera_option;
  s.camera_focus = camera_focus;
  s.set_letterbox = ui_set_letterbox;
  s.set_hud_hidden = set_hud_hidden;
  s.black_screen_shown = black_screen_shown;
  s.black_screen_fade_in = black_screen_fade_in;
  s.black_screen_fade_out = black_screen_fade_out;
  s.black_screen_hide = black_screen_hide;
  s.audio_running = audio_running;
  s.audio_start = audio_start;
  s.audio_stop = [] { cut_scene_sound_stop(); };
}
