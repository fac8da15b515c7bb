/*
 * Parses a small tree text into counts, sizes and names, then grows repeatable pseudo-random
 * geometry from them and a seed. A tree owns a model holding its values, settings, error and
 * geometry; an instance points at a parent and reads that tree's model through shape(), while
 * writes go through own(). The order is load, then compute once, then fetch geometry, and a new
 * load permits another compute. Level of detail is kept per object and derived from its position
 * and a camera shared by all trees.
 */
#include "speedtree/speedtree_tree.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "speedtree/speedtree_text.h"

namespace {

// State shared by every tree. compute() reads the wind matrix count while growing, so a later
// change does not reach geometry that already exists.
uint32_t wind_matrix_count = 1;
int32_t kit_switch_value = 0;
float drop_distance_values[2] = {0.0f, 0.0f};
float camera_pos[3] = {0.0f, 0.0f, 0.0f};
float camera_dir[3] = {0.0f, 1.0f, 0.0f};

// Takes plain digits only, so signs, blanks and fractions fail. The limit of nine digits keeps the
// largest value, 999999999, within 32 bits before the range check. *out is written only on
// success.
bool parse_count(const std::string& token, uint32_t low, uint32_t high, uint32_t* out) {
  if (token.empty() || token.size() > 9) return false;
  for (char c : token)
    if (c < '0' || c > '9') return false;
  uint32_t v = static_cast<uint32_t>(std::strtoul(token.c_str(), nullptr, 10));
  if (v < low || v > high) return false;
  *out = v;
  return true;
}

// The geometry's own generator: the same seed, the same tree.
struct grower {
  // Unsigned arithmetic wraps, which the generator relies on. Each draw advances this state, so
  // the number and order of draws decide the whole tree.
  uint32_t state;
  explicit grower(uint32_t seed) : state(seed * 2654435761u + 0x9E3779B9u) {}
  uint32_t next() {
    state = state * 1664525u + 1013904223u;
    return state;
  }
  // [0, 1)
  float unit() { return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f); }
  // unit() uses the upper 24 bits of a draw, which a float holds exactly, so its largest result is
  // 16777215/16777216. When a equals b, as on a flat box axis, the result is a.
  float between(float a, float b) { return a + (b - a) * unit(); }
};

}  // namespace

// Everything a tree text can set, with the defaults that hold for keys it leaves out. Kept apart
// from the model so that a load can replace all of it in one assignment.
struct tree_kit_values {
  uint32_t branch_vertices = 24;
  uint32_t frond_vertices = 12;
  uint32_t leaves = 16;
  uint32_t levels = 3;
  uint32_t cards = 2;
  uint32_t billboard_images = 4;
  float billboard_size[2] = {6.0f, 8.0f};
  // Minimum x, y, z followed by maximum x, y, z, so axis a spans box[a] to box[a + 3].
  float box[6] = {-1.0f, 0.0f, -1.0f, 1.0f, 4.0f, 1.0f};
  bool colours = true;
  tree_kit_texture_names textures;
};

// The values from the text plus what belongs to the object: settings, error and grown geometry. A
// reload replaces the values and geometry but keeps the settings.
struct tree_kit_tree::model : tree_kit_values {
  tree_kit_tree_settings settings;
  std::string error;
  bool loaded = false;
  // Set by compute() and cleared by a successful load; while it is set, compute() refuses to run.
  bool computed = false;
  tree_kit_geometry geometry;  // once computed
};

namespace {
// What an object without a tree of its own reads (made once, at start-up).
const tree_kit_tree::model* const empty_shape = new tree_kit_tree::model();
}  // namespace

// The pointer is nulled so that shape() falls back to the empty shape and own() can make a new
// model.
void tree_kit_tree::release_own() {
  delete own_;
  own_ = nullptr;
}

// The read path for trees and instances alike. It never creates a model: without one, the caller
// sees the defaults, such as 3 levels and no texture names.
const tree_kit_tree::model& tree_kit_tree::shape() const {
  // An instance's tree is never an instance itself (make_instance_of takes
  // the root), so one step reaches the shape.
  const tree_kit_tree* tree = parent_ != nullptr ? parent_ : this;
  return tree->own_ != nullptr ? *tree->own_ : *empty_shape;
}

// The write path: the first change to an object creates its model.
tree_kit_tree::model& tree_kit_tree::own() {
  if (own_ == nullptr) own_ = new model();
  return *own_;
}

tree_kit_tree_settings& tree_kit_tree::edit() { return own().settings; }

