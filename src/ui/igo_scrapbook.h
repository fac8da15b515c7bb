#pragma once
// The scrapbook: the pause menu's book of tab pages (map, progress, the save
// and load page and the rest).
//
// TODO(ui): its pages, widgets and input, closing it, and its place among
// the overlay's widgets; until they exist it keeps whether it is open and
// which tab page shows.

#include <cstdint>

class IGO3DScrapbook {
 public:
  static IGO3DScrapbook& instance();

  // Opens the book (the mode is always 0 from the game's callers).
  void open(int32_t mode);
  bool is_active() const { return active; }
  // Turns to a tab page (the game's callers pass 0 and 1 after the page).
  void SelectTabPage(int32_t page, int32_t a, int32_t b);

  bool active = false;
  int32_t tab_page = 0;
};
