#pragma once

#include "store/Merchants.h"
#include "store/SortMarker.h"

#include <QString>

#include <array>

namespace kova {

// The statement of the result query for the state of the eight boxes.
QString MerchantFilterStatement(bool all, const std::array<bool, 7>& merchants);

// What the empty result grid says: with offers stored but every box cleared, that no
// merchant is ticked; nothing while a page is still being read.
inline const QString NoMerchantTickedHint = QStringLiteral("没有勾选任何商家。");
QString ResultGridEmptyHint(bool anyBoxTicked, bool offersStored, bool reading);

// The sort text a title click applies, from the column's marker before the click:
// a column marked down sorts ascending, otherwise descending.
QString TitleSortText(const QString& field, SortMarker before);

} // namespace kova
