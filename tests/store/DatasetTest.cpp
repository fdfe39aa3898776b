/*
 * Tests Dataset, a cursor over an in-memory snapshot of a statement's rows on a Connection,
 * against a temporary database file. Each test fills tables through TempDatabase, which the test
 * comments treat as another connection, then opens a Dataset with setSql or clear/add followed by
 * open. It moves the cursor with first, next, prior, last and the 1-based recNo, and changes rows
 * with append, edit, setField, post, cancel and deleteRow, each written to the table at once.
 * Other tests cover AppendBatch deferring the model signals, CommitGroup transactions, client
 * sorting and the statement-order keys worked out on another thread, bound values, error texts,
 * and threads sharing one connection.
 */
#include "store/Dataset.h"
#include "store/Connection.h"
#include "store/Error.h"
#include "tests/support/TestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kova {
namespace {

// Members are built in declaration order, so db exists and has its path before connection is built
// on it; each test gets a fresh file.
class StoreDataset : public ::testing::Test {
protected:
    StoreDataset() : connection(db.path()) { connection.open(); }

    // Opens `ds` on `sql`.
    static void openOn(Dataset& ds, const QString& sql)
    {
        // clear() empties the statement text, which also closes the dataset, so each open starts
        // from a closed state.
        ds.clear();
        ds.add(sql);
        ds.open();
    }

    // Reads one column as text for every row in snapshot order, finding the column by its position
    // in fieldNames.
    static QStringList column(Dataset& ds, const QString& name)
    {
        QStringList values;
        for (int row = 0; row < ds.recordCount(); ++row)
            values << ds.fieldAt(row, static_cast<int>(ds.fieldNames().indexOf(name))).toString();
        return values;
    }

