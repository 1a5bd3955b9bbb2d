// User counts and the chains of user records in NAME.lst.
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "components/component_records.h"
#include "foundation/messages.h"
#include "foundation/progress_box.h"
#include "foundation/queue.h"
#include "foundation/text_blocks.h"
#include "registries/collection_link.h"
#include "registries/files_scope.h"
#include "registries/registry.h"

// Tells whether the member is deleted, which a text offset of 0 marks, and if so warns with the
// position and the user. A caller that has already read the record passes it to save a second
// read.
bool TRegistry::WarnDeletedMember(std::int32_t& position, std::int32_t user, const TRegistryMember* record) {
  TRegistryMember r;
  if (record) r = *record;
  else ReadMember(position, r);
  if (r.TextOffset != 0) return false;
  ShowInformation("Warning! Element count operation on a deleted registry member\r\n   Registry: " + RegistryKindName(Kind) +
                  "\r\n   " + "Posit: " + std::to_string(position) + "\r\n   " + "Used by: " +
                  RegistryCollection().ElementCaption(user));
  // Cleared after the message has quoted it. The position is the caller's own variable, so the
  // caller is left with no member instead of a deleted one.
  position = 0;
  return true;
}

// Decides what happens to a member whose last user has gone. Some kinds keep it, the media, font,
// script, style and similar kinds ask the user unless registry changes are silent, and the rest
// let it go unasked. An exception counts as no, so the member stays.
bool TRegistry::CanDeleteUnused(std::int32_t position) {
  try {
    switch (Kind) {
      case rkTemplate:
      case rkLexicon:  // a word stays when its last text goes
      case rkCategory:
      case rkTasklist:
        return false;
      case rkFont:
      case rkImage:
      case rkSound:
      case rkVideo:
      case rkScript:
      case rkStyle:
      case rkBinary:
      case rkOLE: {
        if (SilentRegistryChanges) return true;
        std::int32_t p = position;
        std::string line;
        GetMemberAnsiText(p, line);
        return AskYesNo("Remove unused member from " + Name + " registry?" + "\r\n" + "Member=" + line) == mrYes;
      }
      default:
        return true;
    }
  } catch (const std::exception&) {
    ShowError("Cannot assert deletability " + GetMemberCaption(position));
    return false;
  }
}

// ---------------------------------------------------------------------------------------------
// one user

void TRegistry::AddUser(std::int32_t& position, std::int32_t user) {
  // The check gets a copy, so it cannot alter the caller's position. AddUserRecord gets the real
  // one and may redirect it or set it to 0.
  std::int32_t p = position;
  if (IsInvalidPosition(p)) return;
  TFilesScope files(*this);
  try {
    files.Require();
    AddUserRecord(position, user);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot add member user " + std::to_string(user) + " at position " + std::to_string(position),
                           &e);
  }
}

void TRegistry::AddUserRecord(std::int32_t& position, std::int32_t user) {
  // Gathered: a member known live has its count and list head in memory until the gathering ends, and
  // needs no look at its record.
  TUserTally* tally = UserGathering ? UserGathering->Tally(position) : nullptr;
  // The member's record read by the redirection's check serves the two looks after it.
  std::optional<TRegistryMember> found;
  if (!tally) {
    CheckRedirection(position, user, &found);
    if (WarnDeletedMember(position, user, found ? &*found : nullptr)) return;
    // Asked again because the redirection may have moved the position to a member that does have a
    // tally.
    if (UserGathering) tally = UserGathering->Tally(position);
  }
  TRegistryMember r;
  if (!tally) {
    if (found) r = *found;
    else ReadMember(position, r);
  }
  // From here one piece of code serves both cases: the references point into the tally in memory
  // or into the record just read. Only the record has to be written back at the end.
  std::int32_t& count = tally ? tally->Count : r.UserCount;
  std::int32_t& head = tally ? tally->Head : r.UserListHead;
  ++count;
  // The count is raised first and covers users that get no record: those numbered 0 or below, and
  // those that bring the count to MaxListedUsers or more. With a limit of 100, the user making the
  // count 99 is still listed and the next is only counted. A new record points to the old head and
  // becomes the head, so the chain runs from newest to oldest.
  if (user > 0 && count < MaxListedUsers)
    head = tally ? UserGathering->AppendUser({user, head}) : AppendUser({user, head});
  if (!tally) WriteMember(position, r);
}

