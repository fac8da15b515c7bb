/*
 * Turns each trail of an effect instance into a textured ribbon of triangles. For every born
 * point, efx_draw_trail evaluates the draw state, unpacks the point's axes, builds a section and
 * writes its vertices; efx_trail_indices then stitches neighbouring sections together. The
 * FxDrawState is shared scratch: each point overwrites it, so a section has to be set up before
 * the next point is evaluated. Vertices are reserved before the points are walked and indices
 * after, once the number of live sections is known.
 */
#include "world/effects/particles/draw/efx_draw_trails.h"

#include <cmath>
#include <cstring>

#include "world/effects/particles/draw/efx_draw.h"
#include "world/effects/particles/simulation/efx_emission.h"
#include "world/effects/particles/efx_state.h"

namespace {

vector4 lerp(const vector4& a, const vector4& b, float f) {
  return vector4(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f, a.w + (b.w - a.w) * f);
}

const FxTrailDefinition* trail_definition_of(const FxElement& element) {
  const FxTrailDefinition* definition;
  // Copying the bytes reads the pointer at its byte offset without an aligned or typed access to
  // that place in the element.
  std::memcpy(&definition, reinterpret_cast<const uint8_t*>(&element) + fx_element_field::trail_definition,
              sizeof definition);
  return definition;
}

// u per unit of path; 0 for a texture length that is not above 0, which
// would otherwise divide by zero and spread infinities over the ribbon.
float u_per_unit(const FxTrailDefinition& definition) {
  // A length of 200 is 2 units of path per repeat, giving 0.5 u per unit.
  return definition.texture_length > 0 ? 1.0f / (static_cast<float>(definition.texture_length) * 0.01f) : 0.0f;
}

}  // namespace

float efx_trail_u_offset(const FxTrailDefinition& definition, float first_distance, int32_t time_ms) {
  if (definition.texture_length <= 0) return 0.0f;
  float o = -std::floor(first_distance * u_per_unit(definition));
  const int32_t period = definition.scroll_period_ms;
  if (period != 0) {
    // The remainder keeps the sign of the time, as the scroll always has.
    const float m = static_cast<float>(time_ms % period) / static_cast<float>(period);
    // The sign of the period picks the direction. With a first distance of 0 at 250 ms, a period
    // of 1000 gives m = 0.25 and an offset of -0.25; a period of -1000 gives m = -0.25, then 1.25,
    // and an offset of 0.25.
    o = period > 0 ? o - m : o + 1.0f - m;
  }
  // Only the fraction is kept, with its sign, so the result lies strictly between -1 and 1.
  return o - std::trunc(o);
}

bool efx_trail_point_state(FxDrawState* draw, uint32_t counter, int32_t birth_ms, const float* position,
                           float* normalized_age) {
  float t = 0.0f;
  // The visual sampling holds a cursor past the life on the last sample,
  // so a dead point keeps the look of the last moment of its life: the end
  // section that closes the trail interpolates from it. Only the age it
  // answers runs on.
  efx_particle_state(draw, counter, birth_ms, position, &t);
  if (draw->age > draw->life) {
    draw->age = draw->life;
    draw->normalized_age = 1.0f;
  }
  // Taken before the clamp above, so it can exceed 1; efx_draw_trail tells dead points from live
  // ones by it.
  if (normalized_age != nullptr) *normalized_age = t;
  return true;
}

void efx_unpack_axes(const int8_t* packed, vector4& a, vector4& b) {
  // 127 unpacks to exactly 1 and -127 to -1. The axes are not normalised again, so they carry the
  // rounding of the packing.
  a = vector4(packed[0] / 127.0f, packed[1] / 127.0f, packed[2] / 127.0f, 0.0f);
  b = vector4(packed[3] / 127.0f, packed[4] / 127.0f, packed[5] / 127.0f, 0.0f);
}

