#pragma once

#include <QString>

// One value of a form the program posts (usage report, installed databases).
// The form goes out in the ANSI code page, so the value is percent-encoded as
// those bytes: the server decodes exactly the text it always received, and a
// value holding "&" or "=" can no longer add a parameter. With `fold`, the
// server's letter rules come first: Polish letters folded, quotes doubled.
QString EncodeFormValue(const QString &value, bool fold);
