// Reading speed of the settings files at start-up: "system_prompts.json" and
// "preferences.json" as the program writes them (pretty-printed, two-space
// indent), grown to 100 KB, 1 MB and 10 MB, read by the same functions the
// start-up calls. The time per byte must stay flat as the file grows; the
// reader works out every value's line and column, and doing that from the
// start of the text each time once made a 120 KB file take seconds.
//
//   bench_settings_reader [--benchmark_filter=...] [--benchmark_repetitions=N]
//
// Google Benchmark fits the growth of each family (the "BigO" row: N is the
// file's size in bytes; "RMS" is the fit's error).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "src/app_state/preferences.hpp"

namespace {

using namespace quillvane;

// Long prompts with escapes and non-ASCII text, many lines in the file.
std::string prompts_file(std::size_t size) {
  std::vector<SystemPromptTemplate> prompts;
  std::size_t approx = 0;
  for (int i = 0; approx < size; ++i) {
    SystemPromptTemplate t;
    t.id = "prompt-" + std::to_string(i);
    t.name = "Prompt n\xC2\xBA " + std::to_string(i);
    t.prompt = "You are a \"careful\" assistant.\nAnswer in short paragraphs; cite sources.\t\xE2\x9C\x93 ";
    while (t.prompt.size() < 400) t.prompt += "Keep the answer focused on the question. ";
    t.description = "Template number " + std::to_string(i) + " for the benchmark";
    approx += t.id.size() + t.name.size() + t.prompt.size() + t.description.size() + 90;
    prompts.push_back(std::move(t));
  }
  return serialize_system_prompts(prompts);
}

// A configuration list with long model lists: many small values, one per line.
std::string preferences_file(std::size_t size) {
  AIPreferences p = default_preferences();
  std::size_t base = serialize_preferences(p).size();
  for (std::size_t i = 0; base < size; ++i) {
    ClientConfig c = p.client_configs[i % 3];
    c.available_models.clear();
    for (int m = 0; m < 200; ++m) c.available_models.push_back({"vendor/model-" + std::to_string(m) + ":latest"});
    base += serialize_preferences(AIPreferences{p.completions, p.embedding, {c}}).size();
    p.client_configs.push_back(std::move(c));
  }
  return serialize_preferences(p);
}

void BM_SystemPrompts(benchmark::State& state) {
  const std::string text = prompts_file(std::size_t(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(parse_system_prompts(text));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
  state.SetComplexityN(std::int64_t(text.size()));
}

void BM_Preferences(benchmark::State& state) {
  const std::string text = preferences_file(std::size_t(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(parse_preferences(text));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
  state.SetComplexityN(std::int64_t(text.size()));
}

constexpr std::int64_t kSizes[] = {100 << 10, 1 << 20, 10 << 20};

void sizes(benchmark::internal::Benchmark* b) {
  for (auto s : kSizes) b->Arg(s);
  b->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

}  // namespace

BENCHMARK(BM_SystemPrompts)->Apply(sizes);
BENCHMARK(BM_Preferences)->Apply(sizes);

BENCHMARK_MAIN();