const tree_kit_tree_settings& tree_kit_tree::settings() const { return shape().settings; }
// Looks at the object's own model, not the shape, so an instance without one answers false even
// when its parent is computed.
bool tree_kit_tree::computed() const { return own_ != nullptr && own_->computed; }
const std::string& tree_kit_tree::last_error() const { return shape().error; }

// Parses into a separate set of values and commits them only after the last line, so a bad text
// leaves earlier values and geometry as they were. The link to a parent is cut and the error text
// reset in either case.
bool tree_kit_tree::load_from_memory(const uint8_t* data, uint32_t size) {
  parent_ = nullptr;
  model& m = own();
  std::string& error_ = m.error;
  error_.clear();
  if (data == nullptr || size == 0) {
    error_ = "no tree data";
    return false;
  }
  const char* text = reinterpret_cast<const char*>(data);
  tree_kit_values next;
  bool seen_tree = false;
  speedtree_text_reader reader(text, size);
  std::vector<std::string> tokens;
  while (reader.next_line(tokens)) {
    const uint32_t line_number = reader.line_number();
    if (tokens.empty()) continue;

    const std::string& key = tokens[0];
    const size_t values = tokens.size() - 1;
    // Records the reason and yields false, so callers can return it directly. Blank and comment
    // lines count in the line number, which therefore matches the text as seen in an editor.
    auto fail = [&](const std::string& why) {
      error_ = "line " + std::to_string(line_number) + ": " + why;
      return false;
    };
    // The first line with tokens must be exactly "tree 1". A second such line later on is reported
    // as an unknown setting.
    if (!seen_tree) {
      if (key != "tree" || values != 1 || tokens[1] != "1") return fail("a tree text starts with \"tree 1\"");
      seen_tree = true;
      continue;
    }
    auto count = [&](uint32_t low, uint32_t high, uint32_t* out) {
      return values == 1 && parse_count(tokens[1], low, high, out);
    };
    bool ok = true;
    if (key == "branches") {
      ok = count(0, 65535, &next.branch_vertices);
    } else if (key == "fronds") {
      ok = count(0, 65535, &next.frond_vertices);
    } else if (key == "leaves") {
      ok = count(0, 10000, &next.leaves);
    } else if (key == "levels") {
      // At least one level and one card are required: compute() takes a remainder by the card
      // count, and get_lod_values() uses the level count minus one as its last index.
      ok = count(1, 8, &next.levels);
    } else if (key == "cards") {
      ok = count(1, 8, &next.cards);
    } else if (key == "billboards") {
      ok = count(0, 16, &next.billboard_images);
    } else if (key == "billboard_size") {
      ok = values == 2 && speedtree_text_number(tokens[1], &next.billboard_size[0]) &&
           speedtree_text_number(tokens[2], &next.billboard_size[1]);
    } else if (key == "box") {
      ok = values == 6;
      for (size_t i = 0; ok && i < 6; ++i) ok = speedtree_text_number(tokens[i + 1], &next.box[i]);
      // Each minimum may equal its maximum but not exceed it; "box 0 0 0 1 0 1" is a valid flat
      // box.
      for (int i = 0; ok && i < 3; ++i) ok = next.box[i] <= next.box[i + 3];
    } else if (key == "colours") {
      uint32_t on = 1;
      ok = count(0, 1, &on);
      next.colours = on != 0;
    } else if (key == "branch_maps" || key == "leaf_maps" || key == "billboard_maps") {
      size_t most = key == "billboard_maps" ? 3 : 7;
      ok = values >= 1 && values <= most;
      auto& list = key == "branch_maps"  ? next.textures.branch_maps
                   : key == "leaf_maps" ? next.textures.leaf_maps
                                         : next.textures.billboard_maps;
      // Assigning replaces the list, so when a key is repeated the last line wins.
      if (ok) list.assign(tokens.begin() + 1, tokens.end());
      for (std::string& n : list)
        if (n == "-") n.clear();  // a place kept for a name the tree lacks
    } else if (key == "shadow_map") {
      ok = values == 1;
      if (ok) next.textures.shadow_map = tokens[1];
    } else {
      return fail("unknown tree setting \"" + key + "\"");
    }
    if (!ok) return fail("bad values for \"" + key + "\"");
  }
  if (!seen_tree) {
    error_ = "a tree text starts with \"tree 1\"";
    return false;
  }
  // Copies just the text's values into the model; the settings and the error string are outside
  // that base and stay.
  static_cast<tree_kit_values&>(m) = next;
  m.geometry = {};
  m.loaded = true;
  m.computed = false;
  return true;
}

