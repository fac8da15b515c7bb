/*
 * Keeps the fixed table of decal boxes and turns its live records into draw batches. A record is
 * on one of two lists threaded through it by index: the free list, or the draw list ordered by
 * material and overlap. efx_mark_create takes a record, fills it and links it in; an animated
 * record then waits for efx_mark_refresh from its owner to get a size. efx_draw_marks walks the
 * draw list, builds one box per drawable mark and submits it with the decal shader's parameters.
 * efx_marks_init has to come first, since the other entry points do nothing useful while the table
 * is null.
 */
#include "world/effects/particles/draw/efx_marks.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/debug/debug.h"
#include "core/locks/spin_recursive_lock.h"
#include "core/memory/heap.h"
#include "render/ngl/frame/ngl_lists.h"
#include "core/math/vector4.h"
#include "world/effects/particles/loading/efx_definition.h"
#include "world/effects/particles/draw/efx_draw.h"
#include "world/effects/particles/simulation/efx_geometry.h"
#include "world/effects/particles/simulation/efx_random_table.h"

namespace {

efx_marks* the_marks = nullptr;
// Recursive because calls nest: efx_mark_create holds it while efx_mark_free_oldest and then
// efx_mark_free enter it again.
spin_recursive_lock marks_lock = {0, 0, &marks_lock.owner};

struct marks_lock_scope {
  marks_lock_scope() { marks_lock.enter(); }
  ~marks_lock_scope() { marks_lock.leave(); }
};

// The bit of an element's flags that makes mark_axes start from the element's facing instead of
// the world axes.
constexpr uint32_t facing_turn = 0x00010000;

// The mark must lie inside this table, as the number is the pointer's distance from the first
// record. Numbers end at 1023, so they fit 16 bits and never equal efx_no_mark.
uint16_t number_of(const efx_marks* marks, const FxMark* mark) {
  return static_cast<uint16_t>(mark - marks->records);
}

vector4 cross(const vector4& a, const vector4& b) {
  return vector4(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}

// A zero vector comes back as zero instead of being divided by its length.
vector4 unit(float x, float y, float z) {
  float length = std::sqrt(x * x + y * y + z * z);
  if (length == 0.0f) return vector4(0.0f, 0.0f, 0.0f, 0.0f);
  return vector4(x / length, y / length, z / length, 0.0f);
}

// The mark's axes: the element's facing (or the world axes), turned about
// their y row by the rotation, then carried into the frame's axes.
void mark_axes(const FxElement& element, const matrix4x4& frame, float rotation, vector4 axes[3]) {
  vector4 x(1.0f, 0.0f, 0.0f, 0.0f), y(0.0f, 1.0f, 0.0f, 0.0f), z(0.0f, 0.0f, 1.0f, 0.0f);
  if (element.flags & facing_turn) {
    y = unit(element.facing_x, element.facing_y, element.facing_z);
    efx_perpendicular(y, x);
    // This order keeps the handedness of the world axes: x (1, 0, 0) cross y (0, 1, 0) gives z (0,
    // 0, 1).
    z = cross(x, y);
  }
  // Radians to degrees, 180 / pi: a rotation of 1.5707964 becomes 90.
  const float degrees = rotation * 57.29578f;
  vector4 turned[3] = {x, y, z};
  efx_rotate_vector_degrees(turned[0], y, x, degrees);
  efx_rotate_vector_degrees(turned[2], y, z, degrees);
  for (int row = 0; row < 3; ++row) {
    const vector4& r = turned[row];
    // A row vector times the frame's upper 3 x 3 part. Row 3, the translation, is left out because
    // axes are directions; set_box writes the position separately.
    axes[row] = vector4(r.x * frame.m[0][0] + r.y * frame.m[1][0] + r.z * frame.m[2][0],
                        r.x * frame.m[0][1] + r.y * frame.m[1][1] + r.z * frame.m[2][1],
                        r.x * frame.m[0][2] + r.y * frame.m[1][2] + r.z * frame.m[2][2], 0.0f);
  }
}

// Width and height are already half sizes, while depth is a full size and is halved here. Sizes 2,
// 3 and 4 give halves 2, 3 and 2 and a radius of sqrt(4 + 9 + 4), about 4.12. The radius reaches
// the box's corners, so overlaps can treat the mark as a sphere. Squaring drops signs: a width of
// -1 still gives a radius above 0, which is why efx_draw_mark_list tests the half sizes too.
void set_box(FxMark& mark, const vector4 axes[3], const float position[3], float width, float height, float depth) {
  for (int row = 0; row < 3; ++row) {
    mark.transform.m[row][0] = axes[row].x;
    mark.transform.m[row][1] = axes[row].y;
    mark.transform.m[row][2] = axes[row].z;
    mark.transform.m[row][3] = 0.0f;
  }
  for (int k = 0; k < 3; ++k) mark.transform.m[3][k] = position[k];
  mark.transform.m[3][3] = 1.0f;
  mark.half_width = width;
  mark.half_height = height;
  mark.half_depth = depth / 2.0f;
  mark.radius = std::sqrt(width * width + height * height + mark.half_depth * mark.half_depth);
}

// With this transform u = s and v = t, so the material covers the box's 0-1 range once.
void set_identity_texture(FxMark& mark) {
  const float identity[6] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
  std::memcpy(mark.texture_transform, identity, sizeof identity);
}

// The visual state at normalized age 0 (colour with a life of 0, so the
// rotation is the initial one), as drawing samples it.
struct age0_visual {
  float width, height, depth, rotation;
  uint32_t colour;
};

// efx_visual_sample_at has to run first: the size, colour and depth calls all read the cursor it
// places. Depth is sampled separately, from the cursor's sample and fractions.
age0_visual visual_at_age0(const FxElement& element, uint32_t r) {
  efx_sample_cursor cursor;
  efx_visual_sample_at(&element, r, 0.0f, &cursor);
  efx_visual_state visual;
  efx_visual_sizes(&cursor, &visual);
  efx_visual_colour(&cursor, 0.0f, &visual);
  const float depth = efx_sample_depth(cursor.sample, r, cursor.fraction, cursor.one_minus_fraction);
  return age0_visual{visual.width, visual.height, depth, visual.rotation, visual.colour};
}

bool overlaps(const FxMark& a, const FxMark& b) {
  float d2 = 0.0f;
  for (int k = 0; k < 3; ++k) {
    float d = a.transform.m[3][k] - b.transform.m[3][k];
    d2 += d * d;
  }
  float reach = a.radius + b.radius;
  return d2 < reach * reach;
}

// Joins the neighbours around the mark and moves the head on when the mark was first. The head is
// compared before it is changed, so a mark that has no predecessor but is not the head leaves it
// alone. The mark's own links stay stale until the caller rewrites them.
void unlink_from_draw_list(efx_marks* marks, uint16_t* draw_head, FxMark* mark) {
  if (mark->next != efx_no_mark) marks->records[mark->next].prev = mark->prev;
  if (mark->prev != efx_no_mark)
    marks->records[mark->prev].next = mark->next;
  else if (*draw_head == number_of(marks, mark))
    *draw_head = mark->next;
}

}  // namespace

// Twelve triangles that index the corners in the order efx_mark_corners writes them, so the two
// must change together.
const uint16_t efx_mark_box_indices[36] = {0, 1, 2, 2, 3, 0, 0, 4, 5, 5, 1, 0, 5, 6, 2, 2, 1, 5,
                                           6, 7, 3, 3, 2, 6, 7, 4, 0, 0, 3, 7, 4, 7, 6, 6, 5, 4};

efx_marks* efx_get_marks() { return the_marks; }

// The frame counter is set just when the table is allocated; later calls empty the lists but let
// it run on. If the allocation fails the table stays null and the other calls return early.
void efx_marks_init() {
  if (the_marks == nullptr) {
    void* block = aligned_alloc(sizeof(efx_marks), 8, 0);
    if (block == nullptr) return;  // aligned_alloc has said why
    // Cleared once: the counter and every field start from a known 0
    // instead of whatever the heap left there.
    std::memset(block, 0, sizeof(efx_marks));
    the_marks = static_cast<efx_marks*>(block);
    the_marks->frame_counter = 1;
  }
  marks_lock_scope lock;
  efx_marks* m = the_marks;
  m->free_head = 0;
  for (int i = 0; i < efx_mark_capacity; ++i) {
    FxMark& mark = m->records[i];
    // Chains the records 0, 1, 2 and so on to 1023, which ends the list, so the first mark after
    // an init gets record 0.
    mark.next = i + 1 < efx_mark_capacity ? static_cast<uint16_t>(i + 1) : efx_no_mark;
    mark.prev = efx_no_mark;
    mark.stamp = efx_mark_free_stamp;
    mark.owner = nullptr;
    mark.radius = 0.0f;
  }
  m->draw_head = efx_no_mark;
}

void efx_marks_next_frame() {
  if (the_marks == nullptr) return;
  // The sum is made unsigned because adding 1 to the largest int32_t would be signed overflow. It
  // then converts to a negative number, which the next line turns into 1.
  int32_t next = static_cast<int32_t>(static_cast<uint32_t>(the_marks->frame_counter) + 1u);
  the_marks->frame_counter = next < 1 ? 1 : next;
}

// The mark's material, position and radius must be set before this call, as they decide its place.
// With materials 1, 2, 3 in the list, a new mark of material 3 that is clear of the first two
// gives 1, 2, new, 3; if it overlaps either of them it goes to the head. A mark linked with radius
// 0 keeps its place when it later gets a size, since efx_mark_refresh does not link again.
void efx_mark_link(efx_marks* marks, uint16_t* draw_head, FxMark* mark) {
  const uint16_t n = number_of(marks, mark);
  uint16_t last = efx_no_mark;
  for (uint16_t q = *draw_head; q != efx_no_mark; q = marks->records[q].next) {
    FxMark& other = marks->records[q];
    // Material is tested before overlap, so a mark that overlaps one of its own material still
    // goes directly before it and not to the head.
    if (other.material == mark->material) {
      mark->prev = other.prev;
      mark->next = q;
      if (other.prev != efx_no_mark)
        marks->records[other.prev].next = n;
      else
        *draw_head = n;
      other.prev = n;
      return;
    }
    if (overlaps(other, *mark)) {
      mark->prev = efx_no_mark;
      mark->next = *draw_head;
      // The head is a valid record here, because the loop body runs only for a list that is not
      // empty.
      marks->records[*draw_head].prev = n;
      *draw_head = n;
      return;
    }
    last = q;
  }
  mark->next = efx_no_mark;
  mark->prev = last;
  if (last != efx_no_mark)
    marks->records[last].next = n;
  else
    *draw_head = n;
}

void efx_mark_free(FxMark* mark, uint16_t* draw_head) {
  efx_marks* marks = the_marks;
  if (marks == nullptr || mark == nullptr) return;
  marks_lock_scope lock;
  // Freeing the first free record again would set its next to itself and make the free list a
  // loop.
  if (mark->stamp == efx_mark_free_stamp) return;  // already on the free list
  unlink_from_draw_list(marks, draw_head, mark);
  mark->stamp = efx_mark_free_stamp;
  // The free list is last in, first out and uses next alone; prev has no meaning on it.
  mark->next = marks->free_head;
  mark->prev = efx_no_mark;
  mark->owner = nullptr;
  marks->free_head = number_of(marks, mark);
}

// Does not look at the owner: whichever mark holds the record now is freed. Handles of 1024 and
// above are ignored, which covers efx_no_mark.
void efx_mark_release(uint32_t handle) {
  if (the_marks == nullptr || handle >= static_cast<uint32_t>(efx_mark_capacity)) return;
  efx_mark_free(&the_marks->records[handle], &the_marks->draw_head);
}

void efx_mark_set_owner(uint32_t handle, FxParticle* owner) {
  if (the_marks == nullptr || handle >= static_cast<uint32_t>(efx_mark_capacity)) return;
  marks_lock_scope lock;
  the_marks->records[handle].owner = owner;
}

// A null owner is refused because free records and marks without a particle hold null, and would
// otherwise match.
bool efx_mark_owned_by(uint32_t handle, const FxParticle* owner) {
  if (the_marks == nullptr || handle >= static_cast<uint32_t>(efx_mark_capacity) || owner == nullptr) return false;
  return the_marks->records[handle].owner == owner;
}

void efx_mark_release_owned(uint32_t handle, const FxParticle* owner) {
  if (the_marks == nullptr || handle >= static_cast<uint32_t>(efx_mark_capacity) || owner == nullptr) return;
  // Held over both the owner test and the free, so the record cannot be recycled between them.
  // efx_mark_free enters the lock a second time.
  marks_lock_scope lock;
  FxMark& mark = the_marks->records[handle];
  if (mark.owner == owner) efx_mark_free(&mark, &the_marks->draw_head);
}

void efx_mark_free_oldest() {
  efx_marks* marks = the_marks;
  if (marks == nullptr) return;
  marks_lock_scope lock;
  FxMark* oldest = nullptr;
  for (FxMark& mark : marks->records) {
    if (mark.stamp == efx_mark_free_stamp) continue;
    // Strictly less, so among equal stamps the lowest record number is taken.
    if (oldest == nullptr || mark.stamp < oldest->stamp) oldest = &mark;
  }
  if (oldest != nullptr) efx_mark_free(oldest, &marks->draw_head);
}

uint32_t efx_mark_create(const FxElement& element, const matrix4x4& instance_transform, uint32_t r,
                         FxParticle* owner) {
  efx_marks* marks = the_marks;
  if (marks == nullptr) return efx_no_mark;
  // Always the global lock, then critical section 0, then the marks' lock.
  efx_enter_critical(0);
  marks_lock.enter();
  // With no free record left, the oldest mark is put on the free list and its record is taken from
  // there at once. Its former owner is not told; it finds out through the owner checks.
  if (marks->free_head == efx_no_mark) efx_mark_free_oldest();
  const uint16_t n = marks->free_head;
  FxMark& mark = marks->records[n];
  marks->free_head = mark.next;

  // A copy of the instance's transform whose translation is replaced by the spawn position, so the
  // axes are the instance's and the centre is the mark's own.
  matrix4x4 frame = instance_transform;
  vector4 origin;
  efx_spawn_origin(instance_transform, element, r, origin);
  vector4 offset(0.0f, 0.0f, 0.0f, 0.0f);
  efx_spawn_offset(instance_transform, element, r, offset);
  const float position[3] = {origin.x + offset.x, origin.y + offset.y, origin.z + offset.z};
  frame.m[3][0] = position[0];
  frame.m[3][1] = position[1];
  frame.m[3][2] = position[2];

  mark.material = efx_element_material(&element, r);
  if (element.life_min == 0) {
    const age0_visual v = visual_at_age0(element, r);
    vector4 axes[3];
    mark_axes(element, frame, v.rotation, axes);
    set_box(mark, axes, position, v.width, v.height, v.depth);
    mark.colour = v.colour;
  } else {
    // Zero sizes keep an animated mark out of efx_draw_mark_list until its owner's refresh, though
    // it is already linked and takes up a record.
    mark.transform = frame;
    mark.colour = 0;
    mark.half_width = mark.half_height = mark.half_depth = 0.0f;
    mark.radius = 0.0f;
  }
  set_identity_texture(mark);
  mark.owner = owner;
  // Comes after the material and box are filled in, because linking compares both with the marks
  // already listed.
  efx_mark_link(marks, &marks->draw_head, &mark);
  marks_lock.leave();
  mark.stamp = marks->frame_counter - 1;
  efx_leave_critical(0);
  return n;
}

// Rewrites the box, colour and texture transform but not the material or the place in the draw
// list. Without an element the frame's rows serve as the axes unchanged and the rotation is not
// used.
void efx_mark_refresh(uint32_t handle, const FxParticle* owner, const efx_mark_visual& visual) {
  efx_marks* marks = the_marks;
  if (marks == nullptr || handle >= static_cast<uint32_t>(efx_mark_capacity) || owner == nullptr) return;
  FxMark& mark = marks->records[handle];
  if (mark.owner != owner) return;
  vector4 axes[3];
  if (visual.element != nullptr) {
    mark_axes(*visual.element, visual.frame, visual.rotation, axes);
  } else {
    for (int row = 0; row < 3; ++row)
      axes[row] = vector4(visual.frame.m[row][0], visual.frame.m[row][1], visual.frame.m[row][2], 0.0f);
  }
  const float position[3] = {visual.frame.m[3][0], visual.frame.m[3][1], visual.frame.m[3][2]};
  set_box(mark, axes, position, visual.width, visual.height, visual.depth);
  mark.colour = visual.colour;
  std::memcpy(mark.texture_transform, visual.texture_transform, sizeof mark.texture_transform);
}

// The array needs room for FX_MARKS_LIMIT entries. Skipped marks count as visits too, so a looped
// list ends even if nothing in it is drawable. A full, sound list of 1024 is not reported, because
// the walk then stops with q at efx_no_mark. The size tests are written as "not above 0" so that a
// NaN is skipped as well.
int efx_draw_mark_list(efx_marks* marks, uint16_t* drawn) {
  int count = 0;
  int visited = 0;
  uint16_t q = marks->draw_head;
  for (; q != efx_no_mark && visited < FX_MARKS_LIMIT; q = marks->records[q].next, ++visited) {
    const FxMark& mark = marks->records[q];
    // A box with a flat or inverted side has no projection: its half sizes
    // divide the box coordinates.
    if (!(mark.radius > 0.0f) || !(mark.half_width > 0.0f) || !(mark.half_height > 0.0f) ||
        !(mark.half_depth > 0.0f))
      continue;
    drawn[count++] = q;
  }
  if (q != efx_no_mark) debug_printf("numvisited >= FX_MARKS_LIMIT");
  return count;
}

void efx_draw_marks() {
  efx_marks* marks = the_marks;
  if (marks == nullptr) return;
  // Held from the walk to the last submit, so the collected numbers still name the same marks when
  // they are drawn.
  marks_lock_scope lock;
  uint16_t drawn[FX_MARKS_LIMIT];
  const int count = efx_draw_mark_list(marks, drawn);
  for (int i = 0; i < count; ++i) efx_draw_mark(marks, &marks->records[drawn[i]]);
}

void efx_draw_mark(efx_marks*, FxMark* mark) {
  efx_vertex* vertices;
  uint16_t* indices;
  uint16_t first_vertex, first_index;
  if (!efx_alloc_geometry(8, &vertices, &first_vertex, 36, &indices, &first_index)) return;
  float corners[8][3];
  efx_mark_corners(*mark, corners);
  FxDrawBatch batch;
  efx_batch_reset(&batch);
  for (int i = 0; i < 8; ++i) {
    std::memcpy(vertices[i].position, corners[i], sizeof corners[i]);
    vertices[i].colour = mark->colour;
    // The vertices carry no texture coordinates of their own; the shader derives them from the
    // projection parameters.
    vertices[i].u = vertices[i].v = 0.0f;
    efx_batch_grow_point(&batch, corners[i]);
  }
  // Box indices start at 0, so they are moved to where this box's vertices landed: with
  // first_vertex 16, index 5 becomes 21.
  for (int i = 0; i < 36; ++i) indices[i] = static_cast<uint16_t>(first_vertex + efx_mark_box_indices[i]);
  // The decal shader's two per-draw matrices: the projection into the box's
  // 0-1 coordinates and the texture transform's two rows.
  uint32_t* parameters = efx_decal_parameter_set(*mark);
  if (parameters == nullptr) return;
  batch.material = mark->material;
  batch.first_index_data = indices;
  batch.first_index = first_index;
  batch.index_count = 36;
  efx_submit_mark(efx_get_state(), &batch, parameters);
}

namespace {
uint32_t decal_projection_id = 0;
uint32_t decal_texture_id = 0;
bool decal_ids_registered = false;

// The block starts with two words of presence bits, followed by one value word per parameter
// number. Number 37 sets bit 5 of word 1 and fills word 39. The value word holds an address, not
// the floats, so the data must live as long as the block.
void set_param(uint32_t* block, uint32_t id, const void* value) {
  block[id >> 5] |= 1u << (id & 31);
  block[2 + id] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value));
}
}  // namespace

