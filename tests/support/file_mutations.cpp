/*
 * Damages good file contents at random but repeatably and hands each damaged copy to a test's
 * check. The two loops first let the environment replace the round count and alter the seed, then
 * keep one mutator for the whole run, so what a round gets depends on all draws before it. Mutate
 * starts from the good bytes each time, so damage never builds up from round to round.
 */
#include "support/file_mutations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

// Values where lengths, counts and offsets go wrong.
constexpr std::uint32_t kEdgeWords[] = {0,          1,          0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x7FFFFFF0u,
                                        0x0000FFFFu, 0x00010000u, 0xFFFF0000u, 0x3FFFFFFFu, 0xFFFFFFFEu, 255};
// Picked by index, like the other tables here: adding, removing or reordering entries changes the
// files that a given seed produces.
constexpr std::uint8_t kEdgeBytes[] = {0, 1, 0x7F, 0x80, 0xFF, 0xFE, '\n', '\r', '=', '<', '>', '&', '"', '\\', 0x1A};
// Text that readers of text formats stumble on.
const char* const kTokens[] = {"\r\n",        "\n\n\n",   "=",          "==",        "<",          "</",
                               "<!--",        "]]>",      "<![CDATA[",  "&#0;",      "&#xFFFFFFFF;", "&unknown;",
                               "%",           "\\",       "\"",         "[",         "]",          "{",
                               "}",           "|",        "-1",         "0",         "99999999999", "2147483648",
                               "-2147483649", "1e308",    "-1e308",     "nan",       "inf",        "\xEF\xBB\xBF",
                               "\xFF\xFE",    "\xC3",     "\xF4\x90\x80\x80", "\x01\x02\x1A", "\t", "  ",
                               "Q: ",         "A: ",      "begin:",     "end:",      "Content-Type: multipart/mixed; boundary=\"\"",
                               "--",          "=?utf-8?B?", "=?x?Q?=ZZ?=", "url(",   "@import",    ";"};

}  // namespace

// An empty string can only take the first three cases, which insert; the others need at least one
// byte to work on.
void TFileMutator::Once(std::string& b) {
  // With extra 0 the position may be the end itself, which suits an insertion; with extra n it
  // leaves room for n bytes. For 10 bytes, at() gives 0 to 10, at(1) 0 to 9 and at(4) 0 to 6.
  const auto at = [&](std::size_t extra = 0) { return std::size_t(Below(std::uint32_t(b.size() + 1 - std::min(b.size(), extra)))); };
  switch (Below(b.empty() ? 3 : 10)) {
    case 0: {  // noise inserted
      const std::size_t p = at(), n = 1 + Below(16);
      std::string noise;
      for (std::size_t i = 0; i < n; ++i) noise += char(Below(256));
      b.insert(p, noise);
      break;
    }
    case 1:
      b.insert(at(), kTokens[Below(std::uint32_t(std::size(kTokens)))]);
      break;
    case 2: {  // a long run: lines, names and fields of absurd length
      b.insert(at(), std::string(1 + Below(70000), char(Below(2) ? 'x' : kEdgeBytes[Below(std::uint32_t(std::size(kEdgeBytes)))])));
      break;
    }
    case 3:
      b[at(1)] ^= char(1u << Below(8));
      break;
    case 4:
      b[at(1)] = char(kEdgeBytes[Below(std::uint32_t(std::size(kEdgeBytes)))]);
      break;
    case 5: {  // a 32-bit field set to an edge value
      // Too short for a whole word: this change then leaves the bytes as they are.
      if (b.size() < 4) break;
      // Aligned most of the time: the records are made of aligned fields.
      std::size_t p = at(4);
      // Three times in four the position is rounded down to a multiple of 4, such as 7 to 4, which
      // can't push the word past the end.
      if (Below(4) != 0) p &= ~std::size_t(3);
      const std::uint32_t w = kEdgeWords[Below(std::uint32_t(std::size(kEdgeWords)))];
      // Lowest byte first: 0x7FFFFFF0 is written as F0 FF FF 7F.
      for (int k = 0; k < 4 && p + k < b.size(); ++k) b[p + k] = char((w >> (8 * k)) & 0xFF);
      break;
    }
    case 6: {  // a range cut out
      // The start lies before the end, so at least one byte is left to cut: with 10 bytes and p =
      // 7, n is 1 to 3.
      const std::size_t p = at(1), n = 1 + Below(std::uint32_t(std::min<std::size_t>(b.size() - p, 4096)));
      b.erase(p, n);
      break;
    }
    case 7: {  // a range doubled
      const std::size_t p = at(1), n = 1 + Below(std::uint32_t(std::min<std::size_t>(b.size() - p, 4096)));
      b.insert(p, b.substr(p, n));
      break;
    }
    case 8:  // the end cut off
      // The new length runs from 0 to the present size, so the result may be empty or unchanged.
      b.resize(at());
      break;
    default: {  // a range overwritten by another part of the file
      const std::size_t from = at(1), to = at(1);
      const std::size_t n = std::min({std::size_t(1 + Below(64)), b.size() - from, b.size() - to});
      // The two ranges may overlap, which memcpy doesn't allow. The size stays the same.
      std::memmove(b.data() + to, b.data() + from, n);
      break;
    }
  }
}

