// The result page reader over page texts made by hand and fetched from the stand-in
// server, against a real database.
#include "search/AccountReply.h"
#include "search/ResultPageReader.h"
#include "server/StandInServer.h"
#include "service/HttpClient.h"
#include "service/PageLoader.h"
#include "service/PageText.h"
#include "service/Requests.h"
#include "store/Cipher.h"
#include "store/Connection.h"
#include "store/Dataset.h"
#include "store/Error.h"
#include "store/PriceHistory.h"
#include "store/SettingsRecord.h"
#include "tests/support/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace kova;
using namespace kova::test;

namespace {

// Fixture for the reader tests. It holds a temporary database, datasets over the word, cxnr and
// tpb tables, and a settings record. Its helpers build pages from rows of cells and read them,
// collecting each progress bar value the reader reports.
class Reader : public ::testing::Test {
protected:
    // Sets things up in a fixed order: the connection is opened before any dataset gets its SQL
    // and opens. The pictures dataset shows only rows for 'kw', the same keyword state.word gets
    // here.
    void SetUp() override
    {
        connection.open();
        words.setSql(QStringLiteral("select * from word"));
        words.open();
        rows.setSql(QStringLiteral("select * from cxnr order by jg"));
        rows.open();
        pictures.setSql(QStringLiteral("select * from tpb where word='kw'"));
        pictures.open();
        // The account rule tests read and write the xxb table through this record, so it must
        // exist before any reading.
        settings.openOrCreate();
        state.word = QStringLiteral("kw");
        state.tempDir = db.tempDir();
        // The thumbnail test puts an existing file in this folder and later counts the files in
        // it.
        QDir(db.tempDir()).mkdir(QStringLiteral("kvpic"));
    }

    // Each call builds a new reader over the fixture's shared datasets and state, so successive
    // calls add to the same database. The keyword statistics test relies on this when it reads
    // twice.
    ResultPageReader::Outcome read(const QStringList& lines, bool failed = false)
    {
        PageText page(lines.join(QLatin1Char('\n')));
        page.setFailedLoad(failed);
        // Only the bar value is kept. The test that needs the labels builds its own reader.
        ResultPageReader reader({words, rows, pictures, settings}, state, &rate,
                                [this](int bar, const QString&) { bars.push_back(bar); });
        return reader.read(page);
    }

    // Ratings that show what the reader passed to the rules.
    static OfferRatings rate(qint64 count, const QString& merchant, const QString& name)
    {
        // Encodes the inputs in the result, so the stored zpbz and pjjb columns show what reached
        // the rules. For example, a count of 150 gives "A150" and the second value is
        // merchant/name.
        return {QStringLiteral("A%1").arg(count), merchant + QLatin1Char('/') + name};
    }

    // One result row in the page's shape.
    static QStringList
    row(const QString& bh, const QString& cph, const QString& rc, const QString& merchant,
        const QString& favorite = QStringLiteral("No"),
        const QString& link = QStringLiteral("http://s/i.htm?id=1&amp;pid=mm_1_2_3&amp;x=2"))
    {
        // Index 0 is the row start. Cells follow as bh, cph, name, small picture, large picture,
        // rc, price, link, merchant, time, two empty cells and favorite. The two empty cells at
        // indexes 11 and 12 give each row its two empty cells in the outcome. The default link has
        // escaped ampersands and a pid value for the reader to replace.
        return {QStringLiteral("<TR>"),
                QStringLiteral("<TD>%1</TD>").arg(bh),
                QStringLiteral("<TD>%1</TD>").arg(cph),
                QStringLiteral("<TD>正品 连衣裙</TD>"),
                QStringLiteral("<TD>http://127.0.0.1:9/pic/%1.jpg</TD>").arg(cph),
                QStringLiteral("<TD>http://127.0.0.1:9/pic/%1_b.jpg</TD>").arg(cph),
                QStringLiteral("<TD>%1</TD>").arg(rc),
                QStringLiteral("<TD>58.50</TD>"),
                QStringLiteral("<TD>%1</TD>").arg(link),
                QStringLiteral("<TD>%1</TD>").arg(merchant),
                QStringLiteral("<TD>2026-12-01 10:00</TD>"),
                QStringLiteral("<TD></TD>"),
                QStringLiteral("<TD></TD>"),
                QStringLiteral("<TD>%1</TD></TR>").arg(favorite)};
    }
    // Rows 1..n of one store, products p1..pn.
    static QList<QStringList> numberedOffers(int n)
    {
        QList<QStringList> offers;
        // Every row gets rc "5" and the same merchant, so only bh and cph tell the rows apart.
        for (int i = 1; i <= n; ++i)
            offers << row(QString::number(i), QStringLiteral("p%1").arg(i), QStringLiteral("5"),
                          QStringLiteral("当当网"));
        return offers;
    }
    // Wraps the rows between three opening lines and one closing line. An empty list gives a table
    // with no rows, which still counts as a result page.
    static QStringList page(const QList<QStringList>& rows)
    {
        QStringList lines{QStringLiteral("<HTML><HEAD></HEAD>"), QStringLiteral("<BODY>"),
                          QStringLiteral("<TABLE><TBODY>")};
        for (const QStringList& r : rows)
            lines += r;
        lines << QStringLiteral("</TBODY></TABLE></BODY></HTML>");
        return lines;
    }

