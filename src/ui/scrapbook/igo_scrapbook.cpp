/*
 * Runs the in-game pause book: three pages (mission log, skills, options) side by side on one
 * panel, with a tab bar above them and a prompt bar. Init builds the widgets once, open pauses the
 * game and lands on the first unlocked page, Update drives input, fades and the panel's slide, and
 * Close undoes what open did. Each page change passes through select_page, which deactivates the
 * old page, activates the new one, moves the panel and sets the tab. current_station links the
 * parts: it indexes stations, is -1 while no page is chosen, and may point at a page that could
 * not be made, so callers go through CurrentPage and test for null.
 */
#include "ui/scrapbook/igo_scrapbook.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <new>
#include <string>

#include "audio/game_sound.h"
#include "audio/game_sound_objects.h"
#include "core/base/stub_log.h"
#include "core/services/online.h"
#include "ui/mission_ui_link.h"
#include "core/strings/string_hash.h"
#include "entity/events/event_registry.h"
#include "entity/model/entity_names.h"
#include "hwospc/input/input_mgr.h"
#include "hwospc/input/rumble_request_table.h"
#include "resources/text/global_text_table.h"
#include "resources/text/language.h"
#include "ui/front_end.h"
#include "ui/front_end/nav_button_widget.h"
#include "ui/movies/movie_manager.h"
#include "ui/pause/options_page.h"
#include "ui/pause/pages/allies_page.h"
#include "ui/pause/pages/mission_log_page.h"
#include "ui/pause/pages/skills_page.h"
#include "ui/pause/pages/skills_sub_tabs.h"
#include "ui/root/ui_game_links.h"
#include "ui/text/text.h"
#include "ui/widgets/scene/camera_widget.h"
#include "world/missions/quests/quest_manager.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/scrapbook/sub_tab_pages.h"
#include "ui/loading_screen.h"
#include "world/missions/mission_manager.h"
#include "ui/zoommap/igo_zoom_map.h"
#include "entity/model/services/game_state.h"

// When set, instance() hands out this book in place of its own static one; the destructor clears
// it so that no dangling pointer is returned.
IGO3DScrapbook* IGO3DScrapbook::root_member = nullptr;
// A value of 0 or more makes make_station return null from that index on, as if memory had run
// out: 1 leaves just the mission log. -1 turns this off.
int32_t IGO3DScrapbook::fail_station_from = -1;

// While this is 0, StationUnlocked refuses each page as long as the quest manager holds quests.
uint8_t IGO3DScrapbookStationWidget::quest_display = 1;

// The order of the tests matters. force latches unlocked before anything else, so the latch stays
// set even when the answer is false: with force true and quest_display 0 the page is refused now,
// but opens once quest_display is nonzero. With no quest manager or an empty quest list nothing is
// locked. ResetPageFlags clears the latch.
bool IGO3DScrapbookStationWidget::StationUnlocked(bool force, const char* quest_name) const {
  if (force) unlocked = 1;
  if (g_quest_manager == nullptr || g_quest_manager->quests.empty()) return true;
  if (quest_display == 0) return false;
  const quest_manager::quest_record* q = g_quest_manager->find_quest(quest_name);
  // A quest that is not found counts as not done, which leaves the latch to decide. A quest
  // awaiting turn-in already opens the page.
  const bool done = q != nullptr && (q->progress == quest_manager::quest_awaiting_turn_in ||
                                     q->progress == quest_manager::quest_completed);
  return done || unlocked != 0;
}

// The position the widget is built at becomes its shown position, so it must not be moved before
// this runs. The hidden position shares y and depth; its x is set in ResetToHidden.
IGO3DTabPageWidget::IGO3DTabPageWidget(uint32_t name_hash) : IGO3DSlideableWidget(name_hash) {
  shown_position[0] = GetX();
  shown_position[1] = GetY();
  shown_position[2] = GetDepth();
  hidden_position[1] = shown_position[1];
  hidden_position[2] = shown_position[2];
}

IGO3DTabPageWidget::~IGO3DTabPageWidget() {
  // Labels bound to anchor members are the bar's own, not the base's.
  for (IGO3DText* t : labels)
    for (auto it = member_texts.begin(); it != member_texts.end();)
      it = it->second == t ? member_texts.erase(it) : std::next(it);
  // The labels belong to the bar and are freed here, after the loop above has dropped each entry
  // that points to one, so that the base destructor finds no freed text in member_texts.
  for (IGO3DText* t : labels) delete t;
}

void IGO3DTabPageWidget::Update(float dt) {
  IGO3DSlideableWidget::Update(dt);
  for (IGO3DTabToggle* t : toggles)
    if (t != nullptr) t->Update(dt);
  for (IGO3DText* t : labels)
    if (t != nullptr) t->SetText(t->GetText());
}

