#pragma once
// Links inside texts that point into the collection rather than to the web: an element by number, the
// element whose title is a text, a registry member, a filespace file. Following such a link posts what
// it asks for to the element window, so it runs after the event that followed the link.
#include <cstdint>
#include <functional>
#include <string>

class TDatabase;

// The element window's private messages for the effects of a followed link.
enum TInternalLinkMessage : int {
  ilmGoToElement = 5,   // lParam: the element to show
  ilmRegistryLink = 18, // wParam: registry kind (0 unknown), lParam: member
  ilmSlotFile = 56,     // lParam: filespace slot
};
using TInternalLinkPoster = std::function<void(int message, std::intptr_t wParam, std::intptr_t lParam)>;

// True when the address holds at least one of the four keys (whatever came of acting on it); the keys
// are tested in turn on the whole address, so one address may post several messages.
bool ProcessInternalHyperlink(TDatabase* db, const std::string& address, const TInternalLinkPoster& post);