    // Members are built in declaration order, so the database must come before the connection that
    // takes its path. Each dataset needs the connection, and settings needs settingsQuery.
    TempDatabase db;
    Connection connection{db.path()};
    Dataset words{connection};
    Dataset rows{connection};
    Dataset pictures{connection};
    Dataset settingsQuery{connection};
    SettingsRecord settings{settingsQuery};
    HttpClient http;
    // The search the reader is handed. Tests set its word, ids and flags before reading.
    ResultPageReader::Search state;
    std::vector<int> bars;
};

TEST_F(Reader, CellValueIsTheTextBetweenTheTags)
{
    // The value is what lies between the start tag and the first end tag. An empty cell, a line
    // with no end tag and a bare end tag all give a null string.
    EXPECT_EQ(CellValue(QStringLiteral("<TD>58.50</TD>")), QStringLiteral("58.50"));
    EXPECT_EQ(CellValue(QStringLiteral("<TD></TD>")), QString());
    EXPECT_EQ(CellValue(QStringLiteral("<TD>a</TD></TR>")), QStringLiteral("a"));
    EXPECT_EQ(CellValue(QStringLiteral("<TD>no end tag")), QString());
    EXPECT_EQ(CellValue(QStringLiteral("</TD>")), QString());
    // A start tag with attributes is not the expected shape: the value keeps its rest.
    EXPECT_EQ(CellValue(QStringLiteral("<TD class=x>v</TD>")), QStringLiteral("class=x>v"));
}

// The reader takes cells from a line's UTF-8: the value is the one the line's characters give,
// also where the fifth character is not the fifth byte.
TEST(CellValueOfUtf8, IsTheValueOfTheCharacters)
{
    // Each line is read both as a UTF-8 byte view and as a string, and the two must agree. The set
    // includes a null string, lines without a start tag, and lines with multi-byte characters
    // before the end tag, where byte and character offsets differ. The streamed text names the
    // failing line.
    for (const QString& line :
         {QStringLiteral("<TD>a</TD>"), QStringLiteral("<TD>中文 &amp;</TD></TR>"),
          QStringLiteral("中文</TD>"), QStringLiteral("ab中d</TD>x"), QStringLiteral("中文字符很多</TD>"),
          QStringLiteral("<TD>no end"), QString(), QStringLiteral("</TD>"), QStringLiteral("<TD></TD>"),
          QStringLiteral("<TD class=x>v</TD>"), QStringLiteral("<TD>\u202E反</TD>")})
        EXPECT_EQ(CellValue(QByteArrayView(line.toUtf8())), CellValue(line)) << line.toStdString();
}

TEST_F(Reader, StoresEveryColumnOfARow)
{
    // These ids let the stored link show the substitution. Here the row's pid=mm_1_2_3 becomes
    // mm_9_9_9. The link has no unionId, so jdUnionId leaves no mark.
    state.taobaoPid = QStringLiteral("mm_9_9_9");
    state.jdUnionId = QStringLiteral("42");
    const auto outcome = read(page({row(QStringLiteral("7"), QStringLiteral("p7"), QStringLiteral("150"),
                                        QStringLiteral("淘宝网"), QStringLiteral("Yes"))}));
    EXPECT_EQ(outcome.stored, 1);
    // One row with two empty cells gives 2.
    EXPECT_EQ(outcome.emptyCells, 2);
    ASSERT_EQ(db.count(QStringLiteral("cxnr")), 1);
    // Joins the columns into one string to compare them in a single check. hdxx is coalesced
    // because an empty cell leaves it null.
    const QString cols = db.scalar(QStringLiteral(
        "select bh || '|' || bz1 || '|' || bz2 || '|' || cph || '|' || cpmc || '|' || rc || '|' || jg || '|' "
        "|| "
        "cplj || '|' || sjlx || '|' || cxsj || '|' || zpbz || '|' || pjjb || '|' || \"check\" || '|' || "
        "coalesce(hdxx, 'null') from cxnr"));
    // Traced from the row: bz1 and bz2 hold fixed texts that come from no cell. rc 150 passes
    // through rate to give zpbz "A150", and pjjb gets merchant/name. The link loses its escaped
    // ampersands and gets the state's pid. The favorite "Yes" is stored as the text shown in the
    // check column.
    EXPECT_EQ(cols, QStringLiteral("7|加载中…|精准比价|p7|正品 连衣裙|150|58.50|"
                                   "http://s/i.htm?id=1&pid=mm_9_9_9&x=2|淘宝网|2026-12-01 "
                                   "10:00|A150|淘宝网/正品 连衣裙|已收藏|null"));
    EXPECT_EQ(db.scalar(QStringLiteral("select cxrq from cxnr")).toLongLong(), DayNumber());
    // One picture record per new product: tpid is the cph, with the row's bh and the state's word.
    EXPECT_EQ(db.scalar(QStringLiteral("select tpid || '|' || bh || '|' || word from tpb")),
              QStringLiteral("p7|7|kw"));
    // The bar: 20 at the start, then 20 + 1 × 100 / 2.
    ASSERT_GE(bars.size(), 2u);
    EXPECT_EQ(bars.front(), 20);
    EXPECT_EQ(bars.back(), 70);
}

// A right-to-left override would show "gpj.exe" as "exe.jpg": the direction controls leave
// every cell before anything is stored, rated, recorded or shown; the rest of the text stays.
TEST_F(Reader, DirectionControlsLeaveTheCellsBeforeTheyAreStored)
{
    QStringList lines =
        row(QStringLiteral("7"), QStringLiteral("p7"), QStringLiteral("150"), QStringLiteral("淘宝网"));
    // Index 3 is the name cell. Every embedding, override and isolate control in it must be
    // removed, while the spaces and other text stay.
    lines[3] =
        QStringLiteral("<TD>正品\u202E连衣裙\u2066 gpj.exe\u2069\u202A\u202B\u202C\u202D\u2067\u2068</TD>");
    // Index 11 is the first empty cell, stored in hdxx. The trailing right-to-left mark is not one
    // of the removed controls, as the expected hdxx value shows.
    lines[11] = QStringLiteral("<TD>\u202E满100减20\u200F</TD>");
    std::vector<QString> labels;
    PageText text(page({lines}).join(QLatin1Char('\n')));
    // A reader of its own, because the fixture's read() drops the labels.
    ResultPageReader reader({words, rows, pictures, settings}, state, &rate,
                            [&](int, const QString& label) { labels.push_back(label); });
    EXPECT_EQ(reader.read(text).stored, 1);
    EXPECT_EQ(db.scalar(QStringLiteral("select cpmc || '|' || hdxx || '|' || pjjb from cxnr")),
              QStringLiteral("正品连衣裙 gpj.exe|满100减20\u200F|淘宝网/正品连衣裙 gpj.exe"));
    ASSERT_FALSE(labels.empty());
    // The label shown for the last row carries the cleaned name.
    EXPECT_TRUE(labels.back().endsWith(QStringLiteral("正品连衣裙 gpj.exe")));
}

TEST_F(Reader, EmptyPopularityIsStoredWithoutRatings)
{
    // An empty rc cell leaves zpbz, pjjb and rc null. It does not fail the row, which is still
    // stored.
    read(page({row(QStringLiteral("1"), QStringLiteral("p1"), QString(), QStringLiteral("京东商城"))}));
    EXPECT_EQ(db.scalar(QStringLiteral(
                  "select coalesce(zpbz,'null') || coalesce(pjjb,'null') || coalesce(rc,'null') "
                  "from cxnr")),
              QStringLiteral("nullnullnull"));
}

TEST_F(Reader, MalformedRowsAreSkippedAndTheReadingGoesOn)
{
    // Each row is unreadable in a different way: bh "x1" is not a number, and rc "many" is not a
    // number. Only the third row is whole.
    QStringList lines =
        page({row(QStringLiteral("x1"), QStringLiteral("a"), QStringLiteral("5"), QStringLiteral("当当网")),
              row(QStringLiteral("2"), QStringLiteral("b"), QStringLiteral("many"), QStringLiteral("当当网")),
              row(QStringLiteral("3"), QStringLiteral("c"), QStringLiteral("5"), QStringLiteral("当当网"))});
    // A last row cut short by the end of the page.
    lines += row(QStringLiteral("4"), QStringLiteral("d"), QStringLiteral("5"), QStringLiteral("当当网"))
                 .mid(0, 9);
    const auto outcome = read(lines);
    EXPECT_EQ(outcome.stored, 1);
    // Skipped: "x1", "many" and the cut row. Stored: only c.
    EXPECT_EQ(outcome.skipped, 3);
    EXPECT_EQ(db.scalar(QStringLiteral("select group_concat(cph) from cxnr")), QStringLiteral("c"));
    // Bars above 100 are shown as 100.
    for (int bar : bars)
        EXPECT_LE(bar, 100);
}

// A name broken over two lines, a name cut at the line limit and a row missing a cell are
// counted as rows that cannot be read; the rows around them are stored whole.
TEST_F(Reader, BrokenAndCutRowsAreCountedAndTheirNeighboursStored)
{
    // A well-formed row that differs only by cph, so the stored cph list shows which rows
    // survived.
    const auto ok = [](const char* cph) {
        return row(QStringLiteral("1"), QString::fromLatin1(cph), QStringLiteral("5"),
                   QStringLiteral("当当网"));
    };
    QStringList broken = ok("b");
    // The name cell is split over two lines, which shifts every later line of that row by one.
    broken.replace(3, QStringLiteral("<TD>正品"));
    broken.insert(4, QStringLiteral("连衣裙</TD>"));
    QStringList cut = ok("c");
    cut.replace(3, QStringLiteral("<TD>%1</TD>").arg(QString(3000, QChar(0x957F)))); // 6000 GBK bytes
    QStringList short_ = ok("d");
    // Drops one of the empty cells, leaving twelve cells.
    short_.removeAt(11);
    const auto outcome = read(page({ok("a"), broken, ok("e"), cut, short_, ok("f")}));
    EXPECT_EQ(outcome.stored, 3);
    EXPECT_EQ(outcome.skipped, 3);
    EXPECT_EQ(db.scalar(QStringLiteral("select group_concat(cph) from cxnr")), QStringLiteral("a,e,f"));
    // The neighbours of the broken rows keep the name from row() unchanged.
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from cxnr where cpmc = '正品 连衣裙'")),
              QStringLiteral("3"));
    // The counts are stored first, then unreadable. With 0 unreadable, the second clause is left
    // out.
    EXPECT_EQ(SearchEndStatus(3, 3), QStringLiteral("本次搜索结果有: 3 条记录，另有 3 条记录无法读取"));
    EXPECT_EQ(SearchEndStatus(12, 0), QStringLiteral("本次搜索结果有: 12 条记录"));
}

