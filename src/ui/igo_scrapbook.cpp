/*
 * One shared book logs each call through stub_call and keeps whether it was opened and the last
 * page selected; a and b are only logged.
 */
#include "ui/igo_scrapbook.h"

#include <string>

#include "core/base/stub_log.h"

IGO3DScrapbook& IGO3DScrapbook::instance() {
  static IGO3DScrapbook book;
  return book;
}

void IGO3DScrapbook::open(int32_t mode) {
  stub_call("IGO3DScrapbook::open", std::to_string(mode));
  active = true;
}

void IGO3DScrapbook::SelectTabPage(int32_t page, int32_t a, int32_t b) {
  stub_call("IGO3DScrapbook::SelectTabPage", std::to_string(page) + " " + std::to_string(a) + " " + std::to_string(b));
  tab_page = page;
}
