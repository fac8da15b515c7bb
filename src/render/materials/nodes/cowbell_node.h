// The material animation node model: the Cowbell tree's base classes, the
// file that holds a tree, the phase of a rate node and the random numbers a
// draw's nodes share. Every node's one operation is apply(CowbellState&); a
// node keeps nothing between draws, so one loaded tree serves every draw.
#pragma once

#include <cstdint>

#include "render/materials/material_animation_context.h"
#include "resources/classes/mash_class_glue.h"
#include "resources/mash/mash_info.h"

// Root of the node tree. No members.
class Cowbell : public mash_virtual_base {
  MASH_CLASS(Cowbell, "Cowbell", mash_virtual_base)

 public:
  Cowbell() = default;
  virtual void apply(CowbellState& state) const {}
};

// A node with a phase: the fractional part of time x rate.
class CowbellBasic : public Cowbell {
  MASH_CLASS(CowbellBasic, "CowbellBasic", Cowbell)

 public:
  CowbellBasic() = default;
  // The node's phase at the state's time, in [0, 1).
  float phase(const CowbellState& state) const;

  float rate;  // cycles per second
};

// A rate node about an axis (a unit vector).
class CowbellAxis : public CowbellBasic {
  MASH_CLASS(CowbellAxis, "CowbellAxis", CowbellBasic)

 public:
  CowbellAxis() = default;

  float axis[3];
};

// A parameter source: reads the state and gives a value in place of time
// (used through CowbellBySomething).
class CowbellBy : public mash_virtual_base {
  MASH_CLASS(CowbellBy, "CowbellBy", mash_virtual_base)

 public:
  CowbellBy() = default;
  virtual float apply(const CowbellState& state) const { return 0.0f; }
};

// A loaded COWBELL resource: its name and the root of its tree (null for an
// empty file).
struct CowbellFile {
  uint32_t name_hash;
  Cowbell* root;
};
static_assert(sizeof(CowbellFile) == 8);

// The fractional part of x in [0, 1): floor by rounding in double, the
// difference rounded to f32. A result that rounds up to 1 is kept just
// below it, and a product that is not finite gives 0, so a table read at
// phase x count never runs past its last entry.
float cowbell_phase_of(float x);

// The entry of an n-entry table (frames of a sheet, cells of an animation)
// that a phase in [0, 1) picks: floor(phase x n), never past the last entry
// (a phase of 1 picks it too); 0 for an empty table.
inline uint32_t cowbell_table_index(float phase, uint32_t n) {
  if (n == 0 || !(phase > 0.0f)) return 0;
  const float x = phase * static_cast<float>(n);
  const uint32_t k = x >= static_cast<float>(n) ? n : static_cast<uint32_t>(x);
  return k < n - 1 ? k : n - 1;
}

// One step of the draw's random state; the new state.
inline uint32_t cowbell_lcg_next(uint32_t& seed) {
  seed = seed * 1103515245u + 12345u;
  return seed;
}
// The next draw in [0, 1) (the new state x 2^-32, in f32). Inline: a float
// returned across a call goes through the x87 stack on this target.
inline float cowbell_random_unit(uint32_t& seed) {
  return static_cast<float>(static_cast<double>(cowbell_lcg_next(seed)) * (1.0 / 4294967296.0));
}
// min + (max - min) x the next draw, in f32.
inline float cowbell_random_range(uint32_t& seed, float min, float max) {
  const float unit = cowbell_random_unit(seed);
  return min + (max - min) * unit;
}

// How deep animation files may apply inside one another in one evaluation;
// deeper entries are refused (a file that includes itself, directly or not).
inline constexpr uint32_t cowbell_max_file_depth = 32;

// Applies the file's root to the state when the file and its root are
// present; past the depth limit the file is skipped and logged.
void cowbell_file_apply(const CowbellFile* file, CowbellState& state);

// The release of a file as its pack unloads: what the root's tree took
// outside the pack, then the root pointer cleared.
void cowbell_file_release(CowbellFile* file);

// Post-load of a child pointer: its post_unmash when present.
template <class T>
void cowbell_child_post_unmash(T*& child) {
  if (child != nullptr) child = static_cast<T*>(mash_construct_loaded(child));
}
