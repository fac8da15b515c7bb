// Sound engine stand-in: bookkeeping of everything the game hands the kit,
// and the kit's callback thread in its deterministic form.
#include "wwise/wwise.h"
#include "wwise/wwise_io.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "common/call_log.h"
#include "common/game_clock.h"
#include "wwise/wwise_bank.h"
#include "wwise/wwise_control.h"

namespace {

struct pending_event {
  AkPlayingID playing;
  AkUniqueID event;
  AkGameObjectID object;
  AkCallbackFunc callback;
  void* cookie;
};

// A sound of a loaded bank playing for an event: it ends, and its callback
// (when one was asked for and not cancelled) runs, at the first render once
// its time is up.
struct voice {
  AkPlayingID playing;
  AkUniqueID event;
  AkGameObjectID object;
  AkCallbackFunc callback;
  void* cookie;
  int64_t start_ms;
  int64_t end_ms;
  AkTimeMs position_set;  // a test's play position, -1 when none
};

struct pending_bank {
  AkBankID bank;
  bool load;
  AkBankCallbackFunc callback;
  void* cookie;
  AkMemPoolId pool;
  std::chrono::steady_clock::time_point taken{};
};

// How long a bank operation waits for a RenderAudio before the bank thread
// finishes it on its own. A running game renders every sound frame, and its
// bank completions stay on frame boundaries (so a run of N frames replays
// identically); a game that waits for its banks without rendering (the
// session's start) still sees them done.
constexpr std::chrono::milliseconds bank_render_grace{100};

// One callback for the callback thread: an end of event or a bank result.
struct callback_item {
  bool is_event;
  pending_event event;
  pending_bank bank;
  AKRESULT bank_result;
};

struct engine_state {
  std::mutex lock;
  std::condition_variable changed;
  bool memory_initialized = false;
  bool music_initialized = false;
  bool initialized = false;
  // `initialized` as last written under the lock, for the calls that only
  // ask whether the engine is up (the position, value and occlusion calls
  // each sounding entity makes every frame): the sound job on a worker and
  // the world frame make those at the same time, and on the lock each call
  // would pass its line between their processors.
  std::atomic<bool> initialized_seen{false};
  std::set<AkGameObjectID> objects;
  std::vector<AkGameObjectID> stop_all_calls;
  size_t render_calls = 0;
  AkPlayingID next_playing = 1;
  std::vector<pending_event> events;  // posted, not yet ended
  std::vector<pending_bank> banks;    // taken, not yet done
  std::set<AkBankID> loaded_banks;
  // The contents of the banks loaded from their files, and what they play:
  // each event's sound length, and the (state group, value) pairs that have
  // a music loop.
  std::map<AkBankID, platform::sound_bank> bank_contents;
  std::map<AkUniqueID, uint32_t> event_lengths;
  std::set<std::pair<AkStateGroupID, AkStateID>> music_loops;
  std::vector<voice> voices;
  // Tests of the bank bookkeeping alone: banks load by id, without a file.
  bool keep_banks_by_id = false;
  // Bank operations taken off the list whose files are being read, and a
  // count that Term and reset move on, so a read that outlives the engine
  // it was for is dropped.
  size_t banks_in_hand = 0;
  uint64_t generation = 0;
  // Totals since the last reset.
  size_t banks_from_files = 0;
  size_t sounds_from_files = 0;
  size_t banks_failed = 0;
  size_t voices_started = 0;
  size_t voices_most = 0;
  size_t music_renders = 0;
  std::set<AkUniqueID> refused_events;
  std::set<AkBankID> failing_banks;
  std::map<AkStateGroupID, AkStateID> states;
  // Playing ids posted with play-position tracking, and their position.
  std::map<AkPlayingID, AkTimeMs> positions;
  AkListenerPosition listener{};

