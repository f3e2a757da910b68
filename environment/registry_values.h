#pragma once

#include "platform/registry.h"

#include <QString>

#include <optional>

// Reads of the current key of a registry object that take a value of the
// wrong type or size for a missing one instead of raising: registry content
// is written by other programs, and one bad value must not stop a whole
// probe.

// A string or expandable string.
std::optional<QString> ReadStringValue(TRegistry &registry, const QString &name);
// A 32-bit integer value.
std::optional<int> ReadIntegerValue(TRegistry &registry, const QString &name);
// An 8-byte binary value holding a floating-point number (dates).
std::optional<double> ReadFloatValue(TRegistry &registry, const QString &name);

// Writes a string value unless the key already holds exactly that string, so
// that a step run again leaves the store untouched. Throws as WriteString.
void WriteStringIfChanged(TRegistry &registry, const QString &name, const QString &value);
