/*
 * Builds the result grid's export table. The header is a fixed set of twelve columns, all text
 * except the numeric price in yuan. Each record of an active dataset gives one row. Fields are
 * looked up by name, so a field the dataset lacks exports as empty text.
 */
#include "results/ResultExport.h"

#include "results/ResultCellPainter.h"
#include "store/Dataset.h"
#include "store/Money.h"
#include "store/PlainText.h"
#include "ui/GridColumn.h"

namespace kova {
namespace {

QVariant fieldValue(const Dataset& rows, const QStringList& names, int row, const char* field)
{
    const int col = indexOfField(names, QLatin1String(field));
    // A name not among the fields gives a null QVariant, which the text lambda turns into an empty
    // string.
    return col < 0 ? QVariant() : rows.fieldAt(row, col);
}

// A composed cell text, as the grid draws it over a record with a product number; otherwise
// the field's own text as shown.
QString shown(const QString& composed, const QString& stored, const QString& cph)
{
    // The composed text is used only when the record has a product number and the text is
    // non-empty.
    return cph.isEmpty() || composed.isEmpty() ? ShownPageText(stored) : composed;
}

} // namespace

CsvTable ResultExportTable(const Dataset& results)
{
    CsvTable table;
    table.header = {QStringLiteral("商品名称"), QStringLiteral("优惠"),     QStringLiteral("价格"),
                    QStringLiteral("价格(元)"), QStringLiteral("人气"),     QStringLiteral("商家"),
                    QStringLiteral("正品"),     QStringLiteral("推荐等级"), QStringLiteral("已收藏"),
                    QStringLiteral("获取日期"), QStringLiteral("商品地址"), QStringLiteral("图片地址")};
    table.kinds.fill(CsvColumn::Text, table.header.size());
    // Only "价格(元)" is numeric.
    table.kinds[3] = CsvColumn::Number;
    // An inactive dataset exports the header alone.
    if (!results.isActive())
        return table;
    const QStringList names = results.fieldNames();
    const auto value = [&](int row, const char* field) { return fieldValue(results, names, row, field); };
    const auto text = [&](int row, const char* field) {
        const QVariant v = value(row, field);
        return v.isNull() ? QString() : v.toString();
    };
    for (int r = 0; r < results.recordCount(); ++r) {
        const QString cph = text(r, "cph");
        const QString jg = text(r, "jg");
        const QString rc = text(r, "rc");
        const QString sjlx = text(r, "sjlx");
        // Only prices that IsShownPrice accepts get a number; any other price leaves the yuan cell
        // empty.
        const auto fen = IsShownPrice(jg) ? PriceInFen(jg) : std::nullopt;
        const QString picture = text(r, "xtp");
        // "已收藏" is "是" only when check equals FavoriteDoneText. The picture is xtp, falling back
        // to dtp when xtp is empty.
        table.rows.append({
            ShownPageText(text(r, "cpmc")),
            ShownPageText(text(r, "hdxx")),
            shown(ResultPriceText(jg), jg, cph),
            fen ? YuanCentsText(*fen) : QString(),
            shown(ResultPopularityText(rc, sjlx), rc, cph),
            ShownPageText(sjlx),
            ShownPageText(text(r, "zpbz")),
            ShownPageText(text(r, "pjjb")),
            text(r, "check") == FavoriteDoneText ? QStringLiteral("是") : QStringLiteral("否"),
            CsvDayText(value(r, "cxrq")),
            text(r, "cplj"),
            picture.isEmpty() ? text(r, "dtp") : picture,
        });
    }
    return table;
}

} // namespace kova
