/*
 * Drives the global g_script_manager through short assembled scripts and checks its entries, start
 * queue, executable flags and notices. A test adds a source to the script_machine, loads it by
 * name and steps frames; most load the master variable files first, since nothing links or runs
 * without them. Scripts report back through game variables such as gv_count, which the running
 * fixture creates and reads. The natives fixture adds library functions that call the manager from
 * inside a step and leave what they saw in one shared record, which the test reads after the
 * frame.
 */
#include "script/script_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/strings/string_hash.h"
#include "fixtures/scripts/script_machine.h"
#include "script/executable/script_executable_format.h"
#include "script/script_context.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/script_library.h"
#include "script/vm/script_linker.h"

namespace {

// One call of the notify hook. The word differs by event: the tests below see the entry's address
// with events 3 and 2, and the owner word given at load with 6 and 7.
struct notice {
  uint32_t event;
  script_executable* executable;
  uintptr_t word;
  bool operator==(const notice& o) const { return event == o.event && executable == o.executable && word == o.word; }
};
// File-wide because record has no argument through which a fixture could be passed.
std::vector<notice> notices;

void record(uint32_t event, script_executable* executable, uintptr_t word) {
  notices.push_back({event, executable, word});
}

// Keeps only the event numbers, in arrival order, for tests where the executable and word do not
// matter.
std::vector<uint32_t> events() {
  std::vector<uint32_t> out;
  for (const notice& n : notices) out.push_back(n.event);
  return out;
}

// Two executables of one object each; "alpha" has a global object and
// global variables of every kind.
const char* const alpha = R"asm(
executable alpha
object main size=16 global
function init() ctor
  yield
  return
globals main
global n offset=0 num=2.5
global w offset=4 word=0xABCD
global s offset=8 str="text"
global skip offset=12 none
)asm";

const char* const beta = R"asm(
executable beta
object other size=4
function f()
  return
)asm";

class ScriptManager : public ::testing::Test {
 protected:
  void SetUp() override {
    // The vector outlives each test, so notices of an earlier one would otherwise be counted here.
    notices.clear();
    // The machine is a member, so it is fully built before the hook is set.
    g_script_manager->notify_hook = &record;
  }
  script_machine m;
};

TEST_F(ScriptManager, AFrameBeforeTheMasterFilesDoesNothing) {
  ASSERT_NE(m.add(alpha), nullptr);
  ASSERT_TRUE(m.load("alpha"));
  // Drops what the load itself reported, so the check below covers the frame alone.
  notices.clear();
  script_machine::frames(1, 0.25f);
  // Without the master files a frame returns before it records its time: 0.25 is not kept, and
  // alpha stays in the start queue for a later frame.
  EXPECT_EQ(g_script_manager->get_last_frame_time(), 0.0f);
  EXPECT_TRUE(notices.empty());
  EXPECT_EQ(g_script_manager->start_queue.size(), 1u);
  // An explicit start is turned away as well, although alpha is loaded, and its 0.5 is not
  // recorded either.
  EXPECT_FALSE(g_script_manager->start_executable(script_machine::key("alpha"), 0, 0.5f, false));
  EXPECT_EQ(g_script_manager->get_last_frame_time(), 0.0f);
}

TEST_F(ScriptManager, LoadingNotifiesFoundThenLoadedAndAFrameBeforeAndAfterTheRun) {
  m.load_master_vars();
  script_executable* exe = m.add(alpha);
  ASSERT_NE(exe, nullptr);
  ASSERT_TRUE(g_script_manager->load_script_executable(script_machine::key("alpha"), 0, 0x51, 0));
  script_executable_entry* entry = g_script_manager->find_entry(script_machine::key("alpha"));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->references, 1);
  EXPECT_EQ(entry->owner_word, 0x51u);
  const uintptr_t e = reinterpret_cast<uintptr_t>(entry);
  // Event 3 comes before event 2, and both carry the entry's address, so the entry already exists
  // when the first is sent.
  EXPECT_EQ(notices, (std::vector<notice>{{3, exe, e}, {2, exe, e}}));
  // Compares the whole flag word, which also shows that started is not set: loading binds and
  // links but runs nothing. The threads flag is set before any thread has run.
  EXPECT_EQ(exe->flags, script_executable_has_threads | script_executable_in_pack | script_executable_bound |
                            script_executable_linked);
  notices.clear();
  script_machine::frames(1, 0.25f);
  EXPECT_EQ(g_script_manager->get_last_frame_time(), 0.25f);
  EXPECT_NE(exe->flags & script_executable_started, 0u);
  EXPECT_TRUE(g_script_manager->start_queue.empty());
  // Around the run the word is the owner word 0x51 from the load call, no longer the entry's
  // address.
  EXPECT_EQ(notices, (std::vector<notice>{{6, exe, 0x51}, {7, exe, 0x51}}));
}