void efx_trail_section_setup(const FxDrawState* draw, const FxTrailDefinition& definition, float distance,
                             const vector4& a, const vector4& b, float u_offset, FxTrailSection& out) {
  // Only the pointer is kept, so the definition must outlive the section.
  out.definition = &definition;
  out.position = vector4(draw->position[0], draw->position[1], draw->position[2], 0.0f);
  out.axis_a = a;
  out.axis_b = b;
  out.rotation = draw->visual.rotation;
  out.width = draw->visual.width;
  out.height = draw->visual.height;
  out.u = definition.texture_length > 0 ? distance * u_per_unit(definition) + u_offset : 0.0f;
  out.v_offset = 0.0f;
  out.unread = 0.0f;
  out.v_scale = 1.0f;
  out.colour = draw->visual.colour;
}

// Turns the two axes by the rotation and scales them by width and height. At rotation 0, p is a *
// width and q is -b * height, so the subtraction below puts a shape vertex (x, y) at position + x
// * width * a + y * height * b. The output needs room for vertex_count vertices.
void efx_trail_section(const FxTrailSection& s, efx_vertex* out) {
  const float c = std::cos(s.rotation), sn = std::sin(s.rotation);
  float p[3], q[3];
  const float a[3] = {s.axis_a.x, s.axis_a.y, s.axis_a.z};
  const float b[3] = {s.axis_b.x, s.axis_b.y, s.axis_b.z};
  for (int k = 0; k < 3; ++k) {
    p[k] = (a[k] * c + b[k] * sn) * s.width;
    q[k] = (a[k] * sn - b[k] * c) * s.height;
  }
  const FxTrailDefinition& d = *s.definition;
  for (int32_t j = 0; j < d.vertex_count; ++j) {
    const FxTrailVertex& cv = d.vertices[j];
    efx_vertex& v = out[j];
    v.position[0] = s.position.x + cv.x * p[0] - cv.y * q[0];
    v.position[1] = s.position.y + cv.x * p[1] - cv.y * q[1];
    v.position[2] = s.position.z + cv.x * p[2] - cv.y * q[2];
    v.colour = s.colour;
    v.u = s.u;
    v.v = cv.v * s.v_scale + s.v_offset;
  }
}

// Each edge pair becomes a quad of two triangles sharing a diagonal. With 2 vertices per section,
// first_vertex 10 and edge (0, 1), segment 0 gives 10, 11, 12 and 13, 12, 11. The last segment
// refers to the section after it, so segments + 1 sections must have been written.
void efx_trail_indices(const FxTrailDefinition& d, uint32_t segments, uint32_t first_vertex, uint16_t* out) {
  const uint32_t vcount = static_cast<uint32_t>(d.vertex_count);
  const uint32_t pairs = static_cast<uint32_t>(d.index_count) / 2;
  for (uint32_t s = 0; s < segments; ++s) {
    const uint32_t base = first_vertex + s * vcount;
    for (uint32_t e = 0; e < pairs; ++e) {
      const uint32_t a = d.edges[2 * e], c = d.edges[2 * e + 1];
      *out++ = static_cast<uint16_t>(base + a);
      *out++ = static_cast<uint16_t>(base + c);
      *out++ = static_cast<uint16_t>(base + vcount + a);
      *out++ = static_cast<uint16_t>(base + vcount + c);
      *out++ = static_cast<uint16_t>(base + vcount + a);
      *out++ = static_cast<uint16_t>(base + c);
    }
  }
}

void efx_draw_trails(FxInstance* instance, efx_state* state, FxDrawState* draw) {
  for (FxTrail* trail = efx_trail_at(state, instance->trail_list); trail != nullptr;
       trail = efx_trail_at(state, trail->next))
    efx_draw_trail(state, draw, trail);
}

