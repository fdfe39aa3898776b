// The result grid of the real main window: drawing through the grid, clicks through
// QTest, pointer moves, the add-to-favorites request and the picture preview, against
// the stand-in server.
#include "tests/results/ResultWindowFixture.h"

#include "results/FavoriteRequestQueue.h"
#include "results/ResultCellPainter.h"
#include "results/ResultGridActions.h"
#include "search/MerchantFilter.h"
#include "store/PictureCache.h"
#include "tests/support/GridKeys.h"
#include "ui/DatasetModel.h"

#include <QAccessible>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

using namespace kova;
using namespace kova::test;
using Op = RecordingGridCanvas::Op;

namespace {

// Fixture: the main window after a search for "test3", whose three rows are listed with their
// thumbnails in the cache.
class ResultGrid : public ResultWindow {
protected:
    void SetUp() override
    {
        ResultWindow::SetUp();
        start();
        search(QStringLiteral("test3"));
        ASSERT_EQ(window->ADOQuery2.recordCount(), 3);
    }

    // The running window's picture cache, rooted at its TempDir.
    PictureCache cache() const { return PictureCache(window->state().TempDir); }
    // Paints one cell onto a recording canvas through the grid's own drawCell and returns only the
    // operations of the given kind. As a side effect it keeps the last text drawn, of any kind, in
    // lastText for the placeholder checks.
    std::vector<Op> drawn(int row, const QString& name, Op::Kind kind)
    {
        RecordingGridCanvas canvas;
        grid()->drawCell(canvas, grid()->cellRect(row, col(name)), row, col(name));
        std::vector<Op> found;
        for (const Op& op : canvas.ops())
            if (op.kind == kind)
                found.push_back(op);
        lastText = canvas.lastText() ? canvas.lastText()->text : QString();
        return found;
    }
    // The preview counts as shown while BigPanel is visible.
    bool previewShown() const { return window->ui.BigPanel->isVisible(); }
    void waitForMessage(const QString& text)
    {
        // Messages come after network replies, so this polls for up to ten seconds.
        EXPECT_TRUE(waitUntil([&] { return messagesWith(text) > 0; }, 10000)) << text.toStdString();
    }

    QString lastText;
};

TEST_F(ResultGrid, DrawsComposedTextsBackgroundsAndThumbnailsThroughTheGrid)
{
    // For each row: one price text as ResultPriceText composes it, one picture in the bz1 cell,
    // and the favorite invitation drawn in blue.
    for (int row = 0; row < 3; ++row) {
        const auto price = drawn(row, QStringLiteral("jg"), Op::Kind::TextRect);
        ASSERT_EQ(price.size(), 1u);
        EXPECT_EQ(price.front().text, ResultPriceText(field(row, QStringLiteral("jg"))));
        EXPECT_EQ(drawn(row, QStringLiteral("bz1"), Op::Kind::Picture).size(), 1u) << row;
        const auto favorite = drawn(row, QStringLiteral("check"), Op::Kind::TextRect);
        ASSERT_EQ(favorite.size(), 1u);
        EXPECT_EQ(favorite.front().text, FavoriteInviteText);
        EXPECT_EQ(favorite.front().color, QColor(0, 0, 255));
    }

    // Pixels of the real paint: the row colours, and a picture in the picture cells.
    grid()->scrollToTop();
    // grab paints the viewport for real, so the checks below read actual pixels, not recorded
    // operations.
    const QImage shot = grid()->viewport()->grab().toImage();
    const QRect merchant0 = grid()->cellRect(0, col(QStringLiteral("sjlx")));
    const QRect merchant1 = grid()->cellRect(1, col(QStringLiteral("sjlx")));
    // Rows 0 and 1 have different backgrounds, sampled three pixels in from each merchant cell's
    // bottom-right corner.
    EXPECT_EQ(shot.pixelColor(merchant0.bottomRight() - QPoint(3, 3)), QColor(241, 254, 250));
    EXPECT_EQ(shot.pixelColor(merchant1.bottomRight() - QPoint(3, 3)), QColor(241, 243, 254));
    const QRect picture1 = grid()->cellRect(1, col(QStringLiteral("bz1")));
    // A colour other than the row background at the picture cell's centre shows that something was
    // painted there.
    EXPECT_NE(shot.pixelColor(picture1.center()), QColor(241, 243, 254));
}

// What a screen reader reads of a result row: each cell as drawn.
TEST_F(ResultGrid, ARowReadsAsItIsDrawn)
{
    // The grid's accessible interface must offer a table interface so that single cells can be
    // read.
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid());
    ASSERT_NE(table, nullptr);
    ASSERT_NE(table->tableInterface(), nullptr);
    const auto read = [&](int row, const QString& name) {
        QAccessibleInterface* cell = table->tableInterface()->cellAt(row, col(name));
        return cell ? cell->text(QAccessible::Name) : QStringLiteral("(no cell)");
    };
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(read(row, QStringLiteral("jg")), ResultPriceText(field(row, QStringLiteral("jg"))));
        EXPECT_TRUE(read(row, QStringLiteral("jg")).startsWith(QStringLiteral("￥")));
        // The popularity as composed, or the stored count for a merchant without a composed text.
        const QString popularity =
            ResultPopularityText(field(row, QStringLiteral("rc")), field(row, QStringLiteral("sjlx")));
        // Popularity reads as ResultPopularityText composes it, or as the stored count when that
        // text is empty.
        EXPECT_EQ(read(row, QStringLiteral("rc")),
                  popularity.isEmpty() ? field(row, QStringLiteral("rc")) : popularity);
        const QString stars = read(row, QStringLiteral("pjjb"));
        EXPECT_FALSE(stars.isEmpty());
        // The rating reads as a run made only of star characters.
        EXPECT_EQ(stars, QString(stars.size(), QChar(u'★')));
        EXPECT_EQ(read(row, QStringLiteral("cpmc")), field(row, QStringLiteral("cpmc")));
        EXPECT_EQ(read(row, QStringLiteral("bz1")), QStringLiteral("商品图片"));
        EXPECT_EQ(read(row, QStringLiteral("check")), FavoriteInviteText);
    }
}

