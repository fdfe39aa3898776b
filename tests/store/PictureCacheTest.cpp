/*
 * Exercises the picture cache: where its temporary directory comes from, how it names picture
 * paths inside its kvpic folder, how ensureFolder creates or refuses that folder, and which files
 * the trim and clear sweeps weigh and delete. Each test builds a PictureCache from a
 * temporary-directory string that ends in a separator. folder() appends kvpic to it, and each
 * picture path appends the product number plus .jpg or _dtp.jpg. A refused folder or an unsafe
 * product number makes every picture path empty, so callers have nothing to open. Real folders
 * come from QTemporaryDir, so each test's files go away with it.
 */
#include "store/PictureCache.h"
#include "store/Error.h"
#include "store/PictureCacheKeeper.h"
#include "store/Report.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace kova {
namespace {

TEST(StorePictureCache, TempDirectoryEndsWithSeparator)
{
    const QString dir = GetTempDirectory();
    ASSERT_FALSE(dir.isEmpty());
    EXPECT_TRUE(dir.endsWith(u'/'));
    // The exact two-separator string is allowed, but no other value may end in two separators.
    EXPECT_FALSE(dir.endsWith(QStringLiteral("//")) && dir != QStringLiteral("//"));
    EXPECT_TRUE(QFileInfo(dir).isDir());
}

// TMPDIR when set; otherwise the user's own cache folder, made private, never a shared /tmp.
TEST(StorePictureCache, TempDirectoryIsTheUsersOwn)
{
    QTemporaryDir home;
    const QString h = home.path();
    // With a TMPDIR value the other two arguments are ignored and the value only gains a trailing
    // separator; the check after it shows nothing was created under the XDG path.
    EXPECT_EQ(TempDirectoryFor(QStringLiteral("/var/tmp/me"), h + QStringLiteral("/xdg"), h),
              QStringLiteral("/var/tmp/me/"));
    EXPECT_FALSE(QFileInfo::exists(h + QStringLiteral("/xdg")));

    // Without TMPDIR, an absolute cache-home value gives h/xdg/kova/, and that folder is created,
    // since the permission loop below inspects it.
    const QString fromXdg = TempDirectoryFor({}, h + QStringLiteral("/xdg"), h);
    EXPECT_EQ(fromXdg, h + QStringLiteral("/xdg/kova/"));
    // With no cache home, the home argument gives h/.cache/kova/.
    const QString fromHome = TempDirectoryFor({}, {}, h);
    EXPECT_EQ(fromHome, h + QStringLiteral("/.cache/kova/"));
    // A relative XDG_CACHE_HOME does not count.
    EXPECT_EQ(TempDirectoryFor({}, QStringLiteral("rel"), h), fromHome);
    // Private to the user, and so is the cache folder inside.
    const PictureCache cache(fromHome);
    // The kvpic folder is created inside fromHome so its permissions are checked alongside its two
    // possible parents.
    cache.ensureFolder();
    for (const QString& dir : {fromXdg, fromHome, cache.folder()}) {
        EXPECT_TRUE(IsOwnFolder(dir));
        // The user bits are masked off because Qt reports them alongside the owner bits; what
        // remains must be exactly owner read, write and execute, so no group or other access.
        EXPECT_EQ(QFileInfo(dir).permissions() &
                      ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)
            << dir.toStdString();
    }

    // Neither set: no temporary directory (the working folder serves).
    EXPECT_EQ(TempDirectoryFor({}, {}, {}), QString());
}

// A folder that belongs to someone else is never used: reported once, and no picture path
// leads into it, so nothing is saved there or shown from it.
TEST(StorePictureCache, AnotherUsersFolderIsRefused)
{
    // Changing a folder's owner with chown needs root, so other runs skip this test.
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    QTemporaryDir dir;
    const QString temp = dir.path() + QLatin1Char('/');
    const QString folder = temp + QStringLiteral("kvpic");
    ASSERT_TRUE(QDir().mkdir(folder));
    // The folder goes to a different user and group id, so the cache finds kvpic present but not
    // owned by the running user.
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);