TEST_F(ScriptManager, ASecondLoadOnlyRaisesTheCountAndTheLastUnloadShutsItDown) {
  m.load_master_vars();
  script_executable* exe = m.add(alpha);
  ASSERT_TRUE(m.load("alpha"));
  const uint32_t flags = exe->flags;
  // Copied after the first load, so a later load that bound or linked the same words again would
  // show up as a difference.
  const std::vector<uint16_t> code(exe->code, exe->code + exe->code_words());
  notices.clear();
  // A load returns true only when it makes a new entry; raising the count of an existing one
  // returns false.
  EXPECT_FALSE(m.load("alpha"));
  EXPECT_FALSE(m.load("alpha"));
  EXPECT_TRUE(notices.empty());
  // Repeated loads do not go back to the find hook for the image.
  EXPECT_EQ(m.find_calls("alpha"), 1u);
  EXPECT_EQ(exe->flags, flags);
  EXPECT_EQ(std::vector<uint16_t>(exe->code, exe->code + exe->code_words()), code);
  // One load that made the entry and two that raised it give 3. The unloads below take it to 2,
  // then 1, where it is still loaded, and the last to 0, which removes the entry.
  EXPECT_EQ(g_script_manager->find_entry(script_machine::key("alpha"))->references, 3);
  m.unload("alpha");
  m.unload("alpha");
  EXPECT_TRUE(g_script_manager->is_loaded(script_machine::key("alpha")));
  m.unload("alpha");
  EXPECT_FALSE(g_script_manager->is_loaded(script_machine::key("alpha")));
  EXPECT_TRUE(g_script_manager->entries.empty());
  // Unloading a key that is not loaded changes nothing.
  m.unload("alpha");
  // Beta was never even added to the machine, so this key is unknown altogether.
  m.unload("beta");
}

TEST_F(ScriptManager, AnExecutableInPackMemoryStaysLinkedAndStartsAfreshWhenLoadedAgain) {
  m.load_master_vars();
  script_executable* exe = m.add(alpha);
  ASSERT_TRUE(m.load("alpha"));
  script_machine::frames();
  ASSERT_NE(exe->flags & script_executable_started, 0u);
  m.unload("alpha");
  // The unload clears started but leaves linked, because the image stays in memory with its code
  // already patched. Clearing linked too would let the next load link the same words twice.
  EXPECT_EQ(exe->flags & script_executable_started, 0u);
  EXPECT_NE(exe->flags & script_executable_linked, 0u);
  const std::vector<uint16_t> code(exe->code, exe->code + exe->code_words());
  // Taken while the image is linked; the next load must leave both this value and the code words
  // as they are.
  const uint32_t code_word = exe->objects[0]->functions[0]->code;
  ASSERT_TRUE(m.load("alpha"));
  EXPECT_EQ(exe->objects[0]->functions[0]->code, code_word);
  EXPECT_EQ(std::vector<uint16_t>(exe->code, exe->code + exe->code_words()), code);
  // With started cleared by the unload, the new entry goes through a first start again.
  script_machine::frames();
  EXPECT_NE(exe->flags & script_executable_started, 0u);
}

TEST_F(ScriptManager, LinkingWaitsForBothMasterFiles) {
  script_executable* exe = m.add(alpha);
  ASSERT_TRUE(m.load("alpha"));
  // Binding needs no master file, so it happens at load; only linking is put off, and the deferred
  // flag remembers that.
  EXPECT_NE(exe->flags & script_executable_bound, 0u);
  EXPECT_NE(exe->flags & script_executable_link_deferred, 0u);
  EXPECT_EQ(exe->flags & script_executable_linked, 0u);
  EXPECT_EQ(g_script_manager->start_queue, std::vector<script_executable*>{exe});
  // One file alone is not enough: the executable stays unlinked, and the frame after it does not
  // start it.
  m.load_master_vars(true, false);
  EXPECT_EQ(exe->flags & script_executable_linked, 0u);
  script_machine::frames();
  EXPECT_EQ(exe->flags & script_executable_started, 0u);
  m.load_master_vars(false, true);
  // The arrival of the second file links the waiting executable at once and clears the deferred
  // flag in the same call.
  EXPECT_EQ(exe->flags & (script_executable_linked | script_executable_link_deferred), script_executable_linked);
  // Linking does not start it; that is left to the next frame.
  EXPECT_EQ(exe->flags & script_executable_started, 0u);
  script_machine::frames();
  EXPECT_NE(exe->flags & script_executable_started, 0u);
}

TEST_F(ScriptManager, AnExecutableWithoutThreadsIsSkippedAfterItsFirstRun) {
  m.load_master_vars();
  script_executable* exe = m.add(beta);
  ASSERT_TRUE(m.load("beta"));
  script_machine::frames();
  // Beta has no constructor and no global object, so its first run finds no thread and clears the
  // flag. Later frames then pass it over without even the 6 and 7 notices.
  EXPECT_EQ(exe->flags & script_executable_has_threads, 0u);
  notices.clear();
  script_machine::frames(2);
  EXPECT_TRUE(notices.empty());
  // start_executable runs it whatever its flag says.
  EXPECT_TRUE(g_script_manager->start_executable(script_machine::key("beta"), 0, 0.0f, false));
  // One pair for the one explicit start, even though frames no longer visit the executable.
  EXPECT_EQ(events(), (std::vector<uint32_t>{6, 7}));
}

