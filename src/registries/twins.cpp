// The phonetic twins: twin 1 holds words, twin 2 their transcriptions. A member's slot field names its
// main partner; every partner that points at a member is one of its users. Transcription of texts and
// the recovery of the links.
#include <stdexcept>

#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "foundation/text_utf8.h"
#include "platform/paths.h"
#include "registries/files_scope.h"
#include "registries/registry.h"

namespace {
// Keeps words and transcriptions linked in both directions and turns running text into
// transcription. A link has two halves, the main partner in a member's slot and the entry in the
// partner's user list, so AddPair, RepairTwin and DeleteTwinMember must look after both sides.
// GetTranscription cuts a text into tokens and GetWordTranscription resolves each one, calling
// itself for compounds and possessives and SpellAcronym for capitals. RecoverTwinRegistry compares
// the halves in both directions and adds the users that are missing.
bool IsUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLetter(char c) { return IsUpperLetter(c) || (c >= 'a' && c <= 'z'); }

// Of the ASCII range up to 126, only digits, letters and the underscore belong to a token; hyphen
// and apostrophe separate. Bytes from 128 up are not separators, so multi-byte UTF-8 characters
// stay whole.
bool IsTokenSeparator(unsigned char c) {
  return c <= 47 || (c >= 58 && c <= 64) || (c >= 91 && c <= 94) || c == 96 || (c >= 123 && c <= 126);
}

// The whole text of the partner (the twin windows edit it and store it back); empty when there is none.
// False when the partner could not be read: the read has said why.
bool ReadPartnerText(TRegistry& from, TRegistry& to, std::int32_t position, std::string& text) {
  text.clear();
  const std::int32_t partner = from.GetFilespaceSlot(position);
  if (partner == 0) return true;
  std::int32_t p = partner;
  TRegistryMember record;
  return to.ReadTextAndRecord(p, true, text, record);
}

// Drops the success flag, so a caller that must tell an unreadable partner from a missing one has
// to use ReadPartnerText.
std::string PartnerText(TRegistry& from, TRegistry& to, std::int32_t position) {
  std::string text;
  ReadPartnerText(from, to, position, text);
  return text;
}

bool HasUser(TRegistry& r, std::int32_t position, std::int32_t user) {
  TQueue users;
  r.GetUsers(position, users, false);
  return users.Contains(user);
}
}  // namespace

std::int32_t TTwinRegistries::AddPair(const std::string& source, const std::string& transcription) {
  const std::int32_t p1 = First->AddText(source);
  const std::int32_t p2 = Second->AddText(transcription);
  // If only the transcription could not be added, the word stays in the first twin without a link
  // and its position is still returned.
  if (p1 == 0 || p2 == 0) return p1;
  std::int32_t a = p1, b = p2;
  First->AddUser(a, p2);
  Second->AddUser(b, p1);
  First->SetFilespaceSlot(p1, p2);
  // The slot holds one partner only. If the transcription already belonged to another word, that
  // word stays among its users while the newest word becomes the main partner.
  Second->SetFilespaceSlot(p2, p1);
  return p1;
}

void TTwinRegistries::SetTranscription(const std::string& source, const std::string& transcription) {
  std::int32_t index = 0;
  // The search yields an index into the current subset, which has to be turned into a member
  // position before the link is changed.
  if (First->FindMember(source, index))
    First->RepairTwin(First->GetSubsetPosition(index), transcription);
  else
    AddPair(source, transcription);
}

// Works from either twin, as Twin is the opposite registry. Say word 5 moves from partner 9 to 12:
// if 9 still has users, its slot is pointed at the first of them, 12 gets 5 as main partner, 5
// gains user 12 and then loses user 9, and last its own slot becomes 12.
void TOneTwinRegistry::RepairTwin(std::int32_t position, const std::string& transcription) {
  if (!Twin) return;
  const std::int32_t old = GetFilespaceSlot(position);
  if (old != 0 && !Twin->IsDeletedMember(old)) {
    std::string current;
    std::int32_t o = old;
    Twin->GetMemberText(o, current);
    // The new text is normalized before the comparison, so a difference that normalizing removes
    // does not touch the links.
    if (current == NormalizeText(transcription)) return;
  }
  const std::int32_t fresh = Twin->UpdateUserText(old, transcription, position);
  // The old partner may have gone with its last user and its place been taken by the new one.
  const bool samePlace = fresh == old;
  // An old partner that other members still use must not go on naming this member as its main one.
  if (old != 0 && !samePlace && !Twin->IsDeletedMember(old) && Twin->GetUserCount(old) > 0) {
    bool single = false;
    Twin->SetFilespaceSlot(old, Twin->GetFirstUser(old, single));
  }
  if (fresh != 0) Twin->SetFilespaceSlot(fresh, position);
  if (!samePlace) {
    std::int32_t p = position;
    // The new partner joins before the old one leaves, so the member never runs out of users.
    if (fresh != 0) AddUser(p, fresh);
    // Set again so that the removal starts from the given position, whatever AddUser did to its
    // argument.
    p = position;
    if (old != 0) RemoveUser(p, old);
  }
  SetFilespaceSlot(position, fresh);
}