    test::TempDatabase db;
    Connection connection;
};

TEST_F(StoreDataset, OpensSelectIntoSnapshotWithFieldsByName)
{
    // The second row's count is null; it later reads as a null QVariant and as an empty fieldText.
    db.exec(QStringLiteral("insert into word (word, \"count\") values ('手机', 2), ('相机', null)"));
    Dataset ds(connection);
    openOn(ds, QStringLiteral("select * from word"));
    EXPECT_TRUE(ds.isActive());
    EXPECT_EQ(ds.fieldNames(), (QStringList{QStringLiteral("word"), QStringLiteral("count")}));
    ASSERT_EQ(ds.recordCount(), 2);
    // recNo is 1-based: opening a non-empty snapshot puts the cursor on row 1, and 0 means there
    // is no current row.
    EXPECT_EQ(ds.recNo(), 1);
    // Field names are matched without regard to letter case ("WORD", "Count"). An unknown name
    // throws Error from field() but only returns false from hasField.
    EXPECT_EQ(ds.fieldText(QStringLiteral("WORD")), QStringLiteral("手机"));
    EXPECT_EQ(ds.field(QStringLiteral("Count")).toInt(), 2);
    EXPECT_TRUE(ds.hasField(QStringLiteral("COUNT")));
    EXPECT_FALSE(ds.hasField(QStringLiteral("cph")));
    EXPECT_THROW(ds.field(QStringLiteral("cph")), Error);
    ds.next();
    EXPECT_TRUE(ds.field(QStringLiteral("count")).isNull());
    EXPECT_EQ(ds.fieldText(QStringLiteral("count")), QString());
    EXPECT_EQ(ds.sql(), QStringLiteral("select * from word"));

    // Changing the statement text closes the dataset, as with the query objects.
    ds.clear();
    EXPECT_FALSE(ds.isActive());
    EXPECT_EQ(ds.recNo(), 0);
    // Once closed, reading a field gives a null value rather than throwing.
    EXPECT_TRUE(ds.field(QStringLiteral("word")).isNull());
}

TEST_F(StoreDataset, WalksWithFirstNextEofAndBof)
{
    db.exec(QStringLiteral("insert into tpb (tpid) values ('a'), ('b'), ('c')"));
    Dataset ds(connection);
    openOn(ds, QStringLiteral("select * from tpb"));
    QStringList seen;
    // The loop ends with recNo still 3 and eof true, so eof marks a step past the last row rather
    // than a record number past the count; prior() then clears it.
    for (ds.first(); !ds.eof(); ds.next())
        seen << ds.fieldText(QStringLiteral("tpid"));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(ds.recNo(), 3);
    ds.prior();
    EXPECT_EQ(ds.recNo(), 2);
    EXPECT_FALSE(ds.eof());
    ds.first();
    // Calling first() sets bof, and prior() from row 1 stays on row 1.
    EXPECT_TRUE(ds.bof());
    ds.prior();
    EXPECT_EQ(ds.recNo(), 1);
    ds.last();
    EXPECT_EQ(ds.fieldText(QStringLiteral("tpid")), QStringLiteral("c"));
    ds.setRecNo(2);
    EXPECT_EQ(ds.fieldText(QStringLiteral("tpid")), QStringLiteral("b"));
    // A record number outside 1..recordCount throws.
    EXPECT_THROW(ds.setRecNo(4), Error);

    // An empty result gives recNo 0 with eof and bof both true.
    openOn(ds, QStringLiteral("select * from tpb where tpid='none'"));
    EXPECT_EQ(ds.recordCount(), 0);
    EXPECT_EQ(ds.recNo(), 0);
    EXPECT_TRUE(ds.eof());
    EXPECT_TRUE(ds.bof());
    EXPECT_TRUE(ds.field(QStringLiteral("tpid")).isNull());
}

TEST_F(StoreDataset, SnapshotIgnoresOtherStatementsUntilReopened)
{
    db.exec(QStringLiteral("insert into cxnr (cph, jg) values ('p1', '10'), ('p2', '20')"));
    Dataset ds(connection);
    openOn(ds, QStringLiteral("select * from cxnr order by jg"));
    ASSERT_EQ(ds.recordCount(), 2);

    // A second Dataset on the same connection posts an edit while ds stays open; neither that edit
    // nor the row inserted through db shows in ds until it is reopened.
    Dataset other(connection);
    openOn(other, QStringLiteral("select * from cxnr"));
    other.first();
    other.edit();
    other.setField(QStringLiteral("jg"), QStringLiteral("30"));
    other.post();
    db.exec(QStringLiteral("insert into cxnr (cph, jg) values ('p3', '5')")); // another connection

    EXPECT_EQ(ds.recordCount(), 2);
    EXPECT_EQ(column(ds, QStringLiteral("jg")), (QStringList{QStringLiteral("10"), QStringLiteral("20")}));

    // jg is compared by value, so the rerun gives 5, 20, 30.
    ds.open(); // runs the statement again
    EXPECT_EQ(column(ds, QStringLiteral("jg")),
              (QStringList{QStringLiteral("5"), QStringLiteral("20"), QStringLiteral("30")}));

    // execute() runs a statement that returns no rows; ds keeps its three-row snapshot until
    // open() runs again.
    Dataset deleter(connection);
    deleter.setSql(QStringLiteral("delete from cxnr"));
    deleter.execute();
    EXPECT_EQ(ds.recordCount(), 3);
    ds.open();
    EXPECT_EQ(ds.recordCount(), 0);
}

// Rows appended in a batch are stored one by one but announced once, after the batch, with
// the cursor on the last of them; a change of another kind inside the batch announces the
// rows held back first, so a model never hears of a row out of order.
TEST_F(StoreDataset, AppendBatchAnnouncesItsRowsOnceAtTheEnd)
{
    db.exec(QStringLiteral("create table t (a TEXT)"));
    db.exec(QStringLiteral("insert into t (a) values ('0')"));
    Dataset ds(connection);
    openOn(ds, QStringLiteral("select * from t"));
    QSignalSpy aboutToInsert(&ds, &Dataset::rowsAboutToBeInserted);
    QSignalSpy inserted(&ds, &Dataset::rowsInserted);
    QSignalSpy current(&ds, &Dataset::currentChanged);
    {
        // Batches nest: when the inner one ends nothing is announced, because the outer batch
        // still holds the rows back.
        const Dataset::AppendBatch outer(ds);
        {
            const Dataset::AppendBatch inner(ds);
            for (int i = 1; i <= 3; ++i) {
                ds.append();
                ds.setField(QStringLiteral("a"), QString::number(i));
                ds.post();
            }
        }
        // Each post writes its row at once, so the other connection counts the three new rows plus
        // the first one before any signal has gone out.
        EXPECT_EQ(db.count(QStringLiteral("t")), 4); // stored at once
        EXPECT_EQ(ds.recordCount(), 4);
        EXPECT_TRUE(inserted.isEmpty()); // the outer batch still holds them
        EXPECT_TRUE(current.isEmpty());
    }
    // One rowsInserted covers model rows 1 to 3, which are 0-based, while currentChanged reports
    // 4, the 1-based record of the last appended row.
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted.at(0).at(0).toInt(), 1);
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 3);
    EXPECT_EQ(aboutToInsert.size(), 1);
    ASSERT_EQ(current.size(), 1);
    EXPECT_EQ(current.at(0).at(0).toInt(), 4);
    EXPECT_EQ(ds.fieldText(QStringLiteral("a")), QStringLiteral("3"));

    inserted.clear();
    QSignalSpy removed(&ds, &Dataset::rowAboutToBeRemoved);
    QStringList order;
    // order records the model signals in the order they arrive.
    QObject::connect(&ds, &Dataset::rowsInserted,
                     [&](int first, int last) { order << QStringLiteral("ins %1-%2").arg(first).arg(last); });
    QObject::connect(&ds, &Dataset::rowAboutToBeRemoved,
                     [&](int row) { order << QStringLiteral("del %1").arg(row); });
    {
        const Dataset::AppendBatch batch(ds);
        ds.append();
        ds.setField(QStringLiteral("a"), QStringLiteral("4"));
        ds.post();
        // Deleting inside the batch first announces the held-back row as model row 4 and then
        // removes it, so the next append is announced as row 4 again.
        ds.deleteRow(); // the row just appended
        ds.append();
        ds.setField(QStringLiteral("a"), QStringLiteral("5"));
        ds.post();
    }
    EXPECT_EQ(order,
              (QStringList{QStringLiteral("ins 4-4"), QStringLiteral("del 4"), QStringLiteral("ins 4-4")}));
    EXPECT_EQ(column(ds, QStringLiteral("a")).join(QLatin1Char(',')), QStringLiteral("0,1,2,3,5"));

    // A reopen inside a batch announces everything by its reset; nothing is announced twice.
    inserted.clear();
    {
        const Dataset::AppendBatch batch(ds);
        ds.append();
        ds.setField(QStringLiteral("a"), QStringLiteral("6"));
        ds.post();
        // open() inside the batch resets the model; the reset covers the held-back row, so no
        // insertion follows. The six rows are 0, 1, 2, 3, 5 and 6.
        ds.open();
    }
    EXPECT_TRUE(inserted.isEmpty());
    EXPECT_EQ(ds.recordCount(), 6);
}

