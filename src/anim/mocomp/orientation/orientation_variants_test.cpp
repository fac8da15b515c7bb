// Each class of the table is built by the factory, in the logic system's
// buffer, under its own name's hash and with its whole line of ancestors.
#include <gtest/gtest.h>

#include <vector>

#include "anim/mocomp/movement/direct_mocomp.h"
#include "anim/mocomp/mocomp_family.h"
#include "anim/mocomp/orientation/strafe_orientations.h"
#include "anim/mocomp/orientation/towed_orientation.h"
#include "anim/mocomp/orientation/velocity_orientations.h"
#include "core/strings/string_hash.h"

namespace {

// One expected row per class in the family; a wrong parent in a class declaration shows up as a
// missing ancestor.
struct lineage {
  const char* name;
  std::vector<const char*> ancestors;  // nearest first
  bool fresh;                          // needs a fresh instance
};

// Shared constants rather than repeated literals, because the test compares one of them by
// pointer: a row that spelled the same name out again might not compare equal.
const char* const so = "als::simple_orientation";
const char* const sof = "als::simple_orientation_on_foot";

TEST(orientation_variants, EachClassHasItsHashItsAncestorsAndItsInstancePolicy) {
  const lineage rows[] = {
      {"als::strafe_mocomp", {so}, false},
      {"als::strafe_mocomp_on_foot", {sof, so}, false},
      {"als::relative_strafe_mocomp", {"als::strafe_mocomp", so}, false},
      {"als::relative_strafe_mocomp_on_foot", {"als::strafe_mocomp_on_foot", sof, so}, false},
      {"als::relative_orientation", {so}, false},
      {"als::relative_orientation_on_foot", {sof, so}, false},
      {"als::vertical_orientation", {"als::relative_orientation", so}, false},
      {"als::direct_mocomp", {so}, true},
      {"als::velocity_orientation", {so}, false},
      {"als::initial_velocity_orientation", {so}, true},
      {"als::initial3D_velocity_orientation", {so}, true},
      {"als::towed_orientation", {so}, false},
      {"als::momentum_grapple_unsynched", {so}, false},
  };
  // Catches a class added to the table without a row here, which the loop alone would not notice.
  EXPECT_EQ(als::orientation_variants_family.count, std::size(rows));
  // The factory constructs into storage supplied by the caller, so the buffer must be large enough
  // and aligned for the classes in the table.
  alignas(16) unsigned char buffer[als::motion_compensator_buffer_size];
  for (const lineage& row : rows) {
    SCOPED_TRACE(row.name);
    const uint32_t hash = compute_string_hash(row.name);
    ASSERT_TRUE(als::motion_compensator_class_built(hash));
    als::motion_compensator* m = als::construct_motion_compensator(hash, buffer, sizeof buffer);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->get_class_hash(), hash);
    for (const char* a : row.ancestors) EXPECT_TRUE(m->derives_from(compute_string_hash(a))) << a;
    EXPECT_TRUE(m->derives_from(compute_string_hash("als::motion_compensator")));
    EXPECT_TRUE(m->derives_from(compute_string_hash("mash_virtual_base")));
    // A negative check, so that a derives_from that answers true to anything would fail.
    EXPECT_FALSE(m->derives_from(compute_string_hash("als::strict_simple_orientation")));
    // A class whose nearest ancestor is the plain orientation must not claim the on-foot one; rows
    // with another nearest ancestor are not tested for this.
    if (row.ancestors.front() == so) {
      EXPECT_FALSE(m->derives_from(compute_string_hash(sof)));
    }
    EXPECT_EQ(m->needs_fresh_instance(), row.fresh);
    EXPECT_LE(m->get_size(), als::motion_compensator_buffer_size);
    // The object lives in the local buffer, so its destructor is called by hand before the next
    // row reuses the storage.
    m->~motion_compensator();
  }
}

}  // namespace
