/*
 * Turns price text into a whole number of fen, decides whether a stored text is shown as a price,
 * and prints fen back as yuan text. PriceInFen reads the text digit by digit. It caps the
 * significant yuan digits so the running total cannot overflow, and it refuses any digit that
 * names a fraction of a fen. Both printers work on the unsigned magnitude and put the sign back
 * last.
 */
#include "store/Money.h"

namespace kova {
namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

constexpr int MaxYuanDigits = 16; // PriceFenLimit is 10^16 yuan

} // namespace

std::optional<qint64> PriceInFen(const QString& text)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) {
        negative = t[i] == QLatin1Char('-');
        ++i;
    }

    qint64 yuan = 0;
    int yuanDigits = 0; // significant ones: leading zeros do not count
    bool anyDigit = false;
    for (; i < t.size() && isDigit(t[i]); ++i) {
        anyDigit = true;
        const int d = t[i].unicode() - '0';
        // Leading zeros are skipped before counting, so "00012" counts as two digits and any
        // number of zeros still parses.
        if (yuanDigits == 0 && d == 0)
            continue;
        // Sixteen significant digits keep yuan * 100 well inside qint64 before the limit check.
        if (++yuanDigits > MaxYuanDigits)
            return std::nullopt;
        yuan = yuan * 10 + d;
    }

    qint64 fraction = 0; // in fen
    if (i < t.size() && t[i] == QLatin1Char('.')) {
        ++i;
        for (int place = 0; i < t.size() && isDigit(t[i]); ++i, ++place) {
            anyDigit = true;
            const int d = t[i].unicode() - '0';
            // The first decimal is tenths of a yuan: "58.5" gives 50 fen and "58.05" gives 5.
            // Later places may only be zeros.
            if (place == 0)
                fraction += d * 10;
            else if (place == 1)
                fraction += d;
            else if (d != 0)
                return std::nullopt; // a fraction of a fen
        }
    }
    // This refuses "." alone and "+", which have no digits, and any trailing character such as
    // "5x" or "1e5".
    if (!anyDigit || i != t.size())
        return std::nullopt;

    const qint64 fen = yuan * 100 + fraction;
    if (fen >= PriceFenLimit)
        return std::nullopt;
    return negative ? -fen : fen;
}

bool IsShownPrice(QStringView text)
{
    qsizetype i = 0;
    bool nonZero = false;
    for (; i < text.size() && isDigit(text[i]); ++i)
        nonZero = nonZero || text[i] != QLatin1Char('0');
    // With i == 0 there are no integer digits, so ".5" is not shown even though PriceInFen accepts
    // it.
    if (i == 0 || i > ShownPriceDigits)
        return false;
    if (i < text.size()) {
        // A trailing point ("58.") and any other character after the digits are refused.
        if (text[i] != QLatin1Char('.') || ++i == text.size())
            return false;
        for (; i < text.size(); ++i) {
            if (!isDigit(text[i]))
                return false;
            nonZero = nonZero || text[i] != QLatin1Char('0');
        }
    }
    return nonZero;
}

QString YuanText(qint64 fen)
{
    // The magnitude in unsigned arithmetic, so that the most negative value has one too.
    const quint64 magnitude = fen < 0 ? quint64(0) - quint64(fen) : quint64(fen);
    // Example: 1050 fen gives "10" and cents 50. The second digit is 0, so only ".5" is added,
    // giving "10.5".
    QString text = QString::number(magnitude / 100);
    const unsigned cents = unsigned(magnitude % 100);
    if (cents != 0) {
        text += QLatin1Char('.');
        text += QLatin1Char(char('0' + cents / 10));
        if (cents % 10 != 0)
            text += QLatin1Char(char('0' + cents % 10));
    }
    return fen < 0 ? QLatin1Char('-') + text : text;
}

QString YuanCentsText(qint64 fen)
{
    const quint64 magnitude = fen < 0 ? quint64(0) - quint64(fen) : quint64(fen);
    const unsigned cents = unsigned(magnitude % 100);
    // Both decimals are always written: 1 fen gives "0.01".
    QString text = QString::number(magnitude / 100) + QLatin1Char('.') + QLatin1Char(char('0' + cents / 10)) +
                   QLatin1Char(char('0' + cents % 10));
    return fen < 0 ? QLatin1Char('-') + text : text;
}

} // namespace kova
