/*
 * Shows UI widgets as 3D models laid out by pack records. A widget starts from its layout record,
 * held as its own copy or as the pack's, and replays it through the setters, which rebuild the
 * placement matrix. BindAssets later makes the model, then the texts and child widgets that hang
 * on its members. Drawing brings the placement up to date, composes it with each member's matrix
 * and either submits a mesh or hands over to a text or child widget. Moves, fades, blinks and
 * model animation are stepped by separate update methods, and the next draw picks up what they
 * changed.
 */
#include "ui/widgets/widget.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

#include "anim/mocomp/animation_add_on.h"
#include "anim/nal/nal_data.h"
#include "anim/nal/nal_lookups.h"
#include "audio/game_sound_objects.h"
#include "core/debug/debug.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/scene_entity_container.h"
#include "entity/handles/entity_handle.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity.h"
#include "entity/model/services/game_state.h"
#include "hero/progression/meter_manager.h"
#include "entity/model/entity_base.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "resources/resource_key.h"
#include "resources/mash/mash_info.h"
#include "resources/mash/mash_memory.h"
#include "resources/packs/resource_context.h"
#include "ui/root/ui_game_links.h"
#include "ui/text/text.h"
#include "ui/widgets/missing_layouts.h"
#include "ui/widgets/widget_records.h"

namespace {

// The global sound object the UI posts its sounds on.
constexpr uint32_t ui_sound_object = 0x10000000u;

// Both comparisons are false for a NaN, so a NaN comes back unchanged.
float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// The record is built by placement new in a 64-aligned block, so it has to go back through
// free_record and not through delete. Null when the allocation fails.
IGO3DWidgetParameters* new_default_record() {
  void* block = mash_aligned_alloc(sizeof(IGO3DWidgetParameters), 64);
  return block != nullptr ? ::new (block) IGO3DWidgetParameters() : nullptr;
}

// Undoes both kinds of record a widget owns: the default one and the copy unmashed from a pack. In
// the copy the record is the first thing in the block, so its address is also the address to free.
void free_record(IGO3DWidgetParameters* p) {
  if (p == nullptr) return;
  p->~IGO3DWidgetParameters();
  mash_aligned_free(p);
}

// The pack's record of the name. Its header's byte 12 chooses how the
// widget holds it: set (the handler sets it when the pack loads) and the
// bytes behind the header are copied into a 64-aligned block of the
// widget's own, unmashed there (the prefix stream is read where it lies in
// the pack) and fixed up; clear and the widget works on the pack's record
// itself (*shared set), which must have been fixed up and not yet released
// by an earlier widget. Null, with one line, when there is no usable record.
IGO3DWidgetParameters* take_loaded_record(uint32_t name_hash, bool* shared) {
  *shared = false;
  uint32_t size = 0;
  auto* object =
      static_cast<uint8_t*>(resource_find(resource_key(name_hash, igo_widget_parameters_type), &size, nullptr));
  if (object == nullptr) {
    note_missing_layout(missing_layout_kind::widget, name_hash);
    return nullptr;
  }
  // The lookup returns the address just behind the header, so the header lies one mash_header
  // lower. The size counts from the header, as the test below shows.
  auto* bytes = object - sizeof(mash_header);
  auto* header = reinterpret_cast<mash_header*>(bytes);
  // The size is tested first, so the header's fields are read only once the resource is known to
  // hold a header and a record. The record must follow the header directly, and the data end the
  // header states must lie within the resource.
  if (size < sizeof(mash_header) + sizeof(IGO3DWidgetParameters) || header->root_offset != sizeof(mash_header) ||
      size < header->data_end) {
    debug_printf("IGO3DWidget: layout 0x%08x is shorter than a widget record; using the default layout\n",
                 name_hash);
    return nullptr;
  }
  if (header->in_use == 0) {
    // A fixed-up record carries its name in word 0 and its placement
    // matrix; one that was never fixed up (no handler took its pack) or
    // that an earlier widget released carries neither.
    auto* record = reinterpret_cast<IGO3DWidgetParameters*>(object);
    if (record->name != name_hash || record->placement == nullptr) {
      debug_printf("IGO3DWidget: layout 0x%08x is not fixed up; using the default layout\n", name_hash);
      return nullptr;
    }
    *shared = true;
    return record;
  }
  mash_info info(2, bytes, size, true);
  uint8_t* copy = info.copy_data_section();
  if (copy == nullptr) return nullptr;
  auto* record = reinterpret_cast<IGO3DWidgetParameters*>(info.take(0, 4, sizeof(IGO3DWidgetParameters)));
  if (record != nullptr) record->Unmash(info, nullptr, 0);
  // Both results are needed: a walk that starts well can still run into an error, which shows only
  // in info.ok() afterwards.
  if (record == nullptr || !info.ok()) {
    // Nothing was counted or allocated by the walk.
    debug_printf("IGO3DWidget: layout 0x%08x does not hold a widget record; using the default layout\n",
                 name_hash);
    mash_aligned_free(copy);
    return nullptr;
  }
  // Comes after the walk is known to have worked. Up to here a bad record is dropped by freeing
  // its raw block; from here on it needs its destructor too, which free_record runs.
  record->FixUp();
  return record;
}

}  // namespace

// Both curves meet 0 at u = 0 and 1 at u = 1. Kind 1 starts fast and slows down: u = 0.5 gives
// log10(5.5), about 0.74. Kind 0 is its mirror and starts slowly: u = 0.5 gives about 0.26. Any
// other kind is linear.
float igo_move_ease(float u, uint32_t kind) {
  switch (kind) {
    case 1:
      return std::log10(9.0f * u + 1.0f);
    case 0:
      return 1.0f - std::log10(1.0f + 9.0f * (1.0f - u));
    default:
      return u;
  }
}

