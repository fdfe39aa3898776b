// The price history, verdicts, chart, export and desktop alerts in the real main window,
// against the stand-in server on loopback; the alerts go to a small fake notification
// service on a private session bus (dbus-daemon started by the test).
#include "app/PriceFeatures.h"
#include "favorites/DesktopNotifier.h"
#include "favorites/PriceDrops.h"
#include "server/Catalogue.h"
#include "server/HostileTexts.h"
#include "service/HttpClient.h"
#include "store/AlertPreferences.h"
#include "store/Money.h"
#include "store/PriceVerdict.h"
#include "tests/support/WindowFixture.h"
#include "ui/DBGridEh.h"
#include "ui/PriceChartWindow.h"
#include "ui/SettingsWindow.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QSettings>
#include <QWindow>

#include <csignal>
#include <sys/resource.h>

namespace kova {
namespace {

using standin::Catalogue;
using test::waitUntil;

// The desktop's notification service as far as Kova uses it. Its capabilities name no
// body markup unless told; `capabilitiesFail` makes GetCapabilities an error.
class FakeNotifications : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // One Notify call as the tests compare it: the application name, replaced id, icon, hints and
    // timeout the caller sends are not kept.
    struct Call {
        QString summary;
        QString body;
        QStringList actions;
    };
    // Every Notify in the order it arrived; tests wait on its size growing to know that a notice
    // reached the service.
    std::vector<Call> calls;
    // Id handed out by the latest Notify; it starts at 0, so the first notice gets 1, and tests
    // emit ActionInvoked with it to act on the newest notice.
    uint lastId = 0;
    // Without "body-markup" in this list the client is told the service shows bodies as plain
    // text; a test appends it to make the service read markup.
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};
    bool capabilitiesFail = false;
    // Counts every query, failed ones included, so a test can tell whether the client kept an
    // answer or asked again.
    int capabilityCalls = 0;

public slots:
    // The count goes up before the failure check, so a query answered with an error still counts;
    // with capabilitiesFail the error reply goes out through QDBusContext and the caller gets that
    // error instead of the list.
    QStringList GetCapabilities()
    {
        ++capabilityCalls;
        if (capabilitiesFail)
            sendErrorReply(QDBusError::NotSupported, QStringLiteral("no capabilities today"));
        return capabilities;
    }
    // The parameters follow the notification service's Notify call in order: application name,
    // replaced id, icon, summary, body, actions, hints, timeout; only summary, body and actions
    // are recorded.
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap&, int)
    {
        calls.push_back({summary, body, actions});
        return ++lastId;
    }

signals:
    // Reaches the client only where the object is registered with ExportAllSignals, as
    // PriceAlertTest does; emitting it from a test plays a click on a notice.
    void ActionInvoked(uint id, const QString& action);
};

