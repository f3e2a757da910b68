#pragma once

#include "dwx/definicja_obiektu.h"

namespace dwx {

class DwxInput;
class DwxOutput;

// The circle, line, polyline and arc groups, stored alike by versions 202 to
// 204: per kind a group count, then per group its name field, attribute,
// record count and records.
bool ReadGroupSections(DwxInput &in, DefinicjaObiektu &definition);
// Expects a consistent definition (DefinicjaObiektu::IsConsistent).
void WriteGroupSections(DwxOutput &out, const DefinicjaObiektu &definition);

} // namespace dwx