// The first rule that names the member decides: hidden nodes are not drawn, a highlight node is
// drawn just at the selected position, and a toggle shows node_a or node_b by its use_a flag. With
// selected_position 1, highlight_nodes[1] is drawn while [0] and [2] are skipped. A member that no
// rule names is drawn.
bool IGO3DTabPageWidget::DrawsNode(int32_t member) const {
  for (int32_t n : hidden_nodes)
    if (n == member) return false;
  for (size_t i = 0; i < highlight_nodes.size(); ++i)
    if (highlight_nodes[i] == member) return static_cast<int32_t>(i) == selected_position;
  for (const IGO3DTabToggle* t : toggles) {
    if (t == nullptr) continue;
    if (t->node_a == member) return t->use_a != 0;
    if (t->node_b == member) return t->use_a == 0;
  }
  return true;
}

void IGO3DTabPageWidget::RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement,
                                      const matrix4x4& world, const mesh_instance_record* f, mesh_instance_params* p) {
  // A negative member has no index to compare, so it goes to the base unfiltered.
  if (member >= 0 && !DrawsNode(member)) return;
  IGO3DSlideableWidget::RenderMember(mesh, member, placement, world, f, p);
}

// A request made while the widget is still moving does not restart or turn the motion; it changes
// slide_state alone.
void scrapbook_slide(IGO3DSlideableWidget& w, float seconds, const float from[3], const float to[3], int32_t state) {
  // Easing 2 is linear.
  if (!w.moving) w.MoveTo(seconds, from[0], from[1], from[2], to[0], to[1], to[2], 2);
  w.slide_state = state;
}

IGO3DScrapbookPanel::IGO3DScrapbookPanel(uint32_t name_hash) : IGO3DSlideableWidget(name_hash) {
  shown_position[0] = GetX();
  shown_position[1] = GetY();
  shown_position[2] = GetDepth();
}

// Off-screen differs from shown in x alone, so the panel slides sideways at constant height and
// depth.
void IGO3DScrapbookPanel::off_screen(float out[3]) const {
  out[0] = off_screen_x;
  out[1] = shown_position[1];
  out[2] = shown_position[2];
}

// Made visible before the slide, since Reset leaves the panel hidden.
void IGO3DScrapbookPanel::SlideInPanel() {
  SetVisible(true);
  float from[3];
  off_screen(from);
  scrapbook_slide(*this, slide_seconds, from, shown_position, slide_sliding_in);
}

void IGO3DScrapbookPanel::SlideOutPanel() {
  float to[3];
  off_screen(to);
  scrapbook_slide(*this, slide_seconds, shown_position, to, slide_sliding_out);
}

// Jumps to the off-screen spot without a slide, the same point SlideInPanel starts from, so the
// next slide in begins without a jump.
void IGO3DScrapbookPanel::Reset() {
  slide_state = slide_hidden;
  SetVisible(false);
  SetPosition(off_screen_x, shown_position[1], shown_position[2]);
}

void IGO3DScrapbookPanel::SetPanelText(const mString& t) {
  if (text != nullptr) text->SetText(t);
}

void IGO3DTabPageWidget::SlideIn() {
  scrapbook_slide(*this, slide_seconds, hidden_position, shown_position, slide_sliding_in);
  SetVisible(true);
}

// The bar is kept visible so that it can be seen leaving; it is InitTabs that hides it, on the
// next opening.
void IGO3DTabPageWidget::SlideOut() {
  scrapbook_slide(*this, slide_seconds, shown_position, hidden_position, slide_sliding_out);
  SetVisible(true);
}

void IGO3DTabPageWidget::ResetToHidden() {
  hidden_position[0] = -100.0f;
  hidden_position[1] = shown_position[1];
  hidden_position[2] = shown_position[2];
  SetPosition(hidden_position[0], hidden_position[1], hidden_position[2]);
}

// Shows a window of page names around the current page. With 3 labels, page 4 and selected
// position 2, first is 4 - 3 + 1 = 2 and the labels show pages 2, 3 and 4. Slots past the last
// page get an empty text. A negative first means position and page do not fit together, and the
// labels keep their old texts.
void IGO3DTabPageWidget::RefreshLabels() {
  const int32_t n = static_cast<int32_t>(labels.size());
  if (n == 0) return;
  const int32_t first = selected_position == n - 1 ? current_page - n + 1 : current_page - selected_position;
  if (first < 0) return;
  for (int32_t i = 0; i < n; ++i) {
    IGO3DText* label = labels[static_cast<size_t>(i)];
    if (label == nullptr) continue;
    const size_t page = static_cast<size_t>(first + i);
    label->SetText(page < page_names.size() ? page_names[page] : mString(""));
    label->SetHighlighted(i != selected_position);
  }
}