// A commit group stores its step whole or not at all: commit() stores it or throws, and a
// group left without it (an error) rolls back. Inside a caller's transaction it leaves both
// to the caller.
TEST_F(StoreDataset, CommitGroupStoresAStepWholeOrNotAtAll)
{
    // NOT NULL lets a later post of a null fail inside the group.
    db.exec(QStringLiteral("create table t (a TEXT NOT NULL)"));
    Dataset ds(connection);
    openOn(ds, QStringLiteral("select * from t"));
    const auto add = [&](const QVariant& value) {
        ds.append();
        ds.setField(QStringLiteral("a"), value);
        ds.post();
    };
    {
        // Posts inside the group join its transaction, so the other connection counts no rows
        // until commit().
        CommitGroup group(connection);
        add(QStringLiteral("1"));
        add(QStringLiteral("2"));
        EXPECT_EQ(db.count(QStringLiteral("t")), 0); // another connection sees nothing yet
        group.commit();
    }
    EXPECT_EQ(db.count(QStringLiteral("t")), 2);

    // The failing post throws before commit(); leaving the scope rolls back row 3 as well, and the
    // connection returns to autocommit.
    EXPECT_THROW(
        {
            CommitGroup group(connection);
            add(QStringLiteral("3"));
            add(QVariant()); // NOT NULL
            group.commit();
        },
        Error);
    EXPECT_EQ(db.count(QStringLiteral("t")), 2);
    EXPECT_TRUE(sqlite3_get_autocommit(connection.handle()));

    // A file that cannot grow: the step fails as a full disk, with SQLite's text.
    connection.execute(QStringLiteral("PRAGMA max_page_count = ") +
                       db.scalar(QStringLiteral("pragma page_count")));
    // With max_page_count capped at the current page count, the file cannot grow. Writing 2000
    // rows of 200 characters needs new pages, so a post fails with a message that starts with the
    // code's disk-full prefix and ends with SQLite's own text.
    try {
        CommitGroup group(connection);
        for (int i = 0; i < 2000; ++i)
            add(QString(200, QLatin1Char('x')));
        group.commit();
        FAIL() << "the file grew past its limit";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("磁盘已满"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().endsWith(QStringLiteral("database or disk is full")))
            << e.message().toStdString();
    }
    EXPECT_EQ(db.count(QStringLiteral("t")), 2);
    // Lifts the cap again so the steps below can grow the file.
    connection.execute(QStringLiteral("PRAGMA max_page_count = 1073741823"));

    // With a transaction already opened by the caller, owns() is false and commit() leaves it
    // open, so the caller's ROLLBACK also discards row 4.
    connection.execute(QStringLiteral("BEGIN"));
    {
        CommitGroup group(connection);
        EXPECT_FALSE(group.owns());
        add(QStringLiteral("4"));
        group.commit();
    }
    EXPECT_FALSE(sqlite3_get_autocommit(connection.handle())); // still the caller's
    connection.execute(QStringLiteral("ROLLBACK"));
    EXPECT_EQ(db.count(QStringLiteral("t")), 2);
}

// Rows of a batch whose writes were rolled back leave the snapshot: those held back without
// a word, those another change announced meanwhile as removals; the cursor stays put.
TEST_F(StoreDataset, DiscardedBatchTakesItsRowsOutAgain)
{
    db.exec(QStringLiteral("create table t (a TEXT)"));
    db.exec(QStringLiteral("insert into t values ('1'), ('2'), ('3')"));
    Dataset ds(connection);
    openOn(ds, QStringLiteral("select * from t"));
    // The cursor starts on record 2 so the test can check that discarding leaves it there.
    ds.setRecNo(2);
    const auto add = [&](const QString& value) {
        ds.append();
        ds.setField(QStringLiteral("a"), value);
        ds.post();
    };
    QSignalSpy inserted(&ds, &Dataset::rowsInserted);
    QSignalSpy removed(&ds, &Dataset::rowRemoved);
    {
        Dataset::AppendBatch batch(ds);
        add(QStringLiteral("4"));
        add(QStringLiteral("5"));
        // Nothing from this batch had been announced, so discard() takes rows 4 and 5 out of the
        // snapshot without any signal.
        batch.discard();
    }
    EXPECT_TRUE(inserted.isEmpty());
    EXPECT_TRUE(removed.isEmpty());
    EXPECT_EQ(column(ds, QStringLiteral("a")),
              (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    EXPECT_EQ(ds.recNo(), 2);

    {
        Dataset::AppendBatch batch(ds);
        add(QStringLiteral("6"));
        // locate is a change of another kind, so row 6 is announced here; discard() later
        // announces it as removed, which gives the single rowRemoved.
        EXPECT_TRUE(ds.locate(QStringLiteral("a"), QStringLiteral("1"))); // announces row 6
        add(QStringLiteral("7"));
        // The append left open is dropped by discard() too, so isEditing is false afterwards.
        ds.append(); // a pending append goes too
        batch.discard();
    }
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_EQ(removed.size(), 1);
    EXPECT_FALSE(ds.isEditing());
    EXPECT_EQ(column(ds, QStringLiteral("a")),
              (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    // recNo is 2 again, even though locate had moved the cursor to record 1 inside the batch.
    EXPECT_EQ(ds.recNo(), 2);
    // Later appends go on as usual.
    add(QStringLiteral("8"));
    EXPECT_EQ(ds.recordCount(), 4);
    EXPECT_EQ(ds.fieldText(QStringLiteral("a")), QStringLiteral("8"));
}

TEST_F(StoreDataset, AppendPostsAtOnceAndRereadsDefaults)
{
    db.exec(QStringLiteral("create table t (a TEXT, b TEXT DEFAULT 'dflt', n INTEGER DEFAULT 0)"));
    db.exec(QStringLiteral("insert into t (a) values ('first')"));
    Dataset ds(connection);
    openOn(ds, QStringLiteral("select * from t"));
    QSignalSpy aboutToInsert(&ds, &Dataset::rowsAboutToBeInserted);
    QSignalSpy inserted(&ds, &Dataset::rowsInserted);
    QSignalSpy current(&ds, &Dataset::currentChanged);

    ds.append();
    EXPECT_TRUE(ds.isEditing());
    ds.setField(QStringLiteral("a"), QStringLiteral("新的"));
    // Before post, fieldText reads from the edit buffer and recordCount still counts only the
    // stored rows.
    EXPECT_EQ(ds.fieldText(QStringLiteral("a")), QStringLiteral("新的")); // the edit buffer
    EXPECT_EQ(ds.recordCount(), 1);
    ds.post();
    EXPECT_FALSE(ds.isEditing());
    ASSERT_EQ(ds.recordCount(), 2);
    EXPECT_EQ(ds.recNo(), 2);
    // After post the row is read back from the table, so the column defaults show ('dflt' and 0,
    // not null).
    EXPECT_EQ(ds.fieldText(QStringLiteral("b")), QStringLiteral("dflt"));
    EXPECT_EQ(ds.field(QStringLiteral("n")).toInt(), 0);
    EXPECT_FALSE(ds.field(QStringLiteral("n")).isNull());
    ASSERT_EQ(inserted.size(), 1);
    // The first argument of rowsInserted is the 0-based model row 1, while recNo for the same row
    // is 2.
    EXPECT_EQ(inserted.at(0).at(0).toInt(), 1);
    EXPECT_EQ(aboutToInsert.size(), 1);
    ASSERT_FALSE(current.isEmpty());
    EXPECT_EQ(current.last().at(0).toInt(), 2);

    // Committed at once: another connection sees it.
    EXPECT_EQ(db.scalar(QStringLiteral("select b from t where a='新的'")), QStringLiteral("dflt"));

    // An append with nothing set still makes a row of defaults; cancel makes none.
    ds.append();
    // A post with no field set still inserts a row, filled with defaults.
    ds.post();
    ds.append();
    ds.setField(QStringLiteral("a"), QStringLiteral("dropped"));
    // cancel drops the pending append, so both counts stay at 3.
    ds.cancel();
    EXPECT_EQ(db.count(QStringLiteral("t")), 3);
    EXPECT_EQ(ds.recordCount(), 3);

    // Moving away from an append posts it, as the query objects do.
    ds.append();
    ds.setField(QStringLiteral("a"), QStringLiteral("moved"));
    // Moving with first() while appending posts the row before the cursor moves.
    ds.first();
    EXPECT_EQ(db.count(QStringLiteral("t")), 4);
    EXPECT_EQ(ds.recordCount(), 4);
}

TEST_F(StoreDataset, EditAndDeleteActOnOneOfTwoIdenticalRows)
{
    // Two rows are alike in every column they set. check is an SQL keyword, so it is
    // double-quoted.
    db.exec(QStringLiteral("insert into cxnr (cph, jg, \"check\") values ('same', '9', '点击收藏'), "
                           "('same', '9', '点击收藏'), ('other', '1', '点击收藏')"));
    Dataset ds(connection);
    openOn(ds, QStringLiteral("select * from cxnr order by jg"));
    ASSERT_EQ(ds.recordCount(), 3);
    QSignalSpy changed(&ds, &Dataset::rowChanged);

    // In jg order, record 3 is the second 'same' row. rowChanged reports model row 2, and only
    // rowid 2 changes, so the edit reaches one stored row and not every row with those values.
    ds.setRecNo(3);
    ds.edit();
    ds.setField(QStringLiteral("check"), QStringLiteral("已收藏"));
    ds.post();
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 2);
    EXPECT_EQ(ds.fieldText(QStringLiteral("check")), QStringLiteral("已收藏"));
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from cxnr where \"check\"='已收藏'")),
              QStringLiteral("1"));
    EXPECT_EQ(db.scalar(QStringLiteral("select rowid from cxnr where \"check\"='已收藏'")),
              QStringLiteral("2"));

    Dataset reopened(connection);
    openOn(reopened, QStringLiteral("select * from cxnr order by jg"));
    EXPECT_EQ(
        column(reopened, QStringLiteral("check")),
        (QStringList{QStringLiteral("点击收藏"), QStringLiteral("点击收藏"), QStringLiteral("已收藏")}));

    // Record 2 is the unedited 'same' row; deleting it leaves the edited one behind.
    ds.setRecNo(2);
    ds.deleteRow();
    EXPECT_EQ(db.count(QStringLiteral("cxnr")), 2);
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from cxnr where cph='same'")), QStringLiteral("1"));
    EXPECT_EQ(db.scalar(QStringLiteral("select \"check\" from cxnr where cph='same'")),
              QStringLiteral("已收藏"));
}