// A session bus of the test's own.
class PrivateBus {
public:
    // dbus-daemon prints its address as its first line; if it does not start or print within 5 s
    // each, m_address stays empty, which the fixtures assert on before using the bus.
    PrivateBus()
    {
        m_daemon.start(
            QStringLiteral("dbus-daemon"),
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (m_daemon.waitForStarted(5000) && m_daemon.waitForReadyRead(5000))
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    // Named connections are dropped first: QDBusConnection::connectToBus returns an existing
    // connection for a name already in use, so a later test reusing a name such as
    // "notifier-service" would otherwise get a connection to this dead daemon.
    ~PrivateBus()
    {
        for (const QString& name : m_names)
            QDBusConnection::disconnectFromBus(name);
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
    const QString& address() const { return m_address; }
    // Each distinct name makes its own connection and so its own peer on the bus, which lets the
    // service and the client under test talk to each other; the name is kept so the destructor can
    // drop it.
    QDBusConnection connect(const QString& name)
    {
        m_names << name;
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    // The daemon child process, killed and waited for in the destructor.
    QProcess m_daemon;
    QString m_address;
    QStringList m_names;
};

// Window tests with preferences redirected; the helpers reach the grid of search results, the
// favourites grid and the history table.
class PriceFeaturesTest : public test::WindowFixture {
protected:
    // Done in SetUp, before any test calls start(), so whatever the window reads from QSettings at
    // start comes from the test's folder.
    void SetUp() override
    {
        WindowFixture::SetUp();
        // Preferences go to the test's folder, never to the user's.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           db.folder() + QStringLiteral("/config"));
    }

    PriceFeatures& features() { return *window->priceFeatures(); }
    DBGridEh& results() { return *window->ui.DBGridEh1; }
    DBGridEh& favorites() { return *window->ui.DBGridEh2; }

    // Joins one offer's history as "low/high/last/seen"; e.g. prices 2500 then 1990 on one day
    // read "1990/2500/1990/2" as the tests below expect.
    QString historyRow(const QString& cph) const
    {
        return db.scalar(
            QStringLiteral("select low || '/' || high || '/' || last || '/' || seen from price_history "
                           "where cph = '%1'")
                .arg(cph));
    }
    // Uses an HttpClient of its own rather than the window, so the window's lists and view do not
    // change; the keyword is listed first and then each number is added, the same numbers
    // Catalogue::offer takes for that keyword.
    void addFavorites(const QString& keyword, const std::vector<int>& rows)
    {
        HttpClient http;
        const Requests requests;
        const QString u = window->state().UserId;
        const QString p = window->state().UserPassword;
        http.get(requests.listAll(keyword, u, p));
        for (int row : rows)
            http.get(requests.addFavorite(u, p, QString::number(row)));
    }
    // Matches the item's text exactly; on no match it records a non-fatal failure and returns
    // nullptr, so callers that go on should check it first.
    QAction* action(QMenu* menu, const QString& text)
    {
        for (QAction* a : menu->actions()) {
            if (a->text() == text)
                return a;
        }
        ADD_FAILURE() << "no menu item " << text.toStdString();
        return nullptr;
    }
    // Waits until a price-drop check has asked the service and been read.
    void waitForCheck(int checksBefore)
    {
        // A request carrying "d=down" shows the check was sent, but its answer may still be
        // loading; both conditions together mean the check has been read.
        ASSERT_TRUE(waitUntil(
            [&] {
                return requestsWith(QStringLiteral("d=down")) > checksBefore &&
                       !features().dropLoader().isLoading();
            },
            10000));
    }
};

// The price as the integer PriceInFen gives, in text, the form historyRow joins; the price must
// parse, as the optional is dereferenced unchecked.
QString fen(const QString& price)
{
    return QString::number(*PriceInFen(price));
}

// The records of an exported file: UTF-8 after a byte-order mark, CRLF between records,
// fields quoted as RFC 4180 says.
QList<QStringList> csvRecords(const QString& path)
{
    QFile file(path);
    // An unreadable file gives no records, so a caller's count assertion fails instead of reading
    // further.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // The three bytes are skipped whether or not the check above passed.
    const QString text = QString::fromUtf8(bytes.mid(3));
    QList<QStringList> records;
    // A record starts with one empty field; characters append to its last field and each unquoted
    // comma opens the next.
    QStringList record{QString()};
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A doubled quote inside quotes is one literal quote: "a""b" gives a"b, with the second
        // quote skipped.
        if (quoted && c == u'"' && text.mid(i + 1, 1) == u"\"") {
            record.last() += c;
            ++i;
        } else if (c == u'"') {
            quoted = !quoted;
        } else if (!quoted && c == u',') {
            record.append(QString());
        } else if (!quoted && text.mid(i, 2) == u"\r\n") {
            records.append(std::exchange(record, {QString()}));
            ++i;
        } else {
            record.last() += c;
        }
    }
    // After the final CRLF the record must still be the untouched single empty field; any trailing
    // text is an unfinished record, which is not returned.
    EXPECT_EQ(record, QStringList{QString()}) << "the file ends with a line break";
    return records;
}

// The twelve columns expected as the first record of a result export; the loop below checks
// cells[0] to cells[11] in this order.
const QStringList ResultExportHeader = {
    QStringLiteral("商品名称"), QStringLiteral("优惠"),     QStringLiteral("价格"),
    QStringLiteral("价格(元)"), QStringLiteral("人气"),     QStringLiteral("商家"),
    QStringLiteral("正品"),     QStringLiteral("推荐等级"), QStringLiteral("已收藏"),
    QStringLiteral("获取日期"), QStringLiteral("商品地址"), QStringLiteral("图片地址")};

TEST_F(PriceFeaturesTest, TwoSearchesOnOneDayKeepLowHighLastAndSightings)
{
    start();
    search(QStringLiteral("test5"));
    // Day 1 of the server's prices, so the second search of the same day sees different prices for
    // the same offers.
    server.setPriceDay(1);
    search(QStringLiteral("test5"));
    // Writes what the history holds back, so the table can be read below.
    window->priceHistory()->flush();

    const QList<standin::Offer> offers = Catalogue::offers(QStringLiteral("test5"));
    ASSERT_EQ(offers.size(), 5);
    ASSERT_EQ(db.count(QStringLiteral("price_history")), 5);
    for (const standin::Offer& o : offers) {
        const QString first = o.price;
        // The price the second search saw; the expected row keeps the lower and higher of the two,
        // the second as last, and 2 sightings.
        const QString second = Catalogue::priceOnDay(o.price, o.cph, 1);
        const qint64 a = *PriceInFen(first);
        const qint64 b = *PriceInFen(second);
        EXPECT_EQ(historyRow(o.cph),
                  QStringLiteral("%1/%2/%3/2").arg(std::min(a, b)).arg(std::max(a, b)).arg(b))
            << o.cph.toStdString();
    }

    // The price cell's tool tip judges the price against that history.
    const int price = results().columnOfField(QStringLiteral("jg"));
    // With one day recorded the verdict is too few days, followed by the lowest price and the day
    // count; a non-price column has no tip.
    const QString tip = features().toolTip(results(), 0, price);
    EXPECT_TRUE(tip.startsWith(QStringLiteral("记录不足\n历史最低 ￥"))) << tip.toStdString();
    EXPECT_TRUE(tip.endsWith(QStringLiteral(" · 共记录 1 天"))) << tip.toStdString();
    EXPECT_TRUE(features().toolTip(results(), 0, results().columnOfField(QStringLiteral("cpmc"))).isEmpty());
}

TEST_F(PriceFeaturesTest, AnOlderFileGetsTheHistoryAtStart)
{
    // Without both tables the file looks like one from before the price history; start must add
    // them without any message.
    db.exec(QStringLiteral("drop table price_history"));
    db.exec(QStringLiteral("drop table price_alert"));
    start();
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(window->priceHistory()->isOn());
    search(QStringLiteral("test3"));
    window->priceHistory()->flush();
    EXPECT_EQ(db.count(QStringLiteral("price_history")), 3);
    EXPECT_EQ(db.count(QStringLiteral("price_alert")), 0);
}

TEST_F(PriceFeaturesTest, AFileThatCannotTakeTheHistoryIsReportedOnceAndKovaGoesOn)
{
    // An index holds the table's name: the upgrade at start cannot make the table.
    db.exec(QStringLiteral("drop table price_history"));
    // An index named price_history on table word takes the name, so creating the table fails.
    db.exec(QStringLiteral("create index price_history on word (word)"));
    start();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, Message::Kind::Error);
    EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("价格记录无法保存：")))
        << messages[0].text.toStdString();
    // The history is switched off, yet the search below still lists its three rows and raises no
    // second message.
    EXPECT_FALSE(window->priceHistory()->isOn());
    search(QStringLiteral("test3"));
    window->priceHistory()->flush();
    EXPECT_EQ(window->ADOQuery2.recordCount(), 3);
    EXPECT_EQ(messages.size(), 1u) << "reported once";
    // With the history off the price cell gets no verdict tip.
    EXPECT_TRUE(features().toolTip(results(), 0, results().columnOfField(QStringLiteral("jg"))).isEmpty());
}

