// The merchant filter bar and the title sort of the result grid in the real main window:
// the cascades of the eight check boxes with their runs of get_cxnr, the statements to the
// character, and the sort order over title clicks.
#include "tests/results/ResultWindowFixture.h"

#include "store/Dataset.h"

#include <QAccessible>
#include <QCheckBox>
#include <QHeaderView>
#include <QScrollBar>

using namespace kova;
using namespace kova::test;

namespace {

// The statement expected while box 1 is ticked: no merchant clause, so every row is listed in
// price order, including the eighth merchant's row, which has no box of its own.
const QString Unrestricted = QStringLiteral("select * from cxnr order by jg");
// The statement expected when the seven merchant boxes are ticked and box 1 is not. The comparison
// is exact, so the clause order (box 2 to box 8) and the two spaces before each "or" must match
// what get_cxnr builds.
const QString SevenMerchants =
    QStringLiteral("select * from cxnr where sjlx=\"淘宝网\"  or sjlx=\"天猫商城\"  or sjlx=\"京东商城\"  or "
                   "sjlx=\"亚马逊\"  or "
                   "sjlx=\"当当网\"  or sjlx=\"苏宁易购\"  or sjlx=\"1号店\"  order by jg");

// Fixture: the results view filled with one offer from each of eight merchants. Seven of them have
// a box (2 to 8); the eighth is listed only while box 1 is ticked.
class MerchantFilter : public ResultWindow {
protected:
    void SetUp() override
    {
        ResultWindow::SetUp();
        start();
        window->ui.edt_key->setText(QString());
        window->suiButton4Click(); // shows the results view; an empty keyword sends nothing
        // Prices and counts are inserted as quoted literals, but the expected orders below are
        // numeric: '9' comes before '100' by price, and '1200' before '700' descending by
        // popularity, both of which a text order would reverse.
        db.exec(QStringLiteral(
            "insert into cxnr (bh, cph, jg, rc, sjlx, \"check\") values "
            "(1, 'c1', '9', '700', '淘宝网', '点击收藏'), (2, 'c2', '58.50', '60000', '天猫商城', "
            "'点击收藏'),"
            "(3, 'c3', '100', '8', '京东商城', '点击收藏'), (4, 'c4', '1299.00', '95', '亚马逊', '点击收藏'),"
            "(5, 'c5', '3.5', '1200', '当当网', '点击收藏'), (6, 'c6', '20', '0', '苏宁易购', '点击收藏'),"
            "(7, 'c7', '7', '31', '1号店', '点击收藏'), (8, 'c8', '15', '450', '国美在线', '点击收藏')"));
        // Runs the statement so that the grid holds the inserted rows; the assertion stops a test
        // early if any of the eight rows is missing.
        window->get_cxnr();
        ASSERT_EQ(window->ADOQuery2.recordCount(), 8);
    }

