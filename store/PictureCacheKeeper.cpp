/*
 * Keeps the picture cache folder within a size limit and measures it. A CacheFolder lists the
 * folder's regular "*.jpg" files once through an open directory handle, and TrimPictureCache,
 * ClearPictureCache and PictureCacheBytes then stat, touch or unlink by name relative to that
 * handle. PictureCacheKeeper holds at most one waiting request of each kind under m_mutex. Its
 * thread takes one request per loop, runs the pass with the mutex released, stores the size found
 * in m_known and then emits the matching signal.
 */
#include "store/PictureCacheKeeper.h"

#include "store/Connection.h"
#include "store/Statement.h"

#include <QFile>
#include <QSettings>

#include <algorithm>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kova {
namespace {

QSettings preferences()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("kova"),
                     QStringLiteral("kova"));
}

const QString LimitKey = QStringLiteral("pictures/cacheLimitMegabytes");

struct CacheFile {
    QByteArray name;
    qint64 size = 0;
    struct timespec mtime {};
};

bool operator<(const timespec& a, const timespec& b)
{
    return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

bool operator==(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A null stop never stops. The flag is read relaxed because it only tells a loop to end and guards
// no other data.
bool stopped(const std::atomic_bool* stop)
{
    return stop != nullptr && stop->load(std::memory_order_relaxed);
}

// An open cache folder: its regular "*.jpg" files, read without following links.
class CacheFolder {
public:
    // When opendir fails the folder is not open and files() returns nothing, so a pass over a
    // missing folder finds zero bytes and removes nothing.
    explicit CacheFolder(const QString& folder) : m_dir(::opendir(QFile::encodeName(folder).constData())) {}
    ~CacheFolder()
    {
        if (m_dir != nullptr)
            ::closedir(m_dir);
    }
    CacheFolder(const CacheFolder&) = delete;
    CacheFolder& operator=(const CacheFolder&) = delete;

    bool isOpen() const { return m_dir != nullptr; }

    // Rewinds first so a second call lists the whole folder again; a stop returns the files found
    // so far. A name ending in ".jpg" also matches the "_dtp.jpg" large pictures; any other name
    // is skipped.
    std::vector<CacheFile> files(const std::atomic_bool* stop)
    {
        std::vector<CacheFile> found;
        if (m_dir == nullptr)
            return found;
        ::rewinddir(m_dir);
        while (const dirent* entry = ::readdir(m_dir)) {
            if (stopped(stop))
                break;
            const QByteArray name(entry->d_name);
            if (!name.endsWith(".jpg"))
                continue;
            if (auto file = stat(name))
                found.push_back(std::move(*file));
        }
        return found;
    }

    // Reads relative to the open directory without following a link; a link, a directory, any
    // other non-regular file, or a name that has gone gives nothing.
    std::optional<CacheFile> stat(const QByteArray& name) const
    {
        struct stat st {};
        if (::fstatat(::dirfd(m_dir), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode))
            return std::nullopt;
        return CacheFile{name, static_cast<qint64>(st.st_size), st.st_mtim};
    }

    bool remove(const QByteArray& name) const { return ::unlinkat(::dirfd(m_dir), name.constData(), 0) == 0; }

    // The file counts as used now.
    void touch(const QByteArray& name) const
    {
        // UTIME_OMIT leaves the access time, and UTIME_NOW sets the modification time to now; the
        // result is not checked.
        const struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
        ::utimensat(::dirfd(m_dir), name.constData(), times, AT_SYMLINK_NOFOLLOW);
    }

private:
    DIR* m_dir;
};

// Each product stands for its thumbnail and large picture names. An empty number is skipped, since
// it would name the bare ".jpg" and "_dtp.jpg" files.
QSet<QByteArray> fileNamesOf(const QSet<QString>& products)
{
    QSet<QByteArray> names;
    names.reserve(products.size() * 2);
    for (const QString& cph : products) {
        if (cph.isEmpty())
            continue;
        names.insert(QFile::encodeName(cph + QStringLiteral(".jpg")));
        names.insert(QFile::encodeName(cph + QStringLiteral("_dtp.jpg")));
    }
    return names;
}

qint64 total(const std::vector<CacheFile>& files)
{
    qint64 bytes = 0;
    for (const CacheFile& f : files)
        bytes += f.size;
    return bytes;
}

// Splits nanoseconds since the epoch into seconds and remainder: 1,500,000,000 ns gives {1,
// 500000000}.
struct timespec toTimespec(std::chrono::system_clock::time_point t)
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    return {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

} // namespace

PictureCacheLimit PictureCacheLimit::load()
{
    const QSettings s = preferences();
    bool ok = false;
    // toInt fails on a value that is not a number, which then reads as the default; a stored 10
    // reads as 50 and 30000 as 20000.
    const int mb = s.value(LimitKey, DefaultMegabytes).toInt(&ok);
    // A hand-edited value out of range is brought back into it.
    return {ok ? std::clamp(mb, MinMegabytes, MaxMegabytes) : DefaultMegabytes};
}

void PictureCacheLimit::save() const
{
    QSettings s = preferences();
    s.setValue(LimitKey, std::clamp(megabytes, MinMegabytes, MaxMegabytes));
}

qint64 MegabytesShown(qint64 bytes)
{
    // Rounds half up and reads a negative size as 0: 1,572,864 bytes gives (1,572,864 + 524,288) /
    // 1,048,576 = 2, and 524,287 bytes gives 0.
    return (std::max<qint64>(bytes, 0) + PictureCacheLimit::BytesPerMegabyte / 2) /
           PictureCacheLimit::BytesPerMegabyte;
}

CacheSweep TrimPictureCache(const QString& folder, qint64 limitBytes, const QSet<QString>& keptProducts,
                            std::chrono::system_clock::time_point now, const std::atomic_bool* stop)
{
    CacheSweep sweep;
    CacheFolder dir(folder);
    std::vector<CacheFile> files = dir.files(stop);
    sweep.bytesBefore = sweep.bytesLeft = total(files);
    const timespec nowTs = toTimespec(now);
    for (CacheFile& f : files) {
        // A time after now is set to now on disk and in the list. Even if the touch fails, the
        // listed time then lies within RecentGrace, so this pass leaves the file.
        if (nowTs < f.mtime) {
            dir.touch(f.name);
            f.mtime = nowTs;
        }
    }
    // Under the limit nothing more is done; the kept set and the sorted candidates are built only
    // when something must go.
    if (sweep.bytesLeft <= limitBytes || stopped(stop))
        return sweep;

    const QSet<QByteArray> kept = fileNamesOf(keptProducts);
    const timespec recent = toTimespec(now - RecentGrace);
    std::vector<CacheFile> candidates;
    for (CacheFile& f : files) {
        if (recent < f.mtime || kept.contains(f.name))
            continue;
        candidates.push_back(std::move(f));
    }
    // Oldest first; equal times fall back to the name, so the order does not depend on how the
    // folder was listed.
    std::sort(candidates.begin(), candidates.end(), [](const CacheFile& a, const CacheFile& b) {
        return a.mtime == b.mtime ? a.name < b.name : a.mtime < b.mtime;
    });
    for (const CacheFile& f : candidates) {
        if (sweep.bytesLeft <= limitBytes || stopped(stop))
            break;
        // Used (or replaced) since it was listed: it stays.
        const std::optional<CacheFile> again = dir.stat(f.name);
        if (!again || !(again->mtime == f.mtime))
            continue;
        if (!dir.remove(f.name))
            continue;
        ++sweep.removed;
        // Subtracts the size just read, not the listed one, and only after unlink succeeded; a
        // file that cannot be removed is skipped and not counted.
        sweep.bytesLeft -= again->size;
    }
    return sweep;
}

CacheSweep ClearPictureCache(const QString& folder, const QSet<QString>& keptProducts,
                             const std::atomic_bool* stop)
{
    CacheSweep sweep;
    CacheFolder dir(folder);
    const std::vector<CacheFile> files = dir.files(stop);
    sweep.bytesBefore = sweep.bytesLeft = total(files);
    const QSet<QByteArray> kept = fileNamesOf(keptProducts);
    for (const CacheFile& f : files) {
        if (stopped(stop))
            break;
        // A failed removal is skipped, so bytesLeft still counts that file.
        if (kept.contains(f.name) || !dir.remove(f.name))
            continue;
        ++sweep.removed;
        sweep.bytesLeft -= f.size;
    }
    return sweep;
}

qint64 PictureCacheBytes(const QString& folder)
{
    CacheFolder dir(folder);
    return total(dir.files(nullptr));
}

QSet<QString> ListedProducts(const QString& databasePath)
{
    Connection connection(databasePath);
    connection.open();
    // The union drops duplicates across both tables; rows with a null cph are skipped below.
    Statement select(connection.handle(),
                     QByteArrayLiteral("select cph from cxnr union select cph from scnr"));
    QSet<QString> products;
    while (select.step()) {
        const QVariant cph = select.value(0);
        if (!cph.isNull())
            products.insert(cph.toString());
    }
    return products;
}

PictureCacheKeeper::PictureCacheKeeper(QObject* parent) : QObject(parent), m_thread([this] { run(); }) {}

PictureCacheKeeper::~PictureCacheKeeper()
{
    {
        // m_quit is set under the mutex so the thread, between its predicate check and its wait,
        // cannot miss the wake-up.
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    // m_stop ends a pass under way at its next check. Requests still waiting are dropped, because
    // run returns on m_quit before it looks at them.
    m_stop = true;
    m_wake.notify_all();
    m_thread.join();
}

void PictureCacheKeeper::setFolder(const QString& folder)
{
    std::lock_guard lock(m_mutex);
    m_folder = folder;
}

void PictureCacheKeeper::setListedProducts(ProductList listed)
{
    std::lock_guard lock(m_mutex);
    m_listed = std::move(listed);
}

void PictureCacheKeeper::requestTrim(qint64 limitBytes, const QSet<QString>& shown)
{
    {
        std::lock_guard lock(m_mutex);
        m_trimLimit = limitBytes;
        m_trimShown = shown;
    }
    m_wake.notify_all();
}

void PictureCacheKeeper::requestClear(const QSet<QString>& shown)
{
    {
        std::lock_guard lock(m_mutex);
        m_clearShown = shown;
    }
    m_wake.notify_all();
}

void PictureCacheKeeper::requestMeasure()
{
    {
        std::lock_guard lock(m_mutex);
        m_measure = true;
    }
    m_wake.notify_all();
}

std::optional<qint64> PictureCacheKeeper::knownBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_known;
}

// m_busy covers a pass whose request was already taken, so idle stays false until that pass has
// stored its result.
bool PictureCacheKeeper::idle() const
{
    std::lock_guard lock(m_mutex);
    return !m_busy && !m_trimLimit && !m_clearShown && !m_measure;
}

void PictureCacheKeeper::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_quit || m_trimLimit || m_clearShown || m_measure; });
        if (m_quit)
            return;
        const QString folder = m_folder;
        m_busy = true;
        // A clear goes first: a trim or a measure waiting behind it then sees what it left.
        if (m_clearShown) {
            const QSet<QString> shown = *std::exchange(m_clearShown, std::nullopt);
            // The lock is released for the file work, so requests, knownBytes and idle never wait
            // on the disk.
            lock.unlock();
            const CacheSweep sweep = ClearPictureCache(folder, shown, &m_stop);
            lock.lock();
            m_known = sweep.bytesLeft;
            m_busy = false;
            // Released before emitting: a slot connected directly runs on this thread and may call
            // a request method, which would otherwise deadlock on m_mutex.
            lock.unlock();
            emit cleared(sweep.removed, sweep.bytesLeft);
            lock.lock();
        } else if (m_trimLimit) {
            const qint64 limit = *std::exchange(m_trimLimit, std::nullopt);
            // The shown set is taken and emptied together with the limit. m_listed is copied so
            // the callback runs outside the lock, unaffected by setListedProducts.
            QSet<QString> kept = std::exchange(m_trimShown, {});
            const ProductList listed = m_listed;
            lock.unlock();
            std::optional<CacheSweep> sweep;
            try {
                if (listed)
                    kept.unite(listed());
                sweep = TrimPictureCache(folder, limit, kept, std::chrono::system_clock::now(), &m_stop);
            } catch (const std::exception&) {
                // What the window lists is unknown: nothing is removed this time.
            }
            // After an exception sweep stays empty: m_known keeps its old value and no signal is
            // emitted, though m_busy is still cleared.
            lock.lock();
            if (sweep)
                m_known = sweep->bytesLeft;
            m_busy = false;
            lock.unlock();
            if (sweep)
                emit trimmed(sweep->removed, sweep->bytesLeft);
            lock.lock();
        } else {
            m_measure = false;
            lock.unlock();
            const qint64 bytes = PictureCacheBytes(folder);
            lock.lock();
            m_known = bytes;
            m_busy = false;
            lock.unlock();
            emit measured(bytes);
            lock.lock();
        }
    }
}

} // namespace kova
