/*
 * Builds the result query's SQL text from the merchant boxes, the sort text a title click applies,
 * and the empty grid's hint.
 */
#include "search/MerchantFilter.h"

namespace kova {

QString MerchantFilterStatement(bool all, const std::array<bool, 7>& merchants)
{
    if (all)
        return QStringLiteral("select * from cxnr order by jg");
    QString statement = QStringLiteral("select * from cxnr where");
    bool first = true;
    // Each ticked box adds one equality on sjlx joined by "or". For example, boxes 0 and 2 give
    // where sjlx="FilterMerchants[0]" or sjlx="FilterMerchants[2]".
    for (size_t i = 0; i < merchants.size(); ++i) {
        if (!merchants[i])
            continue;
        statement += (first ? QStringLiteral(" sjlx=\"") : QStringLiteral(" or sjlx=\"")) +
                     FilterMerchants[i] + QStringLiteral("\" ");
        first = false;
    }
    // With no box ticked, the statement still carries a where clause, matching the merchant named
    // "全部" instead of leaving a bare where.
    if (first)
        return QStringLiteral("select * from cxnr where sjlx=\"全部\" order by jg");
    return statement + QStringLiteral(" order by jg");
}

QString TitleSortText(const QString& field, SortMarker before)
{
    return before == SortMarker::Down ? field : field + QStringLiteral(" DESC");
}

QString ResultGridEmptyHint(bool anyBoxTicked, bool offersStored, bool reading)
{
    return !anyBoxTicked && offersStored && !reading ? NoMerchantTickedHint : QString();
}

} // namespace kova
