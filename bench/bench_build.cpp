// The declaration build on a large register. The working directory comes from the
// environment variable VAT7_BENCH_DIR (bench/run_all.sh makes one with make_register.sh).
// Throughput is the register's size per build.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/date.h"
#include "common/status.h"
#include "declaration/build.h"
#include "declaration/line_table.h"
#include "declaration/period_choice.h"
#include "declaration/register.h"

namespace {

std::filesystem::path BenchDir(benchmark::State& state) {
  const char* dir = std::getenv("VAT7_BENCH_DIR");
  if (!dir || !std::filesystem::exists(std::filesystem::path(dir) / "VAT.7QM")) {
    state.SkipWithError("VAT7_BENCH_DIR must name a directory that holds VAT.7QM");
    return {};
  }
  return dir;
}

// year and month as the lists show them (" 2016", " 09").
void BuildDeclarationBench(benchmark::State& state, const char* year, const char* month) {
  const std::filesystem::path dir = BenchDir(state);
  if (dir.empty()) return;
  const vat7::PeriodChoice selection{year, month, " 00", " 17", ""};
  const vat7::Date today{14, 12, 2016};
  for (auto _ : state) {
    vat7::LineTable table;
    vat7::MemoryStatus status;
    vat7::BuildDeclaration(dir, selection, today, table, status.status);
    benchmark::DoNotOptimize(table.Count());
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(std::filesystem::file_size(dir / "VAT.7QM")));
}

void ReadRegisterBench(benchmark::State& state, const char* year, const char* month) {
  const std::filesystem::path dir = BenchDir(state);
  if (dir.empty()) return;
  for (auto _ : state) {
    vat7::Amounts fields{};
    vat7::Amounts hRecords{};
    vat7::MemoryStatus status;
    vat7::ReadRegister(dir, year, month, fields, hRecords, status.status);
    benchmark::DoNotOptimize(fields.data());
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(std::filesystem::file_size(dir / "VAT.7QM")));
}

// A month with records, and one that the register does not hold (every line skipped).
BENCHMARK_CAPTURE(BuildDeclarationBench, month_with_records, " 2016", " 09")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BuildDeclarationBench, month_without_records, " 2030", " 01")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadRegisterBench, month_with_records, "2016", "09")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
