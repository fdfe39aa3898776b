#pragma once

#include "store/Csv.h"

namespace kova {

class Dataset;

// The favorites grid's rows (favorites or price-drop notices), in the order the grid lists
// them, as a table to export: "商品名称", "收藏时间", "收藏价格" and "更新价格" as the grid shows
// them ("￥100.00", "￥89.00，降价￥11"), "收藏价格(元)" and "更新价格(元)" as plain numbers
// ("100.00"; empty for a price the grid does not show as one), "商家", "获取日期" (the day the
// list was fetched, "yyyy-MM-dd"), "商品地址" and "图片地址". Page texts are shown texts
// (ShownPageText).
CsvTable FavoritesExportTable(const Dataset& favorites);

} // namespace kova
