/*
 * Builds and runs the main window. The constructor opens the database connection, gives each query
 * its statement, sets up the picture cache keeper, the controls, their handlers and the price
 * features, and then FormCreate applies the skin. The first show runs FormShow once, in order:
 * reopen the database, size the window, reset the state, show the start page, empty the results,
 * then read the version, account and affiliate ids from the settings record. wbwebb's navigations
 * pass through m_navigations, and each completed page is dispatched by its purpose. Closing the
 * window closes every other visible top-level window and quits.
 */
#include "app/Uzjm.h"

#include "app/PriceFeatures.h"
#include "favorites/FavoritesGridActions.h"
#include "favorites/Usc.h"
#include "service/Requests.h"
#include "store/Error.h"
#include "store/PictureCache.h"
#include "store/PlainText.h"
#include "store/SettingsRecord.h"
#include "ui/DBGridEh.h"
#include "ui/Messages.h"
#include "ui/ShownText.h"
#include "ui/Skin.h"
#include "ui/SkinFrame.h"
#include "ui/StatusBar.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

namespace kova {

// Set at the start of construction and cleared by the destructor only while it still points at
// that window.
Tfrmkova* frmkova = nullptr;

namespace {

// The result always ends with '/', so file names can be appended directly, as applySkin does.
QString programFolder()
{
    QString dir = QCoreApplication::applicationDirPath();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

} // namespace

// Every query is bound to ADOConnection1, which is constructed first because it is declared before
// them.
Tfrmkova::Tfrmkova(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), ADOConnection1(QStringLiteral("kvdb.dat")),
      ADOQuery1(ADOConnection1), ADOQuery2(ADOConnection1), ADOQuery3(ADOConnection1),
      ADOQuery4(ADOConnection1), qry1(ADOConnection1), qry2(ADOConnection1), qry3(ADOConnection1)
{
    // Set first, so code run during construction can already reach the window through frmkova.
    frmkova = this;
    installMessageBoxes();
    setObjectName(QStringLiteral("frmkova"));
    setWindowTitle(DesignCaption);

    // The connection is open from construction on; a failure ends the program.
    ADOConnection1.open();
    ADOQuery1.setSql(QStringLiteral("select * from word"));
    ADOQuery2.setSql(QStringLiteral("select * from cxnr order by jg"));
    ADOQuery3.setSql(QStringLiteral("select * from scnr order by scsj"));
    ADOQuery4.setSql(QStringLiteral("select * from cxnr order by jg"));
    qry1.setSql(QStringLiteral("select * from tpb"));
    qry2.setSql(QStringLiteral("select * from tpb"));
    qry3.setSql(QStringLiteral("select * from tpb"));

    IdHTTP = std::make_unique<HttpClient>();
    m_pictureKeeper = std::make_unique<PictureCacheKeeper>();
    // The keeper lists products from the database file's absolute path rather than through the
    // window's connection.
    m_pictureKeeper->setListedProducts(
        [path = QFileInfo(ADOConnection1.path()).absoluteFilePath()] { return ListedProducts(path); });
    // After the cache is cleared, the pictures of the listed rows are fetched again.
    connect(m_pictureKeeper.get(), &PictureCacheKeeper::cleared, this,
            [this] { Guarded([this] { refetchListedPictures(); }); });
    wbwebb.setTraced(true);

    // setupUi must come before the grid datasets and the wiring that use its controls.
    ui.setupUi(this);
    ui.DBGridEh1->setDataset(&ADOQuery2);
    ui.DBGridEh2->setDataset(&ADOQuery3);
    wireLayoutHandlers();
    wireSearchHandlers();
    wireResultHandlers();
    wireFavoriteHandlers();
    wirePreviewHandlers();
    // Made after the wiring because its constructor reaches into both grids and the connection.
    m_priceFeatures = std::make_unique<PriceFeatures>(*this);
    connect(&wbwebb, &PageLoader::DocumentComplete, this,
            [this] { Guarded([this] { wbwebbDocumentComplete(); }); });

    Guarded([this] { FormCreate(); });
}

Tfrmkova::~Tfrmkova()
{
    // The keeper goes first, as the header asks.
    m_pictureKeeper.reset();
    // Stop requests go to every fetcher before the first one is destroyed.
    for (auto& fetcher : m_fetchers)
        fetcher->requestStop();
    if (m_favoritesFetcher)
        m_favoritesFetcher->requestStop();
    m_fetchers.clear();
    m_favoritesFetcher.reset();
    m_previewDownload.reset();
    // Clears the global only when it still points at this window.
    if (frmkova == this)
        frmkova = nullptr;
}

void Tfrmkova::FormCreate()
{
    m_state.ListMode = ListMode::None;
    m_state.AppDir = programFolder();
    ui.suiToolBar1->setTransparent(true);
    // The skin's failure is reported; the tool bar is made transparent again either way.
    try {
        applySkin();
    } catch (...) {
        ui.suiToolBar1->setTransparent(true);
        // Rethrown after the tool bar is reset, so the caller still sees the failure.
        throw;
    }
    ui.suiToolBar1->setTransparent(true);
}

void Tfrmkova::applySkin()
{
    // AppDir ends with '/', so the file name is appended directly.
    const QString path = m_state.AppDir + QStringLiteral("kova.sui");
    QFile skin(path);
    if (!skin.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("无法读取皮肤文件 %1：%2").arg(path, skin.errorString()));
    ApplySkinStyleSheet(path, QString::fromUtf8(skin.readAll()));
}

void Tfrmkova::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show runs FormShow; later shows, such as after minimizing, pass straight
    // through.
    if (m_shown)
        return;
    m_shown = true;
    Guarded([this] { FormShow(); });
}

void Tfrmkova::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Guarded([this] { FormResize(); });
}

