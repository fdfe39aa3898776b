// The large picture of the preview, fetched from the stand-in server into a real picture
// cache, and the queue of add-to-favorites requests.
#include "results/FavoriteRequestQueue.h"
#include "results/PicturePreview.h"

#include "server/StandInServer.h"
#include "service/HttpClient.h"
#include "store/Error.h"
#include "store/PictureCache.h"
#include "store/Report.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace kova;

namespace {

// Fixture: a picture cache in a temporary folder, a running server and an HTTP client for the
// downloads.
class LargePicture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The cache folder lives inside the temporary folder, so it must exist for any test to
        // work.
        ASSERT_TRUE(tmp.isValid());
        cache.ensureFolder();
        standin::ServerOptions options;
        server.start(options);
    }

    QString address(const QString& cph) const
    {
        // Large-picture address on the server: the product number followed by "_b.jpg" under
        // /pic/.
        return server.directoryUrl() + QStringLiteral("/pic/") + cph + QStringLiteral("_b.jpg");
    }
    int pictureRequests() const
    {
        // Counts the logged requests containing "/pic/", which tells a cached load apart from a
        // download.
        return static_cast<int>(server.log().filter(QStringLiteral("/pic/")).size());
    }

    // tmp must stay declared before cache: members are initialized in declaration order, and
    // cache's initializer reads tmp.path().
    QTemporaryDir tmp;
    PictureCache cache{tmp.path() + QLatin1Char('/')};
    standin::StandInServer server;
    HttpClient http;
};

TEST_F(LargePicture, DownloadedOnceThenTakenFromTheCache)
{
    const QString cph = QStringLiteral("1234567800001");
    const QImage first = LoadLargePicture(http, cache, cph, address(cph));
    ASSERT_FALSE(first.isNull());
    EXPECT_GE(first.width(), LargePictureSide);
    // The cached file is named after the product with "_dtp.jpg" in the kvpic folder under the
    // cache root, not after the server's "_b.jpg" name.
    EXPECT_TRUE(QFileInfo::exists(tmp.path() + QStringLiteral("/kvpic/1234567800001_dtp.jpg")));
    EXPECT_EQ(pictureRequests(), 1);

    // The second load reads that file: same size, no further request.
    const QImage again = LoadLargePicture(http, cache, cph, address(cph));
    EXPECT_EQ(again.size(), first.size());
    EXPECT_EQ(pictureRequests(), 1);
}

TEST_F(LargePicture, UndecodableFileIsReportedRemovedAndFetchedAnewNextTime)
{
    const QString cph = QStringLiteral("55500001");
    // A cache file holding HTML text cannot be decoded as a picture.
    const QString path = cache.largePicturePath(cph);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<html><body>error</body></html>");
    }
    // An existing file is read without a download. The load throws an Error naming the file,
    // deletes it and makes no request.
    try {
        LoadLargePicture(http, cache, cph, address(cph));
        FAIL() << "an undecodable picture must not load";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("55500001_dtp.jpg")));
    }
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(pictureRequests(), 0);

    // With the file gone, the next load downloads it and stores it again.
    EXPECT_FALSE(LoadLargePicture(http, cache, cph, address(cph)).isNull());
    EXPECT_EQ(pictureRequests(), 1);
    EXPECT_TRUE(QFileInfo::exists(path));
}

// A cache folder that cannot be made is said once; a click on a picture then names the
// folder, not the product, and asks nothing of the network.
TEST_F(LargePicture, CacheThatCannotBeMadeIsSaidOnceAndFetchesNothing)
{
    std::vector<QString> said;
    // The hook collects the text of each message; prepareFolder is called twice to show that the
    // second failure says nothing more.
    setMessageHook([&](const Message& m) {
        said.push_back(m.text);
        return true;
    });
    const PictureCache missing(tmp.path() + QStringLiteral("/no-such-folder/"));
    EXPECT_FALSE(missing.prepareFolder());
    EXPECT_FALSE(missing.prepareFolder());
    setMessageHook({});
    ASSERT_EQ(said.size(), 1u);
    EXPECT_TRUE(said.front().contains(QStringLiteral("图片缓存"))) << said.front().toStdString();
    EXPECT_TRUE(missing.isRefused());
    // A refused cache gives empty paths, and a large-picture load throws an Error naming the
    // folder before any request.
    EXPECT_TRUE(missing.thumbnailPath(QStringLiteral("55500001")).isEmpty());
    try {
        LoadLargePicture(http, missing, QStringLiteral("55500001"), address(QStringLiteral("55500001")));
        FAIL() << "no picture can be shown without the cache";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("no-such-folder"))) << e.what();
    }
    EXPECT_EQ(pictureRequests(), 0);
}

