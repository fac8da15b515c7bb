/*
 * Turns batches of distant people into textured quads and draws them from the scene's lists. A
 * batch is built in a fixed order: the maker takes the node and its record array from the frame
 * arena, records are appended one at a time, and linking hands the node to the opaque or the
 * translucent list. When the node is rendered it sets the blend, shader and texture state once,
 * then cuts the records into sections and expands each record into four vertices and six indices.
 */
#include "render/shaders/fake_peds_render_node.h"

#include <cstdio>
#include <new>

#include "d3d9/d3d9.h"
#include "render/city/passes/shadows.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/frame/ngl_view.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/shaders/ngl_shader_kinds.h"
#include "render/ngl/textures/ngl_texture.h"
#include "render/shaders/lod_mesh_instance_node.h"

namespace {

// snprintf returns the length it wanted to write, so a clipped name reports size - 1, the
// characters really stored. The 24-character crowd name in a buffer of 8 gives 7.
int describe_as(const char* name, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  int n = std::snprintf(buffer, static_cast<size_t>(size), "%s", name);
  return n < size ? n : size - 1;
}

struct crowd_vertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
// Vertices are written straight into the locked buffer, so padding would shift each one after the
// first: 12 bytes of position, 4 of colour, 8 of texture coordinates.
static_assert(sizeof(crowd_vertex) == 24);

// a + sign x b per component, in double and stored as float.
struct point {
  double x, y, z;
};
point add(const vector4& a, const vector4& b, double sign) {
  return {double{a.x} + sign * b.x, double{a.y} + sign * b.y, double{a.z} + sign * b.z};
}
// The corner is rounded twice: p goes to single before c is added in double. Folding both steps
// into one double sum could change the last bit of a position.
void put(crowd_vertex& out, const point& p, const vector4& c, double sign, uint32_t colour, float u, float v) {
  out = {static_cast<float>(static_cast<float>(p.x) + sign * c.x),
         static_cast<float>(static_cast<float>(p.y) + sign * c.y),
         static_cast<float>(static_cast<float>(p.z) + sign * c.z), colour, u, v};
}

// One section of up to fake_peds_per_section records; false when the frame
// has no room for it.
bool draw_chunk(const fake_ped_render_instance* records, uint32_t count, double frame_width) {
  // A full section of 16384 records asks for 98304 indices and 65536 vertices, whose highest
  // index, 65535, is the last a uint16_t holds.
  nglMeshSection* section =
      nglCreateMeshSection(D3DPT_TRIANGLELIST, 6 * count, 4 * count, &distant_crowd_vertex_format);
  if (section == nullptr) return false;
  auto* indices = static_cast<uint16_t*>(nglMeshSectionLockIndices(section));
  auto* vertices = static_cast<crowd_vertex*>(nglMeshSectionLockVertices(section));
  // If either lock gives null nothing is written or drawn, yet both unlocks still run and the
  // result is true, so the caller goes on to the next chunk.
  if (indices != nullptr && vertices != nullptr) {
    for (uint32_t i = 0; i < count; ++i) {
      const fake_ped_render_instance& r = records[i];
      const uint32_t colour = color_to_argb32(r.colour.x, r.colour.y, r.colour.z, r.colour.w);
      // With four frames the width is 0.25, so frame 3 spans u 0.75 to 1.0.
      const float u0 = static_cast<float>(r.frame * frame_width);
      const float u1 = static_cast<float>((r.frame + 1) * frame_width);
      const point left = add(r.centre, r.half_side, -1.0), right = add(r.centre, r.half_side, 1.0);
      crowd_vertex* v = vertices + 4 * i;
      // Corners run top left, bottom left, bottom right, top right, with v 0 on the half_up side.
      put(v[0], left, r.half_up, 1.0, colour, u0, 0.0f);
      put(v[1], left, r.half_up, -1.0, colour, u0, 1.0f);
      put(v[2], right, r.half_up, -1.0, colour, u1, 1.0f);
      put(v[3], right, r.half_up, 1.0, colour, u1, 0.0f);
      const uint16_t first = static_cast<uint16_t>(4 * i);
      uint16_t* q = indices + 6 * i;
      // Two triangles share the diagonal between corners 0 and 2. Record 2 starts at vertex 8 and
      // gives 8, 9, 10 and 10, 11, 8.
      q[0] = first, q[1] = first + 1, q[2] = first + 2, q[3] = first + 2, q[4] = first + 3, q[5] = first;
    }
  }
  nglMeshSectionUnlockIndices(section);
  nglMeshSectionUnlockVertices(section);
  if (indices != nullptr && vertices != nullptr) nglRenderSection(section);
  return true;
}

}  // namespace

int qn_fake_peds_render_node::describe(char* buffer, int size) {
  return describe_as("qn_fake_peds_render_node", buffer, size);
}

int qn_lod_mesh_instance_node::describe(char* buffer, int size) {
  return describe_as("qn_lod_mesh_instance_node", buffer, size);
}

