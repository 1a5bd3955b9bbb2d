#pragma once
// Small helpers shared by the registry window's files.
#include <QString>
#include <cstdint>
#include <ostream>
#include <string>

#include "foundation/access_level.h"
#include "registries/ui/registry_form.h"

namespace registry_form {
inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline bool Full() { return CurrentAccessLevel() == alFullAccess; }

// Long work of the window: activation changes nothing meanwhile.
struct TBusy {
  explicit TBusy(TRegistryForm& f) : form(f), was(f.Busy) { f.Busy = true; }
  ~TBusy() { form.Busy = was; }
  TBusy(const TBusy&) = delete;
  TBusy& operator=(const TBusy&) = delete;
  TRegistryForm& form;
  bool was;
};

// One raw little-endian 32-bit record of a subset or order file.
inline void PutRecord(std::ostream& out, std::int32_t v) {
  const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
  out.write(b, 4);
}
}  // namespace registry_form
