/*
 * Registers the object with three services for exactly its lifetime; copying is deleted, so each
 * attach has one matching detach.
 */
#include "app/game_data.h"

#include "core/saves/storage.h"
#include "core/services/online.h"
#include "core/services/profile.h"

game_data::game_data() {
  soap::online::get()->attach(this);
  soap::storage::get()->attach(this);
  soap::profile::get()->attach(this);
}

game_data::~game_data() {
  soap::online::get()->detach(this);
  soap::storage::get()->detach(this);
  soap::profile::get()->detach(this);
}
