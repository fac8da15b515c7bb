// The frame's draw: locking and rotating the dynamic buffers, the shader
// parameters and view planes, the instance order (farthest first), the two
// passes and the marks; the sprite lists' kept order; the capacities and
// the setters the renderer calls; the runtime's critical sections.

#include <cassert>
#include <cstring>
#include <string>

#include "common/call_log.h"
#include "core/debug/debug.h"
#include "core/locks/spin_recursive_lock.h"
#include "d3d9/d3d9.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/frame/ngl_view.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/shaders/ngl_fx.h"
#include "win32/win_kernel.h"
#include "world/effects/particles/loading/efx_definition.h"
#include "world/effects/particles/draw/efx_draw.h"
#include "world/effects/particles/draw/efx_marks.h"

namespace {

efx_mesh_hook_fn mesh_hook = nullptr;
// Handed to the default shader's feather parameter on each drawn frame.
constexpr float feather_range = 0.4f;
// Instances closer than this ratio of squared distances keep their order.
constexpr float sort_band = 0.9999f;
// The characters are packed low byte first: 0x42 is B, 0x4F is O, 0x58 is X, and the top byte is
// zero.
constexpr uint32_t bounds_tag_box = 0x584F42u;  // "BOX"

// Indexed 0 to 2; the literal 3 in the enter and leave functions must match this size.
CRITICAL_SECTION critical_sections[3];
bool critical_sections_made = false;
// Zero until efx_critical_sections_init runs. No Windows thread has id 0, so efx_draw refuses
// every thread before that.
uint32_t main_thread = 0;

// The exchange is made for its sequentially consistent ordering alone; the local word and its old
// value are thrown away.
void barrier() {
  int32_t word = 0;
  __atomic_exchange_n(&word, 1, __ATOMIC_SEQ_CST);
}

// Row 3 of the transform is the position. The square root is left out because the sort only
// compares distances, which is why sort_band is a ratio of squares.
float squared_distance_to(const float* camera, const FxInstance& instance) {
  const float* p = instance.target_transform.m[3];
  const float dx = p[0] - camera[0], dy = p[1] - camera[1], dz = p[2] - camera[2];
  return dx * dx + dy * dy + dz * dz;
}

// Ring positions are running counters, reduced to the capacity only here at the access. The ring
// holds instance indices, so sorting moves 16-bit slots and leaves the instances in place.
FxInstance* instance_at_ring(efx_state* state, uint32_t position) {
  return &state->instances[state->ring_slots[position % efx_instance_capacity]];
}

// Only the low 16 bits of refs are tested: 0x30000 counts as unreferenced, 0x30001 as referenced.
bool instance_drawn(const FxInstance& instance) {
  return instance.definition != nullptr && (instance.refs & 0xFFFFu) != 0 && !instance.culled;
}

// Sets only what holds for a whole list. Particle and element start as null, and the remaining
// fields are not filled here.
void begin_draw_state(FxDrawState* draw, efx_state* state, FxInstance* instance) {
  draw->state = state;
  draw->instance = instance;
  draw->particle = nullptr;
  draw->element = nullptr;
  draw->view = &state->pending_view;
}

}  // namespace

// ---- hooks and setters ----

efx_mesh_hook_fn efx_set_mesh_hook(efx_mesh_hook_fn hook) {
  // The previous hook goes back to the caller, who can restore it later or call it from the new
  // one.
  efx_mesh_hook_fn previous = mesh_hook;
  mesh_hook = hook;
  return previous;
}
efx_mesh_hook_fn efx_get_mesh_hook() { return mesh_hook; }

nglMeshInstance* efx_add_mesh(nglMesh* mesh, const matrix4x4& local_to_world, const mesh_instance_record* params,
                              uint32_t* const* parameter_set, uint32_t flags) {
  if (mesh_hook != nullptr) return mesh_hook(mesh, local_to_world, params, parameter_set, flags);
  return nglListAddMesh(mesh, local_to_world, params, parameter_set, flags);
}

// Only stores the number; buffers that already exist are not resized here.
void efx_set_vertex_limit(uint32_t limit) {
  platform::call_log_record("engine", "efx_set_vertex_limit", std::to_string(limit));
  efx_render_data().vertex_limit = limit;
}
void efx_set_index_limit(uint32_t limit) {
  platform::call_log_record("engine", "efx_set_index_limit", std::to_string(limit));
  efx_render_data().index_limit = limit;
}
void efx_set_depth_texture(nglTexture* texture) { efx_render_data().depth_texture = texture; }
void efx_set_occlusion_test(efx_occlusion_test_fn test) { efx_render_data().occlusion_test = test; }