void TOneTwinRegistry::DeleteTwinMember(std::int32_t position, bool ask) {
  try {
    TQueue users;
    // The users are the partners' positions; they are read before the deletion because they are
    // needed after the member is gone.
    GetUsers(position, users, false);
    DeleteMember(position, ask);
    // Declined or not allowed: the member stays, and so do its partners' links to it.
    if (!Twin || !IsDeletedMember(position)) return;
    for (std::int32_t i = 1; i <= users.Count(); ++i) {
      std::int32_t u = users.Get(i);
      if (u > 0 && u <= Twin->HighestPosition && !Twin->IsDeletedMember(u)) Twin->RemoveUser(u, position);
    }
  } catch (const std::exception&) {
    ShowError("Error deleting twin registry member");
  }
}

std::string TTwinRegistries::PartnerText1(std::int32_t position) { return PartnerText(*First, *Second, position); }
std::string TTwinRegistries::PartnerText2(std::int32_t position) { return PartnerText(*Second, *First, position); }

void TTwinRegistries::ListPartners(int twin, std::int32_t position,
                                   std::vector<std::pair<std::string, std::int32_t>>& list) {
  list.clear();
  TRegistry& own = twin == 1 ? static_cast<TRegistry&>(*First) : *Second;
  TRegistry& other = twin == 1 ? static_cast<TRegistry&>(*Second) : *First;
  try {
    TQueue users;
    own.GetUsers(position, users, false);
    for (std::int32_t i = 1; i <= users.Count(); ++i) {
      std::int32_t u = users.Get(i);
      std::string text;
      other.GetMemberAnsiText(u, text);
      // The number is taken from the queue again because u was handed to the read as a modifiable
      // variable.
      list.emplace_back(text, users.Get(i));
    }
  } catch (const std::exception&) {
    ShowError("Cannot enumerate over registry users at member " + std::to_string(position));
  }
}

void TTwinRegistries::OpenBoth(bool& opened1, bool& opened2) {
  First->OpenFiles(opened1);
  Second->OpenFiles(opened2);
}

void TTwinRegistries::CloseBoth(bool opened1, bool opened2) {
  // Closed in the reverse order of opening, each registry with the flag that its own opening set.
  Second->CloseFiles(opened2);
  First->CloseFiles(opened1);
}

std::string TTwinRegistries::GetTranscription(const std::string& text) {
  std::string result;
  try {
    bool o1 = false, o2 = false;
    // Both twins are opened once around the whole text rather than for each word.
    OpenBoth(o1, o2);
    std::size_t i = 0;
    while (i < text.size()) {
      while (i < text.size() && IsTokenSeparator(static_cast<unsigned char>(text[i]))) ++i;
      std::size_t j = i;
      while (j < text.size() && !IsTokenSeparator(static_cast<unsigned char>(text[j]))) ++j;
      // Long runs are taken 30 characters at a time.
      std::string_view token(text.data() + i, j - i);
      while (!token.empty()) {
        std::size_t cut = 0;
        // DecodeAt moves cut past one character, so the limit counts characters while cut counts
        // bytes. A run of 65 characters is looked up in pieces of 30, 30 and 5, none above the
        // limit of GetWordTranscription.
        for (int k = 0; k < 30 && cut < token.size(); ++k) text_utf8::DecodeAt(token, cut);
        result += " " + GetWordTranscription(std::string(token.substr(0, cut)));
        token.remove_prefix(cut);
      }
      i = j;
    }
    CloseBoth(o1, o2);
  } catch (const std::exception&) {
    ShowError("Cannot get transcription of " + text);
  }
  // Each word was added with a space before it, so the ends are trimmed; a text of separators
  // alone gives an empty string.
  const std::size_t a = result.find_first_not_of(' ');
  return a == std::string::npos ? std::string() : result.substr(a, result.find_last_not_of(' ') - a + 1);
}