  // The callback thread's work: what RenderAudio handed it, what is left.
  std::thread::id callback_thread;
  bool thread_started = false;
  std::deque<callback_item> work;
  size_t work_left = 0;
  std::set<AkPlayingID> cancelled;
  AkPlayingID running = 0;  // the playing id whose callback runs now
  bool gate = false;        // tests: hold each event callback before it runs
  bool gate_entered = false;
  // Tests: bank operations wait for the next RenderAudio, so the requests
  // in flight can be seen; else the bank thread finishes each as it is taken.
  bool banks_at_render = false;
};

engine_state& state() {
  static engine_state* s = new engine_state;
  return *s;
}

// Bank batches in the order taken: whoever completes bank operations (a
// render, or the bank thread after the grace) holds this across the file
// reads, taken before the engine lock and never while waiting for
// callbacks.
std::mutex& bank_order_lock() {
  static std::mutex* m = new std::mutex;
  return *m;
}

std::atomic<AK::Monitor::AkLocalOutputFunc> g_monitor_output{nullptr};

void monitor_report(const char* format, ...) __attribute__((format(printf, 1, 2)));
void monitor_report(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const AK::Monitor::AkLocalOutputFunc output = g_monitor_output.load();
  if (output != nullptr) {
    output(text);
  } else {
    std::fprintf(stderr, "%s\n", text);
  }
}

int64_t sound_time_ms() { return platform::game_clock_now() / (platform::game_clock_frequency / 1000); }

// What the loaded banks play, after a bank came or went; under the lock.
void index_sounds(engine_state& s) {
  s.event_lengths.clear();
  s.music_loops.clear();
  // Banks by id: where two banks have a sound for one event, the lower id's
  // plays, whatever the order they loaded in.
  for (auto& [id, bank] : s.bank_contents)
    for (const platform::sound_bank_sound& sound : bank.sounds) {
      if (sound.kind == platform::sound_bank_event)
        s.event_lengths.emplace(sound.id, sound.length_ms);
      else
        s.music_loops.insert({sound.id, sound.value});
    }
}

bool music_playing(const engine_state& s) {
  for (const auto& [group, value] : s.states)
    if (s.music_loops.count({group, value}) != 0) return true;
  return false;
}

// A bank's file as the load found it; read outside the engine lock.
struct bank_file {
  bool read = false;
  bool ok = false;
  platform::sound_bank bank;
};

bank_file read_bank_file(AkBankID id) {
  bank_file file;
  file.read = true;
  std::vector<AkUInt8> bytes;
  const AKRESULT result = AK::StreamMgr::ReadBankFile(id, &bytes);
  if (result != AK_Success) {
    monitor_report("sound kit: bank %08x failed to load: its file could not be read through the stream device "
                   "(result %d: no device, not in the sound table of contents, or the file is missing)",
                   id, static_cast<int>(result));
    return file;
  }
  std::string error;
  if (!platform::sound_bank_read(bytes.data(), bytes.size(), &file.bank, &error)) {
    monitor_report("sound kit: bank %08x failed to load: its file is not a bank this kit reads: %s", id,
                   error.c_str());
    return file;
  }
  if (file.bank.bank_id != id) {
    monitor_report("sound kit: bank %08x failed to load: its file holds bank %08x", id, file.bank.bank_id);
    return file;
  }
  file.ok = true;
  return file;
}

std::string hex(AkUInt32 v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", v);
  return text;
}

std::string object_text(AkGameObjectID id) {
  if (id == AK_INVALID_GAME_OBJECT) return "all";
  return hex(id);
}

std::string real_text(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

std::string vector_text(const AkVector& v) { return real_text(v.X) + "," + real_text(v.Y) + "," + real_text(v.Z); }

std::string result_text(uint32_t result) { return " -> " + std::to_string(static_cast<int>(result)); }

AKRESULT logged(const char* call, AKRESULT result, const std::string& args) {
  platform::call_log_record("wwise", call, args + result_text(static_cast<uint32_t>(result)));
  return result;
}

void run_item(engine_state& s, std::unique_lock<std::mutex>& held, callback_item& item) {
  if (item.is_event) {
    const AkPlayingID playing = item.event.playing;
    if (s.cancelled.erase(playing) != 0) return;
    s.running = playing;
    if (s.gate) {
      s.gate_entered = true;
      s.changed.notify_all();
      s.changed.wait(held, [&] { return !s.gate; });
    }
    held.unlock();
    AkEventCallbackInfo info{};
    info.pCookie = item.event.cookie;
    info.gameObjID = item.event.object;
    info.playingID = playing;
    info.eventID = item.event.event;
    item.event.callback(AK_EndOfEvent, &info);
    held.lock();
    s.running = 0;
  } else {
    held.unlock();
    item.bank.callback(item.bank.bank, item.bank_result, item.bank.pool, item.bank.cookie);
    held.lock();
  }
}

void callback_thread_main();

// The result a bank operation completes with, its file read (for a load
// that needs one); under the lock.
AKRESULT finish_bank(engine_state& s, const pending_bank& b, bank_file& file) {
  if (b.load) {
    if (s.failing_banks.count(b.bank) != 0) return AK_Fail;
    if (file.read) {
      if (!file.ok) {
        ++s.banks_failed;
        return AK_Fail;
      }
      ++s.banks_from_files;
      s.sounds_from_files += file.bank.sounds.size();
      s.bank_contents[b.bank] = std::move(file.bank);
      index_sounds(s);
    }
    s.loaded_banks.insert(b.bank);
    return AK_Success;
  }
  if (s.loaded_banks.erase(b.bank) == 0) return AK_Fail;
  if (s.bank_contents.erase(b.bank) != 0) index_sounds(s);
  return AK_Success;
}

// The bank operations taken off the list, in order, completed into their
// callbacks. The loads' files are read with the engine lock let go (the
// caller holds the bank order lock); nothing when the engine ended
// meanwhile.
std::vector<callback_item> complete_banks(engine_state& s, std::unique_lock<std::mutex>& held,
                                          std::vector<pending_bank> taken) {
  std::vector<bank_file> files(taken.size());
  std::vector<size_t> to_read;
  for (size_t i = 0; i < taken.size(); ++i)
    if (taken[i].load && !s.keep_banks_by_id && s.failing_banks.count(taken[i].bank) == 0) to_read.push_back(i);
  if (!to_read.empty()) {
    const uint64_t generation = s.generation;
    s.banks_in_hand += taken.size();
    held.unlock();
    for (size_t i : to_read) files[i] = read_bank_file(taken[i].bank);
    held.lock();
    s.banks_in_hand -= taken.size();
    s.changed.notify_all();
    if (s.generation != generation) return {};
  }
  std::vector<callback_item> due;
  for (size_t i = 0; i < taken.size(); ++i) due.push_back({false, {}, taken[i], finish_bank(s, taken[i], files[i])});
  return due;
}

// The voices whose time is up end: their callbacks become due, their play
// positions go; under the lock.
void end_voices(engine_state& s, std::vector<callback_item>& due) {
  const int64_t now = sound_time_ms();
  auto ended = std::stable_partition(s.voices.begin(), s.voices.end(), [&](const voice& v) { return v.end_ms > now; });
  for (auto it = ended; it != s.voices.end(); ++it) {
    s.positions.erase(it->playing);
    if (it->callback == nullptr) continue;
    due.push_back({true, {it->playing, it->event, it->object, it->callback, it->cookie}, {}, AK_Success});
  }
  s.voices.erase(ended, s.voices.end());
}

voice* find_voice(engine_state& s, AkPlayingID playing) {
  for (voice& v : s.voices)
    if (v.playing == playing) return &v;
  return nullptr;
}

// Hands items to the callback thread (started on first use); under the lock.
void start_thread(engine_state& s);

void hand_over(engine_state& s, std::vector<callback_item>& due) {
  if (due.empty()) return;
  start_thread(s);
  for (callback_item& item : due) s.work.push_back(item);
  s.work_left += due.size();
  s.changed.notify_all();
}

void start_thread(engine_state& s) {
  if (s.thread_started) return;
  std::thread worker(callback_thread_main);
  s.callback_thread = worker.get_id();
  s.thread_started = true;
  worker.detach();
}

// A bank operation just taken: done at the next RenderAudio, or by the bank
// thread once the grace has passed without one.
void take_bank(engine_state& s, pending_bank b) {
  b.taken = std::chrono::steady_clock::now();
  s.banks.push_back(b);
  if (s.banks_at_render) return;
  start_thread(s);
  s.changed.notify_all();
}

bool bank_overdue(const engine_state& s, std::chrono::steady_clock::time_point now) {
  return !s.banks_at_render && !s.banks.empty() && s.banks.front().taken + bank_render_grace <= now;
}

// The bank thread's own pass: the operations whose grace has passed, in the
// order taken, become callbacks. Under the lock, with the bank order lock.
void finish_overdue_banks(engine_state& s, std::unique_lock<std::mutex>& held) {
  const auto now = std::chrono::steady_clock::now();
  size_t i = 0;
  while (!s.banks_at_render && i < s.banks.size() && s.banks[i].taken + bank_render_grace <= now) ++i;
  if (i == 0) return;
  std::vector<pending_bank> taken(s.banks.begin(), s.banks.begin() + static_cast<std::ptrdiff_t>(i));
  s.banks.erase(s.banks.begin(), s.banks.begin() + static_cast<std::ptrdiff_t>(i));
  std::vector<callback_item> due = complete_banks(s, held, std::move(taken));
  if (due.empty()) return;
  for (callback_item& item : due) s.work.push_back(item);
  s.work_left += due.size();
  s.changed.notify_all();
}

void callback_thread_main() {
  engine_state& s = state();
  std::unique_lock<std::mutex> held(s.lock);
  for (;;) {
    if (s.work.empty()) {
      if (bank_overdue(s, std::chrono::steady_clock::now())) {
        // The order lock comes before the engine lock.
        held.unlock();
        std::unique_lock<std::mutex> in_order(bank_order_lock());
        held.lock();
        finish_overdue_banks(s, held);
        continue;
      }
      if (!s.banks_at_render && !s.banks.empty()) {
        s.changed.wait_until(held, s.banks.front().taken + bank_render_grace);
        continue;
      }
      s.changed.wait(held, [&] { return !s.work.empty() || (!s.banks.empty() && !s.banks_at_render); });
      continue;
    }
    callback_item item = s.work.front();
    s.work.pop_front();
    run_item(s, held, item);
    --s.work_left;
    s.changed.notify_all();
  }
}

// The calls each sounding entity makes every frame keep their arguments as
// words, written out as the same text only when the log is read.
uint32_t word_of(float v) {
  uint32_t w;
  std::memcpy(&w, &v, sizeof w);
  return w;
}
float real_of(uint32_t w) {
  float v;
  std::memcpy(&v, &w, sizeof v);
  return v;
}
std::string vector_words_text(const platform::call_words& c, size_t at) {
  return vector_text(AkVector{real_of(c.words[at]), real_of(c.words[at + 1]), real_of(c.words[at + 2])});
}

}  // namespace

namespace AK::Monitor {

void SetLocalOutput(AkLocalOutputFunc output) { g_monitor_output.store(output); }

}  // namespace AK::Monitor

namespace AK::MemoryMgr {

AKRESULT Init(AkMemSettings* settings) {
  engine_state& s = state();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    s.memory_initialized = true;
  }
  return logged("MemoryMgr::Init", AK_Success, "pools=" + std::to_string(settings ? settings->uMaxNumPools : 0));
}

bool IsInitialized() {
  engine_state& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.memory_initialized;
}

void Term() {
  engine_state& s = state();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    s.memory_initialized = false;
  }
  platform::call_log_record("wwise", "MemoryMgr::Term");
}

}  // namespace AK::MemoryMgr


