/*
 * Answers script queries that take no arguments by reading the game's state at the moment of the
 * call and pushing the result. Handles go out as words, while flags, counts and times go out as
 * numbers and camera rows as vectors. Sources that may be absent, such as the hero, the camera,
 * the interface or the traffic manager, are tested first and replaced by a fixed value, so the
 * script still gets the value it expects on its stack. The table at the end binds script names to
 * these functions, and several names may share one.
 */
#include "natives/globals/global_value_natives.h"

#include "ai/traffic/pool/traffic_pool.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "entity/model/entity_base.h"
#include "hero/cameras/camera.h"
#include "natives/hero/hero_reach.h"
#include "natives/player/camera_natives.h"
#include "natives/player/time_dilation_natives.h"
#include "natives/ui_native_support.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/interpreter/script_stack.h"
#include "ui/root/ui_front_end.h"
#include "ui/loading_screen.h"
#include "ui/widgets/scene/camera_widget.h"
#include "ui/zoommap/igo_zoom_map.h"
#include "world/peds/placement/ped_spawn_search.h"

namespace {

template <auto run>
constexpr script_core_native entry(script_native_slot at) {
  // The size is fixed at zero, so a function registered through this must not read its argument
  // pointer.
  return script_argument_entry<0, run>(at);
}

void push_flag(script_stack* s, bool on) { script_native_push_bool(s, on); }

// Scripts hold an entity by its handle, so a missing one becomes 0 and no pointer reaches them.
uint32_t handle_of(const entity_base* e) { return e != nullptr ? e->handle : 0; }

// ---- the hero and the cameras ----

void hero(script_stack* s, const uint8_t*) { script_stack_push_word(s, handle_of(native_game_hero())); }

// Asks natives_game() for its camera, while camera_row calls the free function game_camera().
// These are two separate sources, so a change to one does not carry over to the other.
void chase_cam(script_stack* s, const uint8_t*) { script_stack_push_word(s, handle_of(natives_game().game_camera())); }

// Row k of the transform of the camera the game renders from: the x, y
// and z axes, then the position. No camera, or one not placed, reads zero.
template <int row>
void camera_row(script_stack* s, const uint8_t*) {
  // Zero is set first so that a missing camera and a missing transform end in the same push. A
  // zero axis cannot be a real facing, but for row 3 a script cannot tell it from a camera at the
  // origin.
  vector3d out{0.0f, 0.0f, 0.0f};
  if (camera* c = game_camera()) {
    // The world transform is used when there is one; the local one only stands in for it.
    const matrix4x4* po = c->world_po != nullptr ? c->world_po : c->local_po;
    if (po != nullptr) out = vector3d(po->m[row][0], po->m[row][1], po->m[row][2]);
  }
  script_native_push_vector(s, out);
}

void tavik_enabled(script_stack* s, const uint8_t*) { push_flag(s, natives_game().tavik_camera_enabled()); }
void animated_enabled(script_stack* s, const uint8_t*) { push_flag(s, natives_game().animated_camera_enabled()); }

// The centre of another cell of the hero's navigation mesh, or the hero's
// own position where the search finds none.
void point_near_hero(script_stack* s, const uint8_t*) {
  vector3d p{0.0f, 0.0f, 0.0f};
  if (entity_base* h = native_game_hero()) {
    // p carries the input and the output: the hero's position is where the search starts, and a
    // point it finds is written over it. Without this step the search would start from the origin.
    // With no hero, zero is pushed.
    h->get_abs_position(p);
    navmesh_find_random_cell_point(p, true);
  }
  script_native_push_vector(s, p);
}

void player_type(script_stack* s, const uint8_t*) {
  player_interface* p = native_hero_player();
  // The type goes out as a number, and -1 marks that there is no player to ask.
  script_stack_push_num(s, p != nullptr ? static_cast<float>(p->get_player_type()) : -1.0f);
}

// ---- the interface ----

void is_blackscreen(script_stack* s, const uint8_t*) {
  UIFrontEnd* ui = ui_native_root();
  // With no interface there is no black screen either, so the answer is false.
  push_flag(s, ui != nullptr && ui->IsBlackscreen());
}

// May be null, which both natives that use it answer as false.
IGO3DZoomMap* zoom_map() { return ui_native_member<&UIFrontEnd::zoom_map>(); }

void is_zoom_map_up(script_stack* s, const uint8_t*) {
  IGO3DZoomMap* z = zoom_map();
  push_flag(s, z != nullptr && z->IsShowing());
}

void is_a_poi_featured(script_stack* s, const uint8_t*) {
  IGO3DZoomMap* z = zoom_map();
  // Only -1 means that none is featured, so index 0 counts as a featured one.
  push_flag(s, z != nullptr && z->GetFeaturedPoi() != -1);
}

void ui_camera_entity(script_stack* s, const uint8_t*) {
  IGO3DCameraWidget* c = ui_native_member<&UIFrontEnd::camera>();
  // The widget's model is already a word that scripts can take, so it is pushed as it stands and
  // not through handle_of.
  script_stack_push_word(s, c != nullptr ? c->model : 0);
}

// The interface keeps no lights that scripts address: none is added.
void add_ui_light(script_stack* s, const uint8_t*) { script_stack_push_num(s, -1.0f); }

// ---- options and the controller ----

template <bool natives_option_settings::*field>
void option(script_stack* s, const uint8_t*) {
  natives_option_settings o{};
  // The field counts only if the settings could be read, so a failed read answers false. The
  // member pointer is a template argument, which gives each option its own function for the table.
  push_flag(s, natives_game().option_settings(&o) && o.*field);
}

// The one native here that acts and pushes nothing; all the others leave a value.
void stop_vibration(script_stack*, const uint8_t*) { natives_game().stop_vibration(); }

// ---- traffic ----

void traffic_enabled(script_stack* s, const uint8_t*) { script_stack_push_num(s, static_cast<float>(g_traffic.enabled)); }

void traffic_vehicles(script_stack* s, const uint8_t*) {
  // No manager and a manager with no vehicles both read 0.
  script_stack_push_num(s, g_traffic_manager != nullptr ? static_cast<float>(g_traffic_manager->count) : 0.0f);
}

// ---- time ----

void time_inc(script_stack* s, const uint8_t*) { script_stack_push_num(s, natives_game().time_increment()); }

// Only the dilation scripts set enters: the hero's and the other factors
// of the clock do not.
void dilated_time_inc(script_stack* s, const uint8_t*) {
  // The product is formed in double and narrowed once, at the push: a step of 0.5 under a dilation
  // of 0.5 gives 0.25. The held clock is not asked about here, as it is in global_time_dilation.
  const double step = natives_game().time_increment();
  script_stack_push_num(s, static_cast<float>(step * static_cast<double>(natives_game().global_dilation())));
}

// The held clock reads as stopped, not as the 0.001 the dilation keeps.
void global_time_dilation(script_stack* s, const uint8_t*) {
  // The hold is tested first, so while it lasts the dilation that scripts have set is hidden, not
  // changed.
  script_stack_push_num(s, natives_game().clock_held() ? 0.0f : natives_game().global_dilation());
}

// The script's name for this speaks of a real world timer, but the value is the game's play timer.
void play_timer(script_stack* s, const uint8_t*) { script_stack_push_num(s, natives_game().play_timer()); }

// ---- constants ----

void push_zero_word(script_stack* s, const uint8_t*) { script_stack_push_word(s, 0); }
// Separate from push_zero_word because this pushes a number: the table uses the word for an entity
// or a menu, and the number for flags, amounts and angles.
void push_zero(script_stack* s, const uint8_t*) { script_stack_push_num(s, 0.0f); }

// The camera and current view names come in pairs bound to the same camera_row, so they cannot
// give different answers. push_zero serves many names as well: to give one of them a real value,
// bind it to a function of its own, since a change inside push_zero would reach them all.
constexpr script_core_native all[] = {
    entry<hero>({0, 156, "slf__hero__t"}),
    entry<chase_cam>({0, 391, "slf__chase_cam__t"}),
    entry<camera_row<0>>({0, 828, "slf__get_camera_x_facing__t"}),
    entry<camera_row<0>>({0, 430, "slf__get_current_view_cam_x_facing__t"}),
    entry<camera_row<1>>({0, 146, "slf__get_camera_y_facing__t"}),
    entry<camera_row<1>>({0, 656, "slf__get_current_view_cam_y_facing__t"}),
    entry<camera_row<2>>({0, 381, "slf__get_camera_z_facing__t"}),
    entry<camera_row<2>>({0, 876, "slf__get_current_view_cam_z_facing__t"}),
    entry<camera_row<3>>({0, 607, "slf__get_camera_pos__t"}),
    entry<camera_row<3>>({0, 196, "slf__get_current_view_cam_pos__t"}),
    entry<tavik_enabled>({0, 657, "slf__is_tavik_cam_enabled__t"}),
    entry<animated_enabled>({0, 658, "slf__is_animated_cam_enabled__t"}),
    entry<point_near_hero>({0, 606, "slf__get_point_on_same_navmesh_as_hero__t"}),
    entry<player_type>({0, 672, "slf__get_player_type__t"}),
    entry<is_blackscreen>({0, 307, "slf__is_blackscreen__t"}),
    entry<is_zoom_map_up>({0, 768, "slf__is_zoom_map_up__t"}),
    entry<is_a_poi_featured>({0, 769, "slf__is_a_zoom_poi_featured__t"}),
    entry<ui_camera_entity>({0, 340, "slf__get_ui_camera_entity__t"}),
    entry<add_ui_light>({0, 796, "slf__add_ui_light__t"}),
    entry<option<&natives_option_settings::vibration>>({0, 129, "slf__is_vibration_option_enabled__t"}),
    entry<option<&natives_option_settings::camera_ud_inverted>>({0, 195, "slf__is_camera_ud_inverted__t"}),
    entry<option<&natives_option_settings::camera_lr_inverted>>({0, 875, "slf__is_camera_lr_inverted__t"}),
    entry<stop_vibration>({0, 438, "slf__stop_vibration__t"}),
    entry<traffic_enabled>({0, 383, "slf__is_traffic_enabled__t"}),
    entry<traffic_vehicles>({0, 615, "slf__get_num_traffic_vehicles__t"}),
    entry<time_inc>({0, 883, "slf__get_time_inc__t"}),
    entry<dilated_time_inc>({0, 203, "slf__get_dilated_time_inc__t"}),
    entry<global_time_dilation>({0, 667, "slf__get_global_time_dilation__t"}),
    entry<play_timer>({0, 446, "slf__get_hires_real_world_timer__t"}),
    entry<push_zero_word>({0, 790, "slf__get_debug_3d_widget_entity__t"}),
    entry<push_zero_word>({0, 130, "slf__get_root_debug_menu__t"}),
    entry<push_zero>({0, 256, "slf__is_debug_force_script_running__t"}),
    entry<push_zero>({0, 487, "slf__is_debug_force_script_retried__t"}),
    entry<push_zero>({0, 100, "slf__get_debug_3d_widget_x__t"}),
    entry<push_zero>({0, 336, "slf__get_debug_3d_widget_y__t"}),
    entry<push_zero>({0, 788, "slf__get_debug_3d_widget_scale__t"}),
    entry<push_zero>({0, 337, "slf__get_debug_3d_widget_tilt__t"}),
    entry<push_zero>({0, 789, "slf__get_debug_3d_widget_spin__t"}),
    entry<push_zero>({0, 338, "slf__get_debug_3d_widget_rotation__t"}),
    entry<push_zero>({0, 365, "slf__is_motion_sensor_option_enabled__t"}),
    entry<push_zero>({0, 424, "slf__get_red_xp__t"}),
    entry<push_zero>({0, 650, "slf__get_red_xp_percent__t"}),
    entry<push_zero>({0, 190, "slf__get_black_xp__t"}),
    entry<push_zero>({0, 425, "slf__get_black_xp_percent__t"}),
    entry<push_zero>({0, 871, "slf__get_unified_xp__t"}),
    entry<push_zero>({0, 191, "slf__get_unified_xp_percent__t"}),
};

}  // namespace

// The array has static storage, so the span stays valid for the whole run.
std::span<const script_core_native> global_value_natives() { return all; }