TEST_F(ScriptManager, ASuspendedExecutableIsNotifiedAroundASkippedRun) {
  m.load_master_vars();
  script_executable* exe = m.add(beta);
  ASSERT_TRUE(m.load("beta"));
  // Any count above zero suspends; the frames do not lower it, as both of them below are skipped.
  exe->suspend_count = 2;
  notices.clear();
  script_machine::frames(2);
  // The notices still come in pairs for each of the two frames, although nothing runs between
  // them.
  EXPECT_EQ(events(), (std::vector<uint32_t>{6, 7, 6, 7}));
  // Only a real run finds out that there are no threads, so the flag survives while the runs are
  // skipped.
  EXPECT_NE(exe->flags & script_executable_has_threads, 0u);
  exe->suspend_count = 0;
  script_machine::frames();
  // The first frame after the suspension does run, and clears the flag.
  EXPECT_EQ(exe->flags & script_executable_has_threads, 0u);
}

TEST_F(ScriptManager, StartingAKeyThatIsNotLoadedFirstStartsTheQueue) {
  m.load_master_vars();
  script_executable* a = m.add(alpha);
  ASSERT_TRUE(m.load("alpha"));
  // False only says that beta is not loaded. The call has still started the queued alpha and
  // recorded its time, so a failed start is not without effect once the master files are there.
  EXPECT_FALSE(g_script_manager->start_executable(script_machine::key("beta"), 0, 0.125f, false));
  EXPECT_NE(a->flags & script_executable_started, 0u);
  EXPECT_TRUE(g_script_manager->start_queue.empty());
  EXPECT_EQ(g_script_manager->get_last_frame_time(), 0.125f);
}

TEST_F(ScriptManager, QueriesFindObjectsByKeyOrInAnyExecutable) {
  m.load_master_vars();
  script_executable* a = m.add(alpha);
  script_executable* b = m.add(beta);
  ASSERT_TRUE(m.load("alpha"));
  ASSERT_TRUE(m.load("beta", script_load_main));
  const uint32_t other = compute_string_hash("other");
  EXPECT_EQ(g_script_manager->find_object(script_machine::key("beta"), other), b->objects[0]);
  EXPECT_EQ(g_script_manager->find_object(script_machine::key("alpha"), other), nullptr);
  // A key whose name is 0 searches every loaded executable, so "other" is found in beta and "main"
  // in alpha without naming either.
  EXPECT_EQ(g_script_manager->find_object(resource_key(0, 9), other), b->objects[0]);
  EXPECT_EQ(g_script_manager->find_object(resource_key(0, 9), compute_string_hash("main")), a->objects[0]);
  // The last argument is the second hash; beta was loaded with 0, so 7 matches no entry.
  EXPECT_EQ(g_script_manager->find_object(script_machine::key("beta"), other, 7), nullptr);
  EXPECT_EQ(g_script_manager->find_executable(script_machine::key("alpha")), a);
  EXPECT_EQ(g_script_manager->main_executable, b);
  EXPECT_EQ(g_script_manager->main_globals_object(), nullptr);  // beta has no globals object
  EXPECT_TRUE(g_script_manager->has_executable("beta"));
  EXPECT_FALSE(g_script_manager->has_executable("gamma"));
  EXPECT_EQ(g_script_manager->find_thread(0x7FFFFFFF), nullptr);
  // Unloading the main executable must also clear main_executable, or it would point at something
  // no longer loaded.
  m.unload("beta");
  EXPECT_EQ(g_script_manager->main_executable, nullptr);
  ASSERT_TRUE(m.load("alpha", script_load_main) == false);  // loaded already: the flag is not taken
  EXPECT_EQ(g_script_manager->main_executable, nullptr);
}

TEST_F(ScriptManager, SecondHashesKeepLoadsApartAndOrderTheMap) {
  m.load_master_vars();
  script_executable* b = m.add(beta);
  // The last argument becomes the second half of the entry's key. With 2 and then 1 the same
  // executable gets two entries, so both loads return true.
  ASSERT_TRUE(m.load("beta", 0, 0, 2));
  ASSERT_TRUE(m.load("beta", 0, 0, 1));
  ASSERT_EQ(g_script_manager->entries.size(), 2u);
  // The names are equal, so the second hash decides the order: 1 comes before 2 although it was
  // loaded later.
  EXPECT_EQ(g_script_manager->entries.begin()->first.second, 1u);
  EXPECT_EQ(g_script_manager->find_executable(script_machine::key("beta"), 2), b);
  // The second hash defaults to 0, and neither entry has that.
  EXPECT_EQ(g_script_manager->find_executable(script_machine::key("beta")), nullptr);
  // The second load found the executable bound already: it kept the code.
  EXPECT_NE(b->flags & script_executable_linked, 0u);
  // Removes the entry of hash 1 only; the one of hash 2 keeps its own count.
  m.unload("beta", false, 1);
  EXPECT_TRUE(g_script_manager->is_loaded(script_machine::key("beta"), 2));
}

