/*
 * Attaches price features to the main window's two grids. An event filter answers tool-tip events
 * on their viewports with a verdict built from the local price history, and a custom context menu
 * offers a chart, a CSV export, copying the row's link and the settings dialog. Price-drop checks
 * use a loader of their own. A start timer polls until the window is shown, its page loader is
 * idle and an account is known, then hands over to an interval timer whose ticks navigate that
 * loader. Each completed page is read into alerts, which are remembered in the history before the
 * desktop notifier is asked to show them.
 */
#include "app/PriceFeatures.h"

#include "app/Uzjm.h"
#include "favorites/DesktopNotifier.h"
#include "favorites/FavoritesExport.h"
#include "favorites/PriceDrops.h"
#include "links/Browser.h"
#include "results/ResultExport.h"
#include "service/PageText.h"
#include "service/Requests.h"
#include "store/AlertPreferences.h"
#include "store/Csv.h"
#include "store/Dataset.h"
#include "store/Error.h"
#include "store/Money.h"
#include "store/PictureCacheKeeper.h"
#include "store/PlainText.h"
#include "store/PriceVerdict.h"
#include "store/Report.h"
#include "ui/DBGridEh.h"
#include "ui/PriceChartWindow.h"
#include "ui/SettingsWindow.h"
#include "ui/ShownText.h"
#include "ui/StatusBar.h"

#include <QClipboard>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QToolTip>

