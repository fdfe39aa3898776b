// The real main window worked from the keyboard, against the stand-in server: the large
// picture asked for with Enter, Esc, and what hides it; the start page's hot keywords and store
// pictures in the Tab order; the way back to the start page.
#include "tests/results/ResultWindowFixture.h"

#include "links/StoreLinks.h"
#include "store/Merchants.h"
#include "store/PictureCache.h"

#include <QAccessible>
#include <QAction>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QMenu>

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
    bool onStartPage() const
    {
        return window->ui.pan03->isVisible() && !window->ui.pan01->isVisible() &&
               !window->ui.pan02->isVisible();
    }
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

TEST_F(KeyboardPreview, AltHomeAndTheTitleBarMenuGoBackLeavingTheToolBarAsItIs)
{
    showFromTheKeyboard(0);
    QTest::keyClick(grid(), Qt::Key_Home, Qt::AltModifier);
    EXPECT_TRUE(onStartPage());
    EXPECT_FALSE(previewShown());
    EXPECT_EQ(QApplication::focusWidget(), window->ui.edt_key);
    // Every view of the tool bar is one click away again, the results' too.
    EXPECT_TRUE(window->ui.btn1->isEnabled());
    EXPECT_TRUE(window->ui.btn2->isEnabled());
    EXPECT_TRUE(window->ui.btn3->isEnabled());
    EXPECT_EQ(window->ADOQuery2.recordCount(), 3); // the rows stay
    window->btn1Click();
    EXPECT_TRUE(window->ui.pan01->isVisible());
    EXPECT_EQ(window->ADOQuery2.recordCount(), 3);
    QTest::keyClick(grid(), Qt::Key_Home, Qt::AltModifier);
    ASSERT_TRUE(onStartPage());

    // From the favorites view through the title bar's menu.
    window->btn2Click();
    ASSERT_TRUE(waitUntil([this] { return !window->ui.suiImagePanel1->isVisible(); }, 10000));
    ASSERT_TRUE(window->ui.pan02->isVisible());
    SkinFrame* frame = window->ui.suiForm1;
    const QPoint onTitle(200, SkinFrame::TitleHeight / 2);
    QContextMenuEvent right(QContextMenuEvent::Mouse, onTitle, frame->mapToGlobal(onTitle));
    QApplication::sendEvent(frame, &right);
    auto* menu = frame->findChild<QMenu*>(QStringLiteral("suiForm1TitleMenu"));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    QAction* home = menu->actions().front();
    EXPECT_EQ(home->text(), QStringLiteral("返回首页"));
    EXPECT_EQ(home->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Home));
    home->trigger();
    menu->close();
    EXPECT_TRUE(onStartPage());
    EXPECT_TRUE(window->ui.btn1->isEnabled());
    EXPECT_TRUE(window->ui.btn2->isEnabled());
}

// The start page with the keyboard only, and the way back to it.
class StartPageKeys : public ResultWindow {
protected:
    void SetUp() override
    {
        ResultWindow::SetUp();
        start();
        QApplication::setActiveWindow(window.get());
    }
    QWidget* focused() const { return QApplication::focusWidget(); }
    void tab() { QTest::keyClick(focused(), Qt::Key_Tab); }
};

TEST_F(StartPageKeys, TabGoesThroughTheHotKeywordsRowByRowThenTheStorePictures)
{
    window->ui.edt_key->setFocus();
    ASSERT_EQ(focused(), window->ui.edt_key);
    tab();
    ASSERT_EQ(focused(), window->ui.suiButton4);
    QStringList order;
    for (int n = 0; n < 48 + 8; ++n) {
        tab();
        order << (focused() ? focused()->objectName() : QString());
    }
    QStringList expected;
    for (int r = 0; r < 6; ++r)
        for (int c = 1; c <= 8; ++c)
            expected << QStringLiteral("lab%1%2").arg(r).arg(c);
    for (int n = 1; n <= 8; ++n)
        expected << QStringLiteral("Image%1").arg(n);
    EXPECT_EQ(order, expected);

    // A screen reader is told they can take the keyboard.
    QAccessibleInterface* store = QAccessible::queryAccessibleInterface(window->ui.storeImages[0]);
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(store->state().focusable);
    EXPECT_EQ(store->text(QAccessible::Name), storeEntryName(1));
}

TEST_F(StartPageKeys, AFocusFrameShowsOnlyWhileFocusedAndEnterOrSpaceActs)
{
    for (QWidget* w : {static_cast<QWidget*>(window->ui.hotKeyword(2, 3)),
                       static_cast<QWidget*>(window->ui.storeImages[2])}) {
        window->ui.edt_key->setFocus();
        const QImage before = w->grab().toImage();
        w->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(w->hasFocus()) << w->objectName().toStdString();
        const QImage framed = w->grab().toImage();
        ASSERT_EQ(framed.size(), before.size());
        EXPECT_NE(framed, before) << w->objectName().toStdString();
        // The frame runs along the edge, the inside is untouched.
        const QRect inner = QRect(QPoint(0, 0), before.size()).adjusted(1, 1, -1, -1);
        EXPECT_EQ(framed.copy(inner), before.copy(inner)) << w->objectName().toStdString();
        window->ui.edt_key->setFocus();
        EXPECT_EQ(w->grab().toImage(), before) << w->objectName().toStdString();
    }

    // Space on a store picture opens its store.
    window->ui.storeImages[2]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(window->ui.storeImages[2], Qt::Key_Space);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(storeEntryAddress(3)));

    // Enter on a hot keyword searches for it.
    window->ui.hotKeyword(2, 3)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(window->ui.hotKeyword(2, 3), Qt::Key_Return);
    EXPECT_EQ(window->ui.edt_key->text(), QStringLiteral("BB霜"));
    EXPECT_EQ(window->ui.Edt_word->text(), QStringLiteral("BB霜"));
    EXPECT_TRUE(window->ui.pan01->isVisible());
    EXPECT_TRUE(waitUntil([this] { return requestsWith(QStringLiteral("ListAll")) > 0; }, 10000));
}

} // namespace