    // Boxes are numbered from 1 as on screen, and box 1, the "all" box, sits at index 0 of
    // checkBoxes.
    QCheckBox* box(int n) const { return window->ui.checkBoxes()[static_cast<size_t>(n - 1)]; }
    // A user's click on box n; returns how many times get_cxnr ran for it.
    int clickBox(int n)
    {
        // Counting runs before and after the click shows how many get_cxnr runs one click cascades
        // into.
        const int before = window->getCxnrRuns();
        box(n)->click();
        return window->getCxnrRuns() - before;
    }
    // Trimmed, so surrounding whitespace of the built statement does not break the exact
    // comparisons.
    QString statement() const { return window->ADOQuery2.sql().trimmed(); }
    QString status() const { return window->ui.StatusBar1->panelText(0); }
    // Reads one field of every row in dataset order, so a single comparison checks both the filter
    // and the sort.
    QStringList column(const QString& name) const
    {
        QStringList values;
        const Dataset& rows = window->ADOQuery2;
        const int c = indexOfField(rows.fieldNames(), name);
        for (int r = 0; r < rows.recordCount(); ++r)
            values << rows.fieldAt(r, c).toString();
        return values;
    }
    void clickTitle(const QString& field, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const int c = col(field);
        // Scrolls the column into view first, because sectionViewportPosition is relative to the
        // visible header and a section off screen would not get the click.
        grid()->scrollTo(grid()->datasetModel()->index(0, c));
        QHeaderView* header = grid()->horizontalHeader();
        const QPoint at(header->sectionViewportPosition(c) + header->sectionSize(c) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, modifiers, at);
    }
    SortMarker marker(const QString& field) const { return grid()->sortMarker(col(field)); }
    // The eight fixture prices in ascending numeric order, the order that "order by jg" gives.
    QStringList byPrice() const
    {
        return {QStringLiteral("3.5"), QStringLiteral("7"),      QStringLiteral("9"),
                QStringLiteral("15"),  QStringLiteral("20"),     QStringLiteral("58.50"),
                QStringLiteral("100"), QStringLiteral("1299.00")};
    }
    // Takes the list by value, so the caller's list is left as it was.
    static QStringList reversed(QStringList list)
    {
        std::reverse(list.begin(), list.end());
        return list;
    }
};

TEST_F(MerchantFilter, AllBoxesTickedListEveryOfferAndClearingAllKeepsTheSeven)
{
    EXPECT_EQ(statement(), Unrestricted);
    EXPECT_EQ(status(), QStringLiteral("本次筛选结果有: 8 条记录"));
    EXPECT_EQ(column(QStringLiteral("jg")), byPrice());

    // One click on box 1 while all boxes are ticked clears only box 1. The seven merchant boxes
    // stay ticked and get_cxnr runs once, now restricted to them, so the eighth merchant's row
    // drops out.
    EXPECT_EQ(clickBox(1), 1);
    for (int n = 2; n <= 8; ++n)
        EXPECT_TRUE(box(n)->isChecked()) << n;
    EXPECT_EQ(statement(), SevenMerchants);
    EXPECT_EQ(window->ADOQuery2.recordCount(), 7);
    EXPECT_FALSE(column(QStringLiteral("sjlx")).contains(QStringLiteral("国美在线")));
    EXPECT_EQ(status(), QStringLiteral("本次筛选结果有: 7 条记录"));
}

TEST_F(MerchantFilter, ClearingAMerchantRunsTwiceUnderAllAndOnceWithout)
{
    EXPECT_EQ(clickBox(4), 2); // 京东商城 clears "全部", whose handler runs it first
    EXPECT_FALSE(box(1)->isChecked());
    EXPECT_EQ(statement(),
              QStringLiteral("select * from cxnr where sjlx=\"淘宝网\"  or sjlx=\"天猫商城\"  or "
                             "sjlx=\"亚马逊\"  or sjlx=\"当当网\"  or sjlx=\"苏宁易购\"  or "
                             "sjlx=\"1号店\"  order by jg"));
    // Six rows: the seven merchants minus the one of box 4.
    EXPECT_EQ(window->ADOQuery2.recordCount(), 6);

    // Box 1 is already clear, so only the handler of box 2 runs, once.
    EXPECT_EQ(clickBox(2), 1);
    EXPECT_EQ(statement(),
              QStringLiteral("select * from cxnr where sjlx=\"天猫商城\"  or sjlx=\"亚马逊\"  or "
                             "sjlx=\"当当网\"  or sjlx=\"苏宁易购\"  or sjlx=\"1号店\"  order by jg"));
    EXPECT_EQ(status(), QStringLiteral("本次筛选结果有: 5 条记录"));
}

TEST_F(MerchantFilter, TickingAMerchantRunsOnceAndNeverTicksAll)
{
    clickBox(4);
    clickBox(2);
    // Ticking boxes 2 and 4 back runs get_cxnr once each. Box 1 stays clear even with all seven
    // ticked, so the statement is the seven-merchant one, not the unrestricted one.
    EXPECT_EQ(clickBox(2), 1);
    EXPECT_EQ(clickBox(4), 1); // all seven ticked again
    EXPECT_FALSE(box(1)->isChecked());
    EXPECT_EQ(statement(), SevenMerchants);
    EXPECT_EQ(window->ADOQuery2.recordCount(), 7);
}

TEST_F(MerchantFilter, TickingAllAfterClearingThreeRunsFourTimesAndLiftsTheRestriction)
{
    // The first of these clicks also clears box 1, as shown above; boxes 3, 5 and 8 end up clear.
    clickBox(3);
    clickBox(5);
    clickBox(8);
    ASSERT_FALSE(box(1)->isChecked());
    // Four runs: one from box 1's own handler and one for each of the three merchant boxes it
    // ticks again.
    EXPECT_EQ(clickBox(1), 4);
    for (int n = 1; n <= 8; ++n)
        EXPECT_TRUE(box(n)->isChecked()) << n;
    EXPECT_EQ(statement(), Unrestricted);
    EXPECT_EQ(window->ADOQuery2.recordCount(), 8);
    EXPECT_EQ(status(), QStringLiteral("本次筛选结果有: 8 条记录"));
}

TEST_F(MerchantFilter, TwoMerchantsGiveTheExactStatementInPriceOrder)
{
    // Box 1 first leaves the seven ticked; clearing 3, 5, 6, 7 and 8 then leaves only boxes 2 and
    // 4.
    clickBox(1);
    for (int n : {3, 5, 6, 7, 8})
        clickBox(n);
    EXPECT_EQ(statement(),
              QStringLiteral("select * from cxnr where sjlx=\"淘宝网\"  or sjlx=\"京东商城\"  order by jg"));
    // Prices 9 and 100 come in numeric order, with the first record current.
    EXPECT_EQ(column(QStringLiteral("jg")), (QStringList{QStringLiteral("9"), QStringLiteral("100")}));
    EXPECT_EQ(window->ADOQuery2.recNo(), 1);
}

TEST_F(MerchantFilter, NoBoxTickedGivesAnEmptyListAndACountOfNought)
{
    clickBox(1);
    for (int n = 2; n <= 7; ++n)
        clickBox(n);
    EXPECT_EQ(statement(), QStringLiteral("select * from cxnr where sjlx=\"1号店\"  order by jg"));
    EXPECT_EQ(clickBox(8), 1);
    // With no box ticked, the statement asks for a merchant value that no row has, so the list is
    // empty and the status reports 0.
    EXPECT_EQ(statement(), QStringLiteral("select * from cxnr where sjlx=\"全部\" order by jg"));
    EXPECT_EQ(window->ADOQuery2.recordCount(), 0);
    EXPECT_EQ(status(), QStringLiteral("本次筛选结果有: 0 条记录"));
}

// The empty grid says why while offers are stored but no box is ticked, on screen and to a
// screen reader; not while a page is still being read.
TEST_F(MerchantFilter, NoBoxTickedSaysSoWhileOffersAreStored)
{
    // Reads the grid's accessible description, which is the text a screen reader gets; "(none)"
    // marks a grid that has no accessible interface.
    const auto described = [this] {
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid());
        return table ? table->text(QAccessible::Description) : QStringLiteral("(none)");
    };
    const QString hint = QStringLiteral("没有勾选任何商家。");
    // Clicking 1 to 8 in turn ends with no box ticked from either start. From all ticked, box 1
    // clears only itself and 2 to 8 clear their own. From none ticked, box 1 ticks all, and
    // clearing box 2 also clears box 1.
    for (int n = 1; n <= 8; ++n)
        clickBox(n);
    EXPECT_EQ(window->ADOQuery2.recordCount(), 0);
    EXPECT_TRUE(grid()->emptyHintShown());
    EXPECT_EQ(described(), hint);