TEST_F(StoreDataset, DeleteKeepsRecordNumberOrMovesToNewLast)
{
    db.exec(QStringLiteral(
        "insert into scnr (ufid, scsj) values ('u1', '1'), ('u2', '2'), ('u3', '3'), ('u4', '4')"));
    Dataset ds(connection);
    openOn(ds, QStringLiteral("select * from scnr order by scsj"));
    QSignalSpy removed(&ds, &Dataset::rowRemoved);

    // Deleting record 2 keeps recNo at 2, which now holds u3; rowRemoved reports model row 1.
    ds.setRecNo(2);
    ds.deleteRow();
    EXPECT_EQ(ds.recNo(), 2);
    EXPECT_EQ(ds.fieldText(QStringLiteral("ufid")), QStringLiteral("u3"));
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed.at(0).at(0).toInt(), 1);

    // With u1, u3 and u4 left, deleting the last record moves the cursor to the new last record:
    // recNo 2, u3.
    ds.last();
    ds.deleteRow();
    EXPECT_EQ(ds.recNo(), 2);
    EXPECT_EQ(ds.fieldText(QStringLiteral("ufid")), QStringLiteral("u3"));

    ds.deleteRow();
    ds.deleteRow();
    EXPECT_EQ(ds.recordCount(), 0);
    EXPECT_EQ(ds.recNo(), 0);
    EXPECT_TRUE(ds.eof());
    // Once the snapshot is empty, deleteRow and edit throw.
    EXPECT_THROW(ds.deleteRow(), Error);
    EXPECT_THROW(ds.edit(), Error);
    EXPECT_EQ(db.count(QStringLiteral("scnr")), 0);
}

TEST_F(StoreDataset, LocateIsExactAndCaseSensitive)
{
    // Doubling the quote in 'it''s' is SQL's way of writing it's.
    db.exec(QStringLiteral(
        "insert into word (word) values ('abc '), ('ab'), ('ABC'), ('abc'), ('it''s'), ('手机')"));
    Dataset ds(connection);
    openOn(ds, QStringLiteral("select * from word"));
    // locate compares whole values: 'abc' passes over 'abc ' with its trailing space and finds
    // record 4, and neither 'a' nor 'Abc' matches anything.
    EXPECT_TRUE(ds.locate(QStringLiteral("word"), QStringLiteral("abc")));
    EXPECT_EQ(ds.recNo(), 4);
    EXPECT_TRUE(ds.locate(QStringLiteral("word"), QStringLiteral("ABC")));
    EXPECT_EQ(ds.recNo(), 3);
    EXPECT_FALSE(ds.locate(QStringLiteral("word"), QStringLiteral("a")));
    EXPECT_FALSE(ds.locate(QStringLiteral("word"), QStringLiteral("Abc")));
    EXPECT_EQ(ds.recNo(), 3); // a miss stays
    // The field name is matched without regard to case, the value with it.
    EXPECT_TRUE(ds.locate(QStringLiteral("WORD"), QStringLiteral("it's")));
    EXPECT_EQ(ds.recNo(), 5);
    EXPECT_TRUE(ds.locate(QStringLiteral("word"), QStringLiteral("手机")));
    EXPECT_EQ(ds.recNo(), 6);
    EXPECT_THROW(ds.locate(QStringLiteral("nosuch"), QStringLiteral("x")), Error);

    // The quoted-literal statement form finds a keyword with a quote.
    openOn(ds, QStringLiteral("select * from word where word='it''s'"));
    EXPECT_EQ(ds.recordCount(), 1);
}