void Tfrmkova::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();
}

void Tfrmkova::FormShow()
{
    reopenDatabase();
    resize(1020, 700); // runs the resize step
    initialiseState();
    showStartPage();
    clearResults();
    // The settings record is read through qry2.
    SettingsRecord settings(qry2);
    settings.openOrCreate();
    m_state.VersionCode = settings.versionCode();
    showVersionCaption();

    // Each reader adds one message per damaged pair, and all of them are shown together in one
    // error after both have run.
    QStringList damage;
    readAccount(settings, damage);
    readAffiliateIds(settings, damage);
    if (!damage.isEmpty())
        ShowError(damage.join(QLatin1Char('\n')));
}

void Tfrmkova::reopenDatabase()
{
    // Datasets are closed before the connection closes and opened again after it reopens.
    for (Dataset* q : {&ADOQuery1, &ADOQuery2, &ADOQuery3, &ADOQuery4, &qry1, &qry2, &qry3})
        q->close();
    ADOConnection1.close();
    ADOConnection1.open();
    for (Dataset* q : {&ADOQuery1, &ADOQuery2, &ADOQuery3, &qry1, &qry2, &qry3})
        q->open();
}

void Tfrmkova::initialiseState()
{
    m_state.ListMode = ListMode::Results;
    // A default that the settings record's version replaces later in FormShow.
    m_state.VersionCode = QStringLiteral("10");
    m_state.TaobaoPid.clear();
    m_state.JdUnionId.clear();
    m_state.AccountReplyExpected = true;
    m_state.TempDir = GetTempDirectory();
    // A folder that cannot be had costs the pictures only: the start goes on.
    if (PictureCache(m_state.TempDir).prepareFolder())
        trimPictureCache();
}

void Tfrmkova::showStartPage()
{
    ui.pan01->setVisible(false);
    ui.pan02->setVisible(false);
    ui.pan03->setVisible(true);
    for (DBGridEh* grid : {ui.DBGridEh1, ui.DBGridEh2}) {
        grid->setFixedColor(GridFixedColor);
        grid->setTitleFontColor(GridTitleFontColor);
    }
    ui.StatusBar1->setPanelText(0, StartStatusText);
}

void Tfrmkova::clearResults()
{
    // Results never survive a restart.
    if (ADOQuery2.recordCount() > 0) {
        // qry1 is borrowed for the delete, then given back its picture-table statement below.
        qry1.setSql(QStringLiteral("delete from cxnr"));
        qry1.execute();
    }
    // ADOQuery2 is reopened so the result grid shows the emptied table.
    ADOQuery2.close();
    ADOQuery2.open();
    qry1.close();
    qry1.setSql(QStringLiteral("select * from tpb"));
    qry1.open();
}

void Tfrmkova::showVersionCaption()
{
    // Only a two-character code is shown, e.g. "10" gives V1.0; any other length keeps the design
    // caption.
    if (m_state.VersionCode.size() != 2)
        return;
    const QString caption = QStringLiteral(" Kova比价软件 V%1.%2 （Tavi版）")
                                .arg(m_state.VersionCode.at(0))
                                .arg(m_state.VersionCode.at(1));
    // The version comes from a page: shown as the text it is.
    setWindowTitle(PlainWindowTitle(caption));
    // The skinned title bar gets the caption with bidirectional control characters removed.
    ui.suiForm1->setCaption(StripBidiControls(caption));
}

namespace {

// Marks the account requests made again while none is stored.
const QString AccountRetryTag = QStringLiteral("retry");

// A pair of the settings record that does not decipher is cleared, so that it is fetched
// again, and the user is told why.
SettingsRecord::Pair readOrClearPair(SettingsRecord& settings, const QString& first, const QString& second,
                                     const QString& damagedText, QStringList& damage)
{
    // Only a Damaged pair is cleared and reported; any other state is returned as it is with no
    // message.
    SettingsRecord::Pair pair = settings.readPair(first, second);
    if (pair.state == SettingsRecord::Pair::State::Damaged) {
        settings.clearPair(first, second);
        damage.append(damagedText);
    }
    return pair;
}

} // namespace

