#pragma once
// Table-driven tests of the natives: each row of a native_case_table is
// turned into one assembled executable that calls the native by name (the
// interpreter calls it again each frame while it answers "not finished"),
// stores its result in a global and ends; the row is run through the
// script manager over a named world set-up and its result, its stack
// balance and the effects it names are compared.
//
// One row a line, six fields split by "|" ("#" starts a comment):
//
//   native | arguments | set-up | result | effects | frames
//
//   native     full or short name, "slf__sqrt__num__t" or "sqrt__num"
//   arguments  values pushed in order: num F, vec X Y Z, str TEXT (quoted
//              for spaces), word N, actor0 / actor1 / trigger0 (a handle of
//              the set-up), dead (a handle whose entity is gone), null (0);
//              then optionally count N (the optional-argument count slot)
//              or rawcount N (any number, negative or too large)
//   set-up     a name of native_case_setups(): empty, one_actor,
//              two_actors, trigger, mannequin (actor0, visible, with
//              damage (100 of 100 hit points), physical, standing and
//              script data interfaces)
//   result     none, num F, word N, vec X Y Z, actor0 / trigger0 / null
//              (that handle), any1 / any3 (any one or three slots, for
//              the slotN probes), or fault: the thread
//              faults without storing anything
//   effects    probe=value pairs of native_case_probes() ("-" for none):
//              frames=N (the frame on which the call finished),
//              diagnostics=N (reports made while the row ran),
//              hp=N (actor0's hit points), pflags=0x.. (its physical
//              flag word), flags2=0x.. (its second entity flag word),
//              slot0= / slot1= / slot2= (a result slot as "%.5f")
//   frames     frames to run at most, optionally "@DT" for the frame time
//              in seconds (default 1/30): "4 @0.2"
//
// Adding rows for another native needs nothing but the row; a new world
// set-up or probe is one entry in the maps below.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_test_support.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/script_data_interface.h"
#include "interfaces/standing_interface.h"
#include "fixtures/scripts/native_symbols.h"
#include "fixtures/scripts/script_machine.h"
#include "fixtures/support/debug_capture.h"
#include "script/calls/script_calls.h"
#include "script/library/script_core_natives.h"
#include "script/registry/script_native_registry.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/script_library.h"
#include "world/objects/triggers/trigger.h"

struct native_case {
  int line = 0;
  std::string native, arguments, setup, result, effects;
  uint32_t frames = 1;
  float frame_time = 1.0f / 30.0f;
};

// What a set-up made: the handles rows name, and the objects kept alive
// while the row runs.
struct native_case_world {
  std::map<std::string, uint32_t> handles;  // "actor0", "trigger0", "dead", "null"
  std::vector<std::unique_ptr<keld_base>> keep;
};

// What a row's run left, for the probes.
struct native_case_outcome {
  bool stored = false;       // the script reached its store
  uint32_t finished_frame = 0;
  size_t diagnostics = 0;
  uint32_t marker = 0;       // the word below the arguments, after the call
  std::vector<uint32_t> result;
};

using native_case_setup = std::function<void(native_case_world&)>;
using native_case_probe = std::function<std::string(const native_case_world&, const native_case_outcome&)>;

inline std::map<std::string, native_case_setup>& native_case_setups() {
  static std::map<std::string, native_case_setup> setups = [] {
    std::map<std::string, native_case_setup> m;
    auto add_actor = [](native_case_world& w, const char* name, const char* key) {
      auto a = std::make_unique<actor>(string_hash(name), 0);
      w.handles[key] = a->handle;
      w.keep.push_back(std::move(a));
    };
    m["empty"] = [](native_case_world&) {};
    m["one_actor"] = [add_actor](native_case_world& w) { add_actor(w, "case_actor0", "actor0"); };
    m["two_actors"] = [add_actor](native_case_world& w) {
      add_actor(w, "case_actor0", "actor0");
      add_actor(w, "case_actor1", "actor1");
    };
    m["mannequin"] = [add_actor](native_case_world& w) {
      add_actor(w, "case_actor0", "actor0");
      entity_base* a = entity_base_from_handle(w.handles["actor0"]);
      a->flags |= entity_base::flag_visible;
      create_damage_interface_on_demand(a)->hit_points.reset(100, 0, 100);
      create_physical_interface_on_demand(a);
      create_standing_interface_on_demand(a);
      create_script_data_interface_on_demand(a);
    };
    m["trigger"] = [](native_case_world& w) {
      auto t = std::make_unique<trigger>(string_hash("case_trigger0"));
      w.handles["trigger0"] = t->handle;
      w.keep.push_back(std::move(t));
    };
    return m;
  }();
  return setups;
}