// Refuses an index out of range and changes nothing, which SelectInTabSets relies on to try its
// next bar. The position follows the page until the last label and then stays there: with 3
// labels, page 1 sits at position 1 and page 5 at position 2.
bool IGO3DTabPageWidget::SelectPage(int32_t page) {
  if (page < 0 || static_cast<size_t>(page) >= page_names.size()) return false;
  current_page = page;
  const int32_t n = static_cast<int32_t>(labels.size());
  selected_position = n > 0 ? std::min(page, n - 1) : 0;
  RefreshLabels();
  return true;
}

// Unlike SelectPage this wraps round and scrolls: with 5 pages, -1 becomes 4 and 5 becomes 0. The
// visible window moves no further than needed to contain the tab. With 3 labels and
// first_visible_tab 0, tab 4 moves the window to 2 and lands at position 2; going on to tab 3
// leaves the window at 2 and gives position 1.
void IGO3DTabPageWidget::SelectTab(int32_t tab) {
  const int32_t n = static_cast<int32_t>(page_names.size());
  const int32_t w = static_cast<int32_t>(labels.size());
  if (tab < 0)
    tab = n - 1;
  else if (tab >= n)
    tab = 0;
  current_page = tab;
  if (tab >= first_visible_tab + w)
    first_visible_tab = tab - w + 1;
  else if (tab < first_visible_tab)
    first_visible_tab = tab;
  selected_position = tab - first_visible_tab;
  RefreshTabTexts();
}

IGO3DScrapbookTabPages::IGO3DScrapbookTabPages() : IGO3DTabPageWidget(compute_string_hash("ui_shell_tab_bar")) {
  // A label that could not be allocated stays in the list as null, which keeps the other labels at
  // their slots; loops over labels therefore test each entry.
  for (int i = 0; i < 3; ++i) labels.push_back(new (std::nothrow) IGO3DText(compute_string_hash("ui_shell_tab_bar_text")));
}

IGO3DScrapbookTabPages::~IGO3DScrapbookTabPages() {
  // The arrows are taken off free_widgets before they are deleted, because the base destructors
  // run after this one and must not meet freed pointers there.
  free_widgets.remove(left);
  free_widgets.remove(right);
  delete left;
  delete right;
}

// Adds a title per page to whatever page_names already holds, so a caller that repeats it has to
// empty the list first, as SlideInTabs does. An arrow that failed to be made on an earlier call is
// tried again here.
void IGO3DScrapbookTabPages::InitTabs(const std::vector<IGO3DScrapbookStationWidget*>& stations) {
  slide_state = 0;
  SetVisible(false);
  // A page that failed to be made gets no tab.
  for (IGO3DScrapbookStationWidget* s : stations)
    if (s != nullptr) AddPage(s->GetTitleTextId());
  // The arrows are made once: the bar's children list holds them after
  // its binding.
  if (left != nullptr && right != nullptr) return;
  // Read when an arrow is made; an arrow that already exists keeps the prompt face it was built
  // with.
  const bool keyboard = ui_prompts_use_keyboard_face();
  if (left == nullptr) {
    left = new (std::nothrow) IGO3DNavButtonWidget("ui_shell_tab_bar_lt_btn", keyboard);
    if (left != nullptr) left->SetTexts(mString(""), mString("~l2"));
  }
  if (right == nullptr) {
    right = new (std::nothrow) IGO3DNavButtonWidget("ui_shell_tab_bar_rt_btn", keyboard);
    if (right != nullptr) right->SetTexts(mString(""), mString("~r2"));
  }
}

void IGO3DScrapbookTabPages::SlideInTabs(const std::vector<IGO3DScrapbookStationWidget*>& stations) {
  // The titles are built anew at each opening; without the clear, three pages would give six tabs
  // the second time.
  page_names.clear();
  InitTabs(stations);
  RefreshTabTexts();
  SlideIn();
}

namespace {

const char* const alt_members[3] = {"shell_navi_select_missions_ALT", "shell_navi_select_upgrades_ALT",
                                    "shell_navi_select_options_ALT"};
const char* const plain_members[3] = {"shell_navi_select_missions", "shell_navi_select_upgrades",
                                      "shell_navi_select_options"};
const char* const anchor_members[3] = {"shell_navi_select_missions_text", "shell_navi_select_upgrades_text",
                                       "shell_navi_select_options_text"};
// In French and Italian the plain members mark the selected tab and the ALT ones stay hidden; in
// other languages it is the other way round. HighlightMembers and HiddenMembers both ask here, so
// the two sets cannot overlap.
bool plain_highlights(int32_t language) { return language == LANGUAGE_FRENCH || language == LANGUAGE_ITALIAN; }

}  // namespace

const char* const* IGO3DScrapbookTabPages::HighlightMembers(int32_t language) {
  return plain_highlights(language) ? plain_members : alt_members;
}

const char* const* IGO3DScrapbookTabPages::HiddenMembers(int32_t language) {
  return plain_highlights(language) ? alt_members : plain_members;
}