// The page in steps of one commit: a step the file cannot take is undone everywhere (rows,
// picture records, the outcome, the price sightings), the steps before stay stored.
TEST_F(Reader, AStepTheFileCannotTakeLeavesNoTrace)
{
    // Price history on the same connection. Its pending() count shows how many sightings outlived
    // the failure.
    PriceHistory history(connection);
    history.open();
    state.history = &history;
    // Enough rows that reading takes many steps and the file fills before the page ends.
    const QList<QStringList> offers = numberedOffers(400);
    const PageText text(page(offers).join(QLatin1Char('\n')));
    ResultPageReader reader({words, rows, pictures, settings}, state, &rate, [](int, const QString&) {});
    int announced = 0;
    // Adds up the rows each rowsInserted signal announces. For example, first 4 and last 6 count
    // 3.
    QObject::connect(&rows, &Dataset::rowsInserted,
                     [&](int first, int last) { announced += last - first + 1; });
    // start() is followed by readStep() calls. Each returns false until the reading is finished.
    reader.start(text);
    // A step that has expired looks over a part of the page, then reads one row.
    for (int step = 0; reader.outcome().stored < 3; ++step) {
        ASSERT_LT(step, 10);
        ASSERT_FALSE(reader.readStep(connection, QDeadlineTimer(0)));
    }
    // Caps the database file at the pages it has now, so the next growth fails inside SQLite with
    // a full-database error.
    connection.execute(QStringLiteral("PRAGMA max_page_count = ") +
                       db.scalar(QStringLiteral("pragma page_count")));
    QString failure;
    // readStep raises the failure as an Error, and only its message is kept.
    try {
        while (!reader.readStep(connection, QDeadlineTimer(QDeadlineTimer::Forever))) {
        }
    } catch (const Error& e) {
        failure = e.message();
    }
    // The reported message must begin with the expected prefix; the full message is printed on
    // mismatch.
    EXPECT_TRUE(failure.startsWith(QStringLiteral("磁盘已满"))) << failure.toStdString();
    // Between 3 and 399 rows remain: the steps before the failing one are kept.
    const int stored = db.count(QStringLiteral("cxnr"));
    EXPECT_GE(stored, 3);
    EXPECT_LT(stored, 400);
    // After the failure, the dataset, outcome, picture records, thumbnail list, price history and
    // announcements all agree with the table count.
    EXPECT_EQ(rows.recordCount(), stored);
    EXPECT_EQ(reader.outcome().stored, stored);
    EXPECT_EQ(pictures.recordCount(), db.scalar(QStringLiteral("select count(*) from tpb")).toInt());
    EXPECT_EQ(reader.outcome().pictureRecords, pictures.recordCount());
    // At most twelve thumbnails are named, as the new keyword test shows.
    EXPECT_EQ(static_cast<int>(reader.outcome().firstThumbnails.size()), std::min(stored, 12));
    EXPECT_EQ(history.pending(), stored);
    EXPECT_EQ(announced, stored);
    // The dataset's current record stays within the rows that remain.
    EXPECT_GE(rows.recNo(), 1);
    EXPECT_LE(rows.recNo(), stored);
    // The keyword row exists but its count is empty: the statistics update of the failed step was
    // not kept.
    EXPECT_EQ(db.scalar(QStringLiteral("select count from word where word='kw'")), QString());
    EXPECT_EQ(db.count(QStringLiteral("word")), 1);

    // Room again: the next reading stores its page.
    connection.execute(QStringLiteral("PRAGMA max_page_count = 1073741823"));
    // A fresh reading after the failure stores its 20 rows.
    EXPECT_EQ(read(page(offers.mid(0, 20))).stored, 20);
}