inline std::map<std::string, native_case_probe>& native_case_probes() {
  static std::map<std::string, native_case_probe> probes = [] {
    std::map<std::string, native_case_probe> m;
    m["frames"] = [](const native_case_world&, const native_case_outcome& o) {
      return std::to_string(o.finished_frame);
    };
    m["diagnostics"] = [](const native_case_world&, const native_case_outcome& o) {
      return std::to_string(o.diagnostics);
    };
    // Fields of actor0 (none without it, or without the interface).
    auto of_actor0 = [](const native_case_world& w) -> entity_base* {
      auto it = w.handles.find("actor0");
      return it != w.handles.end() ? entity_base_from_handle(it->second) : nullptr;
    };
    auto hex = [](uint32_t word) {
      char text[16];
      std::snprintf(text, sizeof text, "0x%x", word);
      return std::string(text);
    };
    m["hp"] = [of_actor0](const native_case_world& w, const native_case_outcome&) {
      entity_base* a = of_actor0(w);
      if (a == nullptr || !interface_table_has_damage(a)) return std::string("none");
      return std::to_string(static_cast<damage_interface*>(entity_get_interface(a, interface_type_damage))->hit_points.current);
    };
    m["pflags"] = [of_actor0, hex](const native_case_world& w, const native_case_outcome&) {
      entity_base* a = of_actor0(w);
      if (a == nullptr || !interface_table_has_physical(a)) return std::string("none");
      return hex(static_cast<physical_interface*>(entity_get_interface(a, interface_type_physical))->flags);
    };
    m["flags2"] = [of_actor0, hex](const native_case_world& w, const native_case_outcome&) {
      entity_base* a = of_actor0(w);
      return a != nullptr ? hex(a->flags2) : std::string("none");
    };
    // A result slot read as a num to five decimals, for results that are
    // right to within rounding: "slot2=0.15915".
    for (uint32_t i = 0; i < 3; ++i)
      m["slot" + std::to_string(i)] = [i](const native_case_world&, const native_case_outcome& o) {
        if (i >= o.result.size()) return std::string("none");
        float f = 0;
        std::memcpy(&f, &o.result[i], 4);
        if (std::isnan(f)) return std::string("nan");  // whatever its sign bit
        char text[32];
        std::snprintf(text, sizeof text, "%.5f", static_cast<double>(f) + 0.0);
        return std::string(text);
      };
    return m;
  }();
  return probes;
}

inline std::vector<std::string> native_case_fields(const std::string& text, char split) {
  std::vector<std::string> out;
  std::string field;
  std::stringstream in(text);
  while (std::getline(in, field, split)) {
    const size_t a = field.find_first_not_of(" \t"), b = field.find_last_not_of(" \t");
    out.push_back(a == std::string::npos ? std::string() : field.substr(a, b - a + 1));
  }
  return out;
}

// Words split at blanks, a quoted text kept whole (quotes dropped).
inline std::vector<std::string> native_case_words(const std::string& text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == ' ' || text[i] == '\t') {
      ++i;
    } else if (text[i] == '"') {
      const size_t end = text.find('"', i + 1);
      out.push_back(text.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1));
      i = end == std::string::npos ? text.size() : end + 1;
    } else {
      const size_t end = text.find_first_of(" \t", i);
      out.push_back(text.substr(i, end == std::string::npos ? std::string::npos : end - i));
      i = end == std::string::npos ? text.size() : end;
    }
  }
  return out;
}

