// The lexicon and the text registry at 1,000,000 members: adding the words of a 100 KB text,
// statistics and the text export.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "registries/collection_link.h"
#include "registries/registry.h"
#include "registries/registry_records.h"
#include "registry_bench_files.h"

namespace fs = std::filesystem;

namespace {

// Times adding a text's words to a million-member lexicon, and collecting statistics and exporting
// texts from a million-member text registry. Collection() builds one scratch collection from
// seeded random words on first use, writes both registry files and sets the link; later calls
// reuse it. Each benchmark calls it before creating its registry object, so files and link are in
// place by then.
constexpr int kMembers = 1000000;

// The modulus is the number of allowed lengths, so both limits can occur: for 3 and 12, gen() % 10
// gives 0 to 9 and n runs from 3 to 12.
std::string RandomWord(std::mt19937& gen, int minLength, int maxLength) {
  std::string s;
  const int n = minLength + static_cast<int>(gen() % static_cast<unsigned>(maxLength - minLength + 1));
  for (int i = 0; i < n; ++i) s += static_cast<char>('a' + gen() % 26);
  return s;
}

std::vector<std::string> DistinctWords(std::mt19937& gen, int count, int minLength, int maxLength) {
  std::vector<std::string> words;
  words.reserve(static_cast<std::size_t>(count) + 1000);
  while (words.size() < static_cast<std::size_t>(count) + 1000) words.push_back(RandomWord(gen, minLength, maxLength));
  // std::unique drops only equal neighbours, so the sort has to come first; the shuffle then
  // breaks up the alphabetical order.
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  std::shuffle(words.begin(), words.end(), gen);
  words.resize(static_cast<std::size_t>(count));
  return words;
}

struct TBenchCollection {
  TStandaloneCollectionLink link;
  std::vector<std::string> words;
  fs::path base;

  TBenchCollection() {
    base = fs::temp_directory_path() / "korvantis_lexicon_bench" / "coll";
    fs::remove_all(base.parent_path());
    fs::create_directories(base / "registry");
    link.basePath = base.string();
    link.compileLexicon = true;
    // The link belongs to the static object in Collection(), so this pointer stays valid while the
    // benchmarks run.
    SetRegistryCollection(&link);
    std::mt19937 gen(4242);
    words = DistinctWords(gen, kMembers, 3, 12);
    WriteBenchRegistry((base / "registry" / "lexicon").string(), words);
    std::vector<std::string> texts;
    texts.reserve(kMembers);
    // The number at the end keeps the texts different even where the words repeat.
    for (int i = 0; i < kMembers; ++i)
      texts.push_back(words[static_cast<std::size_t>(i)] + " " + RandomWord(gen, 5, 20) + " #" + std::to_string(i));
    WriteBenchRegistry((base / "registry" / "text").string(), texts);
  }
};

TBenchCollection& Collection() {
  static TBenchCollection c;
  return c;
}

// A 100 KB text: nine words in ten are in the lexicon, the rest are new.
std::string HundredKilobyteText(std::mt19937& gen, const std::vector<std::string>& words) {
  std::string text;
  // The size is checked before each word, so the text can overshoot, to at most 99,999 + 12 + 2 =
  // 100,013 bytes.
  while (text.size() < 100000) {
    text += gen() % 10 == 0 ? RandomWord(gen, 4, 10) + "q" : words[gen() % words.size()];
    text += gen() % 12 == 0 ? ". " : " ";
  }
  return text;
}

void BM_AddWordsOfHundredKilobyteText(benchmark::State& state) {
  TBenchCollection& c = Collection();
  TLexiconRegistry lexicon;
  std::mt19937 gen(7);
  // Raised before each call: the first text goes in at 1,000,001 and no two passes share a
  // position.
  std::int32_t position = kMembers;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string text = HundredKilobyteText(gen, c.words);
    state.ResumeTiming();
    lexicon.AddWords(text, ++position);
  }
  state.counters["lexicon"] = lexicon.SubsetCount(0);
}
BENCHMARK(BM_AddWordsOfHundredKilobyteText)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StatisticsOfMillionMembers(benchmark::State& state) {
  Collection();
  TTextRegistry texts;
  TRegistry::TStatistics s{};
  for (auto _ : state) benchmark::DoNotOptimize(texts.CollectStatistics(s));
  state.counters["members"] = static_cast<double>(s[tfUTF8Text]);
}
BENCHMARK(BM_StatisticsOfMillionMembers)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TextExportOfMillionMembers(benchmark::State& state) {
  TBenchCollection& c = Collection();
  TTextRegistry texts;
  const std::string file = (c.base.parent_path() / "export.txt").string();
  for (auto _ : state) benchmark::DoNotOptimize(texts.ExportTexts(file, false, 0));
  // Each pass exports to the same path, so this is the file's size after the last one.
  state.counters["bytes"] = static_cast<double>(fs::file_size(file));
}
BENCHMARK(BM_TextExportOfMillionMembers)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