TEST_F(PriceFeaturesTest, AFailedLoadAddsNothing)
{
    start();
    // All three hosts point at a closed port, so the search loads nothing and no price is
    // recorded.
    hosts.pointAt(test::ClosedHost, test::ClosedHost, test::ClosedHost);
    search(QStringLiteral("test5"));
    window->priceHistory()->flush();
    EXPECT_EQ(db.count(QStringLiteral("price_history")), 0);
}

TEST_F(PriceFeaturesTest, AFavoritesListAddsTheCurrentPrices)
{
    start();
    addFavorites(QStringLiteral("test3"), {1, 3});
    // The drop comes before the favourites list loads, so each listed price is the one after one
    // drop and low, high and last are all that price with one sighting.
    server.dropPricesNow();
    window->btn2Click();
    ASSERT_TRUE(waitUntil([this] { return window->ADOQuery3.recordCount() == 2; }, 10000));
    window->priceHistory()->flush();
    for (const int bh : {1, 3}) {
        const standin::Offer o = *Catalogue::offer(QStringLiteral("test3"), bh);
        const QString now = fen(Catalogue::currentPrice(o.price, o.cph, 1));
        EXPECT_EQ(historyRow(o.cph), QStringLiteral("%1/%1/%1/1").arg(now)) << bh;
    }
    EXPECT_EQ(db.count(QStringLiteral("price_history")), 2);
}