namespace AK::MusicEngine {

void GetDefaultInitSettings(AkMusicSettings& settings) { settings = AkMusicSettings{}; }

AKRESULT Init(AkMusicSettings*) {
  engine_state& s = state();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    s.music_initialized = true;
  }
  return logged("MusicEngine::Init", AK_Success, "");
}

void Term() {
  engine_state& s = state();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    s.music_initialized = false;
  }
  platform::call_log_record("wwise", "MusicEngine::Term");
}

}  // namespace AK::MusicEngine

namespace AK::SoundEngine {

void GetDefaultInitSettings(AkInitSettings& settings) { settings = AkInitSettings{}; }
void GetDefaultPlatformInitSettings(AkPlatformInitSettings& settings) { settings = AkPlatformInitSettings{}; }

AKRESULT Init(AkInitSettings* settings, AkPlatformInitSettings* platform_settings) {
  engine_state& s = state();
  AKRESULT result;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    result = s.initialized ? AK_Fail : AK_Success;
    s.initialized = true;
    s.initialized_seen.store(true, std::memory_order_release);
  }
  std::string args;
  if (settings != nullptr) args += "init[12]=" + hex(settings->words[3]) + " init[28]=" + hex(settings->words[7]);
  if (platform_settings != nullptr)
    args += std::string(args.empty() ? "" : " ") + "platform[12]=" + hex(platform_settings->words[3]) +
            " platform[24]=" + hex(platform_settings->words[6]) + " platform[28]=" + hex(platform_settings->words[7]);
  return logged("Init", result, args);
}

