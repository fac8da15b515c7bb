#pragma once
// For the tests of the user interface's script functions: a front end with
// its UI root for each test, and a script number as an argument word.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "entity/handles/entity_handle.h"
#include "entity/model/entity_test_support.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"

inline uint32_t num_word(float v) {
  uint32_t w;
  std::memcpy(&w, &v, 4);
  return w;
}

// With `world`, over a started entity world (event handlers, classes), for
// the functions that reach actors too; else over the handle table alone.
template <bool world>
class ui_native_fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (world)
      entity_test::world_start();
    else
      entity_handle_table_init();
    g_fe_manager = new FEManager;
    g_fe_manager->CreateFrontEnd();
    ASSERT_NE(g_fe_manager->ui, nullptr);
    ui = g_fe_manager->ui;
  }
  void TearDown() override {
    delete g_fe_manager;
    g_fe_manager = nullptr;
    if (world)
      entity_test::world_stop();
    else
      entity_handle_table_free();
  }
  UIFrontEnd* ui = nullptr;
};

using ui_native_test = ui_native_fixture<false>;
using ui_native_world_test = ui_native_fixture<true>;
