/*
 * Reads wind settings from text and turns them, with a time, into sway matrices and leaf angles.
 * Loading and the setters change only the settings; the matrices follow at the next advance.
 * set_quantities decides how many there are and must run before advance has anything to fill. Each
 * advance computes from the absolute time, not from the previous pose, so times may be skipped or
 * repeated without drift.
 */
#include "speedtree/speedtree_wind.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "speedtree/speedtree_text.h"

namespace {

// One text key: field gives the first of count consecutive floats in the settings. A count larger
// than the field would make the copy in load_from_text overrun it.
struct wind_key {
  const char* name;
  uint32_t count;
  float* (*field)(tree_kit_wind_settings&);
};

const wind_key keys[] = {
    {"strength", 1, [](tree_kit_wind_settings& s) { return &s.strength; }},
    {"direction", 3, [](tree_kit_wind_settings& s) { return s.direction; }},
    {"bend", 2, [](tree_kit_wind_settings& s) { return s.bend; }},
    {"frequency", 2, [](tree_kit_wind_settings& s) { return s.frequency; }},
    {"gust", 3, [](tree_kit_wind_settings& s) { return s.gust; }},
    {"leaf_angles", 2, [](tree_kit_wind_settings& s) { return s.leaf_angles; }},
};

}  // namespace

// Works on a copy and commits it at the end, so an error on a late line leaves the settings
// untouched. Keys not in the text keep their present values, and a repeated key takes its last
// line.
bool tree_kit_wind::load_from_text(const char* text, uint32_t size) {
  error.clear();
  if (text == nullptr) {
    error = "no wind text";
    return false;
  }
  tree_kit_wind_settings next = current;
  speedtree_text_reader reader(text, size);
  std::vector<std::string> tokens;
  while (reader.next_line(tokens)) {
    const uint32_t line_number = reader.line_number();
    if (tokens.empty()) continue;

    const wind_key* key = nullptr;
    for (const wind_key& k : keys)
      if (tokens[0] == k.name) key = &k;
    if (key == nullptr) {
      error = "line " + std::to_string(line_number) + ": unknown wind setting \"" + tokens[0] + "\"";
      return false;
    }
    // The key itself is a token too: "direction 1 0 0" must give 4.
    if (tokens.size() != key->count + 1) {
      error = "line " + std::to_string(line_number) + ": \"" + tokens[0] + "\" takes " +
              std::to_string(key->count) + " number(s)";
      return false;
    }
    // Sized for the largest count in the table; a key with more numbers needs a larger array.
    float values[3];
    for (uint32_t i = 0; i < key->count; ++i)
      if (!speedtree_text_number(tokens[i + 1], &values[i])) {
        error = "line " + std::to_string(line_number) + ": \"" + tokens[i + 1] + "\" is not a number";
        return false;
      }
    std::memcpy(key->field(next), values, key->count * sizeof(float));
  }

  if (next.strength < 0.0f) next.strength = 0.0f;
  if (next.strength > 1.0f) next.strength = 1.0f;
  float* d = next.direction;
  float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // Direction 3 0 4 has length 5 and becomes 0.6 0 0.8. A zero vector cannot be divided, so the
  // previous direction is restored.
  if (length > 0.0f) {
    for (int i = 0; i < 3; ++i) d[i] /= length;
  } else {
    std::memcpy(d, current.direction, sizeof(next.direction));
  }
  current = next;
  ++load_count;
  return true;
}

void tree_kit_wind::set_quantities(uint32_t wind_matrices, uint32_t leaf_angles) {
  matrices.assign(static_cast<size_t>(wind_matrices) * 16, 0.0f);
  // Steps of 5 land on the diagonal of each block of 16.
  for (uint32_t m = 0; m < wind_matrices; ++m)
    for (uint32_t i = 0; i < 4; ++i) matrices[m * 16 + i * 5] = 1.0f;
  angles.assign(leaf_angles, 0.0f);
}

const float* tree_kit_wind::matrix(uint32_t index) const {
  return index < matrix_count() ? &matrices[static_cast<size_t>(index) * 16] : nullptr;
}

void tree_kit_wind::set_strength(float strength) {
  // Written as a negation so that NaN, which fails every comparison, also becomes 0.
  if (!(strength >= 0.0f)) strength = 0.0f;
  current.strength = std::min(strength, 1.0f);
}

void tree_kit_wind::set_direction(const float direction[3]) {
  float length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
  // Also rejects NaN and components so large that their squares overflow to infinity.
  if (!(length > 0.0f) || !std::isfinite(length)) return;
  for (int i = 0; i < 3; ++i) current.direction[i] = direction[i] / length;
}

void tree_kit_wind::advance(float seconds, bool, bool, float, float, float) {
  time = seconds;
  ++advance_count;
  const float s = current.strength;
  const float two_pi = 6.2831853f;
  const float to_radians = 0.017453292f;
  // The axis to bend about: horizontal (z up) and across the wind.
  float ax = -current.direction[1];
  // Wind along x gives the axis (0, 1), that is y.
  float ay = current.direction[0];
  float al = std::sqrt(ax * ax + ay * ay);
  if (al > 0.0f) {
    ax /= al;
    ay /= al;
  } else {
    // Wind straight up or down has no horizontal part, so the x axis stands in.
    ax = 1.0f;
    ay = 0.0f;
  }
  const float bend = (current.bend[0] + (current.bend[1] - current.bend[0]) * s) * to_radians;
  const float frequency = current.frequency[0] + (current.frequency[1] - current.frequency[0]) * s;
  const uint32_t n = matrix_count();
  for (uint32_t m = 0; m < n; ++m) {
    float* out = &matrices[static_cast<size_t>(m) * 16];
    // The elements not written below, the last column and last row apart from the corner, rely on
    // this zero.
    std::fill(out, out + 16, 0.0f);
    // Each matrix its own phase, so trees of different groups do not sway as one.
    float phase = static_cast<float>(m) * 0.9f;
    // Strength counts twice, once in bend and once here: with bend 5 20 at strength 0.5, bend is
    // 12.5 degrees and the sway peaks at 6.25.
    float angle = s > 0.0f ? s * bend * std::sin(two_pi * frequency * seconds + phase) : 0.0f;
    float c = std::cos(angle), sn = std::sin(angle), t = 1.0f - c;
    // A rotation about (ax, ay, 0), in rows.
    out[0] = t * ax * ax + c;
    out[1] = t * ax * ay;
    out[2] = -ay * sn;
    out[4] = t * ax * ay;
    out[5] = t * ay * ay + c;
    out[6] = ax * sn;
    out[8] = ay * sn;
    out[9] = -ax * sn;
    out[10] = c;
    out[15] = 1.0f;
    // The formula can leave negative zeros at angle 0; this writes a plain identity.
    if (s == 0.0f) {
      std::fill(out, out + 16, 0.0f);
      out[0] = out[5] = out[10] = out[15] = 1.0f;
    }
  }
  // Leaves rock at the branch frequency, with their own range and phase step.
  const float rock = (current.leaf_angles[0] + (current.leaf_angles[1] - current.leaf_angles[0]) * s) * to_radians;
  for (size_t i = 0; i < angles.size(); ++i)
    angles[i] = s > 0.0f ? s * rock * std::sin(two_pi * frequency * seconds + static_cast<float>(i) * 0.37f) : 0.0f;
}

// Drops the sizes and counters too, so set_quantities is needed again.
void tree_kit_wind::reset() { *this = tree_kit_wind(); }
