#pragma once
// The scrapbook: the pause menu's book of tab pages (map, progress, the save
// and load page and the rest).
//
// The UI root owns the scrapbook as a member; `instance()` answers the
// root's member while a root exists, else a book of its own (a process
// without a user interface, and the tests of the game's callers).
//
// The book is made of three pages (stations: the mission log, the skills
// and the options), a tab bar naming them, a bar of button prompts, the
// main panel that slides between the pages and the pause bar with its
// caption. The root's Init builds them (a book of its own is never shown
// and builds nothing).
//
// Turning to a page slides the main panel sideways (the pages stand side
// by side on it, 803 units apart, the last page at the panel's home x) and
// the tab bar follows; opening starts the book's fade in.
//
// The book hears the menu buttons as an input listener and hands most of
// them to the current page; the pages' own contents are theirs.

#include <cstdint>
#include <vector>

#include "core/strings/mstring.h"
#include "ui/hud/meters/slideable_widget.h"
#include "ui/input/input_listener.h"
#include "ui/widgets/decay_timer.h"
#include "ui/widgets/widget.h"

class IGO3DNavButtonWidget;
class IGO3DScrapbookSubTabPages;
class IGO3DText;

// The base of the three pages.
class IGO3DScrapbookStationWidget : public IGO3DWidget {
 public:
  explicit IGO3DScrapbookStationWidget(uint32_t name_hash) : IGO3DWidget(name_hash) {}
  // The page may be opened now.
  virtual bool IsAvailable(bool) const { return true; }
  virtual void OnPreviousPage() {}
  virtual void OnNextPage() {}
  // The global text of the page's tab title.
  virtual int32_t GetTitleTextId() const { return 467; }
  // The page shows a dialog of its own and keeps the buttons.
  virtual bool IsInputBlocked() const { return false; }
  // Every page, when the book opens (before Deactivate) and when it closes.
  virtual void Reset() {}
  virtual void OnScrapbookClosed() {}
  // The page becomes current, or stops being current.
  virtual void Activate() {}
  virtual void Deactivate() {}
  // The menu buttons the book hands the current page.
  virtual void OnUp() {}
  virtual void OnDown() {}
  virtual void OnLeft() {}
  virtual void OnRight() {}
  virtual void OnConfirm() {}
  virtual void OnCancel() {}
  virtual void OnMenuButton4() {}
  virtual void OnMenuButton2() {}
  // The stick's up and down, for a page that navigates with the stick;
  // other pages hear them as up and down.
  virtual bool UsesStickNavigation() const { return false; }
  virtual void OnStickUp() {}
  virtual void OnStickDown() {}
  virtual bool CanSwitchPages() const { return true; }
  // The page's key for the game ("MISSIONS", "UPGRADES", "OPTIONS").
  virtual mString GetPageKey() const { return mString(); }
  // The pause button may close the book from this page.
  virtual bool CanClose() const { return true; }

  // The pages' unlock test: open while there are no quests (a game before
  // its quest list, and the front end); shut while the quest display is
  // off; else once the named quest is done (awaiting its turn-in or
  // completed), or for good once a caller asked with `force`.
  bool StationUnlocked(bool force, const char* quest_name) const;
  // Set by a forced unlock test and kept; a loaded game clears it
  // (IGO3DScrapbook::ResetPageFlags).
  mutable uint8_t unlocked = 0;
  // The quest display: while it is off no page opens by its quest. On
  // from the start; code outside the book switches it.
  static uint8_t quest_display;
};

// The mission log: ui/pause/pages/mission_log_page.h.
class IGO3DScrapbook_MissionLog;

// The skills page: ui/pause/pages/skills_page.h.
class IGO3DScrapbook_Skills;

// The options page: ui/pause/options_page.h.
class IGO3DScrapbook_Options;

// A slide of the scrapbook's sliding pieces (linear): no new move starts
// while one still runs, but the slide state is set all the same.
void scrapbook_slide(IGO3DSlideableWidget& w, float seconds, const float from[3], const float to[3], int32_t state);