void efx_register_decal_params() {
  // The flag lets every mark call this while the two numbers are taken just once.
  if (decal_ids_registered) return;
  decal_ids_registered = true;
  decal_projection_id = ngl_register_instance_param();
  decal_texture_id = ngl_register_instance_param();
}

uint32_t efx_decal_projection_param() { return decal_projection_id; }
uint32_t efx_decal_texture_param() { return decal_texture_id; }

uint32_t* efx_decal_parameter_set(const FxMark& mark) {
  efx_register_decal_params();
  recursive_lock_guard guard(&render_list_lock);
  const uint32_t size = ngl_instance_params_size();
  auto* block = static_cast<uint32_t*>(render_list_alloc(size, 16));
  auto* projection = static_cast<float*>(render_list_alloc(sizeof(float) * 16, 16));
  auto* texture = static_cast<float*>(render_list_alloc(sizeof(float) * 8, 16));
  if (block == nullptr || projection == nullptr || texture == nullptr) return nullptr;
  // Clears the presence bits, as set_param only ever adds to them.
  std::memset(block, 0, size);
  float rows[4][4];
  efx_mark_projection(mark, rows);
  std::memcpy(projection, rows, sizeof rows);
  for (int row = 0; row < 2; ++row) {
    // Spreads two packed rows of three into two rows of four: source value 3, the first of row 1,
    // lands at index 4, and indices 3 and 7 are padding.
    for (int k = 0; k < 3; ++k) texture[4 * row + k] = mark.texture_transform[3 * row + k];
    texture[4 * row + 3] = 0.0f;
  }
  set_param(block, decal_projection_id, projection);
  set_param(block, decal_texture_id, texture);
  return block;
}