TEST_F(StoreDataset, BoundValuesAreNeverReadAsStatementText)
{
    // The value carries quotes and an OR clause; bound to ?, it is compared only as text, so it
    // matches no row.
    const QString hostile = QStringLiteral("x' or '1'='1");
    db.exec(
        QStringLiteral("insert into tpb (word, tpid, bh) values ('手机', 'a', '1'), ('it''s', 'b', '2')"));
    Dataset ds(connection);
    ds.setSql(QStringLiteral("select * from tpb where word=?"), {hostile});
    ds.open();
    EXPECT_EQ(ds.recordCount(), 0);
    ds.setSql(QStringLiteral("select * from tpb where word=?"), {QStringLiteral("it's")});
    ds.open();
    ASSERT_EQ(ds.recordCount(), 1);
    EXPECT_EQ(ds.fieldText(QStringLiteral("tpid")), QStringLiteral("b"));
    // A new statement text drops the values of the old one.
    ds.setSql(QStringLiteral("select * from tpb"));
    EXPECT_TRUE(ds.params().isEmpty());

    // Connection::execute binds its list in order to the ? marks.
    connection.execute(QStringLiteral("update tpb set tpid=? where word=? and bh=?"),
                       {hostile, QStringLiteral("手机"), QStringLiteral("1")});
    EXPECT_EQ(db.scalar(QStringLiteral("select tpid from tpb where word='手机'")), hostile);
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from tpb where tpid=''")), QStringLiteral("0"));
    ds.setSql(QStringLiteral("delete from tpb where word=?"), {hostile});
    ds.execute();
    // Deleting with the same bound text removes only the row that holds it exactly, leaving 2.
    EXPECT_EQ(db.count(QStringLiteral("tpb")), 2);
    // An unknown column throws even when values are bound.
    EXPECT_THROW(connection.execute(QStringLiteral("update tpb set tpid=? where nosuch=?"), {1, 2}), Error);
}

TEST_F(StoreDataset, LocateMatchesNumbersAndTextsOfNumbers)
{
    // bh is given the integers 7 and 12, and cph the text '12'.
    db.exec(QStringLiteral("insert into cxnr (bh, cph) values (7, 'x'), (12, '12')"));
    Dataset ds(connection);
    openOn(ds, QStringLiteral("select * from cxnr"));
    // locate treats a number and its text as equal in both directions: the int 12 finds bh 12, the
    // text "7" finds bh 7, and the int 12 finds cph '12'.
    EXPECT_TRUE(ds.locate(QStringLiteral("bh"), 12));
    EXPECT_EQ(ds.recNo(), 2);
    EXPECT_TRUE(ds.locate(QStringLiteral("bh"), QStringLiteral("7")));
    EXPECT_EQ(ds.recNo(), 1);
    EXPECT_TRUE(ds.locate(QStringLiteral("cph"), 12));
    EXPECT_EQ(ds.recNo(), 2);
}

TEST_F(StoreDataset, OrderByUsesNumericCollationAndKeepsExactText)
{
    // jg holds texts of numbers. Ordering follows their values (0.99 < 9 < 58.50 < 100 < 1288),
    // yet each reads back as stored, trailing zero included.
    db.exec(QStringLiteral("insert into cxnr (cph, jg) values ('a', '100'), ('b', '9'), ('c', '58.50'), "
                           "('d', '1288'), ('e', '0.99')"));
    Dataset ds(connection);
    openOn(ds, QStringLiteral("select * from cxnr order by jg"));
    EXPECT_EQ(column(ds, QStringLiteral("jg")),
              (QStringList{QStringLiteral("0.99"), QStringLiteral("9"), QStringLiteral("58.50"),
                           QStringLiteral("100"), QStringLiteral("1288")}));
}

TEST_F(StoreDataset, ClientSortBothWaysIsStableAndRestores)
{
    // Statement order is insertion order here.
    db.exec(QStringLiteral("insert into cxnr (cph, jg, rc) values ('a', '100', '5'), ('b', '9', '300'), "
                           "('c', '58.50', '40'), ('d', '9', '7'), ('e', null, '1'), ('f', '面议', '2')"));
    Dataset ds(connection);
    openOn(ds, QStringLiteral("select * from cxnr"));
    ds.setRecNo(3); // 'c'
    QSignalSpy resets(&ds, &Dataset::reset);

    // Ascending: the null ('e') comes first, then the numbers by value, with the two '9' rows b
    // and d in statement order, and the text that is not a number comes last.
    ds.sort(QStringLiteral("jg"));
    EXPECT_EQ(ds.sortSpec(), QStringLiteral("jg"));
    EXPECT_EQ(column(ds, QStringLiteral("cph")),
              (QStringList{QStringLiteral("e"), QStringLiteral("b"), QStringLiteral("d"), QStringLiteral("c"),
                           QStringLiteral("a"), QStringLiteral("f")}));
    // A sort emits one reset and keeps the same row current, now at a new record number.
    EXPECT_EQ(ds.fieldText(QStringLiteral("cph")), QStringLiteral("c")); // the current row stays current
    EXPECT_EQ(ds.fieldText(QStringLiteral("jg")), QStringLiteral("58.50"));
    EXPECT_EQ(resets.size(), 1);

    // Descending reverses the keys but keeps ties in statement order: b still comes before d.
    ds.sort(QStringLiteral("jg desc"));
    EXPECT_EQ(column(ds, QStringLiteral("cph")),
              (QStringList{QStringLiteral("f"), QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("b"),
                           QStringLiteral("d"), QStringLiteral("e")}));

    // The direction word is accepted in either letter case.
    ds.sort(QStringLiteral("rc DESC"));
    EXPECT_EQ(column(ds, QStringLiteral("rc")),
              (QStringList{QStringLiteral("300"), QStringLiteral("40"), QStringLiteral("7"),
                           QStringLiteral("5"), QStringLiteral("2"), QStringLiteral("1")}));

    // A column without the numeric collation sorts by text.
    ds.sort(QStringLiteral("cxsj, cph DESC"));
    // Several keys separated by commas are accepted; the first row here comes out as 'f', the
    // highest cph.
    EXPECT_EQ(ds.fieldAt(0, static_cast<int>(ds.fieldNames().indexOf(QStringLiteral("cph")))).toString(),
              QStringLiteral("f"));

    // An empty spec restores statement order.
    ds.sort(QString());
    EXPECT_EQ(column(ds, QStringLiteral("cph")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                           QStringLiteral("e"), QStringLiteral("f")}));
    // An unknown column or an unrecognised direction word throws.
    EXPECT_THROW(ds.sort(QStringLiteral("nosuch")), Error);
    EXPECT_THROW(ds.sort(QStringLiteral("jg sideways")), Error);

    // Appended rows join the end of the statement order; reopening drops the sort.
    ds.sort(QStringLiteral("jg"));
    // After the post the new row goes at the end (recNo 7) rather than to its place by key;
    // sorting again puts 'g' (jg 1) right after the null.
    ds.append();
    ds.setField(QStringLiteral("cph"), QStringLiteral("g"));
    ds.setField(QStringLiteral("jg"), QStringLiteral("1"));
    ds.post();
    EXPECT_EQ(ds.recNo(), 7);
    ds.sort(QStringLiteral("jg"));
    EXPECT_EQ(column(ds, QStringLiteral("cph")).mid(0, 2),
              (QStringList{QStringLiteral("e"), QStringLiteral("g")}));
    ds.sort(QString());
    EXPECT_EQ(column(ds, QStringLiteral("cph")).last(), QStringLiteral("g"));
    // open() drops the sort, and sortSpec is empty again.
    ds.open();
    EXPECT_EQ(ds.sortSpec(), QString());
}