    std::vector<Message> messages;
    // Each message is collected instead of shown, and true answers any question.
    setMessageHook([&](const Message& m) {
        messages.push_back(m);
        return true;
    });
    const PictureCache cache(temp);
    // Refusal is only decided when ensureFolder looks at the folder, so a fresh cache is not yet
    // refused.
    EXPECT_FALSE(cache.isRefused());
    EXPECT_NO_THROW(cache.ensureFolder());
    // The single message asserted below shows that ensuring again, even from a new cache over the
    // same folder, does not repeat the report.
    EXPECT_NO_THROW(PictureCache(temp).ensureFolder()); // every page load ensures it again
    setMessageHook({});

    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages[0].kind, Message::Kind::Error);
    // The error text must name the refused folder path exactly.
    EXPECT_EQ(
        messages[0].text,
        QStringLiteral("图片缓存文件夹 %1 不属于当前用户，不能使用；本次运行不显示商品图片。").arg(folder));
    EXPECT_TRUE(cache.isRefused());
    // Once refused, both path functions return empty strings, so nothing is saved into or shown
    // from the folder.
    EXPECT_TRUE(cache.thumbnailPath(QStringLiteral("p1")).isEmpty());
    EXPECT_TRUE(cache.largePicturePath(QStringLiteral("p1")).isEmpty());

    // A link in the folder's place is refused as well: it may lead anywhere.
    QTemporaryDir other;
    const QString target = other.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkdir(target));
    // A symbolic link named kvpic points at a real directory elsewhere, and it is refused all the
    // same.
    ASSERT_TRUE(QFile::link(target, other.path() + QStringLiteral("/kvpic")));
    const PictureCache linked(other.path() + QLatin1Char('/'));
    // This hook swallows the report without recording it; only the refusal is checked here.
    setMessageHook([](const Message&) { return true; });
    linked.ensureFolder();
    setMessageHook({});
    EXPECT_TRUE(linked.isRefused());
    EXPECT_TRUE(linked.thumbnailPath(QStringLiteral("p1")).isEmpty());
}

TEST(StorePictureCache, NamesFilesInsideTheFolder)
{
    // Paths are plain string joins and no file is touched, so a nonexistent /tmp/x works;
    // non-ASCII characters, hyphens and dots in a product number pass through unchanged.
    const PictureCache cache(QStringLiteral("/tmp/x/"));
    EXPECT_EQ(cache.folder(), QStringLiteral("/tmp/x/kvpic"));
    EXPECT_EQ(cache.thumbnailPath(QStringLiteral("1234567")), QStringLiteral("/tmp/x/kvpic/1234567.jpg"));
    EXPECT_EQ(cache.largePicturePath(QStringLiteral("1234567")),
              QStringLiteral("/tmp/x/kvpic/1234567_dtp.jpg"));
    EXPECT_EQ(cache.thumbnailPath(QStringLiteral("商品-1.v2")), QStringLiteral("/tmp/x/kvpic/商品-1.v2.jpg"));

    // No temporary directory: the folder is in the working folder.
    const PictureCache local;
    // A default cache has an empty temporary directory, so the folder is the relative kvpic,
    // resolved against the working folder.
    EXPECT_EQ(local.folder(), QStringLiteral("kvpic"));
    EXPECT_EQ(local.thumbnailPath(QStringLiteral("9")), QStringLiteral("kvpic/9.jpg"));
}

TEST(StorePictureCache, RefusesProductNumbersThatLeaveTheFolder)
{
    // The rejected names are: empty and dot-only names, separators of either kind, a drive-style
    // colon, wildcard, quote and redirection characters, control characters, a leading NUL, and a
    // run of 300 digits.
    const QStringList bad = {QString(),
                             QStringLiteral("."),
                             QStringLiteral(".."),
                             QStringLiteral("../../etc/passwd"),
                             QStringLiteral("..\\x"),
                             QStringLiteral("/abs"),
                             QStringLiteral("a/b"),
                             QStringLiteral("a\\b"),
                             QStringLiteral("c:x"),
                             QStringLiteral("a*"),
                             QStringLiteral("a?"),
                             QStringLiteral("a\"b"),
                             QStringLiteral("<a>"),
                             QStringLiteral("a|b"),
                             QStringLiteral("a\nb"),
                             QStringLiteral("a\tb"),
                             QString(QChar(0)) + QStringLiteral("x"),
                             QString(300, u'9')};
    const PictureCache cache(QStringLiteral("/tmp/x/"));
    for (const QString& cph : bad) {
        EXPECT_FALSE(PictureCache::isSafeProductNumber(cph)) << cph.toStdString();
        // A rejected number gives empty paths from both functions, so no file can be opened
        // through it.
        EXPECT_TRUE(cache.thumbnailPath(cph).isEmpty()) << cph.toStdString();
        EXPECT_TRUE(cache.largePicturePath(cph).isEmpty()) << cph.toStdString();
    }
    // Dots are refused only as a whole name of one or two dots; three dots, inner dots, a leading
    // dot, eleven digits and an inner space are all accepted.
    for (const QString& cph : {QStringLiteral("..."), QStringLiteral("a..b"), QStringLiteral(".hidden"),
                               QStringLiteral("12345678901"), QStringLiteral("a b")})
        EXPECT_TRUE(PictureCache::isSafeProductNumber(cph)) << cph.toStdString();
}