TEST_F(PriceFeaturesTest, MenuCopiesTheLinkShowsTheChartAndExportsTheRowsAsListed)
{
    start();
    addFavorites(QStringLiteral("test6"), {2});
    search(QStringLiteral("test6"));
    // Sorted by price, highest first: the export follows the grid.
    window->DBGridEh1TitleBtnClick(results().columnOfField(QStringLiteral("jg")));

    // The item acts on the row the menu was opened on: row 1's link goes to the clipboard.
    QAction* copy = action(features().gridMenu(results(), 1), QStringLiteral("复制商品链接"));
    ASSERT_NE(copy, nullptr);
    copy->trigger();
    const Dataset& rows = window->ADOQuery2;
    const int link = indexOfField(rows.fieldNames(), QStringLiteral("cplj"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), rows.fieldAt(1, link).toString());

    QAction* chart = action(features().gridMenu(results(), 0), QStringLiteral("价格走势…"));
    ASSERT_NE(chart, nullptr);
    chart->trigger();
    const auto charts = window->findChildren<PriceChartWindow*>();
    ASSERT_EQ(charts.size(), 1);
    // One search so far, so one day and a too-few-days verdict.
    EXPECT_EQ(charts[0]->days().size(), 1u);
    EXPECT_TRUE(charts[0]->verdict().startsWith(QStringLiteral("记录不足")))
        << charts[0]->verdict().toStdString();
    // Row -1 is a menu opened off any row, where the chart item is disabled.
    EXPECT_FALSE(action(features().gridMenu(results(), -1), QStringLiteral("价格走势…"))->isEnabled());

    const QString path = db.folder() + QStringLiteral("/exports/out.csv");
    ASSERT_TRUE(QDir().mkpath(db.folder() + QStringLiteral("/exports")));
    QString suggested;
    // Replaces the file dialog: the comma expression records the suggested path and returns the
    // fixed one.
    features().setSavePathChooser([&](const QString& s) { return suggested = s, path; });
    messages.clear();
    action(features().gridMenu(results(), 0), QStringLiteral("导出为 CSV…"))->trigger();
    // The suggested name joins the keyword and today's date as yyyyMMdd.
    EXPECT_TRUE(suggested.endsWith(QStringLiteral("/Kova-test6-") +
                                   QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) +
                                   QStringLiteral(".csv")))
        << suggested.toStdString();
    const QList<QStringList> records = csvRecords(path);
    // The header plus one record for each of the six rows of test6.
    ASSERT_EQ(records.size(), 7);
    EXPECT_EQ(records[0], ResultExportHeader);
    const auto text = [&](int row, const char* field) {
        return rows.fieldAt(row, indexOfField(rows.fieldNames(), QLatin1String(field))).toString();
    };
    // Starting at PriceFenLimit lets the first row pass; each later catalogue price must be no
    // higher than the one before.
    qint64 previous = PriceFenLimit;
    int starred = 0;
    for (int r = 0; r < 6; ++r) {
        SCOPED_TRACE(r);
        const QStringList& cells = records[r + 1];
        ASSERT_EQ(cells.size(), ResultExportHeader.size());
        // The offer as the catalogue has it, and the cells as the grid shows them.
        const int bh = text(r, "bh").toInt();
        const standin::Offer o = *Catalogue::offer(QStringLiteral("test6"), bh);
        EXPECT_EQ(cells[0], o.name);
        EXPECT_EQ(cells[1], o.promotion);
        EXPECT_EQ(cells[2], results().drawnText(r, results().columnOfField(QStringLiteral("jg"))));
        EXPECT_TRUE(cells[2].startsWith(QStringLiteral("￥")));
        EXPECT_EQ(cells[3], QString::number(o.price.toDouble(), 'f', 2));
        EXPECT_EQ(cells[4], results().drawnText(r, results().columnOfField(QStringLiteral("rc"))));
        EXPECT_TRUE(cells[4].contains(o.popularity));
        EXPECT_EQ(cells[5], o.merchant);
        EXPECT_EQ(cells[6], text(r, "zpbz"));
        EXPECT_EQ(cells[7], text(r, "pjjb"));
        // Only bh 2 was added as a favourite, so only its row is marked, and starred must end at
        // one.
        EXPECT_EQ(cells[8], bh == 2 ? QStringLiteral("是") : QStringLiteral("否"));
        starred += cells[8] == QStringLiteral("是") ? 1 : 0;
        EXPECT_EQ(cells[9], QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        EXPECT_EQ(cells[10], text(r, "cplj"));
        EXPECT_TRUE(cells[10].startsWith(QStringLiteral("http://")));
        EXPECT_EQ(cells[11], text(r, "xtp"));
        EXPECT_LE(*PriceInFen(o.price), previous) << "in the grid's order";
        previous = *PriceInFen(o.price);
    }
    EXPECT_EQ(starred, 1);

    // The message names the folder and offers to open it, which opens that folder.
    const QString folder = QDir::toNativeSeparators(db.folder() + QStringLiteral("/exports"));
    // The message also answers with the action, which appends the exports folder to opened.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, Message::Kind::Info);
    EXPECT_EQ(messages[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(messages[0].action, QStringLiteral("打开所在文件夹"));
    EXPECT_EQ(messages[0].text, QStringLiteral("已导出 6 条记录。\n\n文件：out.csv\n所在文件夹：") + folder);
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.back(), QUrl::fromLocalFile(db.folder() + QStringLiteral("/exports")));
    EXPECT_EQ(window->ui.StatusBar1->panelText(0), QStringLiteral("已导出 6 条记录"));
    // Closed with OK, it opens nothing.
    answer = false;
    // With answer false the second export's message opens nothing, so opened keeps its size.
    const size_t openedBefore = opened.size();
    action(features().gridMenu(results(), 0), QStringLiteral("导出为 CSV…"))->trigger();
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_EQ(opened.size(), openedBefore);

    // A file that cannot be written is reported and nothing else changes.
    features().setSavePathChooser(
        [&](const QString&) { return db.folder() + QStringLiteral("/no/such/folder/x.csv"); });
    messages.clear();
    // The favourites grid, opened off any row, exports too; the path's folder does not exist, so
    // only the error message is expected.
    action(features().gridMenu(favorites(), -1), QStringLiteral("导出为 CSV…"))->trigger();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("无法导出到 "))) << messages[0].text.toStdString();
}