TEST_F(StoreDataset, AppendedRowsTakeTheStatementsOrderWorkedOutFromACopy)
{
    // The statement orders by jg, so appended rows sit out of that order until it is worked out
    // again.
    db.exec(QStringLiteral("insert into cxnr (cph, jg) values ('a', '400.83'), ('b', '9')"));
    Dataset ds(connection);
    openOn(ds, QStringLiteral("select * from cxnr where cph <> 'z' order by jg"));
    // nullptr means the snapshot already stands in statement order and there is nothing to work
    // out.
    EXPECT_EQ(ds.statementOrderKeys(), nullptr); // as the statement gave them
    {
        Dataset::AppendBatch batch(ds);
        // The values mix numeric texts with leading or trailing zeros, an integer, a null, a
        // negative number and a text that is not a number.
        for (const auto& [cph, jg] :
             std::vector<std::pair<QString, QVariant>>{{QStringLiteral("c"), QStringLiteral("519.00")},
                                                       {QStringLiteral("d"), QStringLiteral("53.2")},
                                                       {QStringLiteral("e"), QStringLiteral("面议")},
                                                       {QStringLiteral("f"), QVariant()},
                                                       {QStringLiteral("g"), 35},
                                                       {QStringLiteral("h"), QStringLiteral("0035.30")},
                                                       {QStringLiteral("i"), QStringLiteral("-1")}}) {
            ds.append();
            ds.setField(QStringLiteral("cph"), cph);
            ds.setField(QStringLiteral("jg"), jg);
            ds.post();
        }
        // While the batch holds rows back, no keys are handed out.
        EXPECT_EQ(ds.statementOrderKeys(), nullptr); // rows still held back
    }
    ds.first();
    ds.next(); // 'a' current

    // statementOrderKeys hands out a shared, read-only copy of what ordering needs, so
    // Dataset::order can run on another thread without touching ds. 'a' is made current to check
    // that the cursor follows its row.
    std::shared_ptr<const Dataset::OrderKeys> keys = ds.statementOrderKeys();
    ASSERT_NE(keys, nullptr);
    std::vector<int> order;
    std::thread([&] { order = Dataset::order(*keys); }).join();
    // Nothing moves before the order is applied.
    EXPECT_EQ(column(ds, QStringLiteral("cph")).join(QString()), QStringLiteral("bacdefghi"));
    // applyStatementOrder returns true when the snapshot still matches the copy, and moves the
    // rows; the cursor stays on 'a'.
    EXPECT_TRUE(ds.applyStatementOrder(*keys, order));
    EXPECT_EQ(ds.fieldText(QStringLiteral("cph")), QStringLiteral("a"));

    // The order SQLite itself gives the same statement.
    Dataset fresh(connection);
    openOn(fresh, ds.sql());
    EXPECT_EQ(column(ds, QStringLiteral("cph")), column(fresh, QStringLiteral("cph")));
    // fibghdace is: null, -1, 9, 35, 0035.30, 53.2, 400.83, 519.00, and then the text that is not
    // a number.
    EXPECT_EQ(column(ds, QStringLiteral("cph")).join(QString()), QStringLiteral("fibghdace"));
    EXPECT_EQ(ds.statementOrderKeys(), nullptr);

    // Rows that changed after the copy are left as they are: the order is for other rows.
    ds.last();
    // Editing 'e' to jg 1 puts it out of order, so new keys are handed out; the row appended after
    // them makes that copy stale.
    ds.edit();
    ds.setField(QStringLiteral("jg"), QStringLiteral("1"));
    ds.post();
    keys = ds.statementOrderKeys();
    ASSERT_NE(keys, nullptr);
    order = Dataset::order(*keys);
    ds.append();
    ds.setField(QStringLiteral("cph"), QStringLiteral("j"));
    ds.setField(QStringLiteral("jg"), QStringLiteral("2"));
    ds.post();
    // The copy no longer matches, so nothing moves: 'e' keeps its place and 'j' stays last.
    EXPECT_FALSE(ds.applyStatementOrder(*keys, order));
    EXPECT_EQ(column(ds, QStringLiteral("cph")).join(QString()), QStringLiteral("fibghdacej"));

    // A column sort and back restores the statement's order, the appended rows in it.
    ds.sort(QStringLiteral("cph desc"));
    // After a client sort no keys are handed out, because the user's order stands.
    EXPECT_EQ(ds.statementOrderKeys(), nullptr); // the user's order stands
    ds.sort(QString());
    // Going back to statement order places 'e' (1) and 'j' (2) by value after 'i' (-1).
    EXPECT_EQ(column(ds, QStringLiteral("cph")).join(QString()), QStringLiteral("fiejbghdac"));
    EXPECT_EQ(ds.statementOrderKeys(), nullptr);
}