// The base binding runs first because the members and anchors below are looked up on the bound
// model. The language is read here, so the choice of highlight members holds until the next
// binding. hidden_members is emptied first so that a second binding does not keep indices from the
// old language.
void IGO3DScrapbookTabPages::BindAssets() {
  IGO3DWidget::BindAssets();
  const int32_t language = language_index_select();
  hidden_members.clear();
  for (size_t i = 0; i < 3; ++i) {
    slot_members[i] = FindMemberIndex(compute_string_hash(HighlightMembers(language)[i]));
    if (i < labels.size() && labels[i] != nullptr) AttachTextToMarker(labels[i], compute_string_hash(anchor_members[i]));
    hidden_members.push_back(FindMemberIndex(compute_string_hash(HiddenMembers(language)[i])));
  }
  for (IGO3DNavButtonWidget* arrow : {left, right})
    if (arrow != nullptr) free_widgets.push_back(arrow);
}

// The hidden set is tested before the slots. Of the three highlight members just the one at
// selected_position is drawn, and a member in neither group, such as the bar's background, is
// drawn too.
bool IGO3DScrapbookTabPages::IsMemberDrawn(int32_t member) const {
  for (int32_t hidden : hidden_members)
    if (hidden == member) return false;
  for (int32_t slot = 0; slot < 3; ++slot)
    if (slot_members[slot] == member) return slot == selected_position;
  return true;
}

void IGO3DScrapbookTabPages::DrawMember(nglMesh* mesh, int32_t member, const matrix4x4& placement,
                                        const matrix4x4& world, const mesh_instance_record* render_flags,
                                        mesh_instance_params* params) {
  if (IsMemberDrawn(member)) IGO3DWidget::DrawMember(mesh, member, placement, world, render_flags, params);
}

void IGO3DTabPageWidget::AddTabByTextIndex(int32_t text_index) {
  // Without a text table the tab still gets a title, so the number of tabs does not depend on the
  // texts being loaded.
  AddTabTitle(mString(global_text_table() != nullptr ? global_text_by_index(text_index) : "INVALID_GTE"));
}

void IGO3DScrapbookTabPages::AddPage(int32_t title_text_id) { AddTabByTextIndex(title_text_id); }

// The static book is built on the first call that finds no root_member, and then lives until the
// program ends.
IGO3DScrapbook& IGO3DScrapbook::instance() {
  if (root_member != nullptr) return *root_member;
  static IGO3DScrapbook book;
  return book;
}

namespace {

// The UI camera back home, as the book opens and closes: a script may
// have left it at a marker.
void reset_ui_camera() {
  UIFrontEnd* root = fe_ui_root();
  if (root != nullptr && root->camera != nullptr) root->camera->ResetView();
}

// The root's loading screen while this book is the root's pause menu: the
// menu puts the black screen aside while it is open.
IGO3DLoadingScreen* covered_loading_screen(const IGO3DScrapbook* book) {
  UIFrontEnd* root = fe_ui_root();
  // A book that is not the root's own gets null, so its open and close leave the loading screen
  // alone.
  if (root == nullptr || root->scrapbook != book) return nullptr;
  return root->loading_screen;
}

}  // namespace

IGO3DScrapbook::~IGO3DScrapbook() {
  if (root_member == this) root_member = nullptr;
  // The pages hang at the panel's markers but are the book's own: the
  // panel must not delete them a second time.
  if (main_panel != nullptr) main_panel->member_widgets.clear();
  for (IGO3DScrapbookStationWidget* s : stations) delete s;
  delete tab_pages;
  delete prompt_bar;
  delete main_panel;
  // The text is in the bar's free_texts but owned by the book, so it is taken off the list before
  // the bar goes and is deleted once, below.
  if (pause_bar != nullptr) pause_bar->free_texts.remove(pause_bar_text);
  delete pause_bar;
  delete pause_bar_text;
}

namespace {

template <class T>
IGO3DScrapbookStationWidget* make_station(int32_t index) {
  if (IGO3DScrapbook::fail_station_from >= 0 && index >= IGO3DScrapbook::fail_station_from) return nullptr;
  return new (std::nothrow) T;
}

}  // namespace

