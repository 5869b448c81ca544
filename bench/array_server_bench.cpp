// The in-memory table server at its row limit: appending, walking with every other row
// hidden, Seek of the last row and Sort.

#include <benchmark/benchmark.h>

#include "app/ep_array_server.h"
#include "platform/rt/switches.h"

namespace {

constexpr int kRows = 65535;

rt::ArrayRef structure() {
  return rt::makeArray({rt::makeArray({"FileName", "C", 32, 0}),
                        rt::makeArray({"ModDate", "D", 8, 0}),
                        rt::makeArray({"Size", "N", 12, 0})});
}

rt::ArrayRef filled() {
  rt::ArrayRef data = rt::makeArray();
  // 7919 shares no factor with 65535 (3, 5, 17 and 257), so i * 7919 % kRows visits each remainder
  // once. Every file name is distinct and they come in scattered order, while dates repeat every
  // 365 rows.
  for (int i = 0; i < kRows; ++i)
    data->push_back(rt::makeArray({"file" + std::to_string((i * 7919) % kRows) + ".zip",
                                   rt::Date::fromYmd(2024, 1, 1) + i % 365, i}));
  return data;
}

void BM_AppendArray(benchmark::State& state) {
  for (auto _ : state) {
    // Building the rows and the empty server stays outside the measured time, so only AppendArray
    // is timed.
    state.PauseTiming();
    rt::ArrayRef rows = filled();
    app::EPArrayServer server(structure(), rt::makeArray());
    state.ResumeTiming();
    server.AppendArray(rows);
    benchmark::DoNotOptimize(server.RecCount());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_AppendArray)->Unit(benchmark::kMillisecond);

void BM_WalkHalfHidden(benchmark::State& state) {
  // Hiding deleted rows is switched on for this run, and the previous setting is put back at the
  // end.
  const bool was = rt::SetDeleted(true);
  app::EPArrayServer server(structure(), filled());
  // Deleting the odd records 1, 3, ..., 65535 hides 32,768 rows, so each walk steps over 32,767
  // visible ones.
  for (int i = 1; i <= kRows; i += 2) {
    server.GoTo(i);
    server.Delete();
  }
  for (auto _ : state) {
    int seen = 0;
    for (server.GoTop(); !server.EoF(); server.Skip(1)) ++seen;
    benchmark::DoNotOptimize(seen);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  rt::SetDeleted(was);
}
BENCHMARK(BM_WalkHalfHidden)->Unit(benchmark::kMillisecond);

void BM_SeekLastRow(benchmark::State& state) {
  rt::ArrayRef data = filled();
  const rt::Value key = data->back().array()->at(0);
  app::EPArrayServer server(structure(), data);
  for (auto _ : state) benchmark::DoNotOptimize(server.Seek(key));
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_SeekLastRow)->Unit(benchmark::kMillisecond);

void BM_SortByName(benchmark::State& state) {
  for (auto _ : state) {
    // Each sort gets a freshly filled, unsorted server, built outside the timing.
    state.PauseTiming();
    app::EPArrayServer server(structure(), filled());
    state.ResumeTiming();
    server.Sort("FileName");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_SortByName)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