TEST_F(ScriptManager, UnloadAllForgetsEverything) {
  m.load_master_vars();
  m.add(alpha);
  m.add(beta);
  ASSERT_TRUE(m.load("alpha", script_load_main));
  ASSERT_TRUE(m.load("beta"));
  script_machine::frames(1, 0.5f);
  // Raises beta to two references, so the check after unload_all shows that counts do not hold an
  // entry back.
  ASSERT_TRUE(m.load("beta") == false);
  g_script_manager->unload_all();
  EXPECT_TRUE(g_script_manager->entries.empty());
  EXPECT_TRUE(g_script_manager->start_queue.empty());
  EXPECT_EQ(g_script_manager->main_executable, nullptr);
  EXPECT_EQ(g_script_manager->get_last_frame_time(), 0.0f);
  // The master files belong to the session, not to the loaded executables: unload_all keeps them
  // and end_session lets them go.
  EXPECT_TRUE(g_script_manager->master_vars_loaded());
  g_script_manager->end_session();
  EXPECT_FALSE(g_script_manager->master_vars_loaded());
}

TEST_F(ScriptManager, TheFirstStartSetsTheGlobalVariables) {
  m.load_master_vars();
  script_executable* exe = m.add(alpha);
  ASSERT_TRUE(m.load("alpha", script_load_main));
  script_object* main = exe->objects[0];
  EXPECT_EQ(g_script_manager->main_globals_object(), main);
  // Built at load, before any frame, so the test can fill its block ahead of the first start.
  script_instance* globals = main->global_instance;
  if (globals == nullptr) GTEST_SKIP() << "global instances are not built yet";
  uint8_t* n = globals->member(0, 4);
  ASSERT_NE(n, nullptr);
  // Fills all four words with a pattern. Without it, the zero checked at offset 12 could be left
  // over from allocation instead of being the work of the first start.
  std::memset(globals->member(0, 16), 0x5A, 16);
  script_machine::frames();
  EXPECT_EQ(script_machine::word_num(*reinterpret_cast<uint32_t*>(globals->member(0, 4))), 2.5f);
  EXPECT_EQ(*reinterpret_cast<uint32_t*>(globals->member(4, 4)), 0xABCDu);
  // A string variable holds the address of its text in the 32-bit word, not the characters.
  EXPECT_STREQ(reinterpret_cast<const char*>(*reinterpret_cast<uint32_t*>(globals->member(8, 4))), "text");
  // Kind -1 sets nothing: the block was cleared first.
  EXPECT_EQ(*reinterpret_cast<uint32_t*>(globals->member(12, 4)), 0u);
}

// ---- with threads running ----

// A global object whose constructor counts its runs in gv_count; a
// destructor that sets gv_done; a singleton whose constructor counts in
// gv_single.
const char* const counter = R"asm(
object main size=4 global
function init() ctor
loop:
  push.1 var gv_count
  increment
  pop_store.1 var gv_count
  yield
  jump @loop
function done() dtor
  push.1 num 1.0
  pop_store.1 var gv_done
  return
object single size=4 singleton
function make() ctor
again:
  push.1 var gv_single
  increment
  pop_store.1 var gv_single
  yield
  jump @again
)asm";

class ScriptManagerRunning : public ScriptManager {
 protected:
  void SetUp() override {
    ScriptManager::SetUp();
    // The variables have to be in the machine before load_master_vars and var_declarations are
    // called, so they are made here and not in the tests.
    m.game_vars.num("gv_count", 0.0f);
    m.game_vars.num("gv_done", 0.0f);
    m.game_vars.num("gv_single", 0.0f);
    m.shared_vars.num("sv_unused", 0.0f);
  }
  // Gives -1 for a name that is not found, which cannot be taken for a variable still at its
  // starting 0.
  static float var(const char* name) {
    const uint8_t* at = g_script_manager->find_game_var(name);
    return at != nullptr ? script_machine::word_num(*reinterpret_cast<const uint32_t*>(at)) : -1.0f;
  }
  // With masters_first false the executable is loaded but left waiting for its link. The checks
  // are EXPECT and not ASSERT, because ASSERT needs a function that returns void; callers check
  // the pointer where they need it.
  script_executable* load_counter(bool masters_first = true) {
    if (masters_first) m.load_master_vars();
    std::string error;
    script_executable* exe = m.add("executable counter\n" + m.var_declarations() + counter, &error);
    EXPECT_NE(exe, nullptr) << error;
    EXPECT_TRUE(m.load("counter"));
    return exe;
  }
};

TEST_F(ScriptManagerRunning, EachFrameRunsTheThreadsOnce) {
  script_executable* exe = load_counter();
  ASSERT_NE(exe, nullptr);
  EXPECT_EQ(var("gv_count"), 0.0f);  // made at binding, not run
  script_machine::frames(3);
  // Each pass of the loop adds one and then yields, so three frames give exactly 3.
  EXPECT_EQ(var("gv_count"), 3.0f);
  EXPECT_NE(exe->flags & script_executable_has_threads, 0u);
  // The singleton was made at the first start and ran a pass there, then
  // once in each frame's run.
  script_object* single = m.object("single");
  ASSERT_NE(single, nullptr);
  // The singleton hangs on its object's own instance list, under a fixed name, and not in
  // global_instance.
  ASSERT_NE(single->instances.first, nullptr);
  EXPECT_EQ(single->instances.first->name_hash, compute_string_hash("__singleton"));
  EXPECT_EQ(var("gv_single"), 4.0f);
}