// Makes no model, text or child: assets_bound starts at 0 and the binding waits for BindAssets.
// The two mesh parameters start at -1, which Render3D takes as not set.
IGO3DWidget::IGO3DWidget(uint32_t name_hash)
    : parameters(nullptr),
      flags(flag_visible),
      alpha(1.0f),
      scale_factor(1.0f),
      alpha_factor(1.0f),
      scale_offset{1.0f, 1.0f, 1.0f},
      tint{1.0f, 1.0f, 1.0f},
      uv_offset{0.0f, 0.0f},
      mesh_param_a(-1),
      mesh_param_b(-1),
      model(0),
      assets_bound(0),
      camera_member(no_member),
      fade_shown(1),
      fading_in(0),
      fading_out(0),
      fade_in_left(0.0f),
      fade_in_duration(1.0f),
      fade_out_left(0.0f),
      fade_out_duration(1.0f),
      fade_in_change(1.0f),
      fade_in_start(0.0f),
      fade_out_change(1.0f),
      fade_out_end(0.0f),
      blinking(0),
      blink_left(0.0f),
      blink_time(1.0f),
      blink_alpha_a(0.0f),
      blink_alpha_b(1.0f),
      blink_phase(0),
      blink_starts_on_b(1),
      blink_ends_on_b(1),
      blink_half_period(1.0f),
      record_revision_seen(0),
      move_from{0.0f, 0.0f, 0.0f},
      move_to{0.0f, 0.0f, 0.0f},
      move_elapsed(0.0f),
      move_duration(0.0f),
      moving(0),
      move_easing(1),
      move_started(0) {
  model_base_transform.set_identity();
  LoadParameters(name_hash);
}

// Overwrites the record pointer without releasing what it held, so no record may be held on entry.
// A hash of 0 skips the lookup and gives the default record.
void IGO3DWidget::LoadParameters(uint32_t name_hash) {
  bool shared = false;
  IGO3DWidgetParameters* loaded = name_hash != 0 ? take_loaded_record(name_hash, &shared) : nullptr;
  // The destructor reads this flag to decide between releasing the pack's record in place and
  // freeing the widget's own, so it must match where the record came from.
  if (shared)
    flags |= flag_pack_record;
  else
    flags &= ~flag_pack_record;
  if (loaded != nullptr) {
    parameters = loaded;
    ApplyRecord();
  } else {
    // A default record is not replayed through the setters; it keeps what its constructor gave it.
    parameters = new_default_record();
    if (parameters == nullptr) debug_printf("IGO3DWidget: out of memory for a layout record\n");
  }
  // Read last, after the setters have placed the record, so the first draw recomputes the matrix
  // only if the record has changed since.
  record_revision_seen = parameters != nullptr ? parameters->revision : 0;
}

void IGO3DWidget::ApplyRecord() {
  if (parameters == nullptr) return;
  // Copies: each setter writes the record it reads from.
  const float x = parameters->x, y = parameters->y, depth = parameters->depth;
  const float rotation = parameters->rotation, tilt = parameters->tilt, spin = parameters->spin;
  const float scale = parameters->scale;
  const uint32_t alignment = parameters->widescreen_alignment;
  // This setter and the rotation, tilt, spin and alignment ones each rebuild the placement, so the
  // matrix is complete only after the last of them. SetScale merely stores its value.
  SetPosition(x, y, depth);
  SetRotation(rotation);
  SetTilt(tilt);
  SetSpin(spin);
  SetScale(scale);
  SetWidescreenAlignment(alignment);
}

IGO3DWidget::~IGO3DWidget() {
  // The child widgets still held are the ones BindChildWidgets made (a
  // derived widget deletes and drops its own before this runs).
  for (auto& [index, child] : member_widgets) delete child;
  for (IGO3DWidget* child : free_widgets) delete child;
  free_widgets.clear();
  // So are the texts still held: BindTexts made them.
  for (auto& [index, text] : member_texts) delete text;
  for (IGO3DText* text : free_texts) delete text;
  free_texts.clear();
  member_texts.clear();
  member_widgets.clear();
  destroy_model();
  if ((flags & flag_pack_record) != 0 && parameters != nullptr) {
    // The pack's own record: released where it lies and its header's byte
    // cleared, so the pack's unload does not release it a second time.
    parameters->Release();
    (reinterpret_cast<uint8_t*>(parameters) - sizeof(mash_header))[offsetof(mash_header, in_use)] = 0;
  } else {
    // Also reached when no record could be allocated; free_record accepts null.
    free_record(parameters);
  }
  flags &= ~flag_pack_record;
  parameters = nullptr;
}

// The model is held by handle, so the entity may already be gone. The animation is released while
// the entity can still be reached through the handle, and then the entity is destroyed.
void IGO3DWidget::destroy_model() {
  if (model != 0) {
    auto* e = static_cast<entity_base*>(entity_from_handle(model));
    if (e != nullptr) {
      StopAnim();
      scene_entity_world().destroy_entity(e);
    }
  }
  // Cleared even when the handle led nowhere. BindAssets makes a model only while both are 0, so
  // this lets the next draw bind afresh.
  model = 0;
  assets_bound = 0;
}

void IGO3DWidget::place() {
  if (parameters == nullptr) return;
  parameters->ComputePlacement();
}

// ---- tween ----

void IGO3DWidget::Update(float dt) {
  // The tween runs only once a move was started: a widget that only plays
  // its model's animation stays where it is (and one whose move ended goes
  // back to its end point while the animation plays).
  if (!move_started || (!moving && !IsAnimPlaying())) return;
  move_elapsed += dt;
  // No time has passed yet, so the widget sits on its start point. This also keeps a move of
  // duration 0 from dividing 0 by 0 below.
  if (move_elapsed == 0.0f) {
    SetPosition(move_from[0], move_from[1], move_from[2]);
    return;
  }
  // Sets the end point exactly instead of trusting the curve, and covers a step that overshoots.
  // move_started stays set, which is what lets later calls come back here while an animation
  // plays.
  if (move_elapsed >= move_duration) {
    moving = 0;
    SetPosition(move_to[0], move_to[1], move_to[2]);
    return;
  }
  // A move from x = 10 to x = 20 over 2 seconds, 1 second in, has u = 0.5: linear easing puts it
  // at 15, easing 1 at about 17.4.
  const float t = igo_move_ease(move_elapsed / move_duration, move_easing);
  SetPosition(move_from[0] + (move_to[0] - move_from[0]) * t, move_from[1] + (move_to[1] - move_from[1]) * t,
              move_from[2] + (move_to[2] - move_from[2]) * t);
}

