#include "links/Browser.h"

#include "store/Report.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace kova {
namespace {

BrowserOpener& opener()
{
    static BrowserOpener o;
    return o;
}

QString& programForTesting()
{
    static QString p;
    return p;
}

std::chrono::milliseconds& waitForTesting()
{
    static std::chrono::milliseconds w{0};
    return w;
}

// The address as it went to the desktop, percent-escapes kept: decoding would turn the
// service's GBK escapes into stray characters that no browser can take back.
QString sentForm(const QUrl& url)
{
    return url.toString(QUrl::FullyEncoded);
}

bool copyToClipboard(const QString& text)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(text);
    return clipboard->text() == text;
}

void reportUnopened(const QUrl& url)
{
    const bool copied = copyToClipboard(sentForm(url));
    ShowError(unopenedAddressText(url, copied));
}

// Starts the opener on the address and reports its failure when it ends with one. The
// process belongs to the application and is freed when it ends or the wait is over.
void startOpener(const QString& program, const QUrl& url)
{
    auto* process = new QProcess(QCoreApplication::instance());
    auto* wait = new QTimer(process);
    wait->setSingleShot(true);
    // No pipes back to the window: a browser the opener starts may outlive the opener and
    // must not die writing to a closed pipe. Its diagnostics go where the program's go.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
#ifdef Q_OS_UNIX
    // A session of its own: a browser started through it does not end with the terminal
    // Kova was started from.
    process->setChildProcessModifier([] { ::setsid(); });
#endif
    const auto finish = [process, wait](bool failed, QUrl address) {
        wait->stop();
        process->disconnect();
        process->deleteLater();
        if (failed)
            reportUnopened(address);
    };
    QObject::connect(process, &QProcess::finished, process,
                     [finish, url](int code, QProcess::ExitStatus status) {
                         finish(status != QProcess::NormalExit || code != 0, url);
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [finish, url](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish(true, url);
    });
    // Still running: most likely a browser the opener waits for. Nothing to report.
    QObject::connect(wait, &QTimer::timeout, process, [process] {
        process->disconnect();
        process->kill();
        process->waitForFinished(1000);
        process->deleteLater();
    });
    wait->start(waitForTesting().count() > 0 ? waitForTesting() : BrowserOpenerWait);
    process->start(program, {sentForm(url)});
}

// "scheme:" at the start, unless it is really "host:port" (localhost:8080/…) or a host
// name with dots before a port (www.example.com:81/…).
QString schemeOf(const QString& text)
{
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.\\-]*):(.*)$"),
                                           QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression port(QStringLiteral("^[0-9]+(?:[/?#].*)?$"),
                                         QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = scheme.match(text);
    if (!m.hasMatch())
        return {};
    if (port.match(m.captured(2)).hasMatch())
        return {};
    return m.captured(1).toLower();
}

} // namespace

BrowserAddress browserAddress(const QString& address)
{
    QString text = address.trimmed();
    if (text.isEmpty())
        return {{}, QStringLiteral("没有要打开的网页地址。")};

    if (text.startsWith(QLatin1String("//")))
        text.prepend(QLatin1String("http:"));
    const QString scheme = schemeOf(text);
    if (scheme.isEmpty())
        text.prepend(QLatin1String("http://"));
    else if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return {{},
                QStringLiteral("只能在浏览器中打开网页地址（http 或 https），此地址不会被打开：\n%1")
                    .arg(address.trimmed())};

    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty())
        return {{}, QStringLiteral("网页地址无效，无法打开：\n%1").arg(address.trimmed())};
    return {url, {}};
}

bool OpenInBrowser(const QString& address)
{
    const BrowserAddress target = browserAddress(address);
    if (!target.accepted()) {
        ShowInfo(target.refusal);
        return false;
    }
    if (opener()) {
        const bool opened = opener()(target.url);
        if (!opened)
            reportUnopened(target.url);
        return opened;
    }
    const QString name = programForTesting().isEmpty() ? QStringLiteral("xdg-open") : programForTesting();
    const QString program = QStandardPaths::findExecutable(name);
    if (!program.isEmpty() && QCoreApplication::instance()) {
        startOpener(program, target.url);
        return true;
    }
    const bool opened = QDesktopServices::openUrl(target.url);
    if (!opened)
        reportUnopened(target.url);
    return opened;
}

bool OpenFolder(const QString& folder)
{
    const QUrl url = QUrl::fromLocalFile(folder);
    const bool opened = opener() ? opener()(url) : QDesktopServices::openUrl(url);
    if (!opened)
        ShowError(QStringLiteral("无法打开文件夹：%1").arg(QDir::toNativeSeparators(folder)));
    return opened;
}

QString unopenedAddressText(const QUrl& url, bool copied)
{
    QString text = QStringLiteral("无法启动网页浏览器打开地址：%1").arg(sentForm(url));
    if (copied)
        text += QStringLiteral("\n网址已复制到剪贴板");
    return text;
}

void setBrowserOpenerForTesting(BrowserOpener o)
{
    opener() = std::move(o);
}

void setBrowserProgramForTesting(const QString& program)
{
    programForTesting() = program;
}

void setBrowserWaitForTesting(std::chrono::milliseconds wait)
{
    waitForTesting() = wait;
}

} // namespace kova