// A long page is looked over in steps too, so that the first step of 200,000 rows does not
// hold the window; what is read in the end is what one pass reads.
TEST_F(Reader, ALongPageIsLookedOverInSteps)
{
    const PageText text(page(numberedOffers(1000)).join(QLatin1Char('\n')));
    ResultPageReader reader({words, rows, pictures, settings}, state, &rate, [](int, const QString&) {});
    reader.start(text);
    int steps = 0;
    // Expired-deadline steps until the first row is stored. Each must report unfinished and stay
    // within 100 steps.
    while (reader.outcome().stored == 0) {
        ASSERT_LT(steps, 100);
        ASSERT_FALSE(reader.readStep(connection, QDeadlineTimer(0)));
        ++steps;
    }
    // The page has to take at least text.count() / 4096 steps before its first row is stored.
    EXPECT_GE(steps, text.count() / 4096) << "the page was looked over in one step";
    // The step that stores starts with exactly one row.
    EXPECT_EQ(db.count(QStringLiteral("cxnr")), 1);
    // With no deadline, the rest of the page is read in the remaining steps.
    while (!reader.readStep(connection, QDeadlineTimer(QDeadlineTimer::Forever))) {
    }
    EXPECT_TRUE(reader.outcome().resultPage);
    // Two empty cells in each of 1000 rows: 2000.
    EXPECT_EQ(reader.outcome().emptyCells, 2000);
    EXPECT_EQ(reader.outcome().stored, 1000);
    EXPECT_EQ(db.count(QStringLiteral("cxnr")), 1000);
}

