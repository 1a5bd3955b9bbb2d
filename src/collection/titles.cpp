// TDatabase: element titles, comments and references live in registries; the element record holds only
// their member numbers. Titles, automatic and outline-number titles, question and answer texts,
// comments, references and the collection's fonts.
#include <charconv>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <algorithm>
#include <vector>

#include "collection/database.h"
#include "collection/element_file_scope.h"
#include "collection/templates.h"
#include "components/component_data.h"
#include "components/naming.h"
#include "foundation/formats.h"
#include "platform/clock.h"
#include "foundation/messages.h"
#include "foundation/access_level.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "foundation/text_blocks.h"
#include "foundation/text_utf8.h"
#include "registries/references.h"
#include "registries/registry.h"

namespace {

std::string Num(long long v) { return std::to_string(v); }

// Turns a registry that is not open into an exception, which the calling methods catch and report
// with their own message.
TRegistry& Need(const std::shared_ptr<TRegistry>& registry) {
  if (!registry) throw std::logic_error("The registry is not open");
  return *registry;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The whole string must be the number: "12x" stops after two of three characters and fails. Text
// without digits or a number out of range makes stol throw, which also means no.
bool ReadsAsInteger(const std::string& s, std::int32_t n) {
  try {
    std::size_t used = 0;
    const long v = std::stol(s, &used);
    return used == s.size() && v == n;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

// ---- titles ----

std::int32_t TDatabase::GetTitleMember(std::int32_t n) {
  // The result is a member number of the text registry, 0 when there is no title or the read
  // fails, and -1 for a deleted element.
  if (n == 0) {
    ShowError("ElementNo=0 at GetTitle");
    return 0;
  }
  try {
    TElementInfo r;
    ReadElementInfo(n, r);
    if (r.Status == ElementStatus::Deleted) return -1;
    return r.TitlePtr;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error reading title for " + ElementCaption(n), &e);
    return 0;
  }
}

// Reads the element record and leaves the choice of text to the overload below. Callers that
// already hold the record can use that one and spare the read.
void TDatabase::GetTitle(std::int32_t n, bool withDefault, std::string& text) {
  text.clear();
  if (n == 0) {
    ShowError("ElementNo=0 at GetTitle");
    return;
  }
  try {
    TElementInfo r;
    ReadElementInfo(n, r);
    GetTitle(n, r, withDefault, text);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error reading title for element #" + Num(n), &e);
  }
}

// A deleted element gives an empty text or the deleted mark. Otherwise the registry text is taken,
// and when that is missing or empty the default title stands in, if the caller asked for it.
void TDatabase::GetTitle(std::int32_t n, const TElementInfo& r, bool withDefault, std::string& text) {
  text.clear();
  try {
    if (r.Status == ElementStatus::Deleted || r.TitlePtr == -1) {
      if (withDefault) text = ".. (deleted) ..";
      return;
    }
    if (r.TitlePtr > 0) {
      std::int32_t p = r.TitlePtr;
      Need(TextRegistry).GetMemberText(p, text);
    }
    if (!text.empty() || !withDefault) return;
    // The collection's name serves as the kind: element 25 of a collection named Biology becomes
    // "#25 (Biology)", while the root gets the bare name.
    DefaultTitle(n, CollectionName, text);
    // The root keeps the collection's name from now on; reading a read-only collection writes nothing.
    if (n == 1 && CurrentAccessLevel() != alReadOnly) SetElementTitle(1, text);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error reading title for element #" + Num(n), &e);
  }
}

// Queue positions are 1-based, so list[i - 1] is the title of queue item i; duplicates in the
// queue stay duplicates in the list.
void TDatabase::GetTitleList(const TQueue& queue, std::vector<std::string>& list) {
  list.clear();
  TRegistryFilesScope texts(TextRegistry.get());
  TElementFileScope elements(*this);
  for (std::int32_t i = 1; i <= queue.Count(); ++i) {
    std::string title;
    GetDisplayTitle(queue.Get(i), title);
    list.push_back(std::move(title));
  }
}

// Links an element to an existing text member; member 0 leaves it without a title. The registry's
// users and the record's TitlePtr must change together, so this is more than writing the field.
void TDatabase::SetTitle(std::int32_t n, std::int32_t member) {
  if (n == 0) {
    ShowError("ElementNo=0 at SetTitle");
    return;
  }
  try {
    TElementFileScope scope(*this);
    TElementInfo r;
    ReadElementInfo(n, r);
    // Without this exit, setting the same member again would add and then remove one and the same
    // user.
    if (r.Status == ElementStatus::Deleted || r.TitlePtr == member) return;
    TRegistry& texts = Need(TextRegistry);
    std::int32_t m = member, old = r.TitlePtr;
    // The new member gains its user before the old one loses it. If AddUser throws, the old link
    // and the record stay as they were.
    if (m > 0) texts.AddUser(m, n);
    if (old > 0) texts.RemoveUser(old, n);
    r.TitlePtr = member;
    WriteElementInfo(n, r);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error writing title for " + ElementCaption(n), &e);
  }
}

// Stores a text as the element's title, whereas SetTitle links a member that exists already. A
// refused change ends here without touching the registry or the record.
void TDatabase::SetElementTitle(std::int32_t n, const std::string& text) {
  if (RefusesChange("change the title")) return;
  try {
    TElementFileScope scope(*this);
    // As the file holds it: the reading rules (a last repetition hidden while nothing is memorized,
    // counts capped) must not be written back with the title.
    TElementInfo r;
    ReadElementInfoRaw(n, r);
    std::string line;
    // A short title on one line with no blank at an end (an imported one, mostly) is its own single line.
    if (text.size() <= 180 && (text.empty() || (text.front() != ' ' && text.back() != ' ')) &&
        !std::memchr(text.data(), '\n', text.size()) && !std::memchr(text.data(), '\r', text.size()))
      line = text;
    else
      ToSingleLineWide(text, line);
    // StoreTitle gets the present member number and returns the one to record, which may differ,
    // so the record is written after it.
    r.TitlePtr = Need(TextRegistry).StoreTitle(r.TitlePtr, line, n);
    WriteElementInfo(n, r);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot set element title " + Num(n), &e);
  }
}

// Element 25 of kind Topic gives "#25 (Topic)". IsReplaceableTitle recognises this exact shape, so
// the two must change together. For the root the kind is ignored.
void TDatabase::DefaultTitle(std::int32_t n, const std::string& kind, std::string& text) {
  try {
    if (n == 1) {
      text = CollectionName;
      return;
    }
    // Built in place: a tree walk asks this of every untitled element.
    char digits[16];
    // The longest 32-bit number, -2147483648, needs 11 of the 16 characters, so to_chars has room.
    // It writes no terminating zero, hence the append by pointer range.
    text.assign(1, '#');
    text.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
    text += " (";
    text += kind;
    text += ')';
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot determine the default title", &e);
  }
}

// Tells whether renaming may overwrite a title. The prefixes are compared with case and colon, so
// a title typed by hand that begins with "New:" counts as automatic too. The number n matters only
// for the "#" form.
bool TDatabase::IsAutomaticTitle(std::int32_t n, const std::string& text) {
  return text.empty() || StartsWith(text, "Template:") || StartsWith(text, "Duplicate:") ||
         StartsWith(text, "New:") || StartsWith(text, "Child:") || IsReplaceableTitle(n, text);
}

// Accepts the two generated forms: an outline number in brackets, as in "[1.2.3] Notes", and the
// default title of element n. What follows the closing bracket is not looked at.
bool TDatabase::IsReplaceableTitle(std::int32_t n, const std::string& text) {
  try {
    if (StartsWith(text, "[")) {
      const std::size_t close = text.find(']');
      if (close == std::string::npos) return false;
      const std::string bracket = text.substr(0, close + 1);
      // "[]" holds no number, and "[...]" would pass the character test below because dots are
      // allowed in it.
      if (bracket.size() <= 2 || bracket == "[...]") return false;
      return bracket.find_first_not_of("0123456789.[]") == std::string::npos;
    }
    if (StartsWith(text, "#")) {
      // Collects what stands outside parentheses; the depth count lets the kind itself contain
      // parentheses. From "#25 (Topic)" this leaves "25 " with its blank.
      std::string rest;
      int depth = 0;
      for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '(') ++depth;
        if (depth == 0) rest += c;
        if (c == ')' && depth > 0) --depth;
      }
      if (rest.empty()) return false;
      // Drops the blank that stood before the parenthesis, leaving "25" to compare with n. A bare
      // "#25" would lose its 5 here and so does not count as the default title of element 25.
      rest.erase(text_utf8::LastCharStart(rest));
      return ReadsAsInteger(rest, n);
    }
    return false;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot determine if the title should be replaced\r\n" + text, &e);
    return false;
  }
}

// Under a parent titled "[1.2] Notes" the child gets its default title, under "Physics" it gets
// "Child: Physics". That prefix keeps the title automatic, so a later renumbering can replace it.
void TDatabase::SetChildTitle(std::int32_t n, const std::string& kind) {
  std::string title;
  if (n == 1) {
    DefaultTitle(1, kind, title);
  } else {
    std::string parentTitle;
    GetDisplayTitle(Parent(n), parentTitle);
    if (IsReplaceableTitle(n, parentTitle))
      DefaultTitle(n, kind, title);
    else
      title = "Child: " + parentTitle;
  }
  SetElementTitle(n, title);
}

// The reporting form for single elements: a failure is shown and number comes back empty.
// RenameFolders calls the throwing form instead, so that it can stop at the first broken branch.
void TDatabase::SetOutlineNumberTitle(std::int32_t ancestor, std::int32_t x, std::string& number,
                                      const std::string& base) {
  try {
    SetOutlineNumberTitleOrThrow(ancestor, x, number, base);
  } catch (const std::exception& e) {
    number.clear();
    ShowErrorWithException("Cannot number " + ElementCaption(x) + "\r\nUse File : Repair collection", &e);
  }
}

// Climbs from x towards ancestor and puts each sibling position in front. If x is the third child
// of the ancestor's second child, number grows from "3" to ".3" to "2.3". The ancestor's own
// position is not included, and the climb also ends at the root or at a missing parent.
void TDatabase::SetOutlineNumberTitleOrThrow(std::int32_t ancestor, std::int32_t x, std::string& number,
                                             const std::string& base) {
  number.clear();
  std::int32_t c = x;
  // A broken tree must not loop: a chain is never longer than the tree.
  for (std::int32_t steps = 0, limit = ContentsNodeCount() + 1;; ++steps) {
    if (steps > limit) throw std::runtime_error("Circular branch above element #" + Num(x));
    number = Num(SiblingPositionOrThrow(c)) + number;
    TContentsNode node;
    ReadContentsNode(c, node);
    c = node.Parent;
    // The test comes before the dot is added, so the finished number never starts with one.
    if (c == ancestor || c == 1 || c == 0) break;
    number = "." + number;
  }
  // Only an automatic title is replaced, but number is handed back in either case, because
  // RenameFolders derives the siblings' numbers from it.
  std::string title;
  GetDisplayTitle(x, title);
  if (IsAutomaticTitle(x, title)) SetElementTitle(x, "[" + number + "] " + base);
}

// Renumbers the branch depth first, each element before its children. The number is worked out by
// climbing only for the first child of each parent; its siblings reuse that prefix. Titles that
// are not automatic stay, yet their elements still take up a position.
void TDatabase::RenameFolders(std::int32_t ancestor, std::int32_t branch, const std::string& base) {
  TRegistryFilesScope texts(TextRegistry.get());
  TElementFileScope elements(*this);
  TContentsScope contents(*this);
  const std::int32_t d = GetDescendantCount(branch);
  std::unique_ptr<TProgressBox> box;
  // The quiet mode of an enclosing batch keeps its own box alone.
  if (d > 50 && !BatchOperationActive) {
    box = std::make_unique<TProgressBox>();
    box->Start("Renaming folders", d);
  }
  std::int64_t done = 0;
  bool cancelled = false;
  // Counts each element visited, but refreshes the box and asks for a break only at every 15th.
  // Without a box the user cannot cancel.
  const auto tick = [&](const std::string& oldTitle) {
    ++done;
    if (!box || done % 15 != 0) return;
    box->ShowMessage(oldTitle);
    box->ShowDone(done);
    if (box->Break()) cancelled = true;
  };
  // Each element is met once: links that lead back to one met before end the renaming, told once.
  std::vector<bool> met(std::size_t(std::max(ContentsNodeCount(), 0)) + 1, false);
  // A branch number outside the tree marks the unused element 0 instead of writing past the
  // vector, which has at least one entry.
  met[std::size_t(branch) < met.size() ? std::size_t(branch) : 0] = true;
  // Also refuses numbers outside the tree, so the index into met stays in range. The caller must
  // test for 0, the normal end of a sibling chain, beforehand.
  const auto meet = [&](std::int32_t c, std::int32_t parent) {
    if (c < 1 || std::size_t(c) >= met.size() || met[std::size_t(c)]) {
      ReportTreeCycle(parent);
      cancelled = true;
      return false;
    }
    met[std::size_t(c)] = true;
    return true;
  };
  // A lambda cannot name itself, so it receives itself as an argument for the recursion. All
  // levels share cancelled, which is how a stop deep in the tree ends the outer loops as well.
  const auto renumber = [&](auto& self, std::int32_t parent) -> void {
    std::int32_t c = FirstChild(parent);
    if (c == 0 || cancelled || !meet(c, parent)) return;
    std::string number;
    std::string old;
    GetDisplayTitle(c, old);
    try {
      SetOutlineNumberTitleOrThrow(ancestor, c, number, base);
    } catch (const std::exception& e) {
      // A broken branch ends the renaming, told once.
      ShowErrorWithException("Cannot rename folders at " + ElementCaption(c) + "\r\nUse File : Repair collection", &e);
      cancelled = true;
      return;
    }
    tick(old);
    // The first child's number ends in its position 1, so cutting one character turns "2.1" into
    // "2.", from which the siblings become "2.2" up to "2.10" and on. Directly under the ancestor
    // the prefix is empty.
    const std::string prefix = number.empty() ? number : number.substr(0, number.size() - 1);
    for (std::int32_t i = 1; !cancelled; ) {
      // The children are done before c moves on to the sibling, since c is reused for it.
      if (HasChildren(c)) self(self, c);
      c = NextSibling(c);
      if (c == 0 || cancelled || !meet(c, parent)) break;
      ++i;
      std::string title;
      GetDisplayTitle(c, title);
      if (IsAutomaticTitle(c, title)) SetElementTitle(c, "[" + prefix + Num(i) + "] " + base);
      tick(title);
    }
  };
  renumber(renumber, branch);
  if (box) box->Finish();
}

// ---- question and answer texts ----

void TDatabase::GetQuestionAnswerTexts(std::int32_t n, std::string& question, std::string& answer) {
  // Both texts stay empty for a number out of range, a deleted element or one without components
  // of its own.
  question.clear();
  answer.clear();
  if (n < 1 || n > ElementCount() || IsDeleted(n)) return;
  TComponentData own(this), templ(this), merged(this);
  MergeTemplateComponents(n, own, templ, merged);
  own.ElementNo = n;
  if (own.ComponentNo > 0) own.ExtractQuestionAndAnswer(question, answer, true);
}

// Changes only the element's own components. When it has none nothing is saved, so texts coming
// from its template are not altered through it.
void TDatabase::SetQuestionAnswerTexts(std::int32_t n, const std::string& question, const std::string& answer) {
  if (n < 1 || n > ElementCount() || IsDeleted(n)) return;
  const bool shown = ElementNeighbours().DisplayedElement() == n;
  if (shown) ElementNeighbours().ReloadElement();
  TComponentData own(this), templ(this), merged(this);
  MergeTemplateComponents(n, own, templ, merged);
  if (own.ComponentNo > 0) {
    own.SetQuestionAndAnswer(question, answer);
    own.Save(n);
  }
  // The element on display is loaded again after saving, so that it does not go on showing the
  // earlier texts.
  if (shown) ElementNeighbours().ReloadElement();
}

// The length goes to itemSize when flag is 1 and to otherSize for any other value; the other
// result stays 0. Both are 0 on failure or when the element has no components of its own.
void TDatabase::ComputeTextSizes(std::int32_t n, int flag, std::int64_t& itemSize, std::int64_t& otherSize) {
  itemSize = otherSize = 0;
  try {
    if (n < 1 || n > ElementCount()) return;
    TComponentData own(this), templ(this), merged(this);
    MergeTemplateComponents(n, own, templ, merged);
    if (own.ComponentNo == 0) return;
    (flag == 1 ? itemSize : otherSize) = own.TotalTextLength();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error computing element texts sizes", &e);
  }
}

// ---- comments and references ----

void TDatabase::AddComment(std::int32_t n, const std::string& text) {
  // The newest comment goes on top: adding "A" to "B" stores "A", an empty line, then "B".
  try {
    TElementFileScope scope(*this);
    TRegistry& comments = Need(CommentRegistry);
    TElementInfo r;
    ReadElementInfo(n, r);
    std::string old;
    if (r.ComPtr > 0) {
      std::int32_t p = r.ComPtr;
      comments.GetMemberText(p, old);
    }
    // Text already contained in the comment is not added twice. An empty text is found in any
    // string, so it adds nothing either.
    if (old.find(text) != std::string::npos) return;
    // This only informs; the comment is stored all the same.
    if (text_utf8::Length(old) + text_utf8::Length(text) > 20000)
      ShowInformation("Comment too long:\r\n   Old: " + old + "\r\n   " + "New: " + text);
    std::string combined = text + "\r\n" + "\r\n";
    if (!old.empty()) combined += old + "\r\n";
    // With no other user the member can be rewritten in place and keeps its number.
    if (r.ComPtr > 0 && comments.GetUserCount(r.ComPtr) <= 1) {
      comments.RenameMember(r.ComPtr, combined, false);
    } else if (r.ComPtr > 0) {
      // The member is shared with other elements: renaming it would change their comments too.
      std::int32_t shared = r.ComPtr;
      comments.RemoveUser(shared, n);
      r.ComPtr = comments.AddWideItem(combined, n);
    } else {
      r.ComPtr = comments.AddWideItem(text, n);
    }
    WriteElementInfo(n, r);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error adding comment to " + ElementCaption(n) + "\r\n" + "Comment=" + text, &e);
  }
}

// Gives 0 for element 0, for an element without a reference and after a failed read, so 0 alone
// does not tell these apart.
std::int32_t TDatabase::GetElementReference(std::int32_t n) {
  if (n == 0) return 0;
  try {
    TElementInfo r;
    ReadElementInfo(n, r);
    return r.RefPtr;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot get reference for " + ElementCaption(n), &e);
    return 0;
  }
}

// Stores the reference first and then links it to the element. A failure at either step is
// reported and not passed on to the importer.
void TDatabase::AttachWebReference(std::int32_t n, const std::string& title, const std::string& source,
                                   const std::string& link) {
  try {
    // The pointer form of dynamic_cast gives null for a registry of another type, which is tested
    // next, while Need throws when there is none.
    auto* references = dynamic_cast<TReferenceRegistry*>(&Need(ReferenceRegistry));
    if (!references) throw std::runtime_error("No reference registry");
    TReference ref;
    ref.Element = n;
    ref.Title = title;
    ref.Link = link;
    // "Web import" stays as it is; any other source, say Atlas, becomes Web import: "Atlas".
    ref.Source = source == "Web import" ? source : "Web import: \"" + source + "\"";
    // In this pattern nn stands for the minutes, as mm would mean the month.
    ref.Date = FormatDateTime("mmm dd, yyyy, hh:nn:ss", Now());
    // An equal reference already stored is shared; the element takes the member either way.
    const std::int32_t member = references->AddReference(n, ref);
    // Passing 0 on to SetElementReference would strip the element of the reference it has.
    if (member <= 0) throw std::runtime_error("The reference was not stored");
    SetElementReference(n, member);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot attach references to " + ElementCaption(n), &e);
  }
}

// Member 0 removes the reference. As in SetTitle, an unchanged member returns early, and the new
// user is added before the old one is removed, so a failing AddUser leaves the earlier link whole.
void TDatabase::SetElementReference(std::int32_t n, std::int32_t member) {
  if (n == 0) return;
  try {
    TElementFileScope scope(*this);
    TElementInfo r;
    ReadElementInfo(n, r);
    if (member == r.RefPtr) return;
    TRegistry& references = Need(ReferenceRegistry);
    std::int32_t m = member, old = r.RefPtr;
    if (m > 0) references.AddUser(m, n);
    if (old > 0) references.RemoveUser(old, n);
    r.RefPtr = member;
    WriteElementInfo(n, r);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot set element's reference record", &e);
  }
}

// Reads the Hyperlink of the element's component set, which is stored apart from the RefPtr that
// GetElementReference returns. A set that does not load gives 0.
std::int32_t TDatabase::GetComponentReference(std::int32_t n) {
  try {
    TComponentData set(this);
    if (!set.Load(n)) return 0;
    return set.Parameters.Hyperlink;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error getting reference data\r\n" + ElementCaption(n), &e);
    return 0;
  }
}

// True only for a topic or task whose component set has no Hyperlink. The type is tested first,
// which spares loading the components of other elements.
bool TDatabase::GetArticleData(std::int32_t n) {
  try {
    const ElementType type = GetElementType(n);
    if (type != ElementType::Topic && type != ElementType::Task) return false;
    TComponentData set(this);
    set.Load(n);
    return set.Parameters.Hyperlink == 0;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot access article data for " + ElementCaption(n), &e);
    return false;
  }
}

// ---- fonts ----

void TDatabase::ApplyTranslationFont(TFont& font) const {
  // An empty name means that no translation font is chosen, and the caller's font stays whole.
  // Otherwise name and character set change together, while size and style remain the caller's.
  if (TranslationFontName.empty()) return;
  font.Name = TranslationFontName;
  font.Charset = TranslationCharset;
}

// Replaces the whole font, size and style included, unlike ApplyTranslationFont.
void AssignQuestionAnswerFont(const TDatabase& collection, TFont& font, bool answer) {
  font = answer ? collection.AnswerFont : collection.QuestionFont;
}

// Returns the title by value for callers that cannot pass a string to be filled.
std::string TDatabaseCollectionLink::GetDisplayTitle(TDatabase& collection, std::int32_t element) {
  std::string title;
  collection.GetDisplayTitle(element, title);
  return title;
}
