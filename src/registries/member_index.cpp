// Subsets, name order and the binary search by name.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "foundation/access_level.h"
#include "registries/files_scope.h"
#include "foundation/file_copy.h"
#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "foundation/text_helpers.h"
#include "platform/codepage.h"
#include "platform/file_calls.h"
#include "platform/memory_status.h"
#include "platform/paths.h"
#include "foundation/text_utf8.h"
#include "registries/registry.h"

namespace fs = std::filesystem;

std::function<void()> HideTranslationEditorHook;

// ---------------------------------------------------------------------------------------------
// name order

namespace {

// Upper case of one UTF-16 code unit, one to one (a character whose upper case is longer, such as
// the sharp s, stays itself), filled on first use.
char16_t UpperUnit(char16_t u) {
  if (u < 0x80) return (u >= 'a' && u <= 'z') ? static_cast<char16_t>(u - 32) : u;
  if (u >= 0xD800 && u <= 0xDFFF) return u;
  static std::array<char16_t, 65536> table{};
  static std::array<bool, 65536> known{};
  if (!known[u]) {
    const std::string up = Utf8UpperUnicode(Utf16ToUtf8(std::u16string(1, u)));
    const std::u16string w = Utf8ToUtf16(up);
    table[u] = w.size() == 1 ? w[0] : u;
    known[u] = true;
  }
  return table[u];
}

// The UTF-16 code units of a UTF-8 text, one at a time.
struct TUnitReader {
  std::string_view s;
  std::size_t i = 0;
  char16_t low = 0;
  bool Next(char16_t& u) {
    if (low != 0) {
      u = low;
      low = 0;
      return true;
    }
    if (i >= s.size()) return false;
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      u = b;
      return true;
    }
    const char32_t cp = text_utf8::DecodeAt(s, i);
    if (cp >= 0x10000) {
      u = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      low = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      u = static_cast<char16_t>(cp);
    }
    return true;
  }
};

// The length of the run of bytes from `from` on that are the same in a and b and plain ASCII, taken
// eight at a time, up to `limit` (a whole word that differs or is not ASCII stops it at its start).
std::size_t SameAsciiWords(const char* a, const char* b, std::size_t from, std::size_t limit) {
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  std::size_t i = from;
  for (; i + 8 <= limit; i += 8) {
    std::uint64_t wa = 0, wb = 0;
    std::memcpy(&wa, a + i, 8);
    std::memcpy(&wb, b + i, 8);
    if (wa != wb || (wa & kHigh) != 0) break;
  }
  return i;
}

int CompareUnits(std::string_view a, std::string_view b, bool upper) {
  // Names in a search share long ASCII prefixes: compare those bytes directly (one byte is one unit),
  // equal ones a word at a time (equal bytes are equal in upper case too).
  const std::size_t common = std::min(a.size(), b.size());
  std::size_t i = SameAsciiWords(a.data(), b.data(), 0, common);
  for (; i < common; ++i) {
    auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    if ((ca | cb) >= 0x80) break;
    if (upper) {
      if (ca >= 'a' && ca <= 'z') ca = static_cast<unsigned char>(ca - 32);
      if (cb >= 'a' && cb <= 'z') cb = static_cast<unsigned char>(cb - 32);
    }
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  TUnitReader ra{a, i}, rb{b, i};
  for (;;) {
    char16_t ua = 0, ub = 0;
    const bool ha = ra.Next(ua), hb = rb.Next(ub);
    if (!ha || !hb) return ha ? 1 : (hb ? -1 : 0);
    if (upper) {
      ua = UpperUnit(ua);
      ub = UpperUnit(ub);
    }
    if (ua != ub) return ua < ub ? -1 : 1;
  }
}

// The order of a search key against a member's text: -1 the key comes first, 0 equal, 1 after.
int KeyOrder(std::string_view key, std::string_view member) {
  if (key == member) return 0;
  const int cu = CompareUnits(key, member, true);
  return cu < 0 || (cu == 0 && CompareUnits(key, member, false) > 0) ? -1 : 1;
}

}  // namespace

int CompareMemberNames(const std::string& a, const std::string& b) {
  const int c = CompareUnits(a, b, true);
  if (c != 0) return c;
  return -CompareUnits(a, b, false);
}

// ---------------------------------------------------------------------------------------------
// the text cache behind name searches

namespace {
constexpr std::uint32_t kNameCacheLimit = 1 << 16;  // a power of two
}  // namespace

namespace {
// The slot of a position; the cache grows with the registry (emptied as it grows) up to its limit.
TRegistry::TCachedName& CacheSlot(std::vector<TRegistry::TCachedName>& cache, std::int32_t position,
                                  std::int32_t highest) {
  // The least power of two from 256 that reaches twice the highest position, at most the limit.
  const std::uint32_t twice = static_cast<std::uint32_t>(std::max(highest, 0)) * 2u;
  const std::uint32_t wanted = twice <= 256 ? 256u : twice >= kNameCacheLimit ? kNameCacheLimit : std::bit_ceil(twice);
  if (cache.size() < wanted) cache.assign(wanted, {});
  return cache[static_cast<std::uint32_t>(position) & static_cast<std::uint32_t>(cache.size() - 1)];
}
}  // namespace

