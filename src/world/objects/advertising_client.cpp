/*
 * Runs one advertising client through a small state machine: init opens the sockets and asks for
 * the client, update takes one start-up step per call, and shutdown undoes the work in reverse.
 * The entry functions reach the object through g_advertising and test that pointer first, so they
 * do nothing once the object is gone. Whether a client is held decides if update does anything.
 * The record, title and credential block given to the client are static and filled by init, so a
 * later init on a second object overwrites the same storage.
 */
#include "world/objects/advertising_client.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "adclient/adclient.h"
#include "common/call_log.h"
#include "core/base/stub_log.h"
#include "core/debug/debug.h"
#include "core/options/development_option.h"
#include "winsock/winsock.h"
#include "world/objects/advert_instance.h"

namespace {

// The identifier under which the advertising service knows this game, and
// the credential block it issued (128 bytes as 256 hex digits). Both come
// from the settings of the build that ships with advertising; the code holds
// neither.
development_option<mString> advert_title_id("Advertising", "", "ADVERT_TITLE_ID",
                                            "the advertising service's identifier of this game", "");
development_option<mString> advert_credentials("Advertising", "", "ADVERT_CREDENTIALS",
                                               "the advertising service's credential block, in hex", "");

// The client is given the address of the length, with the bytes directly behind it, so the order
// of the two fields must stay.
struct credential_block {
  uint32_t length;
  uint8_t bytes[advertising_credential_size];
};

// Takes either letter case, so 'b' and 'B' both give 11. The -1 lets the caller tell a bad
// character from a real zero.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Fills the block from the setting; a setting that is not exactly the
// block's hex digits is reported and leaves the bytes zero.
void read_credentials(const char* text, credential_block& block) {
  block.length = advertising_credential_size;
  memset(block.bytes, 0, sizeof block.bytes);
  // A null or empty setting ends here without a report; the length and the zeros are already in
  // place.
  if (text == nullptr || text[0] == '\0') return;
  const size_t digits = strlen(text);
  if (digits != 2u * advertising_credential_size) {
    debug_printf("advertising: ADVERT_CREDENTIALS has %u hex digits, not %d; sending none\n",
                 static_cast<unsigned>(digits), 2 * advertising_credential_size);
    return;
  }
  // Decoded into a local array first, so a bad digit late in the text cannot leave the block half
  // filled.
  uint8_t bytes[advertising_credential_size];
  for (int i = 0; i < advertising_credential_size; ++i) {
    const int high = hex_digit(text[2 * i]);
    const int low = hex_digit(text[2 * i + 1]);
    if (high < 0 || low < 0) {
      // The number given is the first digit of the bad pair: a wrong character at 101 is reported
      // as digit 100.
      debug_printf("advertising: ADVERT_CREDENTIALS is not hex at digit %d; sending none\n", 2 * i);
      return;
    }
    bytes[i] = static_cast<uint8_t>(high * 16 + low);
  }
  memcpy(block.bytes, bytes, sizeof bytes);
}

// Static, as the client keeps pointers into them for its whole life.
advertising_init_record init_record;
credential_block credentials;
char title_id[256];

advertising_massive& massive() {
  static advertising_massive object;
  return object;
}

}  // namespace

// This initialiser calls massive(), which constructs the static object on its first call.
advertising_base* g_advertising = &massive();

// Only the object the pointer names clears it, so a second object (a test's
// own) going away leaves the static one reachable.
advertising_base::~advertising_base() {
  if (g_advertising == this) g_advertising = nullptr;
}

advertising_massive& advertising_massive_instance() { return massive(); }

void advertising_massive::init() {
  if (client != nullptr) return;
  WSADATA data;
  if (WSAStartup(winsock_version(2, 2), &data) != 0) return;
  memset(&init_record, 0, sizeof init_record);
  // A title of more than 255 characters is cut and still ends in a null.
  snprintf(title_id, sizeof title_id, "%s", advert_title_id.value.c_str());
  read_credentials(advert_credentials.value.c_str(), credentials);
  init_record.title_id = title_id;
  init_record.version = "0.0";
  init_record.credentials = &credentials;
  init_record.word_12 = 36;
  init_record.word_14 = 0;
  init_record.word_16 = 5;
  init_record.word_20 = 5;
  init_record.word_24 = 60000;
  client = XMassiveAdClient::Initialize(&init_record);
}

void advertising_massive::update() {
  // States above running are turned away here, so the switch's default case sees the running state
  // alone.
  if (client == nullptr || state > advertising_running) return;
  switch (state) {
    case advertising_starting:
      state = advertising_zone_pending;
      break;
    case advertising_zone_pending:
      XMassiveAdClient::EnterZone("General");
      state = advertising_billboards_pending;
      break;
    case advertising_billboards_pending: {
      instance_count = advert_billboard_count;
      instances = new (std::nothrow) advert_instance*[advert_billboard_count];
      // Without the list the state still moves on to running: the client is stepped, just with no
      // billboards.
      if (instances == nullptr) {
        debug_printf("advertising: no memory for the billboard list\n");
        instance_count = 0;
      } else {
        const advert_billboard_row* rows = advert_billboard_table();
        // An entry stays null where its allocation failed; the delete in shutdown accepts that.
        for (int i = 0; i < advert_billboard_count; ++i) instances[i] = new (std::nothrow) advert_instance(&rows[i]);
      }
      state = advertising_running;
      break;
    }
    default:
      XMassiveAdClient::Update(0);
      break;
  }
}

void advertising_massive::shutdown() {
  if (instances != nullptr) {
    for (int i = 0; i < instance_count; ++i) {
      delete instances[i];
      instances[i] = nullptr;
    }
    delete[] instances;
    instances = nullptr;
    instance_count = 0;
  }
  if (client != nullptr) {
    XMassiveAdClient::Shutdown(1, 0);
    client = nullptr;
    WSACleanup();
  }
}

void advertising_client_init() {
  stub_call("advertising_client_init");
  if (g_advertising != nullptr) g_advertising->init();
}

void advertising_client_update() {
  if (g_advertising != nullptr) g_advertising->update();
}

void advertising_client_shutdown() {
  platform::call_log_record("engine", "advertising_client_shutdown");
  if (g_advertising != nullptr) g_advertising->shutdown();
}

void advertising_frame_step() { frame_trace("advertising_frame_step"); }
