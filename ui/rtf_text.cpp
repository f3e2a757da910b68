// A bounded reader of the RTF the agreements use (8-bit characters in the code page of their font's
// \fcharset or \cpg, else the document's \ansicpg, else Windows-1250; \uN, paragraphs,
// bold, italic; table cells apart by a tab and rows by a line end); a paragraph counts as
// kParagraphCost characters against the text bound, since the view lays out each block on its
// own.
#include "ui/rtf_text.h"

#include "ui/rtf_code_page.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string_view>

namespace rtf {

namespace {

// Destinations whose text is not part of the document.
constexpr std::array<std::string_view, 28> kSkippedDestinations = {
    "fonttbl", "colortbl", "stylesheet", "info", "pict", "object", "fldinst", "listtable",
    "listoverridetable", "rsidtbl", "generator", "themedata", "colorschememapping", "latentstyles",
    "datastore", "xmlnstbl", "filetbl", "revtbl", "header", "headerl", "headerr", "headerf",
    "footer", "footerl", "footerr", "footerf", "nonshppict", "shppict"};

// A control word that stands for one character. Apply looks it up only after every other word has
// been tried.
struct Special {
    std::string_view word;
    char16_t character;
};

constexpr std::array<Special, 10> kSpecials = {{{"tab", u'\t'}, {"line", u'\n'}, {"emdash", u'\u2014'},
                                                {"endash", u'\u2013'}, {"lquote", u'\u2018'},
                                                {"rquote", u'\u2019'}, {"ldblquote", u'\u201C'},
                                                {"rdblquote", u'\u201D'}, {"bullet", u'\u2022'},
                                                {"emspace", u' '}}};

// ControlWord reads no more letters than this. A longer word is applied as its first 32 letters,
// and the letters after them are then read as bytes.
constexpr int kMaxWordLength = 32;
// Only the first ten digits are added into the number; later digits are still consumed. For
// example \f123456789012 reads as 1234567890.
constexpr int kMaxDigits = 10;

// Saved on '{' and restored on the matching '}'. A font of -1 means none has been chosen.
struct GroupState {
    bool bold = false;
    bool italic = false;
    bool skip = false;
    int unicodeSkip = 1;
    int font = -1;
};

// A font of the font table, as far as its characters' bytes go.
struct Font {
    int charsetCodePage = 0;  // of its \fcharset; 0: none named
    int codePage = 0;         // its \cpg, which goes before the character set's
    QByteArray name;
};

// The name only has to be long enough to test for a "symbol" prefix.
constexpr qsizetype kMaxFontName = 64;

// A \uN pair stands for a character beyond 16 bits; half a pair is no
// character and becomes the replacement character.
void ReplaceLoneSurrogates(QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A high half followed by a low half is kept and both are stepped over. A high or low half
        // alone becomes U+FFFD.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
}

class Reader {
public:
    // input_ only views the bytes and does not copy them, so `bytes` must outlive the Reader.
    // Input past kMaxInputBytes is never seen.
    explicit Reader(const QByteArray &bytes) : input_(bytes.constData(), size_t(std::min(bytes.size(), kMaxInputBytes)))
    {
        document_.truncated = bytes.size() > kMaxInputBytes;
        // Append, EndRow and Byte all use paragraphs.back(), so there is always at least one
        // paragraph.
        document_.paragraphs.emplace_back();
    }

    Document Run()
    {
        while (pos_ < input_.size() && !Full())
            Step();
        // Drops the empty paragraph a final \par leaves: "a\par" gives one paragraph, not two. A
        // lone empty first paragraph is kept.
        if (document_.paragraphs.back().runs.empty() && document_.paragraphs.size() > 1)
            document_.paragraphs.pop_back();
        for (Paragraph &paragraph : document_.paragraphs) {
            for (rtf::Run &run : paragraph.runs)
                ReplaceLoneSurrogates(run.text);
        }
        return std::move(document_);
    }

private:
    bool Full()
    {
        // Checked before each step, so the text can pass the bound only by what a single step
        // adds.
        if (textChars_ < kMaxTextChars)
            return false;
        document_.truncated = true;
        return true;
    }

    void Step()
    {
        const char c = input_[pos_++];
        switch (c) {
        case '{':
            OpenGroup();
            break;
        case '}':
            CloseGroup();
            break;
        case '\\':
            ControlSequence();
            break;
        // Line ends in the source are not text. Only \par, \sect, \page, \row or a backslash
        // before a line end starts a paragraph.
        case '\r':
        case '\n':
            break;
        default:
            Byte(static_cast<uint8_t>(c));
        }
    }