TEST_F(ResultGrid, PlaceholderUntilTheThumbnailFileExists)
{
    const QString path = cache().thumbnailPath(field(1, QStringLiteral("cph")));
    const QString aside = path + QStringLiteral(".aside");
    // The thumbnail file is moved aside and then back, showing that the placeholder depends only
    // on whether the file exists.
    ASSERT_TRUE(QFile::rename(path, aside));
    EXPECT_TRUE(drawn(1, QStringLiteral("bz1"), Op::Kind::Picture).empty());
    EXPECT_EQ(lastText, QStringLiteral("加载中…"));
    ASSERT_TRUE(QFile::rename(aside, path));
    EXPECT_EQ(drawn(1, QStringLiteral("bz1"), Op::Kind::Picture).size(), 1u);

    // A damaged thumbnail is removed (so a later fetch brings it again) and says that no
    // picture is coming; the other rows still draw.
    {
        // Overwriting the thumbnail with plain text makes it undecodable.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }
    EXPECT_TRUE(drawn(1, QStringLiteral("bz1"), Op::Kind::Picture).empty());
    EXPECT_EQ(lastText, NoPictureText);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(drawn(2, QStringLiteral("bz1"), Op::Kind::Picture).size(), 1u);
    grid()->viewport()->grab(); // a full paint goes through as well
}

TEST_F(ResultGrid, CurrentCellIsDrawnRed)
{
    // recNo counts from 1, so a click on row index 1 makes record 2 current.
    click(1, QStringLiteral("jg"));
    ASSERT_EQ(window->ADOQuery2.recNo(), 2);
    const auto price = drawn(1, QStringLiteral("jg"), Op::Kind::TextRect);
    ASSERT_EQ(price.size(), 1u);
    // The current cell's text is red while it keeps its row's background; other rows keep their
    // own text colour.
    EXPECT_EQ(price.front().color, QColor(255, 0, 0));
    EXPECT_EQ(price.front().background, QColor(241, 243, 254));
    EXPECT_NE(drawn(0, QStringLiteral("jg"), Op::Kind::TextRect).front().color, QColor(255, 0, 0));
}

TEST_F(ResultGrid, NameAndComparisonCellsOpenTheirAddresses)
{
    // Clicking the name opens the row's cplj address, which carries the product number.
    click(1, QStringLiteral("cpmc"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(field(1, QStringLiteral("cplj"))));
    EXPECT_TRUE(
        opened[0].toString().contains(QStringLiteral("/item.htm?id=") + field(1, QStringLiteral("cph"))));

    // The bz2 cell opens the service's comparison list for the row's name.
    click(2, QStringLiteral("bz2"));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], QUrl(Requests().preciseComparison(field(2, QStringLiteral("cpmc")))));
    EXPECT_TRUE(opened[1].toString().startsWith(server.serviceUrl() + QStringLiteral("/list.aspx?k=")));

    // Merchant and price cells open nothing and report nothing.
    click(0, QStringLiteral("sjlx"));
    click(0, QStringLiteral("jg"));
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ResultGrid, AnOpenerThatFailsShowsTheWholeAddressAndCopiesIt)
{
    // An opener script that exits with 1 makes opening the browser fail.
    const OpenerScript failing(QStringLiteral("exit 1"));
    openWith(failing.path());
    const auto unopened = [](const QString& address) {
        return QStringLiteral("无法启动网页浏览器打开地址：") + address +
               QStringLiteral("\n网址已复制到剪贴板");
    };

    click(1, QStringLiteral("cpmc"));
    const QString product = QUrl(field(1, QStringLiteral("cplj"))).toString(QUrl::FullyEncoded);
    // The message names the fully encoded address, the same one that is copied to the clipboard
    // and handed to the script.
    waitForMessage(unopened(product));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), product);

    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, Message::Kind::Error);
    EXPECT_EQ(failing.addresses(), QStringList{product});
    EXPECT_TRUE(opened.empty());
}