// Runs once: a second call finds stations filled and returns. A page that fails is pushed as null,
// so the indices stay fixed at 0 mission log, 1 skills, 2 options, as the casts and
// ResolvePageIndex expect.
void IGO3DScrapbook::Init() {
  if (!stations.empty()) return;
  stations.push_back(make_station<IGO3DScrapbook_MissionLog>(0));
  stations.push_back(make_station<IGO3DScrapbook_Skills>(1));
  stations.push_back(make_station<IGO3DScrapbook_Options>(2));
  tab_pages = new (std::nothrow) IGO3DScrapbookTabPages;
  prompt_bar = new (std::nothrow) IGO3DScrapbookSubTabPages;
  main_panel = new (std::nothrow) IGO3DWidget(compute_string_hash("ui_shell_main_panel"));
  slide_active = false;
  slide_elapsed = 0.0f;
  slide_target_x = 0.0f;
  // The panel's x at this moment is the base for the page positions in select_page, so it is taken
  // before anything moves the panel.
  slide_start_x = home_x = main_panel != nullptr ? main_panel->GetX() : 0.0f;
  pause_bar = new (std::nothrow) IGO3DWidget(compute_string_hash("ui_shell_pause_bar"));
  pause_bar_text = new (std::nothrow) IGO3DText(compute_string_hash("ui_shell_pause_bar_text"));
  if (pause_bar_text != nullptr) {
    mString caption(global_text_by_index(3064));
    caption.to_upper();
    pause_bar_text->SetText(caption);
    if (pause_bar != nullptr) pause_bar->free_texts.push_back(pause_bar_text);
  }
  for (IGO3DScrapbookStationWidget* s : stations)
    if (s != nullptr) s->Init();
  if (tab_pages != nullptr) tab_pages->InitTabs(stations);
  if (prompt_bar != nullptr) prompt_bar->Init();
  if (main_panel != nullptr) {
    main_panel->Init();
    // Each page is drawn at its marker on the panel; a marker the model
    // lacks leaves that page undrawn.
    main_panel->BindAssets();
    main_panel->assets_bound = 1;
    static const char* const markers[3] = {"missions_marker", "skills_marker", "options_marker"};
    for (size_t i = 0; i < stations.size() && i < 3; ++i)
      if (stations[i] != nullptr) main_panel->AttachWidgetToMarker(stations[i], compute_string_hash(markers[i]));
  }
}

// A page that could not be made counts as unavailable. Before Init the list is empty and the
// answer is false.
bool IGO3DScrapbook::AnyStationUnavailable() const {
  if (stations.empty()) return false;
  for (size_t i = 0; i < stations.size() && i < 3; ++i)
    if (stations[i] == nullptr || !stations[i]->IsAvailable(false)) return true;
  return false;
}

// open() does not ask this itself; it checks the map alone. A caller that must respect dialogs,
// storage requests, a busy menu or the blocked flag has to call this first.
bool IGO3DScrapbook::CanOpen() const {
  if (ui_zoom_map_is_open()) return false;
  if (UIFrontEnd* root = fe_ui_root()) {
    if (root->save_dialog != nullptr && root->save_dialog->IsVisible()) return false;
    if (root->message_dialog != nullptr && root->message_dialog->IsVisible()) return false;
  }
  // Only a save, load or scan in progress keeps the book shut: a storage
  // that was checked is idle between its requests.
  if (ui_game_links().storage_pending()) return false;
  if (ui_game_links().menu_busy()) return false;
  return !blocked;
}

namespace {

// The UI root's 3-D dialog fades the whole screen in or out.
bool front_end_fading() {
  UIFrontEnd* root = fe_ui_root();
  return root != nullptr && (root->ui_state == ui_state_dialog_fading_in || root->ui_state == ui_state_dialog_fading_out);
}

}  // namespace

void IGO3DScrapbook::Update(float dt) {
  frame_trace("IGO3DScrapbook::Update", dt);
  // A modal box may start the fade while the book is shut.
  fade.Update(dt);
  if (!active) return;
  time_open += dt;
  // Input and its lock stand still while the panel slides or a dialog is up, so lock time does not
  // run out behind a dialog.
  if (IsInteractive()) {
    if (AcceptsInput()) ProcessInput();
    input_lock.Update(dt);
  }
  switch_timer.Update(dt);
  if (open_fade_running) {
    open_fade_elapsed += dt;
    // Capped at 1, so the frame that passes the end still writes the full value before the flag
    // drops. The rumble test further down then sees the finished fade in that same frame.
    open_fade = std::fmin(open_fade_elapsed / open_fade_seconds, 1.0f);
    open_fade_running = open_fade_elapsed < open_fade_seconds;
  }
  // Runs after the input, so a page chosen in this frame is the one that is updated.
  if (IGO3DScrapbookStationWidget* page = CurrentPage()) page->Update(dt);
  // The rumble of the moment the game paused stops once the book is in.
  if (rumble_stop_pending && !open_fade_running) {
    if (g_input_mgr != nullptr && g_input_mgr->rumble != nullptr) g_input_mgr->rumble->clear();
    rumble_stop_pending = false;
  }
  if (tab_pages != nullptr) {
    tab_pages->Update(dt);
    // The arrows dim while the page keeps the buttons, or with no page.
    const IGO3DScrapbookStationWidget* page = CurrentPage();
    const bool dimmed = page == nullptr || page->IsInputBlocked();
    SetArrowDimmed(tab_pages->left, dimmed);
    SetArrowDimmed(tab_pages->right, dimmed);
  }
  if (prompt_bar != nullptr) prompt_bar->Update(dt);
  if (slide_active && main_panel != nullptr) {
    slide_elapsed += dt;
    // x starts as the target, so the frame that runs past slide_seconds lands exactly there
    // however long dt was. Before that the path is linear: halfway through a slide from 20 to 10
    // gives 15.
    float x = slide_target_x;
    if (slide_elapsed > slide_seconds)
      slide_active = false;
    else
      x = slide_start_x + (slide_target_x - slide_start_x) * slide_elapsed / slide_seconds;
    main_panel->SetPosition2D(x, main_panel->GetY());
    // A preview left playing on the page behind would run on under the
    // slide.
    if (g_movie_manager != nullptr) g_movie_manager->stop();
  }
}