TEST_F(Reader, PageWithoutRowsStoresNothing)
{
    // No row start on the page, so nothing is stored, but the lone empty cell is still counted.
    const auto outcome =
        read({QStringLiteral("<HTML>"), QStringLiteral("<BODY>"), QStringLiteral("<TD></TD>")});
    EXPECT_EQ(outcome.stored, 0);
    EXPECT_EQ(outcome.emptyCells, 1);
    EXPECT_EQ(db.count(QStringLiteral("cxnr")), 0);
    // The keyword still counts as searched.
    EXPECT_EQ(db.count(QStringLiteral("word")), 1);
}

// A result page needs the result table with no header, from a load that did not fail. A table with
// rows qualifies as well as one without.
TEST_F(Reader, OnlyALoadedPageWithTheResultTableIsAResultPage)
{
    // An empty result: the table without rows.
    EXPECT_TRUE(read(page({})).resultPage);
    EXPECT_TRUE(read(page({row(QStringLiteral("1"), QStringLiteral("c1"), QStringLiteral("5"),
                               QStringLiteral("淘宝网"))}))
                    .resultPage);
    // The same text from a load that failed, a page without a table, a table with a header.
    EXPECT_FALSE(read(page({}), /*failed=*/true).resultPage);
    EXPECT_FALSE(read({QStringLiteral("<HTML><HEAD></HEAD>"), QStringLiteral("<BODY>"),
                       QStringLiteral("<P>您访问的页面不存在。</P>"), QStringLiteral("</BODY></HTML>")})
                     .resultPage);
    EXPECT_FALSE(read({QStringLiteral("<HTML><HEAD></HEAD>"), QStringLiteral("<BODY>"),
                       QStringLiteral("<TABLE><TBODY>"), QStringLiteral("<TR><TH>图片</TH></TR>"),
                       QStringLiteral("</TBODY></TABLE></BODY></HTML>")})
                     .resultPage);
}

TEST_F(Reader, KeywordStatisticsFindTheKeywordExactly)
{
    // Words close to 'kw' but not equal to it. The statistics must touch only the exact 'kw' row.
    db.exec(QStringLiteral("insert into word (word) values ('KW'), ('kw2')"));
    // Reopened so the dataset sees the rows inserted directly.
    words.close();
    words.open();
    read({});
    read({});
    // Two readings of 'kw' leave 1 in its count, and 'KW' is neither matched nor changed.
    EXPECT_EQ(db.scalar(QStringLiteral("select coalesce(\"count\", 'null') from word where word='kw'")),
              QStringLiteral("1"));
    EXPECT_EQ(db.scalar(QStringLiteral("select coalesce(\"count\", 'null') from word where word='KW'")),
              QStringLiteral("null"));
    // With no keyword, a reading adds no word row: the count stays at KW, kw2 and kw.
    state.word.clear();
    read({});
    EXPECT_EQ(db.count(QStringLiteral("word")), 3);
}