// The attempts run from exact to loose: the word itself, its neighbour in the search order, hyphen
// parts, possessive, trailing apostrophe, acronym. A stored entry therefore wins over any derived
// form, and each recursive call gets a shorter word, so the recursion ends.
std::string TTwinRegistries::GetWordTranscription(const std::string& word) {
  const std::size_t length = text_utf8::Length(word);
  // A word whose transcription cannot be had reads as an unknown word, never as nothing.
  const std::string unknown(length, '?');
  try {
    if (length > 30) return "?";
    std::int32_t index = 0;
    std::string partner;
    if (First->FindMember(word, index))
      return ReadPartnerText(*First, *Second, First->GetSubsetPosition(index), partner) ? partner : unknown;
    // After a failed search the member just before the index it left is compared too, by SameText.
    // Index 1 has no member before it.
    if (index > 1) {
      const std::int32_t before = First->GetSubsetPosition(index - 1);
      std::string text;
      std::int32_t p = before;
      First->GetMemberText(p, text);
      if (SameText(text, word)) return ReadPartnerText(*First, *Second, before, partner) ? partner : unknown;
    }
    // Splits at the first hyphen and leaves later ones to the recursion: "a-b-c" becomes "a" and
    // "b-c", and then "b" and "c".
    if (const std::size_t h = word.find('-'); h != std::string::npos)
      return GetWordTranscription(word.substr(0, h)) + "-" + GetWordTranscription(word.substr(h + 1));
    // For "dog's" the part before the first apostrophe is looked up and "z" is added to its
    // transcription.
    if (word.find("'s") != std::string::npos) return GetWordTranscription(word.substr(0, word.find('\''))) + "z";
    if (!word.empty() && word.back() == '\'') return GetWordTranscription(word.substr(0, word.size() - 1));
    // Only the first two characters need to be capitals, so "TVs" is spelled out like "USA".
    if (length >= 2 && length <= 7 && IsUpperLetter(word[0]) && IsUpperLetter(word[1])) return SpellAcronym(word);
    return unknown;
  } catch (const std::exception&) {
    ShowError("Error fetching transcription for " + word);
    return unknown;
  }
}

std::string TTwinRegistries::SpellAcronym(const std::string& word) {
  std::string out;
  for (std::size_t i = 0; i < word.size();) {
    const std::size_t start = i;
    text_utf8::DecodeAt(word, i);
    const std::string c = word.substr(start, i - start);
    // A single letter is too short for the acronym rule, so this call cannot come back here.
    // Characters that are not ASCII letters are copied: "MP3" gives the transcriptions of M and P
    // and then 3, in quotes.
    out += (c.size() == 1 && IsLetter(c[0]) ? GetWordTranscription(c) : c) + " ";
  }
  if (!out.empty()) out.pop_back();
  return "\"" + out + "\"";
}

// ---------------------------------------------------------------------------------------------
// recovery

std::int32_t RecoverTwinLinks(TOneTwinRegistry& source, TOneTwinRegistry& target, std::int32_t offset,
                              TProgressBox* box) {
  // Checks one direction only: each partner named by a source member must list that member as a
  // user. RecoverTwinRegistry calls it a second time with the roles exchanged.
  std::int32_t repaired = 0;
  const std::int32_t highest = source.HighestPosition;
  for (std::int32_t p = 1; p <= highest; ++p) {
    if (box && p % 10 == 0) {
      box->SetProgress(offset + p);
      if (box->Break()) break;
    }
    if (source.IsDeletedMember(p)) continue;
    TQueue partners;
    source.GetUsers(p, partners, false);
    // The main partner is checked together with the users, so that a link known only from the slot
    // is also mirrored.
    const std::int32_t slot = source.GetFilespaceSlot(p);
    if (slot != 0)
      partners.Add(slot, false);
    else if (box)
      box->LogMessage("Warning! No association for " + source.GetMemberCaption(p), false);
    for (std::int32_t i = 1; i <= partners.Count(); ++i) {
      std::int32_t u = partners.Get(i);
      // A partner that is deleted or lies beyond the other twin lists no one and cannot take a user: the
      // dangling link is reported and counted all the same, so that the checkup never looks clean over it.
      const bool gone = u <= 0 || u > target.HighestPosition || target.IsDeletedMember(u);
      if (!gone && HasUser(target, u, p)) continue;
      // A caption can be asked for only within the target's range; a position outside it is named
      // by its number.
      const std::string partner = u > 0 && u <= target.HighestPosition
                                      ? target.GetMemberCaption(u)
                                      : target.DisplayName() + " #" + std::to_string(u);
      if (!gone) target.AddUser(u, p);
      ++repaired;
      if (box) box->LogMessage("Cannot find " + source.GetMemberCaption(p) + " among users of " + partner, true);
    }
  }
  return repaired;
}

std::int32_t RecoverTwinRegistry(TTwinRegistries& twins, int direction) {
  // The direction only decides which twin is checked first; both passes are run either way.
  TOneTwinRegistry& one = direction == 2 ? *twins.Second : *twins.First;
  TOneTwinRegistry& two = direction == 2 ? *twins.First : *twins.Second;
  TProgressBox box;
  std::int32_t repaired = 0;
  // Widened before adding, so that the sum of two large positions cannot overflow 32 bits.
  box.StartReport("Recovering twin registry", static_cast<std::int64_t>(one.HighestPosition) + two.HighestPosition);
  try {
    repaired += RecoverTwinLinks(one, two, 0, &box);
    // The offset carries the progress on from the first pass: with 500 and 400 members, this one
    // reports from 510 to 900.
    repaired += RecoverTwinLinks(two, one, one.HighestPosition, &box);
  } catch (const std::exception&) {
    box.Finish();
    ShowError("Error recovering twin registry");
    // The count holds only what completed passes returned; repairs made in the pass that failed
    // are not in it.
    return repaired;
  }
  box.Finish();
  return repaired;
}