TEST(StorePictureCache, EnsureFolderCreatesOneLevel)
{
    QTemporaryDir dir;
    const PictureCache cache(dir.path() + QLatin1Char('/'));
    // Only the kvpic level is made, inside a directory that already exists.
    cache.ensureFolder();
    EXPECT_TRUE(QFileInfo(cache.folder()).isDir());
    QFile file(cache.thumbnailPath(QStringLiteral("p1")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A second call on an existing folder leaves its files in place.
    cache.ensureFolder(); // exists: nothing changes
    EXPECT_TRUE(QFile::exists(cache.thumbnailPath(QStringLiteral("p1"))));

    // One level only: a missing parent is an error.
    const PictureCache deep(dir.path() + QStringLiteral("/missing/"));
    // The parent missing/ does not exist, so ensureFolder throws Error instead of making parents,
    // and the check after it shows nothing was created.
    EXPECT_THROW(deep.ensureFolder(), Error);
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/missing")));

    // A file in the folder's place is an error too.
    QTemporaryDir other;
    // A plain file named kvpic takes the folder's place.
    QFile blocker(other.path() + QStringLiteral("/kvpic"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        PictureCache(other.path() + QLatin1Char('/')).ensureFolder();
        FAIL() << "no error";
    } catch (const Error& e) {
        // The error's message must mention kvpic.
        EXPECT_TRUE(e.message().contains(QStringLiteral("kvpic"))) << e.what();
    }
}

TEST(StorePictureCache, EmptyTempDirUsesWorkingFolder)
{
    QTemporaryDir dir;
    // With the working folder moved into dir, a default cache's relative kvpic must land there.
    test::WorkingFolder here(dir.path());
    PictureCache().ensureFolder();
    EXPECT_TRUE(QFileInfo(dir.path() + QStringLiteral("/kvpic")).isDir());
}

// Only the cache's own pictures are weighed and removed: not a picture being written under
// its temporary name, not another file, not what a link points at. A product kept keeps
// both its pictures.
TEST(StorePictureCache, TrimAndClearTouchOnlyTheCachesOwnPictures)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    QTemporaryDir outside;
    // put writes a file of the given size and back-dates its modification time, so each file's
    // place in the sweep's age order is set here.
    const auto put = [](const QString& path, qint64 bytes, qint64 ageSeconds) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(bytes));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                                     QFileDevice::FileModificationTime));
    };
    const QString target = outside.path() + QStringLiteral("/target.jpg");
    put(target, 4000, 86400);
    // The link's 4000-byte target lies outside the folder and is neither weighed nor removed.
    ASSERT_TRUE(QFile::link(target, folder + QStringLiteral("/link.jpg")));
    put(folder + QStringLiteral("/k1.jpg"), 1000, 9 * 86400);
    put(folder + QStringLiteral("/k1_dtp.jpg"), 1000, 9 * 86400);
    put(folder + QStringLiteral("/p1.jpg"), 1000, 8 * 86400);
    put(folder + QStringLiteral("/p2.jpg"), 1000, 7 * 86400);
    put(folder + QStringLiteral("/p3.jpg.Xa1b2c"), 5000, 9 * 86400); // being written
    put(folder + QStringLiteral("/readme.txt"), 5000, 9 * 86400);
    // Only cache-shaped pictures count: k1.jpg, k1_dtp.jpg, p1.jpg and p2.jpg at 1000 bytes each
    // make 4000, while the .Xa1b2c partial file, readme.txt and the link are left out.
    EXPECT_EQ(PictureCacheBytes(folder), 4000);

    // Trimming to 3000 bytes must drop 1000. k1's two pictures are the oldest but kept, so p1 at
    // eight days goes before p2 at seven.
    const CacheSweep trim =
        TrimPictureCache(folder, 3000, {QStringLiteral("k1")}, std::chrono::system_clock::now());
    EXPECT_EQ(trim.removed, 1);
    EXPECT_EQ(trim.bytesBefore, 4000);
    EXPECT_EQ(trim.bytesLeft, 3000); // the oldest, the kept product's, stay
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/p1.jpg")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/p2.jpg")));

    // Clearing removes every unkept picture, which by now is only p2; k1's pair stays, leaving
    // 2000 bytes.
    const CacheSweep clear = ClearPictureCache(folder, {QStringLiteral("k1")});
    EXPECT_EQ(clear.removed, 1);
    EXPECT_EQ(clear.bytesLeft, 2000);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/k1_dtp.jpg")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/p3.jpg.Xa1b2c")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/readme.txt")));
    // The link itself survives and its target still exists, so removal never followed the link.
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/link.jpg")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(target));

    // Megabytes are rounded to nearest: one byte under one and a half megabytes shows 1, and
    // exactly one and a half shows 2.
    EXPECT_EQ(MegabytesShown(PictureCacheLimit::BytesPerMegabyte * 3 / 2 - 1), 1);
    EXPECT_EQ(MegabytesShown(PictureCacheLimit::BytesPerMegabyte * 3 / 2), 2);
}

} // namespace
} // namespace kova
