// The material animation nodes that steer evaluation rather than write a
// material parameter: selectors (mode, variation, families), random time
// changes, containers that pick or run their children, the re-timing of a
// child through a parameter source, the inclusion of another animation file
// and the pivots; and the parameter sources themselves.
#pragma once

#include <cstdint>

#include "core/base/service_table.h"
#include "render/materials/nodes/cowbell_node.h"
#include "resources/mash/mash_ptr_vector.h"

// mode = value.
class CowbellMode : public Cowbell {
  MASH_CLASS(CowbellMode, "CowbellMode", Cowbell)

 public:
  CowbellMode() = default;
  void apply(CowbellState& state) const override;

  uint32_t value;
};

// Which selector CowbellVariation and CowbellRandomVariation write.
enum cowbell_selector_target : uint32_t {
  cowbell_target_variation = 0,
  cowbell_target_variation_copy = 1,
  cowbell_target_mode = 2,
};

// The target selector (0 variation, 1 its copy, 2 mode) = value.
class CowbellVariation : public Cowbell {
  MASH_CLASS(CowbellVariation, "CowbellVariation", Cowbell)

 public:
  CowbellVariation() = default;
  void apply(CowbellState& state) const override;

  uint32_t target;
  uint32_t value;
};

// The target selector = the next random state (the seed advances only for
// the three known targets).
class CowbellRandomVariation : public Cowbell {
  MASH_CLASS(CowbellRandomVariation, "CowbellRandomVariation", Cowbell)

 public:
  CowbellRandomVariation() = default;
  void apply(CowbellState& state) const override;

  uint32_t target;
};

// time += a random value in [min, max).
class CowbellRandomDelay : public Cowbell {
  MASH_CLASS(CowbellRandomDelay, "CowbellRandomDelay", Cowbell)

 public:
  CowbellRandomDelay() = default;
  void apply(CowbellState& state) const override;

  float min, max;
};

// time *= a random value in [min, max).
class CowbellRandomSpeed : public Cowbell {
  MASH_CLASS(CowbellRandomSpeed, "CowbellRandomSpeed", Cowbell)

 public:
  CowbellRandomSpeed() = default;
  void apply(CowbellState& state) const override;

  float min, max;
};

// time = the world clock's scaled time instead of the game clock's.
class CowbellRealtime : public Cowbell {
  MASH_CLASS(CowbellRealtime, "CowbellRealtime", Cowbell)

 public:
  CowbellRealtime() = default;
  void apply(CowbellState& state) const override;
};

// variation = byte `index` (mod 4) of the variation.
class CowbellFourFamilies : public Cowbell {
  MASH_CLASS(CowbellFourFamilies, "CowbellFourFamilies", Cowbell)

 public:
  CowbellFourFamilies() = default;
  void apply(CowbellState& state) const override;

  uint32_t index;
};

// variation = nibble `index` (mod 8) of the variation.
class CowbellEightFamilies : public Cowbell {
  MASH_CLASS(CowbellEightFamilies, "CowbellEightFamilies", Cowbell)

 public:
  CowbellEightFamilies() = default;
  void apply(CowbellState& state) const override;

  uint32_t index;
};

// Every present child, in order.
class CowbellArray : public Cowbell {
  MASH_CLASS(CowbellArray, "CowbellArray", Cowbell)

 public:
  CowbellArray() = default;
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void post_unmash() override;
  void release_members() override;
  void apply(CowbellState& state) const override;

  mash_ptr_vector<Cowbell> children;
};

// The child at mode mod count.
class CowbellArrayByMode : public Cowbell {
  MASH_CLASS(CowbellArrayByMode, "CowbellArrayByMode", Cowbell)

 public:
  CowbellArrayByMode() = default;
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void post_unmash() override;
  void release_members() override;
  void apply(CowbellState& state) const override;

  mash_ptr_vector<Cowbell> children;
};

// The child at key mod count, the key being the variation (selector 0), its
// copy (1), the mode (2) or 0 (any other selector).
class CowbellArrayByVariation : public Cowbell {
  MASH_CLASS(CowbellArrayByVariation, "CowbellArrayByVariation", Cowbell)

 public:
  CowbellArrayByVariation() = default;
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void post_unmash() override;
  void release_members() override;
  void apply(CowbellState& state) const override;

  uint32_t selector;
  mash_ptr_vector<Cowbell> children;
};

// The child run with the source's value as its time; the time is put back
// afterwards, so later siblings see it unchanged.
class CowbellBySomething : public Cowbell {
  MASH_CLASS(CowbellBySomething, "CowbellBySomething", Cowbell)

 public:
  CowbellBySomething() = default;
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void post_unmash() override;
  void release_members() override;
  void apply(CowbellState& state) const override;

  CowbellBy* source;  // may be null: the child is not run
  Cowbell* child;     // may be null
};

// Another animation file's tree, applied to the same state. The file is
// found by name once the resource is complete.
class CowbellCowbell : public Cowbell {
  MASH_CLASS(CowbellCowbell, "CowbellCowbell", Cowbell)

 public:
  CowbellCowbell() = default;
  void post_unmash() override;
  void release_members() override;
  void apply(CowbellState& state) const override;

  uint32_t file_name;         // string_hash of the file's name; 0: none
  const CowbellFile* file;    // resolved by post_unmash; null when not loaded
};

// The child's transforms about the pivot (a point in object space) instead
// of the object's origin.
class CowbellPivot : public Cowbell {
  MASH_CLASS(CowbellPivot, "CowbellPivot", Cowbell)

 public:
  CowbellPivot() = default;
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void post_unmash() override;
  void release_members() override;
  void apply(CowbellState& state) const override;

  float pivot[3];
  Cowbell* child;  // may be null: nothing happens
};

// The child's texture-coordinate transforms about the pivot.
class CowbellTexcoordPivot : public Cowbell {
  MASH_CLASS(CowbellTexcoordPivot, "CowbellTexcoordPivot", Cowbell)

 public:
  CowbellTexcoordPivot() = default;
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void post_unmash() override;
  void release_members() override;
  void apply(CowbellState& state) const override;

  float pivot[3];
  Cowbell* child;  // may be null: nothing happens
};

// ---- parameter sources ----------------------------------------------------

class CowbellByConstant : public CowbellBy {
  MASH_CLASS(CowbellByConstant, "CowbellByConstant", CowbellBy)

 public:
  CowbellByConstant() = default;
  float apply(const CowbellState& state) const override;

  float value;
};

// The camera's distance to the instance's world position.
class CowbellByDistance : public CowbellBy {
  MASH_CLASS(CowbellByDistance, "CowbellByDistance", CowbellBy)

 public:
  CowbellByDistance() = default;
  float apply(const CowbellState& state) const override;
};

// The instance's world height (y).
class CowbellByAltitude : public CowbellBy {
  MASH_CLASS(CowbellByAltitude, "CowbellByAltitude", CowbellBy)

 public:
  CowbellByAltitude() = default;
  float apply(const CowbellState& state) const override;
};

// The variation as a signed number.
class CowbellByVariation : public CowbellBy {
  MASH_CLASS(CowbellByVariation, "CowbellByVariation", CowbellBy)

 public:
  CowbellByVariation() = default;
  float apply(const CowbellState& state) const override;
};

// Binds the classes above to the class registry.
void bind_cowbell_steering_mash_classes();