int TRegistry::PrefixOrder(std::string_view key, std::int32_t position) const {
  const TNamePrefix* known = KnownPrefix(position);
  if (!known || known->length == 0) return 2;
  if (known->length <= kPrefixBytes) return KeyOrder(key, std::string_view(known->bytes, known->length));
  // A longer text: its first bytes decide when they are plain ASCII and differ (in upper case) from
  // the key's, or when the key ends inside them (the shorter comes first).
  const std::size_t n = std::min(key.size(), kPrefixBytes);
  for (std::size_t i = SameAsciiWords(key.data(), known->bytes, 0, n); i < n; ++i) {
    auto a = static_cast<unsigned char>(key[i]), b = static_cast<unsigned char>(known->bytes[i]);
    if ((a | b) >= 0x80) return 2;
    if (a >= 'a' && a <= 'z') a = static_cast<unsigned char>(a - 32);
    if (b >= 'a' && b <= 'z') b = static_cast<unsigned char>(b - 32);
    if (a != b) return a < b ? -1 : 1;
  }
  return key.size() < kPrefixBytes ? -1 : 2;
}

void TRegistry::RecordWritten(std::int32_t position, const TRegistryMember& record) {
  if (const TNamePrefix* known = KnownPrefix(position);
      known && known->length != 0 && known->textOffset != 0 && known->textOffset == record.TextOffset &&
      known->textLength == record.TextLength && known->format == record.Format && record.Redirected == 0)
    return;
  ForgetCachedText(position);
}

void TRegistry::ForgetCachedText(std::int32_t position) {
  // A text that may have changed can move any search's outcome: none recalled from before holds.
  ++textStamp_;
  if (TNamePrefix* known = KnownPrefix(position)) known->length = 0;
  if (nameCache_.empty()) return;
  TCachedName& slot = CacheSlot(nameCache_, position, HighestPosition);
  if (slot.position == position) {
    slot.position = 0;
    std::string().swap(slot.text);
  }
}

const std::string& TRegistry::CachedMemberText(std::int32_t position, bool& openedHere, bool& openedNow) {
  static const std::string empty;
  if (position > 0)
    if (const TCachedName& slot = CacheSlot(nameCache_, position, HighestPosition); slot.position == position)
      return slot.text;
  std::int32_t p = position;
  std::string text;
  TRegistryMember record;
  if (!FastMemberText(p, text, &record)) {
    if (!FilesOpen && !openedHere) {
      OpenFiles(openedNow);
      openedHere = true;
    }
    if (!PlainMemberText(p, text, record)) {
      GetMemberText(p, text);
      // The record it was read through, held in memory by that reading.
      if (p == position && FilesOpen) ReadMember(p, record);
    }
  }
  if (p <= 0) return empty;
  // Only texts of live, unforwarded members are kept: a write of the record forgets them.
  if (p != position || text.empty() || Kind == rkTranslation) {
    uncachedText_ = std::move(text);
    return uncachedText_;
  }
  // A name search reads about log2(n) texts, the upper ones again and again: a bounded cache keeps
  // those without holding a copy of a large registry (direct-mapped: one look, no hashing).
  // One slot per position class: a new text takes the place of the one it meets there.
  const std::size_t page = static_cast<std::size_t>(p) / kPrefixPage;
  if (namePrefix_.size() <= page) namePrefix_.resize(page + 1);
  if (!namePrefix_[page]) namePrefix_[page] = std::make_unique<TNamePrefix[]>(kPrefixPage);
  TNamePrefix& known = namePrefix_[page][static_cast<std::size_t>(p) % kPrefixPage];
  known.textOffset = record.TextOffset;
  known.textLength = record.TextLength;
  known.format = record.Format;
  known.length = static_cast<std::uint8_t>(std::min(text.size(), kPrefixBytes + 1));
  std::memcpy(known.bytes, text.data(), std::min(text.size(), kPrefixBytes));
  TCachedName& slot = CacheSlot(nameCache_, p, HighestPosition);
  slot.position = p;
  slot.text = std::move(text);
  return slot.text;
}

bool TRegistry::FastMemberText(std::int32_t position, std::string& text, TRegistryMember* record) {
  // Only the plain case: a live, unforwarded member whose files are both held in memory.
  if (position < 1 || position > HighestPosition || !MemberFile.HasImage() || !TextFile.HasImage()) return false;
  std::array<std::uint8_t, kRegistryMemberSize> b{};
  if (!MemberFile.ReadImage(static_cast<std::int64_t>(position - 1) * kRegistryMemberSize, b.data(), b.size()))
    return false;
  const TRegistryMember r = DecodeRegistryMember(b);
  if (r.Redirected != 0 || r.TextOffset <= 0 || r.TextLength < 7) return false;
  if (std::int64_t(r.TextOffset) - 1 + r.TextLength - std::int64_t(kTextTrailerSize) > TextFile.Size()) return false;
  std::string bytes(static_cast<std::size_t>(r.TextLength) - kTextTrailerSize, '\0');
  if (!TextFile.ReadImage(r.TextOffset - 1, bytes.data(), bytes.size())) return false;
  // Valid UTF-8, nearly every text, is taken as it was read: no second copy.
  if ((Kind == rkText && r.Format == tfAnsiText) || IsValidUtf8(bytes))
    text = std::move(bytes);
  else
    UTF8ToWideString(bytes, text);
  if (record) *record = r;
  return true;
}

