// Scripts and page pictures at size: a script of 10,000 lines jumping to its last label, and listing a
// page of 500 local pictures with their working copies fetched.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "element_window/image_download.h"
#include "element_window/script_interpreter.h"

namespace {

// A window that does nothing: only the interpreter's own work is measured.
class TQuietWindow : public IScriptWindow {
 public:
  int armed = 0;
  int ComponentCount() override { return 3; }
  std::uint8_t ComponentType(int) override { return 0; }
  int FindComponentByName(const std::string&) override { return 0; }
  std::int32_t ElementCount() override { return 10; }
  bool PlayersBlocked() override { return false; }
  std::int32_t ScriptSlotOfComponent(int) override { return 0; }
  std::string ScriptSlotFile(std::int32_t) override { return {}; }
  int CurrentComponent() override { return 1; }
  // Only counts the request. No timer is started, so no script line runs later by itself; the
  // benchmark calls the interpreter directly.
  void ArmScriptTimer(int) override { ++armed; }
  void PostDismiss() override {}
  void PostGoToElement(std::int32_t) override {}
  void PostLearn() override {}
  void PostPlayComponent(int) override {}
  void SetScriptButtonState(int, int) override {}
  void ClearHint() override {}
  bool LockDeactivation() override { return false; }
  void UnlockDeactivation(bool) override {}
  void TerminateScripts() override {}
  void HideComponent(int) override {}
  void ShowComponent(int) override {}
  void ToggleComponent(int) override {}
  void MoveComponent(int, int, int) override {}
  void ShowText(int, const std::string&) override {}
  bool DisplayImage(int, const std::string&) override { return true; }
  bool ApplyFont(int, const std::string&) override { return true; }
  std::string DrawFrame(int, const std::string&) override { return {}; }
  bool HasTranslations() override { return false; }
  void TranslateComponent(int) override {}
  void StopAllPlayers() override {}
  void CloseAllPlayers() override {}
  // Reports failure and leaves the position argument untouched.
  bool PlayerPosition(int, std::int64_t&) override { return false; }
  void PlayUserRecording(int) override {}
  std::string DescribeProgram(int) override { return {}; }
  void StartProgram(int) override {}
  void SetDragMatch(const TDragMatchSetup&) override {}
  void SetDragTextMode(int) override {}
  void SetHitTest(int, const std::vector<TPoint>&) override {}
  void ShowNavigation(bool) override {}
  bool ShowStatusBar(bool) override { return true; }
  bool SetUserLevel(int) override { return true; }
  bool ShowTips() override { return true; }
  void AccessLevelChanged() override {}
  void OpenAddress(const std::string&) override {}
  void ComposeMail(const std::string&, const std::string&, const std::string&, const std::string&) override {}
};

// The jump stands on the first line and its label on the last, with 9,998 lines between them that
// hold a command but no label, so this is the longest forward distance the script allows. Loading
// the lines is inside the loop and is timed together with the jump.
void BM_GotoLastLabel(benchmark::State& state) {
  std::vector<std::string> lines(10000, "HIDE 1 ; a line that is no label");
  lines[0] = "GOTO Finish";
  lines[9999] = "LABEL Finish";
  TQuietWindow window;
  TScriptInterpreter script(window);
  for (auto _ : state) {
    script.LoadLines(lines, 0);
    script.Running = true;
    // One call executes the GOTO only; Running is set again for each pass, before the call.
    script.ExecuteScriptLine();
    benchmark::DoNotOptimize(script.LinePointer);
  }
}
BENCHMARK(BM_GotoLastLabel)->Unit(benchmark::kMicrosecond);

// The source pictures lie in the subfolder "page" and the working copies go to the folder above
// it. This split lets the copies be deleted between passes without touching the sources.
void BM_ListAndCopy500LocalPictures(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "korvantis-bench-pictures";
  fs::create_directories(dir / "page");
  std::vector<TPageImage> page;
  for (int i = 0; i < 500; ++i) {
    const std::string name = "picture " + std::to_string(i) + ".png";
    // Each file is 2,048 equal bytes, not a real picture, so only listing and copying can be
    // measured with it. The temporary stream closes at the end of the statement, which puts the
    // content in the file before anything reads it.
    std::ofstream(dir / "page" / name, std::ios::binary) << std::string(2048, char(i));
    // The address writes the space as %20 while the name on disk has a plain space:
    // "picture%207.png" stands for "picture 7.png". Fetching therefore includes decoding the
    // address.
    page.push_back({"file://" + (dir / "page").string() + "/picture%20" + std::to_string(i) + ".png", "", name});
  }
  for (auto _ : state) {
    state.PauseTiming();
    // Copies from the previous pass must go, or the look-up below would find them and skip the
    // fetch. The iterator does not descend, and "page" is no regular file, so the sources stay.
    // The clean-up is kept out of the timing.
    for (const auto& e : fs::directory_iterator(dir))
      if (e.is_regular_file()) fs::remove(e.path());
    state.ResumeTiming();
    const std::vector<TListedImage> list = ListPageImages(page, "file:///page.htm", "Pictures");
    std::string error;
    for (std::size_t i = 0; i < list.size(); ++i) {
      // Picture numbers start at 1, so list entry 0 gets number 1 and entry 499 gets 500.
      const std::string stem = ImageDownloadStem(dir.string(), 1, 1, int(i) + 1);
      if (FindImageDownloadFile(stem).empty()) FetchImage(list[i].address, stem, {}, error);
    }
    benchmark::DoNotOptimize(list.size());
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_ListAndCopy500LocalPictures)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