void TRegistry::RemoveUser(std::int32_t& position, std::int32_t user) {
  if (position == 0 || (Kind == rkComment && position > HighestPosition)) return;
  std::int32_t p = position;
  if (IsInvalidPosition(p)) return;
  TFilesScope files(*this);
  try {
    files.Require();
    RemoveUserRecord(position, user);
  } catch (const std::exception& e) {
    ShowErrorWithException(
        "Cannot remove member user " + std::to_string(user) + " from position " + std::to_string(position), &e);
  }
}

// Lowers the count and takes one record of the user out of the chain. A user who is not found
// there still lowers the count, since users beyond the listing limit have no record.
void TRegistry::RemoveUserRecord(std::int32_t& position, std::int32_t user) {
  std::optional<TRegistryMember> found;
  CheckRedirection(position, user, &found);
  if (WarnDeletedMember(position, user, found ? &*found : nullptr)) return;
  TRegistryMember r;
  if (found) r = *found;
  else ReadMember(position, r);
  // A count already at 0 is left alone, so it cannot go negative.
  if (r.UserCount <= 0) return;
  --r.UserCount;
  // The emptied record is written before the question of deletion, so a member that is kept stands
  // with no users and no chain.
  if (r.UserCount == 0) {
    r.UserListHead = 0;
    WriteMember(position, r);
    if (CanDeleteUnused(position)) DeleteMember(position, false);
    return;
  }
  // If the head belongs to the user, only the member's own link changes. Otherwise the record
  // before the match is made to skip it: in the chain 9, 5, 2, removing 5 makes the record of 9
  // point to that of 2. The search ends at the first match, so a user listed twice stays listed
  // once.
  if (r.UserListHead > 0 && user > 0) {
    TRegistryUser head = ReadUser(r.UserListHead);
    if (head.Element == user) {
      r.UserListHead = head.Previous;
    } else {
      std::int32_t prevRecord = r.UserListHead;
      TRegistryUser prev = head;
      // The bound on steps ends the walk even if the links run in a circle.
      for (int walked = 0; prev.Previous != 0 && walked < MaxListedUsers; ++walked) {
        const std::int32_t record = prev.Previous;
        const TRegistryUser u = ReadUser(record);
        if (u.Element == user) {
          prev.Previous = u.Previous;
          WriteUser(prevRecord, prev);
          break;
        }
        prevRecord = record;
        prev = u;
      }
    }
  }
  WriteMember(position, r);
}

// ---------------------------------------------------------------------------------------------
// batches

void TRegistry::AddUsers(std::int32_t& position, const TQueue& users, std::int32_t total) {
  std::int32_t p = position;
  if (IsInvalidPosition(p)) return;
  TFilesScope files(*this);
  try {
    files.Require();
    AddUserRecords(position, users, total);
  } catch (const std::exception& e) {
    // Failing before any user was counted, the batch is told by its first user.
    ShowErrorWithException(
        "Cannot add member user " + std::to_string(users.Get(1)) + " at position " + std::to_string(position), &e);
  }
}

// Adds a batch with one read and one write of the member's record in the plain case, instead of a
// pair for each user. The total may exceed the length of the queue; the surplus stands for users
// without a record.
void TRegistry::AddUserRecords(std::int32_t& position, const TQueue& users, std::int32_t total) {
  if (WarnDeletedMember(position, users.Get(1))) return;
  TRegistryMember r;
  ReadMember(position, r);
  // Declared outside the try so that the message can name the user at which the batch stopped. The
  // count is written after the loop, so a failure within it leaves the batch uncounted.
  std::int32_t u = 0;
  try {
    for (std::int32_t i = 1; i <= users.Count(); ++i) {
      u = users.Get(i);
      const std::int32_t before = position;
      CheckRedirection(position, u);
      if (position != before) ReadMember(position, r);
      if (u == 0) continue;
      ++r.UserCount;
      if (r.UserCount < MaxListedUsers) r.UserListHead = AppendUser({u, r.UserListHead});
    }
    // Adds the users known by number only: with a total of 10 and 7 queued users, the loop counts
    // 7 and this adds 3.
    r.UserCount += total - users.Count();
    WriteMember(position, r);
  } catch (const std::exception&) {
    ShowError("Cannot add member user " + std::to_string(u) + " at position " + std::to_string(position));
  }
}