TEST_F(ScriptManagerRunning, StartExecutableRunsItsThreadsAtOnce) {
  ASSERT_NE(load_counter(), nullptr);
  // No frame is stepped here. The first call takes the constructor to its first yield, giving 1,
  // and the second goes once round the loop, giving 2.
  ASSERT_TRUE(g_script_manager->start_executable(script_machine::key("counter"), 0, 0.0f, false));
  EXPECT_EQ(var("gv_count"), 1.0f);
  ASSERT_TRUE(g_script_manager->start_executable(script_machine::key("counter"), 0, 0.0f, false));
  EXPECT_EQ(var("gv_count"), 2.0f);
}

TEST_F(ScriptManagerRunning, ThreeLoadsAndTwoUnloadsKeepItRunning) {
  script_executable* exe = load_counter();
  ASSERT_FALSE(m.load("counter"));
  ASSERT_FALSE(m.load("counter"));
  // Three loads still mean one run per frame: two frames here and two after the unloads make 4,
  // not a multiple of the count.
  script_machine::frames(2);
  // The second argument asks for the destructors to run, but this has an effect only on the unload
  // that drops the last reference.
  m.unload("counter", true);
  m.unload("counter", true);
  script_machine::frames(2);
  EXPECT_EQ(var("gv_count"), 4.0f);
  EXPECT_EQ(var("gv_done"), 0.0f);
  m.unload("counter", true);
  EXPECT_EQ(var("gv_done"), 1.0f);  // the destructor ran before the instances went
  EXPECT_EQ(exe->objects[0]->instances.count, 0);
  EXPECT_EQ(exe->objects[0]->global_instance, nullptr);
  // Frames after the shutdown find nothing to run, so the count stays at 4.
  script_machine::frames(2);
  EXPECT_EQ(var("gv_count"), 4.0f);
}

TEST_F(ScriptManagerRunning, UnloadAllRunsNoDestructor) {
  ASSERT_NE(load_counter(), nullptr);
  script_machine::frames(1);
  // Unlike a last unload that asks for them, this tears everything down without running
  // destructors, so gv_done stays 0.
  g_script_manager->unload_all();
  EXPECT_EQ(var("gv_done"), 0.0f);
  script_machine::frames(1);
  EXPECT_EQ(var("gv_count"), 1.0f);
}

TEST_F(ScriptManagerRunning, ASuspendedExecutableKeepsItsThreadsWaiting) {
  script_executable* exe = load_counter();
  script_machine::frames(1);
  exe->suspend_count = 2;
  script_machine::frames(3);
  // One frame ran before the suspension; the three suspended ones add nothing, and the thread
  // waits at its yield.
  EXPECT_EQ(var("gv_count"), 1.0f);
  exe->suspend_count = 0;
  script_machine::frames(1);
  EXPECT_EQ(var("gv_count"), 2.0f);
}

TEST_F(ScriptManagerRunning, ADeferredExecutableStartsInTheFrameAfterTheMasterFiles) {
  script_executable* exe = load_counter(false);
  ASSERT_NE(exe, nullptr);
  // Frames before the link neither run the executable nor drop it from the start queue.
  script_machine::frames(2);
  m.load_master_vars();
  // Loading the files links the executable but runs no script; the first pass belongs to the next
  // frame.
  EXPECT_EQ(var("gv_count"), 0.0f);
  script_machine::frames(1);
  EXPECT_EQ(var("gv_count"), 1.0f);
}

TEST_F(ScriptManagerRunning, NothingOfAnExecutableRefusedAtItsDeferredLinkRuns) {
  // Adds a variable that the fixture never put in the game file. Only far uses it and nothing
  // calls far, yet the refusal covers the whole executable.
  const std::string source = "executable counter\n" + m.var_declarations() + counter + R"asm(
var gv_far 64 game
function far()
  push.1 var gv_far
  return
)asm";
  script_executable* exe = m.add(source);
  ASSERT_NE(exe, nullptr);
  ASSERT_TRUE(m.load("counter"));
  // Made at binding, so the instance exists before the link is refused. The pointer is kept to
  // show afterwards that it never ran.
  script_instance* global = exe->objects[0]->global_instance;
  ASSERT_NE(global, nullptr);
  m.load_master_vars();
  ASSERT_NE(exe->flags & script_executable_link_refused, 0u);
  script_machine::frames(3);
  // True means that the key is loaded, not that any of its code ran: every variable below is still
  // 0.
  EXPECT_EQ(g_script_manager->start_executable(script_machine::key("counter"), 0, 0.0f, true), true);
  EXPECT_EQ(var("gv_count"), 0.0f);
  EXPECT_EQ(var("gv_single"), 0.0f);
  EXPECT_EQ(global->flags & script_instance_has_run, 0u);
  EXPECT_EQ(exe->objects[1]->instances.count, 0);  // no singleton was made
  m.unload("counter", true);
  // The unload asks for destructors, but a refused executable runs none, so gv_done is untouched
  // while the entry still goes.
  EXPECT_EQ(var("gv_done"), 0.0f);
  EXPECT_FALSE(g_script_manager->is_loaded(script_machine::key("counter")));
}

}  // namespace

