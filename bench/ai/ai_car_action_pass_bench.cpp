// One AI module pass (the frame pass) over 200 civilians, each with an
// action processor holding two queued actions (an untracked animation and
// an animation-signal listener, neither of which ends) and a car module
// whose search over 12 live vehicles runs (two vehicles a frame; a search
// that has ended, taking its car, is started again between passes, outside
// the timing). Against the same actors with bare modules of the same kinds
// (0 and 7) in the same run: modules that register for the same pass and
// want every frame but do nothing in it, so the ratio is the modules' own
// work over the pass's. Each on the job queue's three workers ("ruvade",
// "bare") and with jobs off ("inline", "bare" of the inline group); the
// modules also on one worker against jobs off ("one_worker" group).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "ai/actions/ai_action_processor.h"
#include "ai/actions/ai_anim_actions.h"
#include "ai/civilian/car/ai_car_inode.h"
#include "ai/civilian/car/ai_occupant_answers.h"
#include "ai/civilian/car/action_ai_vehicles.h"
#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/actor_core/info_node.h"
#include "ai/framework/actor_core/module_passes.h"
#include "ai/framework/ai_frame.h"
#include "ai/traffic/evil_car_list.h"
#include "ai/traffic/pool/traffic_pool.h"
#include "bench_ratio.h"
#include "core/base/process_flags.h"
#include "core/base/service_table.h"
#include "entity/actor/actor_services.h"
#include "entity/entity_image.h"
#include "entity/kinds/vehicle.h"
#include "entity_world_bench_scope.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/entities/conglomerate_image_writer.h"
#include "fixtures/crowd_kit/ai_trace_runner.h"
#include "fixtures/roads/seat_car_writer.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/occupant_interface.h"
#include "interfaces/vehicle/vehicle_traffic.h"
#include "resources/params/param_list.h"
#include "resources/params/param_values.h"

namespace {

constexpr uint32_t civilian_count = 200;
constexpr uint32_t car_count = 12;
constexpr float frame_time = 1.0f / 30.0f;

// A module of a given kind that stands in the frame pass and asks for every
// frame, and does nothing in it.
class bare_module : public info_node {
 public:
  explicit bare_module(uint32_t module_kind) { kind = module_kind; }
  bool registers_for_pass(uint32_t pass) const override { return pass == module_frame_pass; }
  bool wants_frame(uint32_t pass) const override { return pass == module_frame_pass; }
};

// An animation-signal action that counts the signals it is handed.
class signal_action : public on_anim_signal_ai_action {
 public:
  explicit signal_action(ai_core* owner) : on_anim_signal_ai_action(owner, string_hash()) {}
  void on_signal(float, event_callback_ref&) override { ++seen; }
  uint32_t seen = 0;
};

// The vehicle code's answers for the bench's cars: every car available,
// animated and standing still.
ai_world_services car_answers() {
  ai_world_services s = ai_world();
  s.available_to = [](vehicle*, bool, uint32_t, uint32_t) { return true; };
  s.has_animation = [](entity_base*) { return true; };
  s.velocity = [](entity_base*) { return vector3d(0.0f, 0.0f, 0.0f); };
  return s;
}

struct civilian {
  explicit civilian(uint32_t i) : body("civilian") {
    body.core->owner = &body;
    body.core->team = 3;
    body.core->flags |= ai_core_flags::civilian | ai_core_flags::region_exempt;
    body.flags |= entity_base::flag_visible;
    body.set_abs_position(vector3d(static_cast<float>(i % 20) * 3.0f, 0.0f, static_cast<float>(i / 20) * 3.0f));
    actions = static_cast<ai_action_processor_inode*>(body.core->add_inode(new ai_action_processor_inode()));
    car = static_cast<ai_car_inode*>(body.core->add_inode(new ai_car_inode()));
    car->reset();
    auto* anim = new play_anim_ai_action(body.core, string_hash());
    anim->set_anim(string_hash("Idle_Look"), 3, false);
    actions->add_action(nullptr, anim);
    actions->add_action(nullptr, new signal_action(body.core));
    bare_actions.set_owner(body.core);
    bare_car.set_owner(body.core);
  }
  // Which of the two sets stands in the pass.
  void use_modules(bool real) {
    info_node* in[2] = {actions, car};
    info_node* out[2] = {&bare_actions, &bare_car};
    if (!real) std::swap(in, out);
    for (info_node* m : out) m->unregister_frame_lists();
    for (info_node* m : in) m->register_frame_lists();
  }
  ai_test::ai_actor body;
  ai_action_processor_inode* actions;
  ai_car_inode* car;
  bare_module bare_actions{0};
  bare_module bare_car{ai_car_inode::module_kind};
};

struct scene {
  // The seats answer through the AI as in the game.
  scene() : answers(ai_world, car_answers()), seats(interfaces_game, ai_occupant_answers()) {
    install_actor_ai_services();
    g_live_vehicle_list.clear();
    evil_car_list_clear();
    action_ai_vehicles_clear();
    for (uint32_t i = 0; i < car_count; ++i) make_car(vector3d(static_cast<float>(i) * 5.0f, 0.0f, -8.0f));
    for (uint32_t i = 0; i < civilian_count; ++i) civilians.push_back(std::make_unique<civilian>(i));
    // The searches stand at every stage of their six frames.
    for (uint32_t i = 0; i < civilian_count; ++i) {
      civilians[i]->car->start_car_search();
      for (uint32_t step = 0; step < i % 6; ++step) civilians[i]->car->frame_advance(frame_time);
    }
    jobs = std::make_unique<ai_jobs_scope>(3);
  }
  ~scene() {
    jobs.reset();
    civilians.clear();
    g_live_vehicle_list.clear();
    evil_car_list_clear();
    action_ai_vehicles_clear();
    for (vehicle* v : cars) v->release_members();
    actor_ai.reset();
  }
  void make_car(const vector3d& at) {
    images.push_back(std::make_unique<fixture_buffer>(
        conglomerate_image_write(vehicle_image(seat_car_members(), vehicle_image_fields{}))));
    fixture_buffer& b = *images.back();
    entity_base* e = create_entity_from_image(0, &b[0], b.size(), nullptr, nullptr, 0);
    if (e == nullptr || !e->is_vehicle()) return;
    auto* v = static_cast<vehicle*>(e);
    cars.push_back(v);
    v->flags |= entity_base::flag_visible;
    v->set_abs_position(at);
    create_occupant_interface_on_demand(v);
    live_vehicle_list_add(v->handle);
  }
  void use_modules(bool real) {
    for (auto& c : civilians) c->use_modules(real);
  }
  // Searches that ended (and took their car) start again.
  void restart_searches() {
    for (auto& c : civilians)
      if (!c->car->search_running()) c->car->start_car_search();
  }

