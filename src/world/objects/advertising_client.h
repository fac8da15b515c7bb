#pragma once
// The in-game advertising client: starts the sockets and the client, steps
// it through its start-up states once per tick, makes the city's billboards
// and shuts everything down. Without a client advertising is off and every
// entry does nothing.
#include <cstdint>

class XMassiveAdClient;
class advert_instance;

class advertising_base {
 public:
  virtual ~advertising_base();
  virtual void init() = 0;
  virtual void shutdown() = 0;
  virtual void update() = 0;
};

// The one advertising object (the static advertising_massive); null once it
// is destroyed. Another advertising object's destruction leaves it alone.
extern advertising_base* g_advertising;

// The client's start-up states.
enum advertising_state : uint32_t {
  advertising_starting = 0,
  advertising_zone_pending = 1,
  advertising_billboards_pending = 2,
  advertising_running = 3,
};

// The client's initialisation record; its layout is the client library's.
struct advertising_init_record {
  const char* title_id;
  const char* version;
  const void* credentials;  // u32 length (128), then the credential bytes
  uint16_t word_12;         // 36
  uint16_t word_14;         // 0
  uint32_t word_16;         // 5
  uint32_t word_20;         // 5
  uint32_t word_24;         // 60000
};
static_assert(sizeof(advertising_init_record) == 28, "the client reads 28 bytes");

constexpr int advertising_credential_size = 128;

class advertising_massive : public advertising_base {
 public:
  advertising_massive() = default;
  ~advertising_massive() override = default;
  advertising_massive(const advertising_massive&) = delete;
  advertising_massive& operator=(const advertising_massive&) = delete;

  // Starts the sockets and the client once; a second call while a client
  // is held does nothing. Sockets that will not start leave advertising off.
  void init() override;
  // Destroys the billboards, then shuts the client and the sockets down.
  // The state stays: a later init resumes in the running state.
  void shutdown() override;
  // One start-up step per tick: enter the zone, make the billboards, then
  // step the client every tick.
  void update() override;

  XMassiveAdClient* client = nullptr;
  uint32_t word = 21;
  advert_instance** instances = nullptr;
  int32_t instance_count = 0;
  uint32_t word2 = 0;  // what it holds is not known; nothing reads it
  uint32_t state = advertising_starting;
};

// The static advertising object g_advertising names.
advertising_massive& advertising_massive_instance();

// The entries the application calls, each going through g_advertising.
// The game session's start.
void advertising_client_init();
// Once per tick, after the frame is presented.
void advertising_client_update();
// The application's end and the process shut-down; a second call finds no
// client and does nothing.
void advertising_client_shutdown();

// The advertising system's per-frame step of the game frame. The
// billboards' pictures and impressions come through the client's update
// (advertising_client_update), so the step only marks its place.
void advertising_frame_step();