// A station's panel that slides in from the left of the screen and back.
class IGO3DScrapbookPanel : public IGO3DSlideableWidget {
 public:
  static constexpr float slide_seconds = 0.35f;
  static constexpr float off_screen_x = -600.0f;

  explicit IGO3DScrapbookPanel(uint32_t name_hash);
  void SlideInPanel();
  void SlideOutPanel();
  // Visible and shown, holding or hold over.
  bool IsShown() const { return IsVisible() && IsIn(); }
  // Visible and at rest off screen, sliding in or sliding out.
  bool IsMovingOrHidden() const {
    return IsVisible() && (slide_state == slide_hidden || slide_state == slide_sliding_in ||
                           slide_state == slide_sliding_out);
  }
  // Hidden off screen at rest.
  void Reset();
  // The text child's text, when the panel has one.
  void SetPanelText(const mString& text);

  float shown_position[3] = {0.0f, 0.0f, 0.0f};
  IGO3DText* text = nullptr;  // not owned

 private:
  void off_screen(float out[3]) const;
};

// The base of the tab bars: the page names, a label per visible tab
// position (the selected one not highlighted), and the slide between its
// hidden and its shown position.
// A node pair of a tab bar that shows one of its two nodes at a time; what
// it shows follows its own update.
class IGO3DTabToggle {
 public:
  virtual ~IGO3DTabToggle() = default;
  virtual void Update(float) {}
  int32_t node_a = -1;
  int32_t node_b = -1;
  uint8_t use_a = 1;
};

class IGO3DTabPageWidget : public IGO3DSlideableWidget {
 public:
  static constexpr float slide_seconds = 0.2f;

  explicit IGO3DTabPageWidget(uint32_t name_hash);
  ~IGO3DTabPageWidget() override;
  // The slide, the toggles, then each label's text set again (its layout
  // follows).
  void Update(float dt) override;
  // Hidden nodes, the highlights of unselected positions and a toggle's
  // node that it does not use are left out.
  void RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                    const mesh_instance_record* render_flags, mesh_instance_params* params) override;
  bool DrawsNode(int32_t member) const;
  // From the hidden to the shown position, visible.
  void SlideIn();
  // From the shown to the hidden position; while a move still runs no new
  // move starts, but the state becomes sliding out all the same.
  void SlideOut();
  // Hidden at (-100, shown y, shown z), placed there.
  void ResetToHidden();
  // The labels show the window of page names around the current page that
  // keeps it at the selected position; a first page before 0 leaves them.
  void RefreshLabels();
  // Within the pages: the page becomes current and the labels follow;
  // false outside them.
  bool SelectPage(int32_t page);
  // The tab becomes the selected one; the bar wraps round (-1 the last tab,
  // one past the last the first, unlike the book's page turns) and the
  // window of labels scrolls by as few tabs as keep it shown.
  void SelectTab(int32_t tab);
  void SelectNextTab() { SelectTab(current_page + 1); }
  void SelectPrevTab() { SelectTab(current_page - 1); }
  void RefreshTabTexts() { RefreshLabels(); }
  void NextPage() { SelectPage(current_page + 1); }
  void PreviousPage() { SelectPage(current_page - 1); }
  void AddTabTitle(mString title) { page_names.push_back(title); }
  // A tab titled with the global text; "INVALID_GTE" while the game holds
  // no text table.
  void AddTabByTextIndex(int32_t text_index);

  std::vector<IGO3DText*> labels;  // owned; one per visible position, null allowed
  std::vector<mString> page_names;
  int32_t current_page = 0;
  int32_t selected_position = 0;
  // The tab shown in the first label; -1 until a tab is selected.
  int32_t first_visible_tab = -1;
  float hidden_position[3] = {-100.0f, 0.0f, 0.0f};
  float shown_position[3] = {0.0f, 0.0f, 0.0f};
  // Filled by the bar's owner, which keeps the toggles alive.
  std::vector<int32_t> highlight_nodes;  // one per visible position
  std::vector<IGO3DTabToggle*> toggles;
  std::vector<int32_t> hidden_nodes;  // never drawn
};

