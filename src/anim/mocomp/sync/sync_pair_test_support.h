#pragma once
// Pairs of actors (sync_side_test_support.h) in the entity world for the
// synchronised compensators' tests. A frame runs every side's pre_update,
// then the updates in the sides' order, inline or through the animation
// jobs' als_mocomp step.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "anim/jobs/animation_jobs.h"
#include "anim/mocomp/mocomp_interfaces_test_support.h"
#include "anim/mocomp/mocomp_rig_test_support.h"
#include "anim/mocomp/sync/sync_side_test_support.h"
#include "entity/model/entity_test_support.h"

namespace sync_test {

class pair_world : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    entity_test::world_fixture::SetUp();
    animation_manager_clear();
  }
  void TearDown() override {
    sides.clear();
    animation_manager_clear();
    entity_test::world_fixture::TearDown();
  }
  side& add(uint32_t mocomp_class, entity_base* as = nullptr) {
    sides.push_back(std::make_unique<side>(mocomp_class, as));
    return *sides.back();
  }
  // Every side's pre_update, then the updates in the sides' order: inline,
  // or (jobs) queued for the animation jobs' als_mocomp step.
  void frame(float dt, bool jobs = false) {
    for (auto& s : sides)
      if (s->mocomp()) s->mocomp()->pre_update(dt);
    if (!jobs) {
      for (auto& s : sides)
        if (s->mocomp()) s->mocomp()->update(dt);
      return;
    }
    for (auto& s : sides)
      if (s->mocomp()) animation_manager_add_mocomp(s->mocomp(), dt);
    animation_submit_jobs(true);
  }

  mocomp_test::fake_interfaces interfaces;
  std::vector<std::unique_ptr<side>> sides;
};

using mocomp_test::expect_near;

}  // namespace sync_test
