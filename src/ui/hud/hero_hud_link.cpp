#include "ui/hud/hero_hud_link.h"

#include "hero/interface/hero_hud.h"
#include "ui/hud/gauges/agility_gauge.h"
#include "ui/hud/hud_senses.h"
#include "ui/hud/prompts/hud_notices.h"

void install_hero_hud_services() {
  hero_hud_services s = hero_hud();
  hud_notices_answer(s);
  agility_test_answer(s);
  s.hud_senses_start = &hud_senses_start;
  s.hud_senses_end = &hud_senses_end;
  hero_hud.install(s);
}

void remove_hero_hud_services() { hero_hud.reset(); }
