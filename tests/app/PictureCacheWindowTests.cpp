// The picture cache's size limit in the real main window against the stand-in server: the
// trim at start and after a search (oldest use first; pictures listed, just written or from
// the future kept), the use a search records, and clearing from the settings window.
#include "tests/results/ResultWindowFixture.h"

#include "app/PriceFeatures.h"
#include "store/PictureCache.h"
#include "store/PictureCacheKeeper.h"
#include "ui/SettingsWindow.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>

using namespace kova;
using namespace kova::test;

namespace {

constexpr qint64 MB = PictureCacheLimit::BytesPerMegabyte;

class PictureCacheWindow : public ResultWindow {
protected:
    void SetUp() override
    {
        ResultWindow::SetUp();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           db.folder() + QStringLiteral("/config"));
        PictureCacheLimit{PictureCacheLimit::MinMegabytes}.save(); // 50 MB
        cache.ensureFolder();
    }

    // A file of `megabytes` (sparse: it costs no disk) last used `age` ago.
    QString put(const QString& name, qint64 megabytes, qint64 ageSeconds)
    {
        const QString path = cache.folder() + u'/' + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_TRUE(file.resize(megabytes * MB));
        file.close();
        age(path, ageSeconds);
        return path;
    }
    static void age(const QString& path, qint64 seconds)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-seconds),
                                     QFileDevice::FileModificationTime));
    }
    static qint64 secondsSinceUse(const QString& path)
    {
        return QFileInfo(path).lastModified().secsTo(QDateTime::currentDateTime());
    }
    bool keeperDone()
    {
        return waitUntil([this] { return window->pictureKeeper().idle(); }, 10000);
    }
    QString thumbnail(int row) const { return cache.thumbnailPath(field(row, QStringLiteral("cph"))); }

    const PictureCache cache{GetTempDirectory()};
};

TEST_F(PictureCacheWindow, StartTrimsTheOldestUseFirstAndKeepsWhatIsRecentOrFromTheFuture)
{
    // 80 MB against 50: the file used longest ago goes, and that is enough.
    const QString oldest = put(QStringLiteral("z-oldest.jpg"), 30, 3 * 86400);
    const QString old = put(QStringLiteral("a-old.jpg"), 30, 2 * 86400);
    const QString future = put(QStringLiteral("c-future.jpg"), 10, -365 * 86400);
    const QString recent = put(QStringLiteral("d-recent.jpg"), 10, 0);
    const QString other = put(QStringLiteral("notes.txt"), 40, 4 * 86400); // not a picture of the cache
    start();
    ASSERT_TRUE(keeperDone());
    EXPECT_FALSE(QFileInfo::exists(oldest));
    EXPECT_TRUE(QFileInfo::exists(old));
    EXPECT_TRUE(QFileInfo::exists(recent));
    EXPECT_TRUE(QFileInfo::exists(other));
    // A time after now counts as a use now: kept, and dated now, never taken for the oldest.
    ASSERT_TRUE(QFileInfo::exists(future));
    EXPECT_GE(secondsSinceUse(future), -5);
    EXPECT_LE(secondsSinceUse(future), 60);
    EXPECT_EQ(window->pictureKeeper().knownBytes(), std::optional<qint64>(50 * MB));
}

TEST_F(PictureCacheWindow, PicturesOfTheListedRowsStayAndASearchRecordsTheirUse)
{
    start();
    search(QStringLiteral("test3"));
    ASSERT_TRUE(keeperDone());
    for (int row = 0; row < 3; ++row) {
        ASSERT_TRUE(QFileInfo::exists(thumbnail(row)));
        age(thumbnail(row), 10 * 86400);
    }
    // Older than everything else, but listed: the other files go instead.
    const QString older = put(QStringLiteral("older.jpg"), 30, 2 * 86400);
    const QString newer = put(QStringLiteral("newer.jpg"), 30, 86400);
    window->trimPictureCache();
    ASSERT_TRUE(keeperDone());
    EXPECT_FALSE(QFileInfo::exists(older));
    EXPECT_TRUE(QFileInfo::exists(newer)); // under the limit without it
    for (int row = 0; row < 3; ++row)
        EXPECT_TRUE(QFileInfo::exists(thumbnail(row))) << row;

    // Searched again, the pictures are in use again, without being fetched again.
    WindowFixture::search(QStringLiteral("test3"));
    ASSERT_TRUE(fetchersDone());
    EXPECT_EQ(requestsWith(QStringLiteral("/pic/")), 0);
    for (int row = 0; row < 3; ++row)
        EXPECT_LE(secondsSinceUse(thumbnail(row)), 60) << row;
}

TEST_F(PictureCacheWindow, SettingsWindowClearsTheCacheAndTheListsGetTheirPicturesBack)
{
    start();
    search(QStringLiteral("test40"));
    ASSERT_TRUE(keeperDone());
    const QString other = put(QStringLiteral("other_dtp.jpg"), 3, 86400);
    const QSet<QString> onScreen = window->productsOnScreen();
    ASSERT_FALSE(onScreen.isEmpty());
    ASSERT_LT(onScreen.size(), 40);
    qint64 shownBytes = 0;
    for (const QString& cph : onScreen)
        shownBytes += QFileInfo(cache.thumbnailPath(cph)).size();

    window->priceFeatures()->openSettings();
    auto* dialog = window->findChild<SettingsWindow*>();
    ASSERT_NE(dialog, nullptr);
    QPushButton* clear = dialog->clearCacheButton();
    EXPECT_EQ(dialog->cacheLimitBox()->value(), PictureCacheLimit::MinMegabytes);
    const qint64 bytes = PictureCacheBytes(cache.folder());
    EXPECT_GE(MegabytesShown(bytes), 3);
    const QString before = ClearCacheButtonText(bytes);
    EXPECT_TRUE(before.startsWith(QStringLiteral("清除图片缓存（当前 ")));
    EXPECT_TRUE(waitUntil([&] { return clear->text() == before; })) << clear->text().toStdString();

    server.clearLog();
    clear->click();
    EXPECT_FALSE(clear->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return clear->isEnabled(); }, 10000));
    EXPECT_EQ(clear->text(), ClearCacheButtonText(shownBytes));
    EXPECT_FALSE(QFileInfo::exists(other));

    // What is on screen stays shown and is not fetched again; the rest of the list comes back.
    ASSERT_TRUE(fetchersDone());
    int refetched = 0;
    for (int row = 0; row < window->ADOQuery2.recordCount(); ++row) {
        const QString cph = field(row, QStringLiteral("cph"));
        const int requests = requestsWith(QStringLiteral("/pic/") + cph + QStringLiteral(".jpg"));
        EXPECT_TRUE(QFileInfo::exists(cache.thumbnailPath(cph))) << row;
        EXPECT_EQ(requests, onScreen.contains(cph) ? 0 : 1) << row;
        refetched += requests;
    }
    EXPECT_EQ(refetched, 40 - onScreen.size());

    // The limit is kept with the other preferences, and a new one is applied at once.
    ASSERT_TRUE(keeperDone());
    const QString big = put(QStringLiteral("big.jpg"), 70, 86400);
    dialog->cacheLimitBox()->setValue(PictureCacheLimit::MinMegabytes + 10);
    dialog->accept();
    EXPECT_EQ(PictureCacheLimit::load().megabytes, PictureCacheLimit::MinMegabytes + 10);
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(big); }, 10000));
}

} // namespace
