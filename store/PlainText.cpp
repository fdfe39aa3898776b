/*
 * Turns a stored page text into the text shown. ResolveCharacterReferences copies the text between
 * "&" signs and lets resolveAt decode the reference at each one. StripBidiControls then removes
 * the direction controls. ShownPageText strips after resolving, so a control produced by a
 * reference is removed as well. Named references come from a table checked as sorted at compile
 * time and are found by binary search.
 */
#include "store/PlainText.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace kova {
namespace {

bool isBidiControl(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

struct NamedReference {
    std::string_view name; // without "&" and ";"
    char32_t first;
    char32_t second; // 0: the name stands for one character
};

constexpr NamedReference NamedReferences[] = {
#include "store/CharacterReferences.inc"
};

constexpr bool byName(const NamedReference& a, const NamedReference& b)
{
    return a.name < b.name;
}
// Compilation fails on an unsorted table, which the binary search in resolveAt needs.
static_assert(std::is_sorted(std::begin(NamedReferences), std::end(NamedReferences), byName));

constexpr size_t longestName()
{
    size_t longest = 0;
    for (const NamedReference& r : NamedReferences)
        longest = std::max(longest, r.name.size());
    return longest;
}
// Sizes the name buffer in resolveAt; a name longer than every table entry cannot match.
constexpr size_t LongestName = longestName();

constexpr char32_t Replacement = 0xFFFD;
constexpr char32_t Beyond = 0x110000; // past the last code point

// What HTML reads for a numeric reference to 0x80–0x9F: the Windows-1252 character of that
// byte; 0 where that code page has none (the code point stands then).
constexpr char16_t Windows1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char32_t numericCharacter(char32_t value)
{
    // &#0;, &#xD800; and &#x110000; each give U+FFFD.
    if (value == 0 || value >= Beyond || (value >= 0xD800 && value <= 0xDFFF))
        return Replacement;
    // A zero entry in the table leaves the code point as it is.
    if (value >= 0x80 && value <= 0x9F && Windows1252[value - 0x80] != 0)
        return Windows1252[value - 0x80];
    return value;
}

void appendCodePoint(QString& out, char32_t c)
{
    // A code point above U+FFFF needs a surrogate pair: U+1F600 appends two QChars.
    if (QChar::requiresSurrogates(c)) {
        out += QChar(QChar::highSurrogate(c));
        out += QChar(QChar::lowSurrogate(c));
    } else {
        out += QChar(static_cast<char16_t>(c));
    }
}

bool isAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// The digit's value in base 16 or 10; -1 for no digit.
int digitValue(char16_t c, bool hex)
{
    if (isAsciiDigit(c))
        return c - u'0';
    if (hex && c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (hex && c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

bool isAsciiAlnum(char16_t c)
{
    return isAsciiDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// The reference that starts with the "&" at `at`: appended to `out`, and the index after
// its ";" returned; `at` when there is none.
qsizetype resolveAt(const QString& text, qsizetype at, QString& out)
{
    const qsizetype n = text.size();
    qsizetype i = at + 1;
    if (i < n && text.at(i) == u'#') {
        ++i;
        const bool hex = i < n && (text.at(i) == u'x' || text.at(i) == u'X');
        if (hex)
            ++i;
        const qsizetype digits = i;
        char32_t value = 0;
        for (; i < n; ++i) {
            const int d = digitValue(text.at(i).unicode(), hex);
            if (d < 0)
                break;
            // Held at Beyond once past it: any number of digits, no overflow.
            value = std::min<char32_t>(Beyond, value * (hex ? 16 : 10) + static_cast<char32_t>(d));
        }
        // No digits ("&#;", "&#x;"), the end of the text or a missing ";" ("&#38 ") leave the
        // reference as written.
        if (i == digits || i >= n || text.at(i) != u';')
            return at;
        appendCodePoint(out, numericCharacter(value));
        return i + 1;
    }
    char name[LongestName];
    size_t length = 0;
    for (; i < n && isAsciiAlnum(text.at(i).unicode()); ++i) {
        // A name already as long as the longest known one and still going cannot match, so the
        // loop stops before the buffer would overflow.
        if (length == LongestName)
            return at;
        name[length++] = static_cast<char>(text.at(i).unicode());
    }
    if (length == 0 || i >= n || text.at(i) != u';')
        return at;
    const std::string_view key(name, length);
    const auto* found =
        std::lower_bound(std::begin(NamedReferences), std::end(NamedReferences), key,
                         [](const NamedReference& r, std::string_view k) { return r.name < k; });
    // lower_bound gives the first entry not before the key; only an exact name match counts.
    if (found == std::end(NamedReferences) || found->name != key)
        return at;
    appendCodePoint(out, found->first);
    if (found->second != 0)
        appendCodePoint(out, found->second);
    return i + 1;
}

} // namespace

bool HoldsBidiControls(QStringView text)
{
    return std::any_of(text.begin(), text.end(), isBidiControl);
}

QString StripBidiControls(QString text)
{
    // Without a control the string is returned as passed, so removeIf never runs on text that
    // needs no change.
    if (!HoldsBidiControls(text))
        return text;
    text.removeIf(isBidiControl);
    return text;
}

QString ResolveCharacterReferences(QString text)
{
    qsizetype amp = text.indexOf(u'&');
    if (amp < 0)
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    while (amp >= 0) {
        out += QStringView(text).mid(from, amp - from);
        const qsizetype after = resolveAt(text, amp, out);
        // On failure only the "&" is written and scanning resumes after it: "a&b&lt;" reads
        // "a&b<".
        if (after == amp) {
            out += u'&';
            from = amp + 1;
        } else {
            // Scanning continues in the input past the ";", so the characters just appended to out
            // are never scanned again.
            from = after;
        }
        amp = text.indexOf(u'&', from);
    }
    out += QStringView(text).mid(from);
    return out;
}

QString ShownPageText(const QString& stored)
{
    return StripBidiControls(ResolveCharacterReferences(stored));
}

} // namespace kova
