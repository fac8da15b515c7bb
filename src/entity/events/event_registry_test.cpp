/*
 * Drives the event registry through its public functions and compares what the callbacks leave
 * behind with what each raise should deliver. Many callbacks append a one-character tag to a
 * shared log, so a string such as "abg" shows both who ran and in what order; others keep the
 * event they were handed or count calls. The fixtures bring up the handle table and the registry
 * afresh for each test, and the script tests add fakes for the script services. The last part runs
 * a table of cases in which callbacks change the list that is being delivered.
 */
#include "entity/events/event_registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "entity/actor/actor_services.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_names.h"
#include "entity/events/event.h"
#include "entity/events/event_callback_set.h"
#include "entity/model/keld_base.h"

namespace {

// Entities in these tests are locals of the test body, so they are destroyed before TearDown,
// while the handle table and the registry still exist.
class EventRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    // The table comes first because delivery and purge look up nonzero recipient handles in it to
    // see whether the entity is alive. TearDown goes the other way round.
    entity_handle_table_init();
    event_registry_setup();
    // The log is static and outlives each test object, so tags of the previous test would
    // otherwise lead this one's string.
    log.clear();
  }
  void TearDown() override {
    event_registry_shutdown();
    entity_handle_table_free();
  }

 public:
  // Static and public because the callbacks are plain functions that have no fixture object to
  // reach it through.
  static std::string log;
};
std::string EventRegistry::log;

// The data word is the character to log, so a test can tell its callbacks apart by the value it
// registers them with.
void note(event* e, uint32_t recipient, uint32_t data) {
  EventRegistry::log += static_cast<char>(data);
  (void)e;
  (void)recipient;
}

struct seen {
  event* e = nullptr;
  uint32_t recipient = 0;
  int calls = 0;
};

// Here the data word is the address of a seen object. The cast from pointer to uint32_t compiles
// only where pointers fit in 32 bits, and the object must outlive the last raise that can reach
// the callback.
void remember(event* e, uint32_t recipient, uint32_t data) {
  auto* s = reinterpret_cast<seen*>(data);
  s->e = e;
  s->recipient = recipient;
  ++s->calls;
}

// Recipient and global callbacks are added interleaved on purpose: the two lists are walked one
// after the other, so the order of adding counts only within each list.
TEST_F(EventRegistry, RecipientCallbacksRunBeforeGlobalOnesWithTheSameEvent) {
  keld_base target;
  seen mine, global;
  add_global_event_callback(event_id::DAMAGED, remember, reinterpret_cast<uint32_t>(&global), false);
  add_event_callback(event_id::DAMAGED, target.handle, note, 'a', false);
  add_event_callback(event_id::DAMAGED, target.handle, remember, reinterpret_cast<uint32_t>(&mine), false);
  add_global_event_callback(event_id::DAMAGED, note, 'g', false);
  add_event_callback(event_id::DAMAGED, target.handle, note, 'b', false);

  raise_event(event_id::DAMAGED, target.handle);
  EXPECT_EQ(log, "abg");
  ASSERT_NE(mine.e, nullptr);
  // raise_event passes no event object, so dispatch picks the type's default event once and walks
  // both lists with that same pointer.
  EXPECT_EQ(mine.e, global.e);
  EXPECT_EQ(mine.recipient, target.handle);
  EXPECT_EQ(global.recipient, target.handle);
  EXPECT_EQ(mine.e->name, event_id::DAMAGED);
  EXPECT_EQ(mine.e->default_flag, 1);
}

// The type is looked up by the event's own name. The event can live on the stack because delivery
// is finished when raise_event_object returns.
TEST_F(EventRegistry, RaisingAnEventObjectDeliversThatObject) {
  keld_base target;
  seen s;
  add_event_callback(event_id::HEALED, target.handle, remember, reinterpret_cast<uint32_t>(&s), false);
  event e(string_hash(event_id::HEALED), false);
  raise_event_object(&e, target.handle);
  EXPECT_EQ(s.e, &e);
  EXPECT_EQ(s.calls, 1);
}

