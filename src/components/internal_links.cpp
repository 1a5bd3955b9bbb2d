/*
 * Recognises collection links in an address and turns them into messages for the element window.
 * Each key is searched for in the whole address, its argument is cut out and checked, and the
 * caller's poster receives the result. Only a title needs the database here, to find an element
 * through the text registry. Nothing is shown or opened directly.
 */
#include "components/internal_links.h"

#include <charconv>
#include <cstring>

#include "collection/database.h"
#include "collection/element_file_scope.h"
#include "components/component_records.h"
#include "foundation/messages.h"
#include "foundation/open_external.h"
#include "registries/registry.h"

namespace {

// Digits only: no sign, no blanks.
bool DecimalNumber(const std::string& text, std::int32_t& value) {
  // The first-character test refuses a minus sign, which from_chars would accept. Trailing
  // characters and values above 2147483647 fail below.
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, value);
  return r.ec == std::errc() && r.ptr == end;
}

// The first user of the text member whose text is the title; 0 when there is none.
std::int32_t ElementOfTitle(TDatabase& db, const std::string& title) {
  if (!db.TextRegistry) return 0;
  TRegistry& texts = *db.TextRegistry;
  // Lives until the function returns, so it spans all the registry calls below.
  const TRegistryFilesScope open(&texts);
  std::int32_t member = 0;
  if (!texts.FindMemberPosition(title, member) || member <= 0 || texts.GetUserCount(member) <= 0) return 0;
  bool single = true;
  return texts.GetFirstUser(member, single);
}

}  // namespace

bool ProcessInternalHyperlink(TDatabase* db, const std::string& address, const TInternalLinkPoster& post) {
  bool found = false;
  try {
    // The argument of a key: from its "(" up to the next ")".
    const auto argument = [&](const char* key, std::string& arg) {
      const std::size_t at = address.find(key);
      if (at == std::string::npos) return false;
      found = true;
      const std::size_t start = at + std::strlen(key);
      const std::size_t end = address.find(')', start);
      arg = address.substr(start, end == std::string::npos ? std::string::npos : end - start);
      return true;
    };
    std::string arg;
    std::int32_t n = 0;
    if (argument(CollectionLinkKeys[clkElementNo], arg)) {
      // A malformed number ends the processing, so later keys are not tried; the address still
      // counts as an internal link.
      if (!DecimalNumber(arg, n)) return true;
      post(ilmGoToElement, 0, n);
    }
    if (argument(CollectionLinkKeys[clkElementTitle], arg) && db) {
      const std::int32_t element = ElementOfTitle(*db, arg);
      if (element != 0) post(ilmGoToElement, 0, element);
    }
    if (argument(CollectionLinkKeys[clkRegistryMember], arg)) {
      // The argument is a member number, optionally followed by a comma and a kind name. Without a
      // comma the name is empty.
      const std::size_t comma = arg.find(',');
      if (!DecimalNumber(arg.substr(0, comma), n)) return true;
      const std::string name = comma == std::string::npos ? std::string() : arg.substr(comma + 1);
      post(ilmRegistryLink, RegistryKindFromName(name), n);
    }
    if (argument(CollectionLinkKeys[clkSlotFile], arg) && DecimalNumber(arg, n)) post(ilmSlotFile, 0, n);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error processing internal hyperlink", &e);
  }
  // Still true if an exception came after a key was recognised.
  return found;
}