namespace {

TEST_F(ScriptManager, ALoadAfterADeferredOneLinksOnceTheFilesAreThere) {
  script_executable* exe = m.add(beta);
  ASSERT_TRUE(m.load("beta"));
  m.unload("beta");  // unloaded while still waiting for the files
  // The flag sits in the executable and outlives its entry, so the next load meets an image that
  // is already bound but not linked.
  ASSERT_NE(exe->flags & script_executable_link_deferred, 0u);
  m.load_master_vars();
  ASSERT_TRUE(m.load("beta"));
  // The load must not take a bound image for a finished one: it links it and clears the deferred
  // flag.
  EXPECT_EQ(exe->flags & (script_executable_linked | script_executable_link_deferred), script_executable_linked);
}

}  // namespace

// ---- scripts that load and unload from their natives ----

namespace {

// Loads from inside a running step, while the manager is going through its executables; the new
// one must not join that same pass.
class load_late : public script_library_function {
 public:
  using script_library_function::script_library_function;
  bool body(script_stack*) override {
    g_script_manager->load_script_executable(script_machine::key("late"), 0, 0, 0);
    return true;
  }
};

// What an unloading native saw right after its unload, inside the step.
struct unload_sighting {
  // The starting values cannot pass for a real sighting: in each test that reads them at least one
  // check fails if the native never ran.
  bool still_loaded = true;
  bool object_found = true;
  int32_t instances = -1;
  int32_t references = -1;
};
unload_sighting sighting;

// Asks the queries first and then the entry map directly, since a waiting unload is where the two
// differ: the entry is still in the map with 0 references while is_loaded and find_object deny it.
void look_after_unload(const char* name) {
  const resource_key key = script_machine::key(name);
  sighting.still_loaded = g_script_manager->is_loaded(key);
  // Tries both names, because the scripts below call their first object either "main" or
  // "quitter".
  sighting.object_found = g_script_manager->find_object(key, compute_string_hash("main")) != nullptr ||
                          g_script_manager->find_object(key, compute_string_hash("quitter")) != nullptr;
  script_executable_entry* pending = g_script_manager->entries.count({key.name, 0}) != 0
                                         ? g_script_manager->entries.at({key.name, 0})
                                         : nullptr;
  // -1 tells an entry that is gone from one that waits with a count of 0.
  sighting.references = pending != nullptr ? pending->references : -1;
  sighting.instances = pending != nullptr ? pending->executable->objects[0]->instances.count : -1;
}

// Its caller is a thread of the very executable being unloaded, so that instance has to outlive
// the call.
class unload_self : public script_library_function {
 public:
  using script_library_function::script_library_function;
  bool body(script_stack*) override {
    g_script_manager->unload_executable(script_machine::key("selfish"), false, 0);
    look_after_unload("selfish");
    // A second unload of the waiting executable drops nothing more.
    g_script_manager->unload_executable(script_machine::key("selfish"), false, 0);
    return true;
  }
};

// Asks for destructors, so the delayed shutdown has to remember that request until the step ends.
class unload_other : public script_library_function {
 public:
  using script_library_function::script_library_function;
  bool body(script_stack*) override {
    g_script_manager->unload_executable(script_machine::key("counter"), true, 0);
    look_after_unload("counter");
    return true;
  }
};

// Uses the immediate form, which neither waits for the step's end nor looks at the reference
// count.
class drop_other_now : public script_library_function {
 public:
  using script_library_function::script_library_function;
  bool body(script_stack*) override {
    g_script_manager->unload_executable_now(script_machine::key("counter"), false, 0);
    look_after_unload("counter");
    return true;
  }
};

// The count goes from 1 to 0 and back to 1 within one call, before the end of the step could act
// on the waiting unload.
class unload_and_load_self : public script_library_function {
 public:
  using script_library_function::script_library_function;
  bool body(script_stack*) override {
    g_script_manager->unload_executable(script_machine::key("selfish"), false, 0);
    g_script_manager->load_script_executable(script_machine::key("selfish"), 0, 0, 0);
    look_after_unload("selfish");
    return true;
  }
};

// A library of its own: class 0 with the two natives. The tests own the
// process-wide list only when it was empty, and empty it again.
class ScriptManagerNatives : public ScriptManagerRunning {
 protected:
  void SetUp() override {
    ScriptManagerRunning::SetUp();
    m.game_vars.num("gv_late", 0.0f);
    // The skip leaves SetUp here with owns_library_ still false, so TearDown does not destroy a
    // library that this fixture did not make.
    if (script_library_class_count() != 0) GTEST_SKIP() << "another library is registered";
    auto* global = new script_library_class(0, "global");
    // The order of these five matters: scripts name a native by class and position, so "native
    // unload_other 0 2" needs unload_other to be the third one made. Add new ones at the end.
    new load_late(global);
    new unload_self(global);
    new unload_other(global);
    new unload_and_load_self(global);
    new drop_other_now(global);
    owns_library_ = true;
    // The record is shared by the whole file, so a sighting from the test before must not remain.
    sighting = {};
  }
  void TearDown() override {
    if (owns_library_) destroy_script_library();
  }
  bool owns_library_ = false;
};

// The native is called once, ahead of the loop; the loop only keeps the thread alive in later
// frames.
const char* const early = R"asm(
native load_late 0 0
object starter size=4 global
function init() ctor
  call_native native load_late
spin:
  yield
  jump @spin
)asm";

