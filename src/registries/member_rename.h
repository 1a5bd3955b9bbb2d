#pragma once
// Who follows a member renamed by the user: the element window lets the captions that showed the old
// name take the new one. Unset, a rename changes the member alone.
#include <cstdint>
#include <functional>
#include <string>

class TRegistry;

extern std::function<void(TRegistry& registry, std::int32_t position, const std::string& oldName,
                          const std::string& newName)>
    OnMemberRenamed;
