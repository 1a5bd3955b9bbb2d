// Passing registry members through the loaded replace filter.
#include <string>

#include "foundation/file_utils.h"
#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "registries/collection_link.h"
#include "registries/registry.h"
#include "registries/replace_filter.h"

// Runs the filter over a copy of the member's whole text and writes it back only when it differs;
// a comment from the filter goes to the element, if one is given, even when the text stays the
// same.
bool TRegistry::FilterRegistryMember(std::int32_t p, std::int32_t element, std::int32_t& counter) {
  try {
    // The whole text: the one-line caption form would store a shortened text back.
    std::string old;
    // GetMemberText can move the position it is given, so p is kept for the replacement and the
    // error message.
    std::int32_t q = p;
    GetMemberText(q, old);
    std::string text = old, comment;
    const bool changed = ApplyReplaceFilter(text, true, comment) && text != old;
    if (changed) {
      if (CurrentProgressBox) CurrentProgressBox->ShowMessage(old);
      LogInformation("Replacing: " + old + "\r\n" + "   with: " + text);
      ++counter;
      ReplaceInMember(p, old, 0, text, old);
    }
    TReplaceFilter& filter = ReplaceFilter();
    if (element != 0 && !comment.empty() && !filter.KindCode.empty()) {
      const std::string& tag = filter.KindCode;
      RegistryCollection().AddElementComment(element, "<" + tag + ">" + comment + "</" + tag + ">");
      // Cleared last, since tag refers to it; while it is empty, later members add no comment.
      filter.KindCode.clear();
    }
    return changed;
  } catch (const std::exception&) {
    ShowError("Error filtering registry member at #" + std::to_string(p));
    return false;
  }
}