TEST_F(ResultGrid, KeysTypedIntoTheActionCellsChangeNothingAndClicksStillAct)
{
    const QString bh = field(1, QStringLiteral("bh"));
    for (const QString& name : {QStringLiteral("bz2"), QStringLiteral("check")}) {
        SCOPED_TRACE(name.toStdString());
        // The stored value is read straight from the table to check that typing wrote nothing
        // there.
        const QString stored = QStringLiteral("select \"%1\" from cxnr where bh=%2").arg(name, bh);
        const QString before = db.scalar(stored);
        ASSERT_FALSE(before.isEmpty());
        typeIntoCell(grid(), grid()->datasetModel()->index(1, col(name)), QStringLiteral("xyz"));
        EXPECT_EQ(db.scalar(stored), before);
        EXPECT_EQ(field(1, name), before);
    }
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(requestsWith(QStringLiteral("/OpFav.aspx")), 0);
    EXPECT_TRUE(opened.empty());

    // The cells still act on a click: the favorite is asked for, the comparison opened.
    click(1, QStringLiteral("check"));
    // The click sends the favorite request and waits for the reply.
    waitForMessage(FavoriteAddedText);
    EXPECT_EQ(field(1, QStringLiteral("check")), FavoriteDoneText);
    EXPECT_EQ(requestsWith(QStringLiteral("/OpFav.aspx")), 1);
    click(1, QStringLiteral("bz2"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(Requests().preciseComparison(field(1, QStringLiteral("cpmc")))));
}

TEST_F(ResultGrid, AddingAFavoriteWaitsForTheReplyAndASecondClickSendsNothing)
{
    const QString bh = field(1, QStringLiteral("bh"));
    click(1, QStringLiteral("check"));
    // The cell keeps the invitation until the reply comes; only then are the dataset and the table
    // marked.
    EXPECT_EQ(field(1, QStringLiteral("check")), FavoriteInviteText); // not before the reply
    waitForMessage(FavoriteAddedText);
    EXPECT_EQ(field(1, QStringLiteral("check")), FavoriteDoneText);
    EXPECT_EQ(db.scalar(QStringLiteral("select \"check\" from cxnr where bh=") + bh), FavoriteDoneText);
    // Exactly one row in the table is marked.
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from cxnr where \"check\"='已收藏'")),
              QStringLiteral("1"));
    ASSERT_EQ(requestsWith(QStringLiteral("/OpFav.aspx")), 1);
    // The logged request carries the row number as i and got status 200.
    EXPECT_TRUE(server.log().filter(QStringLiteral("/OpFav.aspx"))[0].contains(QStringLiteral("&i=") + bh +
                                                                               QStringLiteral(" 200")));
    EXPECT_FALSE(window->ui.suiImagePanel1->isVisible());
    const auto cell = drawn(1, QStringLiteral("check"), Op::Kind::TextRect);
    EXPECT_EQ(cell.front().text, FavoriteDoneText);

    messages.clear();
    // A second click on a marked row says so and sends no request.
    click(1, QStringLiteral("check"));
    waitForMessage(FavoriteAlreadyText);
    // A second request for the row would reach the server in this window.
    settle(200);
    EXPECT_EQ(messagesWith(FavoriteAlreadyText), 1);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(requestsWith(QStringLiteral("/OpFav.aspx")), 1);
}

TEST_F(ResultGrid, TwoFavoritesClickedQuicklyAreBothSentAndMarked)
{
    // Row 2 is clicked a second time while its first request is pending. That click gives one
    // pending message and no second request, and row 1 is left as it was.
    click(0, QStringLiteral("check"));
    click(2, QStringLiteral("check"));
    click(2, QStringLiteral("check")); // still on its way: not sent twice
    EXPECT_TRUE(waitUntil([&] { return messagesWith(FavoriteAddedText) == 2; }, 10000));
    EXPECT_EQ(messagesWith(FavoritePendingText), 1);
    EXPECT_EQ(requestsWith(QStringLiteral("/OpFav.aspx")), 2);
    EXPECT_EQ(field(0, QStringLiteral("check")), FavoriteDoneText);
    EXPECT_EQ(field(1, QStringLiteral("check")), FavoriteInviteText);
    EXPECT_EQ(field(2, QStringLiteral("check")), FavoriteDoneText);
}