// The scrapbook's tab bar across the top: a title per page and the two
// shoulder-button prompts that turn the pages.
class IGO3DScrapbookTabPages : public IGO3DTabPageWidget {
 public:
  IGO3DScrapbookTabPages();
  ~IGO3DScrapbookTabPages() override;
  // At rest and hidden; a tab for each page that exists, in order; the
  // "~l2" and "~r2" buttons in the face of the active device.
  void InitTabs(const std::vector<IGO3DScrapbookStationWidget*>& stations);
  // The titles taken again from the pages (a page that became open shows
  // its own title), the labels refreshed, then the slide in.
  void SlideInTabs(const std::vector<IGO3DScrapbookStationWidget*>& stations);
  // A tab titled with the global text; "INVALID_GTE" while the game holds
  // no text table.
  void AddPage(int32_t title_text_id);
  // The base binding, then per slot its highlight member, the text at its
  // anchor member and the member never drawn; the arrows as children.
  void BindAssets() override;
  // The model's member names per page (missions, upgrades, options): the
  // slot highlights and the hidden pieces trade places in French and
  // Italian, whose models carry the plain pieces as the highlights.
  static const char* const* HighlightMembers(int32_t language);
  static const char* const* HiddenMembers(int32_t language);
  // The model's pieces: a hidden member never, a slot's highlight only for
  // the selected slot, so one highlight shows behind the current title.
  void DrawMember(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                  const mesh_instance_record* render_flags, mesh_instance_params* params) override;
  bool IsMemberDrawn(int32_t member) const;

  int32_t slot_members[3] = {-1, -1, -1};
  std::vector<int32_t> hidden_members;

  IGO3DNavButtonWidget* left = nullptr;
  IGO3DNavButtonWidget* right = nullptr;
};

class IGO3DScrapbook : public IGOGenericInputListener {
 public:
  // The pause button and quick-close cancel wait this long after opening,
  // so the press that opened the book cannot close it again.
  static constexpr float close_guard_seconds = 0.5f;
  // A screen switch locks out the next for this long.
  static constexpr float switch_seconds = 0.4f;
  static constexpr float slide_seconds = 0.35f;
  static constexpr float page_step = -803.0f;

  static IGO3DScrapbook& instance();
  // The book `instance()` answers while a UI root holds one; null: its own.
  static IGO3DScrapbook* root_member;

  IGO3DScrapbook() = default;
  IGO3DScrapbook(const IGO3DScrapbook&) = delete;
  IGO3DScrapbook& operator=(const IGO3DScrapbook&) = delete;
  virtual ~IGO3DScrapbook();
  // Builds the stations, the tab bar, the prompt bar, the main panel and the
  // pause bar with its caption (global text 3064, upper-cased); once.
  void Init();
  void Update(float dt);
  // While open: the tab bar, the prompt bar, the main panel, the pause bar.
  void Draw();
  // The skills shortcut: to the skills page's first sub-page, unless the
  // current page keeps the buttons, a dialog fades, or the skills page is
  // not available. A current index outside the stations is not blocked.
  void OnSkillsButton(uint32_t);

