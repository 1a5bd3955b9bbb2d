// Slot pages and pictures: the image-path and element-link rewrite of a 5 MB page with 3,000 images
// (must stay linear and under 30 ms), and a 12-megapixel JPEG shrunk to 200 KB (under 2 s).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "foundation/filespace.h"
#include "foundation/html_file_refs.h"
#include "foundation/pictures.h"
#include "platform/images.h"

namespace {

// A page of the given size with images spread evenly among the paragraphs: own parts, other slots,
// web pictures and plain names; every tenth paragraph links to an element.
std::string MakePage(std::size_t bytes, int images) {
  std::string html = "<html><body>\r\n";
  const std::size_t paragraph = bytes / std::size_t(images);
  for (int i = 0; i < images; ++i) {
    std::string p = "<p>Paragraph " + std::to_string(i) + " ";
    switch (i % 4) {
      case 0: p += "<img alt=\"a\" src=\"about:12_files/image" + std::to_string(i) + ".jpg\">"; break;
      case 1: p += "<img src=\"/c/coll/elements/" + std::to_string(i % 30 + 1) + "/" + std::to_string(400 + i) + "_files/p.png\">"; break;
      case 2: p += "<img src=\"https://example.org/" + std::to_string(i) + ".gif\" width=10>"; break;
      default: p += "<img src=\"/c/coll/elements/1/pic" + std::to_string(i) + ".jpg\">"; break;
    }
    if (i % 10 == 0) p += "<A href=\"file:///c/coll/KorvantisElementNo=(" + std::to_string(i) + ")\">link</A>";
    while (p.size() + 6 < paragraph) p += "words of the paragraph ";
    html += p + "</p>\r\n";
  }
  return html + "</body></html>\r\n";
}

void BM_CorrectImagePathsAndLinks(benchmark::State& state) {
  InitFilespaceTables();
  const std::string page = MakePage(std::size_t(state.range(0)) * 1024 * 1024, int(state.range(1)));
  for (auto _ : state) {
    std::string html = page;
    CorrectImagePathsIn("/c/coll", "/c/coll/elements/1/12.htm", html, state.range(2) != 0);
    benchmark::DoNotOptimize(html.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(page.size()));
}
// size in MB, images, relative
BENCHMARK(BM_CorrectImagePathsAndLinks)->Args({5, 3000, 1})->Args({5, 3000, 0})->Args({10, 3000, 1})
    ->Args({10, 6000, 1})->Unit(benchmark::kMillisecond);

void BM_CompressPicture(benchmark::State& state) {
  const std::string folder = (std::filesystem::temp_directory_path() / "korvantis-bench").string();
  std::filesystem::create_directories(folder);
  const std::string source = folder + "/photo.jpg", target = folder + "/small.jpg";
  if (!std::filesystem::exists(source)) TPicture::Pattern(4000, 3000).SaveAsJPEG(source, 92);
  std::int32_t reached = 0;
  for (auto _ : state) {
    std::int32_t bytes = 200 * 1024, height = 0, width = 0;
    if (!CompressPicture(source, target, bytes, height, width)) state.SkipWithError("not compressed");
    reached = bytes;
  }
  state.counters["bytes"] = reached;
}
BENCHMARK(BM_CompressPicture)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