// Null both for the index -1 and for a page that could not be made.
IGO3DScrapbookStationWidget* IGO3DScrapbook::CurrentPage() const {
  if (current_station < 0 || static_cast<size_t>(current_station) >= stations.size()) return nullptr;
  return stations[static_cast<size_t>(current_station)];
}

void IGO3DScrapbook::with_page(void (IGO3DScrapbookStationWidget::*handler)()) {
  if (IGO3DScrapbookStationWidget* page = CurrentPage()) (page->*handler)();
}

// Same as with_page, but the press is dropped while the page is holding the input for itself.
void IGO3DScrapbook::with_free_page(void (IGO3DScrapbookStationWidget::*handler)()) {
  IGO3DScrapbookStationWidget* page = CurrentPage();
  if (page != nullptr && !page->IsInputBlocked()) (page->*handler)();
}

// A page that uses stick navigation gets the move; otherwise, or with no page, the book's own
// handler runs with arg.
void IGO3DScrapbook::stick(void (IGO3DScrapbookStationWidget::*handler)(), void (IGO3DScrapbook::*otherwise)(uint32_t),
                           uint32_t arg) {
  IGO3DScrapbookStationWidget* page = CurrentPage();
  if (page != nullptr && page->UsesStickNavigation())
    (page->*handler)();
  else
    (this->*otherwise)(arg);
}

// open() sets time_open to 0, so presses in the first close_guard_seconds are ignored. The page
// can also refuse through CanClose, and with no current page nothing closes.
void IGO3DScrapbook::OnButton1(uint32_t) {
  IGO3DScrapbookStationWidget* page = CurrentPage();
  if (!front_end_fading() && page != nullptr && page->CanClose() && time_open > close_guard_seconds) Close();
}

// quick_close comes from the mode given to open(). With it this button shuts the book without
// asking the page's CanClose; without it the press goes to the page as a cancel.
void IGO3DScrapbook::OnButton9(uint32_t) {
  if (!quick_close) {
    with_page(&IGO3DScrapbookStationWidget::OnCancel);
    return;
  }
  if (!front_end_fading() && time_open > close_guard_seconds) Close();
}

void IGO3DScrapbook::SwitchScreen(int32_t direction) {
  IGO3DScrapbookStationWidget* page = CurrentPage();
  // switch_timer spaces the switches, so repeated presses within switch_seconds count once.
  if (page == nullptr || !page->CanSwitchPages() || page->IsInputBlocked() || !switch_timer.finished()) return;
  sound_post_event(compute_string_hash("ui_SCREEN_SWITCH"), sound_global_object_first);
  switch_timer.Start(0.0f, 1.0f, switch_seconds);
  if (direction < 0)
    PrevPage();
  else
    NextPage();
}

// Stops at the last page without wrapping, unlike the tab bar's SelectTab. With no current page it
// starts from the first.
void IGO3DScrapbook::NextPage() {
  if (current_station < 0)
    SelectTabPage(0, 1, 0);
  else if (static_cast<size_t>(current_station + 1) < stations.size())
    SelectTabPage(current_station + 1, 1, 0);
}

void IGO3DScrapbook::PrevPage() {
  if (current_station < 0)
    SelectTabPage(0, 1, 0);
  else if (current_station - 1 >= 0)
    SelectTabPage(current_station - 1, 1, 0);
}

// A locked page passes the request forward: 0 tries page 0, then 1, then 2. Page 2 is the fallback
// and is returned untested, also for a request such as -1 or 7, so the result is always 0, 1 or 2.
int32_t IGO3DScrapbook::ResolvePageIndex(int32_t requested, bool unlock) const {
  auto unlocked = [&](size_t i) { return i < stations.size() && stations[i] != nullptr && stations[i]->IsAvailable(unlock); };
  if (requested == 0 && unlocked(0)) return 0;
  if ((requested == 0 || requested == 1) && unlocked(1)) return 1;
  return 2;
}

// The pages are not drawn by name here: they hang at the panel's markers and come with it.
void IGO3DScrapbook::Draw() {
  if (!active) return;
  if (tab_pages != nullptr) tab_pages->Draw();
  if (prompt_bar != nullptr) prompt_bar->Draw();
  if (main_panel != nullptr) main_panel->Draw();
  if (pause_bar != nullptr) pause_bar->Draw();
}