    // One merchant without offers: empty, but not for want of a ticked box.
    db.exec(QStringLiteral("delete from cxnr where sjlx = '1号店'"));
    // Box 8 is now the only ticked box, but its merchant has no rows left, so the list is empty
    // without the hint; the second click goes back to no box ticked.
    clickBox(8);
    EXPECT_EQ(window->ADOQuery2.recordCount(), 0);
    EXPECT_EQ(described(), QString());
    clickBox(8);
    EXPECT_EQ(described(), hint);

    // No offers stored at all: nothing is hidden, so nothing to say.
    db.exec(QStringLiteral("delete from cxnr"));
    window->get_cxnr();
    EXPECT_FALSE(grid()->emptyHintShown());

    // A long page read with every box cleared: silent while the rows arrive, then the hint.
    window->ui.edt_key->setText(QStringLiteral("test5000"));
    window->suiButton4Click();
    // The filter is changed while the 5000-row page is still being read.
    ASSERT_TRUE(waitUntil([this] { return window->readingPage(); }, 20000));
    for (int n = 1; n <= 8; ++n)
        clickBox(n);
    EXPECT_EQ(described(), QString());
    // The hint appears only once reading ends; the longer timeout covers reading all 5000 rows.
    ASSERT_TRUE(waitUntil([this] { return !window->readingPage(); }, 30000));
    EXPECT_EQ(described(), hint);
    // Box 1 ticks every box and lifts the restriction, so all rows read are listed and the hint
    // goes.
    clickBox(1);
    EXPECT_EQ(described(), QString());
    EXPECT_EQ(window->ADOQuery2.recordCount(), 5000);
}

