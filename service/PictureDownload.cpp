/*
 * Downloads pictures into a cache directory and controls how many requests run at once against
 * each host. downloadPicture checks the target file name, skips a file that already exists,
 * fetches the body, refuses a body that is not a whole, loadable JPEG, and writes it through a
 * temporary file. fetchThumbnail wraps that call with SilentHosts. The first request to an untried
 * host runs alone while later ones for the same host wait. Its outcome marks the host as
 * answering, so later requests run freely, or as silent, so later requests fail at once.
 * ThumbnailFailures keeps the keys whose last fetch failed.
 */
#include "service/PictureDownload.h"

#include "service/HttpClient.h"
#include "store/Error.h"
#include "store/JpegLoader.h"
#include "store/PictureCache.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>

namespace kova {

bool isCompleteJpeg(const QByteArray& body)
{
    // A body shorter than 4 bytes, or one without the expected leading bytes, is refused before
    // any search is made.
    if (body.size() < 4 || !body.startsWith("\xFF\xD8\xFF"))
        return false;
    // A picture cut short has no end-of-image marker; some encoders pad after it.
    constexpr qsizetype tail = 64;
    // The search covers only the last 64 bytes, and never starts before offset 2, so a marker
    // inside the leading bytes cannot count. For a 1000-byte body it starts at 936; for a 40-byte
    // body max(2, -24) gives 2.
    const qsizetype from = std::max<qsizetype>(2, body.size() - tail);
    return body.indexOf("\xFF\xD9", from) >= 0;
}

bool downloadPicture(HttpClient& http, const QString& url, const QString& target)
{
    // The name is judged on its last component, and the whole path is also split on '/' after
    // separators are normalised. A ".." anywhere in the path is refused, and so is a backslash in
    // the name.
    const QFileInfo info(target);
    const QString name = info.fileName();
    const bool unsafe =
        name.isEmpty() || name.contains(QLatin1Char('\\')) || name == QLatin1String(".") ||
        name == QLatin1String("..") ||
        QDir::fromNativeSeparators(target).split(QLatin1Char('/')).contains(QStringLiteral(".."));
    if (unsafe)
        throw Error(QStringLiteral("图片文件名不合法：%1").arg(name));
    // An existing file is not fetched again; false tells the caller that nothing was written.
    if (info.exists())
        return false;

    const HttpReply reply = http.get(url);
    if (!isCompleteJpeg(reply.body))
        throw Error(
            QStringLiteral("下载的内容不是完整的 JPEG 图片：%1").arg(HttpClient::addressForMessage(url)));
    // A picture the loader would refuse is not kept: it would stay in the cache for good.
    if (const QString problem = jpegHeaderProblem(reply.body); !problem.isEmpty())
        throw Error(
            QStringLiteral("下载的图片无法使用（%1）：%2").arg(problem, HttpClient::addressForMessage(url)));

    // Written under a temporary name and renamed, so a second writer of the same picture
    // (the thumbnail thread and the window) never leaves or reads a torn file.
    QSaveFile file(target);
    // Without the fallback, QSaveFile refuses to open when it cannot create its temporary file,
    // instead of writing straight into the target.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("无法写入图片文件 %1：%2").arg(target, file.errorString()));
    // If the write is short or the commit fails, the uncommitted QSaveFile discards its temporary
    // file and the target is left untouched.
    if (file.write(reply.body) != reply.body.size() || !file.commit())
        throw Error(QStringLiteral("无法写入图片文件 %1：%2").arg(target, file.errorString()));
    return true;
}

namespace {

// The result is Unnamed for an empty target, Present for a file already on disk, Saved after a
// download, and Failed otherwise. Every turn taken with awaitTurn is settled on each path: by
// releaseTurn, noteAnswer or noteFailure.
ThumbnailFetch fetchThumbnail(HttpClient& http, const QString& target, const QString& url,
                              SilentHosts* silent)
{
    if (target.isEmpty())
        return ThumbnailFetch::Unnamed;
    // A picture listed again is in use: the cache keeps it longer than one not seen lately.
    if (QFileInfo::exists(target)) {
        MarkPictureUsed(target);
        return ThumbnailFetch::Present;
    }
    // A host already marked silent, or a wait that ends because waiting was stopped, fails without
    // any request.
    if (url.isEmpty() || (silent && (silent->contains(url) || !silent->awaitTurn(url))))
        return ThumbnailFetch::Failed;
    try {
        // Another writer saved the file between the existence check and the download. The turn is
        // given back without judging the host.
        if (!downloadPicture(http, url, target)) {
            if (silent)
                silent->releaseTurn(url);
            return ThumbnailFetch::Present;
        }
        if (silent)
            silent->noteAnswer(url);
        return ThumbnailFetch::Saved;
    } catch (const std::exception& e) {
        if (silent)
            silent->noteFailure(url, e);
        return ThumbnailFetch::Failed;
    }
}

QString hostOf(const QString& url)
{
    const QUrl parsed(url);
    return parsed.isValid() ? parsed.host().toLower() + QLatin1Char(':') + QString::number(parsed.port(80))
                            : QString();
}

} // namespace

bool SilentHosts::contains(const QString& url) const
{
    const QString host = hostOf(url);
    std::lock_guard lock(m_mutex);
    return !host.isEmpty() && m_hosts.contains(host);
}

int SilentHosts::count() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_hosts.size());
}

