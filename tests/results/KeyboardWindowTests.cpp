// The real main window worked from the keyboard, against the stand-in server: the large
// picture asked for with Enter, Esc, and what hides it.
#include "tests/results/ResultWindowFixture.h"

#include "store/Merchants.h"
#include "store/PictureCache.h"

#include <QFileInfo>

using namespace kova;
using namespace kova::test;

namespace {

class KeyboardPreview : public ResultWindow {
protected:
    void SetUp() override
    {
        ResultWindow::SetUp();
        start();
        search(QStringLiteral("test3"));
        ASSERT_EQ(window->ADOQuery2.recordCount(), 3);
        QApplication::setActiveWindow(window.get());
        // The pointer is well away from the grid: only the keyboard asks.
        moveOver(window->ui.StatusBar1, QPoint(5, 5));
    }

    bool previewShown() const { return window->ui.BigPanel->isVisible(); }
    // Enter on the picture cell of `row`, the keyboard on the grid.
    void enterOnPicture(int row)
    {
        grid()->setFocus();
        grid()->setCurrentIndex(grid()->datasetModel()->index(row, col(QStringLiteral("bz1"))));
        QTest::keyClick(grid(), Qt::Key_Return);
    }
    void showFromTheKeyboard(int row)
    {
        enterOnPicture(row);
        ASSERT_TRUE(waitUntil([this] { return !window->previewPending(); }, 10000));
        ASSERT_TRUE(previewShown());
    }
    QString cph(int row) const { return field(row, QStringLiteral("cph")); }
    // A merchant box whose merchant is not that of row 0.
    QCheckBox* boxNotOfRow0() const
    {
        const auto boxes = window->ui.checkBoxes();
        for (size_t i = 1; i < boxes.size(); ++i)
            if (FilterMerchants[i - 1] != field(0, QStringLiteral("sjlx")))
                return boxes[i];
        return boxes[1];
    }
};

TEST_F(KeyboardPreview, ShownBesideTheRowWhenThePictureArrivesAndEscClosesIt)
{
    enterOnPicture(1);
    EXPECT_TRUE(window->previewPending());
    EXPECT_FALSE(previewShown());
    ASSERT_TRUE(waitUntil([this] { return !window->previewPending(); }, 10000));
    EXPECT_TRUE(previewShown());
    EXPECT_TRUE(messages.empty());
    // Placed by the row, not by where the pointer last was.
    const QRect cell = grid()->cellRect(1, col(QStringLiteral("bz1")));
    EXPECT_EQ(window->ui.BigPanel->y(), grid()->viewport()->mapTo(grid(), cell.center()).y() - 55);

    const QString status = window->ui.StatusBar1->panelText(0);
    QTest::keyClick(grid(), Qt::Key_Escape);
    EXPECT_FALSE(previewShown());
    EXPECT_EQ(window->ui.StatusBar1->panelText(0), status); // no search was stopped

    // Esc cancels one on its way: it never shows, nothing is reported.
    server.setFault(standin::Fault::Stall, QStringLiteral("/pic/"));
    window->setPictureTimeouts(std::chrono::seconds(10), std::chrono::seconds(10));
    enterOnPicture(2);
    ASSERT_EQ(CurrentScreenCursor(), ScreenCursor::Hourglass);
    QTest::keyClick(grid(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([this] { return !window->previewPending(); }, 3000));
    EXPECT_FALSE(previewShown());
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(CurrentScreenCursor(), ScreenCursor::Default);
}

TEST_F(KeyboardPreview, AFilterOrTabbingAwayHidesItAndAPictureArrivingAfterAFilterIsNotShown)
{
    showFromTheKeyboard(0);
    boxNotOfRow0()->setChecked(false);
    settle(50);
    EXPECT_FALSE(previewShown());

    showFromTheKeyboard(0);
    QTest::keyClick(grid(), Qt::Key_Tab, Qt::ControlModifier); // out of the grid
    settle(50);
    EXPECT_FALSE(previewShown());

    // The rows are filtered before the picture is there: it goes to the cache only, even
    // though the same product is the current row again.
    const PictureCache cache(window->state().TempDir);
    int row = 0;
    while (row < window->ADOQuery2.recordCount() && QFileInfo::exists(cache.largePicturePath(cph(row))))
        ++row;
    ASSERT_LT(row, window->ADOQuery2.recordCount());
    const QString product = cph(row);
    enterOnPicture(row);
    ASSERT_TRUE(window->previewPending());
    window->get_cxnr();
    grid()->setCurrentIndex(grid()->datasetModel()->index(row, col(QStringLiteral("bz1"))));
    ASSERT_EQ(cph(row), product);
    ASSERT_TRUE(waitUntil([this] { return !window->previewPending(); }, 10000));
    settle(50);
    EXPECT_FALSE(previewShown());
    EXPECT_TRUE(QFileInfo::exists(cache.largePicturePath(product)));
    EXPECT_TRUE(messages.empty());
}

} // namespace