void tree_kit_tree::set_lod_distances(float near_distance, float far_distance) {
  edit().lod_near = near_distance;
  edit().lod_far = far_distance;
}

// An argument of exactly -1 leaves that factor alone: (0.5, -1, -1) changes the strength only.
void tree_kit_tree::set_wind_strength(float strength, float leaf_factor, float frond_factor) {
  tree_kit_tree_settings& s = edit();
  if (strength != -1.0f) s.wind_strength = strength;
  if (leaf_factor != -1.0f) s.wind_leaf_factor = leaf_factor;
  if (frond_factor != -1.0f) s.wind_frond_factor = frond_factor;
}

namespace {

// Fills one indexed geometry from the generator, replacing what was there. Adding, removing or
// moving a draw changes every later value of the tree, including the fronds and leaves grown
// afterwards from the same generator.
void grow_indexed(tree_kit_indexed_geometry& g, uint32_t vertices, uint32_t levels, uint32_t texcoord_sets,
                  bool colours, const float* box, grower& r) {
  g = {};
  g.vertex_count = vertices;
  g.texcoords.resize(texcoord_sets);
  for (uint32_t v = 0; v < vertices; ++v) {
    for (int a = 0; a < 3; ++a) g.positions.push_back(r.between(box[a], box[a + 3]));
    // The last component is at least 0.1, so the length is never zero and the division below is
    // defined.
    float n[3] = {r.between(-1, 1), r.between(-1, 1), r.between(0.1f, 1)};
    float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (float c : n) g.normals.push_back(c / len);
    // A tangent frame at right angles to the normal.
    g.tangents.insert(g.tangents.end(), {n[2] / len, 0.0f, -n[0] / len});
    g.binormals.insert(g.binormals.end(), {0.0f, 1.0f, 0.0f});
    // The top byte is fixed at 0xFF and the lower 24 bits come from the draw.
    if (colours) g.colours.push_back(0xFF000000u | (r.next() >> 8));
    for (auto& set : g.texcoords) {
      set.push_back(r.unit());
      set.push_back(r.unit());
    }
    for (int w = 0; w < 2; ++w) {
      // The count can be set to 0, and a remainder by 0 is undefined, hence the lower bound of 1.
      // Indices lie below the count and are stored as floats.
      g.wind_matrix_indices[w].push_back(static_cast<float>(r.next() % std::max(wind_matrix_count, 1u)));
      g.wind_weights[w].push_back(w == 0 ? r.between(0.5f, 1.0f) : r.between(0.0f, 0.5f));
    }
  }
  // Each level a single strip over fewer vertices; a strip needs 3.
  for (uint32_t l = 0; l < levels; ++l) {
    tree_kit_indexed_geometry::level level;
    // Halves per level: 24 vertices give strips of 24, 12 and 6. A fifth level would have 1 and
    // stays empty.
    uint32_t used = vertices >> l;
    if (used >= 3) {
      level.strip_count = 1;
      level.strip_lengths.push_back(used);
      for (uint32_t i = 0; i < used; ++i) level.indices.push_back(i);
    }
    // Pushed even when empty, so that position l in the list is always level l.
    g.levels.push_back(level);
  }
}

}  // namespace