// The walk marks a once-callback as removed before running it and sweeps it out when the walk
// ends, so the second raise finds an empty list.
TEST_F(EventRegistry, OnceCallbackRunsOnlyAtTheFirstRaise) {
  keld_base target;
  add_event_callback(event_id::SPAWNED, target.handle, note, 'o', true);
  raise_event(event_id::SPAWNED, target.handle);
  raise_event(event_id::SPAWNED, target.handle);
  EXPECT_EQ(log, "o");
}

// Handle 0 is a recipient entry of its own, not a wildcard: a raise for the target does not reach
// the callback filed under 0, while the global callback hears both raises.
TEST_F(EventRegistry, RecipientZeroAndGlobalCallbacks) {
  keld_base target;
  add_event_callback(event_id::USE, 0, note, '0', false);
  add_global_event_callback(event_id::USE, note, 'g', false);
  raise_event(event_id::USE, target.handle);
  EXPECT_EQ(log, "g");
  log.clear();
  raise_event(event_id::USE, 0);
  EXPECT_EQ(log, "0g");
}

// The handle is kept past the entity's life. The walk checks the recipient before running each
// callback, and the global walk is given the same dead handle, so 'g' stays silent too. Handle 0
// counts as alive, which is why the last raise does log it.
TEST_F(EventRegistry, DeadRecipientHearsNothingNotEvenGlobals) {
  uint32_t handle;
  {
    keld_base target;
    handle = target.handle;
    add_event_callback(event_id::DESTROYED, handle, note, 'r', false);
    add_event_callback(event_id::DESTROYED, handle, note, 'o', true);
  }
  add_global_event_callback(event_id::DESTROYED, note, 'g', false);
  raise_event(event_id::DESTROYED, handle);
  EXPECT_EQ(log, "");
  raise_event(event_id::DESTROYED, 0);
  EXPECT_EQ(log, "g");
}

TEST_F(EventRegistry, HasCallbacks) {
  keld_base a, b;
  EXPECT_FALSE(event_has_callbacks(a.handle, event_id::ARMED));
  add_event_callback(event_id::ARMED, a.handle, note, 'x', false);
  EXPECT_TRUE(event_has_callbacks(a.handle, event_id::ARMED));
  EXPECT_FALSE(event_has_callbacks(b.handle, event_id::ARMED));
  add_global_event_callback(event_id::ARMED, note, 'y', false);
  // b still has no entry of its own; a global callback makes the answer true for whichever
  // recipient is asked about.
  EXPECT_TRUE(event_has_callbacks(b.handle, event_id::ARMED));
}

TEST_F(EventRegistry, RemoveByIdNeedsTheRightEventId) {
  keld_base target;
  uint32_t id = add_event_callback(event_id::PICKUP, target.handle, note, 'p', false);
  // The event id selects the type to search, and the callback id is compared only within that
  // type. USE has no type here, so the call returns without creating one.
  remove_event_callbacks(id, event_id::USE, target.handle);
  raise_event(event_id::PICKUP, target.handle);
  EXPECT_EQ(log, "p");
  remove_event_callbacks(id, event_id::PICKUP, target.handle);
  raise_event(event_id::PICKUP, target.handle);
  EXPECT_EQ(log, "p");
}

// The two callbacks differ in event and in kind of list, yet get consecutive ids, so numbering is
// not kept per type or per list. Zero has to stay unused because it reports a failed add.
TEST_F(EventRegistry, CallbackIdsRiseAndAreNeverZero) {
  uint32_t a = add_global_event_callback(event_id::ENTER, note, 'a', false);
  uint32_t b = add_event_callback(event_id::LEAVE, 0, note, 'b', false);
  EXPECT_NE(a, 0u);
  EXPECT_EQ(b, a + 1);
}