    void OpenGroup()
    {
        pendingSkip_ = 0;
        // Groups past kMaxDepth are not pushed but counted in overflow_. While overflow_ is above
        // zero Skipping() holds, so their content is dropped.
        if (stack_.size() >= size_t(kMaxDepth)) {
            // Too deep to follow: what the group holds is left out.
            document_.truncated = true;
            ++overflow_;
            return;
        }
        stack_.push_back(state_);
        // Only the group's first token can name a destination such as \fonttbl or \*.
        destinationStart_ = true;
    }

    void CloseGroup()
    {
        pendingSkip_ = 0;
        destinationStart_ = false;
        // The extra groups close first, so their braces never pop a saved state.
        if (overflow_ > 0) {
            --overflow_;
            return;
        }
        // An unmatched '}' is ignored.
        if (stack_.empty())
            return;
        state_ = stack_.back();
        stack_.pop_back();
        // Leaving the group that named \fonttbl ends the table. If \fonttbl came at stack size 2,
        // its '}' leaves size 1, and the depth resets.
        if (fontTableDepth_ > stack_.size())
            fontTableDepth_ = 0;
    }

    // Inside the font table, whose groups define one font each; deeper
    // groups (\*\panose, \*\falt) are no part of a name.
    bool InFontTable() const { return fontTableDepth_ > 0 && stack_.size() >= fontTableDepth_; }
    // Name bytes count only in the table's own group or a font group directly inside it (stack
    // size d or d+1).
    bool AtFontName() const { return InFontTable() && stack_.size() <= fontTableDepth_ + 1 && overflow_ == 0; }

    bool Skipping() const { return state_.skip || overflow_ > 0; }

    // A character that a \uN stands in for is dropped.
    bool ConsumedByUnicode()
    {
        if (pendingSkip_ == 0)
            return false;
        --pendingSkip_;
        return true;
    }

    void Byte(uint8_t byte)
    {
        destinationStart_ = false;
        if (ConsumedByUnicode())
            return;
        // A tab is the only byte below 0x20 kept as text.
        if (byte == '\t') {
            Append(QChar(u'\t'));
            return;
        }
        if (byte < 0x20)
            return;
        // Tested before Skipping(), because each control word in the table sets skip and the name
        // bytes come after those words.
        if (AtFontName()) {
            // operator[] creates the entry. A name before any \f goes to font -1.
            Font &font = fonts_[fontDefined_];
            // ';' ends a font entry and is not part of its name.
            if (byte != ';' && font.name.size() < kMaxFontName)
                font.name += char(byte);
            return;
        }
        AppendByte(byte);
    }

    void ControlSequence()
    {
        if (pos_ >= input_.size())
            return;
        const char c = input_[pos_];
        if (IsLetter(c)) {
            ControlWord();
            return;
        }
        ++pos_;
        // Read before it is cleared, because this token is the only one that may still open a
        // destination.
        const bool atStart = destinationStart_;
        destinationStart_ = false;
        // \* at a group's start skips the whole group. Anywhere else it is ignored.
        if (c == '*' && atStart) {
            state_.skip = true;
            return;
        }
        if (c == '\'') {
            HexByte();
            return;
        }
        if (ConsumedByUnicode())
            return;
        switch (c) {
        case '\\':
        case '{':
        case '}':
            Append(QChar::fromLatin1(c));
            break;
        case '~':
            Append(QChar(0x00A0));
            break;
        case '_':
            Append(QChar(u'-'));
            break;
        case '\r':
        case '\n':
            NewParagraph();
            break;
        default:
            break;
        }
    }

    void HexByte()
    {
        int value = 0;
        for (int i = 0; i < 2; ++i) {
            // With fewer than two hex digits nothing is appended, and the digits read so far stay
            // consumed.
            const int digit = pos_ < input_.size() ? HexDigit(input_[pos_]) : -1;
            if (digit < 0)
                return;
            // \'e9: 14*16 + 9 = 233.
            value = value * 16 + digit;
            ++pos_;
        }
        if (ConsumedByUnicode())
            return;
        AppendByte(uint8_t(value));
    }

