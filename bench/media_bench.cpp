// Pictures and players: a 12-megapixel JPEG loaded, cropped and scaled into a component; a bitmap
// of that size converted to JPEG; the scaling dialog's recompute; a player pane opened on a sound.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <filesystem>
#include <fstream>

#include "bench_support.h"
#include "components/picture_helpers.h"
#include "element_window/image_crop.h"
#include "element_window/image_scaler.h"
#include "element_window/media_logic.h"
#include "element_window/ui/component_controls.h"
#include "element_window/ui/player_pane.h"
#include "bench_qt_main.h"
#include "../tests/support/tone_wav.h"

namespace {

namespace fs = std::filesystem;

struct TFiles {
  fs::path folder = fs::temp_directory_path() / "korvantis_media_bench";
  std::string jpeg = (folder / "photo.jpg").string();
  std::string bmp = (folder / "photo.bmp").string();
  std::string wav = (folder / "tone.wav").string();
  TFiles() {
    fs::create_directories(folder);
    const TPicture photo = TPicture::Pattern(4000, 3000);  // 12 megapixels
    if (!fs::exists(jpeg)) photo.SaveAsJPEG(jpeg, 85);
    if (!fs::exists(bmp)) photo.SaveAs(bmp, "BMP");
    if (!fs::exists(wav)) WriteToneWav(wav, 3000, 22050, 50, 500);
  }
};

TFiles& Files() {
  static TFiles files;
  return files;
}

// Loaded with a crop and scaled to an 800 x 600 component: decoded whole, trimmed, scaled (Arg 0), or
// only the crop decoded at the component's size (Arg 1).
void BM_LoadCropScaleJpeg(benchmark::State& state) {
  TCountingSink sink;
  SetMessageSink(&sink);
  for (auto _ : state) {
    TPicture picture;
    if (state.range(0) == 0) {
      DisplayImage(picture, Files().jpeg, {10, 10, 90, 90});
      picture = picture.ScaledTo(800, 600);
    } else {
      DisplayImage(picture, Files().jpeg, {10, 10, 90, 90}, 800, 600);
    }
    if (picture.Width() != 800) ++sink.count;
  }
  SetMessageSink(nullptr);
  state.counters["messages"] = sink.count;
}
BENCHMARK(BM_LoadCropScaleJpeg)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// The image component itself: an 800 x 600 control trimmed to 10..90 % loads the photograph and
// paints it once.
void BM_ImageComponent(benchmark::State& state) {
  for (auto _ : state) {
    TImageView view(nullptr);
    view.resize(800, 600);
    view.SetPictureFile(Files().jpeg, 2, {25, 25, 225, 225});
    benchmark::DoNotOptimize(view.grab());
  }
}
BENCHMARK(BM_ImageComponent)->Unit(benchmark::kMillisecond)->Iterations(5);

// The photograph shown in each size mode (0 normal, 1 fill, 2 proportional) with a crop window.
void BM_ImageSizeModes(benchmark::State& state) {
  for (auto _ : state) {
    TImageView view(nullptr);
    view.resize(800, 600);
    view.SetPictureFile(Files().jpeg, std::uint8_t(state.range(0)), CropToBytes(10, 10, 90, 90));
    benchmark::DoNotOptimize(view.grab());
  }
}
BENCHMARK(BM_ImageSizeModes)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5);

// One zoom step (Arg 0: a rubber band's window composed into the crop) or pan step (Arg 1) on the shown
// photograph, repainted.
void BM_ZoomOrPanStep(benchmark::State& state) {
  TImageView view(nullptr);
  view.resize(800, 600);
  view.SetPictureFile(Files().jpeg, 2, CropToBytes(0, 0, 100, 100));
  view.grab();
  TCropEdges crop{0, 0, 100, 100};
  int i = 0;
  for (auto _ : state) {
    if (state.range(0) == 0)
      crop = (i++ % 8 == 0) ? TCropEdges{0, 0, 100, 100} : ComposeCrop(crop, 5, 5, 95, 95);
    else
      crop = PanCrop({20, 20, 60, 60}, (i++ % 2) ? 40 : -40, 0, 800, 600);
    view.SetTrim(CropToBytes(crop));
    benchmark::DoNotOptimize(view.grab());
  }
}
BENCHMARK(BM_ZoomOrPanStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

// Deciding what an element of 100 components starts on its own.
void BM_DecideAutoPlay(benchmark::State& state) {
  std::vector<TAutoplayComponent> components(100);
  for (int n = 0; n < 100; ++n) components[n] = {std::uint8_t(n % 15), 3, 0, 0};
  for (auto _ : state) benchmark::DoNotOptimize(DecideAutoPlay(false, true, false, components));
}
BENCHMARK(BM_DecideAutoPlay);

void BM_ConvertBmpToJpeg(benchmark::State& state) {
  const std::string target = (Files().folder / "converted.jpg").string();
  for (auto _ : state) {
    fs::remove(target);
    benchmark::DoNotOptimize(ConvertImageFile(Files().bmp, target));
  }
}
BENCHMARK(BM_ConvertBmpToJpeg)->Unit(benchmark::kMillisecond)->Iterations(5);

// The dialog's recompute at its opening bars (90 %, quality 80) on the 12-megapixel original.
void BM_ScalerRecompute(benchmark::State& state) {
  TPicture original;
  original.Load(Files().jpeg);
  const auto size = std::int64_t(fs::file_size(Files().jpeg));
  const std::string output = (Files().folder / "scaled.jpg").string();
  TImgScalerCore core;
  for (auto _ : state) benchmark::DoNotOptimize(core.Recompute(original, output, size));
}
BENCHMARK(BM_ScalerRecompute)->Unit(benchmark::kMillisecond)->Iterations(5);

// A slider pane opened on a three-second sound, its range and slider set.
void BM_OpenPlayerPane(benchmark::State& state) {
  for (auto _ : state) {
    TPlayerForm pane(nullptr, false);
    pane.MediaPlayer1.SetMuted(true);
    pane.SetMediaFile(Files().wav);
    pane.SetPanel(ppSlider);
    benchmark::DoNotOptimize(pane.OpenPlayer());
  }
}
BENCHMARK(BM_OpenPlayerPane)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) { return RunOffscreenBenchmarks(argc, argv); }