// ENTER appears twice in the set, so one raise of it logs 's' twice, between the 'a' filed before
// the set and the 'b' filed after it.
TEST_F(EventRegistry, ACallbackSetFilesInOrderAndLeavesOtherCallbacksAlone) {
  keld_base target;
  const uint32_t events[3] = {event_id::ENTER, event_id::LEAVE, event_id::ENTER};
  add_event_callback(event_id::ENTER, target.handle, note, 'a', false);
  uint32_t ids[3] = {};
  add_event_callback_set(events, 3, target.handle, note, 's', false, ids);
  const uint32_t after = add_event_callback(event_id::ENTER, target.handle, note, 'b', false);
  // The ids are those of three single adds in the same order.
  EXPECT_NE(ids[0], 0u);
  EXPECT_EQ(ids[1], ids[0] + 1);
  EXPECT_EQ(ids[2], ids[0] + 2);
  EXPECT_EQ(after, ids[0] + 3);
  raise_event(event_id::ENTER, target.handle);
  EXPECT_EQ(log, "assb");
  raise_event(event_id::LEAVE, target.handle);
  EXPECT_EQ(log, "assbs");

  // A zero id is skipped; an id paired with the wrong event removes nothing.
  const uint32_t some[2] = {0, ids[1]};
  // The arrays are matched by position: some[0] is 0 and is skipped, and ids[1], which was filed
  // under LEAVE, is looked for under ENTER.
  const uint32_t wrong[2] = {event_id::LEAVE, event_id::ENTER};
  remove_event_callback_set(some, wrong, 2, target.handle);
  log.clear();
  raise_event(event_id::LEAVE, target.handle);
  EXPECT_EQ(log, "s");
  remove_event_callback_set(ids, events, 3, target.handle);
  log.clear();
  raise_event(event_id::ENTER, target.handle);
  raise_event(event_id::LEAVE, target.handle);
  EXPECT_EQ(log, "ab");
}

// Forty ids over the lookup's 16 slots must collide. Even-numbered types belong to an entity that
// lives on, odd ones to an entity that dies at the end of the inner block.
TEST_F(EventRegistry, ManyTypesAreFoundAndAPurgedTypeIsNotFoundAgain) {
  // More types than the lookup remembers, so that several share a slot.
  constexpr uint32_t count = 40;
  std::vector<uint32_t> ids;
  keld_base kept;
  {
    keld_base gone;
    for (uint32_t i = 0; i < count; ++i) {
      ids.push_back(string_hash(("type_" + std::to_string(i)).c_str()).value);
      add_event_callback(ids[i], i % 2 ? gone.handle : kept.handle, note, static_cast<uint32_t>('A' + i), false);
    }
    // Looking each type up before the purge fills the cache slots, so a purge that left a deleted
    // type's pointer in its slot would show in the lookups below.
    for (uint32_t i = 0; i < count; ++i) ASSERT_NE(event_type_find(ids[i]), nullptr);
  }
  // A frame examines one type or resets the cursor. The first pass takes 40 frames, 20 of them
  // dropping a type and 20 moving the cursor, so 81 frames cover it with room to spare.
  for (uint32_t frame = 0; frame <= 2 * count; ++frame) event_registry_frame_purge();
  std::string expected;
  for (uint32_t i = 0; i < count; ++i) {
    if (i % 2) {
      EXPECT_EQ(event_type_find(ids[i]), nullptr) << i;
    } else {
      ASSERT_NE(event_type_find(ids[i]), nullptr) << i;
      EXPECT_EQ(event_type_find(ids[i])->id, ids[i]);
      expected += static_cast<char>('A' + i);
    }
    // For the odd ids this raise finds no type and delivers nothing, so the log holds just the 20
    // even tags: "ACE" and so on.
    raise_event(ids[i], kept.handle);
  }
  EXPECT_EQ(log, expected);
}

// Job threads subscribe and unsubscribe while another raises: every record
// goes back exactly once and each thread hears its own raises.
void count_in(event*, uint32_t, uint32_t data) { __atomic_add_fetch(reinterpret_cast<uint32_t*>(data), 1, __ATOMIC_RELAXED); }