  scoped_install<ai_world_services> answers;
  scoped_install<interfaces_game_services> seats;
  std::vector<std::unique_ptr<fixture_buffer>> images;
  std::vector<vehicle*> cars;
  std::vector<std::unique_ptr<civilian>> civilians;
  std::unique_ptr<ai_jobs_scope> jobs;
};
scene* g_scene = nullptr;

void module_pass(benchmark::State& state, bool real, bool with_jobs, int32_t workers = 3) {
  scene& s = *g_scene;
  if (s.cars.size() != car_count) {
    state.SkipWithError("the bench's cars were not made");
    return;
  }
  if (workers != 3) {
    s.jobs.reset();
    s.jobs = std::make_unique<ai_jobs_scope>(workers);
  }
  s.use_modules(real);
  jobs_enabled = with_jobs;
  for (auto _ : state) {
    ai_module_pass(frame_time, module_frame_pass);
    state.PauseTiming();
    if (real) s.restart_searches();
    state.ResumeTiming();
  }
  jobs_enabled = true;
  if (workers != 3) {
    s.jobs.reset();
    s.jobs = std::make_unique<ai_jobs_scope>(3);
  }
  s.use_modules(true);
  const ai_car_counters counts = ai_car_counts();
  state.counters["searching"] = counts.searching;
  state.counters["cars taken"] = counts.cars_taken;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * civilian_count);
}

void modules_jobs(benchmark::State& state) { module_pass(state, true, true); }
void bare_jobs(benchmark::State& state) { module_pass(state, false, true); }
void modules_inline(benchmark::State& state) { module_pass(state, true, false); }
void bare_inline(benchmark::State& state) { module_pass(state, false, false); }
void modules_one_worker(benchmark::State& state) { module_pass(state, true, true, 1); }

BENCHMARK(modules_jobs)->Name("car_action_pass/ruvade")->UseRealTime();
BENCHMARK(bare_jobs)->Name("car_action_pass/bare")->UseRealTime();
BENCHMARK(modules_inline)->Name("car_action_pass/inline")->UseRealTime();
BENCHMARK(modules_inline)->Name("car_action_pass_inline/ruvade")->UseRealTime();
BENCHMARK(bare_inline)->Name("car_action_pass_inline/bare")->UseRealTime();
BENCHMARK(modules_one_worker)->Name("car_action_pass_one_worker/ruvade")->UseRealTime();
BENCHMARK(modules_inline)->Name("car_action_pass_one_worker/inline")->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The classes the cars' images and the modules name are bound before the
  // world fills the class registry.
  bind_param_mash_classes();
  bind_interface_mash_classes();
  bind_ai_core_mash_classes();
  bind_ai_car_mash_classes();
  return entity_world_bench_main(argc, argv, g_scene, {"bare", "inline"});
}
