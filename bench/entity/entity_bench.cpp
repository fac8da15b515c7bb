// Entity model hot paths: resolving a handle, raising an event to N
// callbacks, fetching an interface by type.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "entity/model/entity.h"
#include "entity/handles/entity_handle.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_names.h"
#include "entity/events/event_registry.h"

namespace {

// Times three entity operations: resolving a handle, raising an event to a varying number of
// callbacks and fetching an interface from a table. Each benchmark first builds a table_scope,
// which sets up the handle table and then the event registry and tears them down in reverse. As
// the scope is the first local, objects declared after it are destroyed while both still exist.
struct table_scope {
  table_scope() {
    entity_handle_table_init();
    event_registry_setup();
  }
  ~table_scope() {
    event_registry_shutdown();
    entity_handle_table_free();
  }
};

void BM_HandleResolve(benchmark::State& state) {
  table_scope scope;
  std::vector<std::unique_ptr<keld_base>> objects;
  for (int i = 0; i < 1024; ++i) objects.push_back(std::make_unique<keld_base>());
  std::vector<uint32_t> handles;
  for (auto& o : objects) handles.push_back(o->handle);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(entity_from_handle(handles[i]));
    // Wraps 1023 back to 0. The mask works because the object count, 1024, is a power of two, so
    // the two numbers must change together.
    i = (i + 1) & 1023;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HandleResolve);

// The data word carries the address of the caller's counter, which fits only where pointers are 32
// bits wide.
void count_call(event*, uint32_t, uint32_t data) { ++*reinterpret_cast<uint32_t*>(data); }

void BM_RaiseEvent(benchmark::State& state) {
  table_scope scope;
  keld_base target;
  uint32_t calls = 0;
  for (int64_t n = 0; n < state.range(0); ++n)
    add_event_callback(event_id::DAMAGED, target.handle, count_call, reinterpret_cast<uint32_t>(&calls), false);
  // a few other types and recipients, so lookups are not trivially first
  keld_base others[8];
  for (keld_base& o : others) {
    add_event_callback(event_id::HEALED, o.handle, count_call, reinterpret_cast<uint32_t>(&calls), false);
    add_event_callback(event_id::DAMAGED, o.handle, count_call, reinterpret_cast<uint32_t>(&calls), false);
  }
  for (auto _ : state) raise_event(event_id::DAMAGED, target.handle);
  benchmark::DoNotOptimize(calls);
  state.SetItemsProcessed(state.iterations());
}
// With Arg(0) the target has no callback of its own, so that run times a raise with nothing
// registered for it.
BENCHMARK(BM_RaiseEvent)->Arg(0)->Arg(1)->Arg(4)->Arg(16);

// Reports whatever type id it was built with, so one class can fill several entries of the table.
class bench_interface : public generic_interface {
 public:
  explicit bench_interface(uint32_t type) : type_id(type) {}
  const char* get_name() const override { return "bench"; }
  uint32_t get_type_id() const override { return type_id; }
  uint32_t get_owner_level() const override { return 1; }
  uint32_t get_size() const override { return sizeof(bench_interface); }
  uint32_t type_id;
};

void BM_InterfaceLookup(benchmark::State& state) {
  table_scope scope;
  entity e;
  e.interfaces = new entity_interface_table();
  for (uint32_t type : {0u, 1u, 3u, 10u, 20u, 22u}) interface_table_insert(e.interfaces, new bench_interface(type));
  for (auto _ : state) {
    if (interface_table_has_sound(&e)) benchmark::DoNotOptimize(interface_table_get(e.interfaces, interface_type_sound));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InterfaceLookup);

}  // namespace