// ---- critical sections ----

uint32_t efx_main_thread() { return main_thread; }

// The thread is recorded before the early return, so a repeated call from another thread makes
// that one the main thread. The flag keeps a section from being initialised twice, which Windows
// does not allow.
void efx_critical_sections_init() {
  main_thread = GetCurrentThreadId();
  if (critical_sections_made) return;
  for (CRITICAL_SECTION& cs : critical_sections) InitializeCriticalSection(&cs);
  critical_sections_made = true;
}

// No thread may still own a section here. Clearing the flag turns later enters and leaves into
// no-ops and lets a new init make the sections again.
void efx_critical_sections_release() {
  if (!critical_sections_made) return;
  for (CRITICAL_SECTION& cs : critical_sections) DeleteCriticalSection(&cs);
  critical_sections_made = false;
}

// Does nothing before init, after release or for an index outside 0 to 2. A thread may enter a
// section it already owns, but needs one leave for each enter.
void efx_enter_critical(int index) {
  if (critical_sections_made && index >= 0 && index < 3) EnterCriticalSection(&critical_sections[index]);
}

void efx_leave_critical(int index) {
  if (critical_sections_made && index >= 0 && index < 3) LeaveCriticalSection(&critical_sections[index]);
}

// ---- order ----

const efx_draw_fn* efx_draw_table_for(const FxInstance* instance) {
  const FxEffect* d = instance->definition;
  // Both conditions are needed: with the tag, flags of 3 select the boxed table and flags of 2 the
  // culled one. A null definition also gets the culled table.
  if (d != nullptr && d->bounds_tag == bounds_tag_box && (d->bounds_flags & 1u)) return efx_draw_table_boxed;
  return efx_draw_table_culled;
}

// A stable insertion sort, farthest first, done in place on the ring slots. Squared distances 100
// then 400 swap, since 100 is below 399.96; 399.99 then 400 stay, so nearly equal instances don't
// trade places from frame to frame.
void efx_sort_instances(efx_state* state) {
  int32_t expected = 0;
  // Spins until ring_access goes from 0 to -1. A failed exchange writes the value it found into
  // expected, so expected must return to 0 before the next try.
  while (!__atomic_compare_exchange_n(&state->ring_access, &expected, -1, false, __ATOMIC_SEQ_CST,
                                      __ATOMIC_SEQ_CST))
    expected = 0;
  const float* camera = state->pending_view.camera.m[3];
  const uint32_t tail = state->ring_tail, end = state->ring_published;
  // The scratch keeps each position's distance beside the slot it holds.
  static float distances[efx_instance_capacity];
  for (uint32_t p = tail; p != end; ++p)
    distances[p % efx_instance_capacity] = squared_distance_to(camera, *instance_at_ring(state, p));
  // Comparing offsets from the tail survives counter wrap and also covers an empty ring: the
  // offset 1 is not below 0, whereas a test for p != end would run past the end.
  for (uint32_t p = tail + 1; p - tail < end - tail; ++p) {
    // Slot and distance are held aside because the shifting below overwrites position p.
    const uint16_t slot = state->ring_slots[p % efx_instance_capacity];
    const float d = distances[p % efx_instance_capacity];
    uint32_t q = p;
    // Past every predecessor nearer than the band below this one.
    while (q != tail && distances[(q - 1) % efx_instance_capacity] < sort_band * d) {
      state->ring_slots[q % efx_instance_capacity] = state->ring_slots[(q - 1) % efx_instance_capacity];
      distances[q % efx_instance_capacity] = distances[(q - 1) % efx_instance_capacity];
      --q;
    }
    state->ring_slots[q % efx_instance_capacity] = slot;
    distances[q % efx_instance_capacity] = d;
  }
  barrier();
  __atomic_store_n(&state->ring_access, 0, __ATOMIC_SEQ_CST);
}

void efx_draw_other_list(FxInstance* instance, efx_state* state, const efx_draw_fn* table) {
  FxDrawState draw;
  begin_draw_state(&draw, state, instance);
  for (FxParticle* p = efx_particle_at(state, instance->other_list); p != nullptr;) {
    // The link is read before the draw, so the walk does not depend on what drawing does to this
    // particle.
    FxParticle* next = efx_particle_at(state, p->next);
    efx_draw_particle(state, &draw, table, p, true);
    p = next;
  }
}