void TRegistry::RemoveUsers(std::int32_t& position, const TQueue& users, std::int32_t total) {
  std::int32_t p = position;
  if (IsInvalidPosition(p)) return;
  TFilesScope files(*this);
  try {
    files.Require();
    RemoveUserRecords(position, users, total);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot remove member users from position " + std::to_string(position), &e);
  }
}

// Removes a batch by rebuilding the chain: it lists the present users, strikes out those to
// remove, empties the member and adds the rest again. The list comes oldest first, so adding it in
// that order restores a chain that runs newest first.
void TRegistry::RemoveUserRecords(std::int32_t& position, const TQueue& users, std::int32_t total) {
  CheckRedirection(position, users.Get(1));
  if (WarnDeletedMember(position, users.Get(1))) return;
  TQueue rest;
  GetUserList(position, rest, true, false);
  // Runs backwards because a deletion shifts the entries behind it. Every record of a removed user
  // goes, even if the batch names that user once.
  for (std::int32_t i = rest.Count(); i >= 1; --i)
    if (users.Contains(rest.Get(i))) rest.DeleteAt(i);
  TRegistryMember r;
  ReadMember(position, r);
  // Worked out from the full count, not from the list, which may be shorter: 12 users less a total
  // of 3 leaves 9, even if fewer than 9 are listed.
  const std::int32_t remaining = r.UserCount - total;
  // AddUserRecords reads this record and counts on from it, so it must be on file as empty first;
  // otherwise the remaining users would be counted twice.
  r.UserCount = 0;
  r.UserListHead = 0;
  WriteMember(position, r);
  if (remaining > 0)
    AddUserRecords(position, rest, remaining);
  else if (CanDeleteUnused(position))
    DeleteMember(position, false);
}

// ---------------------------------------------------------------------------------------------
// reading the users

std::int32_t TRegistry::GetUserList(std::int32_t position, TQueue& users, bool duplicates, bool progress) {
  // The queue is emptied before any check, so a position of 0, an invalid one or a failure before
  // the queue is filled leaves no users of an earlier call in it.
  users.Clear(false);
  std::int32_t p = position;
  if (p == 0) return 0;
  if (Kind == rkTranslation) {
    // A translation's users are those of the text at the same position.
    if (TRegistry* text = RegistryCollection().RegistryOfKind(rkText); text && text != this)
      return text->GetUserList(position, users, duplicates, progress);
    return 0;
  }
  if (IsInvalidPosition(p)) return 0;
  try {
    TFilesScope files(*this);
    files.Require();
    TRegistryMember r;
    ReadMember(p, r);
    // The chain runs newest first; the queue lists oldest first, a user listed once standing where its
    // oldest record does. The walk gathers the users, and the queue is filled in one go.
    std::vector<std::int32_t> walkedUsers;
    // Two counters bound the walk. The first stops it once enough users are listed; without
    // duplicates, repeated users do not raise it. The second counts all records read, and so ends
    // a chain whose links run in a circle.
    std::int32_t link = r.UserListHead, walked = 0, listed = 0;
    while (link >= 1 && listed < MaxListedUsers) {
      const TRegistryUser u = ReadUser(link);
      if (duplicates || std::find(walkedUsers.begin(), walkedUsers.end(), u.Element) == walkedUsers.end()) ++listed;
      walkedUsers.push_back(u.Element);
      link = u.Previous;
      // The box is looked at every 80 records. A break ends the walk, but the users gathered so
      // far still reach the queue.
      if (++walked % 80 == 0 && progress && ActiveProgressBox) {
        auto* box = dynamic_cast<TProgressBox*>(ActiveProgressBox);
        if (box) {
          box->Advance(80);
          if (box->Break()) break;
        }
      }
      if (walked > MaxListedUsers) break;
    }
    // Going from the oldest record, a user is added if no older record names the same one. A chain
    // of 7, 5, 7, 3 gives 3, 7, 5 without duplicates and 3, 7, 5, 7 with them.
    for (auto it = walkedUsers.rbegin(); it != walkedUsers.rend(); ++it)
      if (duplicates || std::find(walkedUsers.rbegin(), it, *it) == it) users.Add(*it, true);
    // The full count, which can be larger than the number of users in the queue.
    return r.UserCount;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot get topic list for " + GetMemberCaption(position), &e);
    return 0;
  }
}