TEST_F(Reader, AKnownKeywordRecordsOnlyProductsNewToIt)
{
    // p1 is already recorded for 'kw'. Reopening the dataset makes the reader see that record.
    db.exec(QStringLiteral("insert into tpb (word, tpid, bh) values ('kw', 'p1', '1')"));
    pictures.close();
    pictures.open();
    state.wordHasPictures = true;
    const auto outcome = read(page(
        {row(QStringLiteral("1"), QStringLiteral("p1"), QStringLiteral("5"), QStringLiteral("亚马逊")),
         row(QStringLiteral("2"), QStringLiteral("p2"), QStringLiteral("5"), QStringLiteral("亚马逊")),
         row(QStringLiteral("3"), QStringLiteral("p2"), QStringLiteral("5"), QStringLiteral("亚马逊"))}));
    // All three rows are stored, but only p2 is new. It is recorded once, with the bh of its first
    // row (2), which gives "p1:1,p2:2".
    EXPECT_EQ(outcome.stored, 3);
    EXPECT_EQ(outcome.pictureRecords, 1);
    EXPECT_TRUE(outcome.firstThumbnails.empty()); // a known keyword's pictures all go to the fetcher
    EXPECT_EQ(db.scalar(QStringLiteral("select group_concat(tpid || ':' || bh) from tpb where word='kw'")),
              QStringLiteral("p1:1,p2:2"));
}

TEST_F(Reader, ANewKeywordNamesItsFirstTwelveMissingThumbnailsAndFetchesNothing)
{
    QList<QStringList> rowsOfPage;
    for (int i = 1; i <= 14; ++i)
        rowsOfPage.push_back(row(QString::number(i), QStringLiteral("p%1").arg(i), QStringLiteral("5"),
                                 QStringLiteral("亚马逊")));
    // A cph with a parent path, placed fifteenth, after the first twelve rows.
    rowsOfPage.push_back(
        row(QStringLiteral("15"), QStringLiteral("../evil"), QStringLiteral("5"), QStringLiteral("亚马逊")));
    // p3's file is there already: it is not named.
    QFile present(db.tempDir() + QStringLiteral("kvpic/p3.jpg"));
    ASSERT_TRUE(present.open(QIODevice::WriteOnly));
    present.close();
    const auto outcome = read(page(rowsOfPage));
    // All fifteen rows are stored and recorded in tpb, the odd cph included.
    EXPECT_EQ(outcome.stored, 15);
    EXPECT_EQ(db.count(QStringLiteral("tpb")), 15);
    QStringList named;
    for (const PictureItem& item : outcome.firstThumbnails)
        named.append(item.cph);
    // The first twelve rows are p1..p12. p3 already has its file, which leaves eleven names.
    EXPECT_EQ(named.join(QLatin1Char(',')), QStringLiteral("p1,p2,p4,p5,p6,p7,p8,p9,p10,p11,p12"));
    // The folder still holds only the p3 file, and no evil.jpg appears beside it: the reader wrote
    // no picture.
    EXPECT_EQ(QDir(db.tempDir() + QStringLiteral("kvpic")).entryList(QDir::Files).size(), 1);
    EXPECT_FALSE(QFileInfo::exists(db.tempDir() + QStringLiteral("evil.jpg")));
}

// The same fixture, with the state expecting an account reply.
class AccountRule : public Reader {
protected:
    void SetUp() override
    {
        Reader::SetUp();
        state.accountReplyExpected = true;
    }
};

