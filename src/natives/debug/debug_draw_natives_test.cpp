/*
 * Checks that the inert debug draws take exactly their arguments, and that an ending script
 * instance destroys the triggers it recorded. The first part is a table of calls; the second
 * builds a real instance from the pool and watches the destructors through the shared list ended.
 * The world, the pools and the release hook must be set up before the instance is used.
 */
#include "natives/debug/debug_draw_natives.h"

#include <gtest/gtest.h>

#include <vector>

#include "entity/handles/entity_handle.h"
#include "entity/model/entity_test_support.h"
#include "natives/native_case_table_test_support.h"
#include "script/library/script_native_frame.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/instances/vm_pools.h"
#include "world/objects/triggers/trigger.h"

namespace {

// Each debug draw removes its vectors (three slots each), numbers and texts
// and draws nothing.
constexpr const char* draw_rows = R"(
slf__add_debug_line__vector3d__vector3d__vector3d__num__t | vec 1 2 3 vec 1 2 3 vec 1 2 3 num 3 | empty | none | frames=1 | 1
slf__add_debug_line__vector3d__vector3d__vector3d__t | vec 1 2 3 vec 1 2 3 vec 1 2 3 | empty | none | frames=1 | 1
slf__add_recordable_line__vector3d__vector3d__vector3d__t | vec 1 2 3 vec 1 2 3 vec 1 2 3 | empty | none | frames=1 | 1
slf__add_debug_sphere__vector3d__num__vector3d__t | vec 1 2 3 num 3 vec 1 2 3 | empty | none | frames=1 | 1
slf__add_recordable_sphere__vector3d__num__vector3d__t | vec 1 2 3 num 3 vec 1 2 3 | empty | none | frames=1 | 1
slf__add_3d_debug_str__vector3d__vector3d__num__str__t | vec 1 2 3 vec 1 2 3 num 3 str x | empty | none | frames=1 | 1
slf__add_2d_debug_str__vector3d__vector3d__num__str__t | vec 1 2 3 vec 1 2 3 num 3 str x | empty | none | frames=1 | 1
slf__add_2d_recordable_str__vector3d__vector3d__num__str__t | vec 1 2 3 vec 1 2 3 num 3 str x | empty | none | frames=1 | 1
slf__add_3d_recordable_str__vector3d__vector3d__num__str__t | vec 1 2 3 vec 1 2 3 num 3 str x | empty | none | frames=1 | 1
# Zeros and a null text are as good as any.
slf__add_3d_debug_str__vector3d__vector3d__num__str__t | vec 0 0 0 vec 0 0 0 num 0 null | empty | none | - | 1
slf__add_debug_sphere__vector3d__num__vector3d__t | vec 0 0 0 num -1 vec 0 0 0 | empty | none | - | 1
)";

// The rows also cover zero vectors, a negative radius and a null text, which still fills its one
// slot.
TEST(DebugDrawNatives, EachRemovesItsArgumentsAndDrawsNothing) { native_case_run_table(draw_rows, debug_draw_natives()); }

// A trigger that says when it goes, so the order of the release shows.
std::vector<uint32_t> ended;
class noted_trigger : public trigger {
 public:
  noted_trigger(const char* name, uint32_t id) : trigger(string_hash(name)), id_(id) {}
  // Notes its own number, since the object can no longer be asked once it is gone.
  ~noted_trigger() override { ended.push_back(id_); }

 private:
  uint32_t id_;
};

// An instance that ends with three triggers recorded, one of them already
// destroyed by other means: the other two go, the later one first.
TEST(DebugDrawNatives, AnEndingInstanceDestroysItsLiveTriggersLaterOnesFirst) {
  entity_test::world_start();
  vm_pools_setup();
  install_script_trigger_release_hook();
  ended.clear();
  auto* first = new noted_trigger("noted_1", 1);
  auto* second = new noted_trigger("noted_2", 2);
  auto* third = new noted_trigger("noted_3", 3);
  // The handles are saved while all three objects live; afterwards they are the one valid way to
  // ask whether a trigger still exists.
  const uint32_t handles[] = {first->handle, second->handle, third->handle};
  auto* instance = static_cast<script_instance*>(script_instance_pool.take());
  ASSERT_NE(instance, nullptr);
  instance->construct(0x1234, 0, 0);
  for (uint32_t h : handles) {
    ASSERT_NE(entity_from_handle(h), nullptr);
    instance->add_owned(script_owned_kind_triggers, h);
  }
  delete second;
  // Deleting the second trigger noted a 2; emptying the list leaves just what the release itself
  // destroys.
  ended.clear();
  instance->release_owned();
  // Recorded as 1, 2, 3 and walked newest first: 3 is deleted, 2 no longer resolves and is passed
  // over, then 1 is deleted.
  EXPECT_EQ(ended, (std::vector<uint32_t>{3, 1}));
  for (uint32_t h : handles) EXPECT_EQ(entity_from_handle(h), nullptr);
  script_instance_pool.give_back(instance);
  // The hook is global, so it is cleared to keep it from acting in later tests.
  set_script_owned_release_hook(script_owned_kind_triggers, nullptr);
  entity_test::world_stop();
}

}  // namespace