bool IsInitialized() { return state().initialized_seen.load(std::memory_order_acquire); }

void Term() {
  engine_state& s = state();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    s.initialized = false;
    s.initialized_seen.store(false, std::memory_order_release);
    s.objects.clear();
    s.events.clear();
    s.banks.clear();
    // Bank work the bank thread has not started yet is dropped too.
    for (auto it = s.work.begin(); it != s.work.end();) {
      if (it->is_event) {
        ++it;
        continue;
      }
      it = s.work.erase(it);
      --s.work_left;
    }
    s.changed.notify_all();
    s.loaded_banks.clear();
    s.bank_contents.clear();
    index_sounds(s);
    s.voices.clear();
    ++s.generation;
    s.states.clear();
    s.positions.clear();
  }
  platform::call_log_record("wwise", "Term");
}

AKRESULT RegisterPlugin(AkUInt32 type, AkUInt32 company, AkUInt32 plugin, AkCreatePluginCallback,
                        AkCreateParamCallback) {
  return logged("RegisterPlugin", IsInitialized() ? AK_Success : AK_Fail,
                std::to_string(type) + " " + std::to_string(company) + " " + hex(plugin));
}

AKRESULT RegisterGameObj(AkGameObjectID game_object, const char* name) {
  engine_state& s = state();
  AKRESULT result = AK_Fail;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.initialized && game_object != AK_INVALID_GAME_OBJECT) {
      s.objects.insert(game_object);
      result = AK_Success;
    }
  }
  return logged("RegisterGameObj", result, object_text(game_object) + (name ? std::string(" ") + name : ""));
}