TEST_F(ResultGrid, FavoriteRowFilteredOutBeforeTheReplyIsStillMarked)
{
    // Finds the first row whose merchant has a box. The box number is the index in FilterMerchants
    // plus 2, since box 1 is the "all" box.
    int row = 0;
    int box = -1;
    for (; row < 3 && box < 0; ++row)
        for (size_t i = 0; i < FilterMerchants.size(); ++i)
            if (FilterMerchants[i] == field(row, QStringLiteral("sjlx")))
                box = static_cast<int>(i) + 2;
    // The outer loop increments row once more after the match, so it is stepped back here.
    --row;
    ASSERT_GE(box, 2) << "test3 has no row of the seven merchants";
    const QString cph = field(row, QStringLiteral("cph"));
    const QString bh = field(row, QStringLiteral("bh"));
    click(row, QStringLiteral("check"));
    // The row's merchant box is cleared before the reply comes, so the row leaves the dataset.
    window->ui.checkBoxes()[static_cast<size_t>(box - 1)]->click();
    ASSERT_LT(FindResultRow(window->ADOQuery2, bh, cph), 0);
    waitForMessage(FavoriteAddedText);
    // The reply still marks the stored row, found by its product number.
    EXPECT_EQ(db.scalar(QStringLiteral("select \"check\" from cxnr where cph='%1'").arg(cph)),
              FavoriteDoneText);
    // Ticking box 1 again shows all three rows, with exactly one marked.
    window->ui.suiCheckBox1->click();
    EXPECT_EQ(window->ADOQuery2.recordCount(), 3);
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from cxnr where \"check\"='已收藏'")),
              QStringLiteral("1"));
}

TEST_F(ResultGrid, FavoriteCellOfARowWithoutNumberDoesNothing)
{
    const QString cph = field(0, QStringLiteral("cph"));
    // The row loses its number and the statement is run again; the row is then found by product
    // number rather than assumed to stay at index 0.
    db.exec(QStringLiteral("update cxnr set bh=NULL where cph='%1'").arg(cph));
    window->get_cxnr();
    int row = 0;
    while (row < 3 && field(row, QStringLiteral("cph")) != cph)
        ++row;
    ASSERT_LT(row, 3);
    ASSERT_TRUE(field(row, QStringLiteral("bh")).isEmpty());
    // A row without a number sends nothing and shows nothing.
    click(row, QStringLiteral("check"));
    // A request or a message for the row would come in this window.
    settle(200);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(requestsWith(QStringLiteral("/OpFav.aspx")), 0);
    EXPECT_EQ(field(row, QStringLiteral("check")), FavoriteInviteText);
}

TEST_F(ResultGrid, FailedFavoriteRequestLeavesTheRowAndSaysSo)
{
    // ErrorStatus on requests containing "/OpFav" makes the favorite request fail.
    server.setFault(standin::Fault::ErrorStatus, QStringLiteral("/OpFav"));
    click(1, QStringLiteral("check"));
    waitForMessage(FavoriteFailedText);
    EXPECT_EQ(messagesWith(FavoriteAddedText), 0);
    EXPECT_EQ(messages.back().caption, QStringLiteral("提示"));
    EXPECT_EQ(field(1, QStringLiteral("check")), FavoriteInviteText);
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from cxnr where \"check\"='已收藏'")),
              QStringLiteral("0"));

    // A wrong account is refused by the service: no success either.
    server.setFault(standin::Fault::None);
    messages.clear();
    // A wrong password makes the service refuse; the cell keeps inviting.
    window->state().UserPassword = QStringLiteral("wrong");
    click(1, QStringLiteral("check"));
    waitForMessage(FavoriteFailedText);
    EXPECT_EQ(field(1, QStringLiteral("check")), FavoriteInviteText);

    // Once the service answers, the same cell can be tried again.
    window->state().UserPassword = QStringLiteral("mivra");
    messages.clear();
    click(1, QStringLiteral("check"));
    waitForMessage(FavoriteAddedText);
    EXPECT_EQ(field(1, QStringLiteral("check")), FavoriteDoneText);
}

