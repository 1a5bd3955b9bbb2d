#pragma once
// Questions about groups of components: the registry a group in editing state shares, whether a
// group takes fonts, the members a component shows, and a component found by its member's name.
#include <cstdint>
#include <string>
#include <vector>

class TComponentData;

// The registry kind of the components in editing state when there is at least one and they all have
// the type of the first; false otherwise.
bool GetGroupPrimaryRegistry(const TComponentData& data, std::uint8_t& kind);
// At least one component in editing or dragging state, and each of them shows text in a font.
bool GroupUsesFonts(const TComponentData& data);
// The member kinds a component of the type shows, in the order they are reloaded.
std::vector<std::uint8_t> MemberKindsOfType(std::uint8_t type);
// Text, Image, Sound, Video, Script, Binary, RTF and HTML components can show an outside file.
bool ComponentLinksOutsideFiles(std::uint8_t type);
// The first component whose member's registered name is name (exact, case-sensitive); 0 for none.
int FindComponentByName(const TComponentData& data, const std::string& name);
