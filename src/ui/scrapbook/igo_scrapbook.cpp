#include "ui/scrapbook/igo_scrapbook.h"

#include <string>

#include "core/base/stub_log.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/screens/loading_screen.h"

IGO3DScrapbook* IGO3DScrapbook::root_member = nullptr;

IGO3DScrapbook& IGO3DScrapbook::instance() {
  if (root_member != nullptr) return *root_member;
  static IGO3DScrapbook book;
  return book;
}

namespace {

// The root's loading screen while this book is the root's pause menu: the
// menu puts the black screen aside while it is open.
IGO3DLoadingScreen* covered_loading_screen(const IGO3DScrapbook* book) {
  UIFrontEnd* root = fe_ui_root();
  if (root == nullptr || root->scrapbook != book) return nullptr;
  return root->loading_screen;
}

}  // namespace

IGO3DScrapbook::~IGO3DScrapbook() {
  if (root_member == this) root_member = nullptr;
}

void IGO3DScrapbook::Update(float dt) { frame_trace("IGO3DScrapbook::Update", dt); }

void IGO3DScrapbook::Close() {
  stub_call("IGO3DScrapbook::Close");
  if (active)
    if (IGO3DLoadingScreen* screen = covered_loading_screen(this)) screen->Resume();
  active = false;
}

void IGO3DScrapbook::ResetPages() { stub_call("IGO3DScrapbook::ResetPages"); }

void IGO3DScrapbook::SelectSkillsSubPage(int32_t sub_page) {
  stub_call("IGO3DScrapbook_Skills::SelectSubPage", std::to_string(sub_page));
}

void IGO3DScrapbook::open(int32_t mode) {
  stub_call("IGO3DScrapbook::open", std::to_string(mode));
  if (!active)
    if (IGO3DLoadingScreen* screen = covered_loading_screen(this)) screen->Suspend();
  active = true;
}

void IGO3DScrapbook::SelectTabPage(int32_t page, int32_t a, int32_t b) {
  stub_call("IGO3DScrapbook::SelectTabPage", std::to_string(page) + " " + std::to_string(a) + " " + std::to_string(b));
  tab_page = page;
}