AKRESULT UnregisterGameObj(AkGameObjectID game_object) {
  engine_state& s = state();
  AKRESULT result = AK_Fail;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.initialized && s.objects.erase(game_object)) result = AK_Success;
  }
  return logged("UnregisterGameObj", result, object_text(game_object));
}

void StopAll(AkGameObjectID game_object) {
  engine_state& s = state();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    s.stop_all_calls.push_back(game_object);
    const int64_t now = sound_time_ms();
    for (voice& v : s.voices)
      if (game_object == AK_INVALID_GAME_OBJECT || v.object == game_object) v.end_ms = std::min(v.end_ms, now);
  }
  platform::call_log_record("wwise", "StopAll", object_text(game_object));
}

AkPlayingID PostEvent(AkUniqueID event, AkGameObjectID game_object, AkUInt32 flags, AkCallbackFunc callback,
                      void* cookie) {
  engine_state& s = state();
  AkPlayingID playing = AK_INVALID_PLAYING_ID;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.initialized && event != 0 && s.refused_events.count(event) == 0) {
      playing = s.next_playing++;
      const bool wants_end = (flags & AK_EndOfEvent) != 0 && callback != nullptr;
      auto sound = s.event_lengths.find(event);
      if (sound != s.event_lengths.end()) {
        const int64_t now = sound_time_ms();
        s.voices.push_back({playing, event, game_object, wants_end ? callback : nullptr, cookie, now,
                            now + sound->second, -1});
        ++s.voices_started;
      } else if (wants_end) {
        s.events.push_back({playing, event, game_object, callback, cookie});
      }
      if ((flags & AK_EnableGetSourcePlayPosition) != 0) s.positions[playing] = 0;
    }
  }
  platform::call_log_record("wwise", "PostEvent",
                            hex(event) + " " + object_text(game_object) + " flags=" + hex(flags) + " -> " +
                                std::to_string(playing));
  return playing;
}