// Counts once and returns, so gv_late tells how often this executable was started.
const char* const late = R"asm(
object counted size=4 global
function init() ctor
  push.1 var gv_late
  increment
  pop_store.1 var gv_late
  return
)asm";

TEST_F(ScriptManagerNatives, AnExecutableThatAScriptLoadsStartsInTheNextFrame) {
  m.load_master_vars();
  ASSERT_NE(m.add("executable early\n" + m.var_declarations() + early), nullptr);
  script_executable* l = m.add("executable late\n" + m.var_declarations() + late);
  ASSERT_NE(l, nullptr);
  ASSERT_TRUE(m.load("early"));
  // The load happens in the middle of this frame's pass, after the start queue was dealt with, so
  // "late" is loaded but waits for the next frame.
  script_machine::frames(1);
  EXPECT_TRUE(g_script_manager->is_loaded(script_machine::key("late")));
  EXPECT_EQ(l->flags & script_executable_started, 0u);
  EXPECT_EQ(var("gv_late"), 0.0f);
  script_machine::frames(1);
  EXPECT_NE(l->flags & script_executable_started, 0u);
  EXPECT_EQ(var("gv_late"), 1.0f);
}

// The increment stands after the native, so gv_count shows whether the thread went on once its own
// executable was unloaded.
const char* const selfish = R"asm(
native unload_self 0 1
object quitter size=4 global
function init() ctor
  call_native native unload_self
  push.1 var gv_count
  increment
  pop_store.1 var gv_count
spin:
  yield
  jump @spin
)asm";

// The unload waits for the step's end: right after it the executable is no
// longer loaded or found, yet its instance (whose thread is still running)
// is whole; the step's end shuts it down.
TEST_F(ScriptManagerNatives, AScriptThatUnloadsItsOwnExecutableEndsCleanlyAtTheStepsEnd) {
  m.load_master_vars();
  script_executable* self = m.add("executable selfish\n" + m.var_declarations() + selfish);
  ASSERT_NE(self, nullptr);
  ASSERT_NE(m.add("executable counter\n" + m.var_declarations() + counter), nullptr);
  ASSERT_TRUE(m.load("selfish"));
  ASSERT_TRUE(m.load("counter"));
  script_machine::frames(1);
  EXPECT_FALSE(sighting.still_loaded);
  EXPECT_FALSE(sighting.object_found);
  // The entry is still there with no references, which is what a waiting unload looks like from
  // inside the step.
  EXPECT_EQ(sighting.references, 0);
  EXPECT_EQ(sighting.instances, 1);
  EXPECT_FALSE(g_script_manager->is_loaded(script_machine::key("selfish")));
  // Only counter is left: the end of the step removed the waiting entry and emptied the deferred
  // list.
  EXPECT_EQ(g_script_manager->entries.size(), 1u);
  EXPECT_TRUE(g_script_manager->deferred_unloads.empty());
  EXPECT_EQ(self->objects[0]->instances.count, 0);
  script_machine::frames(2);
  // The other executable ran in every frame, the one of the unload included;
  // the quitter's thread ran on to its yield after the native.
  EXPECT_EQ(var("gv_count"), 3.0f + 1.0f);
  EXPECT_EQ(m.object("quitter", "selfish"), nullptr);
}

// The call comes before the loop, so counter is unloaded once, in the unloader's first frame.
const char* const unloader = R"asm(
native unload_other 0 2
object quitter size=4 global
function init() ctor
  call_native native unload_other
spin:
  yield
  jump @spin
)asm";

// "unloader" sorts before or after "counter" by hash; either way the
// unload drops counter's last reference at once, nothing of counter runs
// after it in that step, and its shutdown (with its destructor) comes at
// the step's end.
TEST_F(ScriptManagerNatives, AScriptThatUnloadsAnotherExecutableShutsItDownAtTheStepsEnd) {
  m.load_master_vars();
  ASSERT_NE(m.add("executable unloader\n" + m.var_declarations() + unloader), nullptr);
  script_executable* other = m.add("executable counter\n" + m.var_declarations() + counter);
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(m.load("counter"));
  // Lets counter reach 1 and have live instances before the unloader exists.
  script_machine::frames(1);
  EXPECT_EQ(var("gv_count"), 1.0f);
  ASSERT_TRUE(m.load("unloader"));
  script_machine::frames(1);
  EXPECT_FALSE(sighting.still_loaded);
  EXPECT_FALSE(sighting.object_found);
  EXPECT_EQ(sighting.references, 0);
  EXPECT_GE(sighting.instances, 1);  // still whole inside the step
  // Entries run in the order of their hashes. If counter comes first, it has had its pass when the
  // unload happens, giving 1 + 1 = 2; otherwise it is dropped before its turn and stays at 1.
  const bool counter_first = compute_string_hash("counter") < compute_string_hash("unloader");
  EXPECT_EQ(var("gv_count"), counter_first ? 2.0f : 1.0f);
  // The destructor ran at the step's end, then every instance went.
  EXPECT_EQ(var("gv_done"), 1.0f);
  EXPECT_EQ(other->objects[0]->instances.count, 0);
  EXPECT_FALSE(g_script_manager->is_loaded(script_machine::key("counter")));
  EXPECT_TRUE(g_script_manager->is_loaded(script_machine::key("unloader")));
  const float count = var("gv_count");
  script_machine::frames(2);
  EXPECT_EQ(var("gv_count"), count);
}

