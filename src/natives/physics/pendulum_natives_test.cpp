#include "natives/physics/pendulum_natives.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "entity/actor/actor.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/physical/pendulum.h"
#include "interfaces/physical/physical_interface.h"
#include "natives/native_call_test_support.h"

namespace {

uint32_t num(float f) { return std::bit_cast<uint32_t>(f); }

class DynamicPendulumNatives : public entity_test::world_fixture {
 protected:
  float get(const char* name, uint32_t handle, float index) {
    const std::vector<uint32_t> out = call_listed_native(dynamic_pendulum_natives(), name, {handle, num(index)});
    return out.size() == 1 ? word_float(out[0]) : -99.0f;
  }
  void set(const char* name, uint32_t handle, float index, float value) {
    EXPECT_TRUE(call_listed_native(dynamic_pendulum_natives(), name, {handle, num(index), num(value)}).empty());
  }
};

// The pendulum of the index is read and written; a limb past nine is
// ignored, an orientation switch that changes asks for a rebuild, and an
// index or entity without a pendulum reads the neutral values.
TEST_F(DynamicPendulumNatives, TheIndexedPendulumIsReadAndWritten) {
  actor a(string_hash("swinger"), 0u);
  physical_interface* pi = create_physical_interface_on_demand(&a);
  ASSERT_NE(pi, nullptr);
  auto* p = new pendulum();
  ASSERT_EQ(pi->add_dynamic_pendulum(p), 0);
  set("slf__entity__physical_ifc_set_dynamic_pendulum_length__num__num__t", a.handle, 0, 6.5f);
  EXPECT_EQ(get("slf__entity__physical_ifc_get_dynamic_pendulum_length__num__t", a.handle, 0), 6.5f);
  set("slf__entity__physical_ifc_set_dynamic_pendulum_attach_limb__num__num__t", a.handle, 0, 3.8f);
  EXPECT_EQ(get("slf__entity__physical_ifc_get_dynamic_pendulum_attach_limb__num__t", a.handle, 0), 3.0f);
  set("slf__entity__physical_ifc_set_dynamic_pendulum_attach_limb__num__num__t", a.handle, 0, 12.0f);
  EXPECT_EQ(get("slf__entity__physical_ifc_get_dynamic_pendulum_attach_limb__num__t", a.handle, 0), 3.0f);

  p->rebuild = 0;
  set("slf__entity__physical_ifc_set_dynamic_pendulum_maintain_rel_orient__num__num__t", a.handle, 0, 0.0001f);
  EXPECT_EQ(p->rebuild, 0) << "0.0001 is off, as it was";
  set("slf__entity__physical_ifc_set_dynamic_pendulum_maintain_abs_orient__num__num__t", a.handle, 0, 1.0f);
  EXPECT_EQ(p->maintain_absolute_orientation, 1);
  EXPECT_EQ(p->rebuild, 1);

  EXPECT_EQ(get("slf__entity__physical_ifc_get_dynamic_pendulum_length__num__t", a.handle, 1), 0.0f);
  EXPECT_EQ(get("slf__entity__physical_ifc_get_dynamic_pendulum_attach_limb__num__t", a.handle, 1), -1.0f);
  EXPECT_EQ(get("slf__entity__physical_ifc_get_dynamic_pendulum_attach_limb__num__t", 0xDEADu, 0), -1.0f);
}

}  // namespace
