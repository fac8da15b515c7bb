// The colour-matrix nodes that read baked colour matrices: a list of them
// cycled over time (CowbellAdjustmentsOverTime) and a shared library of
// them picked by the instance's variation (CowbellAdjustmentLayersLibrary),
// and that library's resource (type 45).
#pragma once

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "render/materials/nodes/cowbell_node.h"
#include "render/world_data/world_data_members.h"
#include "resources/mash/mash_vector.h"

// One baked colour matrix: the r, g and b rows of its 3 x 3 part, then the
// offset row.
struct cowbell_colour_key {
  float rows[4][3];
};
static_assert(sizeof(cowbell_colour_key) == 48);

// The key as a matrix: each row with w 0, then the fourth column forced to
// (0, 0, 0, 1).
matrix4x4& cowbell_colour_key_matrix(matrix4x4& out, const cowbell_colour_key& key);

// colour x c x e (row vectors) into c: the first three elements of every row
// through e's 3 x 3 part, e's offset row added to the fourth row; c's fourth
// column is read as (0, 0, 0, 1). The fourth element of rows 0-2 becomes 0,
// that of the fourth row offset_w.
void cowbell_colour_compose(matrix4x4& c, const matrix4x4& e, float offset_w);

// Cycles through its keys `rate` times a second of the state's time,
// blending each key into the next and the last back into the first, and
// puts the blend after the state's colour matrix.
class CowbellAdjustmentsOverTime : public CowbellBasic {
  MASH_CLASS(CowbellAdjustmentsOverTime, "CowbellAdjustmentsOverTime", CowbellBasic)

 public:
  CowbellAdjustmentsOverTime() : keys{} {}
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void release_members() override;
  void apply(CowbellState& state) const override;

  // The blend of the keys at a phase in [0, 1): key i0 = trunc(count x
  // phase) mod count into key i0 + 1 mod count, fourth column (0, 0, 0, 1);
  // out is left alone when there are no keys.
  static void sample_keys(matrix4x4& out, const cowbell_colour_key* keys, uint32_t count, float phase);

  mash_vector<cowbell_colour_key> keys;
};

// A loaded colour-matrix library (resource type 45).
struct AdjustmentLayersLibrary {
  uint32_t name_hash;  // 0 while loading; the resource's name once loaded
  uint32_t reserved[3];
  mash_vector<cowbell_colour_key> entries;

  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_unmash();
  void release_members();
};
static_assert(sizeof(AdjustmentLayersLibrary) == 32);
static_assert(offsetof(AdjustmentLayersLibrary, entries) == 16);

// The library entry at the variation (mod the entry count) after the state's
// colour matrix; nothing without a loaded, non-empty library.
class CowbellAdjustmentLayersLibrary : public Cowbell {
  MASH_CLASS(CowbellAdjustmentLayersLibrary, "CowbellAdjustmentLayersLibrary", Cowbell)

 public:
  CowbellAdjustmentLayersLibrary() = default;
  void post_unmash() override;
  void release_members() override;
  void apply(CowbellState& state) const override;

  // The library by name (string_hash; 0: none), resolved by post_unmash;
  // null when not loaded.
  named_reference library;

  const AdjustmentLayersLibrary* loaded_library() const {
    return static_cast<const AdjustmentLayersLibrary*>(library.target);
  }
};

// Binds the classes above to the class registry.
void bind_cowbell_colour_mash_classes();
