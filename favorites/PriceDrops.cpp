/*
 * Finds price drops among the listed favorites without storing the list. ReadListedFavorites
 * applies the same page and row rules as the list reader and keeps four cells per row.
 * NewPriceDrops compares each current price with the price announced last, or else with the saved
 * price. RememberAnnounced records the new prices so that a drop is announced once. PriceDropBody
 * turns the alerts into notification text.
 */
#include "favorites/PriceDrops.h"

#include "search/ResultPageReader.h"
#include "service/PageText.h"
#include "store/Money.h"
#include "store/PlainText.h"
#include "store/PriceHistory.h"

namespace kova {
namespace {

constexpr int CellCount = 12;
constexpr int ShownLines = 3;

} // namespace

std::vector<ListedFavorite> ReadListedFavorites(const PageText& page, const QString& userId)
{
    std::vector<ListedFavorite> out;
    if (page.failedLoad())
        return out;
    const int lines = page.count();
    bool listPage = false;
    for (int i = 0; i < lines && !listPage; ++i) {
        const QString line = page.line(i);
        listPage = line.contains(QStringLiteral("序列")) || (!userId.isEmpty() && line.contains(userId));
    }
    if (!listPage)
        return out;
    // A row needs its twelve cell lines before the end of the page; a row cut short is left out
    // without notice.
    for (int i = 0; i + CellCount < lines; ++i) {
        if (!page.line(i).contains(QStringLiteral("<TR>")) ||
            page.line(i + 1).contains(QStringLiteral("序列")))
            continue;
        auto cell = [&](int k) { return StripBidiControls(CellValue(page.line(i + k))); };
        // Cell k is line i + k, so cells 4, 5, 9 and 10 are cph, cpmc, scjg and gxjg in the
        // reader's column order.
        out.push_back({cell(4), cell(5), cell(9), cell(10)});
    }
    return out;
}

std::vector<PriceDropAlert> NewPriceDrops(const std::vector<ListedFavorite>& listed, PriceHistory& history)
{
    std::vector<PriceDropAlert> alerts;
    for (const ListedFavorite& f : listed) {
        const auto now = PriceInFen(f.currentPrice);
        if (f.cph.isEmpty() || !now || *now <= 0)
            continue;
        qint64 before = 0;
        // The announced price takes precedence. Example: saved 10000 fen, now 8900 gives an alert
        // and 8900 is remembered; a later 8900 gives no alert, while 8500 alerts 8900 → 8500.
        if (const auto announced = history.announcedPrice(f.cph)) {
            before = *announced;
        } else {
            const auto saved = PriceInFen(f.savedPrice);
            if (!saved)
                continue;
            before = *saved;
        }
        if (*now < before)
            alerts.push_back({f.cph, f.name, before, *now});
    }
    return alerts;
}

void RememberAnnounced(const std::vector<PriceDropAlert>& alerts, PriceHistory& history)
{
    for (const PriceDropAlert& a : alerts)
        history.setAnnounced(a.cph, a.now);
}

QString PriceDropCountText(int count)
{
    return QStringLiteral("%1 件收藏商品降价").arg(count);
}

QString PriceDropBody(const std::vector<PriceDropAlert>& alerts)
{
    QString body = PriceDropCountText(static_cast<int>(alerts.size()));
    // The count line reports every alert, but at most three lines follow it; five alerts give the
    // count and three lines.
    for (size_t i = 0; i < alerts.size() && i < ShownLines; ++i) {
        const PriceDropAlert& a = alerts[i];
        body += QLatin1Char('\n') + ShownPageText(a.name) + QStringLiteral(" ￥") + YuanText(a.before) +
                QStringLiteral(" → ￥") + YuanText(a.now);
    }
    return body;
}

} // namespace kova