TEST_F(EventRegistry, CallbackSetsFromSeveralThreadsAtOnce) {
  constexpr int threads = 4;
  constexpr int rounds = 400;
  const uint32_t events[3] = {event_id::ENTER, event_id::LEAVE, event_id::USE};
  std::vector<std::unique_ptr<keld_base>> targets;
  for (int i = 0; i < threads; ++i) targets.push_back(std::make_unique<keld_base>());
  uint32_t heard[threads] = {};
  uint32_t global_heard = 0;
  // Filed before the threads start, so that no raise of USE can come too early to be counted.
  add_global_event_callback(event_id::USE, count_in, reinterpret_cast<uint32_t>(&global_heard), false);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    // t is captured by value because the loop goes on changing it; the arrays captured by
    // reference stay valid since the threads are joined before the test returns.
    pool.emplace_back([&, t] {
      const uint32_t handle = targets[t]->handle;
      for (int r = 0; r < rounds; ++r) {
        uint32_t ids[3];
        add_event_callback_set(events, 3, handle, count_in, reinterpret_cast<uint32_t>(&heard[t]), false, ids);
        raise_event(event_id::LEAVE, handle);
        remove_event_callback_set(ids, events, 3, handle);
        raise_event(event_id::LEAVE, handle);  // nobody listens any more
        raise_event(event_id::USE, handle);    // the global callback only
      }
    });
  }
  for (std::thread& th : pool) th.join();
  for (int t = 0; t < threads; ++t) {
    EXPECT_EQ(heard[t], static_cast<uint32_t>(rounds)) << t;
    // ENTER is asked about because it has no global callback; USE has one and would answer true
    // whatever the recipient's list held.
    EXPECT_FALSE(event_has_callbacks(targets[t]->handle, event_id::ENTER));
  }
  // Each round raises USE once, after the thread's own set is gone: 4 threads times 400 rounds
  // gives 1600.
  EXPECT_EQ(global_heard, static_cast<uint32_t>(threads * rounds));
}

TEST_F(EventRegistry, PurgeDropsATypeWhoseRecipientDiedAndTheNextAddMakesItAgain) {
  uint32_t handle;
  {
    keld_base target;
    handle = target.handle;
    add_event_callback(event_id::FELL, handle, note, 'f', false);
  }
  add_global_event_callback(event_id::FALLING, note, 'g', false);  // never purged
  ASSERT_EQ(event_registry_type_count(), 2u);
  // The bound is read again on each turn and falls from 3 to 2 when FELL's type is dropped. Three
  // frames run whichever of the two types sorts first, enough to examine both.
  for (uint32_t frame = 0; frame <= event_registry_type_count() + 1; ++frame) event_registry_frame_purge();
  EXPECT_EQ(event_type_find(event_id::FELL), nullptr);
  EXPECT_NE(event_type_find(event_id::FALLING), nullptr);
  keld_base again;
  add_event_callback(event_id::FELL, again.handle, note, 'f', false);
  raise_event(event_id::FELL, again.handle);
  EXPECT_EQ(log, "f");
}

// Dropping a type leaves the cursor where it is, and the next type slides into that position. Two
// calls therefore clear two dead types, with no frame spent on resetting the cursor between them.
TEST_F(EventRegistry, PurgeExaminesOneTypePerFrame) {
  uint32_t h1, h2;
  {
    keld_base a, b;
    h1 = a.handle;
    h2 = b.handle;
    add_event_callback(event_id::GROUND_HIT, h1, note, '1', false);
    add_event_callback(event_id::AIR_HIT, h2, note, '2', false);
  }
  EXPECT_EQ(event_registry_type_count(), 2u);
  event_registry_frame_purge();
  EXPECT_EQ(event_registry_type_count(), 1u);
  event_registry_frame_purge();
  EXPECT_EQ(event_registry_type_count(), 0u);
}

TEST_F(EventRegistry, RemovalIsIgnoredAfterShutdown) {
  uint32_t id = add_global_event_callback(event_id::LOADED, note, 'l', false);
  event_registry_shutdown();
  remove_event_callbacks(id, event_id::LOADED, 0);  // must not touch freed types
  EXPECT_FALSE(event_registry_ready());
  // Leaves the registry ready, as SetUp did, before TearDown shuts it down again.
  event_registry_setup();
}