TEST_F(MerchantFilter, PriceTitleSortsDescendingThenAlternatesWithoutRunningTheStatement)
{
    // Title clicks sort the rows already loaded: the run count and the statement are the same
    // afterwards.
    const int runs = window->getCxnrRuns();
    clickTitle(QStringLiteral("jg"));
    EXPECT_EQ(column(QStringLiteral("jg")), reversed(byPrice()));
    EXPECT_EQ(marker(QStringLiteral("jg")), SortMarker::Down);
    clickTitle(QStringLiteral("jg"));
    EXPECT_EQ(column(QStringLiteral("jg")), byPrice());
    EXPECT_EQ(marker(QStringLiteral("jg")), SortMarker::Up);
    clickTitle(QStringLiteral("jg"));
    EXPECT_EQ(column(QStringLiteral("jg")), reversed(byPrice()));
    EXPECT_EQ(marker(QStringLiteral("jg")), SortMarker::Down);
    EXPECT_EQ(window->getCxnrRuns(), runs);
    EXPECT_EQ(statement(), Unrestricted);

    // Popularity sorts by value and takes the only marker.
    clickTitle(QStringLiteral("rc"));
    // Descending by numeric value, so "1200" comes before "700", which a text order would reverse.
    EXPECT_EQ(column(QStringLiteral("rc")),
              (QStringList{QStringLiteral("60000"), QStringLiteral("1200"), QStringLiteral("700"),
                           QStringLiteral("450"), QStringLiteral("95"), QStringLiteral("31"),
                           QStringLiteral("8"), QStringLiteral("0")}));
    EXPECT_EQ(marker(QStringLiteral("rc")), SortMarker::Down);
    EXPECT_EQ(marker(QStringLiteral("jg")), SortMarker::None);

    // Other titles are no buttons.
    clickTitle(QStringLiteral("sjlx"));
    // A click on the merchant title neither sorts nor takes the marker, so the popularity order
    // and its marker remain.
    EXPECT_EQ(marker(QStringLiteral("sjlx")), SortMarker::None);
    EXPECT_EQ(marker(QStringLiteral("rc")), SortMarker::Down);
    EXPECT_EQ(column(QStringLiteral("rc")).front(), QStringLiteral("60000"));
}

