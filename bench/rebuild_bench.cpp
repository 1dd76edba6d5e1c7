// The rebuild without drawing, as it runs after every pick in the window: the
// declaration build, the XML file and its check against the tax authority's schema, on
// the demo working directory and on one whose register is twenty times as long. A frame
// of the screen lasts 16.7 ms; the rebuild should stay well inside one.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "common/status.h"
#include "declaration/build.h"
#include "declaration/line_table.h"
#include "declaration/period_choice.h"
#include "export/schema_check.h"
#include "export/xml_writer.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = VAT7_SOURCE_DIR;

// A history that keeps nothing, so that millions of rebuilds do not grow memory.
class CountingHistory : public vat7::HistoryList {
 public:
  void Append(const std::string&) override { ++count_; }
  int Count() const override { return count_; }
  void SetCurrent(int) override {}

 private:
  int count_ = 0;
};

// A copy of the demo working directory, its register repeated `registerCopies` times.
class WorkDir {
 public:
  explicit WorkDir(int registerCopies) {
    std::random_device random;
    path_ = fs::temp_directory_path() / ("vat7-bench-" + std::to_string(random()));
    fs::create_directories(path_);
    for (const auto& entry : fs::directory_iterator(kSource / "examples" / "demo"))
      fs::copy_file(entry.path(), path_ / entry.path().filename());
    std::ifstream in(path_ / "VAT.7QM", std::ios::binary);
    const std::string one((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::ofstream out(path_ / "VAT.7QM", std::ios::binary | std::ios::trunc);
    for (int i = 0; i < registerCopies; ++i) out << one;
  }
  ~WorkDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

vat7::PeriodChoice Demo17() {
  vat7::PeriodChoice s;
  s.year = " 2016";
  s.month = " 09";
  s.correction = " 00";
  s.version = " 17";
  return s;
}

enum Steps { kBuild = 1, kBuildAndXml = 2, kBuildXmlAndCheck = 3 };

void Rebuild(benchmark::State& state) {
  const Steps steps = static_cast<Steps>(state.range(0));
  WorkDir dir(static_cast<int>(state.range(1)));
  vat7::MemoryPanel panel;
  CountingHistory history;
  vat7::Status status(panel, history);
  vat7::DeclarationSchema schema(kSource / "schemas");  // read once for the run
  if (!schema.Load()) {
    state.SkipWithError("schema not readable");
    return;
  }
  const vat7::PeriodChoice selection = Demo17();
  const vat7::Date today{14, 10, 2016};
  vat7::LineTable table;
  for (auto _ : state) {
    vat7::BuildDeclaration(dir.path(), selection, today, table, status);
    if (steps >= kBuildAndXml) vat7::WriteXmlDeclaration(dir.path(), selection, table, status);
    if (steps >= kBuildXmlAndCheck) vat7::CheckXmlDeclaration(schema, dir.path(), selection, status);
  }
  if (panel.Background() == vat7::kYellow)
    state.SkipWithError("the demo declaration does not match the schema");
}
BENCHMARK(Rebuild)
    ->ArgNames({"steps", "register_copies"})
    ->Args({kBuild, 1})
    ->Args({kBuildAndXml, 1})
    ->Args({kBuildXmlAndCheck, 1})
    ->Args({kBuild, 20})
    ->Args({kBuildXmlAndCheck, 20})
    ->Unit(benchmark::kMicrosecond);

// The check alone, on a file already written.
void CheckOnly(benchmark::State& state) {
  WorkDir dir(1);
  vat7::MemoryPanel panel;
  CountingHistory history;
  vat7::Status status(panel, history);
  vat7::DeclarationSchema schema(kSource / "schemas");
  vat7::LineTable table;
  const vat7::PeriodChoice selection = Demo17();
  vat7::BuildDeclaration(dir.path(), selection, vat7::Date{14, 10, 2016}, table, status);
  vat7::WriteXmlDeclaration(dir.path(), selection, table, status);
  const fs::path file = dir.path() / "VAT-7(17)-2016-09-00.XML";
  for (auto _ : state) benchmark::DoNotOptimize(schema.FirstProblem(file));
}
BENCHMARK(CheckOnly)->Unit(benchmark::kMicrosecond);

// Reading the schema, done once per run (the first variant-17 rebuild pays it).
void SchemaLoad(benchmark::State& state) {
  for (auto _ : state) {
    vat7::DeclarationSchema schema(kSource / "schemas");
    benchmark::DoNotOptimize(schema.Load());
  }
}
BENCHMARK(SchemaLoad)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