nglMeshInstance* efx_submit_mark(efx_state* state, FxDrawBatch* batch, uint32_t* parameter_set) {
  return efx_submit_batch_as(state, batch, parameter_set, efx_mark_node_hash, efx_mark_render_flags);
}

// Height goes with the z axis and depth with y. With world axes, centre (10, 20, 30) and halves of
// width 2, height 3 and depth 4, corner 0 is (8, 24, 27), corner 2 is (12, 24, 33) and corner 4 is
// (8, 16, 27).
void efx_mark_corners(const FxMark& mark, float corners[8][3]) {
  const float* c = mark.transform.m[3];
  for (int k = 0; k < 3; ++k) {
    const float x = mark.transform.m[0][k] * mark.half_width;
    const float y = mark.transform.m[1][k] * mark.half_depth;
    const float z = mark.transform.m[2][k] * mark.half_height;
    corners[0][k] = c[k] - x + y - z;
    corners[1][k] = c[k] - x + y + z;
    corners[2][k] = c[k] + x + y + z;
    corners[3][k] = c[k] + x + y - z;
    for (int i = 0; i < 4; ++i) corners[i + 4][k] = corners[i][k] - 2.0f * y;
  }
}

// Needs unit axes and half sizes other than 0; efx_draw_mark_list filters out the sizes that would
// break the division.
void efx_mark_projection(const FxMark& mark, float projection[4][4]) {
  const float* c = mark.transform.m[3];
  // s from the x axis over the width, t from z over the height, q from y
  // over the depth: ((p - C) . axis) / (2 half) + 0.5.
  const int axis_of_row[3] = {0, 2, 1};
  const float half_of_row[3] = {mark.half_width, mark.half_height, mark.half_depth};
  for (int row = 0; row < 3; ++row) {
    const float* a = mark.transform.m[axis_of_row[row]];
    const float scale = 0.5f / half_of_row[row];
    float dot_c = 0.0f;
    for (int k = 0; k < 3; ++k) {
      projection[row][k] = a[k] * scale;
      dot_c += a[k] * c[k];
    }
    // Shifts the centre to 0.5. On an x axis with centre 10 and half width 2 the scale is 0.25 and
    // this term is 0.5 - 2.5 = -2, so 8 maps to 0, 10 to 0.5 and 12 to 1.
    projection[row][3] = 0.5f - dot_c * scale;
  }
  for (int k = 0; k < 4; ++k) projection[3][k] = 0.0f;
}
