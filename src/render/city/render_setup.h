#pragma once
// One-time set-up of the world's render state (off-screen scene, far-away
// list, frame render data, camera defaults, the world view's fixed values and
// its culling scene, the shadow maps, lights, materials); the app runs
// it once unless building packs, and hands the render data's effect sort
// (render/city/render_data/render_data.h) to the effects runtime right after it.
void render_setup();
// The app's end: waits for the render data's job and lets go of what the
// set-up made that a next set-up would make again (the frame render data,
// the far-away list's nodes, the render-data and culling scenes, the shadow
// maps). The far-away
// pool, the light manager and the material set stay.
void render_teardown();
// The configured far distance; the far plane is at least this + 1.
// TODO(render): which option or setting gives it is not known; it stays 0
// unless a caller sets it.
extern float render_configured_far_distance;

// Resets of the render state's statics. TODO(render): what the material
// animation's and the trees' resets clear is not known; they only mark the
// call.
// The render data, the material animators and the light statics: when the
// game is constructed.
void render_statics_reset();
// At a session end: the material-animation parameters cleared, the tree
// layer's end of session, and (once the new world exists) the material
// animators reset.
void material_anim_params_clear();
void tree_layer_end_session();
void material_animators_reset();

// The render manager: the resource "dvx_render_mgr" (type 72) of the boot
// packs, looked up once they have loaded; null when it is not loaded.
extern void* render_manager;
void render_manager_lookup();