  // The pause button may open the book now: not while the zoom map shows,
  // a modal save or generic dialog of the root shows, a storage request is
  // in progress, or the book is blocked.
  bool CanOpen() const;
  // CanOpen, and the second block clear.
  bool CanOpenNow() const { return CanOpen() && !blocked_now; }
  // The book's fade: 0 to 1 over a second; every modal box starts it as it
  // shows.
  void StartFade() { fade.Start(0.0f, 1.0f, fade_seconds); }
  // A loaded game starts with every page's sticky unlock cleared.
  void ResetPageFlags();
  // The mission log back on its first entry, its lines laid out again.
  void ResetMissionLog();
  // The mission log lists its quests afresh at its next update.
  void RefreshMissionLog();
  // Selects the tab in the book's tab bar (set 0) or, when it refuses or for
  // set 1, in the skills page's sub-tab bar: 0 or 1 for the bar that took
  // it, 2 when neither did.
  // TODO(ui): which code asks for a tab this way is not known: the book's
  // own page turns and the pad-loss pause select their pages directly.
  int32_t SelectInTabSets(int32_t set, int32_t index);
  // Closed on no page, as made (the tests of the game's callers).
  void ResetState() {
    active = false;
    tab_page = 0;
    current_station = -1;
  }
  // Opens the book (the mode is always 0 from the game's callers).
  void open(int32_t mode);
  bool is_active() const { return active; }
  bool IsOpen() const { return active; }
  // Open and past the input lock.
  bool IsSettled() const { return active && input_lock.finished(); }
  // The pause button may open or close the book now: the main panel is at
  // rest and no modal dialog of the root shows.
  bool CanToggle() const { return IsInteractive(); }
  void Open(int32_t mode) { open(mode); }
  void Close();
  // The skills control's opening resets the tab bar this way.
  void ResetPages() { ResetTabBar(); }
  // One of the three stations is missing or refuses to open (the loading
  // screen then keeps to the first act's hints); asked in order, the rest
  // not once one refuses.
  bool AnyStationUnavailable() const;
  // The skills page (the second station) exists and reports itself
  // available.
  bool SkillsPageAvailable(int32_t) const {
    return stations.size() > 1 && stations[1] != nullptr && stations[1]->IsAvailable(false);
  }
  // The skills page's sub-tab (clamped by the page).
  void SelectSkillsSubPage(int32_t sub_page);
  // The skills page's allies sub-page on that ally, its biography from the
  // top and its texts set on the next update; an index outside the seven
  // changes nothing.
  void ShowAlly(int32_t ally);
  // The page a request lands on: 0 when the mission log may open, else 1
  // when the skills page may, else 2; a request for 1 gives 1 or 2; any
  // other gives 2. `unlock` goes to the pages' availability test.
  int32_t ResolvePageIndex(int32_t requested, bool unlock) const;
  // Makes the resolved page current (nothing when it already is), moves the
  // main panel to it, at once or in a slide of `slide_seconds`, and selects
  // its tab.
  void SelectTabPage(int32_t page, int32_t animate, int32_t unlock);
  // The main panel's x while page `index` is in view (-1, no page, gives
  // one step past the first).
  float PanelXForPage(int32_t index) const {
    return home_x + static_cast<float>(static_cast<int32_t>(stations.size()) - 1 - index) * page_step;
  }

  static constexpr float open_fade_seconds = 0.25f;

