// The file browser on a folder of 10,000 files (listed and shown in the window: must stay under 300 ms)
// and a Maildir of 10,000 messages listed with decoded senders and subjects (under 1 s).
#include <benchmark/benchmark.h>

#include <QListWidget>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench_qt_main.h"
#include "exchange/mail_store.h"
#include "exchange/ui/file_browser.h"
#include "foundation/file_browser_rules.h"

namespace fs = std::filesystem;

namespace {

// Times listing a folder of 10,000 small files, with and without the browser widget, and listing a
// Maildir of 10,000 messages. Folder() puts both places under one root that carries the process
// number, so runs side by side keep apart; a name other than "files" gives the Maildir. The
// folders are made on first need, outside the timed loops, and main() removes the root after the
// run.
const fs::path& Folder(const char* name) {
  static const fs::path root = fs::temp_directory_path() / ("korvantis-mail-bench-" + std::to_string(::getpid()));
  static fs::path paths[2] = {root / "files", root / "Maildir"};
  return std::string(name) == "files" ? paths[0] : paths[1];
}

void MakeFiles() {
  const fs::path& folder = Folder("files");
  if (fs::exists(folder)) return;
  fs::create_directories(folder);
  const char* extensions[] = {".txt", ".png", ".htm", ".bin"};
  // The extensions take turns, 2,500 files of each: file 5 gets extensions[1], ".png".
  for (int i = 0; i < 10000; ++i)
    std::ofstream(folder / ("file " + std::to_string(i) + extensions[i % 4])) << "x";
}

void MakeMaildir() {
  const fs::path& folder = Folder("Maildir");
  if (fs::exists(folder)) return;
  TMailFolder::CreateMaildir(folder.string());
  // The counter is in both parts of the name, so no two messages collide: number 42 is
  // 1700000042.M42P1.host:2,S. The sender is a Q-encoded word and the subject a Base64 one, which
  // gives the listing both forms to decode.
  for (int i = 0; i < 10000; ++i)
    std::ofstream(folder / "cur" / (std::to_string(1700000000 + i) + ".M" + std::to_string(i) + "P1.host:2,S"))
        << "From: =?UTF-8?Q?J=C3=BCrgen_" << i << "?= <j" << i << "@example.org>\r\n"
        << "To: ann@example.org\r\nSubject: =?UTF-8?B?R3LDvMOfZQ==?= number " << i
        << "\r\nDate: Tue, 05 Mar 2024 10:20:30 +0000\r\nContent-Type: text/plain\r\n\r\n"
        << std::string(2000, 'b') << "\r\n";
}

void BM_FileBrowserListsTenThousandFiles(benchmark::State& state) {
  MakeFiles();
  TFileBrowserRequest request;
  // The browser starts on the parent, so the folder with the 10,000 files is first given to it
  // inside the loop.
  request.Folder = Folder("files").parent_path().string();
  request.FileKind = 255;
  TFileBrowser browser(nullptr, request);
  for (auto _ : state) {
    browser.SetFolder(Folder("files").string());
    benchmark::DoNotOptimize(browser.FileBox->count());
  }
  state.counters["files"] = browser.FileBox->count();
}
BENCHMARK(BM_FileBrowserListsTenThousandFiles)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ListingOnly(benchmark::State& state) {
  MakeFiles();
  for (auto _ : state) benchmark::DoNotOptimize(ListBrowserFolder(Folder("files").string(), {"*.*"}, false));
}
BENCHMARK(BM_ListingOnly)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MaildirListsTenThousandMails(benchmark::State& state) {
  MakeMaildir();
  std::string error;
  auto folder = TMailFolder::Open(Folder("Maildir").string(), error);
  std::size_t count = 0;
  for (auto _ : state) count = folder->List().size();
  state.counters["mails"] = double(count);
}
BENCHMARK(BM_MaildirListsTenThousandMails)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  const int rc = RunOffscreenBenchmarks(argc, argv);
  std::error_code ec;
  // The parent holds both folders, so one call removes them. With ec a failed removal does not
  // throw, and the benchmarks' result is still returned.
  fs::remove_all(Folder("files").parent_path(), ec);
  return rc;
}