// The rows of a table; a malformed row fails the test with its line.
inline std::vector<native_case> native_case_parse(const std::string& table) {
  std::vector<native_case> rows;
  std::stringstream in(table);
  std::string text;
  for (int line = 1; std::getline(in, text); ++line) {
    const size_t hash = text.find('#');
    if (hash != std::string::npos) text.resize(hash);
    if (text.find_first_not_of(" \t") == std::string::npos) continue;
    const std::vector<std::string> f = native_case_fields(text, '|');
    if (f.size() != 6) {
      ADD_FAILURE() << "line " << line << ": a row has six fields split by '|'";
      continue;
    }
    native_case row;
    row.line = line;
    row.native = f[0];
    row.arguments = f[1];
    row.setup = f[2];
    row.result = f[3];
    row.effects = f[4] == "-" ? std::string() : f[4];
    const std::vector<std::string> frames = native_case_words(f[5]);
    row.frames = frames.empty() ? 1 : static_cast<uint32_t>(std::stoul(frames[0]));
    if (frames.size() > 1 && frames[1].size() > 1 && frames[1][0] == '@') row.frame_time = std::stof(frames[1].substr(1));
    rows.push_back(row);
  }
  return rows;
}

// The slots a result text stands for (0 for none and fault).
inline uint32_t native_case_result_slots(const std::string& result) {
  const std::vector<std::string> w = native_case_words(result);
  if (w.empty() || w[0] == "none" || w[0] == "fault") return 0;
  return w[0] == "vec" || w[0] == "any3" ? 3 : 1;
}

inline constexpr uint32_t native_case_marker = 0x5A5A5A5A;
// The row object's globals: the marker word at 0, the result from 4.
inline constexpr uint32_t native_case_result_offset = 4;

// The executable of one row: go() pushes a marker word, the arguments (and
// the count slot), calls the native, stores the result and then the word
// that should be the marker again. False with the reason in `error`.
inline bool native_case_source(const native_case& row, const native_case_world& world, std::string* source,
                               std::string* error) {
  const native_symbol* symbol = native_symbol_find(row.native);
  if (symbol == nullptr) return *error = "no native '" + row.native + "'", false;
  std::ostringstream s;
  s << "executable native_case\n"
       "object row global size=32\n"
       "function row(uint) args=4 ctor\n"
       "  return\n"
       "function go() args=4\n"
       "  push.1 word "
    << native_case_marker << "\n";
  const std::vector<std::string> w = native_case_words(row.arguments);
  std::string count;
  for (size_t i = 0; i < w.size(); ++i) {
    auto next = [&](size_t n) { return i + n < w.size(); };
    if (w[i] == "num" && next(1)) {
      s << "  push.1 num " << w[++i] << "\n";
    } else if (w[i] == "vec" && next(3)) {
      for (int k = 0; k < 3; ++k) s << "  push.1 num " << w[++i] << "\n";
    } else if (w[i] == "str" && next(1)) {
      s << "  push.1 str \"" << w[++i] << "\"\n";
    } else if (w[i] == "word" && next(1)) {
      s << "  push.1 word " << w[++i] << "\n";
    } else if ((w[i] == "count" || w[i] == "rawcount") && next(1)) {
      count = " count=" + w[i + 1] + (w[i] == "rawcount" ? " raw" : "");
      ++i;
    } else if (world.handles.count(w[i]) != 0) {
      s << "  push.1 word " << world.handles.at(w[i]) << "\n";
    } else {
      return *error = "bad argument '" + w[i] + "'", false;
    }
  }
  const uint32_t slots = native_case_result_slots(row.result);
  s << "  call_named " << symbol->name << count << "\n";
  if (slots != 0) s << "  pop_store." << slots << " objvar row " << native_case_result_offset << "\n";
  s << "  pop_store.1 objvar row 0\n"
       "  push.1 num 1.0\n"
       "  pop_store.1 objvar row 28\n"
       "  return\n"
       "globals row\n";
  *source = s.str();
  return true;
}

// The expected words of a result text.
inline std::vector<uint32_t> native_case_expected(const std::string& result, const native_case_world& world) {
  const std::vector<std::string> w = native_case_words(result);
  auto num = [](const std::string& t) {
    const float f = std::stof(t);
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
  };
  if (w.empty() || w[0] == "none" || w[0] == "fault" || w[0] == "any1" || w[0] == "any3") return {};
  if (w[0] == "num" && w.size() == 2) return {num(w[1])};
  if (w[0] == "word" && w.size() == 2) return {static_cast<uint32_t>(std::stoul(w[1], nullptr, 0))};
  if (w[0] == "vec" && w.size() == 4) return {num(w[1]), num(w[2]), num(w[3])};
  if (world.handles.count(w[0]) != 0) return {world.handles.at(w[0])};
  ADD_FAILURE() << "bad result '" << result << "'";
  return {};
}