void IGO3DWidget::MoveTo(float duration, float from_x, float from_y, float from_z, float to_x, float to_y,
                         float to_z, uint32_t easing) {
  // A move is refused while the model's animation plays or when the duration is negative.
  // Otherwise it replaces any move in progress. The position itself does not change until the next
  // Update, and a duration of 0 reaches the end point on the first step with time in it.
  if (IsAnimPlaying() || duration < 0.0f) return;
  move_elapsed = 0.0f;
  move_duration = duration;
  move_from[0] = from_x;
  move_from[1] = from_y;
  move_from[2] = from_z;
  move_to[0] = to_x;
  move_to[1] = to_y;
  move_to[2] = to_z;
  move_easing = easing;
  moving = 1;
  move_started = 1;
}

// ---- drawing ----

void IGO3DWidget::Draw() {
  // A hidden widget returns before Render3D, so being hidden also puts off the binding Render3D
  // would do.
  if (IsVisible()) Render3D();
}

// Shared by all widgets. Render3D takes the light set from here and draws nothing without one; it
// also finds here the camera widget and the widget that camera is attached to.
igo_draw_state g_igo_draw;

namespace {

// A 64-byte matrix from the frame arena; null (after the arena's report)
// when it is full.
matrix4x4* frame_matrix_alloc() {
  // The callers already hold this lock while they fill a block, so it has to be a recursive one.
  recursive_lock_guard guard(&render_list_lock);
  return static_cast<matrix4x4*>(render_list_alloc(sizeof(matrix4x4), 16));
}

}  // namespace

