/*
 * Defines the shared table of quest reports, whose defaults write each report to the call log as
 * text built from its arguments.
 */
#include "interfaces/base/quest_event_sink.h"

#include <string>

#include "core/base/stub_log.h"

namespace {

constexpr quest_event_sink_services sink_defaults = [] {
  quest_event_sink_services s = answering_nothing<quest_event_sink_services>();
  // A null name is logged as an empty one, because adding a null pointer to a string is undefined;
  // number 31 gives 31 "".
  s.quest_event = [](int32_t number, const char* name) {
    stub_call("quest_manager::on_quest_event", std::to_string(number) + " \"" + (name != nullptr ? name : "") + "\"");
  };
  s.quest_entity_event = [](int32_t kind, const char* name, uint32_t) {
    stub_call("quest_manager::on_quest_event", std::to_string(kind) + " " + name);
  };
  s.quest_game_event = [](int32_t) { stub_call("quest_manager::on_game_event"); };
  s.quest_game_event_about = [](int32_t event, entity_base*) {
    stub_call("damage_job::quest_game_event", std::to_string(event));
  };
  return s;
}();

}  // namespace

constinit service_table<quest_event_sink_services> quest_event_sink{sink_defaults};
