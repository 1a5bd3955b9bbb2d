#include "foundation/text_blocks.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>

#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "foundation/system_info.h"
#include "foundation/text_utf8.h"

bool BatchInProgress = false;

namespace {

constexpr std::size_t npos = std::string::npos;

// A text worked on from the front: text = buf[0, w) + buf[r, end). Cutting a block only moves r;
// the text in front of a block moves down to w once. Removing many blocks therefore costs the
// length of the text, where erasing each block would move the whole tail every time.
class TGapText {
public:
  explicit TGapText(std::string text) : buf_(std::move(text)) {}

  std::size_t Size() const { return w_ + buf_.size() - r_; }
  std::size_t KeptSize() const { return w_; }
  char LastKept() const { return buf_[w_ - 1]; }
  std::string_view Rest() const { return std::string_view(buf_).substr(r_); }

  // Moves n characters from the front of the rest to the kept text; returns where they start.
  std::size_t Keep(std::size_t n) {
    if (w_ != r_) std::memmove(buf_.data() + w_, buf_.data() + r_, n);
    const std::size_t from = w_;
    w_ += n;
    r_ += n;
    return from;
  }
  // Gives the last n kept characters back to the front of the rest.
  void Unkeep(std::size_t n) {
    w_ -= n;
    r_ -= n;
    if (w_ != r_) std::memmove(buf_.data() + r_, buf_.data() + w_, n);
  }
  void Drop(std::size_t n) { r_ += n; }
  void SetRest(std::size_t i, char c) { buf_[r_ + i] = c; }
  void Prepend(std::string_view s) {
    if (r_ - w_ < s.size()) Widen(s.size());
    r_ -= s.size();
    std::memcpy(buf_.data() + r_, s.data(), s.size());
  }
  std::string Take() {
    buf_.erase(w_, r_ - w_);
    w_ = r_ = 0;
    return std::move(buf_);
  }
  const char* Data() const { return buf_.data(); }

private:
  // Placeholders longer than their blocks eat the gap; widening by half the text keeps that linear.
  void Widen(std::size_t need) {
    const std::size_t gap = std::max(need, buf_.size() / 2 + 64);
    std::string wider;
    wider.reserve(w_ + gap + buf_.size() - r_);
    wider.append(buf_, 0, w_);
    wider.append(gap, '\0');
    wider.append(buf_, r_);
    r_ = w_ + gap;
    buf_ = std::move(wider);
  }