// Runs one row: the native's body from `natives` (or the registry's own
// slot when the list has no such name) in a freshly registered library.
inline void native_case_run(const native_case& row, std::span<const script_core_native> natives) {
  SCOPED_TRACE("row at line " + std::to_string(row.line) + ": " + row.native + " | " + row.arguments);
  const native_symbol* symbol = native_symbol_find(row.native);
  if (symbol == nullptr) {
    ADD_FAILURE() << "no native '" << row.native << "'";
    return;
  }
  auto setup = native_case_setups().find(row.setup);
  if (setup == native_case_setups().end()) {
    ADD_FAILURE() << "no set-up '" << row.setup << "'";
    return;
  }

  entity_test::world_start();
  native_case_world world;
  world.handles["null"] = 0;
  {
    entity gone(string_hash("case_gone"), 0);
    world.handles["dead"] = gone.handle;
  }
  setup->second(world);

  destroy_script_library();
  // The slot's body is put back as it was when the row is done.
  const script_native_factory before = script_native_installed(symbol->name.c_str());
  script_native_factory factory = nullptr;
  for (const script_core_native& n : natives)
    if (symbol->name == n.name) factory = n.make;
  if (factory != nullptr) script_native_install(symbol->name.c_str(), factory);
  native_case_outcome out;
  {
    auto machine = std::make_unique<script_machine>();
    register_script_library();
    machine->load_master_vars();
    std::string source, error;
    const bool made = native_case_source(row, world, &source, &error);
    EXPECT_TRUE(made) << error;
    script_executable* executable = made ? machine->load_source(source, &error) : nullptr;
    EXPECT_NE(executable, nullptr) << error;
    script_object* object = executable != nullptr ? script_find_object(string_hash("row").value, "native_case") : nullptr;
    if (object != nullptr) {
      script_instance* instance = object->global_instance;
      script_set_global_object(object, instance);
      debug_capture capture;
      vm_thread* thread = machine->start(instance, "go()");
      EXPECT_NE(thread, nullptr);
      for (uint32_t frame = 1; frame <= row.frames && out.finished_frame == 0; ++frame) {
        script_machine::frames(1, row.frame_time);
        float done = 0;
        std::memcpy(&done, instance->member(28, 4), 4);
        if (done == 1.0f) out.finished_frame = frame;
      }
      out.stored = out.finished_frame != 0;
      out.diagnostics = capture.count();
      std::memcpy(&out.marker, instance->member(0, 4), 4);
      const uint32_t slots = native_case_result_slots(row.result);
      out.result.resize(slots);
      if (slots != 0) std::memcpy(out.result.data(), instance->member(native_case_result_offset, slots * 4), slots * 4);
      script_clear_global_object();
    }
    machine.reset();
    destroy_script_library();
  }
  if (factory != nullptr) script_native_install(symbol->name.c_str(), before);

  if (native_case_words(row.result).front() == "fault") {
    EXPECT_FALSE(out.stored) << "the call should have faulted the thread";
  } else {
    EXPECT_TRUE(out.stored) << "the call did not finish within " << row.frames << " frame(s)";
    if (out.stored) {
      EXPECT_EQ(out.marker, native_case_marker) << "the native's stack use does not match its arguments and result";
      const std::vector<uint32_t> expected = native_case_expected(row.result, world);
      if (!expected.empty()) {
        EXPECT_EQ(out.result, expected) << "result";
      }
    }
  }
  for (const std::string& pair : native_case_words(row.effects)) {
    const size_t eq = pair.find('=');
    auto probe = native_case_probes().find(pair.substr(0, eq));
    if (eq == std::string::npos || probe == native_case_probes().end()) {
      ADD_FAILURE() << "no probe '" << pair << "'";
      continue;
    }
    EXPECT_EQ(probe->second(world, out), pair.substr(eq + 1)) << "probe " << pair;
  }
  world.keep.clear();
  entity_test::world_stop();
}

inline void native_case_run_table(const std::string& table, std::span<const script_core_native> natives) {
  for (const native_case& row : native_case_parse(table)) native_case_run(row, natives);
}