    void ControlWord()
    {
        const size_t start = pos_;
        while (pos_ < input_.size() && IsLetter(input_[pos_]) && pos_ - start < size_t(kMaxWordLength))
            ++pos_;
        const std::string_view word = input_.substr(start, pos_ - start);
        bool hasNumber = false;
        bool negative = false;
        int64_t number = 0;
        if (pos_ < input_.size() && input_[pos_] == '-') {
            negative = true;
            ++pos_;
        }
        // Any digit sets hasNumber, so \b0 gives hasNumber with 0, while \b alone has none.
        for (int digits = 0; pos_ < input_.size() && IsDigit(input_[pos_]); ++digits, ++pos_) {
            if (digits < kMaxDigits)
                number = number * 10 + (input_[pos_] - '0');
            hasNumber = true;
        }
        if (negative)
            number = -number;
        // One space after the word belongs to the word; a second space is text.
        if (pos_ < input_.size() && input_[pos_] == ' ')
            ++pos_;
        const bool atStart = destinationStart_;
        destinationStart_ = false;
        Apply(word, hasNumber, number, atStart);
    }

    void Apply(std::string_view word, bool hasNumber, int64_t number, bool atStart)
    {
        if (word == "bin") {
            // Binary data follows; it is never text.
            pos_ += size_t(std::clamp<int64_t>(hasNumber ? number : 0, 0, int64_t(input_.size() - pos_)));
            return;
        }
        if (word == "u") {
            if (ConsumedByUnicode())
                return;
            Append(QChar(char16_t(uint16_t(int16_t(number)))));
            pendingSkip_ = state_.unicodeSkip;
            return;
        }
        if (ConsumedByUnicode())
            return;
        // A font table inside groups past the depth bound is not recorded.
        if (atStart && word == "fonttbl" && overflow_ == 0)
            fontTableDepth_ = stack_.size();
        if (InFontTable()) {
            FontTableWord(word, number);
            // Words in the table only define fonts. Setting skip keeps the table's bytes out of
            // the text.
            state_.skip = true;
            return;
        }
        // These destinations are recognised only as a group's first word. Elsewhere the word is
        // ignored.
        if (atStart && std::find(kSkippedDestinations.begin(), kSkippedDestinations.end(), word) != kSkippedDestinations.end()) {
            state_.skip = true;
            return;
        }
        // \b and \b1 turn bold on; \b0 turns it off.
        const bool on = !hasNumber || number != 0;
        if (word == "b")
            state_.bold = on;
        else if (word == "i")
            state_.italic = on;
        else if (word == "plain") {
            state_.bold = state_.italic = false;
            // \plain also returns to the \deff font.
            state_.font = defaultFont_;
        } else if (word == "f")
            state_.font = int(number);
        else if (word == "deff")
            defaultFont_ = state_.font = int(number);
        else if (word == "ansicpg" && number > 0)
            documentCodePage_ = int(number);
        else if (word == "pc" || word == "pca" || word == "mac")
            documentCodePage_ = word == "pc" ? 437 : word == "pca" ? 850 : 10000;
        else if (word == "cell" || word == "nestcell")
            EndCell();
        else if (word == "row" || word == "nestrow")
            EndRow();
        else if (word == "uc")
            state_.unicodeSkip = int(std::clamp<int64_t>(number, 0, 16));
        else if (word == "par" || word == "sect" || word == "page")
            NewParagraph();
        else if (const auto special = std::find_if(kSpecials.begin(), kSpecials.end(),
                                                   [&](const Special &s) { return s.word == word; });
                 special != kSpecials.end())
            Append(QChar(special->character));
    }

    void FontTableWord(std::string_view word, int64_t number)
    {
        // \fcharset and \cpg then belong to the font this \f named. A character set with no known
        // code page stores 0, so the document's code page holds.
        if (word == "f")
            fontDefined_ = int(number);
        else if (word == "fcharset")
            fonts_[fontDefined_].charsetCodePage = CodePageOfCharset(int(number));
        else if (word == "cpg" && number > 0)
            fonts_[fontDefined_].codePage = int(number);
    }

    void NewParagraph()
    {
        if (Skipping())
            return;
        // Each paragraph costs kParagraphCost characters. 16384 bare \par words alone reach
        // kMaxTextChars.
        textChars_ += kParagraphCost;
        document_.paragraphs.emplace_back();
        afterCell_ = false;
    }

    // Cells are told apart by a tab and rows by a line end; the last cell of
    // a row leaves no tab behind.
    void EndCell()
    {
        // afterCell_ is set only when the tab really went in, so EndRow never removes a character
        // that was not a cell's tab.
        if (Append(QChar(u'\t')))
            afterCell_ = true;
    }

