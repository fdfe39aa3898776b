// The favorites export over real scnr rows: prices as the grid draws them and as plain
// numbers, a price that is none, a row without a product number, the day, and page texts
// with character references.
#include "favorites/FavoritesExport.h"

#include "store/Connection.h"
#include "store/Dataset.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace kova;
using namespace Qt::Literals::StringLiterals;

namespace {

TEST(FavoritesExport, PricesAsShownAndAsPlainNumbersWithTheDayAndTheShownTexts)
{
    test::TempDatabase db;
    // 46000 is 2025-12-09.
    db.exec(QStringLiteral(
        "insert into scnr (scrq, scsj, cph, cpmc, scjg, gxjg, sjlx, cplj, xtp, dtp) values "
        "(46000, '2025-01-01 10:00', '1', 'AT&amp;T &lt;5&gt;', '100', '89.00', '京东商城', 'http://a/1', "
        "'http://p/1s', 'http://p/1l'),"
        "(46000, '2025-01-02 10:00', '2', '同价', '58.5', '58.50', '淘宝网', 'http://a/2', null, "
        "'http://p/2l'),"
        "(null, '2025-01-03 10:00', '3', '乱价', '-5', 'abc', '当当网', '=1+1', null, null),"
        "(46001, '2025-01-04 10:00', '', '无编号', '100', '89', '1号店', 'http://a/4', null, null)"));
    Connection connection(db.path());
    connection.open();
    Dataset scnr(connection);
    scnr.setSql(QStringLiteral("select * from scnr order by scsj"));
    scnr.open();

    const CsvTable table = FavoritesExportTable(scnr);
    EXPECT_EQ(table.header,
              (QStringList{u"商品名称"_s, u"收藏时间"_s, u"收藏价格"_s, u"收藏价格(元)"_s, u"更新价格"_s,
                           u"更新价格(元)"_s, u"商家"_s, u"获取日期"_s, u"商品地址"_s, u"图片地址"_s}));
    ASSERT_EQ(table.rows.size(), 4);
    EXPECT_EQ(table.rows[0], (QStringList{u"AT&T <5>"_s, u"2025-01-01 10:00"_s, u"￥100.00"_s, u"100.00"_s,
                                          u"￥89.00，降价￥11"_s, u"89.00"_s, u"京东商城"_s, u"2025-12-09"_s,
                                          u"http://a/1"_s, u"http://p/1s"_s}));
    // Equal prices: the stored current price, as the grid leaves it; no small picture: the
    // large one's address.
    EXPECT_EQ(table.rows[1],
              (QStringList{u"同价"_s, u"2025-01-02 10:00"_s, u"￥58.5"_s, u"58.50"_s, u"58.50"_s, u"58.50"_s,
                           u"淘宝网"_s, u"2025-12-09"_s, u"http://a/2"_s, u"http://p/2l"_s}));
    // No price: shown as the grid shows it, no number; no day.
    EXPECT_EQ(table.rows[2],
              (QStringList{u"乱价"_s, u"2025-01-03 10:00"_s, u"价格未知"_s, QString(), u"价格未知"_s,
                           QString(), u"当当网"_s, QString(), u"=1+1"_s, QString()}));
    // Without a product number the grid composes nothing; the numbers are still there.
    EXPECT_EQ(table.rows[3],
              (QStringList{u"无编号"_s, u"2025-01-04 10:00"_s, u"100"_s, u"100.00"_s, u"89"_s, u"89.00"_s,
                           u"1号店"_s, u"2025-12-10"_s, u"http://a/4"_s, QString()}));

    // The number columns keep plain numbers; a text cell that reads as a formula is made inert.
    const QString csv = QString::fromUtf8(CsvBytes(table));
    EXPECT_TRUE(csv.contains(QStringLiteral(",100.00,￥89.00，降价￥11,89.00,")));
    EXPECT_TRUE(csv.contains(QStringLiteral(",'=1+1,")));
}

} // namespace