TEST_F(StoreDataset, AnOrderStoppedOnTheWayMovesNothing)
{
    // The recursive CTE inserts 3000 rows whose jg values fall between 0 and 3000.
    db.exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
                           "insert into cxnr (cph, jg) select 'p' || i, (i * 7919) % 3001 from n"));
    Dataset ds(connection);
    openOn(ds, QStringLiteral("select * from cxnr order by jg"));
    // Editing the last row to 0.5 puts it out of order, so keys are handed out.
    ds.last();
    ds.edit();
    ds.setField(QStringLiteral("jg"), QStringLiteral("0.5"));
    ds.post();
    const std::shared_ptr<const Dataset::OrderKeys> keys = ds.statementOrderKeys();
    ASSERT_NE(keys, nullptr);
    // A stop requested before order() runs makes it return an empty vector. Applying an empty
    // order returns false and leaves the edited row as record 3000.
    std::stop_source stop;
    stop.request_stop();
    const std::vector<int> stopped = Dataset::order(*keys, stop.get_token());
    EXPECT_TRUE(stopped.empty());
    EXPECT_FALSE(ds.applyStatementOrder(*keys, stopped));
    EXPECT_EQ(ds.fieldText(QStringLiteral("jg")), QStringLiteral("0.5"));
    EXPECT_EQ(ds.recNo(), 3000);

    // A full order moves the edited row to the front, because 0.5 sorts before every other value
    // here.
    EXPECT_TRUE(ds.applyStatementOrder(*keys, Dataset::order(*keys)));
    EXPECT_EQ(ds.fieldAt(0, static_cast<int>(ds.fieldNames().indexOf(QStringLiteral("jg")))).toString(),
              QStringLiteral("0.5"));
}

TEST_F(StoreDataset, NonTableSelectIsReadOnly)
{
    db.exec(QStringLiteral("insert into cxnr (cph, jg) values ('a', '2')"));
    Dataset ds(connection);
    // A select of named columns is not treated as a plain table select, so append, edit and
    // deleteRow all throw.
    openOn(ds, QStringLiteral("select cph, jg from cxnr"));
    EXPECT_EQ(ds.fieldNames(), (QStringList{QStringLiteral("cph"), QStringLiteral("jg")}));
    EXPECT_EQ(ds.fieldText(QStringLiteral("jg")), QStringLiteral("2"));
    EXPECT_THROW(ds.append(), Error);
    EXPECT_THROW(ds.edit(), Error);
    db.exec(QStringLiteral("insert into cxnr (cph, jg) values ('b', '10')"));
    ds.open();
    // Sorting still compares jg by value ('2' before '10').
    ds.sort(QStringLiteral("jg")); // still by value: the column keeps its collation
    EXPECT_EQ(column(ds, QStringLiteral("cph")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_THROW(ds.deleteRow(), Error);
    EXPECT_EQ(db.count(QStringLiteral("cxnr")), 2);

    // Upper-case keywords with WHERE and ORDER BY still make a plain table select, so even an
    // empty result can be appended to.
    openOn(ds, QStringLiteral("SELECT * FROM cxnr WHERE sjlx=\"全部\" ORDER BY jg"));
    EXPECT_EQ(ds.recordCount(), 0);
    ds.append(); // a plain table select, in any letter case, can be changed
    ds.setField(QStringLiteral("sjlx"), QStringLiteral("淘宝网"));
    ds.post();
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from cxnr where sjlx=\"淘宝网\"")),
              QStringLiteral("1"));
}

TEST_F(StoreDataset, ErrorsCarrySqliteMessages)
{
    // With cxnr dropped, open fails; the message is the code's prefix followed by SQLite's text.
    db.exec(QStringLiteral("drop table cxnr"));
    Dataset ds(connection);
    ds.setSql(QStringLiteral("select * from cxnr order by jg"));
    try {
        ds.open();
        FAIL() << "opened a missing table";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("数据库操作失败：no such table: cxnr"));
    }
    // A failed open leaves the dataset inactive.
    EXPECT_FALSE(ds.isActive());

    ds.setSql(QStringLiteral("delete from cxnr"));
    // execute on the missing table throws as well.
    EXPECT_THROW(ds.execute(), Error);
    EXPECT_THROW(ds.open(), Error); // returns no rows

    ds.setSql(QStringLiteral("select * from word"));
    ds.open();
    EXPECT_THROW(ds.setField(QStringLiteral("word"), QStringLiteral("x")), Error); // not editing
    ds.append();
    // setField with an unknown name throws even during an append.
    EXPECT_THROW(ds.setField(QStringLiteral("nosuch"), 1), Error);

    // This Connection is never opened, so open() on its dataset throws.
    Connection closed(db.path());
    Dataset noConnection(closed);
    noConnection.setSql(QStringLiteral("select * from word"));
    EXPECT_THROW(noConnection.open(), Error);
}

TEST_F(StoreDataset, TwoConnectionsShareTheFile)
{
    // Two connections on the same file: each dataset sees the other's writes only after it is
    // reopened.
    Connection second(db.path());
    second.open();
    Dataset writer(connection);
    Dataset reader(second);
    openOn(writer, QStringLiteral("select * from tpb"));
    openOn(reader, QStringLiteral("select * from tpb"));

    writer.append();
    writer.setField(QStringLiteral("tpid"), QStringLiteral("p1"));
    writer.post();
    reader.open();
    EXPECT_EQ(reader.recordCount(), 1);

    // The reader's connection writes while the writer's dataset stays open.
    reader.append();
    reader.setField(QStringLiteral("tpid"), QStringLiteral("p2"));
    reader.post();
    // The writer's snapshot stays at one row until open() runs it again.
    EXPECT_EQ(writer.recordCount(), 1);
    writer.open();
    EXPECT_EQ(writer.recordCount(), 2);
}

TEST_F(StoreDataset, KeepsWorkingAcrossAConnectionReopen)
{
    Dataset ds(connection);
    openOn(ds, QStringLiteral("select * from tpb"));
    ds.append();
    ds.setField(QStringLiteral("tpid"), QStringLiteral("before"));
    ds.post();

    // The show step closes and reopens the connection under open query objects.
    connection.close();
    connection.open();
    // Appends, edits and posts still work on the reopened connection; the 'before' row gets its
    // bh.
    ds.append();
    ds.setField(QStringLiteral("tpid"), QStringLiteral("after"));
    ds.post();
    ds.first();
    ds.edit();
    ds.setField(QStringLiteral("bh"), QStringLiteral("1"));
    ds.post();
    EXPECT_EQ(db.count(QStringLiteral("tpb")), 2);
    EXPECT_EQ(db.scalar(QStringLiteral("select bh from tpb where tpid='before'")), QStringLiteral("1"));
}

