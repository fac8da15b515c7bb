#pragma once
// The scrapbook: the pause menu's book of tab pages (map, progress, the save
// and load page and the rest).
//
// The UI root owns the scrapbook as a member; `instance()` answers the
// root's member while a root exists, else a book of its own (a process
// without a user interface, and the tests of the game's callers).
//
// TODO(ui): its pages, widgets and input; until they exist it keeps whether
// it is open and which tab page shows.

#include <cstdint>

class IGO3DScrapbook {
 public:
  static IGO3DScrapbook& instance();
  // The book `instance()` answers while a UI root holds one; null: its own.
  static IGO3DScrapbook* root_member;

  IGO3DScrapbook() = default;
  virtual ~IGO3DScrapbook();
  void Init() {}
  void Update(float dt);

  // Opens the book (the mode is always 0 from the game's callers).
  void open(int32_t mode);
  bool is_active() const { return active; }
  bool IsOpen() const { return active; }
  void Open(int32_t mode) { open(mode); }
  void Close();
  void ResetPages();
  // The skills page (the second station page) reports itself available.
  // TODO(ui): the skills page; until it exists it is not available.
  bool SkillsPageAvailable(int32_t which) const { return false; }
  void SelectSkillsSubPage(int32_t sub_page);
  // Turns to a tab page (the game's callers pass 0 and 1 after the page).
  void SelectTabPage(int32_t page, int32_t a, int32_t b);

  bool active = false;
  int32_t tab_page = 0;
};
