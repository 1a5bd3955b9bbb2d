#pragma once
// The texts a registry took last (added, or found and given a user) and the members that hold them: a
// title stored right after the same text went in as a component's (an imported question) takes that
// member without searching the name index again. Only a hint: the member's text is compared with the
// key before it is used.
#include <cstdint>
#include <string>

class TRegistry;

void RememberStoredText(const TRegistry* registry, const std::string& key, std::int32_t position);
// The member that held key when it was last remembered for this registry; 0 when it is not among the
// last few texts taken.
std::int32_t RecentStoredText(const TRegistry* registry, const std::string& key);