TEST_F(AccountRule, TakesTheBodyTextUpToTheNextTag)
{
    // Fixed inputs that let the rule store: 1 and false in the second and third places, the
    // state's flag in the fourth.
    const auto rule = [&](const QString& line) {
        return ApplyAccountReplyRule(line, 1, false, state.accountReplyExpected, settings);
    };
    // Spaces around the id are dropped, and the text stops at the end-of-body tag.
    const auto stored = rule(QStringLiteral("<BODY>  k7654321 </BODY></HTML>"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->userId, QStringLiteral("k7654321"));
    EXPECT_EQ(stored->password, QStringLiteral("mivra"));
    // The stored u column is enciphered. Deciphering with StoreKey and trimming gives the id back.
    EXPECT_EQ(Trim(Decipher(db.scalar(QStringLiteral("select u from xxb")), StoreKey)),
              QStringLiteral("k7654321"));
    // A complete account is never replaced.
    EXPECT_FALSE(rule(QStringLiteral("<BODY>k1")));
    EXPECT_EQ(Trim(Decipher(db.scalar(QStringLiteral("select u from xxb")), StoreKey)),
              QStringLiteral("k7654321"));
}

TEST_F(AccountRule, StoresNothingForWrongPlacesFailedLoadsAndEmptyText)
{
    // Each call changes one input from the storing case: 4 in the second place, a failed load, a
    // tag right after the body tag, spaces only, a lower-case body tag, no reply expected.
    EXPECT_FALSE(ApplyAccountReplyRule(QStringLiteral("<BODY>k1"), 4, false, true, settings));
    EXPECT_FALSE(ApplyAccountReplyRule(QStringLiteral("<BODY>k1"), 1, true, true, settings));
    EXPECT_FALSE(ApplyAccountReplyRule(QStringLiteral("<BODY><TABLE>"), 1, false, true, settings));
    EXPECT_FALSE(ApplyAccountReplyRule(QStringLiteral("<BODY>   "), 1, false, true, settings));
    EXPECT_FALSE(ApplyAccountReplyRule(QStringLiteral("<body>k1"), 1, false, true, settings));
    EXPECT_FALSE(ApplyAccountReplyRule(QStringLiteral("<BODY>k1"), 1, false, false, settings));
    // None of them wrote to xxb.
    EXPECT_EQ(db.scalar(QStringLiteral("select coalesce(u,'') || coalesce(p,'') from xxb")), QString());
}

TEST_F(AccountRule, AccountReplyThroughTheReaderIsReturned)
{
    // With no keyword, the reader returns the account and adds no word row.
    state.word.clear();
    const auto outcome =
        read({QStringLiteral("<HTML><HEAD></HEAD>"), QStringLiteral("<BODY>k2345678</BODY></HTML>")});
    ASSERT_TRUE(outcome.account);
    EXPECT_EQ(outcome.account->userId, QStringLiteral("k2345678"));
    EXPECT_EQ(db.count(QStringLiteral("word")), 0);
}

TEST_F(AccountRule, FailedLoadPageThroughTheReaderStoresNoAccount)
{
    // A body with text on a failed load stores no account.
    const auto outcome =
        read({QStringLiteral("<HTML><HEAD></HEAD>"), QStringLiteral("<BODY>无法显示网页</BODY></HTML>")},
             /*failed=*/true);
    EXPECT_FALSE(outcome.account);
    EXPECT_EQ(db.scalar(QStringLiteral("select coalesce(u,'') from xxb")), QString());
}

// A reply asked for as the account alone: its first four lines, and nothing else of it.
TEST_F(AccountRule, AccountReplyAloneTakesOnlyTheFirstLinesOfAPageThatLoaded)
{
    // ReadAccountReply reads the page itself, apart from the result reader.
    const auto reply = [&](const QStringList& lines, bool failed = false) {
        PageText page(lines.join(QLatin1Char('\n')));
        page.setFailedLoad(failed);
        return ReadAccountReply(page, settings);
    };
    // An error page of the service names no account, whatever its body says.
    EXPECT_FALSE(reply({QStringLiteral("<HTML><HEAD></HEAD>"), QStringLiteral("<BODY>k666</BODY>")}, true));
    // The body is on the fifth line, past the lines looked at, so no account is taken.
    EXPECT_FALSE(
        reply({QStringLiteral("<HTML>"), QStringLiteral("<HEAD>"), QStringLiteral("<TITLE>x</TITLE>"),
               QStringLiteral("</HEAD>"), QStringLiteral("<BODY>k777</BODY></HTML>")}));
    EXPECT_EQ(db.scalar(QStringLiteral("select coalesce(u,'') || coalesce(p,'') from xxb")), QString());

    // A body on the second line is taken. The table lines after it store no rows.
    const auto stored =
        reply({QStringLiteral("<HTML><HEAD></HEAD>"), QStringLiteral("<BODY>k2468</BODY></HTML>"),
               QStringLiteral("<TR>"), QStringLiteral("<TD>1</TD>")});
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->userId, QStringLiteral("k2468"));
    EXPECT_EQ(Trim(Decipher(db.scalar(QStringLiteral("select u from xxb")), StoreKey)),
              QStringLiteral("k2468"));
    EXPECT_EQ(db.count(QStringLiteral("cxnr")), 0);
}

// Pages from the stand-in server, loaded as the window loads them.
class ReaderWithServer : public Reader {
protected:
    // The server keeps its data in a temporary directory and starts after the base setup.
    void SetUp() override
    {
        Reader::SetUp();
        standin::ServerOptions options;
        options.dataDir = serverDir.path();
        server.start(options);
    }
    PageText load(const QString& keyword)
    {
        Requests requests(server.serviceUrl(), server.versionUrl(), server.directoryUrl());
        // The list URL for the keyword, built from the server's URLs with fixed user and password
        // texts.
        return loadUrl(requests.listAll(keyword, QStringLiteral("nobody"), QStringLiteral("x")));
    }
    PageText loadUrl(const QString& url)
    {
        PageLoader loader;
        // Waits up to 20000 ms for the load. EXPECT rather than ASSERT, so a timeout still returns
        // whatever text was read.
        loader.Navigate(url);
        EXPECT_TRUE(waitUntil([&] { return !loader.isLoading(); }, 20000));
        PageText text;
        loader.readDocumentInto(text);
        return text;
    }
    ResultPageReader::Outcome readPage(const PageText& page)
    {
        // A new reader for each page; labels and bars are dropped.
        ResultPageReader reader({words, rows, pictures, settings}, state, &rate, [](int, const QString&) {});
        return reader.read(page);
    }

    QTemporaryDir serverDir;
    standin::StandInServer server;
};