void IGO3DWidget::Render3D() {
  // Binding comes before the alpha test, so even a fully transparent widget gets its model, texts
  // and children on its first draw.
  if (!assets_bound) {
    BindAssets();
    assets_bound = 1;
  }
  if (alpha <= 0.0f || parameters == nullptr) return;
  auto* e = static_cast<entity_base*>(entity_from_handle(model));
  if (e == nullptr) return;
  // A revision other than the one last seen means the record has changed since its matrix was last
  // brought up to date here.
  if (parameters->revision != record_revision_seen) {
    parameters->ComputePlacement();
    record_revision_seen = parameters->revision;
  }
  if (parameters->placement == nullptr) return;
  const matrix4x4& placement = *parameters->placement;

  // One block serves the whole widget; without it nothing is drawn.
  mesh_instance_params* block = frame_ptr_list_alloc();
  if (block == nullptr) return;
  mesh_instance_record draw{};
  draw.flags = mesh_instance_card;
  bool uniform = true;

  const float record_scale = parameters->scale;
  const double s = static_cast<double>(record_scale) * static_cast<double>(scale_factor);
  // The scale is sent only when it differs from 1. Despite its name, uniform means no scaling at
  // all: an even scale of 2 clears it too, while a record scale of 2 with a factor of 0.5 leaves
  // it set.
  if (!(s == 1.0 && scale_offset[0] == 1.0f && scale_offset[1] == 1.0f && scale_offset[2] == 1.0f)) {
    draw.flags |= mesh_instance_scaled;
    draw.scale[0] = static_cast<float>(scale_offset[0] * s);
    draw.scale[1] = static_cast<float>(scale_offset[1] * s);
    draw.scale[2] = static_cast<float>(scale_offset[2] * s);
    draw.scale[3] = 0.0f;
    uniform = false;
  }

  // Ends the draw for the children and texts as well, not just for this widget's meshes.
  if (g_igo_draw.light_set == nullptr) return;
  const float shown_alpha = alpha_factor * alpha;
  {
    // The kinds' registry must not change while the block is filled.
    recursive_lock_guard guard(&render_list_lock);
    mesh_params_set_ptr(block, mesh_param.lights, g_igo_draw.light_set);
    // White at full alpha needs no tint entry. The alpha travels as the fourth component. If the
    // arena has no room, the widget is still drawn, without its tint.
    if (!(shown_alpha == 1.0f && tint[0] == 1.0f && tint[1] == 1.0f && tint[2] == 1.0f)) {
      float* colour = frame_float4_alloc(tint[0], tint[1], tint[2], shown_alpha);
      if (colour != nullptr) mesh_params_set_ptr(block, mesh_param.tint, colour);
    }
    if (uv_offset[0] != 0.0f || uv_offset[1] != 0.0f) {
      matrix4x4* uv = frame_matrix_alloc();
      if (uv != nullptr) {
        uv->set_identity();
        // Row 3 holds the translation, here as in the member matrices below.
        uv->m[3][0] = uv_offset[0];
        uv->m[3][1] = uv_offset[1];
        mesh_params_set_ptr(block, mesh_param.texture_transform, uv);
      }
    }
    // Negative means not set, while 0 is a value and is passed on.
    if (mesh_param_a >= 0) mesh_params_set(block, mesh_param.int_a, static_cast<uint32_t>(mesh_param_a));
    if (mesh_param_b >= 0) mesh_params_set(block, mesh_param.int_b, static_cast<uint32_t>(mesh_param_b));
  }

  // Handed to texts and child widgets as their scale factor. It leaves out scale_offset, which
  // applies only to this widget's own meshes and member positions.
  const float drawn_scale = record_scale * scale_factor;
  // A model that is not a conglomerate has one mesh and no members. The return comes before the
  // loops below, so texts and child widgets are drawn only for a conglomerate.
  if (!e->is_conglomerate()) {
    nglMesh* mesh = e->is_entity() ? static_cast<entity*>(e)->get_mesh() : nullptr;
    if (mesh != nullptr) RenderMesh(mesh, placement, &draw, block);
    return;
  }

  auto* c = static_cast<conglomerate*>(e);
  nglMesh* own = c->get_mesh();
  if (own != nullptr && c->bone_matrices.count > 0) {
    // Works on a copy, so the skinning flag and bones do not reach the member meshes drawn later
    // with the same record.
    mesh_instance_record skinned = draw;
    skinned.flags |= mesh_instance_card | mesh_instance_skinned;
    skinned.matrix_count = c->bone_matrices.count;
    skinned.bones = c->bone_matrices.data;
    RenderOwnMesh(own, placement, &skinned, block);
  }

  matrix4x4 shift;
  shift.set_identity();
  for (uint32_t i = 0; i < c->member_count(); ++i) {
    entity_base* member = c->members.data[i];
    if (member == nullptr) continue;
    const auto index = static_cast<int32_t>(i);
    matrix4x4 m;
    m.set_identity();
    c->get_member_abs_po(static_cast<int16_t>(i), m);
    // Resets the fourth column to 0, 0, 0, 1, so the orthonormalizing and multiplying below work
    // on a plain affine matrix.
    m.m[0][3] = 0.0f;
    m.m[1][3] = 0.0f;
    m.m[2][3] = 0.0f;
    m.m[3][3] = 1.0f;
    // Drops the member's own scale: the widget's scale reaches only its
    // position.
    matrix4x4_orthonormalize_keep_z(m);
    matrix4x4 w;
    if (!uniform) {
      const float x = m.m[3][0], y = m.m[3][1], z = m.m[3][2];
      // The shift is the scaled position less the position itself, because it is added to a matrix
      // that already holds the position. With x = 10 and a total scale of 2 it is 10, and the
      // member lands at 20.
      const float sx = x * record_scale * scale_factor * scale_offset[0] - x;
      const float sy = y * record_scale * scale_factor * scale_offset[1] - y;
      const float sz = z * record_scale * scale_factor * scale_offset[2] - z;
      matrix4x4_translation(shift, vector3d(sx, sy, sz));
      matrix4x4_multiply(w, m, shift);
    } else {
      matrix4x4_copy(w, m);
    }

    // The camera widget is shared and may have moved to another widget, in which case this one
    // forgets the member. It ignores this widget's alpha. No continue follows, so whatever else
    // belongs to the member is still drawn.
    if (index == camera_member) {
      IGO3DWidget* camera = g_igo_draw.camera;
      if (camera == nullptr || g_igo_draw.camera_attached_to != this) {
        camera_member = no_member;
      } else {
        camera->SetScaleFactor(drawn_scale);
        camera->SetAlphaFactor(1.0f);
        RenderChildWidget(camera, placement, w, &draw, block);
      }
    }

    // A bound text stands in for the member's mesh. The continue lies outside the null test, so a
    // null entry also keeps the mesh from being drawn. Texts are looked up before child widgets
    // and win if both sit on one member.
    if (auto t = member_texts.find(index); t != member_texts.end()) {
      if (t->second != nullptr) {
        t->second->SetScaleFactor(drawn_scale);
        t->second->SetAlphaFactor(shown_alpha);
        RenderChildText(t->second, placement, w, &draw, block);
      }
      continue;
    }
    if (auto c_w = member_widgets.find(index); c_w != member_widgets.end()) {
      if (c_w->second != nullptr) {
        c_w->second->SetScaleFactor(drawn_scale);
        c_w->second->SetAlphaFactor(shown_alpha);
        RenderChildWidget(c_w->second, placement, w, &draw, block);
      }
      continue;
    }

    nglMesh* mesh = member->is_entity() ? static_cast<entity*>(member)->get_mesh() : nullptr;
    if (mesh == nullptr) continue;
    const mesh_instance_record* member_flags = &draw;
    mesh_instance_record scaled;
    if (member->is_actor()) {
      vector3d rs;
      static_cast<actor*>(member)->get_render_scale(rs);
      if (!(rs.x == 1.0f && rs.y == 1.0f && rs.z == 1.0f)) {
        // The actor's own render scale multiplies the widget's: a drawn scale of 2 with a render
        // scale of 1.5 gives 3. The copy keeps this to one member, and it must outlive the
        // DrawMember call that gets its address.
        scaled = draw;
        scaled.flags |= mesh_instance_scaled;
        scaled.scale[0] = drawn_scale * scale_offset[0] * rs.x;
        scaled.scale[1] = drawn_scale * scale_offset[1] * rs.y;
        scaled.scale[2] = drawn_scale * scale_offset[2] * rs.z;
        scaled.scale[3] = 0.0f;
        member_flags = &scaled;
      }
    }
    DrawMember(mesh, index, placement, w, member_flags, block);
  }

  // Free texts belong to no member, so they hang on the widget's placement alone.
  matrix4x4 identity;
  identity.set_identity();
  for (IGO3DText* text : free_texts) {
    if (text == nullptr) continue;
    text->SetScaleFactor(drawn_scale);
    text->SetAlphaFactor(shown_alpha);
    RenderChildText(text, placement, identity, &draw, block);
  }
  // A child's hook may drop the child from this list (a script widget's
  // does): step past it before the call.
  for (auto next = free_widgets.begin(); next != free_widgets.end();) {
    IGO3DWidget* child = *next++;
    if (child == nullptr || child->parameters == nullptr) continue;
    child->SetScaleFactor(drawn_scale);
    child->SetAlphaFactor(shown_alpha);
    // Screen x runs along the model's -x, depth along its y and screen y
    // along its z.
    const float k = 0.01f * drawn_scale;
    // Record positions are a hundredth of a model unit each. With no scaling, an x of 50 becomes
    // 0.5 and is placed at -0.5 on the model's x axis.
    float x = child->parameters->x * k, y = child->parameters->y * k, d = child->parameters->depth * k;
    if (!uniform) {
      const float again = scale_factor * record_scale;
      x *= again;
      y *= again;
      d *= again;
    }
    matrix4x4 at;
    matrix4x4_translation(at, vector3d(-x, d, y));
    RenderChildWidget(child, placement, at, &draw, block);
  }
}