void efx_draw_sprite_list(FxInstance* instance, efx_state* state, const efx_draw_fn* table) {
  FxDrawState draw;
  begin_draw_state(&draw, state, instance);
  // The list keeps each element's particles together: the sprite terms are
  // taken again only when the element changes.
  efx_sprite_setup setup;
  // Null matches no element, so the first particle forces a setup before usable is read.
  setup.element = nullptr;
  FxElement* elements = instance->definition->elements;
  // The next link is read after the draw here, so drawing a sprite must leave the particle linked
  // in this list.
  for (FxParticle* p = efx_particle_at(state, instance->sprite_list); p != nullptr;
       p = efx_particle_at(state, p->next)) {
    const FxElement* element = &elements[p->element];
    if (element != setup.element) efx_sprite_setup_make(&setup, state, instance, element, table);
    if (setup.usable)
      efx_draw_sprite(setup, state, instance, p);
    else
      efx_draw_particle(state, &draw, table, p, false);
  }
}

void efx_draw_other_pass(efx_state* state) {
  efx_ring_enter_reader(state);
  // Follows the ring order, so efx_sort_instances must have run first for farthest-first drawing.
  for (uint32_t p = state->ring_tail; p != state->ring_published; ++p) {
    FxInstance* instance = instance_at_ring(state, p);
    if (!instance_drawn(*instance)) continue;
    efx_draw_other_list(instance, state, efx_draw_table_for(instance));
  }
  efx_ring_leave_reader(state);
}

void efx_draw_sprite_pass(efx_state* state) {
  // The batch lives in the shared state, where the drawers of sprites and trails can both reach
  // it; whatever they leave open is submitted at the end of each instance.
  FxDrawBatch* batch = &state->draw_batch;
  efx_batch_reset(batch);
  efx_ring_enter_reader(state);
  for (uint32_t p = state->ring_tail; p != state->ring_published; ++p) {
    FxInstance* instance = instance_at_ring(state, p);
    if (!instance_drawn(*instance)) continue;
    efx_draw_sprite_list(instance, state, efx_draw_table_for(instance));
    FxDrawState draw;
    begin_draw_state(&draw, state, instance);
    efx_draw_trails(instance, state, &draw);
    // Geometry of two instances never shares an entry.
    if (batch->index_count > 0) {
      efx_submit_batch(state, batch, nullptr);
      // The count is cleared whether or not the submission produced an entry, so refused geometry
      // is dropped and not carried into the next instance.
      batch->index_count = 0;
    }
    efx_batch_reset(batch);
  }
  efx_ring_leave_reader(state);
}

// ---- sprite-list order ----

namespace {

// Layer plus element index, added into one group number: a particle of a
// higher layer and a lower element can share a group with one of a lower
// layer and a higher element.
int32_t sprite_group(const FxInstance* instance, const FxParticle* p) {
  // Layer 2 with element 0 and layer 0 with element 2 both give group 2; the sort key then decides
  // between them.
  const FxElement& e = instance->definition->elements[p->element];
  return static_cast<int32_t>(e.sort_layer) + static_cast<int32_t>(p->element);
}

}  // namespace

// Walks from the head to the first particle that must follow the new one. The particle's own links
// are overwritten, so it must not be in the list already.
void efx_insert_particle_sorted(efx_state* state, FxInstance* instance, FxParticle* particle) {
  const int32_t gp = sprite_group(instance, particle);
  const uint16_t link = efx_particle_link(state, particle);
  FxParticle* before = nullptr;
  FxParticle* q = efx_particle_at(state, instance->sprite_list);
  for (; q != nullptr; before = q, q = efx_particle_at(state, q->next)) {
    const FxElement& qe = instance->definition->elements[q->element];
    const int32_t c = sprite_group(instance, q) - gp;
    // The comparison is strict, so a new particle lands ahead of its equals: key 9 put into 5, 9
    // of one group goes between them. An element without visuals stops the walk wherever it
    // stands.
    const bool after_q = qe.visual_count != 0 && (c < 0 || (c == 0 && q->sort_key < particle->sort_key));
    if (!after_q) break;
  }
  particle->previous = before != nullptr ? efx_particle_link(state, before) : efx_no_link;
  particle->next = q != nullptr ? efx_particle_link(state, q) : efx_no_link;
  if (q != nullptr) q->previous = link;
  if (before != nullptr)
    before->next = link;
  else
    instance->sprite_list = link;
}