  std::string buf_;
  std::size_t w_ = 0;
  std::size_t r_ = 0;
};

bool ExtractBlocks(std::string& text, std::string* extracted, std::string_view open, bool keepMarkers,
                   bool toEnd, bool all, std::string_view placeholder, std::string_view close) {
  if (extracted) extracted->clear();
  if (open.empty()) return false;
  // The markers may be views into the text, which is about to move.
  const std::string openMarker(open), closeMarker(close), placeholderText(placeholder);
  open = openMarker;
  close = closeMarker;
  placeholder = placeholderText;
  std::optional<TProgressBox> box;
  if (text.size() > 500000 && !BatchInProgress) {
    box.emplace();
    box->Start("Processing tags", static_cast<std::int64_t>(text.size()));
  }
  struct FinishBox {
    std::optional<TProgressBox>& b;
    ~FinishBox() { if (b) b->Finish(); }
  } finishBox{box};

  TGapText t(std::move(text));
  bool result = false;
  // Where the placeholder lies in the rest: a marker lying wholly inside it is not taken, so a
  // placeholder that holds the opening marker cannot make the loop run for ever.
  std::size_t guardStart = 0, guardEnd = 0;
  // The first double space lying wholly in the kept text, if any.
  std::size_t keptDouble = npos;
  auto keep = [&](std::size_t n) {
    const std::size_t from = t.Keep(n);
    if (keptDouble != npos) return;
    const char* d = t.Data();
    for (std::size_t j = std::max<std::size_t>(from, 1); j < t.KeptSize(); ++j)
      if (d[j - 1] == ' ' && d[j] == ' ') { keptDouble = j - 1; break; }
  };
  auto drop = [&](std::size_t n) {
    t.Drop(n);
    guardStart = guardStart > n ? guardStart - n : 0;
    guardEnd = guardEnd > n ? guardEnd - n : 0;
  };

  // The text lives in the gap buffer meanwhile: whatever happens, it goes back to the caller whole.
  try {
    for (;;) {
      std::string_view rest = t.Rest();
      std::size_t i = FindNoCase(rest, open);
      while (i != npos && i >= guardStart && i + open.size() <= guardEnd) i = FindNoCase(rest, open, i + 1);
      if (i == npos) break;
      const std::size_t p = t.KeptSize() + i + 1;  // 1-based position in the whole text
      if (box && p % 33 == 0) {
        box->SetProgress(static_cast<std::int64_t>(p));
        if (box->Break()) break;
      }
      const std::size_t c = FindNoCase(rest, close, i + open.size());
      if (c == npos && !toEnd) break;
      const std::size_t end = (c == npos) ? rest.size() : c + close.size();
      result = true;
      if (extracted) {
        std::string_view piece = rest.substr(i, end - i);
        if (!keepMarkers) {
          piece.remove_prefix(open.size());
          if (c != npos) piece.remove_suffix(close.size());
        }
        extracted->append(piece);
      }
      keep(i);
      drop(end - i);
      guardStart = 0;
      guardEnd = placeholder.size();
      if (!placeholder.empty()) t.Prepend(placeholder);
      if (t.Size() == 0) break;
      // A double space left at the cut becomes one, as long as it is the text's first double space.
      while (keptDouble == npos) {
        rest = t.Rest();
        if (t.KeptSize() > 0 && t.LastKept() == ' ' && !rest.empty() && rest[0] == ' ') {
          drop(1);
        } else if (rest.size() >= 2 && rest[0] == ' ' && rest[1] == ' ') {
          drop(1);
        } else if (rest.size() >= 3 && rest[1] == ' ' && rest[2] == ' ') {
          // Remove the second character: shift the first one up and drop the front.
          t.SetRest(1, rest[0]);
          t.Drop(1);
          if (guardEnd >= 2) --guardEnd;
        } else {
          break;
        }
      }
      if (!all) break;
      // An opening marker may now run across the cut.
      const std::size_t back = std::min(open.size() - 1, t.KeptSize());
      t.Unkeep(back);
      guardStart += back;
      guardEnd += back;
      if (keptDouble != npos && keptDouble + 1 >= t.KeptSize()) keptDouble = npos;
    }
  } catch (...) {
    text = t.Take();
    throw;
  }
  text = t.Take();
  return result;
}

// The end (one past the closing marker) of the block whose opening marker starts at a, counting
// nested opening markers; npos when no matching close follows. Each marker is searched for again
// only once the work has passed its last position, so one block costs its own length.
std::size_t NestedBlockEnd(std::string_view text, std::size_t a, std::string_view nested, std::string_view close) {
  std::size_t base = a + 1, depth = 0;
  std::size_t n = FindNoCase(text, nested, base), c = FindNoCase(text, close, base);
  for (;;) {
    if (c == npos) return npos;
    if (n != npos && c >= n) {
      ++depth;
      base = n + 1;
      n = FindNoCase(text, nested, base);
      if (c < base) c = FindNoCase(text, close, base);
    } else if (depth == 0) {
      return c + close.size();
    } else {
      --depth;
      base = c + 1;
      c = FindNoCase(text, close, base);
      if (n != npos && n < base) n = FindNoCase(text, nested, base);
    }
  }
}

bool IsShortenSeparator(char32_t c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '-' || c == '|' || c == '/' || c == '\\' || c == '_' ||
         c == ':' || c == ',';
}

}  // namespace

bool ExtractTaggedText(std::string& text, std::string& extracted, std::string_view openMarker, bool keepMarkers,
                       bool toEnd, bool all, std::string_view placeholder, std::string_view closeMarker) {
  const THourglassScope hourglass;
  std::string found;
  const bool result = ExtractBlocks(text, &found, openMarker, keepMarkers, toEnd, all, placeholder, closeMarker);
  extracted = std::move(found);
  return result;
}

bool CutTaggedText(std::string& text, std::string& extracted, std::string_view openMarker, bool toEnd, bool all,
                   std::string_view placeholder, std::string_view closeMarker) {
  return ExtractTaggedText(text, extracted, openMarker, true, toEnd, all, placeholder, closeMarker);
}

bool RemoveTaggedBlocks(std::string& text, std::string_view openMarker, std::string_view closeMarker) {
  return ExtractBlocks(text, nullptr, openMarker, true, false, true, {}, closeMarker);
}

bool RemoveNestedBlock(std::string_view text, std::string_view openMarker, std::string_view nestedOpenMarker,
                       std::string& result, std::string_view closeMarker) {
  const std::size_t a = FindNoCase(text, openMarker);
  const std::size_t end = (a == npos) ? npos : NestedBlockEnd(text, a, nestedOpenMarker, closeMarker);
  std::string out(text);
  if (end != npos) out.erase(a, end - a);
  result = std::move(out);
  return end != npos;
}

void RemoveAllNestedBlocks(std::string_view text, std::string_view openMarker, std::string_view nestedOpenMarker,
                           std::string& result, std::string_view closeMarker) {
  TGapText t{std::string(text)};
  if (!openMarker.empty()) {
    for (;;) {
      const std::string_view rest = t.Rest();
      const std::size_t a = FindNoCase(rest, openMarker);
      if (a == npos) break;
      const std::size_t end = NestedBlockEnd(rest, a, nestedOpenMarker, closeMarker);
      if (end == npos) break;  // unbalanced: leave the rest as it is
      t.Keep(a);
      t.Drop(end - a);
      t.Unkeep(std::min(openMarker.size() - 1, t.KeptSize()));
    }
  }
  result = t.Take();
}

// ---- Shortening and single lines ----

