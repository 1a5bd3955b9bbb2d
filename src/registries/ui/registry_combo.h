#pragma once
// A combo box listing a registry's members by name (first line), sorted, each item carrying its member
// number, with the given member selected (none when it is not listed).
#include <cstdint>

class QComboBox;
class TRegistry;

void FillRegistryCombo(QComboBox* combo, TRegistry* registry, std::int32_t member);