TEST_F(EventRegistry, PoolsAreFilledAtSetUpAndTakeBackTheirRecords) {
  // Taken while the registry has no types, so this count includes no default event of its own.
  // Deleting the type at shutdown deletes its event and brings the count back here.
  uint32_t before = event::pool.in_use();
  add_global_event_callback(event_id::UNLOADED, note, 'u', false);
  EXPECT_EQ(event::pool.in_use(), before + 1);  // the type's default event
  EXPECT_GE(event::pool.block_count(), 5u);
  event_registry_shutdown();
  EXPECT_EQ(event::pool.in_use(), before);
  event_registry_setup();
}

// The comparison is with the count at the start rather than with zero, so events already taken
// from the pool do not matter.
TEST_F(EventRegistry, PooledEventsGoBackToTheirPool) {
  uint32_t before = anim_event::pool.in_use();
  anim_event* e = new anim_event(string_hash("X"), 3, 2, 0.5f);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(anim_event::pool.in_use(), before + 1);
  EXPECT_EQ(e->default_flag, 1);
  EXPECT_EQ(e->record_count, 2u);
  EXPECT_EQ(e->records[1].name.value, 0u);
  delete e;
  EXPECT_EQ(anim_event::pool.in_use(), before);
}

// ---- script callbacks, through stand-ins for the script machine ----

struct fake_instance {
  const void* executable;
  // Set when a script callback registers for news of the instance's death; a test then calls
  // on_instance_died through it to play the script machine.
  script_event_callback* death_watch = nullptr;
  int threads = 0;
  uint32_t last_argument = 0;
};
// Both fakes are handed over as pointers to the script types and are readable only after casting
// back, which the services installed below do.
struct fake_function {
  uint32_t signature;
  uint32_t argument_size;
};

class ScriptCallbacks : public EventRegistry {
 protected:
  void SetUp() override {
    EventRegistry::SetUp();
    // Starts from the services already in place and replaces five of them, so the rest keep
    // working as before.
    actor_script_services s = actor_script();
    s.argument_size = [](const script_function* fn) { return reinterpret_cast<const fake_function*>(fn)->argument_size; };
    s.register_death = [](script_instance* i, script_event_callback* cb) {
      reinterpret_cast<fake_instance*>(i)->death_watch = cb;
    };
    s.start_thread = [](script_instance* i, const script_function*, const void* block, uint32_t size, event*) {
      auto* inst = reinterpret_cast<fake_instance*>(i);
      ++inst->threads;
      // A function with argument size 0 or a null block leaves last_argument alone. memcpy reads
      // the value without relying on the block's alignment.
      if (block && size >= 4) std::memcpy(&inst->last_argument, block, 4);
    };
    s.executable_of = [](const script_instance* i) { return reinterpret_cast<const fake_instance*>(i)->executable; };
    s.signature_of = [](const script_function* fn) { return reinterpret_cast<const fake_function*>(fn)->signature; };
    actor_script.install(s);
  }
  // Callbacks still filed at this point are destroyed by the base class's shutdown, after the
  // services have been reset.
  void TearDown() override {
    actor_script.reset();
    EventRegistry::TearDown();
  }
};

script_instance* as_instance(fake_instance& i) { return reinterpret_cast<script_instance*>(&i); }
script_function* as_function(fake_function& f) { return reinterpret_cast<script_function*>(&f); }

TEST_F(ScriptCallbacks, ArgumentsAreCopiedAndADeadInstanceRunsNothing) {
  keld_base target;
  fake_instance inst{reinterpret_cast<const void*>(0x100)};
  fake_function fn{0xabc, 4};
  uint32_t argument = 77;
  add_script_event_callback(event_id::ACTIVATED, target.handle, as_instance(inst), as_function(fn), &argument, false);
  argument = 0;  // the callback holds its own copy
  raise_event(event_id::ACTIVATED, target.handle);
  EXPECT_EQ(inst.threads, 1);
  EXPECT_EQ(inst.last_argument, 77u);
  ASSERT_NE(inst.death_watch, nullptr);
  inst.death_watch->on_instance_died(0);
  // Dispatch drops callbacks whose instance is null before it walks the list. This raise therefore
  // starts no thread and also empties the list, which is what the last check sees.
  raise_event(event_id::ACTIVATED, target.handle);
  EXPECT_EQ(inst.threads, 1);
  EXPECT_FALSE(event_has_callbacks(target.handle, event_id::ACTIVATED));
}