void CancelEventCallback(AkPlayingID playing_id) {
  engine_state& s = state();
  bool waited = false;
  {
    std::unique_lock<std::mutex> held(s.lock);
    auto dropped = std::remove_if(s.events.begin(), s.events.end(),
                                  [&](const pending_event& e) { return e.playing == playing_id; });
    s.events.erase(dropped, s.events.end());
    // The voice plays on, without its callback.
    if (voice* v = find_voice(s, playing_id)) v->callback = nullptr;
    for (const callback_item& item : s.work)
      if (item.is_event && item.event.playing == playing_id) s.cancelled.insert(playing_id);
    // A callback cancelled from inside itself cannot wait for its own end.
    if (s.thread_started && std::this_thread::get_id() != s.callback_thread) {
      waited = s.running == playing_id;
      s.changed.wait(held, [&] { return s.running != playing_id; });
    }
  }
  platform::call_log_record("wwise", "CancelEventCallback", std::to_string(playing_id) + (waited ? " waited" : ""));
}

AKRESULT SetRTPCValue(AkRtpcID rtpc, AkReal32 value, AkGameObjectID game_object) {
  return logged("SetRTPCValue", IsInitialized() ? AK_Success : AK_Fail,
                hex(rtpc) + " " + real_text(value) + " " + object_text(game_object));
}

AKRESULT SetSwitch(AkSwitchGroupID group, AkSwitchStateID value, AkGameObjectID game_object) {
  return logged("SetSwitch", IsInitialized() ? AK_Success : AK_Fail,
                hex(group) + " " + hex(value) + " " + object_text(game_object));
}

AKRESULT SetState(AkStateGroupID group, AkStateID value) {
  engine_state& s = state();
  AKRESULT result = AK_Fail;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.initialized) {
      s.states[group] = value;
      result = AK_Success;
    }
  }
  return logged("SetState", result, hex(group) + " " + hex(value));
}

AKRESULT SetPosition(AkGameObjectID game_object, const AkSoundPosition& position, AkUInt32 listener_index) {
  const AKRESULT result = IsInitialized() ? AK_Success : AK_Fail;
  const platform::call_words words{{game_object, word_of(position.Position.X), word_of(position.Position.Y),
                                    word_of(position.Position.Z), word_of(position.Orientation.X),
                                    word_of(position.Orientation.Y), word_of(position.Orientation.Z), listener_index,
                                    static_cast<uint32_t>(result)}};
  platform::call_log_record_words(
      "wwise", "SetPosition",
      [](const platform::call_words& c) {
        return object_text(c.words[0]) + " " + vector_words_text(c, 1) + " " + vector_words_text(c, 4) + " " +
               hex(c.words[7]) + result_text(c.words[8]);
      },
      words);
  return result;
}

AKRESULT SetListenerPosition(const AkListenerPosition& position, AkUInt32 listener_index) {
  engine_state& s = state();
  AKRESULT result = AK_Fail;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.initialized) {
      s.listener = position;
      result = AK_Success;
    }
  }
  return logged("SetListenerPosition", result,
                vector_text(position.Position) + " front " + vector_text(position.OrientationFront) + " top " +
                    vector_text(position.OrientationTop) + " " + std::to_string(listener_index));
}