// A price the grid draws as "价格未知" gets no verdict, and a name from a page is the chart's
// title as it is: one line, in its own order, markup as text.
TEST_F(PriceFeaturesTest, JunkPricesGetNoVerdictAndTheChartTitleIsTheNameAsText)
{
    start();
    search(QStringLiteral("test3"));
    window->priceHistory()->flush();
    const int price = results().columnOfField(QStringLiteral("jg"));
    ASSERT_FALSE(features().toolTip(results(), 0, price).isEmpty());
    // Every row gets price -5 and a name with markup, char(8238) and char(10) in it.
    db.exec(QStringLiteral(
        "update cxnr set jg = '-5', cpmc = '<b>粗</b>' || char(8238) || 'gpj.exe' || char(10) || "
        "'[*]'"));
    // Reopened so the grid reads the updated rows.
    window->ADOQuery2.open();
    EXPECT_TRUE(features().toolTip(results(), 0, price).isEmpty());
    PriceChartWindow* chart = features().showChart(results(), 0);
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->verdict(), VerdictText(Verdict::TooFewDays));
    ASSERT_NE(chart->windowHandle(), nullptr);
    // The expected title keeps the markup as text, drops char(8238) and shows char(10) as a space.
    EXPECT_EQ(chart->windowHandle()->title(), QStringLiteral("价格走势 - <b>粗</b>gpj.exe [*]"));
    chart->close();
}

// A name the page escapes ("AT&T <5>" comes as "AT&amp;T &lt;5&gt;") is stored as the page gave
// it; the chart and the export give the text it stands for, and a name that is itself
// written with "&lt;" keeps it: the references are resolved once.
TEST_F(PriceFeaturesTest, ANameWithCharacterReferencesIsChartedAndExportedAsItsText)
{
    start();
    search(QStringLiteral("hostile16"));
    // A name written literally with "&lt;i&gt;", whose references must survive the one resolving
    // pass.
    const QString literal = standin::hostileNames().at(4);
    ASSERT_TRUE(literal.contains(QStringLiteral("&lt;i&gt;")));
    const Dataset& rows = window->ADOQuery2;
    const int name = indexOfField(rows.fieldNames(), QStringLiteral("cpmc"));
    int att = -1;
    bool literalStored = false;
    for (int r = 0; r < rows.recordCount(); ++r) {
        const QString stored = rows.fieldAt(r, name).toString();
        // att keeps the last row whose stored name is still escaped as the page gave it.
        att = stored == QStringLiteral("AT&amp;T &lt;5&gt;") ? r : att;
        literalStored =
            literalStored || stored == QStringLiteral("&lt;b&gt;加粗&lt;/b&gt; &amp;lt;i&amp;gt;实体"
                                                      "&amp;lt;/i&amp;gt; &amp;amp;amp; 商品");
    }
    ASSERT_GE(att, 0) << "stored as the page gave it";
    EXPECT_TRUE(literalStored);

    PriceChartWindow* chart = features().showChart(results(), att);
    ASSERT_NE(chart, nullptr);
    ASSERT_NE(chart->windowHandle(), nullptr);
    // The stored name's references are resolved for the title.
    EXPECT_EQ(chart->windowHandle()->title(), QStringLiteral("价格走势 - AT&T <5>"));
    chart->close();

    const QString path = db.folder() + QStringLiteral("/hostile.csv");
    features().setSavePathChooser([&](const QString&) { return path; });
    action(features().gridMenu(results(), 0), QStringLiteral("导出为 CSV…"))->trigger();
    const QList<QStringList> records = csvRecords(path);
    // Header plus one record per listed row.
    ASSERT_EQ(records.size(), rows.recordCount() + 1);
    QStringList names;
    for (qsizetype i = 1; i < records.size(); ++i)
        names << records[i].value(0);
    EXPECT_EQ(names.count(QStringLiteral("AT&T <5>")), 1) << names.join(u'|').toStdString();
    EXPECT_EQ(names.count(literal), 1);
    // Only the name that is written with "&amp;" shows one.
    EXPECT_EQ(names.filter(QStringLiteral("&amp;")), QStringList{literal});
    EXPECT_EQ(records[att + 1].value(0), QStringLiteral("AT&T <5>"));
}

// While it lives, this process may write only `bytes` into any file, as a full disk
// would allow. The limit is the process's own rather than a child's: a child of the window
// would inherit its threads' locks. It is held only while the export writes its one file.
class FileSizeLimit {
public:
    // Saves the current limit, ignores SIGXFSZ so exceeding the limit fails the write rather than
    // ending the process, and lowers only the soft limit; the hard limit stays, so the destructor
    // can raise it back.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_before);
        m_handler = std::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead
        const rlimit small{bytes, m_before.rlim_max};
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    // The old limit comes back before the old handler, so no write can raise SIGXFSZ under the
    // default handler.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_handler);
    }
    // A copy would restore the limit and handler a second time.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_before{};
    // Whatever handler was in place before, from std::signal.
    void (*m_handler)(int) = SIG_DFL;
};

