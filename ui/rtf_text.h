#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// The licence agreement comes as RTF, which nothing in Qt reads. This reader
// takes what the agreements use: paragraphs and line breaks, bold and
// italic, 8-bit characters in the East European code page (Windows-1250,
// raw or as \'hh) and \uN characters. Font, colour and style tables,
// pictures, fields' instructions and every \* destination are skipped.
// Input and output are bounded, so a hostile file costs at most a bounded
// amount of time and memory.
namespace rtf {

struct Run {
    QString text;
    bool bold = false;
    bool italic = false;
};

struct Paragraph {
    std::vector<Run> runs;
};

struct Document {
    std::vector<Paragraph> paragraphs;
    // Something was left out: input or text beyond the bounds, or groups
    // nested deeper than kMaxDepth.
    bool truncated = false;

    QString PlainText() const;
    // Paragraphs as <p>, bold and italic as <b> and <i>, text escaped.
    QString ToHtml() const;
};

constexpr qsizetype kMaxInputBytes = qsizetype(4) << 20;
constexpr qsizetype kMaxTextChars = qsizetype(1) << 20;
// A paragraph costs the view that shows the text far more than a character
// (it lays out each block on its own), so it counts as this many characters
// against kMaxTextChars: a text of nothing but paragraph breaks is no slower
// to show than one of letters.
constexpr qsizetype kParagraphCost = 64;
constexpr int kMaxDepth = 200;

Document Read(const QByteArray &bytes);

} // namespace rtf
