/*
 * Connects the entity model's render hooks to this renderer by filling one table of function
 * pointers and installing it whole. The small adapters above the install function check the
 * entity's kind before handing it to the matching draw. Pointers and callbacks not set here keep
 * their default answers.
 */
#include "render/entity_draw/entity_draw_install.h"

#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/conglomerate/conglomerate_clone.h"
#include "render/entity_draw/actors/actor_draw.h"
#include "render/entity_draw/actors/clone_draw.h"
#include "render/entity_draw/actors/conglomerate_draw.h"
#include "render/entity_draw/draw_common.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/entity_draw/pass_mesh_table.h"
#include "render/entity_draw/time_of_day_window.h"
#include "render/ngl/dictionaries/ngl_resources.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/polytube/polytube_draw.h"

namespace {

bool mesh_facts(const nglMesh* mesh, actor_mesh_facts* out) {
  // A null mesh returns false and leaves out untouched.
  if (mesh == nullptr) return false;
  out->radius = mesh->sphere.w;
  out->centre = vector3d(mesh->sphere.x, mesh->sphere.y, mesh->sphere.z);
  // A mesh's pieces are its skin's bones.
  out->piece_count = mesh->skin != nullptr ? mesh->skin->bone_count : 0;
  out->name = mesh->name.text;
  return true;
}

void draw_conglomerate(entity_base* e, float fade) {
  // An entity that is not a conglomerate is skipped silently.
  if (conglomerate* c = as_conglomerate(e)) conglomerate_render(c, fade);
}

void draw_conglomerate_scenes(entity_base* e, nglScene* a, nglScene* b) {
  if (conglomerate* c = as_conglomerate(e)) conglomerate_render_scenes(c, a, b);
}

// The plain clone draws the record's drawables without colours, and not
// while the zoom map shows; the dynamic one its own list with its colours.
void draw_clone(entity_base* e, float fade) {
  if (e == nullptr || !e->is_conglomerate_clone()) return;
  auto* clone = static_cast<conglomerate_clone*>(e);
  // The downcast to the dynamic type is valid only after this test, and the plain path below must
  // not be reached for such a clone.
  if (clone->is_dynamic_conglomerate_clone()) {
    auto* d = static_cast<dynamic_conglomerate_clone*>(clone);
    // The drawn list is optional; a clone without one draws nothing.
    if (d->drawn == nullptr) return;
    conglomerate_clone_draw(d, fade, d->member_colors.data, d->member_colors.count, d->drawn->data(),
                            static_cast<uint32_t>(d->drawn->size()));
    return;
  }
  if (zoom_map_showing() || clone->record == nullptr) return;
  conglomerate_clone_draw(clone, fade, nullptr, 0, clone->record->drawables, clone->record->drawable_count);
}

}  // namespace

void entity_draw_install(bool actor_draws) {
  // Begins from the defaults rather than the table now in force, so hooks installed earlier do not
  // carry over.
  actor_render_services s = actor_render.defaults();
  polytube_draw_answers(s);
  // The polytube answers are already in the table, so this run still installs them while the actor
  // hooks stay at their defaults.
  if (!actor_draws) {
    actor_render.install(s);
    return;
  }
  // Done before the hooks go live, because the draws set parameters through the registered kinds.
  mesh_params_register();
  s.mesh_facts = mesh_facts;
  s.pass_mesh = [](const entity_base* e) { return pass_mesh_of(e); };
  s.window_open = entity_window_open;
  s.draw_in_pass_scenes = actor_draw_in_pass_scenes;
  s.draw_mesh = actor_render_own;
  s.draw_conglomerate = draw_conglomerate;
  s.draw_conglomerate_scenes = draw_conglomerate_scenes;
  s.draw_clone = draw_clone;
  s.mark_instance_mesh = ngl_mesh_mark_instance_data;
  // A morph set by name from the renderer's registry of the current packs.
  s.find_morph = [](uint32_t name_hash, const char*) { return nglGetMorph(name_hash); };
  // A bare enter and release, with no guard object: each lock call must be matched by one unlock
  // on the same thread.
  s.lock_render_lists = [] { recursive_lock_enter(&render_list_lock); };
  s.unlock_render_lists = [] { recursive_lock_release(&render_list_lock); };
  actor_render.install(s);
}

// Drops the whole table, the polytube answers included; the parameter kinds registered above are
// not touched here.
void entity_draw_uninstall() { actor_render.reset(); }