// Grows the geometry once per load. A repeated call or a missing load fails with an error text,
// while an instance fails without one. The transform is not applied; the settings merely record
// whether one was passed.
bool tree_kit_tree::compute(const float* transform, uint32_t seed, int32_t third) {
  if (parent_ != nullptr) return false;  // an instance grows nothing of its own
  model& m = own();
  if (m.computed) {
    m.error = "Compute() called more than once for single tree model (ignored)";
    return false;
  }
  if (!m.loaded) {
    m.error = "no tree loaded";
    return false;
  }
  m.settings.seed = seed;
  m.settings.compute_third = third;
  m.settings.computed_with_transform = transform != nullptr;
  grower r(seed);
  tree_kit_geometry& g = m.geometry;
  g = {};
  // Branches, fronds, cards and leaves draw from one generator in this order, which is part of
  // what makes a seed repeatable.
  grow_indexed(g.branches, m.branch_vertices, m.levels, 4, m.colours, m.box, r);
  grow_indexed(g.fronds, m.frond_vertices, m.levels, 2, m.colours, m.box, r);

  for (uint32_t c = 0; c < m.cards; ++c) {
    tree_kit_leaf_card card;
    card.width = r.between(0.5f, 1.5f);
    card.height = r.between(0.5f, 1.5f);
    card.pivot[0] = r.unit();
    card.pivot[1] = r.unit();
    card.angles[0] = r.between(-45.0f, 45.0f);
    card.angles[1] = r.between(-45.0f, 45.0f);
    const float corners[8] = {1, 1, 0, 1, 0, 0, 1, 0};
    std::memcpy(card.texcoords, corners, sizeof(corners));
    g.cards.push_back(card);
  }
  for (uint32_t l = 0; l < m.levels; ++l) {
    tree_kit_leaf_level level;
    // Leaves halve per level as well: 16, 8, 4 with the defaults.
    level.leaf_count = m.leaves >> l;
    for (uint32_t i = 0; i < level.leaf_count; ++i) {
      for (int a = 0; a < 3; ++a) level.positions.push_back(r.between(m.box[a], m.box[a + 3]));
      // Four colours per leaf, matching the four normals; the list stays empty when colours are
      // off.
      if (m.colours)
        for (int k = 0; k < 4; ++k) level.colours.push_back(r.next());
      for (int k = 0; k < 4; ++k) level.normals.insert(level.normals.end(), {0.0f, 0.0f, 1.0f});
      // Deals the cards out in turn: with 2 cards, leaves 0, 1, 2 use cards 0, 1, 0.
      level.cards.push_back(i % m.cards);
      level.values.push_back(r.unit());
      for (int w = 0; w < 2; ++w) {
        level.wind_matrix_indices[w].push_back(static_cast<float>(r.next() % std::max(wind_matrix_count, 1u)));
        level.wind_weights[w].push_back(r.unit());
      }
    }
    g.leaves.push_back(level);
  }
  g.billboards.width = m.billboard_size[0];
  g.billboards.height = m.billboard_size[1];
  g.billboards.image_count = m.billboard_images;
  for (uint32_t i = 0; i < m.billboard_images; ++i) {
    // Each image takes an equal slice of the texture's width: of 4 images, image 1 covers u from
    // 0.25 to 0.5. With no images the loop does not run, so nothing is divided by 0.
    float u0 = static_cast<float>(i) / static_cast<float>(m.billboard_images);
    float u1 = static_cast<float>(i + 1) / static_cast<float>(m.billboard_images);
    const float corners[8] = {u1, 1, u0, 1, u0, 0, u1, 0};
    g.billboards.texcoords.insert(g.billboards.texcoords.end(), corners, corners + 8);
  }
  g.fetched = tree_kit_geometry_all;
  m.computed = true;
  return true;
}

const tree_kit_texture_names& tree_kit_tree::texture_names() const { return shape().textures; }

// The pointer refers to a string inside the shape's model and goes stale when that model is
// reloaded or deleted. An empty result means no list, or a first place kept with "-".
const char* tree_kit_tree::branch_texture_name() const {
  const auto& t = shape().textures.branch_maps;
  return t.empty() ? "" : t[0].c_str();
}
const char* tree_kit_tree::leaf_texture_name() const {
  const auto& t = shape().textures.leaf_maps;
  return t.empty() ? "" : t[0].c_str();
}
const char* tree_kit_tree::billboard_texture_name() const {
  const auto& t = shape().textures.billboard_maps;
  return t.empty() ? "" : t[0].c_str();
}

void tree_kit_tree::set_lod_level(float level) {
  if (!(level >= 0.0f)) level = 0.0f;  // NaN too
  lod_ = std::min(level, 1.0f);
}

// Maps camera distance to a level, 1 at the near distance or closer and 0 at the far one or
// beyond. With near 100 and far 500, a distance of 200 gives 1 - 100/400 = 0.75.
void tree_kit_tree::compute_lod_level() {
  const tree_kit_tree_settings& s = settings();
  float d = 0.0f;
  for (int a = 0; a < 3; ++a) d += (position_[a] - camera_pos[a]) * (position_[a] - camera_pos[a]);
  d = std::sqrt(d);
  float range = s.lod_far - s.lod_near;
  // Equal or reversed distances leave no range to divide by, so the level becomes a plain step at
  // the near distance.
  if (!(range > 0.0f)) {
    set_lod_level(d <= s.lod_near ? 1.0f : 0.0f);
    return;
  }
  set_lod_level(1.0f - (d - s.lod_near) / range);
}

