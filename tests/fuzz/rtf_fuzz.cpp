// Feeds arbitrary bytes to the agreement's RTF reader: it ends, keeps within
// its bounds, and the page made of it holds no markup but its own.
#include "tests/fuzz/fuzz_support.h"
#include "ui/rtf_text.h"

#include <QRegularExpression>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const rtf::Document doc = rtf::Read(fuzz::Bytes(data, size));
    qsizetype characters = 0;
    for (const rtf::Paragraph &paragraph : doc.paragraphs) {
        for (const rtf::Run &run : paragraph.runs) {
            fuzz::Check(!run.text.isEmpty() && run.text.isValidUtf16());
            characters += run.text.size();
        }
    }
    fuzz::Check(characters <= rtf::kMaxTextChars);
    fuzz::Check(!doc.paragraphs.empty());

    static const QRegularExpression ownTags(QStringLiteral("</?(p|b|i)>|<br/>"));
    QString html = doc.ToHtml();
    html.remove(ownTags);
    fuzz::Check(!html.contains(QLatin1Char('<')) && !html.contains(QLatin1Char('>')));
    return 0;
}