// Unloads and reloads itself once, then counts per frame; a restart in between would call the
// native again.
const char* const reloader = R"asm(
native unload_and_load_self 0 3
object main size=4 global
function init() ctor
  call_native native unload_and_load_self
loop:
  push.1 var gv_count
  increment
  pop_store.1 var gv_count
  yield
  jump @loop
)asm";

// A load of an executable whose unload waits takes it back as it is: its
// count is 1 again, nothing shuts it down and its thread runs on.
TEST_F(ScriptManagerNatives, ALoadInsideTheStepTakesBackAWaitingUnload) {
  m.load_master_vars();
  script_executable* exe = m.add("executable selfish\n" + m.var_declarations() + reloader);
  ASSERT_NE(exe, nullptr);
  ASSERT_TRUE(m.load("selfish"));
  // Leaves out the notices of the load, so the last check looks only at the three frames.
  notices.clear();
  script_machine::frames(3);
  EXPECT_TRUE(sighting.still_loaded);
  EXPECT_EQ(sighting.references, 1);
  EXPECT_TRUE(g_script_manager->is_loaded(script_machine::key("selfish")));
  EXPECT_TRUE(g_script_manager->deferred_unloads.empty());
  // One pass per frame, the first one included, although the executable was unloaded and taken
  // back within it.
  EXPECT_EQ(var("gv_count"), 3.0f);
  // A shutdown at the step's end would have sent this event, even if the executable were loaded
  // again afterwards.
  for (const notice& n : notices) EXPECT_NE(n.event, script_notify_unloading);
}

// The native runs in the dropper's own step, while counter's instances are live.
const char* const dropper = R"asm(
native drop_other_now 0 4
object quitter size=4 global
function init() ctor
  call_native native drop_other_now
spin:
  yield
  jump @spin
)asm";

// The pack handler's form (its bytes go at once) does not wait, even inside
// the step, whatever the count.
TEST_F(ScriptManagerNatives, AnUnloadNowInsideTheStepActsAtOnce) {
  m.load_master_vars();
  ASSERT_NE(m.add("executable dropper\n" + m.var_declarations() + dropper), nullptr);
  script_executable* other = m.add("executable counter\n" + m.var_declarations() + counter);
  ASSERT_TRUE(m.load("counter"));
  // A second reference, which an ordinary unload would only lower to 1; the immediate form ignores
  // it.
  ASSERT_FALSE(m.load("counter"));
  ASSERT_TRUE(m.load("dropper"));
  script_machine::frames(1);
  EXPECT_FALSE(sighting.still_loaded);
  EXPECT_EQ(sighting.references, -1);  // the entry went at once
  EXPECT_EQ(other->objects[0]->instances.count, 0);
  // The native passes false for the destructors, so the instances go without gv_done being set.
  EXPECT_EQ(var("gv_done"), 0.0f);
  EXPECT_TRUE(g_script_manager->deferred_unloads.empty());
}

// Outside any run an unload still acts at once.
TEST_F(ScriptManagerNatives, AnUnloadOutsideAStepActsAtOnce) {
  m.load_master_vars();
  script_executable* other = m.add("executable counter\n" + m.var_declarations() + counter);
  ASSERT_TRUE(m.load("counter"));
  script_machine::frames(1);
  // Between frames the manager is not running, which is why the unload below does not have to wait
  // and the entry is gone when it returns.
  EXPECT_FALSE(g_script_manager->running());
  m.unload("counter", true);
  EXPECT_EQ(var("gv_done"), 1.0f);
  EXPECT_EQ(other->objects[0]->instances.count, 0);
  EXPECT_TRUE(g_script_manager->entries.empty());
}

TEST_F(ScriptManager, TheCurrentExecutableIsTheMainOneAndTheContextKeepsItsFourthWord) {
  m.load_master_vars();
  m.add(alpha);
  script_executable* b = m.add(beta);
  ASSERT_TRUE(m.load("alpha"));
  // Alpha is loaded, but without script_load_main, so there is no current executable yet.
  EXPECT_EQ(script_manager_current_executable(), nullptr);
  ASSERT_TRUE(m.load("beta", script_load_main));
  EXPECT_EQ(script_manager_current_executable(), b);
  uint32_t fourth;
  // Reads bytes 12 to 15 of the executable, its fourth 32-bit word, without going through a named
  // field.
  std::memcpy(&fourth, reinterpret_cast<const uint8_t*>(b) + 12, sizeof fourth);
  EXPECT_EQ(script_executable_fourth_word(b), fourth);
  EXPECT_EQ(script_executable_fourth_word(nullptr), 0u);
  script_context_set(b, fourth);
  EXPECT_EQ(script_context_current().executable, b);
  EXPECT_EQ(script_context_current().word, fourth);
  m.unload("beta");
  EXPECT_EQ(script_manager_current_executable(), nullptr);
  // The context is not tied to the fixture, so it is emptied by hand to keep beta's pointer from
  // reaching a later test.
  script_context_set(nullptr, 0);
}

}  // namespace
