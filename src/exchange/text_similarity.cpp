// Text similarity over n-gram sets.
#include "exchange/text_similarity.h"

#include <string_view>
#include <unordered_set>
#include <vector>

#include "foundation/html_text.h"
#include "foundation/text_utf8.h"

namespace {

// DecodeAt takes i by reference and moves it past the character it reads, which is why the loop
// has no step of its own. The byte count reserved is an upper limit.
std::u32string Chars(const std::string& s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) out.push_back(text_utf8::DecodeAt(s, i));
  return out;
}

// Lines joined with nothing between them: CR removed, LF dropped, ends trimmed.
std::string Joined(const std::string& text) {
  // "ab\ncd" becomes "abcd", so a text compares equal however its lines are wrapped. Only spaces
  // are trimmed at the ends, not tabs.
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\r' && c != '\n') out += c;
  const std::size_t b = out.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return out.substr(b, out.find_last_not_of(' ') - b + 1);
}

std::string Plain(const std::string& text) {
  std::string plain;
  HTMLToUTF8Text(text, plain);
  return Joined(plain);
}

bool WordBreak(char32_t c) {
  // The underscore stays inside a word, and so does every character from 128 up.
  if (c < 32 || c == ' ') return true;
  if (c == '_') return false;
  return c < 128 && std::u32string_view(U"!\"#$%&'()*+,-./:;<=>?@[\\]^`{|}~").find(c) != std::u32string_view::npos;
}

}  // namespace

// Repeats count in b but not in a: for "abc" and "abcabc" with n = 2, four of b's five pairs (ab,
// bc, ca, ab, bc) are in a, which gives 0.8.
double NGramMatch(const std::string& a, const std::string& b, int n) {
  if (a == b) return 1;
  const std::u32string ca = Chars(a), cb = Chars(b);
  if (n <= 0) return 0;
  // An empty text is never found.
  if (cb.size() < std::size_t(n)) return !ca.empty() && cb.find(ca) != std::u32string::npos ? 0.8 : 0;
  std::unordered_set<std::u32string_view> grams;
  // The set holds views into ca, so ca must outlive it.
  const std::u32string_view va(ca), vb(cb);
  for (std::size_t i = 0; i + std::size_t(n) <= va.size(); ++i) grams.insert(va.substr(i, std::size_t(n)));
  std::size_t found = 0;
  const std::size_t total = vb.size() - std::size_t(n) + 1;
  for (std::size_t i = 0; i < total; ++i) found += grams.count(vb.substr(i, std::size_t(n)));
  return double(found) / double(total);
}

// With a "cats run" and b "cat ran", "cat" is found inside "cats" and "ran" is not: 0.5.
double WordMatch(const std::string& a, const std::string& b) {
  if (a == b) return 1;
  const std::u32string cb = Chars(b);
  std::vector<std::string> words;
  std::string word;
  for (char32_t c : cb) {
    if (WordBreak(c)) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      text_utf8::Append(word, c);
    }
  }
  if (!word.empty()) words.push_back(word);
  if (words.empty()) return 0;  // an empty b counts one word that is not found
  std::size_t found = 0;
  for (const std::string& w : words) found += a.find(w) != std::string::npos ? 1 : 0;
  return double(found) / double(words.size());
}

double DirectionalSimilarity(const std::string& a, const std::string& b) {
  const std::string ja = Joined(a), jb = Joined(b);
  const double s1 = NGramMatch(ja, jb, 5);
  const std::string pa = Plain(ja), pb = Plain(jb);
  const double s2 = WordMatch(pa, pb);
  const double s3 = NGramMatch(pa, pb, 2), s4 = NGramMatch(pa, pb, 3), s5 = NGramMatch(pa, pb, 4),
               s6 = NGramMatch(pa, pb, 5);
  // The weights add up to 2.2, so equal texts give 1.
  return (0.45 * s1 + 0.65 * s2 + 0.1 * s3 + 0.2 * s4 + 0.35 * s5 + 0.45 * s6) / 2.2;
}

// The product is low when either direction is: a short text contained in a long one scores high
// one way and low the other.
double TextSimilarity(const std::string& a, const std::string& b) {
  return DirectionalSimilarity(a, b) * DirectionalSimilarity(b, a);
}
