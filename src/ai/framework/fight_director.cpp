#include "ai/framework/fight_director.h"

#include "common/call_log.h"

fight_director* g_fight_director = nullptr;

fight_director::fight_director() { platform::call_log_record("engine", "fight_director::fight_director"); }
fight_director::~fight_director() { platform::call_log_record("engine", "fight_director::~fight_director"); }

void fight_director_create() {
  if (g_fight_director == nullptr) g_fight_director = new fight_director();
}
