#pragma once

#include <QByteArray>
#include <QStringList>

#include <cstdint>

namespace conntest {

// One record of the usage-counter store as the design programs write it;
// the deltas damage its record length or its announced payload length.
QByteArray UsageRecord(int16_t key, const QByteArray &payload, int64_t lengthDelta = 0, int32_t announcedDelta = 0);

// A payload of entries: names, then dates, then counts.
QByteArray UsagePayload(const QStringList &names, const QStringList &dates, const QStringList &counts);

QByteArray LittleEndian(uint64_t value, int bytes);

} // namespace conntest