void IGO3DScrapbook::OnSkillsButton(uint32_t) {
  if (current_station >= 0 && static_cast<size_t>(current_station) < stations.size()) {
    const IGO3DScrapbookStationWidget* current = stations[static_cast<size_t>(current_station)];
    if (current != nullptr && current->IsInputBlocked()) return;
  }
  if (front_end_fading() || !SkillsPageAvailable(0)) return;
  // Jumps without a slide and does not force the page open; the first sub-tab is then chosen even
  // if the skills page was already showing.
  SelectTabPage(1, 0, 0);
  SelectSkillsSubPage(0);
}

// Safe to repeat: on a shut book it clears the flags and marks the button as held, then returns.
// The rest is guarded by was_open because it pairs with open(), above all ToggleShown, which would
// flip the map the wrong way if it ran twice.
void IGO3DScrapbook::Close() {
  stub_call("IGO3DScrapbook::Close");
  const bool was_open = active;
  active = false;
  quick_close = false;
  if (was_open) reset_ui_camera();
  if (was_open)
    if (IGO3DLoadingScreen* screen = covered_loading_screen(this)) screen->Resume();
  // A pause button still held is not a new press when the book opens again.
  held |= 1u << 1;
  if (!was_open) return;
  for (IGO3DScrapbookStationWidget* s : stations)
    if (s != nullptr) s->OnScrapbookClosed();
  // The root's prompt row goes with the book; the game fills it again.
  if (UIFrontEnd* root = fe_ui_root(); root != nullptr && root->nav_bar != nullptr) {
    root->nav_bar->Clear();
    root->nav_bar->SetVisible(false);
  }
  // game_was_paused was noted by open(), so a pause that came from elsewhere is left standing.
  if (!game_was_paused && game_paused()) ui_game_links().unpause();
  raise_event(event_id::SCRAPBOOK_EXITED, 0);
  if (tab_pages != nullptr) tab_pages->SlideOut();
  // The presence report: where the player is, for the online service.
  mission_ui_report_presence();
  if (g_ui_zoom_map != nullptr) g_ui_zoom_map->ToggleShown();
  sound_post_event(compute_string_hash("ui_map_turn_off"), sound_global_object_first);
}

void IGO3DScrapbook::SetArrowDimmed(IGO3DWidget* arrow, bool dimmed) {
  if (arrow != nullptr) arrow->SetAlpha(dimmed ? 0.5f : 1.0f);
}

bool IGO3DScrapbook::IsInteractive() const {
  if (UIFrontEnd* root = fe_ui_root()) {
    if (root->save_dialog != nullptr && root->save_dialog->IsVisible()) return false;
    if (root->message_dialog != nullptr && root->message_dialog->IsVisible()) return false;
  }
  return !slide_active;
}

// SelectTab runs on the old titles and just resets the position; SlideInTabs then rebuilds the
// titles and fills the labels from them.
void IGO3DScrapbook::ResetTabBar() {
  if (tab_pages == nullptr) return;
  tab_pages->first_visible_tab = 0;
  tab_pages->SelectTab(0);
  tab_pages->SlideInTabs(stations);
}

namespace {

IGO3DScrapbook_Skills* skills_station(const std::vector<IGO3DScrapbookStationWidget*>& stations) {
  // The cast gives null for a page that could not be made as well as for one of another type, so
  // callers need a single test.
  return stations.size() > 1 ? dynamic_cast<IGO3DScrapbook_Skills*>(stations[1]) : nullptr;
}

}  // namespace

void IGO3DScrapbook::SelectSkillsSubPage(int32_t sub_page) {
  if (IGO3DScrapbook_Skills* skills = skills_station(stations)) skills->SelectSubTab(sub_page);
}

void IGO3DScrapbook::ShowAlly(int32_t ally) {
  IGO3DScrapbook_Skills* skills = skills_station(stations);
  if (skills == nullptr || skills->allies_page == nullptr) return;
  // Shown first on its own sub-tab: showing the page later would send it
  // back to the first ally.
  if (skills->sub_tab == IGO3DScrapbook_Skills::sub_allies) skills->allies_page->SetVisible(true);
  skills->allies_page->SelectAlly(ally);
}

// Drops the latch that a forced StationUnlocked left behind; the pages then depend on their quests
// again.
void IGO3DScrapbook::ResetPageFlags() {
  for (IGO3DScrapbookStationWidget* s : stations)
    if (s != nullptr) s->unlocked = 0;
}

void IGO3DScrapbook::RefreshMissionLog() {
  auto* log = stations.empty() ? nullptr : dynamic_cast<IGO3DScrapbook_MissionLog*>(stations[0]);
  // Just raises a flag on the page; nothing is rebuilt during this call.
  if (log != nullptr) log->refresh_pending = 1;
}

void IGO3DScrapbook::ResetMissionLog() {
  auto* log = stations.empty() ? nullptr : dynamic_cast<IGO3DScrapbook_MissionLog*>(stations[0]);
  if (log == nullptr) return;
  log->first_visible = 0;
  log->Select(0);
}

