#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <string>
#include <vector>

// Names in the order they were added, held as their UTF-16 units in one to
// three bytes each (EncodeUnits), one after another, and where each ends:
// some 18 bytes for a name of 13 letters, where a QStringList takes 88. An
// update of a million rows lists a third of a million names.
class TNameList {
public:
    class const_iterator {
    public:
        using value_type = QString;
        using difference_type = std::ptrdiff_t;
        const_iterator(const TNameList *list, qsizetype at) : list_(list), at_(at) {}
        QString operator*() const { return list_->at(at_); }
        const_iterator &operator++()
        {
            ++at_;
            return *this;
        }
        bool operator==(const const_iterator &other) const { return at_ == other.at_; }
        bool operator!=(const const_iterator &other) const { return at_ != other.at_; }

    private:
        const TNameList *list_;
        qsizetype at_;
    };

    TNameList() = default;
    TNameList(std::initializer_list<QString> names);

    void append(QStringView name);
    TNameList &operator<<(QStringView name)
    {
        append(name);
        return *this;
    }
    qsizetype size() const { return qsizetype(ends_.size()); }
    bool isEmpty() const { return ends_.empty(); }
    QString at(qsizetype i) const;
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    QStringList toList() const;

    friend bool operator==(const TNameList &a, const TNameList &b) { return a.ends_ == b.ends_ && a.bytes_ == b.bytes_; }
    friend bool operator==(const TNameList &a, const QStringList &b) { return a.toList() == b; }

private:
    std::string bytes_;
    std::vector<std::uint32_t> ends_;
};
