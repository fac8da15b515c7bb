#pragma once
// For the tests of the HUD's script functions: a UI root (ui_native_test)
// and a script instance that the calls are made for, so what a native
// makes is recorded there; the instance ends (its owned objects released)
// at the end of the test.

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "natives/native_call_test_support.h"
#include "natives/ui_native_test_support.h"
#include "script/library/script_native_frame.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/instances/vm_pools.h"
#include "ui/trackers/entity_tracker.h"

class hud_native_test : public ui_native_test {
 protected:
  hud_native_test(std::span<const script_core_native> natives, void (*install)(), void (*remove)())
      : natives_(natives), install_(install), remove_(remove) {}
  void SetUp() override {
    ui_native_test::SetUp();
    table = ui->entity_trackers;
    ASSERT_NE(table, nullptr);
    instance = static_cast<script_instance*>(script_instance_pool.take());
    ASSERT_NE(instance, nullptr);
    instance->construct(0x4D0Du, 0, 0);
    install_();
  }
  void TearDown() override {
    instance->release_owned();
    instance->teardown();
    script_instance_pool.give_back(instance);
    remove_();
    ui_native_test::TearDown();
  }
  std::vector<uint32_t> call(const char* name, std::vector<uint32_t> args) {
    return call_listed_native(natives_, name, args, instance);
  }
  int32_t owned(uint32_t kind) const { return instance->owned != nullptr ? instance->owned->kinds[kind].count : 0; }

  entity_tracker_table* table = nullptr;
  script_instance* instance = nullptr;

 private:
  std::span<const script_core_native> natives_;
  void (*install_)();
  void (*remove_)();
};