TEST_F(LargePicture, FailedDownloadsThrowAndLeaveNoFile)
{
    const QString cph = QStringLiteral("77700001");
    const QString path = cache.largePicturePath(cph);
    // Three failures with the same product number: an address the server has no picture for, an
    // HTML reply served as a picture, and a stopped server. Each throws and leaves no file, so a
    // later load cannot pick up a broken file from the cache.
    EXPECT_THROW(
        LoadLargePicture(http, cache, cph, server.directoryUrl() + QStringLiteral("/pic/missing/x.jpg")),
        Error);
    EXPECT_FALSE(QFileInfo::exists(path));

    server.setFault(standin::Fault::HtmlAsPicture);
    EXPECT_THROW(LoadLargePicture(http, cache, cph, address(cph)), Error);
    EXPECT_FALSE(QFileInfo::exists(path));

    server.setFault(standin::Fault::None);
    server.stop();
    EXPECT_THROW(LoadLargePicture(http, cache, cph, address(cph)), Error);
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(LargePicture, RefusesAnEmptyAddressAndProductNumbersThatLeaveTheFolder)
{
    // An empty address, and product numbers that are empty, "..", or contain a slash or backslash,
    // all throw before any request.
    EXPECT_THROW(LoadLargePicture(http, cache, QStringLiteral("1"), QString()), Error);
    for (const char* cph : {"", "..", "../x", "a/b", "a\\b"})
        EXPECT_THROW(LoadLargePicture(http, cache, QString::fromLatin1(cph), address(QStringLiteral("1"))),
                     Error)
            << cph;
    EXPECT_EQ(pictureRequests(), 0);
}

TEST(PreviewPlacement, TopIs55AbovePointerLeftStaysAndThePanelStaysInsideTheWindow)
{
    // Window 1020 by 700, panel 350 by 350. The top is the pointer height minus 55, kept between 0
    // and 700 - 350 = 350: 300 gives 245, 30 gives -25 and so 0, 650 gives 595 and so 350, and 404
    // gives 349. The left is 83, the point's x, in every case.
    const QRect window(0, 0, 1020, 700);
    const QSize panel(350, 350);
    EXPECT_EQ(ResultPreviewPosition(QPoint(83, 168), 300, panel, window), QPoint(83, 245));
    EXPECT_EQ(ResultPreviewPosition(QPoint(83, 168), 30, panel, window), QPoint(83, 0));
    EXPECT_EQ(ResultPreviewPosition(QPoint(83, 168), 650, panel, window), QPoint(83, 350));
    EXPECT_EQ(ResultPreviewPosition(QPoint(83, 168), 405, panel, window), QPoint(83, 350));
    EXPECT_EQ(ResultPreviewPosition(QPoint(83, 168), 404, panel, window), QPoint(83, 349));
}

TEST(PreviewDecision, ItFitsWhileItsRowTheRowsAndTheKeyboardStayAndAClickNeedsThePointer)
{
    // Enter on the picture of row 2, the product p2; the grid as it still is.
    const PreviewRequest keys{CellClickSource::Keyboard, QStringLiteral("p2"), 2, true, 7};
    const PreviewGridState now{true, true, 2, QStringLiteral("p2"), 7, false};
    EXPECT_TRUE(ShowArrivedPreview(keys, now));
    // Takes a plain function pointer, so each change below must be a lambda without captures; fits
    // is true if either check passes, so each change must fail both.
    const auto fits = [&](void (*change)(PreviewGridState&)) {
        PreviewGridState s = now;
        change(s);
        return PreviewStillFits(keys, s) || ShowArrivedPreview(keys, s);
    };
    EXPECT_FALSE(fits([](PreviewGridState& s) { s.rowsVersion = 8; })); // filter, sort, search
    EXPECT_FALSE(fits([](PreviewGridState& s) { s.currentRow = 3; }));  // another row
    EXPECT_FALSE(fits([](PreviewGridState& s) { s.currentProduct = QStringLiteral("p9"); }));
    EXPECT_FALSE(fits([](PreviewGridState& s) { s.keyboardOnGrid = false; })); // Tab away
    EXPECT_FALSE(fits([](PreviewGridState& s) { s.shown = false; }));          // another view

    PreviewRequest click = keys;
    click.source = CellClickSource::Pointer;
    // A pointer click whose picture came from the cache keeps it shown, but a picture arriving
    // later shows only while the pointer is on the picture.
    EXPECT_TRUE(PreviewStillFits(click, now)); // shown from the cache, it stays
    EXPECT_FALSE(ShowArrivedPreview(click, now));
    PreviewGridState pointed = now;
    pointed.pointerOnPicture = true;
    EXPECT_TRUE(ShowArrivedPreview(click, pointed));
}

TEST(FavoriteQueue, SendsOneAtATimeInOrderAndRefusesADuplicateRow)
{
    FavoriteRequestQueue queue;
    // An empty queue neither starts nor finishes anything.
    EXPECT_FALSE(queue.startNext());
    EXPECT_FALSE(queue.finish());
    EXPECT_TRUE(queue.add({QStringLiteral("3"), QStringLiteral("a3"), QStringLiteral("u3")}));
    EXPECT_TRUE(queue.add({QStringLiteral("5"), QStringLiteral("a5"), QStringLiteral("u5")}));
    // Duplicates are judged on the first two fields together: the same pair with another address
    // is refused, while the same row number with another product number is accepted.
    EXPECT_FALSE(queue.add({QStringLiteral("3"), QStringLiteral("a3"), QStringLiteral("again")}));
    // Same row number of another search is another row.
    EXPECT_TRUE(queue.add({QStringLiteral("3"), QStringLiteral("b3"), QStringLiteral("v3")}));

    // startNext hands out the oldest entry and marks it in flight; until finish is called, no
    // other entry starts.
    const auto first = queue.startNext();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->url, QStringLiteral("u3"));
    EXPECT_TRUE(queue.inFlight());
    EXPECT_FALSE(queue.startNext()); // one on its way at a time

    // finish returns the in-flight entry and removes it, so contains no longer finds its pair; the
    // rest then leave in the order they were added.
    const auto done = queue.finish();
    ASSERT_TRUE(done);
    EXPECT_EQ(done->cph, QStringLiteral("a3"));
    EXPECT_FALSE(queue.contains(QStringLiteral("3"), QStringLiteral("a3")));
    EXPECT_EQ(queue.startNext()->url, QStringLiteral("u5"));
    EXPECT_EQ(queue.finish()->url, QStringLiteral("u5"));
    EXPECT_EQ(queue.startNext()->url, QStringLiteral("v3"));
    EXPECT_EQ(queue.finish()->url, QStringLiteral("v3"));
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_FALSE(queue.finish());
}

} // namespace
