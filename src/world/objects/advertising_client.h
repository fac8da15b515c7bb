#pragma once
// The in-game advertising client. Without a client advertising is off and
// the entries do nothing.
//
// TODO(world): creating the client, its zone, billboards and impressions.

class advertising_client {
 public:
  virtual void enter_zone() = 0;
  virtual void shut_down() = 0;
  virtual void update() = 0;

 protected:
  ~advertising_client() = default;
};

// Null while advertising is off.
extern advertising_client* g_advertising_client;

// The per-frame update of the client, when there is one.
void advertising_client_update();
// Shuts the client down, when there is one; also called by the process
// shut-down, so a second call finds no client.
void advertising_client_shutdown();
// The client enters its zone when play starts, when there is one.
void advertising_client_enter_zone();

// The advertising system's per-frame step of the game frame (the
// billboards' impressions). TODO(world): the billboards.
void advertising_frame_step();
