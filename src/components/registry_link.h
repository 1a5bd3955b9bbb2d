#pragma once
// What the element components need of the registries: the user lists of members and the block of a
// template member in the component file.
#include <cstdint>

class IRegistryLink {
public:
  virtual ~IRegistryLink() = default;
  // Registers an element as a user of a member of the registry of a kind; member 0 is ignored.
  virtual void AddUser(std::uint8_t kind, std::int32_t member, std::int32_t element) = 0;
  // Withdraws an element from a member's user list; member 0 is ignored.
  virtual void RemoveUser(std::uint8_t kind, std::int32_t member, std::int32_t element) = 0;
  // The position of a template member's block in the component file and its allotted size; false when
  // the member cannot be read.
  virtual bool GetTemplateBlock(std::int32_t member, std::int32_t& position, std::int64_t& allotted) = 0;
  virtual void SetTemplateBlock(std::int32_t member, std::int32_t position, std::int64_t allotted) = 0;
};

IRegistryLink& RegistryLink();
// Installs an implementation; null restores the stand-in.
void SetRegistryLink(IRegistryLink* link);

// Stands in until the registries are built: user lists are not kept and no template member exists.
class TStandInRegistryLink : public IRegistryLink {
public:
  void AddUser(std::uint8_t, std::int32_t, std::int32_t) override {}
  void RemoveUser(std::uint8_t, std::int32_t, std::int32_t) override {}
  bool GetTemplateBlock(std::int32_t, std::int32_t&, std::int64_t&) override { return false; }
  void SetTemplateBlock(std::int32_t, std::int32_t, std::int64_t) override {}
};