TEST_F(ReaderWithServer, EmptyResultIsAResultPageAndErrorPagesAreNot)
{
    state.word = QStringLiteral("test0");
    // The keyword test0 gives the table without rows.
    const auto empty = readPage(load(QStringLiteral("test0")));
    EXPECT_TRUE(empty.resultPage);
    EXPECT_EQ(empty.stored, 0);
    EXPECT_EQ(db.count(QStringLiteral("cxnr")), 0);

    state.word = QStringLiteral("test13");
    const auto thirteen = readPage(load(QStringLiteral("test13")));
    EXPECT_TRUE(thirteen.resultPage);
    EXPECT_EQ(thirteen.stored, 13);

    // The service's missing page and its server error, the loader's page for a cut reply.
    EXPECT_FALSE(readPage(loadUrl(server.serviceUrl() + QStringLiteral("/NoSuchPage.aspx"))).resultPage);
    // Every list request now gets an error status, and then a reply cut in the middle of its body.
    server.setFault(standin::Fault::ErrorStatus, QStringLiteral("/ListAll.aspx"));
    EXPECT_FALSE(readPage(load(QStringLiteral("test0"))).resultPage);
    server.setFault(standin::Fault::DropMidBody, QStringLiteral("/ListAll.aspx"));
    const PageText cut = load(QStringLiteral("test13"));
    // The loader marks the cut reply as failed, and that flag alone keeps it from being a result
    // page.
    EXPECT_TRUE(cut.failedLoad());
    EXPECT_FALSE(readPage(cut).resultPage);
}

TEST_F(ReaderWithServer, ProductLinksArePlainTextWithTheOperatorIds)
{
    state.word = QStringLiteral("test40");
    state.taobaoPid = QStringLiteral("mm_5_5_5");
    state.jdUnionId = QStringLiteral("55");
    state.wordHasPictures = true;
    ResultPageReader reader({words, rows, pictures, settings}, state, &rate, [](int, const QString&) {});
    reader.read(load(QStringLiteral("test40")));
    // No stored link keeps an escaped ampersand.
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from cxnr where cplj like '%&amp;%'")),
              QStringLiteral("0"));
    // LIKE treats '_' as a wildcard, so it is escaped. Every link with a "=mm_" value must carry
    // the state's pid, and every unionId must be 55.
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from cxnr where cplj like '%=mm\\_%' escape '\\' and "
                                       "cplj not like '%pid=mm\\_5\\_5\\_5%' escape '\\'")),
              QStringLiteral("0"));
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from cxnr where cplj like '%unionId=%' and "
                                       "cplj not like '%unionId=55%'")),
              QStringLiteral("0"));
}

} // namespace

// Read one row at a time (every deadline already past), a reading stops at row boundaries:
// after each step the table holds exactly the rows read, and the whole reading stores the
// same rows, in the same order, with the same outcome as a reading in one go.
TEST_F(ReaderWithServer, AReadingInStepsStoresWhatAReadingInOneGoStores)
{
    // Concatenates each row's columns in insertion order. ifnull is needed because || with a null
    // gives null in SQLite, which would drop the whole row from the list.
    const auto storedRows = [this] {
        return db.scalar(QStringLiteral(
            "select group_concat(r, char(10)) from (select ifnull(bh,'')||'|'||ifnull(cph,'')||'|'||"
            "ifnull(cpmc,'')||'|'||ifnull(jg,'')||'|'||ifnull(cplj,'')||'|'||ifnull(zpbz,'')||'|'||"
            "ifnull(pjjb,'')||'|'||ifnull([check],'') as r from cxnr order by rowid)"));
    };
    const PageText page = load(QStringLiteral("test40"));
    // The reading in one go is the reference for the stepped reading below.
    const auto whole = readPage(page);
    ASSERT_EQ(whole.stored, 40);
    const QString once = storedRows();
    // Clears the tables and reopens the datasets, so the stepped reading starts from the same
    // empty state.
    db.exec(QStringLiteral("delete from cxnr"));
    db.exec(QStringLiteral("delete from tpb"));
    db.exec(QStringLiteral("delete from word"));
    rows.open();
    words.open();
    pictures.open();

    ResultPageReader reader({words, rows, pictures, settings}, state, &rate, [](int, const QString&) {});
    // begin() followed by readSome(). It returns true once the last row has been read.
    reader.begin(page);
    int steps = 0;
    // Each expired-deadline call stores exactly one row. The table, dataset and outcome must agree
    // after every call.
    while (!reader.readSome(QDeadlineTimer(0))) {
        ++steps;
        ASSERT_EQ(db.count(QStringLiteral("cxnr")), steps);
        ASSERT_EQ(rows.recordCount(), steps);
        ASSERT_EQ(reader.outcome().stored, steps);
    }
    // 40 rows: 39 calls report unfinished, and the 40th stores the last row and finishes.
    EXPECT_EQ(steps + 1, 40);
    // The outcome is taken and compared field by field with the one-go outcome.
    const auto stepped = reader.takeOutcome();
    EXPECT_EQ(stepped.stored, whole.stored);
    EXPECT_EQ(stepped.pictureRecords, whole.pictureRecords);
    EXPECT_EQ(stepped.firstThumbnails.size(), whole.firstThumbnails.size());
    EXPECT_EQ(stepped.emptyCells, whole.emptyCells);
    EXPECT_EQ(storedRows(), once);
    // The stepped reading adds one word row, as the one-go reading did.
    EXPECT_EQ(db.count(QStringLiteral("word")), 1);
}
