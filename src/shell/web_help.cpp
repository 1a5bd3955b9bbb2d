/*
 * Builds the addresses of the help pages and searches from configurable bases.
 * LoadWebHelpAddresses fills the bases, and the search functions pass the user's text through
 * Encode and append it with Join. An empty base gives an empty address, which callers have to test
 * for.
 */
#include "shell/web_help.h"

#include "foundation/text_helpers.h"
#include "platform/ini.h"

namespace {

// The base with one "/" before what follows.
std::string Join(std::string base, const std::string& rest) {
  // An empty base stays empty, so that an unset address does not turn into a bare "/index.php"
  // path. Otherwise "a" and "a/" both give "a/b" for the rest "b".
  if (base.empty()) return {};
  if (base.back() != '/') base += '/';
  return base + rest;
}

// Percent-encoded, with spaces as "+" where the query form wants them.
std::string Encode(const std::string& text, bool plusForSpace) {
  std::string out = PercentEncode(text);
  if (!plusForSpace) return out;
  std::string result;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out.compare(i, 3, "%20") == 0) {
      result += '+';
      // Together with the loop's own step this passes all three characters of "%20", so "a%20b"
      // becomes "a+b".
      i += 2;
    } else {
      result += out[i];
    }
  }
  return result;
}

}  // namespace

void LoadWebHelpAddresses(const TIniFile& ini, TWebHelpAddresses& a) {
  // The value already in the field is the default, so a missing key keeps what the structure
  // started with.
  const auto read = [&ini](const char* key, std::string& value) { value = ini.ReadString("Web help", key, value); };
  read("Troubleshooter", a.Troubleshooter);
  read("FAQ page", a.FAQPage);
  read("Downloads", a.Downloads);
  read("Videos", a.Videos);
  read("Wiki", a.Wiki);
  read("Help site", a.HelpSite);
  read("Wiki site", a.WikiSite);
  read("Forum", a.Forum);
  read("Web search", a.WebSearch);
  read("Groups", a.Groups);
  read("Support", a.Support);
  read("FAQ prefix", a.FAQPrefix);
}

std::string WikiSearchAddress(const TWebHelpAddresses& a, const std::string& text) {
  return Join(a.Wiki, "index.php?title=Special%3ASearch&search=" + Encode(text, true) + "&ns0=1&fulltext=Search");
}

std::string WebSearchAddress(const TWebHelpAddresses& a, const std::string& text) {
  return Join(a.WebSearch, "search?q=Korvantis+" + Encode(text, false));
}

std::string GroupsSearchAddress(const TWebHelpAddresses& a, const std::string& text) {
  return Join(a.Groups, "groups?hl=en&lr=&ie=UTF-8&edition=us&q=korvantis+" + Encode(text, false));
}

std::string SiteSearchAddress(const TWebHelpAddresses& a, const std::string& site, const std::string& text) {
  if (site.empty()) return {};
  return Join(a.WebSearch, "search?q=" + Encode("site:" + site + " " + text, false));
}

std::string FAQAddress(const TWebHelpAddresses& a, const std::string& stored) {
  // The cut to 57 characters comes before the encoding, so no percent escape is split, and the
  // encoded part can be longer than 57.
  if (!stored.empty() && !a.FAQPrefix.empty()) return a.FAQPrefix + Encode(stored.substr(0, 57), false);
  return a.FAQPage;
}
