// Text and HTML helpers on a generated 5 MB HTML page. Everything here must stay linear in the
// length of the text; the string form of NextToken, which erases the front of its text on every
// call, is measured on small sizes only to show why long loops use the view form.
#include <benchmark/benchmark.h>

#include <string>

#include "foundation/html_text.h"
#include "foundation/text_blocks.h"
#include "foundation/text_helpers.h"

namespace {

std::string MakePage(std::size_t bytes) {
  std::string html = "<HTML><HEAD><TITLE>Generated</TITLE></HEAD><BODY>\r\n";
  for (int i = 0; html.size() < bytes; ++i) {
    html += "<P class=text>Paragraph " + std::to_string(i) +
            " with <B>bold</B>, <A href=\"http://example.org/" + std::to_string(i) +
            "\">a link</A> &amp; entities &lt;&gt; &#233;&#x20AC;&nbsp;caf\xC3\xA9.<BR>\r\n"
            "Second line of text in the paragraph, plain words only.</P>\r\n";
  }
  return html + "</BODY></HTML>\r\n";
}

const std::string& Page() {
  static const std::string page = MakePage(5 * 1024 * 1024);
  return page;
}

void SetBytes(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_HTMLToPlainText(benchmark::State& state) {
  BatchInProgress = state.range(0) != 0;  // 0: with the headless progress box, as in a normal call
  std::string text;
  for (auto _ : state) {
    HTMLToUTF8Text(Page(), text);
    benchmark::DoNotOptimize(text.data());
  }
  BatchInProgress = false;
  SetBytes(state, Page().size());
}
BENCHMARK(BM_HTMLToPlainText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ReplaceAll(benchmark::State& state) {
  const char* find = state.range(0) == 0 ? "<br>" : "paragraph";  // first character a letter or not
  for (auto _ : state) {
    std::string text = Page();
    benchmark::DoNotOptimize(ReplaceAll(text, find, "\r\n"));
  }
  SetBytes(state, Page().size());
}
BENCHMARK(BM_ReplaceAll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RemoveTaggedBlocks(benchmark::State& state) {
  BatchInProgress = true;
  for (auto _ : state) {
    std::string text = Page();
    benchmark::DoNotOptimize(RemoveTaggedBlocks(text, "<", ">"));
  }
  BatchInProgress = false;
  SetBytes(state, Page().size());
}
BENCHMARK(BM_RemoveTaggedBlocks)->Unit(benchmark::kMillisecond);

void BM_DecodeHTMLEntities(benchmark::State& state) {
  for (auto _ : state) {
    std::string text = Page();
    DecodeHTMLEntities(text, false, true);
    benchmark::DoNotOptimize(text.data());
  }
  SetBytes(state, Page().size());
}
BENCHMARK(BM_DecodeHTMLEntities)->Unit(benchmark::kMillisecond);

void BM_NextTokenLoopView(benchmark::State& state) {
  std::size_t tokens = 0;
  std::string token;
  for (auto _ : state) {
    std::string_view rest(Page());
    while (!rest.empty()) {
      NextToken(rest, ' ', token);
      ++tokens;
    }
  }
  benchmark::DoNotOptimize(tokens);
  SetBytes(state, Page().size());
}
BENCHMARK(BM_NextTokenLoopView)->Unit(benchmark::kMillisecond);

// Quadratic by its interface: each call erases the token from the front of the text.
void BM_NextTokenLoopString(benchmark::State& state) {
  const std::string page = Page().substr(0, static_cast<std::size_t>(state.range(0)));
  std::string token;
  for (auto _ : state) {
    std::string text = page;
    while (!text.empty()) NextToken(text, ' ', token);
  }
  state.SetComplexityN(state.range(0));
  SetBytes(state, page.size());
}
BENCHMARK(BM_NextTokenLoopString)->RangeMultiplier(4)->Range(16 << 10, 1 << 20)->Complexity()->Unit(benchmark::kMillisecond);

void BM_Trimming(benchmark::State& state) {
  const std::string padded = std::string(1 << 20, ' ') + Page() + std::string(1 << 20, '\n');
  std::string br;
  for (int i = 0; i < 100000; ++i) br += "<br>";
  const std::string withTags = br + Page() + br;
  const TCharSet blanks = MakeCharSet(" \r\n");
  for (auto _ : state) {
    std::string a = padded, b = withTags;
    benchmark::DoNotOptimize(TrimCharSet(a, blanks, true, true));
    benchmark::DoNotOptimize(TrimSubstring(b, "<BR>", true, true));
  }
  SetBytes(state, padded.size() + withTags.size());
}
BENCHMARK(BM_Trimming)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