TEST_F(ResultGrid, WithoutAnAccountNothingIsSentAndTheAccountIsAskedFor)
{
    // As a first start without the service leaves it: no account stored.
    Dataset& settings = window->qry2;
    // Clears the stored account both in the settings dataset and in the running state.
    settings.first();
    settings.edit();
    settings.setField(QStringLiteral("u"), QString());
    settings.setField(QStringLiteral("p"), QString());
    settings.post();
    window->state().UserId.clear();
    window->state().UserPassword.clear();
    // Without an account, the click shows one message and sends nothing.
    click(1, QStringLiteral("check"));
    waitForMessage(FavoriteNoAccountText);
    // A request without an account would reach the server in this window.
    settle(200);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, FavoriteNoAccountText);
    EXPECT_EQ(messages[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(requestsWith(QStringLiteral("/OpFav.aspx")), 0);
    EXPECT_EQ(field(1, QStringLiteral("check")), FavoriteInviteText);

    // The click asked for the account again; with it the next search's offers can be kept
    // (the service knows an account's offers by its searches).
    EXPECT_EQ(requestsWith(QStringLiteral("/RandomUser.aspx")), 1);
    // The RandomUser request made by the click stores a new account; a fresh search comes before
    // the favorite is sent with it.
    ASSERT_TRUE(waitUntil([this] { return !window->state().UserId.isEmpty(); }, 10000));
    search(QStringLiteral("test3"));
    click(1, QStringLiteral("check"));
    waitForMessage(FavoriteAddedText);
    EXPECT_EQ(field(1, QStringLiteral("check")), FavoriteDoneText);
    // The favorite request then carries the new account id as u.
    EXPECT_EQ(requestsWith(QStringLiteral("/OpFav.aspx?u=") + window->state().UserId), 1);
}

TEST_F(ResultGrid, PreviewDownloadsOnceAndSitsAboveThePointer)
{
    const QString large = cache().largePicturePath(field(1, QStringLiteral("cph")));
    ASSERT_FALSE(QFileInfo::exists(large));
    // The cell position is taken before the click, to check the panel's height afterwards.
    const QPoint at = cellPoint(1, QStringLiteral("bz1"));
    // The panel's left edge before the click, which the preview must keep.
    const int left = window->ui.BigPanel->x();
    click(1, QStringLiteral("bz1"));
    // The hourglass while the picture comes; the window goes on answering.
    EXPECT_EQ(CurrentScreenCursor(), ScreenCursor::Hourglass);
    EXPECT_FALSE(previewShown());
    // The hourglass shows while the request is pending; the panel shows only once the download
    // ends.
    ASSERT_TRUE(waitUntil([this] { return !window->previewPending(); }, 10000));
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(previewShown());
    EXPECT_TRUE(window->ui.BigImage->isVisible());
    EXPECT_FALSE(window->ui.BigImage->pixmap().isNull());
    EXPECT_TRUE(QFileInfo::exists(large));
    EXPECT_EQ(requestsWith(QStringLiteral("_b.jpg")), 1);
    // The top of the panel is 55 pixels above the clicked point, after converting the point to
    // grid coordinates.
    EXPECT_EQ(window->ui.BigPanel->y(), grid()->viewport()->mapTo(grid(), at).y() - 55);
    EXPECT_EQ(window->ui.BigPanel->x(), left);
    EXPECT_EQ(CurrentScreenCursor(), ScreenCursor::Default);

    // Moving onto the name hides it; a later click uses the cached file.
    moveOverCell(1, QStringLiteral("cpmc"));
    EXPECT_FALSE(previewShown());
    // The second click shows the preview from the cached file, with no new request.
    click(1, QStringLiteral("bz1"));
    EXPECT_TRUE(previewShown());
    EXPECT_EQ(requestsWith(QStringLiteral("_b.jpg")), 1);
}

TEST_F(ResultGrid, PreviewComesOnlyWhileThePointerStaysOnItsCell)
{
    const QString large = cache().largePicturePath(field(0, QStringLiteral("cph")));
    // Stalling /pic/ keeps the download pending; setPictureTimeouts shortens the wait so that the
    // request ends within the test.
    server.setFault(standin::Fault::Stall, QStringLiteral("/pic/"));
    window->setPictureTimeouts(std::chrono::seconds(10), std::chrono::milliseconds(800));
    click(0, QStringLiteral("bz1"));
    // The request is still pending when the pointer moves off the picture cell.
    ASSERT_TRUE(window->previewPending());
    // The user moves on to the name while the picture is on its way.
    moveOverCell(0, QStringLiteral("cpmc"));
    ASSERT_TRUE(waitUntil([this] { return !window->previewPending(); }, 10000));
    server.setFault(standin::Fault::None);
    // After the pending request ends: no preview, no message and no cached file.
    EXPECT_FALSE(previewShown());
    EXPECT_TRUE(messages.empty()); // nobody waits for that picture any more
    EXPECT_FALSE(QFileInfo::exists(large));

    // Clicked again and waited for: it comes.
    clickPicture(0);
    EXPECT_TRUE(previewShown());
    EXPECT_TRUE(QFileInfo::exists(large));
    EXPECT_EQ(CurrentScreenCursor(), ScreenCursor::Default);
}

TEST_F(ResultGrid, ProductNumberThatNamesNoFileShowsNothing)
{
    // The row with the lowest number gets a product number that leads out of the cache folder.
    db.exec(QStringLiteral("update cxnr set cph='../../etc/x' where bh=(select min(bh) from cxnr)"));
    window->get_cxnr();
    const int row = [this] {
        for (int r = 0; r < 3; ++r)
            if (field(r, QStringLiteral("cph")).startsWith(QStringLiteral("..")))
                return r;
        return -1;
    }();
    ASSERT_GE(row, 0);
    // Clicking its picture shows nothing, sends nothing and leaves the default cursor.
    clickPicture(row);
    EXPECT_FALSE(previewShown());
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(requestsWith(QStringLiteral("_b.jpg")), 0);
    EXPECT_EQ(CurrentScreenCursor(), ScreenCursor::Default);
}

TEST_F(ResultGrid, PreviewWithoutAddressDoesNothing)
{
    // Every row loses its large-picture address dtp.
    db.exec(QStringLiteral("update cxnr set dtp=NULL"));
    window->get_cxnr();
    // Moving over the name first gives the hand cursor, so the test can see that the click leaves
    // it unchanged.
    moveOverCell(0, QStringLiteral("cpmc"));
    ASSERT_EQ(CurrentScreenCursor(), ScreenCursor::Hand);
    click(0, QStringLiteral("bz1"));
    EXPECT_FALSE(previewShown());
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(requestsWith(QStringLiteral("/pic/")), 0);
    EXPECT_EQ(CurrentScreenCursor(), ScreenCursor::Hand);
}

TEST_F(ResultGrid, UnreadableLargePictureIsReportedRemovedAndFetchedAgain)
{
    const QString large = cache().largePicturePath(field(0, QStringLiteral("cph")));
    {
        // A cache file holding HTML text cannot be decoded as a picture.
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<html>busy</html>");
    }
    // The first click reads the damaged file: one error, no preview, and the file is removed.
    clickPicture(0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, Message::Kind::Error);
    EXPECT_FALSE(previewShown());
    EXPECT_FALSE(QFileInfo::exists(large));
    EXPECT_EQ(CurrentScreenCursor(), ScreenCursor::Default);

    // The second click downloads the picture again: no further message, and the preview shows.
    clickPicture(0);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(previewShown());
    EXPECT_EQ(requestsWith(QStringLiteral("_b.jpg")), 1);
}

TEST_F(ResultGrid, FailedLargePictureDownloadShowsNoPreview)
{
    // ErrorStatus on /pic/ makes the large-picture download fail.
    server.setFault(standin::Fault::ErrorStatus, QStringLiteral("/pic/"));
    // The pointer first rests on a name cell; after the failed download the cursor is the default
    // one.
    moveOverCell(0, QStringLiteral("cpmc"));
    clickPicture(2);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, Message::Kind::Error);
    EXPECT_FALSE(previewShown());
    EXPECT_FALSE(QFileInfo::exists(cache().largePicturePath(field(2, QStringLiteral("cph")))));
    EXPECT_EQ(CurrentScreenCursor(), ScreenCursor::Default);
}