void IGO3DWidget::RenderMesh(nglMesh* mesh, const matrix4x4& matrix, const mesh_instance_record* render_flags,
                             mesh_instance_params* params) {
  // RenderMember and RenderOwnMesh both end here, so this is the one place where a widget's mesh
  // enters the draw list.
  nglListAddMesh(mesh, matrix, render_flags, instance_holder(params), 0);
}
void IGO3DWidget::RenderMember(nglMesh* mesh, int32_t, const matrix4x4& placement, const matrix4x4& world,
                               const mesh_instance_record* f, mesh_instance_params* p) {
  matrix4x4 at;
  // The member's matrix applies first and the widget's placement second; swapping the factors
  // would turn and move the member about the wrong origin.
  matrix4x4_multiply(at, world, placement);
  RenderMesh(mesh, at, f, p);
}
void IGO3DWidget::RenderOwnMesh(nglMesh* mesh, const matrix4x4&, const mesh_instance_record* f,
                                mesh_instance_params* p) {
  // Takes the placement from the record and ignores the matrix passed in. Render3D passes that
  // same matrix, so the two agree there.
  if (parameters != nullptr && parameters->placement != nullptr) RenderMesh(mesh, *parameters->placement, f, p);
}
// Passes the two matrices on separately, where RenderChildText multiplies them first.
void IGO3DWidget::DrawText(IGO3DText* text, const matrix4x4& first, const matrix4x4& second) {
  if (text != nullptr) text->Draw(first, second);
}
void IGO3DWidget::RenderChildWidget(IGO3DWidget* child, const matrix4x4& placement, const matrix4x4& world,
                                    const mesh_instance_record*, mesh_instance_params*) {
  if (child == nullptr || child->parameters == nullptr || child->parameters->placement == nullptr) return;
  // The child draws in this widget's frame: its placement for this draw is
  // the matrix at its member times this widget's placement.
  if (child->parameters->revision != child->record_revision_seen) {
    // Must be settled before the matrix is replaced. Otherwise the child's own Render3D would find
    // an old revision, recompute the placement and overwrite the composed matrix.
    child->parameters->ComputePlacement();
    child->record_revision_seen = child->parameters->revision;
  }
  matrix4x4& own = *child->parameters->placement;
  const matrix4x4 kept = own;
  // Replaces the child's matrix outright, so the child's own placement has no part in where it is
  // drawn here. A free child's position reaches it through world instead. The saved matrix goes
  // back after the draw.
  matrix4x4_multiply(own, world, placement);
  child->Draw();
  own = kept;
}
namespace {

// The fraction a layout binds a value to: 1 the hero's health, 2 and 3 game
// meters 0 and 1. False when the source has nothing to give.
bool bound_fraction(uint32_t source, float& t) {
  t = 0.0f;
  if (source == 1) return ui_game_links().hero_health_fraction(&t);
  if ((source == 2 || source == 3) && g_meter_manager != nullptr) {
    t = g_meter_manager->get_meter_fraction(source - 2);
    return true;
  }
  return false;
}

}  // namespace

void IGO3DWidget::DrawMember(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                             const mesh_instance_record* f, mesh_instance_params* p) {
  const IGO3DWidgetParameters* r = parameters;
  if (r == nullptr || r->effect_source == 0 || r->effect_target == 0) {
    RenderMember(mesh, member, placement, world, f, p);
    return;
  }
  // The bound value: the record's range at the source's fraction; 0 (the
  // start not added) while the source has nothing to give.
  float t = 0.0f;
  // With a start of 10 and an end of 30, a fraction of 0.25 gives 15.
  const float v = bound_fraction(r->effect_source, t) ? r->effect_start + (r->effect_end - r->effect_start) * t : 0.0f;

  switch (r->effect_target) {
    case 2:
    case 3:
    case 10: {
      // The shift is this member's alone: a copy of the widget's block. An
      // arena that cannot give one has reported it; the member is drawn
      // unshifted.
      recursive_lock_guard guard(&render_list_lock);
      mesh_instance_params* copy = frame_ptr_list_alloc();
      if (copy == nullptr) break;
      if (p != nullptr) std::memcpy(copy, p, ngl_instance_params_size());
      // The copied block may carry the widget's own UV offset. It is cleared so the bound shift
      // replaces that offset instead of adding to it, and so no old shift remains if the matrix
      // below cannot be allocated.
      mesh_params_clear(copy, mesh_param.texture_transform);
      if (matrix4x4* uv = frame_matrix_alloc(); uv != nullptr) {
        uv->set_identity();
        // Target 2 shifts along the first texture axis, target 10 along the same axis the other
        // way, and target 3 along the second.
        uv->m[3][0] = r->effect_target == 2 ? v : (r->effect_target == 10 ? -v : 0.0f);
        uv->m[3][1] = r->effect_target == 3 ? v : 0.0f;
        mesh_params_set_ptr(copy, mesh_param.texture_transform, uv);
      }
      RenderMember(mesh, member, placement, world, f, copy);
      return;
    }
    case 4:
      // Reaches the block when the widget next draws.
      SetMeshParamB(static_cast<int32_t>(v));
      break;
    case 5:
      // Works like target 4, one draw late. The cast drops the fraction, so 2.9 becomes 2, and a
      // value of -1 or less switches the parameter off, since Render3D skips negative ones.
      SetMeshParamA(static_cast<int32_t>(v));
      break;
    default:
      break;
  }
  RenderMember(mesh, member, placement, world, f, p);
}
void IGO3DWidget::RenderChildText(IGO3DText* text, const matrix4x4& placement, const matrix4x4& world,
                                  const mesh_instance_record*, mesh_instance_params*) {
  if (text == nullptr) return;
  // A text bound to the hero's health shows the bound value as a whole
  // number; the meter sources give a text no value.
  if (const IGO3DTextElement* e = text->GetElement();
      e != nullptr && e->value_source != 0 && e->value_display != 0) {
    float t = 0.0f;
    const float v = e->value_source == 1 && bound_fraction(1, t)
                        ? e->value_first + (e->value_second - e->value_first) * t
                        : 0.0f;
    // Other display modes leave the text as it is. The cast cuts off the fraction: a range of 0 to
    // 100 at 0.756 shows 75. The longest 32-bit number takes 11 characters plus the terminator, so
    // 16 are enough.
    if (e->value_display == 1) {
      char digits[16];
      std::snprintf(digits, sizeof digits, "%d", static_cast<int32_t>(v));
      text->SetText(mString(digits));
    }
  }
  matrix4x4 at;
  matrix4x4_multiply(at, world, placement);
  text->DrawPlaced(at);
}

// ---- accessors ----

void IGO3DWidget::SetVisible(bool on) {
  if (on)
    flags |= flag_visible;
  else
    flags &= ~flag_visible;
}