TEST_F(ScriptCallbacks, RemovalByExecutableSignatureAndId) {
  keld_base target;
  // The executables are just compared as addresses and never read through, so made-up values will
  // do.
  fake_instance a{reinterpret_cast<const void*>(0x100)}, b{reinterpret_cast<const void*>(0x200)};
  fake_function f1{0x11, 0}, f2{0x22, 0};
  add_script_event_callback(event_id::ENTER, target.handle, as_instance(a), as_function(f1), nullptr, false);
  add_script_event_callback(event_id::ENTER, target.handle, as_instance(b), as_function(f2), nullptr, false);
  uint32_t third = add_script_event_callback(event_id::LEAVE, target.handle, as_instance(b), as_function(f1), nullptr, false);
  add_event_callback(event_id::ENTER, target.handle, note, 'c', false);

  remove_script_event_callbacks_of_executable(target.handle, reinterpret_cast<const void*>(0x100));
  raise_event(event_id::ENTER, target.handle);
  EXPECT_EQ(a.threads, 0);
  EXPECT_EQ(b.threads, 1);
  EXPECT_EQ(log, "c");
  // Takes out b's callback under ENTER. The one under LEAVE uses f1, whose signature is 0x11, and
  // stays until it is removed by id; that removal needs no event id because it searches all types.
  remove_script_event_callbacks_by_signature(target.handle, 0x22);
  raise_event(event_id::ENTER, target.handle);
  EXPECT_EQ(b.threads, 1);
  remove_script_event_callback_by_id(target.handle, third);
  raise_event(event_id::LEAVE, target.handle);
  EXPECT_EQ(b.threads, 1);
  EXPECT_EQ(log, "cc");  // code callbacks are never script callbacks
}

// Idle records form a last-in, first-out list, so the record just given back is the next one
// taken. Each round thus reuses the same memory as a code callback and then as a script callback,
// unless the build takes records straight from the heap.
TEST_F(ScriptCallbacks, ARecordGivenBackServesEitherKindNext) {
  keld_base target;
  fake_instance inst{reinterpret_cast<const void*>(0x100)};
  fake_function fn{0xabc, 4};
  uint32_t argument = 5;
  for (int round = 0; round < 3; ++round) {
    const uint32_t code = add_event_callback(event_id::ENTER, target.handle, note, 'c', false);
    remove_event_callbacks(code, event_id::ENTER, target.handle);
    const uint32_t script = add_script_event_callback(event_id::ENTER, target.handle, as_instance(inst),
                                                      as_function(fn), &argument, false);
    raise_event(event_id::ENTER, target.handle);
    // This removal compares ids alone, so it works for script callbacks as well as code ones.
    remove_event_callbacks(script, event_id::ENTER, target.handle);
  }
  add_event_callback(event_id::ENTER, target.handle, note, 'c', false);
  raise_event(event_id::ENTER, target.handle);
  EXPECT_EQ(inst.threads, 3);
  EXPECT_EQ(inst.last_argument, 5u);
  EXPECT_EQ(log, "c");
}

// ---- removal and addition from inside a delivery ----

// Each callback performs one action when it runs; the table gives the list,
// the action of every entry, and what each raise delivers.
enum action_kind { act_none, act_remove_self, act_remove_next, act_remove_prev, act_add_tail, act_raise_again };

struct step {
  char tag;
  action_kind action;
  bool once;
};

// Each expected string holds the tags of one outer raise, including those logged by a raise nested
// inside it.
struct delivery_case {
  const char* name;
  std::vector<step> steps;
  const char* first_raise;
  const char* second_raise;
};

// Global because a callback receives just one data word: it carries an index, and steps[i] and
// ids[i] must describe the same callback.
struct harness {
  uint32_t recipient = 0;
  std::vector<uint32_t> ids;
  std::vector<step> steps;
  int depth = 0;
} g_harness;