// Returns true when the caller may send its request. Only one request at a time probes a host that
// has not answered yet; the others block here until it is settled.
bool SilentHosts::awaitTurn(const QString& url)
{
    const QString host = hostOf(url);
    std::unique_lock lock(m_mutex);
    // A URL without a host is not serialised; it is refused only after stopWaiting.
    if (host.isEmpty())
        return !m_stopped;
    for (;;) {
        if (m_stopped || m_hosts.contains(host))
            return false;
        // A host that has answered once takes any number of requests at a time, and no trying slot
        // is taken.
        if (m_answering.contains(host))
            return true;
        if (!m_trying.contains(host)) {
            m_trying.insert(host);
            return true;
        }
        // Woken by settle or stopWaiting; the loop checks the host again, because a silent verdict
        // ends the wait with false.
        m_changed.wait(lock);
    }
}

// The caller must hold m_mutex. The host leaves the trying set, so exactly one waiting thread can
// then claim it, unless the host has become answering or silent.
void SilentHosts::settle(const QString& host, bool answered, bool silent)
{
    if (host.isEmpty())
        return;
    m_trying.remove(host);
    if (answered)
        m_answering.insert(host);
    if (silent)
        m_hosts.insert(host);
    m_changed.notify_all();
}

void SilentHosts::noteAnswer(const QString& url)
{
    const QString host = hostOf(url);
    std::lock_guard lock(m_mutex);
    settle(host, true, false);
}

void SilentHosts::releaseTurn(const QString& url)
{
    const QString host = hostOf(url);
    std::lock_guard lock(m_mutex);
    settle(host, false, false);
}

// Wakes every waiting thread and makes each later awaitTurn return false.
void SilentHosts::stopWaiting()
{
    std::lock_guard lock(m_mutex);
    m_stopped = true;
    m_changed.notify_all();
}

// Only network-level failures make a host silent; any other exception means the host did answer.
void SilentHosts::noteFailure(const QString& url, const std::exception& error)
{
    const QString host = hostOf(url);
    std::lock_guard lock(m_mutex);
    const auto* http = dynamic_cast<const HttpError*>(&error);
    if (http == nullptr) {
        settle(host, true, false); // the picture was unusable or could not be written: the host answered
        return;
    }
    switch (http->kind()) {
    case HttpError::Kind::Connect:
    case HttpError::Kind::Stall:
    case HttpError::Kind::TooSlow:
    case HttpError::Kind::Transfer:
        settle(host, false, true);
        return;
    case HttpError::Kind::Status:
        // A status below 500 (a 404, say) counts as an answer; 500 and above marks the host
        // silent.
        settle(host, http->status() < 500, http->status() >= 500);
        return;
    case HttpError::Kind::Redirect:
    case HttpError::Kind::TooLarge:
        settle(host, true, false);
        return;
    // A cancelled request says nothing about the host: its turn is freed for the next waiting
    // thread.
    case HttpError::Kind::Cancelled:
        settle(host, false, false);
        return;
    }
}

ThumbnailFetch fetchMissingThumbnail(HttpClient& http, const PictureCache& cache, const QString& cph,
                                     const QString& url, ThumbnailFailures* failures, SilentHosts* silent)
{
    const ThumbnailFetch fetch = fetchThumbnail(http, cache.thumbnailPath(cph), url, silent);
    if (failures)
        failures->record(cph, fetch);
    return fetch;
}

// An Unnamed result leaves the recorded state as it was; Saved or Present clears an earlier
// failure.
void ThumbnailFailures::record(const QString& cph, ThumbnailFetch fetch)
{
    std::lock_guard lock(m_mutex);
    if (fetch == ThumbnailFetch::Failed)
        m_failed.insert(cph);
    else if (fetch == ThumbnailFetch::Saved || fetch == ThumbnailFetch::Present)
        m_failed.remove(cph);
}

bool ThumbnailFailures::failed(const QString& cph) const
{
    std::lock_guard lock(m_mutex);
    return m_failed.contains(cph);
}

} // namespace kova
