#pragma once
// The front-end manager with its UI root, made for a test and deleted after.

#include <gtest/gtest.h>

#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"

namespace ui_root_test {

class root_scope {
 public:
  root_scope() {
    g_fe_manager = new FEManager;
    g_fe_manager->CreateFrontEnd();
    ui = g_fe_manager->ui;
    EXPECT_NE(ui, nullptr);
  }
  ~root_scope() {
    delete g_fe_manager;
    g_fe_manager = nullptr;
  }
  root_scope(const root_scope&) = delete;
  root_scope& operator=(const root_scope&) = delete;

  UIFrontEnd* ui = nullptr;
};

}  // namespace ui_root_test