AKRESULT SetObjectObstructionAndOcclusion(AkGameObjectID game_object, AkUInt32 listener, AkReal32 obstruction,
                                          AkReal32 occlusion) {
  const AKRESULT result = IsInitialized() ? AK_Success : AK_Fail;
  const platform::call_words words{
      {game_object, listener, word_of(obstruction), word_of(occlusion), static_cast<uint32_t>(result)}};
  platform::call_log_record_words(
      "wwise", "SetObjectObstructionAndOcclusion",
      [](const platform::call_words& c) {
        return object_text(c.words[0]) + " " + std::to_string(c.words[1]) + " " + real_text(real_of(c.words[2])) +
               " " + real_text(real_of(c.words[3])) + result_text(c.words[4]);
      },
      words);
  return result;
}

AKRESULT LoadBank(AkBankID bank, AkBankCallbackFunc callback, void* cookie, AkMemPoolId pool) {
  engine_state& s = state();
  AKRESULT result = AK_Fail;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.initialized && callback != nullptr) {
      take_bank(s, {bank, true, callback, cookie, pool});
      result = AK_Success;
    }
  }
  return logged("LoadBank", result, hex(bank) + " pool=" + std::to_string(pool));
}

AKRESULT UnloadBank(AkBankID bank, AkBankCallbackFunc callback, void* cookie) {
  engine_state& s = state();
  AKRESULT result = AK_Fail;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.initialized && callback != nullptr) {
      take_bank(s, {bank, false, callback, cookie, 0});
      result = AK_Success;
    }
  }
  return logged("UnloadBank", result, hex(bank));
}

AKRESULT GetSourcePlayPosition(AkPlayingID playing_id, AkTimeMs* position) {
  engine_state& s = state();
  AKRESULT result = AK_Fail;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.positions.find(playing_id);
    if (s.initialized && it != s.positions.end() && position != nullptr) {
      *position = it->second;
      const voice* v = find_voice(s, playing_id);
      if (v != nullptr && v->position_set < 0)
        *position =
            static_cast<AkTimeMs>(std::clamp<int64_t>(sound_time_ms() - v->start_ms, 0, v->end_ms - v->start_ms));
      result = AK_Success;
    }
  }
  return logged("GetSourcePlayPosition", result, std::to_string(playing_id));
}

AKRESULT RenderAudio() {
  engine_state& s = state();
  AKRESULT result;
  {
    std::unique_lock<std::mutex> in_order(bank_order_lock());
    std::unique_lock<std::mutex> held(s.lock);
    ++s.render_calls;
    result = s.initialized ? AK_Success : AK_Fail;
    std::vector<callback_item> due;
    if (s.initialized) {
      std::vector<pending_bank> taken;
      taken.swap(s.banks);
      due = complete_banks(s, held, std::move(taken));
    }
    if (s.initialized) {
      for (const pending_event& e : s.events) due.push_back({true, e, {}, AK_Success});
      s.events.clear();
      // An event without a sound ends at the render after its post, tracked
      // or not; a voice when its time is up.
      s.voices_most = std::max(s.voices_most, s.voices.size());
      end_voices(s, due);
      for (auto it = s.positions.begin(); it != s.positions.end();)
        it = find_voice(s, it->first) == nullptr ? s.positions.erase(it) : std::next(it);
      if (music_playing(s)) ++s.music_renders;
    }
    in_order.unlock();
    if (!due.empty()) {
      hand_over(s, due);
      s.changed.wait(held, [&] { return s.work_left == 0; });
    }
  }
  return logged("RenderAudio", result, "");
}

}  // namespace AK::SoundEngine

void wwise_control_reset() {
  engine_state& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.memory_initialized = false;
  s.music_initialized = false;
  s.initialized = false;
  s.initialized_seen.store(false, std::memory_order_release);
  s.objects.clear();
  s.stop_all_calls.clear();
  s.render_calls = 0;
  s.next_playing = 1;
  s.events.clear();
  s.banks.clear();
  s.loaded_banks.clear();
  s.bank_contents.clear();
  index_sounds(s);
  s.voices.clear();
  s.keep_banks_by_id = false;
  ++s.generation;
  s.banks_from_files = 0;
  s.sounds_from_files = 0;
  s.banks_failed = 0;
  s.voices_started = 0;
  s.voices_most = 0;
  s.music_renders = 0;
  s.refused_events.clear();
  s.failing_banks.clear();
  s.states.clear();
  s.listener = AkListenerPosition{};
  s.gate = false;
  s.gate_entered = false;
  s.banks_at_render = false;
}

