#pragma once
// A member of an RTF document, stored as the program's rich edits store theirs.
#include <cstdint>
#include <string>

#include "registries/member_controls.h"
#include "registries/registry.h"

inline std::int32_t AddRtfMember(TRegistry& texts, const std::string& rtf) {
  TRtfText document(rtf);
  return texts.AddRTFFromEditor(document);
}