void TRegistry::ListUsers(std::int32_t position, std::vector<std::pair<std::string, std::int32_t>>& list,
                          bool progress) {
  list.clear();
  try {
    const std::int32_t n = std::min(GetUserCount(position), MaxListedUsers);
    std::unique_ptr<TProgressBox> box;
    if (progress && n >= 30) {
      box = std::make_unique<TProgressBox>();
      // The scale gives one step per user to the gathering and four to the caption. With 100 users
      // the box runs to 500, and after 20 captions it shows 4 * 20 + 100 = 180.
      box->Start("Collecting elements", 5 * static_cast<std::int64_t>(n));
    }
    TQueue users;
    GetUsers(position, users, false);
    TRegistry* text = RegistryCollection().RegistryOfKind(rkText);
    for (std::int32_t i = 1; i <= users.Count(); ++i) {
      const std::int32_t u = users.Get(i);
      std::string caption;
      // The users of a word are members of the text registry, not elements, so the caption is made
      // from the text itself. The copy q keeps u intact for the deletion check and the list entry.
      if (Kind == rkLexicon && text) {
        std::int32_t q = u;
        std::string t;
        text->GetMemberText(q, t);
        if (t.empty() && text->IsDeletedMember(u)) t = "#deleted#";
        caption = "#" + std::to_string(u) + ": " + t;
      } else {
        caption = RegistryCollection().ElementDisplayTitle(u);
      }
      list.emplace_back(caption, u);
      if (box && i % 20 == 0) {
        box->ShowDone(4 * static_cast<std::int64_t>(i) + n);
        // Leaves the list with the captions made so far; the box is still finished below.
        if (box->Break()) break;
      }
    }
    if (box) box->Finish();
  } catch (const std::exception&) {
    ReportError("Cannot enumerate over registry topics at " + GetMemberCaption(position));
  }
}

// Returns the newest listed user that is not deleted, or 0 after a reported error. An empty chain
// counts as an error too, even if the member has users that are counted but not listed.
std::int32_t TRegistry::GetFirstUser(std::int32_t position, bool& single) {
  single = true;
  try {
    TFilesScope files(*this);
    files.Require();
    std::int32_t p = position;
    if (IsInvalidPosition(p)) throw std::runtime_error("Invalid position");
    TRegistryMember r;
    ReadMember(p, r);
    // Set from the count before the chain is looked at, so it holds even when the call then fails
    // for want of a listed user.
    single = r.UserCount < 2;
    if (r.UserListHead == 0) throw std::runtime_error("No listed users");
    TRegistry* text = RegistryCollection().RegistryOfKind(rkText);
    // What a user number means depends on the kind: a text for words, otherwise an element. For
    // the two twin kinds no user is taken as deleted.
    auto deleted = [&](std::int32_t u) {
      if (Kind == rkLexicon) return text ? text->IsDeletedMember(u) : false;
      if (Kind == rkFirstTwin || Kind == rkSecondTwin) return false;
      return RegistryCollection().IsElementDeleted(u);
    };
    TRegistryUser u = ReadUser(r.UserListHead);
    // Steps past deleted users towards older ones: with 9 deleted in the chain 9, 4, 2 the result
    // is 4. If all are deleted, the last one reached is returned all the same.
    for (int walked = 0; deleted(u.Element) && u.Previous != 0 && walked < MaxListedUsers; ++walked)
      u = ReadUser(u.Previous);
    return u.Element;
  } catch (const std::exception&) {
    ReportError("Cannot get first element");
    return 0;
  }
}