void Tfrmkova::readAccount(SettingsRecord& settings, QStringList& damage)
{
    const auto account =
        readOrClearPair(settings, QStringLiteral("u"), QStringLiteral("p"),
                        QStringLiteral("设置记录中保存的用户帐号已损坏，已清除并将重新申请。"), damage);
    // Only an Ok pair is taken; otherwise the retry bookkeeping notes that no account is stored
    // and a first request goes out.
    if (account.state == SettingsRecord::Pair::State::Ok) {
        takeAccount({account.first, account.second});
        return;
    }
    m_accountRetry.missing();
    requestAccount(false);
}

void Tfrmkova::readAffiliateIds(SettingsRecord& settings, QStringList& damage)
{
    const auto affiliate =
        readOrClearPair(settings, QStringLiteral("a"), QStringLiteral("b"),
                        QStringLiteral("设置记录中保存的联盟编号已损坏，已清除并将重新获取。"), damage);
    if (affiliate.state == SettingsRecord::Pair::State::Ok) {
        m_state.TaobaoPid = affiliate.first;
        m_state.JdUnionId = affiliate.second;
        return;
    }
    // Without affiliate ids, an auxiliary window owned by this one loads the version page.
    auto* aux = new Tfrmsc(Tfrmsc::Purpose::VersionPage, this);
    aux->show();
    aux->Memo1.clear();
    aux->WebBrowser1.Navigate(Requests().versionPage(m_state.VersionCode));
}

void Tfrmkova::takeAccount(const Account& account)
{
    m_state.UserId = account.userId;
    m_state.UserPassword = account.password;
    // An empty user id leaves the retry bookkeeping as it is.
    if (!m_state.UserId.isEmpty())
        m_accountRetry.stored();
}

void Tfrmkova::requestAccount(bool retry)
{
    // Only a first request clears mmo1; a retry leaves it as it is.
    if (!retry)
        mmo1.clear();
    // The retry tag tells wbwebbDocumentComplete to read only the account from the reply.
    navigate(
        NavigationPurpose::AccountRequest, [] { return Requests().randomUser(); },
        retry ? AccountRetryTag : QString());
}

void Tfrmkova::accountRequestDone(bool searchWaited)
{
    if (!m_state.UserId.isEmpty())
        return;
    m_accountRetry.failed();
    // When a search waited behind the request, the notice is left for the end of that search.
    if (!searchWaited)
        showAccountRetryNotice();
}

void Tfrmkova::showAccountRetryNotice()
{
    // A passing notice: the search's count comes back after it.
    ui.StatusBar1->showPassingText(0, AccountRetryText);
}

void Tfrmkova::navigate(NavigationPurpose purpose, std::function<QString()> address, QString tag)
{
    // A navigation comes back only when wbwebb can load it now; otherwise it waits in the queue
    // for startNext.
    if (const auto now = m_navigations.request({purpose, std::move(address), std::move(tag)}))
        wbwebb.Navigate(now->url);
}

void Tfrmkova::startNext()
{
    if (const auto next = m_navigations.next())
        wbwebb.Navigate(next->url);
}

void Tfrmkova::wbwebbDocumentComplete()
{
    const NavigationQueue::Navigation done = m_navigations.complete();
    // The failure state is taken before the page text is copied into mmo1.
    const bool failed = wbwebb.lastLoadFailed();
    wbwebb.readDocumentInto(mmo1);
    if (done.purpose == NavigationPurpose::AccountRequest) {
        // A search waiting behind the account request goes out with the account it brings,
        // or without one when the request failed.
        auto sendNext = qScopeGuard([this] { startNext(); });
        // Scope guards run in reverse order on return: accountRequestDone first, with searchWaited
        // captured before the reply was read, then startNext.
        auto told = qScopeGuard([this, searchWaited = m_navigations.waiting(NavigationPurpose::Search)] {
            accountRequestDone(searchWaited);
        });
        if (done.tag == AccountRetryTag) {
            // Asked for while the window works: only the account is taken from it, so a
            // search being read, the progress panel and the status bar are left alone.
            SettingsRecord settings(qry2);
            if (const auto account = ReadAccountReply(mmo1, settings))
                takeAccount(*account);
        } else {
            // A first request's reply is read through the result-page reader with its account flag
            // set.
            readResultPage(true);
        }
        return;
    }
    // The next request does not wait for the reading (nor for a message box it shows).
    startNext();
    switch (done.purpose) {
    case NavigationPurpose::Search:
        readResultPage(false);
        break;
    case NavigationPurpose::DeleteFavorite:
        // A failed load of a delete request is reported instead of its reply being read.
        if (!failed)
            wbwebbFavoriteDeleteComplete(done.tag);
        else
            ShowInfo(DeleteNotDeliveredText);
        break;
    case NavigationPurpose::AccountRequest:
    case NavigationPurpose::None:
        break;
    }
}

void Tfrmkova::FormClose()
{
    // Closing the main window ends the program with every other window.
    const auto windows = QApplication::topLevelWidgets();
    // Every other visible top-level window is closed before the program quits.
    for (QWidget* w : windows) {
        if (w != this && w->isVisible())
            w->close();
    }
    QCoreApplication::quit();
}

void Tfrmkova::btn10Click()
{
    // close() goes through closeEvent, so FormClose runs.
    close();
}

} // namespace kova