// New particles sit between the list head and sprite_cursor; from the cursor on, the list is
// sorted. The sorted part is cut off as a list of its own, then each new particle is inserted into
// it.
void efx_sort_new_particles(efx_state* state, FxInstance* instance) {
  const uint16_t head = instance->sprite_list;
  const uint16_t sorted = instance->sprite_cursor;
  if (head == sorted) return;
  instance->sprite_list = sorted;
  // The first sorted particle is now the head, so its link back to the last new particle has to
  // go.
  if (FxParticle* s = efx_particle_at(state, sorted)) s->previous = efx_no_link;
  for (FxParticle* p = efx_particle_at(state, head); p != nullptr && efx_particle_link(state, p) != sorted;) {
    // Read first, because the insertion rewrites the particle's next link.
    FxParticle* next = efx_particle_at(state, p->next);
    efx_insert_particle_sorted(state, instance, p);
    p = next;
  }
  // The cursor returns to the head, so the next call ends at once unless something was put in
  // front.
  instance->sprite_cursor = instance->sprite_list;
}

// ---- the frame ----

void efx_draw() {
  ngl_record_call("efx_draw");
  efx_render& rd = efx_render_data();
  efx_state* state = efx_get_state();
  if (state == nullptr || !rd.initialised || !rd.has_buffers) return;
  // The ring and the lists are walked by the thread that started the
  // runtime only (the particle jobs of the frame have been waited for); a
  // draw from elsewhere is refused, and stops a debug build.
  if (GetCurrentThreadId() != efx_main_thread()) {
    debug_printf("efx_draw: not on the main thread; nothing is drawn\n");
    assert(!"particles are drawn on the main thread");
    return;
  }
  IDirect3DVertexBuffer9* vb = rd.vertex_buffers[rd.vertex_slot];
  IDirect3DIndexBuffer9* ib = rd.index_buffers[rd.index_slot];
  rd.vertices_used = 0;
  rd.indices_used = 0;
  void* vertices = nullptr;
  void* indices = nullptr;
  // With no lock flags Direct3D may wait until the GPU has finished with the buffer; rotating
  // through three slots makes that less likely. A failed lock becomes null, which also skips the
  // Unlock below.
  if (vb->Lock(0, rd.vertex_buffer_bytes[rd.vertex_slot], &vertices, 0) != D3D_OK) vertices = nullptr;
  if (ib->Lock(0, rd.index_buffer_bytes[rd.index_slot], &indices, 0) != D3D_OK) indices = nullptr;
  rd.vertex_data = static_cast<efx_vertex*>(vertices);
  rd.index_data = static_cast<uint16_t*>(indices);
  if (rd.default_depth_param != nullptr) nglFXSetTextureParam(rd.default_depth_param, rd.depth_texture);
  if (rd.decal_depth_param != nullptr) nglFXSetTextureParam(rd.decal_depth_param, rd.depth_texture);
  if (rd.default_feather_param != nullptr) nglFXSetFloatParam(rd.default_feather_param, feather_range);
  if (nglScene* scene = nglGetCurrentScene()) {
    ngl_scene_refresh(scene);
    // Both views get the same six planes. Without a current scene they keep the planes and count
    // they had.
    for (efx_view* view : {&state->current_view, &state->pending_view}) {
      for (int i = 0; i < 6; ++i) {
        view->planes[i][0] = scene->frustum[i].x;
        view->planes[i][1] = scene->frustum[i].y;
        view->planes[i][2] = scene->frustum[i].z;
        view->planes[i][3] = scene->frustum[i].w;
      }
      view->plane_count = 6;
    }
  }
  barrier();
  // Held across the sort, both passes and the marks, so the order found by the sort is the one
  // drawn under the same lock.
  global_spin_lock_enter();
  efx_sort_instances(state);
  efx_draw_other_pass(state);
  efx_draw_sprite_pass(state);
  efx_draw_marks();
  barrier();
  global_spin_lock_leave();
  if (vertices != nullptr) vb->Unlock();
  // The slots advance 0, 1, 2, 0 even when a lock failed, so the next frame tries another buffer.
  rd.vertex_slot = (rd.vertex_slot + 1) % efx_buffer_slots;
  if (indices != nullptr) ib->Unlock();
  rd.index_slot = (rd.index_slot + 1) % efx_buffer_slots;
  // The mapped memory is invalid after Unlock, so the pointers must not outlive the frame.
  rd.vertex_data = nullptr;
  rd.index_data = nullptr;
}
