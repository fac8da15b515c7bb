#pragma once
// Tree kit stand-in: the wind object. Its settings come from a small text
// (the "SpeedWind" resource of the game pack); it is then sized for a
// number of wind matrices and leaf angles, which the tree shaders read.
//
// The text is lines of a key and its numbers; "#" starts a comment:
//   strength 0.25        wind strength, clamped to [0, 1]
//   direction 1 0 0      wind direction (normalised; all zero keeps the last)
//   bend 5 18            branch bend in degrees at no wind and at full wind
//   frequency 0.4 1.8    branch sway in cycles per second, no wind and full
//   gust 0.1 0.6 2.0     gust strength range and gust length in seconds
//   leaf_angles 12 30    leaf rocking in degrees, no wind and full
// Every key is optional; an unknown key or a wrong count of numbers makes
// the load fail and leaves the settings as they were.
//
// Until the wind is advanced every matrix is the identity and every leaf
// angle 0. Advancing sways matrix i about the horizontal axis across the
// wind by the bend of the strength, with its own phase; at strength 0
// every matrix stays the identity and every angle 0.

#include <cstdint>
#include <string>
#include <vector>

struct tree_kit_wind_settings {
  float strength = 0.0f;
  float direction[3] = {1.0f, 0.0f, 0.0f};
  float bend[2] = {0.0f, 0.0f};
  float frequency[2] = {0.0f, 0.0f};
  float gust[3] = {0.0f, 0.0f, 0.0f};
  float leaf_angles[2] = {0.0f, 0.0f};
};

class tree_kit_wind {
 public:
  // Reads the settings from size bytes of text (no terminator needed).
  // False, with the reason in last_error(), when the text is not wind.
  bool load_from_text(const char* text, uint32_t size);
  // Sizes the object; the matrices start as identities, the angles at 0.
  void set_quantities(uint32_t wind_matrices, uint32_t leaf_angles);

  uint32_t matrix_count() const { return static_cast<uint32_t>(matrices.size() / 16); }
  uint32_t leaf_angle_count() const { return static_cast<uint32_t>(angles.size()); }
  // Sixteen floats in rows; null past the count.
  const float* matrix(uint32_t index) const;
  float leaf_angle(uint32_t index) const { return index < angles.size() ? angles[index] : 0.0f; }

  const tree_kit_wind_settings& settings() const { return current; }
  const std::string& last_error() const { return error; }
  uint32_t loads() const { return load_count; }

  // The strength, clamped to [0, 1]; the direction, normalised (all zero
  // keeps the last).
  void set_strength(float strength);
  void set_direction(const float direction[3]);
  // Moves the matrices and leaf angles to a time in seconds. The flags
  // are the kit's (update matrices, update leaf angles only, ...) and are
  // kept for the caller's record: the stand-in always updates both.
  void advance(float seconds, bool update_matrices, bool leaves_only, float camera_x, float camera_y,
               float camera_z);
  float last_time() const { return time; }
  uint32_t advances() const { return advance_count; }

  // Back to a fresh object.
  void reset();

 private:
  tree_kit_wind_settings current;
  std::vector<float> matrices;
  std::vector<float> angles;
  std::string error;
  uint32_t load_count = 0;
  float time = 0.0f;
  uint32_t advance_count = 0;
};