void ShortenString(std::string_view text, int n, std::string& result) {
  try {
    if (n < 10) n = 10;
    const std::size_t limit = static_cast<std::size_t>(n);
    // A text of no more bytes than that has no more characters either.
    if (text.size() <= limit) {
      result.assign(text);
      return;
    }
    // Only the first n + 600 characters can matter.
    std::u32string s;
    bool longer = false;
    for (std::size_t i = 0; i < text.size();) {
      if (s.size() == limit + 600) { longer = true; break; }
      s += text_utf8::DecodeAt(text, i);
    }
    if (!longer && s.size() <= limit) {
      result.assign(text);
      return;
    }
    while (!s.empty() && IsShortenSeparator(s.back())) s.pop_back();
    if (s.size() > limit) {
      std::size_t b = 0;
      while (b < s.size() && IsShortenSeparator(s[b])) ++b;
      s.erase(0, b);
      if (s.size() > limit) s.resize(limit - 4);
    }
    const std::size_t floor = limit / 2;
    while (s.size() > floor && !IsShortenSeparator(s.back())) s.pop_back();
    while (s.size() > floor && IsShortenSeparator(s.back())) s.pop_back();
    result = text_utf8::Encode(s) + " ...";
  } catch (const std::exception&) {
    ShowError("Error at ShortenString");
  }
}

void ShortenAnsiString(std::string& text, int n) {
  std::string shortened;
  ShortenString(text, n, shortened);
  text = std::move(shortened);
}

void AbbreviateMiddle(std::string_view text, int n, std::string& result) {
  std::u32string s = text_utf8::Decode(text);
  const long long len = static_cast<long long>(s.size());
  if (len <= n) {
    result.assign(text);
    return;
  }
  const long long d = len - n + 3;
  // (length - d) div 3 is a 1-based position; below 1 the dots go in front.
  const long long at = std::max(0LL, (len - d) / 3 - 1);
  s.replace(static_cast<std::size_t>(at), static_cast<std::size_t>(std::min(d, len - at)), U"...");
  result = text_utf8::Encode(s);
}

void JoinLines(std::string& text, std::string_view separator) {
  TrimCharSet(text, MakeCharSet("\n\r "), true, true);
  ReplaceAllEx(text, "\r", separator, frMatchCase);
  ReplaceAllEx(text, "\n", "", frMatchCase);
}

void JoinLinesOfEach(std::vector<std::string>& list, std::string_view separator) {
  for (std::string& s : list) JoinLines(s, separator);
}

void ToSingleLine(std::string& text) {
  ShortenAnsiString(text, 180);
  JoinLines(text, " ");
  while (ReplaceAllEx(text, "  ", " ", frMatchCase) > 0) {
  }
}

void ToSingleLineWide(std::string_view text, std::string& result) {
  std::string s;
  ShortenString(text, 180, s);
  TrimCharSet(s, MakeCharSet(" \r\n"), true, true);
  ReplaceAllEx(s, "\n", ".. ", frMatchCase);
  ReplaceAllEx(s, "\r", "", frMatchCase);
  result = std::move(s);
}

// ---- Comparing and searching ----

bool SameTrimmedText(std::string_view a, std::string_view b) {
  static const TCharSet trimmed = MakeCharSet("\n\r !(),./?[\\]|");
  std::string x(a), y(b);
  TrimCharSet(x, trimmed, true, true);
  TrimCharSet(y, trimmed, true, true);
  return !x.empty() && x == y;
}

bool SameTextIgnoringSpacing(std::string_view answer, std::string_view expected) {
  std::string a(answer), e(expected);
  for (const char c : std::string_view("/\\| \r\n,()[].!?")) {
    const std::string one(1, c), twice(2, c), spaceBefore = " " + one, spaceAfter = one + " ";
    for (std::string* s : {&a, &e}) {
      for (bool again = true; again;) {
        again = ReplaceAllEx(*s, twice, one, frMatchCase) > 0;
        again |= ReplaceAllEx(*s, spaceBefore, one, frMatchCase) > 0;
        again |= ReplaceAllEx(*s, spaceAfter, one, frMatchCase) > 0;
      }
    }
  }
  if (a == e) return true;
  static const TCharSet alternatives = MakeCharSet("/;\\|");
  std::string_view rest(e);
  std::string alternative;
  while (!rest.empty()) {
    NextTokenBySet(rest, alternatives, alternative);
    if (SameTrimmedText(a, alternative)) return true;
  }
  return false;
}

// A match counts when the characters on both sides of it in the whole text are separators (or the
// text ends there); every occurrence is tried.
bool ContainsWholeWord(std::string_view word, std::string_view text, const TCharSet& separators) {
  std::size_t p = 0;
  try {
    if (word.empty()) return false;
    for (p = text.find(word); p != npos; p = text.find(word, p + 1)) {
      const std::size_t e = p + word.size();
      if ((p == 0 || InCharSet(separators, text[p - 1])) && (e == text.size() || InCharSet(separators, text[e])))
        return true;
    }
  } catch (const std::exception& ex) {
    ShowErrorWithException("Error searching for word \"" + std::string(word) + "\" in text:\r\n" +
                               std::string(text.substr(std::min(p, text.size()))),
                           &ex);
  }
  return false;
}