namespace {

// Runs f on the state under its lock and answers what f answers.
template <class F>
auto under_lock(F f) {
  engine_state& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  return f(s);
}

}  // namespace

std::vector<AkGameObjectID> wwise_control_game_objects() {
  return under_lock([](engine_state& s) { return std::vector<AkGameObjectID>(s.objects.begin(), s.objects.end()); });
}

std::vector<AkGameObjectID> wwise_control_stop_all_calls() {
  return under_lock([](engine_state& s) { return s.stop_all_calls; });
}

size_t wwise_control_render_calls() {
  return under_lock([](engine_state& s) { return s.render_calls; });
}

void wwise_control_refuse_event(AkUniqueID event) {
  under_lock([&](engine_state& s) { return s.refused_events.insert(event).second; });
}

void wwise_control_fail_bank_load(AkBankID bank) {
  under_lock([&](engine_state& s) { return s.failing_banks.insert(bank).second; });
}

std::vector<AkBankID> wwise_control_loaded_banks() {
  return under_lock([](engine_state& s) { return std::vector<AkBankID>(s.loaded_banks.begin(), s.loaded_banks.end()); });
}

AkStateID wwise_control_state(AkStateGroupID group) {
  return under_lock([&](engine_state& s) {
    auto it = s.states.find(group);
    return it != s.states.end() ? it->second : AkStateID{0};
  });
}

AkListenerPosition wwise_control_listener() {
  return under_lock([](engine_state& s) { return s.listener; });
}

bool wwise_control_memory_initialized() { return AK::MemoryMgr::IsInitialized(); }

int wwise_control_stream_managers() {
  return AK::IAkStreamMgr::Get() != nullptr ? 1 : 0;
}

bool wwise_control_music_initialized() {
  return under_lock([](engine_state& s) { return s.music_initialized; });
}

void wwise_control_hold_callbacks(bool hold) {
  engine_state& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.gate = hold;
  if (!hold) s.gate_entered = false;
  s.changed.notify_all();
}

bool wwise_control_wait_callback_held(int timeout_ms) {
  engine_state& s = state();
  std::unique_lock<std::mutex> held(s.lock);
  return s.changed.wait_for(held, std::chrono::milliseconds(timeout_ms), [&] { return s.gate_entered; });
}

std::thread::id wwise_control_callback_thread() {
  return under_lock([](engine_state& s) { return s.callback_thread; });
}

void wwise_control_set_play_position(AkPlayingID playing_id, AkTimeMs position) {
  engine_state& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = s.positions.find(playing_id);
  if (it != s.positions.end()) it->second = position;
  if (voice* v = find_voice(s, playing_id)) v->position_set = position;
}

void wwise_control_complete_banks_at_render(bool at_render) {
  under_lock([&](engine_state& s) { return s.banks_at_render = at_render; });
}

bool wwise_control_wait_callbacks_done(int timeout_ms) {
  engine_state& s = state();
  std::unique_lock<std::mutex> held(s.lock);
  return s.changed.wait_for(held, std::chrono::milliseconds(timeout_ms), [&] {
    return s.work_left == 0 && s.banks_in_hand == 0 && (s.banks.empty() || s.banks_at_render);
  });
}

void wwise_control_keep_banks_by_id(bool by_id) {
  under_lock([&](engine_state& s) { return s.keep_banks_by_id = by_id; });
}

wwise_control_bank_totals wwise_control_banks() {
  return under_lock([](engine_state& s) {
    return wwise_control_bank_totals{s.banks_from_files, s.sounds_from_files, s.banks_failed};
  });
}

wwise_control_voice_totals wwise_control_voices() {
  return under_lock([](engine_state& s) {
    return wwise_control_voice_totals{s.voices_started, s.voices_most, s.voices.size(), s.music_renders,
                                      music_playing(s)};
  });
}
