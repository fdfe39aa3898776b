/*
 * Turns the favorites dataset into a CSV table of ten columns. Each row holds the texts as the
 * favorites grid shows them, and beside each of the two prices a plain yuan number column. Fields
 * are looked up by name for every row, so a field the dataset lacks gives an empty value instead
 * of failing.
 */
#include "favorites/FavoritesExport.h"

#include "favorites/FavoritesGridPainter.h"
#include "store/Dataset.h"
#include "store/Money.h"
#include "store/PlainText.h"
#include "ui/GridColumn.h"

namespace kova {
namespace {

QVariant fieldValue(const Dataset& rows, const QStringList& names, int row, const char* field)
{
    const int col = indexOfField(names, QLatin1String(field));
    return col < 0 ? QVariant() : rows.fieldAt(row, col);
}

QString plainYuan(const QString& price)
{
    // A price text that is not a shown price, or has no fen value, leaves the yuan cell empty;
    // otherwise the fen amount is written as yuan and cents.
    const auto fen = IsShownPrice(price) ? PriceInFen(price) : std::nullopt;
    return fen ? YuanCentsText(*fen) : QString();
}

// The price cells as DrawFavoriteCell draws them: composed only for a record with a product
// number and a price text.
QString shownSavedPrice(const QString& scjg, const QString& cph)
{
    return cph.isEmpty() || scjg.isEmpty() ? ShownPageText(scjg) : SavedPriceText(scjg);
}

QString shownCurrentPrice(const QString& gxjg, const QString& scjg, const QString& cph)
{
    if (cph.isEmpty() || gxjg.isEmpty())
        return ShownPageText(gxjg);
    // A current price that is present but not readable as a price shows PriceUnknownText instead
    // of the raw text.
    if (!IsShownPrice(gxjg))
        return PriceUnknownText;
    const auto change = CurrentPriceText(gxjg, scjg);
    // When CurrentPriceText yields a change against the saved price, its text is shown; otherwise
    // the stored current price text is.
    return change ? change->text : gxjg;
}

} // namespace

CsvTable FavoritesExportTable(const Dataset& favorites)
{
    CsvTable table;
    table.header = {QStringLiteral("商品名称"), QStringLiteral("收藏时间"),
                    QStringLiteral("收藏价格"), QStringLiteral("收藏价格(元)"),
                    QStringLiteral("更新价格"), QStringLiteral("更新价格(元)"),
                    QStringLiteral("商家"),     QStringLiteral("获取日期"),
                    QStringLiteral("商品地址"), QStringLiteral("图片地址")};
    table.kinds.fill(CsvColumn::Text, table.header.size());
    // Only the two plain yuan columns, indexes 3 and 5 of the header above, are numbers;
    // reordering the header must move these too.
    table.kinds[3] = CsvColumn::Number;
    table.kinds[5] = CsvColumn::Number;
    // An inactive dataset still gives the header and kinds, with no rows.
    if (!favorites.isActive())
        return table;
    const QStringList names = favorites.fieldNames();
    const auto value = [&](int row, const char* field) { return fieldValue(favorites, names, row, field); };
    const auto text = [&](int row, const char* field) {
        const QVariant v = value(row, field);
        return v.isNull() ? QString() : v.toString();
    };
    for (int r = 0; r < favorites.recordCount(); ++r) {
        const QString cph = text(r, "cph");
        const QString scjg = text(r, "scjg");
        const QString gxjg = text(r, "gxjg");
        const QString picture = text(r, "xtp");
        // The picture address falls back to dtp when xtp is empty.
        table.rows.append({
            ShownPageText(text(r, "cpmc")),
            ShownPageText(text(r, "scsj")),
            shownSavedPrice(scjg, cph),
            plainYuan(scjg),
            shownCurrentPrice(gxjg, scjg, cph),
            plainYuan(gxjg),
            ShownPageText(text(r, "sjlx")),
            CsvDayText(value(r, "scrq")),
            text(r, "cplj"),
            picture.isEmpty() ? text(r, "dtp") : picture,
        });
    }
    return table;
}

} // namespace kova