void qn_fake_peds_render_node::render() {
  if (shadow_pass_active != 0 || texture == nullptr || count == 0 || entries == nullptr || nglDevice == nullptr)
    return;
  // The device's own value, which the cache may not know.
  DWORD cull = D3DCULL_CCW;
  nglDevice->GetRenderState(D3DRS_CULLMODE, &cull);
  // A quad's winding on screen depends on its side and up vectors and on the view, so culling
  // either face could lose some people.
  nglSetCullMode(D3DCULL_NONE);
  if (blend_mode == blend_alpha) {
    nglSetBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0, D3DBLENDOP_ADD);
  } else if (blend_mode == blend_opaque) {
    // One and zero replace the target's colour outright, so the alpha test cuts out the figure:
    // texels pass only with a resulting alpha above 128 of 255.
    nglSetBlend(D3DBLEND_ONE, D3DBLEND_ZERO, 0, D3DBLENDOP_ADD);
    set_alpha_test_state(D3DCMP_GREATER, 128);
  }
  // The target's alpha stays as it was.
  nglSetRenderStateCached(ngl_cached_state::separate_alpha_blend, 1);
  // Source alpha times zero plus target alpha times one gives the target alpha back.
  nglSetRenderStateCached(ngl_cached_state::source_blend_alpha, D3DBLEND_ZERO);
  nglSetRenderStateCached(ngl_cached_state::dest_blend_alpha, D3DBLEND_ONE);
  nglSetRenderStateCached(ngl_cached_state::blend_op_alpha, D3DBLENDOP_ADD);
  const ngl_distant_crowd_programs programs = ngl_distant_crowd_shaders();
  nglSetD3DVertexShader(programs.vertex);
  nglSetD3DPixelShader(programs.pixel);
  const matrix4x4& world_to_clip = nglGetSceneWorldToTarget(nglGetCurrentScene());
  // Record positions are already in world space, so this one matrix, in registers 0 to 3, serves
  // the whole batch.
  nglDevice->SetVertexShaderConstantF(0, &world_to_clip.m[0][0], 4);
  nglBindTexture(0, texture, 1, 3);

  const int32_t signed_frames = static_cast<int32_t>(frames);
  const double frame_width = 1.0 / static_cast<double>(signed_frames > 0 ? signed_frames : 1);
  for (uint32_t done = 0; done < count; done += fake_peds_per_section) {
    const uint32_t chunk = count - done < fake_peds_per_section ? count - done : fake_peds_per_section;
    // Without room for a section the rest of the crowd is dropped this frame.
    if (!draw_chunk(entries + done, chunk, frame_width)) break;
  }
  // Reached after a dropped section too. Only the cull mode is restored; the blend, alpha, shader
  // and texture settings stay as this draw left them.
  nglSetCullMode(cull);
}

namespace {
// The far crowds draw after the near scene's opaque batches, and their
// blended pictures sort as one layer at a fixed depth.
constexpr uint32_t crowd_opaque_key = 0xd0000000u;
constexpr float crowd_translucent_depth = 60.0f;
}  // namespace

// The count given here only sizes the array. The node's own count starts at 0 and grows with each
// append, so a partly filled batch draws just the records it was given.
qn_fake_peds_render_node* qn_fake_peds_node_make(uint32_t count, nglTexture* texture, uint32_t frames, bool opaque) {
  void* memory;
  void* array;
  {
    recursive_lock_guard guard(&render_list_lock);
    memory = render_list_alloc(sizeof(qn_fake_peds_render_node), 16);
  }
  if (memory == nullptr) return nullptr;
  {
    recursive_lock_guard guard(&render_list_lock);
    array = render_list_alloc(count * sizeof(fake_ped_render_instance), 16);
  }
  if (array == nullptr) return nullptr;
  // Constructed only once both blocks exist, so a failed array allocation leaves raw arena memory
  // and no half-built node.
  auto* node = new (memory) qn_fake_peds_render_node();
  node->entries = static_cast<fake_ped_render_instance*>(array);
  node->texture = texture;
  node->frames = frames;
  node->blend_mode = opaque ? qn_fake_peds_render_node::blend_opaque : qn_fake_peds_render_node::blend_alpha;
  return node;
}

void qn_fake_peds_node_add(qn_fake_peds_render_node* node, const vector4& centre, const float* side_row,
                           float half_side, const float* up_row, float half_up, const vector4& colour, int32_t frame) {
  fake_ped_render_instance& out = node->entries[node->count++];
  out.centre = centre;
  // Each row must point at four floats. A unit row times the half size reaches from the centre to
  // the edge: (1, 0, 0, 0) with 0.5 gives a quad one unit wide.
  out.half_side = vector4(side_row[0] * half_side, side_row[1] * half_side, side_row[2] * half_side,
                          side_row[3] * half_side);
  out.half_up = vector4(up_row[0] * half_up, up_row[1] * half_up, up_row[2] * half_up, up_row[3] * half_up);
  out.colour = colour;
  out.frame = frame;
  out.unused[0] = out.unused[1] = out.unused[2] = 0;
}

void qn_fake_peds_node_link(qn_fake_peds_render_node* node) {
  // The maker's null result may be passed straight in here.
  if (node == nullptr) return;
  if (node->blend_mode == qn_fake_peds_render_node::blend_opaque) {
    node->key = crowd_opaque_key;
    scene_add_opaque_node(node);
  } else {
    scene_add_translucent_node_sorted(node, crowd_translucent_depth);
  }
}