// The third coordinate is stored as the record's depth. Without a record this and the other record
// setters do nothing, and the getters return their defaults.
void IGO3DWidget::SetPosition(float x, float y, float z) {
  if (parameters == nullptr) return;
  parameters->x = x;
  parameters->y = y;
  parameters->depth = z;
  place();
}
void IGO3DWidget::SetPosition2D(float x, float y) {
  if (parameters == nullptr) return;
  parameters->x = x;
  parameters->y = y;
  place();
}
void IGO3DWidget::GetPosition2D(float& x, float& y) const {
  x = GetX();
  y = GetY();
}
void IGO3DWidget::SetDepth(float z) {
  if (parameters == nullptr) return;
  parameters->depth = z;
  place();
}
void IGO3DWidget::SetRotation(float angle) {
  if (parameters == nullptr) return;
  parameters->rotation = angle;
  place();
}
void IGO3DWidget::SetTilt(float angle) {
  if (parameters == nullptr) return;
  parameters->tilt = angle;
  place();
}
void IGO3DWidget::SetSpin(float angle) {
  if (parameters == nullptr) return;
  parameters->spin = angle;
  place();
}
void IGO3DWidget::SetScale(float s) {
  // Applied when drawing: no re-placement.
  if (parameters != nullptr) parameters->scale = s;
}
void IGO3DWidget::SetScaleOffset(float a, float b, float c) {
  // The offsets are kept in model axes, where screen y runs along z and depth along y, so the
  // second argument goes to index 2 and the third to index 1. Arguments 1, 2, 3 are stored as 1,
  // 3, 2.
  scale_offset[0] = a;
  scale_offset[2] = b;
  scale_offset[1] = c;
}
void IGO3DWidget::SetWidescreenAlignment(uint32_t mode) {
  if (parameters == nullptr) return;
  parameters->widescreen_alignment = mode;
  place();
}
void IGO3DWidget::SetTag(uint32_t tag) {
  if (parameters != nullptr) parameters->tag = tag;
}
// Sets colour only; the fourth component of the tint comes from the alpha at draw time.
void IGO3DWidget::SetColor(float r, float g, float b) {
  tint[0] = clamp01(r);
  tint[1] = clamp01(g);
  tint[2] = clamp01(b);
}
void IGO3DWidget::SetUVOffset(float u, float v) {
  uv_offset[0] = u;
  uv_offset[1] = v;
}
float IGO3DWidget::GetX() const { return parameters != nullptr ? parameters->x : 0.0f; }
float IGO3DWidget::GetY() const { return parameters != nullptr ? parameters->y : 0.0f; }
float IGO3DWidget::GetDepth() const { return parameters != nullptr ? parameters->depth : 0.0f; }
float IGO3DWidget::GetRotation() const { return parameters != nullptr ? parameters->rotation : 0.0f; }
float IGO3DWidget::GetTilt() const { return parameters != nullptr ? parameters->tilt : 0.0f; }
float IGO3DWidget::GetSpin() const { return parameters != nullptr ? parameters->spin : 0.0f; }
// Without a record the scale reads as 1, the value that changes nothing, where the other getters
// give 0.
float IGO3DWidget::GetScale() const { return parameters != nullptr ? parameters->scale : 1.0f; }
bool IGO3DWidget::HasStartAnim() const { return parameters != nullptr && parameters->start_anim != 0; }
uint32_t IGO3DWidget::GetWidescreenAlignment() const {
  return parameters != nullptr ? parameters->widescreen_alignment : 0;
}
uint32_t IGO3DWidget::GetTag() const { return parameters != nullptr ? parameters->tag : 0; }

// ---- fades and blink ----

void IGO3DWidget::FadeIn(float duration, float from_alpha, float to_alpha, float delay) {
  fade_in_duration = duration;
  // One countdown covers the delay and then the fade. Starting a fade-in also cancels a fade-out,
  // so the two never run together.
  fade_in_left = duration + delay;
  fade_out_left = 0.0f;
  fading_in = 1;
  fading_out = 0;
  fade_in_change = to_alpha - from_alpha;
  fade_in_start = from_alpha;
  fade_shown = 1;
  // A step of no time puts the start alpha in place at once when there is no delay. With neither
  // delay nor duration it finishes the fade here.
  UpdateFade(0.0f);
}

void IGO3DWidget::FadeOut(float duration, float from_alpha, float to_alpha, float delay) {
  fade_out_duration = duration;
  fade_out_left = duration + delay;
  fade_in_left = 0.0f;
  fading_out = 1;
  fading_in = 0;
  // Stored as start minus end, the reverse of FadeIn, because the alpha is worked out from the end
  // value and the time left.
  fade_out_change = from_alpha - to_alpha;
  fade_out_end = to_alpha;
  fade_shown = 1;
  UpdateFade(0.0f);
}

void IGO3DWidget::UpdateFade(float dt) {
  if (fading_in) {
    // With a duration of 2 and a delay of 1 the time left starts at 3, and the alpha holds until
    // it reaches 2. With 0.5 left, a fade from 0 to 1 stands at (2 - 0.5) / 2 = 0.75.
    fade_in_left -= dt;
    if (fade_in_left <= 0.0f) {
      fade_in_left = 0.0f;
      fading_in = 0;
      fade_shown = 1;
      SetAlpha(fade_in_start + fade_in_change);
    } else if (fade_in_left <= fade_in_duration && fade_in_duration != 0.0f) {
      // A time left beyond the duration is the delay: the alpha holds.
      SetAlpha(fade_in_start + fade_in_change * (fade_in_duration - fade_in_left) / fade_in_duration);
    }
  }
  if (fading_out) {
    fade_out_left -= dt;
    if (fade_out_left <= 0.0f) {
      fade_out_left = 0.0f;
      fading_out = 0;
      // Cleared only once the fade-out has run to its end; starting a fade or a blink sets it
      // again.
      fade_shown = 0;
      SetAlpha(fade_out_end);
    } else if (fade_out_left <= fade_out_duration && fade_out_duration != 0.0f) {
      // A fade from 1 to 0.2 over 4 seconds with 1 second left gives 0.2 + 0.8 * 1 / 4 = 0.4.
      SetAlpha(fade_out_end + fade_out_change * fade_out_left / fade_out_duration);
    }
  }
}