  // The menu buttons (event k is bit k - 1): the skills shortcut, the pause
  // button closes, the directions, confirm, cancel, the two menu buttons
  // and the sub-page buttons go to the current page, the screen buttons
  // turn the page, the stick's up and down go to a page that navigates with
  // the stick and are up and down elsewhere.
  void OnButton0(uint32_t arg) override { OnSkillsButton(arg); }
  void OnButton1(uint32_t) override;
  void OnButton2(uint32_t) override { with_page(&IGO3DScrapbookStationWidget::OnUp); }
  void OnButton3(uint32_t) override { with_page(&IGO3DScrapbookStationWidget::OnDown); }
  void OnButton4(uint32_t) override { with_page(&IGO3DScrapbookStationWidget::OnLeft); }
  void OnButton5(uint32_t) override { with_page(&IGO3DScrapbookStationWidget::OnRight); }
  void OnButton6(uint32_t) override { with_page(&IGO3DScrapbookStationWidget::OnConfirm); }
  void OnButton7(uint32_t) override { with_page(&IGO3DScrapbookStationWidget::OnMenuButton4); }
  void OnButton8(uint32_t) override { with_page(&IGO3DScrapbookStationWidget::OnMenuButton2); }
  void OnButton9(uint32_t) override;
  void OnButton10(uint32_t) override { with_free_page(&IGO3DScrapbookStationWidget::OnPreviousPage); }
  void OnButton11(uint32_t) override { with_free_page(&IGO3DScrapbookStationWidget::OnNextPage); }
  void OnButton12(uint32_t) override { SwitchScreen(-1); }
  void OnButton13(uint32_t) override { SwitchScreen(1); }
  void OnButton14(uint32_t arg) override {
    stick(&IGO3DScrapbookStationWidget::OnStickUp, &IGO3DScrapbook::OnButton2, arg);
  }
  void OnButton15(uint32_t arg) override {
    stick(&IGO3DScrapbookStationWidget::OnStickDown, &IGO3DScrapbook::OnButton3, arg);
  }
  // The current page, or null outside the stations.
  IGO3DScrapbookStationWidget* CurrentPage() const;
  void NextPage();
  void PrevPage();
  // No input while the main panel slides or a modal save or generic dialog
  // of the UI root shows.
  bool IsInteractive() const;
  // Interactive and the input lock has run out.
  bool AcceptsInput() const { return IsInteractive() && input_lock.finished(); }
  // No button reaches the pages for a second (the root's dialogs, as they
  // close, keep their last press from falling through to the page).
  void LockInput() { input_lock.Start(0.0f, 1.0f, 1.0f); }
  // Half faded when dimmed, else full; nothing for a missing arrow.
  static void SetArrowDimmed(IGO3DWidget* arrow, bool dimmed);
  // The tab bar back on its first tab and sliding in, as opening leaves it.
  void ResetTabBar();

  bool active = false;
  int32_t tab_page = 0;
  bool quick_close = false;
  // The game's paused flag as the book found it when it opened.
  bool game_was_paused = false;
  float time_open = 0.0f;
  IGOGenericDecayTimer switch_timer;
  IGOGenericDecayTimer input_lock;
  // Set on opening: once the fade in has run, the pad's rumble stops.
  bool rumble_stop_pending = false;

  std::vector<IGO3DScrapbookStationWidget*> stations;  // owned; null for a page that failed
  IGO3DScrapbookTabPages* tab_pages = nullptr;
  IGO3DScrapbookSubTabPages* prompt_bar = nullptr;
  IGO3DWidget* main_panel = nullptr;
  IGO3DWidget* pause_bar = nullptr;
  IGO3DText* pause_bar_text = nullptr;
  int32_t current_station = -1;
  // Set by code outside the book to keep the pause button from opening it;
  // the second only for CanOpenNow.
  bool blocked = false;
  bool blocked_now = false;
  static constexpr float fade_seconds = 1.0f;
  IGOGenericDecayTimer fade;
  bool slide_active = false;
  float slide_elapsed = 0.0f;
  float slide_target_x = 0.0f;
  float slide_start_x = 0.0f;
  float home_x = 0.0f;
  // The fade in started by opening: 0 to 1 over open_fade_seconds.
  float open_fade = 0.0f;
  float open_fade_elapsed = 0.0f;
  bool open_fade_running = false;
  // Tests: the stations' allocations fail from this index on (-1 never).
  static int32_t fail_station_from;

 private:
  void with_page(void (IGO3DScrapbookStationWidget::*handler)());
  // The stick's up or down: the page's own handler when it navigates with
  // the stick, else the book's handler of up or down.
  void stick(void (IGO3DScrapbookStationWidget::*handler)(), void (IGO3DScrapbook::*otherwise)(uint32_t), uint32_t arg);
  // Only while the page is not busy with a dialog of its own.
  void with_free_page(void (IGO3DScrapbookStationWidget::*handler)());
  void SwitchScreen(int32_t direction);
  // SelectTabPage's work, also for the book's own opening.
  void select_page(int32_t page, bool animate, bool unlock);
};
