#pragma once
// The combat brain's fight director.
//
// TODO(ai): what the director keeps and decides.

#include "core/base/singleton.h"

class fight_director : public singleton {
 public:
  fight_director();
  ~fight_director() override;
};

// The process-wide director; null until fight_director_create.
extern fight_director* g_fight_director;
void fight_director_create();