void act(event* e, uint32_t recipient, uint32_t data) {
  size_t i = data;
  // This reference dies if steps reallocates, so nothing may use s after the push_back in
  // act_add_tail; that case goes through steps[i] again instead.
  const step& s = g_harness.steps[i];
  EventRegistry::log += s.tag;
  switch (s.action) {
    case act_none:
      break;
    case act_remove_self:
      remove_event_callbacks(g_harness.ids[i], event_id::SWITCH_TOGGLE, recipient);
      break;
    case act_remove_next:
      // Needs a following entry, as act_remove_prev needs a preceding one; the table places these
      // actions accordingly.
      remove_event_callbacks(g_harness.ids[i + 1], event_id::SWITCH_TOGGLE, recipient);
      break;
    case act_remove_prev:
      remove_event_callbacks(g_harness.ids[i - 1], event_id::SWITCH_TOGGLE, recipient);
      break;
    case act_add_tail:
      // The step goes in before its callback is added, because the walk in progress reaches the
      // new callback and looks up its step by that index.
      g_harness.steps.push_back({'+', act_none, false});
      g_harness.ids.push_back(add_event_callback(event_id::SWITCH_TOGGLE, recipient, act,
                                                 static_cast<uint32_t>(g_harness.steps.size() - 1), false));
      g_harness.steps[i].action = act_none;  // only once
      break;
    case act_raise_again:
      // depth is never lowered within a case, so only the first run raises again; without the test
      // the recursion would not end.
      if (g_harness.depth++ == 0) raise_event(event_id::SWITCH_TOGGLE, recipient);
      break;
  }
  (void)e;
}

class EventDelivery : public EventRegistry, public ::testing::WithParamInterface<delivery_case> {};

TEST_P(EventDelivery, ListChangesDuringAWalk) {
  const delivery_case& c = GetParam();
  keld_base target;
  // Clears the ids, steps and depth left by the previous case.
  g_harness = harness{};
  g_harness.recipient = target.handle;
  g_harness.steps = c.steps;
  for (size_t i = 0; i < c.steps.size(); ++i)
    g_harness.ids.push_back(add_event_callback(event_id::SWITCH_TOGGLE, target.handle, act,
                                               static_cast<uint32_t>(i), c.steps[i].once));
  raise_event(event_id::SWITCH_TOGGLE, target.handle);
  EXPECT_EQ(log, c.first_raise);
  log.clear();
  raise_event(event_id::SWITCH_TOGGLE, target.handle);
  EXPECT_EQ(log, c.second_raise);
}

// In "nested", the outer a raises again: the inner walk runs a and b, and b marks c as removed.
// The outer walk then runs b and skips c, giving "aabb"; c's record is freed only when the outer
// walk ends. In "nested_once", a is marked before it runs, so the inner raise logs just b and the
// result is "abb". The case name becomes part of the test name, so it must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, EventDelivery,
    ::testing::Values(
        delivery_case{"self", {{'a', act_none, false}, {'b', act_remove_self, false}, {'c', act_none, false}}, "abc",
                      "ac"},
        delivery_case{"next", {{'a', act_remove_next, false}, {'b', act_none, false}, {'c', act_none, false}}, "ac",
                      "ac"},
        delivery_case{"prev", {{'a', act_none, false}, {'b', act_remove_prev, false}, {'c', act_none, false}}, "abc",
                      "bc"},
        delivery_case{"once_self", {{'a', act_remove_self, true}, {'b', act_none, false}}, "ab", "b"},
        delivery_case{"once_removes_next_once",
                      {{'a', act_remove_next, true}, {'b', act_none, true}, {'c', act_none, false}}, "ac", "c"},
        delivery_case{"append", {{'a', act_add_tail, false}, {'b', act_none, false}}, "ab+", "ab+"},
        // the inner walk removes a callback the outer walk has still to reach
        delivery_case{"nested",
                      {{'a', act_raise_again, false}, {'b', act_remove_next, false}, {'c', act_none, false}},
                      "aabb", "ab"},
        delivery_case{"nested_once", {{'a', act_raise_again, true}, {'b', act_none, false}}, "abb", "b"}),
    [](const ::testing::TestParamInfo<delivery_case>& info) { return std::string(info.param.name); });

}  // namespace