TEST_F(ResultGrid, CursorFollowsTheColumnAndTheSelectedRowsFavoriteState)
{
    // Hand over the name, comparison and favorite cells; default over the price and merchant
    // cells.
    moveOverCell(2, QStringLiteral("cpmc"));
    EXPECT_EQ(CurrentScreenCursor(), ScreenCursor::Hand);
    moveOverCell(2, QStringLiteral("jg"));
    EXPECT_EQ(CurrentScreenCursor(), ScreenCursor::Default);
    moveOverCell(2, QStringLiteral("bz2"));
    EXPECT_EQ(CurrentScreenCursor(), ScreenCursor::Hand);
    moveOverCell(2, QStringLiteral("sjlx"));
    EXPECT_EQ(CurrentScreenCursor(), ScreenCursor::Default);
    moveOverCell(2, QStringLiteral("check"));
    EXPECT_EQ(CurrentScreenCursor(), ScreenCursor::Hand);

    // The selected row is a favorite now: over any row's favorite cell the cursor is the
    // default one, though the row under the pointer still invites a click.
    click(0, QStringLiteral("check"));
    // After the reply, the favorite row 0 is the current record (recNo 1).
    waitForMessage(FavoriteAddedText);
    ASSERT_EQ(window->ADOQuery2.recNo(), 1);
    // Over row 2's favorite cell the cursor is the default one because the selected row is marked,
    // even though row 2 still invites.
    moveOverCell(2, QStringLiteral("check"));
    EXPECT_EQ(CurrentScreenCursor(), ScreenCursor::Default);
    EXPECT_EQ(field(2, QStringLiteral("check")), FavoriteInviteText);
    // Selecting row 2, which is not marked, gives the hand over row 0's marked favorite cell: the
    // cursor follows the selected row, not the row under the pointer.
    click(2, QStringLiteral("jg"));
    moveOverCell(0, QStringLiteral("check"));
    EXPECT_EQ(CurrentScreenCursor(), ScreenCursor::Hand);
}

TEST_F(ResultGrid, TitleRowAndPictureColumnLeaveCursorAndPreviewAlone)
{
    // A preview is shown, then hidden by moving over a name, which leaves the hand cursor.
    clickPicture(0);
    ASSERT_TRUE(previewShown());
    moveOverCell(0, QStringLiteral("cpmc"));
    ASSERT_FALSE(previewShown());
    ASSERT_EQ(CurrentScreenCursor(), ScreenCursor::Hand);

    clickPicture(1);
    ASSERT_TRUE(previewShown());
    // The hand is set directly, so the test can see that the moves below leave it.
    SetScreenCursor(ScreenCursor::Hand);
    // Over the titles, the pointer changes nothing.
    QHeaderView* header = grid()->horizontalHeader();
    // A point 10 pixels into the price title, near the top of the header.
    const int jgTitle = header->sectionViewportPosition(col(QStringLiteral("jg"))) + 10;
    moveOver(header->viewport(), QPoint(jgTitle, 8));
    EXPECT_TRUE(previewShown());
    EXPECT_EQ(CurrentScreenCursor(), ScreenCursor::Hand);
    // Over the picture column neither.
    moveOverCell(2, QStringLiteral("bz1"));
    EXPECT_TRUE(previewShown());
    EXPECT_EQ(CurrentScreenCursor(), ScreenCursor::Hand);
    // Outside the cells neither.
    moveOver(grid()->viewport(), QPoint(grid()->viewport()->width() - 2, grid()->viewport()->height() - 2));
    EXPECT_TRUE(previewShown());

    // The search bar only hides the preview: the hand stays.
    moveOver(window->ui.pnl1, QPoint(5, 5));
    EXPECT_FALSE(previewShown());
    EXPECT_EQ(CurrentScreenCursor(), ScreenCursor::Hand);
}

} // namespace