// Returns which bar took the index: 0 the main tabs, 1 the skills sub-tabs, 2 neither. Set 0 falls
// through to the sub-tabs when the main bar refuses, so with 3 main tabs index 4 is offered to the
// skills bar. This moves a bar's selection and does not change current_station.
int32_t IGO3DScrapbook::SelectInTabSets(int32_t set, int32_t index) {
  if (set == 0 && tab_pages != nullptr && tab_pages->SelectPage(index)) return 0;
  if (set != 0 && set != 1) return 2;
  IGO3DScrapbook_Skills* skills = skills_station(stations);
  if (skills != nullptr && skills->sub_tab_bar != nullptr && skills->sub_tab_bar->SelectPage(index)) return 1;
  return 2;
}

void IGO3DScrapbook::open(int32_t mode) {
  stub_call("IGO3DScrapbook::open", std::to_string(mode));
  // The map is the book's background: while it is up or still opening the
  // book waits.
  if (g_ui_zoom_map != nullptr && (g_ui_zoom_map->open != 0 || g_ui_zoom_map->in_transition != 0)) return;
  // An opening of a book that is already open skips this block, so the game is not paused twice
  // and game_was_paused keeps its first value. The pages and tabs below are still reset.
  if (!active) {
    if (IGO3DLoadingScreen* screen = covered_loading_screen(this)) screen->Suspend();
    open_fade = 0.0f;
    open_fade_elapsed = 0.0f;
    open_fade_running = true;
    rumble_stop_pending = true;
    sound_post_event(compute_string_hash("scrapbook_activate"), sound_global_object_first);
    raise_event(event_id::SCRAPBOOK_ENTERED, 0);
    // A game paused before the book opened stays paused when it closes.
    game_was_paused = game_paused();
    if (!game_was_paused) ui_game_links().pause();
    reset_ui_camera();
    if (g_ui_zoom_map != nullptr) g_ui_zoom_map->ToggleShown();
  }
  active = true;
  for (IGO3DScrapbookStationWidget* s : stations)
    if (s != nullptr) {
      s->Reset();
      s->Deactivate();
    }
  // Goes before select_page, which sets the tab of the page it lands on; run afterwards, this
  // would put the tab back to 0.
  ResetTabBar();
  if (prompt_bar != nullptr) {
    prompt_bar->SetVisible(true);
    prompt_bar->ResetToHome();
  }
  // The book lands on the first unlocked page, without a slide.
  current_station = -1;
  select_page(0, false, false);
  quick_close = mode != 0;
  sound_post_event(compute_string_hash("ui_map_turn_on"), sound_global_object_first);
  time_open = 0.0f;
}

// a asks for the slide and b forces pages open while the request is resolved. tab_page is written
// before the switch, so code run by the page's Activate already finds the new value.
void IGO3DScrapbook::SelectTabPage(int32_t page, int32_t a, int32_t b) {
  stub_call("IGO3DScrapbook::SelectTabPage", std::to_string(page) + " " + std::to_string(a) + " " + std::to_string(b));
  // The page the request lands on, current once the selection is made.
  tab_page = ResolvePageIndex(page, b != 0);
  select_page(page, a != 0, b != 0);
}

void IGO3DScrapbook::select_page(int32_t page, bool animate, bool unlock) {
  const int32_t target = ResolvePageIndex(page, unlock);
  // Nothing happens when the request resolves to the current page: no second Activate and no
  // slide.
  if (target == current_station) return;
  const int32_t old = current_station;
  // The old page is deactivated while current_station still points at it; the index changes next,
  // and CurrentPage then yields the new page.
  if (IGO3DScrapbookStationWidget* before = CurrentPage()) before->Deactivate();
  current_station = target;
  soap::online::get()->set_value(4, static_cast<uint32_t>(target));
  soap::online::get()->commit(1);
  if (IGO3DScrapbookStationWidget* now = CurrentPage()) now->Activate();
  // Page i shows with the panel at base X + (n - 1 - i) steps; no current
  // page counts as the index -1.
  const float n = static_cast<float>(stations.size());
  // With three pages, page 0 rests at home_x + 2 steps, page 1 at home_x + 1 step and page 2 at
  // home_x; from the index -1 the start is home_x + 3 steps. The start is computed from the old
  // page and not read from the panel.
  const float from = home_x + (n - 1.0f - static_cast<float>(old)) * page_step;
  const float to = home_x + (n - 1.0f - static_cast<float>(target)) * page_step;
  if (!animate) {
    if (main_panel != nullptr) main_panel->SetPosition2D(to, main_panel->GetY());
  } else {
    slide_elapsed = 0.0f;
    slide_start_x = from;
    slide_target_x = to;
    // The panel does not move here: Update carries it, and IsInteractive stays false until the
    // slide ends.
    slide_active = true;
  }
  if (tab_pages != nullptr) tab_pages->SelectTab(target);
}