// A negative level selects the stored one. With 3 levels, 0.6 gives t = 0.5 and geometry level 1,
// while 0.1 lies below the billboard start and gives a fade of 0.5. Fields that a branch does not
// set keep the record's defaults.
void tree_kit_tree::get_lod_values(tree_kit_lod_values& out, float level) const {
  out = tree_kit_lod_values();
  float lod = level < 0.0f ? lod_ : std::min(level, 1.0f);
  uint32_t levels = shape().levels;
  // Geometry down to a fifth of the range, billboards fading in below it.
  const float billboard_start = 0.2f;
  if (lod > billboard_start) {
    float t = (1.0f - lod) / (1.0f - billboard_start);
    // The cap keeps the index at the last level should rounding bring t up to 1.
    int32_t l = std::min(static_cast<int32_t>(t * static_cast<float>(levels)), static_cast<int32_t>(levels) - 1);
    out.branch_level = out.frond_level = out.leaf_levels[0] = l;
    out.branch_alpha = out.frond_alpha = out.leaf_alphas[0] = 84.0f;
  } else {
    out.billboard_fade = 1.0f - lod / billboard_start;
  }
}

// Copies the requested parts, so later deletions here do not affect the caller's record. An
// instance hands out its parent's geometry, and before compute() the parts are empty.
void tree_kit_tree::get_geometry(tree_kit_geometry& out, uint32_t bits) const {
  out = tree_kit_geometry();
  const tree_kit_geometry& g = shape().geometry;
  if (bits & tree_kit_geometry_branches) out.branches = g.branches;
  if (bits & tree_kit_geometry_fronds) out.fronds = g.fronds;
  if (bits & tree_kit_geometry_leaves) {
    out.leaves = g.leaves;
    // Leaves refer to cards by index, so the two travel together.
    out.cards = g.cards;
  }
  if (bits & tree_kit_geometry_billboards) out.billboards = g.billboards;
  out.fetched = bits & tree_kit_geometry_all;
}

// The delete calls touch only the object's own model, so an instance cannot drop its parent's
// geometry. The computed flag stays set: getting the geometry back takes a new load and compute.
void tree_kit_tree::delete_branch_geometry() {
  if (own_ != nullptr) own_->geometry.branches = {};
}
void tree_kit_tree::delete_frond_geometry() {
  if (own_ != nullptr) own_->geometry.fronds = {};
}
void tree_kit_tree::delete_leaf_geometry() {
  if (own_ != nullptr) {
    own_->geometry.leaves.clear();
    own_->geometry.cards.clear();
  }
}
void tree_kit_tree::delete_transient_data() {
  // The stand-in keeps nothing transient beyond the geometry itself.
}

void tree_kit_tree::get_bounding_box(float out[6]) const {
  std::memcpy(out, shape().box, 6 * sizeof(float));
}

void tree_kit_tree::set_num_wind_matrices(uint32_t n) { wind_matrix_count = n; }
uint32_t tree_kit_tree::num_wind_matrices() { return wind_matrix_count; }
void tree_kit_tree::set_kit_switch(int32_t value) { kit_switch_value = value; }
int32_t tree_kit_tree::kit_switch() { return kit_switch_value; }
void tree_kit_tree::set_drop_distances(float first, float second) {
  drop_distance_values[0] = first;
  drop_distance_values[1] = second;
}
const float* tree_kit_tree::drop_distances() { return drop_distance_values; }

void tree_kit_tree::set_camera(const float position[3], const float direction[3]) {
  std::memcpy(camera_pos, position, sizeof(camera_pos));
  std::memcpy(camera_dir, direction, sizeof(camera_dir));
}
const float* tree_kit_tree::camera_position() { return camera_pos; }
const float* tree_kit_tree::camera_direction() { return camera_dir; }

// Angles in degrees with z as the height axis. The default direction (0, 1, 0) gives azimuth 90
// and pitch 0. Either pointer may be null.
void tree_kit_tree::get_camera_angles(float* azimuth, float* pitch) {
  const float to_degrees = 57.29578f;
  float flat = std::sqrt(camera_dir[0] * camera_dir[0] + camera_dir[1] * camera_dir[1]);
  if (azimuth != nullptr) *azimuth = std::atan2(camera_dir[1], camera_dir[0]) * to_degrees;
  if (pitch != nullptr) *pitch = std::atan2(camera_dir[2], flat) * to_degrees;
}

// Puts the shared state back to its start-up values; trees and their geometry are not touched.
void tree_kit_tree::reset_kit() {
  wind_matrix_count = 1;
  kit_switch_value = 0;
  drop_distance_values[0] = drop_distance_values[1] = 0.0f;
  const float p[3] = {0, 0, 0};
  const float d[3] = {0, 1, 0};
  set_camera(p, d);
}

