// Index keys and filters evaluated per record, and the number formatting behind them.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/rt/expr.h"
#include "platform/rt/numbers.h"
#include "platform/rt/symbol.h"
#include "platform/rt/transform.h"

namespace {

// A fixed record of five named fields; resolver maps a field name, in any letter case, to its
// position, or to -1 when unknown.
class Record : public rt::RecordContext {
 public:
  std::vector<std::pair<std::string, rt::Value>> fields = {{"FILEKEY", "0101-1.2              ABC"},
                                                           {"TAXYR", "2015"},
                                                           {"DESCCODE", "07"},
                                                           {"EXMCODE", rt::Value(41)},
                                                           {"NAME", "Smith, Ann            "}};
  rt::FieldResolver resolver() const {
    return [this](std::string_view name) {
      for (std::size_t i = 0; i < fields.size(); ++i)
        if (rt::iequals(fields[i].first, name)) return static_cast<int>(i);
      return -1;
    };
  }
  // Values are read by the position the resolver gave; the record number is always 7.
  rt::Value fieldValue(int index) const override { return fields[index].second; }
  int32_t recordNumber() const override { return 7; }
};

void evaluate(benchmark::State& state, const char* text) {
  const Record record;
  // The expression is compiled once before the loop, so only evaluation against the record is
  // timed.
  const rt::Expression expression = rt::compileExpression(text, record.resolver());
  for (auto _ : state) benchmark::DoNotOptimize(expression.evaluate(record));
}
BENCHMARK_CAPTURE(evaluate, descendKey, "FILEKEY+DESCEND(TAXYR+DESCCODE)");
BENCHMARK_CAPTURE(evaluate, strKey, "filekey+str(exmcode,5,0)");
BENCHMARK_CAPTURE(evaluate, upperKey, "UPPER(NAME)");
BENCHMARK_CAPTURE(evaluate, filter, "!DELETED() .AND. EXMCODE > 40 .AND. TAXYR = '20'");

void compile(benchmark::State& state) {
  const Record record;
  // Here compilation itself is timed, resolving field names on every pass.
  for (auto _ : state)
    benchmark::DoNotOptimize(
        rt::compileExpression("FILEKEY+DESCEND(TAXYR+DESCCODE)", record.resolver()));
}
BENCHMARK(compile);

void str(benchmark::State& state) {
  // A value with three decimals, formatted to width 12 with two.
  const rt::Value amount(1234567.891, 3);
  for (auto _ : state) benchmark::DoNotOptimize(rt::Str(amount, 12, 2));
}
BENCHMARK(str);

void transform(benchmark::State& state) {
  const rt::Value size(1234567);
  // Formats the integer through a picture with comma groups.
  for (auto _ : state) benchmark::DoNotOptimize(rt::Transform(size, "999,999,999"));
}
BENCHMARK(transform);

}  // namespace

BENCHMARK_MAIN();
