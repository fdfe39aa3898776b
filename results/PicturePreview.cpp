/*
 * Fetches and decodes a product's large picture through the picture cache. It also decides whether
 * a picture that arrives still belongs on screen, and where the panel goes. LargePictureDownload
 * runs LoadLargePicture on its own thread with its own HttpClient. It sets either the picture or
 * the error text, then emits Ready.
 */
#include "results/PicturePreview.h"

#include "service/HttpClient.h"
#include "service/PictureDownload.h"
#include "store/Error.h"
#include "store/JpegLoader.h"
#include "store/PictureCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

namespace kova {

QImage LoadLargePicture(HttpClient& http, const PictureCache& cache, const QString& cph, const QString& dtp)
{
    if (dtp.isEmpty())
        throw Error(QStringLiteral("该商品没有大图片地址"));
    if (cache.isRefused())
        throw Error(QStringLiteral("图片缓存文件夹 %1 不能使用，本次运行不显示商品图片。")
                        .arg(QDir::toNativeSeparators(cache.folder())));
    const QString path = cache.largePicturePath(cph);
    if (path.isEmpty())
        throw Error(QStringLiteral("商品编号不能用作图片文件名：%1").arg(cph));

    if (!downloadPicture(http, dtp, path))
        MarkPictureUsed(path);
    if (!QFileInfo::exists(path))
        QThread::msleep(1000);

    // The load below is the one further look that follows the one-second wait.
    JpegResult loaded = loadJpegFile(path, QSize(LargePictureSide, LargePictureSide));
    if (loaded.image.isNull()) {
        // A picture that cannot be shown now never will be: drop it so the next click
        // fetches a fresh copy instead of failing on the same file for ever.
        QFile::remove(path);
        throw Error(QStringLiteral("大图片无法显示（%1）：%2").arg(QFileInfo(path).fileName(), loaded.error));
    }
    return std::move(loaded.image);
}

QPoint ResultPreviewPosition(QPoint current, int gridMouseY, QSize panel, const QRect& inside)
{
    // QRect::bottom() is one less than top plus height, which is why 1 is added. Example: inside
    // top 0, height 600, panel 340 gives bottom 260. A mouse Y of 400 gives 345, clamped to 260; a
    // mouse Y of 30 gives −25, raised to 0.
    const int bottom = inside.bottom() + 1 - panel.height();
    // The max is applied last, so a panel taller than the window keeps its top at the window's
    // top.
    return {current.x(), std::max(inside.top(), std::min(gridMouseY - 55, bottom))};
}

bool PreviewStillFits(const PreviewRequest& request, const PreviewGridState& now)
{
    // A request with no row or no product never fits.
    return now.shown && now.rowsVersion == request.rowsVersion && request.row >= 0 &&
           now.currentRow == request.row && !request.product.isEmpty() &&
           now.currentProduct == request.product && now.keyboardOnGrid == request.keyboardOnGrid;
}

bool ShowArrivedPreview(const PreviewRequest& request, const PreviewGridState& now)
{
    if (!PreviewStillFits(request, now))
        return false;
    // Keyboard requests do not depend on where the pointer is.
    return request.source == CellClickSource::Keyboard || now.pointerOnPicture;
}

LargePictureDownload::LargePictureDownload(QString cph, QString dtp, PictureCache cache, QObject* parent)
    : QThread(parent), m_cph(std::move(cph)), m_dtp(std::move(dtp)), m_cache(std::move(cache)),
      m_http(std::make_unique<HttpClient>())
{
}

LargePictureDownload::~LargePictureDownload()
{
    // cancel() comes before wait(), so the join does not have to sit out a download under way.
    cancel();
    wait();
}

// The client is used on the download's thread only, so this belongs before the thread starts.
void LargePictureDownload::setTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds stall)
{
    m_http->setConnectTimeout(connect);
    m_http->setStallTimeout(stall);
}

void LargePictureDownload::cancel()
{
    m_http->cancel();
}

void LargePictureDownload::run()
{
    try {
        // Anything thrown as a std::exception becomes error() text, and Ready is emitted in both
        // cases.
        m_picture = LoadLargePicture(*m_http, m_cache, m_cph, m_dtp);
    } catch (const std::exception& e) {
        m_error = QString::fromUtf8(e.what());
    }
    emit Ready();
}

} // namespace kova