// A running fade is not cancelled. Fade and blink both set the alpha, so when both run, the one
// updated last in a frame decides what is drawn.
void IGO3DWidget::StartBlink(float alpha_a, float alpha_b, int32_t count, float time, uint8_t starts_on_b,
                             uint8_t ends_on_b, float delay) {
  // No count blinks less than once: a count of 0 would give a zero or
  // negative period.
  if (count < 1) count = 1;
  blink_alpha_a = alpha_a;
  blink_alpha_b = alpha_b;
  blink_time = time;
  blink_starts_on_b = starts_on_b;
  blink_ends_on_b = ends_on_b;
  blink_left = time + delay;
  blinking = 1;
  fade_shown = 1;
  const bool differ = (starts_on_b != 0) != (ends_on_b != 0);
  // Blinking back to the alpha it starts on takes an even number of half periods, ending on the
  // other one takes an odd number. With a count of 3 over 3 seconds that is 6 halves of 0.5 or 5
  // halves of 0.6.
  blink_half_period = time / static_cast<float>(differ ? 2 * count - 1 : 2 * count);
  UpdateBlink(0.0f);
}

void IGO3DWidget::UpdateBlink(float dt) {
  if (!blinking) return;
  blink_left -= dt;
  // Ends on the chosen alpha exactly. With blink_left at 0 the phase step below is skipped and
  // cannot overwrite it.
  if (blink_left <= 0.0f) {
    blink_left = 0.0f;
    blinking = 0;
    SetAlpha(blink_ends_on_b ? blink_alpha_b : blink_alpha_a);
  }
  // More time left than the blink lasts is the delay, during which the alpha holds. The half
  // period is tested because it is the divisor.
  if (blink_left <= blink_time && blink_left != 0.0f && blink_half_period > 0.0f) {
    // Phases are counted back from the end, so the last half period is phase 0 and shows the alpha
    // opposite to the final one. With halves of 0.5 and 0.7 left, the phase is 1 and shows the
    // alpha the blink ends on.
    blink_phase = static_cast<uint32_t>(blink_left / blink_half_period) % 2u;
    const bool on_b = blink_ends_on_b ? blink_phase == 1 : blink_phase == 0;
    SetAlpha(on_b ? blink_alpha_b : blink_alpha_a);
  }
}

// ---- sound ----

void IGO3DWidget::PlaySound(uint32_t sound_name_hash) {
  // A hidden widget stays silent.
  if (IsVisible()) sound_post_event(sound_name_hash, ui_sound_object);
}

// ---- model, members and bound assets ----

int32_t IGO3DWidget::FindMemberIndex(uint32_t member_name_hash) const {
  auto* e = static_cast<entity_base*>(entity_from_handle(model));
  conglomerate* c = as_conglomerate(e);
  if (c == nullptr) return no_member;
  // The cast sign-extends, so an index of 0xffff comes out as -1 and not as 65535.
  return static_cast<int16_t>(c->find_member_index(member_name_hash));
}

// The model must be loaded first, since the member is looked up in it. On true the widget holds
// the text and its destructor deletes it; on false the text is still the caller's.
bool IGO3DWidget::AttachTextToMarker(IGO3DText* text, uint32_t member_name_hash) {
  const int32_t index = FindMemberIndex(member_name_hash);
  if (index == no_member || text == nullptr) return false;
  member_texts[index] = text;
  return true;
}

// Follows the same ownership rule as the texts but accepts a null child, which leaves its member
// with nothing drawn.
bool IGO3DWidget::AttachWidgetToMarker(IGO3DWidget* child, uint32_t member_name_hash) {
  const int32_t index = FindMemberIndex(member_name_hash);
  if (index == no_member) return false;
  member_widgets[index] = child;
  return true;
}

void* IGO3DWidget::LoadModel(uint32_t model_name_hash) {
  // The old model goes first, so a failed load leaves the widget with no model rather than the old
  // one.
  destroy_model();
  world_entity_list* list = g_game_state.world_entities;
  entity_base* e = list != nullptr ? world_create_entity_by_name(list, model_name_hash, 0) : nullptr;
  if (e == nullptr) return nullptr;
  model = e->handle;
  // The widget draws the model itself: the world must neither show it nor
  // collide with it.
  e->set_visible(false, false);
  e->enable_collisions(0, 0);
  // Kept for RestoreModelTransform, which puts the model back here before a record animation
  // starts.
  if (e->local_po != nullptr) model_base_transform = *e->local_po;
  return e;
}

namespace {

// Gives null for a missing model, for one that is not an actor and for an actor with no controller
// yet, so callers need only test the result.
animation_controller_handle* model_controller(uint32_t model) {
  auto* e = static_cast<entity_base*>(entity_from_handle(model));
  if (e == nullptr || !e->is_actor()) return nullptr;
  return static_cast<actor*>(e)->anim_controller;
}

}  // namespace

void IGO3DWidget::ResetModelAnims() {
  auto* e = static_cast<entity_base*>(entity_from_handle(model));
  if (e == nullptr || !e->is_actor()) return;
  auto* a = static_cast<actor*>(e);
  // PlayAnim gives up without a controller, so an actor that has none yet needs this call before
  // its first animation.
  a->ensure_animation_controller();
  StopAnim();
}

void IGO3DWidget::PlayAnim(uint32_t anim_name_hash, const char* anim_name) {
  // BindAssets plays the first animation through this method. It has set assets_bound again by
  // then, so the two do not call each other endlessly.
  if (!assets_bound) BindAssets();
  animation_controller_handle* controller = model_controller(model);
  if (controller == nullptr) return;
  nalAnim* anim = nalFindAnim(nalResourceKey{anim_name, anim_name_hash});
  if (anim == nullptr) {
    debug_printf("nalGetAnim returned NULL in IGO3dWidget::PlayAnim. Anim name = %s\n",
                 anim_name != nullptr ? anim_name : "");
    return;
  }
  animation_controller_play_base_layer(controller, anim, nullptr, 0.0f, 32.0f, 0, 1, nullptr, nullptr, 0);
}

void IGO3DWidget::StopAnim() {
  // May be called with no model, no controller or nothing playing: layer 0 is released only when
  // it holds an animation.
  animation_controller_handle* controller = model_controller(model);
  if (controller != nullptr && controller->controller != nullptr && controller->layer_has_instance(0))
    controller->release_layer(0);
}

bool IGO3DWidget::IsAnimPlaying() const {
  const animation_controller_handle* controller = model_controller(model);
  if (controller == nullptr || controller->controller == nullptr || !controller->layer_has_instance(0)) return false;
  const nalAnim* anim = controller->get_layer_anim(0);
  // A finished animation still sits in its layer, so the time decides: at a duration of 2 and a
  // layer time of 2 it no longer counts as playing. MoveTo and Update depend on this.
  return anim != nullptr && anim->duration > controller->get_layer_time(0);
}

