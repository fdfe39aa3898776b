#pragma once

#include "store/Csv.h"

namespace kova {

class Dataset;

// The result grid's rows, in the order the grid lists them, as a table to export: what each
// offer is, not the grid's controls. Columns "商品名称", "优惠", "价格" (as the grid shows it,
// "￥248.00"), "价格(元)" (the price as a plain number, "248.00"; empty when the grid reads
// "价格未知"), "人气" (as shown, "评论86条"), "商家", "正品", "推荐等级", "已收藏" ("是" or
// "否"), "获取日期" (the day the row was fetched, "yyyy-MM-dd"), "商品地址" and "图片地址"
// (the small picture's address, else the large one's). Page texts are shown texts
// (ShownPageText).
CsvTable ResultExportTable(const Dataset& results);

} // namespace kova