std::string TFileMutator::Mutate(const std::string& original) {
  std::string bytes = original;
  const int changes = 1 + int(Below(4));
  // Each change works on the result of the one before, so a later one may hit bytes that an
  // earlier one put in.
  for (int i = 0; i < changes; ++i) Once(bytes);
  return bytes;
}

namespace {

// A variable set to an empty string counts as unset.
const char* Knob(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

void CountRounds(int rounds, std::uint32_t seed) {
  if (Knob("KORVANTIS_FUZZ_ROUNDS")) std::printf("damaged inputs: %d (seed %u)\n", rounds, unsigned(seed));
}

}  // namespace

int FuzzRounds(int count) {
  const char* v = Knob("KORVANTIS_FUZZ_ROUNDS");
  const long rounds = v ? std::strtol(v, nullptr, 10) : 0;
  // Zero, a negative number or text without a leading number falls back to the test's own count.
  return rounds > 0 ? int(rounds) : count;
}

std::uint32_t FuzzSeed(std::uint32_t seed) {
  const char* v = Knob("KORVANTIS_FUZZ_SEED");
  // The multiplier is odd, so different 32-bit values give different seeds; a value of 0 keeps the
  // test's seed.
  return v ? seed ^ (std::uint32_t(std::strtoul(v, nullptr, 10)) * 2654435761u) : seed;
}

void ForEachDamagedFile(const std::vector<std::string>& good, int count, std::uint32_t seed,
                        const std::function<void(const std::string& bytes, int round)>& check) {
  count = FuzzRounds(count);
  seed = FuzzSeed(seed);
  TFileMutator mutator(seed);
  int round = 0;
  // A fatal failure in the check ends the run with its round in the trace; non-fatal ones let it
  // go on.
  for (; round < count && !::testing::Test::HasFatalFailure(); ++round) {
    SCOPED_TRACE("damaged file of round " + std::to_string(round) + ", seed " + std::to_string(seed));
    // good must not be empty here, since its size is the divisor. With 3 files, round 4 takes the
    // file at index 1.
    check(mutator.Mutate(good[std::size_t(round) % good.size()]), round);
  }
  CountRounds(round, seed);
}

void ForEachDamagedFileAmong(const std::map<std::string, std::string>& good, int count, std::uint32_t seed,
                             const std::function<void(const std::string& path, const std::string& bytes, int round)>& check) {
  std::vector<std::string> paths;
  // The map's sorted order makes the drawn index name the same path on each run.
  for (const auto& [path, bytes] : good) paths.push_back(path);
  count = FuzzRounds(count);
  seed = FuzzSeed(seed);
  TFileMutator mutator(seed);
  int round = 0;
  for (; round < count && !paths.empty() && !::testing::Test::HasFatalFailure(); ++round) {
    const std::string& path = paths[mutator.Below(std::uint32_t(paths.size()))];
    SCOPED_TRACE("round " + std::to_string(round) + " of seed " + std::to_string(seed) + ", damaged " + path);
    const std::string bytes = mutator.Mutate(good.at(path));
    // The temporary stream is closed at the end of this statement, so the check finds the whole
    // file on disk.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    check(path, bytes, round);
  }
  CountRounds(round, seed);
}
