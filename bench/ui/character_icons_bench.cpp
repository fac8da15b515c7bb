// The character table and the target icons the enemy health display reads:
// ui_character_info_table::load_list over a 2,000-entry character list
// (every tenth entry naming a global text), then 10^5 SetTargetIcon and
// GetTargetIcon pairs on the UI root under its lock. The floor in the same
// run: a plain std::map keyed the same way (string_hash of the joined
// strings, the same find_global_text_index and upper-casing), filled, then
// the same icon writes and reads in a std::map under a std::recursive_mutex.
// Reported in ms per fill and 10^5 icon pairs; the goal is within 1.5x.

#include <benchmark/benchmark.h>

#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "core/base/service_table.h"
#include "core/strings/string_hash.h"
#include "fixtures/game_data/lang_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/ui/conversation_writer.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "resources/packs/pack_format.h"
#include "resources/text/global_text_names.h"
#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"
#include "ui/dialogs/conversation_records.h"
#include "ui/hud/ui_character_info_table.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/root/ui_game_links.h"

namespace {

constexpr int entry_count = 2000;
constexpr int icon_calls = 100000;

// The entry holds raw pointers into list_bytes, and the installed text table is built over the
// lang buffer. Both buffers must therefore outlive the loaded list and the table.
struct character_list {
  std::unique_ptr<fixture_buffer> lang;
  fixture_buffer list_bytes;
  resource_entry entry{};
  ui_character_info_list* list = nullptr;

  character_list() : list_bytes(bytes()) {
    lang_writer w;
    // Entries 0, 10, ... 1990 name the texts 0 to 199, so 200 texts cover them all.
    for (int i = 0; i < 200; ++i) w.set_text(i, "Character name " + std::to_string(i));
    lang = std::make_unique<fixture_buffer>(w.finish());
    global_text_table_set(localized_string_table_fixup(lang->data(), lang->size()));
    entry.name = 0x5150;
    entry.type = character_info_list_resource_type;
    entry.size = static_cast<uint32_t>(list_bytes.size());
    entry.data = list_bytes.data();
    entry.object = list_bytes.data() + 16;
    list = unmash_resource<ui_character_info_list>(&entry);
  }
  ~character_list() {
    // The destructor body runs before the members are destroyed, so the list is released and the
    // global table cleared while their buffers still exist.
    release_resource<ui_character_info_list>(&entry);
    global_text_table_set(nullptr);
  }
  static std::vector<uint8_t> bytes() {
    std::vector<char_info_entry_desc> entries;
    // Entry 10, for example, gets 10 % 7 = 3, the name of text 1 and "v10"; entry 11 gets an empty
    // text name. The number in the last string keeps the entries distinct.
    for (int i = 0; i < entry_count; ++i)
      entries.push_back({"char_" + std::to_string(i), "npc_", 0.25f, 0.5f, static_cast<uint32_t>(i % 7),
                         i % 10 == 0 ? global_text_name(i / 10) : "", "v" + std::to_string(i)});
    return char_info_writer(entries);
  }
};

ui_game_services playing_game() {
  ui_game_services s{};
  s.hero_exists = [] { return true; };
  return s;
}

void BM_ours(benchmark::State& state) {
  character_list data;
  scoped_install<ui_game_services> game{ui_game_links, playing_game()};
  FEManager manager;
  // The global points at a local object, so both ways out of this function reset it to null.
  g_fe_manager = &manager;
  manager.CreateFrontEnd();
  UIFrontEnd* root = manager.ui;
  if (root == nullptr || data.list == nullptr) {
    state.SkipWithError("no UI root or list");
    g_fe_manager = nullptr;
    return;
  }
  // Each iteration's table dies at the end of the loop body, so the previous pointer is put back
  // before that happens.
  ui_character_info_table* saved = g_ui_character_info_table;
  int64_t sum = 0;
  for (auto _ : state) {
    ui_character_info_table table;
    table.load_list(*data.list);
    g_ui_character_info_table = &table;
    for (int i = 0; i < icon_calls; ++i) {
      // Handles run from 1 to 256 and never are 0. From i = 256 on, handle 1 and its successors
      // are written again, so later calls overwrite icons instead of adding new ones.
      const uint32_t handle = 1 + static_cast<uint32_t>(i & 255);
      root->SetTargetIcon(handle, i % entry_count);
      sum += root->GetTargetIcon(handle);
    }
    g_ui_character_info_table = saved;
  }
  benchmark::DoNotOptimize(sum);
  g_fe_manager = nullptr;
}

struct plain_record {
  float a, b;
  uint32_t c;
  int32_t index;
  std::string name, display;
};

// Does the work of BM_ours with standard containers: a new table per iteration, then the same
// sequence of handles and icons.
void BM_floor(benchmark::State& state) {
  character_list data;
  if (data.list == nullptr) {
    state.SkipWithError("no list");
    return;
  }
  const localized_string_table* texts = global_text_table();
  std::recursive_mutex lock;
  std::map<uint32_t, int32_t> icons;
  // Needs 64 bits: one iteration can add 50 rounds of 0 to 1999, or 99,950,000, which would
  // overflow a 32-bit int in the 22nd iteration.
  int64_t sum = 0;
  for (auto _ : state) {
    std::map<uint32_t, plain_record> table;
    for (uint32_t i = 0; i < data.list->entries.count; ++i) {
      const CharacterInfoEntry* e = data.list->entries.data[i];
      if (e == nullptr) continue;
      plain_record r{e->value_a, e->value_b, e->value_c, static_cast<int32_t>(i), e->first.c_str(), ""};
      if (!e->third.empty()) {
        const int32_t t = find_global_text_index(compute_string_hash(e->third.c_str()));
        // A negative index means the name is unknown; the record is still stored, with an empty
        // display text.
        if (t >= 0) {
          r.display = texts->get_string_by_index(t);
          // toupper is undefined for negative values other than EOF, which a plain char above 127
          // may be, so the character goes through unsigned char first.
          for (char& ch : r.display) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        }
      }
      table[compute_string_hash((std::string(e->second.c_str()) + e->fourth.c_str()).c_str())] = std::move(r);
    }
    // This map lives outside the timed loop, so it is emptied to let each iteration insert its
    // handles afresh.
    icons.clear();
    for (int i = 0; i < icon_calls; ++i) {
      const uint32_t handle = 1 + static_cast<uint32_t>(i & 255);
      const int32_t icon = i % entry_count;
      if (icon < static_cast<int32_t>(table.size())) {
        std::lock_guard<std::recursive_mutex> g(lock);
        icons[handle] = icon;
      }
      // The write's guard ended with its block, so a pair locks twice, once to write and once to
      // read, like two separate calls.
      std::lock_guard<std::recursive_mutex> g(lock);
      auto it = icons.find(handle);
      sum += it != icons.end() ? it->second : -1;
    }
  }
  benchmark::DoNotOptimize(sum);
}

}  // namespace

// The figures in these names are plain text and do not follow entry_count or icon_calls; a change
// there has to be repeated here.
BENCHMARK(BM_ours)->Name("character_icons/ruvade/2000_entries_1e5_icons")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_floor)->Name("character_icons/floor/2000_entries_1e5_icons")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return bench_ratio_interleaved_main(argc, argv, {"floor"}); }