bool TRegistry::PlainMemberText(std::int32_t position, std::string& text, TRegistryMember& record) {
  if (!FilesOpen || position < 1 || position > HighestPosition) return false;
  try {
    TRegistryMember r;
    ReadMember(position, r);
    if (r.Redirected != 0 || r.TextOffset <= 0 || r.TextLength < 7 ||
        std::int64_t(r.TextOffset) - 1 + r.TextLength - std::int64_t(kTextTrailerSize) > TextFile.Size())
      return false;
    std::string bytes(static_cast<std::size_t>(r.TextLength) - kTextTrailerSize, '\0');
    TextFile.ReadAt(r.TextOffset - 1, bytes.data(), bytes.size());
    if ((Kind == rkText && r.Format == tfAnsiText) || IsValidUtf8(bytes))
      text = std::move(bytes);
    else
      UTF8ToWideString(bytes, text);
    record = r;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

int TRegistry::MemberTextIs(std::int32_t position, std::string_view keyW) {
  if (position < 1 || position > HighestPosition) return -1;
  if (!nameCache_.empty()) {
    const std::uint32_t mask = static_cast<std::uint32_t>(nameCache_.size() - 1);
    if (const TCachedName& slot = nameCache_[static_cast<std::uint32_t>(position) & mask]; slot.position == position)
      return slot.text == keyW;
  }
  if (const TNamePrefix* known = KnownPrefix(position); known && known->length > 0 && known->length <= kPrefixBytes)
    return std::string_view(known->bytes, known->length) == keyW;
  // As FastMemberText reads it, compared where it lies: keyW is valid UTF-8, so bytes equal to it read as
  // themselves, and other bytes can only read as keyW when they are not valid UTF-8.
  if (!MemberFile.HasImage() || !TextFile.HasImage()) return -1;
  std::array<std::uint8_t, kRegistryMemberSize> b{};
  if (!MemberFile.ReadImage(static_cast<std::int64_t>(position - 1) * kRegistryMemberSize, b.data(), b.size()))
    return -1;
  const TRegistryMember r = DecodeRegistryMember(b);
  if (r.Redirected != 0 || r.TextOffset <= 0 || r.TextLength < 7) return -1;
  if (std::int64_t(r.TextOffset) - 1 + r.TextLength - std::int64_t(kTextTrailerSize) > TextFile.Size()) return -1;
  const std::size_t length = static_cast<std::size_t>(r.TextLength) - kTextTrailerSize;
  const bool plain = Kind == rkText && r.Format == tfAnsiText;
  // A text of another length is another text, unless its bytes are read as something else.
  thread_local std::string bytes;
  bytes.resize(length);
  if (!TextFile.ReadImage(r.TextOffset - 1, bytes.data(), bytes.size())) return -1;
  if (bytes == keyW) return 1;
  if (plain || IsValidUtf8(bytes)) return 0;
  std::string text;
  UTF8ToWideString(bytes, text);
  return text == keyW;
}

bool TRegistry::KnownMemberText(std::int32_t position, std::string& text) const {
  if (position < 1 || position > HighestPosition) return false;
  if (!nameCache_.empty()) {
    const std::uint32_t mask = static_cast<std::uint32_t>(nameCache_.size() - 1);
    if (const TCachedName& slot = nameCache_[static_cast<std::uint32_t>(position) & mask]; slot.position == position) {
      text = slot.text;
      return true;
    }
  }
  const TNamePrefix* known = KnownPrefix(position);
  if (!known || known->length == 0 || known->length > kPrefixBytes) return false;
  text.assign(known->bytes, known->length);
  return true;
}

// ---------------------------------------------------------------------------------------------
// recent searches

namespace {
constexpr std::size_t kRecentLimit = std::size_t{1} << 17;
// Outcomes looked at after the cursor: searches made again may skip a few.
constexpr std::size_t kRecentLookahead = 4;
// Longer keys are searched each time: holding them could take much memory.
constexpr std::size_t kRecentKeyLimit = 256;
}  // namespace

std::uint32_t TRegistry::RecentGeneration() {
  const std::uint64_t indexStamp = CurrentIndex ? CurrentIndex->Stamp() : 0;
  if (indexStamp != recentIndexStamp_ || textStamp_ != recentTextStamp_) {
    recentIndexStamp_ = indexStamp;
    recentTextStamp_ = textStamp_;
    if (++recentGeneration_ == 0) {
      // Numbers run out after billions of changes: the old outcomes go for good.
      for (TRecentSearch& e : recentSearches_) e.generation = 0;
      recentGeneration_ = 1;
    }
  }
  return recentGeneration_;
}

bool TRegistry::RecallSearch(std::string_view key, bool& found, std::int32_t& index) {
  if (recentSearches_.empty() || !CurrentIndex || key.size() > kRecentKeyLimit) return false;
  const std::uint32_t generation = RecentGeneration();
  const std::size_t mask = recentSearches_.size() - 1;
  const auto holds = [&](const TRecentSearch& e) { return e.generation == generation && e.key == key; };
  const auto take = [&](const TRecentSearch& e) {
    found = e.found;
    index = e.index;
    return true;
  };
  // The search made last, made again (a text looked up, then added).
  if (const TRecentSearch& newest = recentSearches_[(recentHead_ - 1) & mask]; holds(newest)) return take(newest);
  // Outcomes that no longer hold are passed over once.
  while (recentCursor_ != recentHead_ && recentSearches_[recentCursor_].generation != generation)
    recentCursor_ = (recentCursor_ + 1) & mask;
  std::size_t at = recentCursor_;
  for (std::size_t k = 0; k < kRecentLookahead && at != recentHead_; ++k, at = (at + 1) & mask)
    if (holds(recentSearches_[at])) {
      recentCursor_ = (at + 1) & mask;
      return take(recentSearches_[at]);
    }
  return false;
}

void TRegistry::RememberSearch(std::string_view key, bool found, std::int32_t index) {
  if (!CurrentIndex || key.size() > kRecentKeyLimit) return;
  // About one outcome for every four members, up to the limit.
  std::size_t size = 64;
  while (size < kRecentLimit && size * 4 < static_cast<std::size_t>(std::max(HighestPosition, 0))) size *= 2;
  if (recentSearches_.size() < size) {
    recentSearches_.assign(size, {});
    recentHead_ = recentCursor_ = 0;
  }
  TRecentSearch& e = recentSearches_[recentHead_];
  e.key.assign(key);
  e.generation = RecentGeneration();
  e.index = index;
  e.found = found;
  recentHead_ = (recentHead_ + 1) & (recentSearches_.size() - 1);
}

// ---------------------------------------------------------------------------------------------
// the names of a bulk add

bool TRegistry::NameBatchOn() const {
  return bulkAdds_ > 0 && Kind == rkText && !RepairCopy && !IsIndexBusy() && CurrentSubset == 0 && CurrentIndex &&
         CurrentIndex == SubsetIndex[0].get() && CurrentAccessLevel() == alFullAccess;
}

std::uint32_t TRegistry::TNameBatch::HashOf(std::string_view text) {
  const std::uint64_t h = std::hash<std::string_view>{}(text);
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

void TRegistry::TNameBatch::Reserve(std::size_t members) {
  std::size_t size = std::max<std::size_t>(1024, table.size());
  while ((used + members) * 4 > size * 3) size *= 2;
  if (size == table.size()) return;
  std::vector<TSlot> old;
  old.reserve(size);
  AdviseLargePages(old.data(), size * sizeof(TSlot));
  old.resize(size);
  old.swap(table);
  used = 0;
  for (const TSlot& slot : old)
    if (slot.position > 0) Add(slot.hash, slot.position);
}

void TRegistry::TNameBatch::Add(std::uint32_t hash, std::int32_t position) {
  if ((used + 1) * 4 > table.size() * 3) Reserve(std::max<std::size_t>(1, used));
  const std::size_t mask = table.size() - 1;
  std::size_t i = hash & mask;
  while (table[i].position != 0) i = (i + 1) & mask;
  table[i] = {hash, position};
  ++used;
}

std::int32_t TRegistry::BatchMemberOf(const std::string& keyW) {
  if (!nameBatch_) nameBatch_ = std::make_unique<TNameBatch>();
  TNameBatch& batch = *nameBatch_;
  const std::uint32_t hash = TNameBatch::HashOf(keyW);
  bool stale = false;
  std::string text;
  if (!batch.table.empty()) {
    const std::size_t mask = batch.table.size() - 1;
    for (std::size_t i = hash & mask; batch.table[i].position != 0; i = (i + 1) & mask) {
      auto& [h, p] = batch.table[i];
      if (h != hash || p < 0) continue;
      // The member read back: it must still be live and hold the text (it may have been taken back).
      if (p <= HighestPosition) {
        if (const int same = MemberTextIs(p, keyW); same >= 0) {
          if (same == 1) return p;
          if (!IsDeletedMember(p)) continue;  // another text of the same hash
        } else if (!IsDeletedMember(p)) {
          std::int32_t q = p;
          GetMemberText(q, text);
          if (q == p && text == keyW) return p;
          if (q == p) continue;
        }
      }
      p = -1;
      stale = true;
    }
  }
  if (batch.whole && !stale) return 0;
  // One pass over the registry costs about as much as a few searches for each of its members.
  const std::int32_t count = CurrentIndex->Count();
  if (!batch.whole && !stale && ++batch.lookups * 32 >= count) {
    bool openedHere = false, openedNow = false;
    batch.Reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (std::int32_t i = 1; i <= count; ++i) {
      const std::int32_t p = CurrentIndex->Get(i);
      // Read straight from the files held in memory: the pass would only push searches' texts out of the cache.
      if (!FastMemberText(p, text, nullptr)) text = CachedMemberText(p, openedHere, openedNow);
      if (!text.empty()) batch.Add(TNameBatch::HashOf(text), p);
    }
    if (openedHere) CloseFiles(openedNow);
    batch.whole = true;
    return BatchMemberOf(keyW);
  }
  // The index holds every member but those pending, which are known.
  std::int32_t index = 0;
  return SearchName(keyW, index) ? CurrentIndex->Get(index) : 0;
}

void TRegistry::SettleNames(bool forget) {
  if (!nameBatch_) return;
  forget = forget || bulkAdds_ == 0;
  TNameBatch& batch = *nameBatch_;
  if (!batch.pending.empty()) {
    auto pending = std::move(batch.pending);
    batch.pending.clear();
    LoadSubset(0);
    if (TMemberIndex* index = SubsetIndex[0].get()) {
      // Changed since the members were added (not by this registry's own paths, which settle first): each
      // is checked to be live and not listed already.
      const bool careful = index->Stamp() != batch.indexStamp;
      // Put in name order through their first 24 bytes in upper case, read as three numbers: when those
      // are plain ASCII in both and differ, they decide as the full comparison would; else it decides.
      struct TSortKey {
        std::array<std::uint64_t, 3> words{};
        bool plain = true;
        std::uint32_t at = 0;
      };
      std::vector<TSortKey> sorted(pending.size());
      for (std::size_t k = 0; k < pending.size(); ++k) {
        TSortKey& key = sorted[k];
        key.at = static_cast<std::uint32_t>(k);
        const std::string& name = pending[k].first;
        for (std::size_t i = 0; i < 24 && i < name.size(); ++i) {
          auto c = static_cast<unsigned char>(name[i]);
          if (c == 0 || c >= 0x80) {
            key.plain = false;
            break;
          }
          if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
          key.words[i / 8] |= std::uint64_t{c} << (8 * (7 - i % 8));
        }
      }
      std::sort(sorted.begin(), sorted.end(), [&](const TSortKey& a, const TSortKey& b) {
        if (a.plain && b.plain)
          for (std::size_t w = 0; w < 3; ++w)
            if (a.words[w] != b.words[w]) return a.words[w] < b.words[w];
        return CompareMemberNames(pending[a.at].first, pending[b.at].first) < 0;
      });
      bool openedHere = false, openedNow = false;
      const auto order = [&](const std::string& key, std::int32_t at) {
        const std::int32_t position = index->Get(at);
        const int o = PrefixOrder(key, position);
        return o != 2 ? o : KeyOrder(key, CachedMemberText(position, openedHere, openedNow));
      };
      // One merge: each key is placed after the one before it, found by steps that double from there.
      std::int32_t lo = 1;
      for (const TSortKey& next : sorted) {
        const auto& [key, p] = pending[next.at];
        if (careful && (p > HighestPosition || IsDeletedMember(p))) continue;
        const std::int32_t n = index->Count();
        std::int32_t probe = lo, step = 1;
        while (probe <= n && order(key, probe) > 0) {
          lo = probe + 1;
          probe += step;
          step *= 2;
        }
        std::int32_t hi = std::min(probe, n + 1);
        while (lo < hi) {
          const std::int32_t mid = lo + (hi - lo) / 2;
          if (order(key, mid) > 0)
            lo = mid + 1;
          else
            hi = mid;
        }
        if (careful && lo <= n && index->Get(lo) == p) {
          ++lo;
          continue;
        }
        index->Insert(lo, p);
        ++lo;
      }
      if (openedHere) CloseFiles(openedNow);
    }
  }
  if (forget) nameBatch_.reset();
}

// ---------------------------------------------------------------------------------------------
// subsets

std::int32_t TRegistry::SubsetCount(int subset) const {
  if (subset < 0 || subset > 5 || !SubsetIndex[static_cast<std::size_t>(subset)]) return 0;
  return SubsetIndex[static_cast<std::size_t>(subset)]->Count();
}

void TRegistry::SetCurrentSubset(int subset) {
  if (subset == CurrentSubset) return;
  try {
    if (subset < 0 || subset > 5) throw std::out_of_range("Subset out of range");
    if (subset != 0 && HideTranslationEditorHook) HideTranslationEditorHook();
    CurrentSubset = static_cast<std::uint8_t>(subset);
    LoadSubset(subset);
    CurrentIndex = SubsetIndex[static_cast<std::size_t>(subset)].get();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error setting registry subset #" + std::to_string(subset), &e);
  }
}

void TRegistry::LoadSubset(int subset) {
  const auto k = static_cast<std::size_t>(subset);
  if (SubsetLoaded[k]) return;
  try {
    auto index = std::make_unique<TMemberIndex>();
    index->LoadFromFile(IndexFileName(subset));
    SubsetIndex[k] = std::move(index);
    SubsetLoaded[k] = true;
  } catch (const std::exception& e) {
    SubsetIndex[k] = std::make_unique<TMemberIndex>();
    SubsetLoaded[k] = true;
    FatalError("Cannot load registry members", &e);
  }
}

void TRegistry::SaveMembers(int subset) {
  if (subset == 0) SettleNames();
  const TAccessLevel level = CurrentAccessLevel();
  if (level == alReadOnly || (subset == 0 && level != alFullAccess) || !IndexSavingEnabled) return;
  const auto k = static_cast<std::size_t>(subset);
  if (!SubsetLoaded[k] || !SubsetIndex[k]) {
    ShowInternalError("Member subset not loaded at TRegistry.SaveMembers");
    return;
  }
  TMemberIndex& index = *SubsetIndex[k];
  // A registry that closes folds the name index's change log into the file.
  const bool fold = closing_ && index.LogEntries() > 0;
  if (!index.Modified && !fold) return;
  std::string path = IndexFileName(subset);
  if (subset == 0 && !fold)
    index.SaveChanges(path);
  else
    index.SaveToFile(path);
  index.Modified = false;
}

void TRegistry::SaveAllSubsets() {
  for (int k = 0; k <= 5; ++k) {
    if (!SubsetLoaded[static_cast<std::size_t>(k)]) continue;
    try {
      SaveMembers(k);
    } catch (const std::exception& e) {
      ShowErrorWithException("Error saving registry members", &e);
      return;
    }
  }
}

void TRegistry::ReleaseSubset(int subset) {
  const auto k = static_cast<std::size_t>(subset);
  // The members pending go with the index as they would with one that held them: what reads it again
  // (a take-back, a reload) has what the file holds.
  if (k == 0) nameBatch_.reset();
  if (CurrentIndex == SubsetIndex[k].get()) CurrentIndex = nullptr;
  SubsetIndex[k].reset();
  SubsetLoaded[k] = false;
}

void TRegistry::ReleaseSubsets(bool all) {
  for (int k = all ? 0 : 1; k <= 5; ++k) ReleaseSubset(k);
}

void TRegistry::ReloadSubset(int subset) {
  ReleaseSubset(subset);
  CurrentSubset = 255;
  SetCurrentSubset(subset);
}

void TRegistry::DeleteSubset(int subset) {
  if (subset <= 0 || subset > 5) {
    ShowInternalError("Deleting SubsetNo=1 at DeleteSubset");
    return;
  }
  CloseFiles(true);
  SaveAllSubsets();
  // Refused writes leave every subset file as it is: renumbered in memory only, the subsets would no
  // longer match their files.
  if (WriteGateRefuses(IndexFileName(subset))) {
    ShowError("Cannot delete registry subset " + std::to_string(subset) + "\r\n" + IndexFileName(subset) + "\r\n" +
              FileErrorText(errno));
    return;
  }
  const int current = CurrentSubset;
  std::error_code ec;
  for (int i = subset; i <= 5; ++i) {
    ReleaseSubset(i);
    RemovePath(IndexFileName(i), ec);
    if (i == 5) break;  // the highest subset has nothing above it to move down
    const std::string above = IndexFileName(i + 1);
    if (fs::exists(above, ec)) RenamePath(above, BasePath() + ".su" + std::to_string(i), ec);
    const auto a = static_cast<std::size_t>(i + 1), b = static_cast<std::size_t>(i);
    if (SubsetLoaded[a]) {
      SubsetIndex[b] = std::move(SubsetIndex[a]);
      SubsetLoaded[b] = true;
      SubsetLoaded[a] = false;
    }
  }
  // The current subset keeps its number; its array may have moved or gone.
  if (current >= subset && current <= 5) {
    CurrentSubset = 255;
    SetCurrentSubset(current);
  }
}

bool TRegistry::NextSubsetNumber(int& subset) {
  if (CurrentSubset >= 5) {
    ShowInformation("Last registry subset in use");
    return false;
  }
  subset = CurrentSubset + 1;
  return true;
}

void TRegistry::AddToSubset(int subset, std::int32_t position) {
  if (subset < 1 || subset > 5) return;
  LoadSubset(subset);
  auto& index = SubsetIndex[static_cast<std::size_t>(subset)];
  index->Insert(index->Count() + 1, position);
}

std::int32_t TRegistry::GetSubsetPosition(std::int32_t index) {
  if (index == 0) return 0;
  SettleNames();
  try {
    if (!CurrentIndex) throw std::runtime_error("No subset selected");
    if (index < 0 || index > CurrentIndex->Count()) throw std::out_of_range("Index " + std::to_string(index));
    return CurrentIndex->Get(index);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error accessing registry memory", &e);
    return 0;
  }
}

bool TRegistry::DirectIndexOf(std::int32_t position, std::int32_t& index) {
  // In the name-ordered subset 0 the entry lies where its own text is found.
  if (CurrentSubset != 0 || SortedSubset || !CurrentIndex) return false;
  bool openedHere = false, openedNow = false;
  const std::string text = CachedMemberText(position, openedHere, openedNow);
  std::int32_t at = 0;
  bool found = false;
  if (!text.empty()) found = SearchName(text, at);
  if (openedHere) CloseFiles(openedNow);
  if (!found) return false;
  for (std::int32_t i = std::max(1, at - 3); i <= std::min(CurrentIndex->Count(), at + 3); ++i)
    if (CurrentIndex->Get(i) == position) {
      index = i;
      return true;
    }
  return false;
}

std::int32_t TRegistry::GetMemberIndex(std::int32_t position) {
  if (position == 0) return 0;
  SettleNames();
  try {
    if (!CurrentIndex) return 0;
    std::int32_t index = 0;
    if (DirectIndexOf(position, index)) return index;
    return CurrentIndex->IndexOf(position);
  } catch (const std::exception&) {
    ReportError("Error computing registry member index");
    return 0;
  }
}

// ---------------------------------------------------------------------------------------------
// searching by name

bool TRegistry::SearchName(const std::string& keyText, std::int32_t& index) {
  std::string keyW;
  bool openedHere = false, openedNow = false;
  bool found = false;
  try {
    UTF8ToWideString(NormalizeText(keyText), keyW);
    if (RecallSearch(keyW, found, index)) return found;
    const std::uint64_t indexStamp = CurrentIndex ? CurrentIndex->Stamp() : 0, textStamp = textStamp_;
    const std::int32_t n = CurrentIndex ? CurrentIndex->Count() : 0;
    std::int32_t lo = 1, hi = n, mid = (lo + hi) / 2, last = 0;
    bool lastLeft = false;
    while (lo <= mid && mid <= hi) {
      const std::int32_t position = CurrentIndex->Get(mid);
      int order = PrefixOrder(keyW, position);
      if (order == 2) order = KeyOrder(keyW, CachedMemberText(position, openedHere, openedNow));
      last = mid;
      if (order == 0) {
        found = true;
        index = mid;
        break;
      }
      const bool left = order < 0;
      lastLeft = left;
      if (left)
        hi = hi > mid ? mid : hi - 1;
      else
        lo = lo < mid ? mid : lo + 1;
      mid = (lo + hi) / 2;
    }
    if (!found) index = last == 0 ? 1 : (lastLeft ? last : last + 1);
    if (CurrentIndex && CurrentIndex->Stamp() == indexStamp && textStamp_ == textStamp) RememberSearch(keyW, found, index);
  } catch (const std::exception&) {
    ReportError("Cannot find registry member index for:" + keyW);
    found = false;
  }
  if (openedHere) CloseFiles(openedNow);
  return found;
}

bool TRegistry::FindMember(const std::string& text, std::int32_t& index) {
  SettleNames();
  const int previous = CurrentSubset;
  const bool busy = IsIndexBusy();
  if (busy) SetCurrentSubset(0);
  bool found = false;
  try {
    if (SubsetCount(CurrentSubset) == 0) {
      index = 1;
    } else {
      // The files are opened by the search only when a probe is not known in memory.
      found = SearchName(text, index);
    }
  } catch (const std::exception&) {
    ReportError("Cannot proceed with registry search");
  }
  if (busy) SetCurrentSubset(previous);
  return found;
}

bool TRegistry::FindMemberPosition(const std::string& text, std::int32_t& position) {
  const int previous = CurrentSubset;
  const bool busy = IsIndexBusy();
  if (busy) SetCurrentSubset(0);
  bool found = false;
  try {
    // Texts are UTF-8 throughout, so the lookup of the text's UTF-8 bytes is this same lookup.
    std::int32_t index = 0;
    found = FindMember(text, index);
    position = CurrentIndex ? CurrentIndex->Get(index) : 0;
  } catch (const std::exception&) {
    ShowError("Error finding registry member position");
  }
  if (busy) SetCurrentSubset(previous);
  return found;
}

void TRegistry::Reindex() {
  const int previous = CurrentSubset;
  SetCurrentSubset(0);
  const std::int32_t reported = SubsetCount(0);
  std::unique_ptr<TProgressBox> box;
  if (HighestPosition > 1000) {
    box = std::make_unique<TProgressBox>();
    box->Start("Reindexing registry", HighestPosition);
  }
  RebuildNameIndex(box.get());
  const std::int32_t found = SubsetCount(0);
  if (found != reported)
    ShowError("Wrong size of registry index\r\nReported: " + std::to_string(reported) + "\r\n" + "Found: " +
              std::to_string(found));
  SetCurrentSubset(previous);
  if (box) box->Finish();
  ShowInformation("Registry checkup complete");
}

void TRegistry::RebuildNameIndex(TProgressBox* box) {
  const int previous = CurrentSubset;
  SetCurrentSubset(0);
  nameBatch_.reset();  // the index is made again from the members, those pending among them
  CurrentIndex->Clear();
  bool opened = false;
  OpenFiles(opened);
  try {
    for (std::int32_t p = 1; p <= HighestPosition && FilesOpen; ++p) {
      if (box && p % 300 == 0) box->ShowDone(p);
      TRegistryMember r;
      ReadMember(p, r);
      if (r.TextOffset == 0) continue;
      std::int32_t q = p;
      if (CheckRedirection(q, 0) || q != p) continue;
      std::string own;
      GetOwnMemberText(q, own);
      std::string display;
      UTF8ToWideString(own, display);
      std::int32_t index = 0;
      if (FindMember(display, index) && (Kind == rkTranslation || Kind == rkComment) && !RepairInProgress)
        ShowError("Duplicate name: " + own);
      CurrentIndex->Insert(index, p);
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error reindexing registry", &e);
  }
  SetCurrentSubset(previous);
  CloseFiles(opened);
}

bool TRegistry::OnlyKeptPlaces() {
  if (HighestPosition <= 0 || SubsetCount(0) != 0) return false;
  try {
    TFilesScope files(*this);
    files.Require();
    std::vector<TRegistryMember> members;
    ReadMemberRange(1, HighestPosition, members);
    return std::all_of(members.begin(), members.end(), [](const TRegistryMember& r) {
      return r.TextOffset == 0 && r.UserCount > 0 && r.UserListHead == 0 && r.RedirectTo == 0;
    });
  } catch (const std::exception&) {
    return false;
  }
}

bool TRegistry::NoLiveMembers() {
  if (HighestPosition <= 0) return true;
  if (SubsetCount(0) != 0) return false;
  try {
    TFilesScope files(*this);
    files.Require();
    std::vector<TRegistryMember> members;
    ReadMemberRange(1, HighestPosition, members);
    return std::all_of(members.begin(), members.end(),
                       [](const TRegistryMember& r) { return r.TextOffset == 0 || r.Redirected != 0; });
  } catch (const std::exception&) {
    return false;
  }
}

bool TRegistry::MendNameIndex() {
  if (CurrentAccessLevel() == alReadOnly) return false;
  SettleNames();
  const int previous = CurrentSubset;
  SetCurrentSubset(0);
  // The index holds exactly the live members when each position it lists is marked once and the marks
  // are the live members: no sort, no copy of the index.
  const std::int32_t highest = std::max(HighestPosition, 0);
  std::vector<char> listed(static_cast<std::size_t>(highest) + 1, 0);
  bool same = true;
  const std::int32_t count = CurrentIndex ? CurrentIndex->Count() : 0;
  if (CurrentIndex)
    for (std::int32_t i = 1; i <= count && same; ++i) {
      const std::int32_t p = CurrentIndex->Get(i);
      if (p < 1 || p > highest || listed[static_cast<std::size_t>(p)]) same = false;
      else listed[static_cast<std::size_t>(p)] = 1;
    }
  SetCurrentSubset(previous);
  bool opened = false;
  OpenFiles(opened);
  // Positions named beyond the member file (cut or emptied) are still named by elements: their places are
  // kept as deleted members with a user, so that no new member takes one and reading them is no error.
  if (const std::int32_t named = NamedBeyondMembers(); named > HighestPosition && FilesOpen) {
    try {
      TRegistryMember kept;
      kept.UserCount = 1;
      const std::int32_t from = static_cast<std::int32_t>(MemberFile.Size() / kRegistryMemberSize) + 1;
      if (from <= named)
        WriteMemberRange(from, std::vector<TRegistryMember>(static_cast<std::size_t>(named - from + 1), kept));
      HighestPosition = std::max(HighestPosition, named);
      same = false;
    } catch (const std::exception& e) {
      ShowErrorWithException("Error keeping the places of lost registry members", &e);
    }
  }
  try {
    // The records in large reads: one pass over the member file.
    constexpr std::int32_t kChunk = 4096;
    std::vector<TRegistryMember> members;
    TRedirectionEnds chains;
    for (std::int32_t first = 1; first <= highest && FilesOpen; first += kChunk) {
      const std::int32_t n = std::min(kChunk, highest - first + 1);
      ReadMemberRange(first, n, members);
      for (std::int32_t k = 0; k < n; ++k) {
        TRegistryMember& r = members[static_cast<std::size_t>(k)];
        // A text no read can give is named anew: left, its member drops out of the index while its users
        // still reach it, and every opening would stumble on it.
        // (A task list's lost name is mended by the list's opening, after the files of its tasks.)
        // A redirection that leads nowhere goes, and the member is its own again: its own text where that
        // is intact, else a lost one.
        const bool misled = r.Redirected != 0 && RedirectionEnd(first + k, chains).Kind != TRedirectionEnd::Member;
        const bool ownTextGone = misled && r.TextOffset == 0;
        if (misled) {
          r.Redirected = 0;
          r.RedirectTo = 0;
          same = false;
        }
        const bool lost = Kind != rkTasklist && (ownTextGone || IsTextRecordDamaged(r));
        if (misled && !lost) WriteMember(first + k, r);
        if (lost) {
          r.TextOffset = static_cast<std::int32_t>(TextFile.Size()) + 1;
          WriteMemberText(first + k, r, LostTextName(first + k));
          WriteMember(first + k, r);
          same = false;
        }
        // Forwarded members are left out of the comparison, as the rebuild leaves them out.
        const bool live = r.TextOffset != 0 && r.Redirected == 0;
        if (live != (listed[static_cast<std::size_t>(first + k)] != 0)) same = false;
      }
    }
    // Files that cannot open show no live member.
    if (!FilesOpen && count != 0) same = false;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error reading registry members", &e);
    same = false;
  }
  CloseFiles(opened);
  if (same) return false;
  RebuildNameIndex(nullptr);
  SaveAllSubsets();
  return true;
}
