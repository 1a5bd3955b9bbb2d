// Rewriting the links of added HTML texts: slot files, other elements, and the folders of saved pages.
#include "collection/relinking.h"

#include <charconv>
#include <stdexcept>

#include "collection/database.h"
#include "foundation/filespace.h"
#include "foundation/queue.h"
#include "foundation/text_files.h"
#include "foundation/text_helpers.h"
#include "platform/paths.h"

std::unique_ptr<TQueue> ElementNumberMap, SlotNumberMap, AddedHTMLSlots;

namespace {

constexpr std::string_view kSlotOpening = "<a href=\"KorvantisSlotFile=(";
constexpr std::string_view kElementOpening = "<a href=\"KorvantisElementNo=(";
constexpr std::string_view kOpeningEnd = ")\">";

std::string Slashes(std::string s) {
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

bool ReadNumber(std::string_view text, std::int32_t& n) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  return ec == std::errc() && end == text.data() + text.size();
}

std::int32_t Mapped(const TQueue* map, std::int32_t n) {
  return map && n >= 1 && n <= map->Count() ? map->Get(n) : 0;
}

// Walks the links that start with opening; rewrite gets the number read (or -1 when unreadable), the
// text after the opening's end, and appends what replaces the link, returning how much of the rest it
// used. Text outside the links is copied as it is.
template <typename Rewrite>
std::string EachLink(const std::string& text, std::string_view opening, Rewrite rewrite) {
  std::string out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t start = FindNoCase(text, opening, at);
    if (start == std::string::npos) break;
    const std::size_t numberAt = start + opening.size();
    const std::size_t close = text.find(kOpeningEnd, numberAt);
    if (close == std::string::npos) break;  // not a link we wrote: left as it is
    std::int32_t n = -1;
    if (!ReadNumber(std::string_view(text).substr(numberAt, close - numberAt), n)) n = -1;
    out.append(text, at, start - at);
    if (n < 0) {
      out.append(text, start, close + kOpeningEnd.size() - start);
      at = close + kOpeningEnd.size();
      continue;
    }
    at = close + kOpeningEnd.size();
    at += rewrite(n, std::string_view(text).substr(at), out);
  }
  out.append(text, at, std::string::npos);
  return out;
}

}  // namespace

std::string MapSlotLink(std::int32_t slot, const std::string& link) {
  const std::string plain = Slashes(link);
  if (link.size() > 255) return plain;
  for (char c : link)
    if (!((c >= '.' && c <= '9') || c == '\\')) return plain;
  // A link written with backslashes only is one part and does not read as a number.
  const std::size_t cut = link.rfind('/');
  std::int32_t old = 0;
  if (!ReadNumber(std::string_view(link).substr(cut == std::string::npos ? 0 : cut + 1), old)) return plain;
  const std::int32_t n = Mapped(SlotNumberMap.get(), old);
  if (n == 0) return plain;
  return Slashes(GetRelativeSlotPath(slot, n));
}

std::string RelinkHTMLText(const std::string& page, std::int32_t slot) {
  std::string text = EachLink(page, kSlotOpening, [&](std::int32_t n, std::string_view, std::string& out) {
    // Slot 0 and slots beyond the map lose the opening; the link text and closing tag stay.
    if (n != 0 && SlotNumberMap && n <= SlotNumberMap->Count())
      out += std::string(kSlotOpening) + std::to_string(SlotNumberMap->Get(n)) + std::string(kOpeningEnd);
    return std::size_t(0);
  });
  text = EachLink(text, kElementOpening, [&](std::int32_t n, std::string_view rest, std::string& out) {
    const std::int32_t m = Mapped(ElementNumberMap.get(), n);
    const std::size_t end = FindNoCase(rest, "</A>");
    std::string linkText(rest.substr(0, end));
    if (linkText == std::to_string(n)) linkText = m != 0 ? std::to_string(m) : "(unavailable)";
    if (m != 0) out += std::string(kElementOpening) + std::to_string(m) + std::string(kOpeningEnd);
    out += linkText;
    if (m != 0) out += "</a>";
    return end == std::string_view::npos ? rest.size() : end + 4;
  });
  // Saved-page resources: src="<slot path>_files/...". Only the mapped paths change.
  std::string out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t start = FindNoCase(text, "src=\"", at);
    if (start == std::string::npos) break;
    const std::size_t valueAt = start + 5;
    const std::size_t quote = text.find('"', valueAt);
    if (quote == std::string::npos) break;
    const std::string value = text.substr(valueAt, quote - valueAt);
    std::size_t files = value.find("_files/");
    if (files == std::string::npos) files = value.find("_files\\");
    out.append(text, at, valueAt - at);
    if (files == std::string::npos) {
      out += value;
    } else {
      out += MapSlotLink(slot, value.substr(0, files)) + "_files/" + Slashes(value.substr(files + 7));
    }
    at = quote;
  }
  out.append(text, at, std::string::npos);
  return out;
}

void TDatabase::RelinkElementHTML(std::int32_t slot) {
  const std::string path = GetSlotPath(slot, "htm", 2);
  const std::string page = ReadStringFromTextFile(path);
  const std::string relinked = RelinkHTMLText(page, slot);
  // Rewritten whole or not at all, and only when a link changed.
  if (relinked != page) WriteFileAtomically(path, relinked);
}

void TDatabase::RelinkAddedElements() {
  if (!AddedHTMLSlots) return;
  for (std::int32_t i = 1; i <= AddedHTMLSlots->Count(); ++i) RelinkElementHTML(AddedHTMLSlots->Get(i));
}
