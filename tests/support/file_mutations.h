#pragma once
// Seeded, repeatable damage to the bytes of a good file, for the tests that hand readers bad files:
// the same seed gives the same files on every machine, so a failure can be replayed.
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

class TFileMutator {
public:
  explicit TFileMutator(std::uint32_t seed) : rng_(seed) {}
  // One to four changes of the original: bits flipped, bytes and 32-bit words set to edge values, ranges
  // cut, doubled or filled with noise, the end cut off, or tokens that parsers stumble on put in.
  std::string Mutate(const std::string& original);
  std::uint32_t Below(std::uint32_t n) { return n == 0 ? 0 : std::uint32_t(rng_() % n); }

private:
  void Once(std::string& bytes);
  std::mt19937 rng_;
};

// Long runs (tools/fuzz-long.sh) set KORVANTIS_FUZZ_ROUNDS (rounds per reader, in place of each test's
// count) and KORVANTIS_FUZZ_SEED (mixed into each test's seed); unset, every test runs its own count and
// seed. With the rounds set, each run prints "damaged inputs: N" so that the runs can be counted.
int FuzzRounds(int count);
std::uint32_t FuzzSeed(std::uint32_t seed);

// Runs check on count damaged copies of the good files, taken in turn; the trace names the round, so a
// failure names the input (the same seed gives the same rounds).
void ForEachDamagedFile(const std::vector<std::string>& good, int count, std::uint32_t seed,
                        const std::function<void(const std::string& bytes, int round)>& check);

// Runs check on count rounds, each with one file of good (path -> good bytes) damaged on disk: its path,
// its damaged bytes and the round. Putting the good files back is the check's business.
void ForEachDamagedFileAmong(const std::map<std::string, std::string>& good, int count, std::uint32_t seed,
                             const std::function<void(const std::string& path, const std::string& bytes, int round)>& check);