    void EndRow()
    {
        if (Skipping())
            return;
        std::vector<rtf::Run> &runs = document_.paragraphs.back().runs;
        // Any Append clears afterCell_, so the tab is still the last character. "a\cell
        // b\cell\row" gives "a\tb", and its count is given back.
        if (afterCell_ && !runs.empty()) {
            runs.back().text.chop(1);
            if (runs.back().text.isEmpty())
                runs.pop_back();
            --textChars_;
        }
        NewParagraph();
    }

    bool Append(QChar character)
    {
        if (Skipping())
            return false;
        std::vector<rtf::Run> &runs = document_.paragraphs.back().runs;
        // A new run starts whenever bold or italic differs from the last run, so "a{\b b}c" makes
        // three runs.
        if (runs.empty() || runs.back().bold != state_.bold || runs.back().italic != state_.italic)
            runs.push_back({QString(), state_.bold, state_.italic});
        runs.back().text += character;
        ++textChars_;
        afterCell_ = false;
        return true;
    }

    // An 8-bit character in the code page of the font it is in: the font's
    // own (\cpg, \fcharset), else the document's (\ansicpg), else the East
    // European one.
    void AppendByte(uint8_t byte)
    {
        if (Skipping())
            return;
        const auto font = fonts_.find(state_.font);
        const bool known = font != fonts_.end();
        int codePage = documentCodePage_ ? documentCodePage_ : kDefaultCodePage;
        // \cpg goes first, then the \fcharset's code page, then \ansicpg, then 1250. A font with
        // \cpg1251 in an \ansicpg1252 document decodes as 1251.
        if (known && (font->second.codePage || font->second.charsetCodePage))
            codePage = font->second.codePage ? font->second.codePage : font->second.charsetCodePage;
        // The name is trimmed and compared case-insensitively, so "Symbol" and " symbol MT" count
        // and "Wingdings" does not.
        const bool symbolFont = known && font->second.name.trimmed().toLower().startsWith("symbol");
        QString characters;
        // The lead byte of a pair yields nothing. Each character the decoder gives is appended and
        // counted on its own.
        decoder_.Decode(codePage, symbolFont, byte, characters);
        for (const QChar c : characters)
            Append(c);
    }

    static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static int HexDigit(char c)
    {
        if (IsDigit(c))
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    std::string_view input_;
    size_t pos_ = 0;
    Document document_;
    GroupState state_;
    std::vector<GroupState> stack_;
    // Open groups past kMaxDepth, each waiting for its '}'.
    int overflow_ = 0;
    int pendingSkip_ = 0;
    // True from '{' until the next token.
    bool destinationStart_ = false;
    // Characters appended, plus kParagraphCost for each new paragraph.
    qsizetype textChars_ = 0;
    ByteDecoder decoder_;
    std::map<int, Font> fonts_;
    // -1 until a \f appears inside the font table.
    int fontDefined_ = -1;
    // The depth of the groups inside the font table; 0 outside it.
    size_t fontTableDepth_ = 0;
    int defaultFont_ = -1;
    // 0 while the document names no code page.
    int documentCodePage_ = 0;
    // The last thing appended was a cell's tab.
    bool afterCell_ = false;
};

} // namespace

Document Read(const QByteArray &bytes)
{
    // The temporary Reader's view of `bytes` lasts only for this call.
    return Reader(bytes).Run();
}

QString Document::PlainText() const
{
    QStringList lines;
    // Runs are joined without formatting. An empty paragraph gives an empty line.
    for (const Paragraph &paragraph : paragraphs) {
        QString line;
        for (const rtf::Run &run : paragraph.runs)
            line += run.text;
        lines.append(line);
    }
    return lines.join(QLatin1Char('\n'));
}

QString Document::ToHtml() const
{
    QString html;
    for (const Paragraph &paragraph : paragraphs) {
        html += QStringLiteral("<p>");
        for (const rtf::Run &run : paragraph.runs) {
            // Escaped first, so the <br/> added next is not escaped. A bold italic run becomes
            // <b><i>text</i></b>.
            QString text = run.text.toHtmlEscaped();
            text.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
            if (run.italic)
                text = QStringLiteral("<i>") + text + QStringLiteral("</i>");
            if (run.bold)
                text = QStringLiteral("<b>") + text + QStringLiteral("</b>");
            html += text;
        }
        html += QStringLiteral("</p>");
    }
    return html;
}

} // namespace rtf