namespace kova {
namespace {

// Poll period of the start timer while waitForAccount waits for the window, its loader and the
// account.
constexpr int StartPollMs = 500;

// Looks the column up by name on every call; an unknown field or a row outside 0 to recordCount-1
// gives an empty string, which callers treat as no value, e.g. row -1 from a click below the last
// row.
QString rowText(const Dataset& rows, int row, const QString& field)
{
    const int col = indexOfField(rows.fieldNames(), field);
    if (col < 0 || row < 0 || row >= rows.recordCount())
        return {};
    return rows.fieldAt(row, col).toString();
}

// Only DBGridEh1 counts as the result grid; any other grid passed in is treated as the favorites
// grid.
bool isResultGrid(const Tfrmkova& window, const DBGridEh& grid)
{
    return &grid == window.ui.DBGridEh1;
}

// The price a row of the grid shows: the offer's price, or the favorite's current price.
QString rowPrice(const Tfrmkova& window, DBGridEh& grid, int row)
{
    const Dataset* rows = grid.dataset();
    if (!rows)
        return {};
    // The result grid reads field "jg", the other grid "gxjg".
    return rowText(*rows, row, isResultGrid(window, grid) ? QStringLiteral("jg") : QStringLiteral("gxjg"));
}

// A price the grid shows as one: a text drawn as "价格未知" gets no verdict.
std::optional<qint64> ShownPriceInFen(const QString& text)
{
    // Either step may give nullopt; toolTip then shows no tip and showChart falls back to the
    // too-few-days verdict.
    return IsShownPrice(text) ? PriceInFen(text) : std::nullopt;
}

// The three fields whose cells get a verdict tool tip; the match follows isField's rules.
bool isPriceField(const QString& field)
{
    return isField(field, QLatin1String("jg")) || isField(field, QLatin1String("gxjg")) ||
           isField(field, QLatin1String("scjg"));
}

} // namespace

// m_history shares the window's connection, so this is built only after that connection exists; it
// also needs both grids, which setupUi has made by then.
PriceFeatures::PriceFeatures(Tfrmkova& window)
    : QObject(&window), m_window(window), m_history(window.ADOConnection1)
{
    setObjectName(QStringLiteral("PriceFeatures"));
    // A file that cannot take the history is reported once; the program goes on without.
    try {
        // After an Error the history stays closed, and toolTip checks isOn before using it.
        m_history.open();
    } catch (const Error& e) {
        ShowError(e.message());
    }

    for (DBGridEh* grid : {window.ui.DBGridEh1, window.ui.DBGridEh2}) {
        // The filter goes on the viewport because tool-tip events for the cells are delivered
        // there, not to the grid widget itself.
        grid->viewport()->installEventFilter(this);
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(grid, &QWidget::customContextMenuRequested, this, [this, grid](QPoint pos) {
            // indexAt gives an invalid index below the last row, whose row() is -1; gridMenu then
            // disables the row actions, and the menu deletes itself when closed.
            QMenu* menu = gridMenu(*grid, grid->indexAt(pos).row());
            menu->popup(grid->viewport()->mapToGlobal(pos));
        });
    }

    connect(&m_dropLoader, &PageLoader::DocumentComplete, this,
            [this] { Guarded([this] { readDropList(); }); });
    // The start timer repeats until waitForAccount stops it; applyPreferences sets the check
    // interval and starts the polling only when alerts are enabled.
    m_startTimer.setInterval(StartPollMs);
    connect(&m_startTimer, &QTimer::timeout, this, &PriceFeatures::waitForAccount);
    connect(&m_checkTimer, &QTimer::timeout, this, &PriceFeatures::checkPriceDrops);
    applyPreferences();
}

PriceFeatures::~PriceFeatures() = default;

PriceHistory* Tfrmkova::priceHistory() const
{
    // Null before the window's constructor has made the PriceFeatures and after it has been
    // released.
    return m_priceFeatures ? &m_priceFeatures->history() : nullptr;
}

void PriceFeatures::setNotificationBus(const QDBusConnection& bus)
{
    // Replaces any earlier notifier; destroying the old one also drops its connections.
    m_notifier = std::make_unique<DesktopNotifier>(bus);
    // Both result handlers report m_pendingCount, which readDropList sets just before notify, so
    // they always describe the latest batch.
    connect(m_notifier.get(), &DesktopNotifier::sent, this,
            [this] { emit priceDropsAnnounced(m_pendingCount, true); });
    connect(m_notifier.get(), &DesktopNotifier::unavailable, this, [this] {
        // When the desktop cannot be reached, the count goes to the status bar instead and the
        // signal carries onDesktop false.
        m_window.ui.StatusBar1->showPassingText(0, PriceDropCountText(m_pendingCount));
        emit priceDropsAnnounced(m_pendingCount, false);
    });
    connect(m_notifier.get(), &DesktopNotifier::activated, this, [this] {
        // Clicking the notice restores and raises the window before btn3Click runs.
        m_window.showNormal();
        m_window.raise();
        m_window.activateWindow();
        Guarded([this] { m_window.btn3Click(); });
    });
}

void PriceFeatures::applyPreferences()
{
    const AlertPreferences prefs = AlertPreferences::load();
    // The preference is in minutes: 30 gives 30 * 60 * 1000 = 1,800,000 ms. It is set even when
    // alerts are off, so checkIntervalMs reports the saved choice.
    m_checkTimer.setInterval(prefs.intervalMinutes * 60 * 1000);
    // Disabling stops both timers, so neither a pending first check nor a periodic one remains.
    if (!prefs.enabled) {
        m_startTimer.stop();
        m_checkTimer.stop();
        return;
    }
    // The first check waits for the show step and its first-run pages.
    if (!m_checkTimer.isActive())
        m_startTimer.start();
}

void PriceFeatures::waitForAccount()
{
    const ProgramState& state = m_window.state();
    // Any of these keeps the polling going: the window not yet shown, its own loader busy with
    // first-run pages, or no user id yet.
    if (!m_window.shown() || m_window.wbwebb.isLoading() || state.UserId.isEmpty())
        return;
    // Hands over from polling to the periodic timer and checks at once instead of waiting a whole
    // interval.
    m_startTimer.stop();
    m_checkTimer.start();
    checkPriceDrops();
}

void PriceFeatures::checkPriceDrops()
{
    const ProgramState& state = m_window.state();
    // A check that is still loading is not restarted, so a timer tick or manual call during a load
    // sends no second request; without an account nothing is asked.
    if (m_dropLoader.isLoading() || state.UserId.isEmpty())
        return;
    m_dropLoader.Navigate(Requests().listPriceDrops(state.UserId, state.UserPassword));
}

void PriceFeatures::readDropList()
{
    PageText page;
    // The page is read into a local PageText, apart from the window's mmo1.
    m_dropLoader.readDocumentInto(page);
    // The listed favorites are filtered against m_history, so an empty result means nothing new to
    // announce and no notice or signal follows.
    const std::vector<PriceDropAlert> alerts =
        NewPriceDrops(ReadListedFavorites(page, m_window.state().UserId), m_history);
    if (alerts.empty())
        return;
    // Remembered before the desktop answers: a drop is announced once, on the desktop or
    // in the status bar.
    RememberAnnounced(alerts, m_history);
    // Kept for the notifier's sent and unavailable handlers, which fire later.
    m_pendingCount = static_cast<int>(alerts.size());
    // The session bus is looked for only when there is something to say.
    if (!m_notifier)
        setNotificationBus(QDBusConnection::sessionBus());
    m_notifier->notify(PriceDropSummary, PriceDropBody(alerts));
}

QString PriceFeatures::toolTip(DBGridEh& grid, int row, int col)
{
    const Dataset* rows = grid.dataset();
    // Grids without data, columns out of range (-1 for a point off the cells) and non-price
    // columns get no tip.
    if (!rows || col < 0 || col >= grid.columnCountEh() || !isPriceField(grid.column(col).field))
        return {};
    const auto fen = ShownPriceInFen(rowText(*rows, row, grid.column(col).field));
    const QString cph = rowText(*rows, row, QStringLiteral("cph"));
    // The tip needs a number, a "cph" key and an open history; an empty return lets eventFilter
    // fall back to default handling.
    if (!fen || cph.isEmpty() || !m_history.isOn())
        return {};
    return PriceToolTip(*fen, m_history.days(cph), m_history.today());
}

bool PriceFeatures::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true consumes the event after the verdict is shown; an empty text returns false so
    // the viewport's own tool-tip handling runs.
    if (event->type() == QEvent::ToolTip) {
        for (DBGridEh* grid : {m_window.ui.DBGridEh1, m_window.ui.DBGridEh2}) {
            if (watched != grid->viewport())
                continue;
            auto* help = static_cast<QHelpEvent*>(event);
            const QModelIndex index = grid->indexAt(help->pos());
            QString text;
            // text stays empty unless toolTip returns normally.
            Guarded([&] { text = toolTip(*grid, index.row(), index.column()); });
            if (text.isEmpty())
                return false;
            // The rect is the cell's: moving the pointer out of it hides the tip.
            QToolTip::showText(help->globalPos(), PlainToolTip(text), grid->viewport(),
                               grid->visualRect(index));
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

QMenu* PriceFeatures::gridMenu(DBGridEh& grid, int row)
{
    // Parented to the main window and deleted on close, so each right-click builds a fresh menu
    // that never outlives the window.
    auto* menu = new QMenu(&m_window);
    menu->setObjectName(QStringLiteral("PriceMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Without a valid row (row -1 or no data) the chart and link actions are disabled; export and
    // settings stay available.
    const bool hasRow = grid.dataset() && row >= 0 && row < grid.dataset()->recordCount();
    // The QPointer turns null if the grid is destroyed while the menu is open, so a late action
    // does nothing.
    QPointer<DBGridEh> target(&grid);
    // Wraps an action that takes the grid into a slot that checks the pointer and runs the action
    // under Guarded.
    auto onGrid = [this, target](auto action) {
        return [this, target, action] {
            if (target)
                Guarded([&] { action(*target); });
        };
    };
    QAction* chart = menu->addAction(QStringLiteral("价格走势…"));
    chart->setEnabled(hasRow);
    // row is the one captured at the right-click, not read again when the action fires.
    connect(chart, &QAction::triggered, this, onGrid([this, row](DBGridEh& g) { showChart(g, row); }));
    QAction* csv = menu->addAction(QStringLiteral("导出为 CSV…"));
    connect(csv, &QAction::triggered, this, onGrid([this](DBGridEh& g) {
                const QString suggested = QDir::home().filePath(suggestedCsvName(g));
                // A chooser set through setSavePathChooser replaces the file dialog; an empty
                // path, as from a cancelled dialog, exports nothing.
                const QString path =
                    m_chooseSavePath
                        ? m_chooseSavePath(suggested)
                        : QFileDialog::getSaveFileName(&m_window, QStringLiteral("导出为 CSV"), suggested,
                                                       QStringLiteral("CSV 文件 (*.csv)"));
                if (!path.isEmpty())
                    exportCsv(g, path);
            }));
    QAction* link = menu->addAction(QStringLiteral("复制商品链接"));
    link->setEnabled(hasRow);
    connect(link, &QAction::triggered, this, onGrid([this, row](DBGridEh& g) { copyLink(g, row); }));
    menu->addSeparator();
    QAction* settings = menu->addAction(QStringLiteral("设置…"));
    connect(settings, &QAction::triggered, this, [this] { openSettings(); });
    return menu;
}

PriceChartWindow* PriceFeatures::showChart(DBGridEh& grid, int row)
{
    const Dataset* rows = grid.dataset();
    if (!rows)
        return nullptr;
    // A row without "cph" has no history to chart, so no window opens and the caller gets nullptr.
    const QString cph = rowText(*rows, row, QStringLiteral("cph"));
    if (cph.isEmpty())
        return nullptr;
    std::vector<DayPrice> days = m_history.days(cph);
    const auto fen = ShownPriceInFen(rowPrice(m_window, grid, row));
    // A price that is not shown as a number gets the too-few-days verdict instead of a computed
    // one.
    QString verdict = fen ? PriceToolTip(*fen, days, m_history.today()) : VerdictText(Verdict::TooFewDays);
    // The tool-tip text's line breaks become two spaces so the verdict fits on one line of the
    // chart window.
    verdict.replace(QLatin1Char('\n'), QStringLiteral("  "));
    // Parented to the main window and shown non-modally; the caller need not keep the pointer.
    auto* window = new PriceChartWindow(ShownPageText(rowText(*rows, row, QStringLiteral("cpmc"))),
                                        std::move(days), verdict, &m_window);
    window->show();
    return window;
}

QString PriceFeatures::suggestedCsvName(DBGridEh& grid) const
{
    // The result grid uses the trimmed search word and the favorites grid a fixed name; an empty
    // search word falls back to a default name.
    QString what =
        isResultGrid(m_window, grid) ? m_window.state().SearchWord.trimmed() : QStringLiteral("收藏夹");
    if (what.isEmpty())
        what = QStringLiteral("搜索结果");
    // Each of these characters becomes '_'; e.g. the word a/b:c gives Kova-a_b_c-yyyyMMdd.csv with
    // today's date.
    for (const QChar c :
         {QLatin1Char('/'), QLatin1Char('\\'), QLatin1Char(':'), QLatin1Char('*'), QLatin1Char('?'),
          QLatin1Char('"'), QLatin1Char('<'), QLatin1Char('>'), QLatin1Char('|')})
        what.replace(c, QLatin1Char('_'));
    return QStringLiteral("Kova-%1-%2.csv")
        .arg(what, QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
}

bool PriceFeatures::exportCsv(DBGridEh& grid, const QString& path)
{
    const Dataset* rows = grid.dataset();
    if (!rows)
        return false;
    const CsvTable table =
        isResultGrid(m_window, grid) ? ResultExportTable(*rows) : FavoritesExportTable(*rows);
    // An error text means failure: it is shown, and no status text or folder offer follows.
    if (const auto failure = SaveWholeFile(path, CsvBytes(table))) {
        ShowError(QStringLiteral("无法导出到 %1：%2").arg(QDir::toNativeSeparators(path), *failure));
        return false;
    }
    // The count is the number of data rows in the table.
    const QString count = QStringLiteral("已导出 %1 条记录").arg(table.rows.size());
    m_window.ui.StatusBar1->showPassingText(0, count);
    const QFileInfo file(path);
    const QString folder = file.absolutePath();
    // The folder opens only when ShowInfoOffering returns true for the OpenFolderText choice.
    if (ShowInfoOffering(QStringLiteral("%1。\n\n文件：%2\n所在文件夹：%3")
                             .arg(count, file.fileName(), QDir::toNativeSeparators(folder)),
                         OpenFolderText))
        OpenFolder(folder);
    return true;
}

void PriceFeatures::copyLink(DBGridEh& grid, int row)
{
    const Dataset* rows = grid.dataset();
    if (!rows)
        return;
    // An empty "cplj", including for row -1, leaves the clipboard untouched and shows no status
    // text.
    const QString link = rowText(*rows, row, QStringLiteral("cplj"));
    if (link.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(link);
    m_window.ui.StatusBar1->showPassingText(0, QStringLiteral("已复制商品链接"));
}

void PriceFeatures::openSettings()
{
    AlertPreferences prefs = AlertPreferences::load();
    // The dialog starts from the saved alert preferences within AlertPreferences' bounds and is
    // deleted when closed.
    auto* dialog = new SettingsWindow(prefs.enabled, prefs.intervalMinutes, AlertPreferences::MinInterval,
                                      AlertPreferences::MaxInterval, &m_window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const PictureCacheLimit limit = PictureCacheLimit::load();
    dialog->setCacheLimit(limit.megabytes, PictureCacheLimit::MinMegabytes, PictureCacheLimit::MaxMegabytes);

    // The cache's size as last found, then as it is now; measured and cleared off the
    // window's thread.
    PictureCacheKeeper& keeper = m_window.pictureKeeper();
    // Shows the last known size at once; measurePictureCache below refreshes it through the
    // measured signal.
    dialog->showCacheSize(keeper.knownBytes());
    // With the dialog as context, these connections end when it is deleted, so a late result from
    // the keeper never reaches a destroyed dialog.
    connect(&keeper, &PictureCacheKeeper::measured, dialog,
            [dialog](qint64 bytes) { dialog->showCacheSize(bytes); });
    connect(&keeper, &PictureCacheKeeper::trimmed, dialog,
            [dialog](int, qint64 bytes) { dialog->showCacheSize(bytes); });
    connect(&keeper, &PictureCacheKeeper::cleared, dialog,
            [dialog](int, qint64 bytes) { dialog->showCleared(bytes); });
    connect(dialog, &SettingsWindow::clearCacheClicked, this, [this, dialog] {
        dialog->showClearing();
        m_window.clearPictureCache();
    });
    m_window.measurePictureCache();

    // limit is captured as it was when the dialog opened, so a trim runs only when the megabytes
    // changed.
    connect(dialog, &QDialog::accepted, this, [this, dialog, limit] {
        AlertPreferences chosen;
        chosen.enabled = dialog->alertsOn();
        chosen.intervalMinutes = dialog->intervalMinutes();
        chosen.save();
        // Reloads what was just saved, so the timers follow the new choice.
        applyPreferences();
        const PictureCacheLimit cache{dialog->cacheLimitMegabytes()};
        cache.save();
        if (cache.megabytes != limit.megabytes)
            m_window.trimPictureCache();
    });
    // open() shows the dialog window-modally and returns at once; everything else happens in the
    // connected handlers.
    dialog->open();
}

} // namespace kova