TEST_F(PriceFeaturesTest, AnExportOntoAFullDiskKeepsTheOldFileAndSaysSo)
{
    start();
    search(QStringLiteral("test6"));
    ASSERT_TRUE(fetchersDone());
    const QString folder = db.folder() + QStringLiteral("/exports");
    const QString path = folder + QStringLiteral("/out.csv");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The old file starts with U+FEFF so its bytes match what an export writes.
    const QByteArray old = QStringLiteral("\uFEFF旧的导出,1\r\n").toUtf8();
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    features().setSavePathChooser([&](const QString&) { return path; });
    const QString status = window->ui.StatusBar1->panelText(0);
    messages.clear();
    QAction* exportAction = action(features().gridMenu(results(), 0), QStringLiteral("导出为 CSV…"));
    ASSERT_NE(exportAction, nullptr);
    {
        // Held only around the trigger; reading the file back and the second export run without
        // it.
        const FileSizeLimit full(512); // the six rows need more than twice that
        exportAction->trigger();
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, Message::Kind::Error);
    EXPECT_TRUE(messages[0].text.startsWith(
        QStringLiteral("无法导出到 %1：磁盘空间不足，文件未能写完").arg(QDir::toNativeSeparators(path))))
        << messages[0].text.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), old);
    file.close();
    // Hidden files included, the folder holds only out.csv after the failed export.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("out.csv")});
    EXPECT_EQ(window->ui.StatusBar1->panelText(0), status) << "no success is reported";

    // With room on the disk the same export goes through.
    action(features().gridMenu(results(), 0), QStringLiteral("导出为 CSV…"))->trigger();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].kind, Message::Kind::Info);
    // Over twice the 512 bytes the failed attempt was allowed.
    EXPECT_GT(QFileInfo(path).size(), 1024);
    EXPECT_EQ(window->ui.StatusBar1->panelText(0), QStringLiteral("已导出 6 条记录"));
}

TEST_F(PriceFeaturesTest, SettingsTurnTheChecksOffAndOn)
{
    start();
    ASSERT_TRUE(waitUntil([this] { return features().checksRunning(); }, 10000));
    // Before any change the checks run once an hour.
    EXPECT_EQ(features().checkIntervalMs(), 60 * 60 * 1000);
    action(features().gridMenu(favorites(), -1), QStringLiteral("设置…"))->trigger();
    auto* dialog = window->findChild<SettingsWindow*>();
    ASSERT_NE(dialog, nullptr);
    // Unchecking and accepting saves enabled as false and stops the running checks at once.
    dialog->alertsBox()->setChecked(false);
    dialog->accept();
    EXPECT_FALSE(AlertPreferences::load().enabled);
    EXPECT_FALSE(features().checksRunning());

    // Only the interval is set, so the checks resuming below rely on a default-made
    // AlertPreferences being enabled.
    AlertPreferences on;
    on.intervalMinutes = 15;
    on.save();
    features().applyPreferences();
    ASSERT_TRUE(waitUntil([this] { return features().checksRunning(); }, 10000));
    EXPECT_EQ(features().checkIntervalMs(), 15 * 60 * 1000);
}