TEST_F(MerchantFilter, CtrlClickAfterUpClearsTheMarkerAndTheNextClickSortsDescending)
{
    clickTitle(QStringLiteral("jg"));
    clickTitle(QStringLiteral("jg"));
    ASSERT_EQ(marker(QStringLiteral("jg")), SortMarker::Up);
    clickTitle(QStringLiteral("jg"), Qt::ControlModifier);
    EXPECT_EQ(marker(QStringLiteral("jg")), SortMarker::None);
    // The Ctrl-click clears the marker but leaves the rows descending by price; the next plain
    // click starts again at descending.
    EXPECT_EQ(column(QStringLiteral("jg")), reversed(byPrice()));
    clickTitle(QStringLiteral("jg"));
    EXPECT_EQ(marker(QStringLiteral("jg")), SortMarker::Down);
    EXPECT_EQ(column(QStringLiteral("jg")), reversed(byPrice()));
}

TEST_F(MerchantFilter, FilterAfterPopularitySortRestoresPriceOrderAndClearsTheMarker)
{
    clickTitle(QStringLiteral("rc"));
    ASSERT_EQ(column(QStringLiteral("rc")).front(), QStringLiteral("60000"));
    clickBox(7); // 苏宁易购
    // The order comes from the statement's "order by jg". Clearing box 7 while box 1 was ticked
    // also clears box 1, so both the box 7 row and the eighth merchant's row are gone.
    EXPECT_EQ(column(QStringLiteral("jg")),
              (QStringList{QStringLiteral("3.5"), QStringLiteral("7"), QStringLiteral("9"),
                           QStringLiteral("58.50"), QStringLiteral("100"), QStringLiteral("1299.00")}));
    // No marker claims an order the rows no longer have.
    EXPECT_EQ(marker(QStringLiteral("rc")), SortMarker::None);
    // The next click starts afresh: descending.
    clickTitle(QStringLiteral("rc"));
    EXPECT_EQ(column(QStringLiteral("rc")).front(), QStringLiteral("60000"));
    EXPECT_EQ(marker(QStringLiteral("rc")), SortMarker::Down);
}

TEST_F(MerchantFilter, SortShowsTheTopOfTheListAndASearchClearsTheMarkers)
{
    // At 150 pixels high, only a few of the eight rows fit, so there is a vertical scroll range.
    grid()->resize(grid()->width(), 150); // a few rows on screen
    window->ADOQuery2.setRecNo(8);
    grid()->scrollToBottom();
    ASSERT_GT(grid()->verticalScrollBar()->value(), 0);
    clickTitle(QStringLiteral("jg"));
    // Sorting makes the first record current and scrolls to the top; after the first, descending
    // click the top price is 1299.00.
    EXPECT_EQ(window->ADOQuery2.recNo(), 1);
    EXPECT_EQ(grid()->verticalScrollBar()->value(), 0);
    EXPECT_EQ(column(QStringLiteral("jg")).front(), QStringLiteral("1299.00"));

    window->ui.Edt_word->setText(QString());
    window->suiButton1Click(); // empties the grid in price order
    EXPECT_EQ(marker(QStringLiteral("jg")), SortMarker::None);
    EXPECT_EQ(window->ADOQuery2.recordCount(), 0);
}

TEST_F(MerchantFilter, FailingStatementIsReportedAndTheGridUpdatesAgain)
{
    const QString before = status();
    // Dropping the table makes the statement of the next filter change fail.
    db.exec(QStringLiteral("drop table cxnr"));
    messages.clear();
    clickBox(1);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0].kind, Message::Kind::Error);
    // Grid updates are enabled again after the failed run, and the status keeps its earlier count
    // instead of reporting the failed run.
    EXPECT_TRUE(grid()->updatesEnabled());
    EXPECT_EQ(status(), before);
}

} // namespace
