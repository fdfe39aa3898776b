#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace kova {

// How large the picture cache may grow, kept with the other preferences (QSettings in the
// desktop's own format and folder, organisation and application "kova"). 1 MB is 1,048,576
// bytes here and in every size the program shows.
struct PictureCacheLimit {
    int megabytes = 500;

    static constexpr int DefaultMegabytes = 500;
    static constexpr int MinMegabytes = 50;
    static constexpr int MaxMegabytes = 20000;
    static constexpr qint64 BytesPerMegabyte = 1024 * 1024;

    qint64 bytes() const { return qint64(megabytes) * BytesPerMegabyte; }
    static PictureCacheLimit load();
    void save() const;
};

// A size in whole megabytes, rounded, as the user is shown it.
qint64 MegabytesShown(qint64 bytes);

// What one pass over the cache did.
struct CacheSweep {
    int removed = 0;
    qint64 bytesBefore = 0;
    qint64 bytesLeft = 0;
};

// The cache's files are its "*.jpg" files (cph + ".jpg", cph + "_dtp.jpg"); a picture being
// written has a temporary name until it is complete, and links and other files are never
// counted or touched.
//
// Trim: while the files add up to more than `limitBytes`, the one used longest ago goes
// first. A file's modification time is when it was last used (written, listed by a search
// or a list, or opened as the large picture: MarkPictureUsed). Never removed: the files of
// `keptProducts` (what the window lists or shows), a file used within RecentGrace of `now`
// (just written, or in use by another window), and a file whose time lies after `now` (a
// clock set back): that one counts as used now and is given the time now, so a wrong clock
// never empties the cache. A file used again while the pass runs is left. `stop` ends the
// pass early.
inline constexpr std::chrono::minutes RecentGrace{5};
CacheSweep TrimPictureCache(const QString& folder, qint64 limitBytes, const QSet<QString>& keptProducts,
                            std::chrono::system_clock::time_point now,
                            const std::atomic_bool* stop = nullptr);
// Removes every file of the cache but those of `keptProducts`.
CacheSweep ClearPictureCache(const QString& folder, const QSet<QString>& keptProducts,
                             const std::atomic_bool* stop = nullptr);
// The bytes the cache's files hold.
qint64 PictureCacheBytes(const QString& folder);

// Every product number of the result and favorites tables, read on a connection of its own
// to the database at `databasePath` (any thread may call it); throws Error.
QSet<QString> ListedProducts(const QString& databasePath);

// Runs the trims, clears and measures of one cache folder on a thread of its own, one at a
// time; a request made while the same kind waits replaces it. Results are signalled (to the
// owner's thread through queued connections). The destructor stops the pass under way and
// joins the thread.
class PictureCacheKeeper : public QObject {
    Q_OBJECT
public:
    // Products whose files a trim keeps; called on the keeper's thread. One that throws
    // stops the trim (what the window lists cannot be known: nothing is removed).
    using ProductList = std::function<QSet<QString>()>;

    explicit PictureCacheKeeper(QObject* parent = nullptr);
    ~PictureCacheKeeper() override;

    // Before the first request, and again whenever they change.
    void setFolder(const QString& folder);
    void setListedProducts(ProductList listed);

    // `shown`: products on screen now, kept as well.
    void requestTrim(qint64 limitBytes, const QSet<QString>& shown = {});
    void requestClear(const QSet<QString>& shown = {});
    void requestMeasure();

    // The size the latest pass found; nothing before the first.
    std::optional<qint64> knownBytes() const;
    // No request waits and none is under way.
    bool idle() const;

signals:
    void trimmed(int removed, qint64 bytesLeft);
    void cleared(int removed, qint64 bytesLeft);
    void measured(qint64 bytes);

private:
    void run();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    QString m_folder;
    ProductList m_listed;
    std::optional<qint64> m_trimLimit;
    QSet<QString> m_trimShown;
    std::optional<QSet<QString>> m_clearShown;
    bool m_measure = false;
    bool m_busy = false;
    bool m_quit = false;
    std::optional<qint64> m_known;
    std::atomic_bool m_stop{false};
    std::thread m_thread; // last: starts once everything above exists
};

} // namespace kova