class PriceAlertTest : public PriceFeaturesTest {
protected:
    // The object is exported with its signals, so ActionInvoked reaches the window, and the object
    // is registered before the service name is taken.
    void SetUp() override
    {
        PriceFeaturesTest::SetUp();
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
        service = bus.connect(QStringLiteral("fake-notifications"));
        ASSERT_TRUE(
            service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake,
                                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.Notifications")));
    }
    // Starts the window with its alerts on the private bus, after its own first check.
    void startOnBus(const QString& name)
    {
        // A cleared log lets waitForCheck(0) count only this window's first check, which runs at
        // start before the bus is switched, so its notices never reach this service.
        server.clearLog();
        start();
        waitForCheck(0);
        features().setNotificationBus(bus.connect(name));
    }
    // One expected body line: the offer's name, its price after dropsBefore drops, an arrow, and
    // its price after drops drops.
    QString line(const QString& keyword, int bh, int drops, int dropsBefore)
    {
        const standin::Offer o = *Catalogue::offer(keyword, bh);
        return o.name + QStringLiteral(" ￥") +
               YuanText(*PriceInFen(Catalogue::currentPrice(o.price, o.cph, dropsBefore))) +
               QStringLiteral(" → ￥") +
               YuanText(*PriceInFen(Catalogue::currentPrice(o.price, o.cph, drops)));
    }

    // Declared before service and fake, so the bus and its daemon outlive both.
    PrivateBus bus;
    // Made with an empty name and replaced in SetUp.
    QDBusConnection service{QString()};
    FakeNotifications fake;
};

TEST_F(PriceAlertTest, ADropIsAnnouncedOnceAcrossARestartAndAgainAfterAFurtherDrop)
{
    startOnBus(QStringLiteral("kova-1"));
    addFavorites(QStringLiteral("test5"), {1, 2, 3, 4});
    server.dropPricesNow();
    int checks = requestsWith(QStringLiteral("d=down"));
    features().checkPriceDrops();
    ASSERT_TRUE(waitUntil([&] { return fake.calls.size() == 1; }, 10000));
    EXPECT_EQ(fake.calls[0].summary, QStringLiteral("商品降价通知"));
    // The expected body names all 4 drops but lists only offers 1 to 3.
    EXPECT_EQ(fake.calls[0].body, QStringLiteral("4 件收藏商品降价\n") +
                                      line(QStringLiteral("test5"), 1, 1, 0) + QLatin1Char('\n') +
                                      line(QStringLiteral("test5"), 2, 1, 0) + QLatin1Char('\n') +
                                      line(QStringLiteral("test5"), 3, 1, 0));
    EXPECT_TRUE(fake.calls[0].actions.contains(QStringLiteral("default")));
    // The check has its own loader: the stored list and the view stay as they were.
    EXPECT_EQ(db.count(QStringLiteral("scnr")), 0);
    EXPECT_NE(window->state().ListMode, ListMode::PriceDrops);

    // Activating it shows the price-drop view.
    emit fake.ActionInvoked(fake.lastId, QStringLiteral("default"));
    ASSERT_TRUE(waitUntil([this] { return window->state().ListMode == ListMode::PriceDrops; }, 10000));
    EXPECT_FALSE(window->ui.btn3->isEnabled());

    // The same drops are not announced again, neither now nor after a restart.
    checks = requestsWith(QStringLiteral("d=down"));
    features().checkPriceDrops();
    waitForCheck(checks);
    // A second window on a new connection name; kova-1 is still held by this bus until it is torn
    // down.
    window.reset();
    startOnBus(QStringLiteral("kova-2"));
    checks = requestsWith(QStringLiteral("d=down"));
    features().checkPriceDrops();
    waitForCheck(checks);
    // Only a wait: a check that found new drops would have sent its notice within this time.
    test::settle(200); // a notification would be on its way by now
    EXPECT_EQ(fake.calls.size(), 1u);

    // A further drop is announced from the price announced last.
    server.dropPricesNow();
    features().checkPriceDrops();
    ASSERT_TRUE(waitUntil([&] { return fake.calls.size() == 2; }, 10000));
    // The further drop is reported from the price after one drop to the price after two.
    EXPECT_TRUE(fake.calls[1].body.startsWith(QStringLiteral("4 件收藏商品降价\n") +
                                              line(QStringLiteral("test5"), 1, 2, 1)))
        << fake.calls[1].body.toStdString();
}

TEST_F(PriceAlertTest, ANameWithCharacterReferencesIsAnnouncedAsItsText)
{
    startOnBus(QStringLiteral("kova-4"));
    addFavorites(QStringLiteral("hostile16"), {16});
    ASSERT_EQ(Catalogue::offer(QStringLiteral("hostile16"), 16)->name, QStringLiteral("AT&T <5>"));
    server.dropPricesNow();
    features().checkPriceDrops();
    ASSERT_TRUE(waitUntil([&] { return fake.calls.size() == 1; }, 10000));
    // The body gives the name as its text, not with references.
    EXPECT_EQ(fake.calls[0].body,
              QStringLiteral("1 件收藏商品降价\n") + line(QStringLiteral("hostile16"), 16, 1, 0));
    EXPECT_TRUE(fake.calls[0].body.contains(QStringLiteral("\nAT&T <5> ￥")))
        << fake.calls[0].body.toStdString();
}

TEST_F(PriceAlertTest, WithoutANotificationServiceTheStatusBarTells)
{
    startOnBus(QStringLiteral("kova-3"));
    // With the service name gone the notice cannot be delivered, and the count goes to the status
    // bar instead.
    ASSERT_TRUE(service.unregisterService(QStringLiteral("org.freedesktop.Notifications")));
    addFavorites(QStringLiteral("test3"), {1, 2});
    server.dropPricesNow();
    messages.clear();
    window->ui.StatusBar1->setPanelText(0, QStringLiteral("本次搜索结果有: 3 条记录"));
    int announced = -1;
    bool onDesktop = true;
    // The features object is the context, so the lambda is disconnected when it is destroyed.
    QObject::connect(&features(), &PriceFeatures::priceDropsAnnounced, &features(), [&](int n, bool desktop) {
        announced = n;
        onDesktop = desktop;
    });
    features().checkPriceDrops();
    ASSERT_TRUE(waitUntil([&] { return announced >= 0; }, 10000));
    EXPECT_EQ(announced, 2);
    EXPECT_FALSE(onDesktop);
    EXPECT_EQ(window->ui.StatusBar1->panelText(0), QStringLiteral("2 件收藏商品降价"));
    EXPECT_TRUE(messages.empty()) << "no error";
    EXPECT_TRUE(fake.calls.empty());
    // A passing notice: the search's count comes back after a few seconds.
    EXPECT_TRUE(waitUntil(
        [&] { return window->ui.StatusBar1->panelText(0) == QStringLiteral("本次搜索结果有: 3 条记录"); },
        static_cast<int>(StatusBar::PassingTextDuration.count()) + 5000));
}

// The notifier alone against the fake service: what reaches the service of each kind, with a
// name a page may hold.
class NotifierTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
        service = bus.connect(QStringLiteral("notifier-service"));
        // Only slots are exported: these tests need no ActionInvoked.
        ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake,
                                           QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.Notifications")));
    }
    // Made on first use; a notice given at once reaches the service before the answer to
    // the capabilities could have.
    DesktopNotifier& notifier()
    {
        // Made on first use, so a test can set capabilities or capabilitiesFail before the client
        // first asks.
        if (!m_notifier)
            m_notifier = std::make_unique<DesktopNotifier>(bus.connect(QStringLiteral("notifier-client")));
        return *m_notifier;
    }
    const FakeNotifications::Call& nextCall()
    {
        // m_seen advances even on timeout, so each call is read once and later calls keep their
        // place.
        const size_t before = m_seen++;
        EXPECT_TRUE(waitUntil([&] { return fake.calls.size() > before; }, 10000));
        static const FakeNotifications::Call none;
        // A static empty Call when nothing arrived, so the caller's checks fail on the content
        // instead of reading past the end.
        return fake.calls.size() > before ? fake.calls[before] : none;
    }

    static inline const QString Name =
        QStringLiteral("<b>粗</b> &amp; <img src=\"/dev/zero\">\u202E逆序\u2066");
    // Name escaped for a service that reads markup: the tags, and "&amp;" becomes "&amp;amp;",
    // with both controls gone.
    static inline const QString Escaped =
        QStringLiteral("&lt;b&gt;粗&lt;/b&gt; &amp;amp; &lt;img src=\"/dev/zero\"&gt;逆序");
    // Name as text for a plain service: unchanged except for the two dropped controls.
    static inline const QString Plain = QStringLiteral("<b>粗</b> &amp; <img src=\"/dev/zero\">逆序");

    PrivateBus bus;
    QDBusConnection service{QString()};
    FakeNotifications fake;
    std::unique_ptr<DesktopNotifier> m_notifier;
    size_t m_seen = 0;
};