TEST_F(StoreDataset, SecondThreadReadsWhileRowsArePosted)
{
    // The thumbnail fetcher walks its own cursor over cxnr on the shared connection
    // while the window's thread appends.
    std::atomic<bool> done = false;
    // The reader counts every Error it catches while posts go on, and the test expects none.
    // passes > 0 shows that at least one full walk finished.
    std::atomic<int> failures = 0;
    std::atomic<int> passes = 0;
    std::thread reader([&] {
        Dataset walker(connection);
        walker.setSql(QStringLiteral("select * from cxnr order by jg"));
        do {
            try {
                walker.open();
                for (walker.first(); !walker.eof(); walker.next())
                    (void)walker.fieldText(QStringLiteral("cph"));
                ++passes;
            } catch (const Error&) {
                ++failures;
            }
        } while (!done);
    });
    // 200 appends, each written at once, with jg cycling through 0 to 16.
    Dataset ds(connection);
    openOn(ds, QStringLiteral("select * from cxnr order by jg"));
    for (int i = 0; i < 200; ++i) {
        ds.append();
        ds.setField(QStringLiteral("cph"), QString::number(i));
        ds.setField(QStringLiteral("jg"), QString::number(i % 17));
        ds.post();
    }
    done = true;
    reader.join();
    EXPECT_EQ(failures, 0);
    EXPECT_GT(passes, 0);
    EXPECT_EQ(db.count(QStringLiteral("cxnr")), 200);
}

TEST_F(StoreDataset, SignalsLetAModelFollow)
{
    db.exec(QStringLiteral("insert into tpb (tpid) values ('a'), ('b')"));
    Dataset ds(connection);
    // The spies are connected before open, so the reset from open is counted.
    QSignalSpy resets(&ds, &Dataset::reset);
    QSignalSpy aboutToReset(&ds, &Dataset::aboutToReset);
    QSignalSpy aboutToRemove(&ds, &Dataset::rowAboutToBeRemoved);
    int countWhenAboutToRemove = -1;
    // The slot reads recordCount during rowAboutToBeRemoved and gets 2, so the row is still in the
    // snapshot when the signal goes out.
    QObject::connect(&ds, &Dataset::rowAboutToBeRemoved, [&] { countWhenAboutToRemove = ds.recordCount(); });
    openOn(ds, QStringLiteral("select * from tpb"));
    EXPECT_EQ(resets.size(), 1);
    EXPECT_EQ(aboutToReset.size(), 1);
    ds.deleteRow();
    EXPECT_EQ(aboutToRemove.size(), 1);
    EXPECT_EQ(countWhenAboutToRemove, 2);
    // close emits a second reset and empties the snapshot.
    ds.close();
    EXPECT_EQ(resets.size(), 2);
    EXPECT_FALSE(ds.isActive());
    EXPECT_EQ(ds.recordCount(), 0);
}

} // namespace
} // namespace kova

namespace kova {
namespace {

// Short texts read from the table are shared between rows; every value still reads as
// stored, past the number of texts kept for sharing, and a row edited leaves the rows that
// shared its text as they were.
TEST_F(StoreDataset, SharedShortTextsReadAsStoredAndStayApart)
{
    // 6000 rows: word is the same text in every row and tpid is unique. bh is null when i % 5 is
    // 0, a long unique text when it is 1, and otherwise one of seven short texts built from i % 7.
    db.exec(QStringLiteral(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 6000) "
        "insert into tpb (word, tpid, bh) select '当当网', 'p' || i, case when i % 5 = 0 then null "
        "when i % 5 = 1 then '商品名称很长很长很长很长很长很长很长很长很长很长很长' || i else '标签' || (i % "
        "7) end from n"));
    Dataset ds(connection);
    openOn(ds, QStringLiteral("select * from tpb order by rowid"));
    ASSERT_EQ(ds.recordCount(), 6000);
    // Builds the column straight from SQL in rowid order, with null shown as <null> and values
    // joined by |, for comparison with what the snapshot reads.
    const auto expected = [&](const char* field) {
        return db.scalar(
            QStringLiteral("select group_concat(coalesce(%1, '<null>'), '|') from (select %1 from tpb "
                           "order by rowid)")
                .arg(QString::fromLatin1(field)));
    };
    // Builds the same joined text from the snapshot, so a value shared wrongly between rows shows
    // as a mismatch.
    const auto read = [&](const QString& field) {
        QStringList values;
        const int column = static_cast<int>(ds.fieldNames().indexOf(field));
        for (int row = 0; row < ds.recordCount(); ++row) {
            const QVariant value = ds.fieldAt(row, column);
            values << (value.isNull() ? QStringLiteral("<null>") : value.toString());
        }
        return values.join(QLatin1Char('|'));
    };
    for (const char* field : {"word", "tpid", "bh"})
        EXPECT_EQ(read(QString::fromLatin1(field)), expected(field)) << field;

    // Record 3 and record 17 both hold the short text for i % 7 = 3. After the edit and an append
    // of that same text, record 17 (index 16) still reads it, so the edit reached only record 3.
    ds.setRecNo(3); // bh "标签3", as row 17 has it
    ds.edit();
    ds.setField(QStringLiteral("bh"), QStringLiteral("改了"));
    ds.post();
    ds.append();
    ds.setField(QStringLiteral("word"), QStringLiteral("当当网"));
    ds.setField(QStringLiteral("bh"), QStringLiteral("标签3"));
    ds.post();
    EXPECT_EQ(ds.fieldText(QStringLiteral("bh")), QStringLiteral("标签3"));
    EXPECT_EQ(read(QStringLiteral("bh")), expected("bh"));
    EXPECT_EQ(ds.fieldAt(16, static_cast<int>(ds.fieldNames().indexOf(QStringLiteral("bh")))).toString(),
              QStringLiteral("标签3"));
}

} // namespace
} // namespace kova
