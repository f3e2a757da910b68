#pragma once

#include <QFont>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

namespace apptest {

// The words of a sentence worth looking for: its parts between the
// placeholders (%1, %2), split at spaces, without the punctuation at their
// ends, at least four letters long.
QStringList WordsOf(const QString &sentence);

// Of `words`, those that a picture of the screen shows as the program draws
// them in one of `fonts`: each word is drawn here in that font and looked
// for, letter shape by letter shape, among the picture's ink (what stands
// out from its most common colour), whatever the colours of the letters.
QStringList WordsShown(const QImage &shot, const QStringList &words, const QList<QFont> &fonts);

} // namespace apptest
