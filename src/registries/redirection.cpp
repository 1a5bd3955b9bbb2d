// Merging members: forwarding records, chains and the joining of user lists.
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "foundation/access_level.h"
#include "foundation/messages.h"
#include "foundation/text_blocks.h"
#include "registries/collection_link.h"
#include "registries/registry.h"

std::int32_t TRegistry::Redirect(std::int32_t from, std::int32_t to) {
  if (CurrentAccessLevel() != alFullAccess) return 0;
  if (IsInvalidPosition(from) || IsInvalidPosition(to)) return 0;
  const int previous = CurrentSubset;
  std::int32_t result = 0;
  bool opened = false;
  OpenFiles(opened);
  try {
    if (!FilesOpen) throw std::runtime_error("Registry files not open");
    SetCurrentSubset(0);
    // Both ends are taken where their chains end; merging a member into itself (directly or through
    // a chain that leads back to it) would make a circle, so it is refused.
    std::int32_t f = from, t = to;
    CheckRedirection(f, 0);
    CheckRedirection(t, 0);
    TRegistryMember fr;
    ReadMember(f, fr);
    if (f == t || fr.Redirected != 0)
      ShowError("Cannot merge a registry member into itself\r\n" + GetMemberCaption(from));
    else
      result = RedirectMember(f, t);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot redirect registry member from #" + std::to_string(from) + " to #" +
                               std::to_string(to),
                           &e);
  }
  if (previous <= 5) SetCurrentSubset(previous);
  CloseFiles(opened);
  return result;
}

std::int32_t TRegistry::RedirectMember(std::int32_t from, std::int32_t to) {
  try {
    CheckRedirection(to, 0);
    std::int32_t f = from;
    std::string own;
    GetMemberText(f, own);
    std::int32_t index = 0;
    bool found = !own.empty() && FindMember(own, index);
    if (found) {
      // Among equal names, the entry of this very member.
      found = false;
      for (std::int32_t i = std::max(1, index - 3); i <= std::min(SubsetCount(0), index + 3); ++i)
        if (CurrentIndex->Get(i) == from) {
          index = i;
          found = true;
          break;
        }
      if (!found && (index = CurrentIndex->IndexOf(from)) != 0) found = true;
    }
    if (!found) {
      std::string line = own;
      ToSingleLine(line);
      ShowError("Merged name not found in registry index: " + line);
    }
    TRegistryMember t, fr;
    ReadMember(to, t);
    ReadMember(from, fr);
    ConfirmDeleteSlotFile(from, fr);
    t.UserListHead = MergeUserLists(fr.UserListHead, t.UserListHead);
    t.UserCount += fr.UserCount;
    WriteMember(to, t);
    TRegistryMember cleared;
    cleared.Redirected = 1;
    cleared.RedirectTo = to;
    WriteMember(from, cleared);
    if (found) CurrentIndex->Delete(index);
    return to;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot redirect registry member from #" + std::to_string(from) + " to #" +
                               std::to_string(to),
                           &e);
    return 0;
  }
}

std::int32_t TRegistry::MergeUserLists(std::int32_t head1, std::int32_t head2) {
  if (head1 == 0) return head2;
  if (head2 == 0) return head1;
  try {
    std::int32_t record = head2;
    TRegistryUser u = ReadUser(record);
    for (int walked = 1; u.Previous != 0 && walked <= 501; ++walked) {
      record = u.Previous;
      u = ReadUser(record);
    }
    u.Previous = head1;
    WriteUser(record, u);
    return head2;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error merging user lists", &e);
    return head2;
  }
}

bool TRegistry::CheckRedirection(std::int32_t& position, std::int32_t element,
                                 std::optional<TRegistryMember>* found) {
  const std::int32_t given = position;
  std::int32_t probe = given;
  if (probe == 0 || IsInvalidPosition(probe)) {
    ShowError("Wrong redirection found");
    return false;
  }
  std::int32_t scanning = given;
  try {
    bool result = false;
    TRegistryMember last;
    TRedirectionEnds known;
    const TRedirectionEnd end = FollowRedirections(
        given, HighestPosition,
        [&](std::int32_t p) {
          scanning = p;
          ReadMember(p, last);
          if (p == given) result = last.Redirected != 0;
          return last;
        },
        known);
    if (end.Kind == TRedirectionEnd::Member) {
      position = end.At;
      if (found && !result) *found = last;  // a reported redirection is read again after its message
      if (result) ReportRedirection(given, end.At, element);
      return result;
    }
    // A chain that leads nowhere is damage in the member file, met by every read of the member: told once
    // (or not at all when the opening told it, with the repair offered). The caller reads the member's own
    // record.
    if (!DamagedTextTold())
      ShowError(end.Kind == TRedirectionEnd::Circular
                    ? "Circular registry redirection\r\nPosition: " + std::to_string(given) + "\r\n" +
                          "Redirection: " + std::to_string(end.At)
                    : std::string("Wrong redirection found"));
    NoteDamagedTextTold();
    return false;
  } catch (const std::exception& e) {
    ShowErrorWithException("Error scanning registry redirections\r\nPosition: " + std::to_string(given) + "\r\n" +
                               "Scanning: " + std::to_string(scanning),
                           &e);
    return false;
  }
}

TRedirectionEnd TRegistry::RedirectionEnd(std::int32_t position, TRedirectionEnds& known) {
  return FollowRedirections(
      position, HighestPosition,
      [this](std::int32_t p) {
        TRegistryMember r;
        ReadMember(p, r);
        return r;
      },
      known);
}

void TRegistry::ReportRedirection(std::int32_t from, std::int32_t to, std::int32_t element) {
  // A text read while a box is up (a repaint behind it) must not stack another box on it.
  if (MessageBoxOnScreen()) return;
  IRegistryCollection& c = RegistryCollection();
  if (!c.DebuggingVersion()) return;
  const std::string sep = c.RepairRunning() ? "\r\n   " : "\r\n";
  std::string text = "Redirected registry reference:" + sep + "From Member #" + std::to_string(from) + sep +
                     "To Member #" + std::to_string(to);
  if (element != 0) text += sep + "At: " + c.ElementCaption(element);
  ShowInformation(text);
}