TEST_F(NotifierTest, AServerThatReadsMarkupGetsTheBodyEscapedAndThePlainSummary)
{
    fake.capabilities << QStringLiteral("body-markup");
    // The summary is never escaped; only its control is dropped, so "<i>" stays.
    notifier().notify(QStringLiteral("商品降价通知 <i>\u202E"), Name);
    const FakeNotifications::Call& call = nextCall();
    EXPECT_EQ(call.body, Escaped);
    EXPECT_EQ(call.summary, QStringLiteral("商品降价通知 <i>"));
    EXPECT_EQ(notifier().bodyMarkup(), DesktopNotifier::BodyMarkup::Read);
    notifier().notify(QStringLiteral("s"), QStringLiteral("a<b"));
    EXPECT_EQ(nextCall().body, QStringLiteral("a&lt;b"));
    // The second notice uses the answer kept from the first query.
    EXPECT_EQ(fake.capabilityCalls, 1) << "asked once";
}

TEST_F(NotifierTest, APlainServerGetsTheTextWithoutBidiControls)
{
    notifier().notify(QStringLiteral("s"), Name);
    EXPECT_EQ(nextCall().body, Plain);
    // The default capabilities lack "body-markup", so the body goes as text.
    EXPECT_EQ(notifier().bodyMarkup(), DesktopNotifier::BodyMarkup::NotRead);
}

TEST_F(NotifierTest, AServerThatDoesNotTellGetsItEscapedAndIsAskedAgain)
{
    fake.capabilitiesFail = true;
    notifier().notify(QStringLiteral("s"), Name);
    // With no answer the body is escaped, and the state stays Unknown so the next notice asks
    // again.
    EXPECT_EQ(nextCall().body, Escaped);
    EXPECT_EQ(notifier().bodyMarkup(), DesktopNotifier::BodyMarkup::Unknown);
    fake.capabilitiesFail = false;
    notifier().notify(QStringLiteral("s"), Name);
    EXPECT_EQ(nextCall().body, Plain);
    // The second query succeeds without body-markup, so the second body goes as text.
    EXPECT_EQ(fake.capabilityCalls, 2);
}

TEST_F(NotifierTest, WithoutAServiceEachNoticeIsUnavailable)
{
    ASSERT_TRUE(service.unregisterService(QStringLiteral("org.freedesktop.Notifications")));
    int unavailable = 0;
    // The notifier is the context, so the lambda lives as long as the notifier.
    QObject::connect(&notifier(), &DesktopNotifier::unavailable, &notifier(), [&] { ++unavailable; });
    notifier().notify(QStringLiteral("s"), Name);
    notifier().notify(QStringLiteral("s"), Name);
    // Each of the two notices reports unavailable on its own.
    EXPECT_TRUE(waitUntil([&] { return unavailable == 2; }, 10000)) << unavailable;
    EXPECT_TRUE(fake.calls.empty());
}

} // namespace
} // namespace kova

#include "PriceFeaturesTests.moc"