void efx_draw_trail(efx_state* state, FxDrawState* draw, FxTrail* trail) {
  FxElement& element = draw->instance->definition->elements[trail->element];
  draw->element = &element;
  draw->particle = nullptr;
  if (element.visual_count == 0 || trail->first_point == efx_no_link) return;
  const FxTrailDefinition* definition = trail_definition_of(element);
  // A section needs at least one vertex and edge pairs that name vertices
  // of the section; anything else is bad data and draws nothing.
  if (definition == nullptr || definition->vertex_count <= 0 || definition->vertex_count > 0xFFFF ||
      definition->vertices == nullptr)
    return;
  const uint32_t vcount = static_cast<uint32_t>(definition->vertex_count);
  // A negative count becomes 0 here instead of wrapping to a huge unsigned number, and an odd last
  // entry is dropped.
  const uint32_t pairs = definition->index_count > 0 ? static_cast<uint32_t>(definition->index_count) / 2 : 0;
  for (uint32_t e = 0; e < 2 * pairs; ++e)
    if (definition->edges == nullptr || definition->edges[e] >= vcount) return;

  const FxTrailPoint* first = efx_trail_point_at(state, trail->first_point);
  // One offset serves all sections, so the u between two of them depends only on their path
  // lengths.
  const float u_offset = efx_trail_u_offset(*definition, first->path_length, state->time_ms);

  // The born count bounds the sections written: a live point adds one, and a closing section is
  // added only after a dead point that wrote none. Ages 1.5, 1.2, 0.7 and 0.3 reserve four
  // sections and write three.
  uint32_t born = 0;
  for (const FxTrailPoint* p = first; p != nullptr; p = efx_trail_point_at(state, p->next))
    if (p->birth_ms <= state->time_ms) ++born;
  if (born == 0) return;
  efx_vertex* vertices = nullptr;
  uint16_t first_vertex = 0;
  if (!efx_alloc_vertices(vcount * born, &vertices, &first_vertex)) return;

  uint32_t written = 0;
  FxTrailSection previous{};
  bool have_previous = false;
  float previous_t = 0.0f;
  for (const FxTrailPoint* p = first; p != nullptr; p = efx_trail_point_at(state, p->next)) {
    if (p->birth_ms > state->time_ms) continue;
    float t = 0.0f;
    efx_trail_point_state(draw, p->counter, p->birth_ms, p->position, &t);
    vector4 a, b;
    efx_unpack_axes(p->axes, a, b);
    // Has to come before the section setup, which copies the colour out of draw->visual.
    efx_visual_colour(&draw->cursor, draw->life, &draw->visual);
    FxTrailSection section;
    efx_trail_section_setup(draw, *definition, p->path_length, a, b, u_offset, section);
    if (t < 1.0f) {
      if (p == first && p->counter == 0) {
        // Clears the top byte, the alpha of a D3DCOLOR: 0xFF0000FF becomes 0x000000FF. This
        // applies only while the point with counter 0 still heads the list and is alive.
        section.colour &= 0x00FFFFFFu;  // the trail fades in from its start
      } else if (have_previous && previous_t >= 1.0f) {
        // Close the dead end where the previous point's life ran out,
        // with that point's look and this one's texture v.
        const float f = (1.0f - previous_t) / (t - previous_t);
        FxTrailSection end = previous;
        end.position = lerp(previous.position, section.position, f);
        end.axis_a = lerp(previous.axis_a, section.axis_a, f);
        end.axis_b = lerp(previous.axis_b, section.axis_b, f);
        end.u = previous.u + (section.u - previous.u) * f;
        end.v_offset = section.v_offset;
        end.v_scale = section.v_scale;
        efx_trail_section(end, vertices + written * vcount);
        ++written;
      }
      efx_trail_section(section, vertices + written * vcount);
      ++written;
    }
    // Dead points are remembered too, though they write no vertices; the next live point needs
    // them to place the closing section.
    previous = section;
    previous_t = t;
    have_previous = true;
  }
  // A single section has nothing to join to, and with none written, written - 1 would wrap around.
  if (written < 2 || pairs == 0) return;

  // Three sections with two edge pairs make 2 * 2 * 6 = 24 indices.
  const uint32_t count = (written - 1) * pairs * 6;
  uint16_t* indices = nullptr;
  uint16_t first_index = 0;
  if (!efx_alloc_indices(count, &indices, &first_index)) return;
  // Trail geometry never grows the batch's box: a batch of trails alone
  // keeps its empty bounds.
  efx_batch_add(&state->draw_batch, state, efx_element_material(&element, draw->random_index), indices, first_index,
                count);
  efx_trail_indices(*definition, written - 1, first_vertex, indices);
}