void IGO3DWidget::UpdateModelAnimation(float dt) {
  // Update moves the widget but does not advance the model's animation, so a widget that needs
  // both must have both called.
  animation_controller_handle* controller = model_controller(model);
  if (controller != nullptr && controller->controller != nullptr && controller->layer_has_instance(0))
    controller->advance(dt);
}

const char* IGO3DWidget::ButtonAnimName(uint32_t button, uint32_t animation) {
  // Buttons 0-3 have one press animation each; button 9 (the left stick)
  // the 22 stick gestures. Every other entry is empty.
  static const char* const stick[22] = {
      "ui_btx_tgls_LT",        "ui_btx_tgls_RT",        "ui_btx_tgls_UP",         "ui_btx_tgls_DN",
      "ui_btx_tgls_crf_cw",    "ui_btx_tgls_crf_ccw",   "ui_btx_tgls_crht_cw",    "ui_btx_tgls_crht_ccw",
      "ui_btx_tgls_crhb_cw",   "ui_btx_tgls_crhb_ccw",  "ui_btx_tgls_crhl_cw",    "ui_btx_tgls_crhl_ccw",
      "ui_btx_tgls_crhr_cw",   "ui_btx_tgls_crhr_ccw",  "ui_btx_tgls_crqlr_ccw",  "ui_btx_tgls_crqlr_cw",
      "ui_btx_tgls_crqur_ccw", "ui_btx_tgls_crqur_cw",  "ui_btx_tgls_crqul_ccw",  "ui_btx_tgls_crqul_cw",
      "ui_btx_tgls_crqll_ccw", "ui_btx_tgls_crqll_cw",
  };
  static const char* const press[4] = {"ui_button_xe_a", "ui_button_xe_y", "ui_button_xe_x", "ui_button_xe_b"};
  if (button >= button_anim_buttons || animation >= button_anim_count) return "";
  if (button < 4 && animation == 0) return press[button];
  // Animation 0 of the stick is empty, so gesture 1 is stick[0] and gesture 22 is stick[21].
  // button_anim_count must therefore stay at 23 or less.
  if (button == 9 && animation >= 1) return stick[animation - 1];
  return "";
}

void IGO3DWidget::PlayButtonAnim(uint32_t button, uint32_t animation) {
  const char* name = ButtonAnimName(button, animation);
  // The current animation is released before the new one is looked up, so a name that is not found
  // leaves the widget with none playing.
  StopAnim();
  PlayAnim(compute_string_hash(name), name);
}

void IGO3DWidget::play_record_anim(const mString& name) {
  // The record's start_anim switch covers the second and third animations too: with it off,
  // neither plays.
  if (!HasStartAnim() || name.empty()) return;
  StopAnim();
  // The animation starts from the model's pose as it was made.
  RestoreModelTransform();
  PlayAnim(compute_string_hash(name.c_str()), name.c_str());
}

void IGO3DWidget::RestoreModelTransform() {
  if (auto* e = static_cast<entity_base*>(entity_from_handle(model))) e->set_rel_po(model_base_transform);
}

void IGO3DWidget::PlaySecondAnim() {
  // The null test has to come first, because the name is passed as a reference into the record.
  if (parameters != nullptr) play_record_anim(parameters->second_anim);
}

void IGO3DWidget::PlayThirdAnim() {
  if (parameters != nullptr) play_record_anim(parameters->third_anim);
}

void IGO3DWidget::BindAssets() {
  if (assets_bound) return;
  assets_bound = 1;
  // A widget whose model was already loaded by other means binds nothing from its record, neither
  // texts nor child widgets.
  if (model != 0 || parameters == nullptr) return;
  const bool made =
      !parameters->model_name.empty() && LoadModel(compute_string_hash(parameters->model_name.c_str())) != nullptr;
  // LoadModel clears the flag with the old model; bound stays bound, made
  // or not, so a model that cannot be made is not asked for every frame.
  assets_bound = 1;
  if (made) {
    if (parameters->start_anim) {
      // Makes the controller that PlayAnim needs and clears the base layer, even when the record
      // names no first animation.
      ResetModelAnims();
      if (!parameters->first_anim.empty())
        PlayAnim(compute_string_hash(parameters->first_anim.c_str()), parameters->first_anim.c_str());
    }
  }
  // Texts and children come after the model because they attach to its members by name. This runs
  // even if no model was made; bindings that name a member then fail to attach and are deleted.
  BindTexts();
  BindChildWidgets();
}

void IGO3DWidget::BindTexts() {
  if (parameters == nullptr) return;
  const auto& bindings = parameters->text_bindings;
  for (uint32_t i = 0; i < bindings.size(); ++i) {
    const IGO3DNameBinding* b = bindings[i];
    if (b == nullptr) continue;
    // If memory runs out, this text alone is skipped and the rest are still bound.
    auto* text = new (std::nothrow) IGO3DText(compute_string_hash(b->record_name.c_str()));
    if (text == nullptr) continue;
    if (!b->member_name.empty()) {
      // A failed attach leaves the text with this method, so it is deleted here; after a
      // successful one the destructor deletes it.
      if (!AttachTextToMarker(text, compute_string_hash(b->member_name.c_str()))) delete text;
    } else {
      free_texts.push_back(text);
    }
  }
}

void IGO3DWidget::BindChildWidgets() {
  if (parameters == nullptr) return;
  const auto& bindings = parameters->widget_bindings;
  for (uint32_t i = 0; i < bindings.size(); ++i) {
    const IGO3DNameBinding* b = bindings[i];
    if (b == nullptr) continue;
    auto* child = new (std::nothrow) IGO3DWidget(compute_string_hash(b->record_name.c_str()));
    if (child == nullptr) continue;
    if (!b->member_name.empty()) {
      if (!AttachWidgetToMarker(child, compute_string_hash(b->member_name.c_str()))) {
        delete child;
        // The child is gone, so the steps below must not run on it.
        continue;
      }
    } else {
      free_widgets.push_back(child);
    }
    // Runs once the child is in its list or map, where the destructor will find it.
    child->Init();
    // Binds the child's own record in turn, so a whole tree of widgets is made in one go. Records
    // must not name each other in a circle, or this would not end.
    child->BindAssets();
  }
}
