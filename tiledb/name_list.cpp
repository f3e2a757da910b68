/*
 * Appends each name's encoded units to one shared byte string and records where that name ends.
 * at() decodes the bytes between the previous end and its own end.
 */
#include "tiledb/name_list.h"

#include "tiledb/row_key_index.h"

#include <limits>
#include <stdexcept>

TNameList::TNameList(std::initializer_list<QString> names)
{
    for (const QString &name : names)
        append(name);
}

void TNameList::append(QStringView name)
{
    EncodeUnits(name, bytes_);
    if (bytes_.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("the names listed exceed 4 GB");
    ends_.push_back(std::uint32_t(bytes_.size()));
}

QString TNameList::at(qsizetype i) const
{
    // The first name starts at 0. For example, with ends {5, 9}, at(1) reads the 4 bytes from
    // offset 5 to 9.
    const size_t start = i == 0 ? 0 : ends_[size_t(i) - 1];
    return DecodeUnits(std::string_view(bytes_).substr(start, ends_[size_t(i)] - start));
}

QStringList TNameList::toList() const
{
    QStringList names;
    names.reserve(size());
    for (const QString &name : *this)
        names << name;
    return names;
}