namespace {

// A keyword searched with the window's own commands; one thumbnail answers 404.
class ShopperFixes : public ResultWindow {
protected:
    void SetUp() override
    {
        ResultWindow::SetUp();
        start();
    }
    // The last text drawn into one cell by drawCell, or empty when no text was drawn.
    QString drawnText(int row, const QString& name)
    {
        RecordingGridCanvas canvas;
        grid()->drawCell(canvas, grid()->cellRect(row, col(name)), row, col(name));
        return canvas.lastText() ? canvas.lastText()->text : QString();
    }
};

TEST_F(ShopperFixes, ThumbnailThatCannotComeSaysSoUntilAFetchSavesIt)
{
    search(QStringLiteral("test4-brokenpic"));
    ASSERT_EQ(window->ADOQuery2.recordCount(), 4);
    // The broken row is the one whose thumbnail address lies under /pic/missing/.
    int broken = -1;
    for (int row = 0; row < 4; ++row)
        if (field(row, QStringLiteral("xtp")).contains(QLatin1String("/pic/missing/")))
            broken = row;
    ASSERT_GE(broken, 0);
    // Only that row draws NoPictureText; the other three draw something else.
    EXPECT_EQ(drawnText(broken, QStringLiteral("bz1")), NoPictureText);
    for (int row = 0; row < 4; ++row) {
        if (row != broken) {
            EXPECT_NE(drawnText(row, QStringLiteral("bz1")), NoPictureText) << row;
        }
    }

    // The same product found with a picture that loads: the next fetch takes the mark away.
    const QString cph = field(broken, QStringLiteral("cph"));
    const QString path = PictureCache(window->state().TempDir).thumbnailPath(cph);
    // No thumbnail file was saved for the broken product.
    ASSERT_FALSE(QFileInfo::exists(path));
    // ADOQuery4 gives the product's stored row its neighbour's working thumbnail address; (broken
    // + 1) % 4 wraps row 3 round to row 0.
    window->ADOQuery4.setSql(QStringLiteral("select * from cxnr where cph=?"), {cph});
    window->ADOQuery4.open();
    window->ADOQuery4.edit();
    window->ADOQuery4.setField(QStringLiteral("xtp"), field((broken + 1) % 4, QStringLiteral("xtp")));
    window->ADOQuery4.post();
    // A fresh fetch saves the file, and the cell then no longer draws the no-picture text.
    window->StartThumbnailFetcher();
    ASSERT_TRUE(fetchersDone());
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_NE(drawnText(broken, QStringLiteral("bz1")), NoPictureText);
}

TEST_F(ShopperFixes, AProductNewToAKeywordSearchedBeforeGetsItsThumbnailDrawn)
{
    search(QStringLiteral("test20"));
    ASSERT_TRUE(fetchersDone());
    // As if the service listed one product more than the first time.
    const QString cph = field(3, QStringLiteral("cph"));
    // Removing one product's tpb record and thumbnail file makes the second search meet it as new
    // for the keyword.
    db.exec(QStringLiteral("delete from tpb where tpid='%1'").arg(cph));
    ASSERT_TRUE(QFile::remove(PictureCache(window->state().TempDir).thumbnailPath(cph)));
    search(QStringLiteral("test20"));
    // The keyword still counts as having pictures, yet the missing record is restored, bringing
    // the count back to 20.
    EXPECT_TRUE(window->state().WordHasPictures);
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from tpb where word='test20'")),
              QStringLiteral("20"));
    ASSERT_TRUE(fetchersDone());
    int row = -1;
    for (int r = 0; r < window->ADOQuery2.recordCount(); ++r)
        row = field(r, QStringLiteral("cph")) == cph ? r : row;
    ASSERT_GE(row, 0);
    RecordingGridCanvas canvas;
    grid()->drawCell(canvas, grid()->cellRect(row, col(QStringLiteral("bz1"))), row,
                     col(QStringLiteral("bz1")));
    ASSERT_FALSE(canvas.ops().empty());
    // The last operation drawn in its picture cell is the picture.
    EXPECT_EQ(canvas.ops().back().kind, Op::Kind::Picture);
}

TEST_F(ShopperFixes, TwelveThumbnailsThatFailedComeAtTheNextSearch)
{
    // Every picture download fails during the first search.
    server.setFault(standin::Fault::ErrorStatus, QStringLiteral("/pic/"));
    search(QStringLiteral("test12"));
    ASSERT_TRUE(fetchersDone());
    EXPECT_EQ(drawnText(0, QStringLiteral("bz1")), NoPictureText);
    server.setFault(standin::Fault::None);
    // Searching the same keyword again with working pictures fetches all twelve thumbnails.
    search(QStringLiteral("test12"));
    ASSERT_TRUE(fetchersDone());
    for (int row = 0; row < 12; ++row) {
        EXPECT_TRUE(QFileInfo::exists(
            PictureCache(window->state().TempDir).thumbnailPath(field(row, QStringLiteral("cph")))))
            << row;
        EXPECT_NE(drawnText(row, QStringLiteral("bz1")), NoPictureText) << row;
    }
}

TEST_F(ShopperFixes, EscStopsAStalledSearchAtOnceAndNothingIsRead)
{
    search(QStringLiteral("test3")); // a count in the status bar that must not stay
    // The request to /ListAll stalls, so the search keeps loading.
    server.setFault(standin::Fault::Stall, QStringLiteral("/ListAll"));
    window->ui.edt_key->setText(QStringLiteral("test5"));
    window->suiButton4Click();
    ASSERT_TRUE(window->wbwebb.isLoading());
    EXPECT_EQ(window->ui.StatusBar1->panelText(0), QStringLiteral("当前操作: 网购比价搜索"));
    // Esc comes only after the stalled request has reached the server, so the search is really in
    // progress.
    ASSERT_TRUE(waitUntil([this] { return requestsWith(QStringLiteral("ListAll")) > 0; }, 10000));

    // The key goes to the search field of the active window.
    QApplication::setActiveWindow(window.get());
    QTest::keyClick(window->ui.Edt_word, Qt::Key_Escape);
    EXPECT_FALSE(window->wbwebb.isLoading());
    EXPECT_FALSE(window->ui.suiImagePanel1->isVisible());
    EXPECT_EQ(window->ui.StatusBar1->panelText(0), QStringLiteral("已停止搜索"));

    // Nothing of that page is ever read, and the next search works.
    server.setFault(standin::Fault::None);
    settle(500); // a stale completion would arrive in this time
    // After the stall is lifted and 500 ms have passed, no rows are shown or stored: the earlier
    // test3 rows are gone too, and no message came.
    EXPECT_EQ(window->ADOQuery2.recordCount(), 0);
    EXPECT_EQ(db.count(QStringLiteral("cxnr")), 0);
    EXPECT_TRUE(messages.empty());
    // A new search for the same keyword then gives its five rows.
    search(QStringLiteral("test5"));
    EXPECT_EQ(window->ADOQuery2.recordCount(), 5);
}

TEST_F(ShopperFixes, DeletedFavoriteInvitesAgainInEveryResultRow)
{
    search(QStringLiteral("test3"));
    click(1, QStringLiteral("check"));
    ASSERT_TRUE(waitUntil([this] { return messagesWith(FavoriteAddedText) > 0; }, 10000));
    const QString cph = field(1, QStringLiteral("cph"));
    ASSERT_EQ(field(1, QStringLiteral("check")), FavoriteDoneText);

    // btn2Click opens the favorites list, which is waited for until it holds the one favorite.
    window->btn2Click();
    ASSERT_TRUE(waitUntil([this] { return window->ADOQuery3.recordCount() == 1; }, 10000));
    window->ADOQuery3.setRecNo(1);
    ASSERT_EQ(window->ADOQuery3.fieldText(QStringLiteral("cph")), cph);
    // answer is set before deleteFavorite, which then sends the request carrying &uf=.
    answer = true;
    window->deleteFavorite();
    ASSERT_TRUE(waitUntil([this] { return requestsWith(QStringLiteral("&uf=")) == 1; }, 10000));
    // The stored result row goes back to the invitation once the deletion is done.
    ASSERT_TRUE(waitUntil(
        [&] {
            return db.scalar(QStringLiteral("select \"check\" from cxnr where cph='") + cph +
                             QStringLiteral("'")) == FavoriteInviteText;
        },
        10000));

    // Back in the results, the row invites again, and a new click adds it without the "already"
    // message.
    window->btn1Click();
    EXPECT_EQ(field(1, QStringLiteral("check")), FavoriteInviteText);
    messages.clear();
    click(1, QStringLiteral("check")); // and it can be added again
    ASSERT_TRUE(waitUntil([this] { return messagesWith(FavoriteAddedText) > 0; }, 10000));
    EXPECT_EQ(messagesWith(FavoriteAlreadyText), 0);
    EXPECT_EQ(field(1, QStringLiteral("check")), FavoriteDoneText);
}

} // namespace
