/*
 * Holds the result of a SQLite query in memory, one PackedRow per row, with a cursor, a Browse,
 * Edit or Insert state, and signals that keep attached views in step. open recognises a plain
 * "select * from <table>" and also fetches each row's rowid, which is what allows edits, inserts
 * and deletes to be written back to that table by rowid. Each row carries the position the
 * statement produced it in. Sorting, restoring the statement's order and discarding an append
 * batch all rely on that position. Rows appended inside a batch are announced to views later in
 * one range. m_generation changes on each structural change, so an OrderKeys copy sorted on
 * another thread is applied only if nothing changed since it was taken.
 */
#include "Dataset.h"

#include "Connection.h"
#include "Error.h"
#include "Statement.h"

#include <QAnyStringView>
#include <QRegularExpression>

#include <QScopeGuard>
#include <QUtf8StringView>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

namespace kova {
namespace {

// Doubles embedded double quotes and wraps the name: a"b becomes "a""b".
QByteArray quoteIdentifier(const QString& name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return '"' + quoted.toUtf8() + '"';
}

// Strips one pair of "", `` or [] delimiters. A doubled delimiter inside quotes or backquotes is
// undone, so "a""b" gives a"b; a bracketed name is kept as written. A token of one character, or
// one without matching delimiters, is returned unchanged.
QString unquoteIdentifier(const QString& token)
{
    if (token.size() >= 2) {
        const QChar open = token.front();
        const QChar close = token.back();
        if ((open == u'"' && close == u'"') || (open == u'`' && close == u'`'))
            return token.mid(1, token.size() - 2).replace(QString(2, open), QString(open));
        if (open == u'[' && close == u']')
            return token.mid(1, token.size() - 2);
    }
    return token;
}

struct SelectStar {
    QString table;     // unquoted
    QString rewritten; // the same select, also fetching the row id as its first column
};

// Recognises "select * from <table>" optionally followed by a where, order by or limit
// clause; anything else (joins, aliases, grouping) is not a plain table select.
std::optional<SelectStar> parseSelectStar(const QString& sql)
{
    // The table token may be double-quoted with "" escapes, backquoted, bracketed or a bare
    // identifier.
    static const QRegularExpression head(
        QStringLiteral(
            R"(^\s*select\s+\*\s+from\s+("(?:[^"]|"")+"|`[^`]+`|\[[^\]]+\]|[A-Za-z_][A-Za-z0-9_$]*))"),
        QRegularExpression::CaseInsensitiveOption);
    // What follows the table must be blank, a semicolon with anything after it, or a where, order
    // or limit clause. Anything else, such as a join, a comma or an alias, rejects the statement.
    static const QRegularExpression tail(QStringLiteral(R"(^(\s*(;.*)?|\s+(where|order|limit)\b.*)$)"),
                                         QRegularExpression::CaseInsensitiveOption |
                                             QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = head.match(sql);
    if (!m.hasMatch())
        return std::nullopt;
    const QString rest = sql.mid(m.capturedEnd());
    const QRegularExpressionMatch t = tail.match(rest);
    if (!t.hasMatch())
        return std::nullopt;
    const QString token = m.captured(1);
    SelectStar result;
    result.table = unquoteIdentifier(token);
    // The token is reused exactly as written, so "select * from t where x=1" becomes "select
    // t.rowid, * from t where x=1" and any quoting is kept.
    result.rewritten = QStringLiteral("select ") + token + QStringLiteral(".rowid, * from ") + token + rest;
    return result;
}

// Bool counts as a number, so true equals 1 in sameValue.
bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

bool isIntegral(const QVariant& v)
{
    return isNumber(v) && v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float;
}

// Two integral values are compared exactly as qint64; if either side is floating point, both are
// compared as double, so 2 and 2.0 are equal.
int compareNumbers(const QVariant& a, const QVariant& b)
{
    if (isIntegral(a) && isIntegral(b)) {
        const qint64 x = a.toLongLong();
        const qint64 y = b.toLongLong();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const double x = a.toDouble();
    const double y = b.toDouble();
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Null equals only null. A number and a text are compared as strings, so a stored integer 5
// matches the text "5".
bool sameValue(const QVariant& stored, const QVariant& wanted)
{
    if (stored.isNull() || wanted.isNull())
        return stored.isNull() && wanted.isNull();
    if (isNumber(stored) && isNumber(wanted))
        return compareNumbers(stored, wanted) == 0;
    return stored.toString() == wanted.toString();
}

// memcmp on the common prefix, then the shorter one first: "ab" sorts before "abc".
int compareBytes(QByteArrayView a, QByteArrayView b)
{
    const int c = std::memcmp(a.data(), b.data(), static_cast<size_t>(std::min(a.size(), b.size())));
    if (c != 0)
        return c < 0 ? -1 : 1;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// The storage class order SQLite uses: null, numbers, text, blobs.
int storageRank(PackedRow::Kind kind)
{
    switch (kind) {
    case PackedRow::Kind::Null:
        return 0;
    case PackedRow::Kind::Integer:
    case PackedRow::Kind::Real:
        return 1;
    case PackedRow::Kind::Text:
        return 2;
    case PackedRow::Kind::Blob:
        return 3;
    }
    return 0;
}

// Mixed integer and real values compare as doubles; two integers compare exactly.
int compareNumbers(const PackedRow::Ref& a, const PackedRow::Ref& b)
{
    if (a.kind == PackedRow::Kind::Integer && b.kind == PackedRow::Kind::Integer)
        return a.integer < b.integer ? -1 : (a.integer > b.integer ? 1 : 0);
    const double x = a.kind == PackedRow::Kind::Integer ? static_cast<double>(a.integer) : a.real;
    const double y = b.kind == PackedRow::Kind::Integer ? static_cast<double>(b.integer) : b.real;
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Values of different storage classes order by rank alone, and the result may then be any signed
// value (a text against a null gives 2); callers use only its sign. Numeric text comparison
// applies only to columns with the numeric collation.
int compareRefs(const PackedRow::Ref& x, const PackedRow::Ref& y, bool numeric)
{
    const int c = storageRank(x.kind) - storageRank(y.kind);
    if (c != 0)
        return c;
    switch (x.kind) {
    case PackedRow::Kind::Integer:
    case PackedRow::Kind::Real:
        return compareNumbers(x, y);
    case PackedRow::Kind::Text:
        return numeric ? compareNumericText(x.bytes.data(), static_cast<int>(x.bytes.size()), y.bytes.data(),
                                            static_cast<int>(y.bytes.size()))
                       : compareBytes(x.bytes, y.bytes);
    case PackedRow::Kind::Blob:
        return compareBytes(x.bytes, y.bytes);
    case PackedRow::Kind::Null:
        break;
    }
    return 0;
}

} // namespace

// A copy of the sort keys of every row (k to a row), texts in one buffer of their own.
class Dataset::OrderKeys {
public:
    // The dataset's m_generation when the copy was taken; applyStatementOrder refuses the order
    // once it differs.
    quint64 generation = 0;
    size_t rows = 0;
    std::vector<SortKey> keys;
    // Row-major, k references per row: the key j of row i is at i * k + j.
    std::vector<PackedRow::Ref> refs;
    // Owns the key texts when refs point into it. sortedEntries leaves it empty, and its refs
    // point into m_texts.
    QByteArray text;
};

Dataset::Dataset(Connection& connection, QObject* parent)
    : QObject(parent), m_connection(connection), m_cache(std::make_unique<StatementCache>())
{
}

Dataset::~Dataset() = default;

// Closes first, so views are reset before the statement text and parameters go.
void Dataset::clear()
{
    close();
    m_lines.clear();
    m_params.clear();
}

// Any change to the statement closes the dataset; open must be called again.
void Dataset::add(const QString& line)
{
    close();
    m_lines.append(line);
}

void Dataset::setSql(const QString& sql)
{
    clear();
    add(sql);
}

void Dataset::setSql(const QString& sql, QVariantList params)
{
    // setSql clears the parameters, so they can only be stored after it.
    setSql(sql);
    m_params = std::move(params);
}

QString Dataset::sql() const
{
    return m_lines.join(QLatin1Char('\n'));
}

// Prepares the rowid-fetching form of a plain table select, else the statement as written. It
// binds the parameters, reads every row, and then replaces the whole state between aboutToReset
// and reset.
void Dataset::open()
{
    close();
    sqlite3* db = m_connection.handle();
    const QString text = sql();
    const std::optional<SelectStar> plain = parseSelectStar(text);

    std::unique_ptr<Statement> statement;
    bool withRowid = false;
    if (plain) {
        // A rowid-fetching statement that fails to prepare (on a view, say) is ignored; the plain
        // statement is then prepared, and any real error is thrown from there.
        try {
            statement = std::make_unique<Statement>(db, plain->rewritten.toUtf8());
            withRowid = true;
        } catch (const Error&) {
            // No row id (a view, say): the plain statement below reports real errors.
        }
    }
    if (!statement)
        statement = std::make_unique<Statement>(db, text.toUtf8());
    // SQLite parameters are numbered from 1, in the order of m_params.
    for (int i = 0; i < m_params.size(); ++i)
        statement->bind(i + 1, m_params.at(i));
    const int count = statement->columnCount();
    if (count == 0)
        throw Error(QStringLiteral("该数据库语句不返回记录：") + text);

    // With the rowid in column 0, the visible columns start at 1.
    const int first = withRowid ? 1 : 0;
    QStringList columns;
    std::vector<bool> numeric;
    for (int i = first; i < count; ++i) {
        columns.append(statement->columnName(i));
        // The column's own collation, through the table it comes from (also for selects
        // of single columns).
        bool isNumeric = false;
        sqlite3_stmt* raw = statement->get();
        const char* table = sqlite3_column_table_name(raw, i);
        const char* origin = sqlite3_column_origin_name(raw, i);
        const char* collation = nullptr;
        // Only columns that come straight from a table have an origin; an expression column has
        // none and sorts as ordinary text.
        if (table && origin &&
            sqlite3_table_column_metadata(db, sqlite3_column_database_name(raw, i), table, origin, nullptr,
                                          &collation, nullptr, nullptr, nullptr) == SQLITE_OK &&
            collation)
            isNumeric = sqlite3_stricmp(collation, "KOVANUM") == 0;
        numeric.push_back(isNumeric);
    }

    std::vector<Row> rows;
    qint64 order = 0;
    while (statement->step()) {
        Row row;
        // -1 marks a row that has no rowid; such a dataset refuses edits in requireTable.
        row.rowid = withRowid ? sqlite3_column_int64(statement->get(), 0) : -1;
        // Statement position: stable sorts start from it, reorder finds the current row by it, and
        // discardAppendBatch removes rows at or past the batch start.
        row.order = order++;
        row.values = PackedRow::read(statement->get(), first, count - first, count - first, m_texts);
        rows.push_back(std::move(row));
    }

    // Pending announcements and batch moves are dropped, because the reset replaces every row.
    m_unannounced = -1; // a reset announces every row
    m_batchMoved = false;
    ++m_generation;
    m_outOfStatementOrder = false;
    emit aboutToReset();
    // Only a statement whose rowid form prepared gets a table name, and only such a dataset can be
    // edited.
    m_table = withRowid ? plain->table : QString();
    m_columns = columns;
    // Cached insert texts depend on the column set, which may have changed.
    m_insertSql.clear();
    m_quotedColumns.clear();
    for (const QString& name : columns)
        m_quotedColumns.push_back(quoteIdentifier(name));
    m_numericColumn = std::move(numeric);
    m_rows = std::move(rows);
    m_nextOrder = order;
    m_index = m_rows.empty() ? -1 : 0;
    // Reopening inside a batch moves the batch start to the end of the rows just read, so
    // discarding the batch keeps them.
    if (m_batchDepth > 0)
        markBatchStart(); // the rows just read are the snapshot's own
    m_bof = true;
    m_eof = m_rows.empty();
    m_sortSpec.clear();
    m_state = EditState::Browse;
    m_pending.clear();
    m_changed.clear();
    m_active = true;
    emit reset();
    emit currentChanged(recNo());
}

void Dataset::close()
{
    // Closing an inactive dataset emits nothing.
    if (!m_active)
        return;
    m_unannounced = -1; // a reset announces every row
    m_batchMoved = false;
    ++m_generation;
    m_outOfStatementOrder = false;
    emit aboutToReset();
    m_active = false;
    m_table.clear();
    m_columns.clear();
    m_numericColumn.clear();
    m_rows.clear();
    m_index = -1;
    m_bof = m_eof = true;
    m_sortSpec.clear();
    m_state = EditState::Browse;
    m_pending.clear();
    m_changed.clear();
    // Prepared statements belong to the old table and column set.
    m_cache->clear();
    m_insertSql.clear();
    emit reset();
    emit currentChanged(0);
}

void Dataset::execute()
{
    m_connection.execute(sql(), m_params);
}

int Dataset::recordCount() const
{
    return m_active ? static_cast<int>(m_rows.size()) : 0;
}

// One-based; 0 means no current row or no open dataset.
int Dataset::recNo() const
{
    return m_active && m_index >= 0 ? m_index + 1 : 0;
}

void Dataset::setRecNo(int recNo)
{
    requireActive();
    // Pending edits are posted before moving, and a failed post throws here before the cursor
    // moves.
    checkBrowseMode();
    if (recNo < 1 || recNo > recordCount())
        throw Error(QStringLiteral("记录号 %1 超出范围（1 到 %2）").arg(recNo).arg(recordCount()));
    m_bof = m_eof = false;
    moveTo(recNo - 1);
}

void Dataset::first()
{
    requireActive();
    checkBrowseMode();
    m_bof = true;
    // bof is set even when rows exist; eof only when there are none.
    m_eof = m_rows.empty();
    if (!m_rows.empty())
        moveTo(0);
}

void Dataset::last()
{
    requireActive();
    checkBrowseMode();
    m_bof = m_eof = m_rows.empty();
    if (!m_rows.empty())
        moveTo(static_cast<int>(m_rows.size()) - 1);
}

void Dataset::next()
{
    requireActive();
    checkBrowseMode();
    if (m_index + 1 < static_cast<int>(m_rows.size())) {
        m_bof = m_eof = false;
        moveTo(m_index + 1);
    } else {
        // At the last row the cursor stays where it is and only eof is set.
        m_eof = true;
    }
}

void Dataset::prior()
{
    requireActive();
    checkBrowseMode();
    if (m_index > 0) {
        m_bof = m_eof = false;
        moveTo(m_index - 1);
    } else {
        // At the first row, or with no rows, the cursor stays and only bof is set.
        m_bof = true;
    }
}

bool Dataset::eof() const
{
    return !m_active || m_eof;
}

bool Dataset::bof() const
{
    return !m_active || m_bof;
}

QStringList Dataset::fieldNames() const
{
    return m_columns;
}

bool Dataset::hasField(const QString& name) const
{
    return columnIndex(name) >= 0;
}

QVariant Dataset::field(const QString& name) const
{
    if (!m_active)
        return {};
    const int column = requireColumn(name);
    // While editing or inserting, the pending values are read, not the stored row; an inserted
    // row's unset fields read as null.
    if (m_state != EditState::Browse)
        return m_pending[static_cast<size_t>(column)];
    if (m_index < 0)
        return {};
    return m_rows[static_cast<size_t>(m_index)].values.value(column, m_texts);
}

QString Dataset::fieldText(const QString& name) const
{
    const QVariant value = field(name);
    return value.isNull() ? QString() : value.toString();
}

// Reads stored values by position and ignores pending edits; any position out of range gives null.
QVariant Dataset::fieldAt(int row, int column) const
{
    if (!m_active || row < 0 || row >= static_cast<int>(m_rows.size()) || column < 0 ||
        column >= static_cast<int>(m_columns.size()))
        return {};
    return m_rows[static_cast<size_t>(row)].values.value(column, m_texts);
}

void Dataset::append()
{
    requireActive();
    requireTable();
    checkBrowseMode();
    // The new row exists only as pending values until post; every field starts null and unchanged.
    m_pending.assign(static_cast<size_t>(m_columns.size()), QVariant());
    m_changed.assign(static_cast<size_t>(m_columns.size()), false);
    m_state = EditState::Insert;
}

void Dataset::edit()
{
    requireActive();
    requireTable();
    // A second edit, or an edit during an insert, keeps the pending values.
    if (m_state != EditState::Browse)
        return;
    if (m_index < 0)
        throw Error(QStringLiteral("数据集是空的，没有可以修改的记录"));
    m_pending =
        m_rows[static_cast<size_t>(m_index)].values.values(static_cast<int>(m_columns.size()), m_texts);
    m_changed.assign(static_cast<size_t>(m_columns.size()), false);
    m_state = EditState::Edit;
}

void Dataset::setField(const QString& name, const QVariant& value)
{
    requireActive();
    if (m_state == EditState::Browse)
        throw Error(QStringLiteral("数据集不在修改或添加状态"));
    const auto column = static_cast<size_t>(requireColumn(name));
    m_pending[column] = value;
    // Only columns marked here are written by post; the other columns keep their stored or default
    // values.
    m_changed[column] = true;
}

// Writes pending values: an insert adds a row at the end and makes it current, and an edit updates
// the current row by rowid. Outside a batch views hear of the change at once; inside one the
// insert is announced later.
void Dataset::post()
{
    if (!m_active || m_state == EditState::Browse)
        return;
    // A failed post drops the pending changes, so later moves do not fail on them again.
    const EditState state = m_state;
    const std::vector<QVariant> pending = std::move(m_pending);
    const std::vector<bool> changed = std::move(m_changed);
    m_state = EditState::Browse;
    m_pending.clear();
    m_changed.clear();

    std::vector<int> columns;
    for (size_t i = 0; i < changed.size(); ++i) {
        if (changed[i])
            columns.push_back(static_cast<int>(i));
    }

    if (state == EditState::Insert) {
        // The statement depends only on which columns were set; a reading posts thousands of
        // rows with the same ones.
        QByteArray key(static_cast<qsizetype>(changed.size()), '0');
        for (int c : columns)
            key[c] = '1';
        // A reference into the map, so the text is built only the first time this key is seen.
        QByteArray& text = m_insertSql[key];
        if (text.isEmpty()) {
            text = "insert into " + quotedTable();
            if (columns.empty()) {
                text += " default values";
            } else {
                QByteArray names;
                QByteArray marks;
                for (int c : columns) {
                    if (!names.isEmpty()) {
                        names += ',';
                        marks += ',';
                    }
                    names += m_quotedColumns[static_cast<size_t>(c)];
                    marks += '?';
                }
                text += " (" + names + ") values (" + marks + ')';
            }
        }
        Row row = insertRow(text, columns, pending);
        if (row.values.isEmpty())
            throw Error(QStringLiteral("表 %1 中新添加的记录无法读回").arg(m_table));
        // New rows get positions after all existing ones, so the rows are no longer in the
        // statement's order until a sort renumbers them.
        row.order = m_nextOrder++;
        ++m_generation;
        m_outOfStatementOrder = true;
        const int position = static_cast<int>(m_rows.size());
        // Inside a batch nothing is emitted: m_unannounced keeps the first position not yet
        // announced, and endAppendBatch or the next move announces them together.
        if (m_batchDepth > 0) {
            m_rows.push_back(std::move(row));
            m_bof = m_eof = false;
            if (m_unannounced < 0)
                m_unannounced = position;
            m_index = position;
            m_batchMoved = true;
            return;
        }
        emit rowsAboutToBeInserted(position, position);
        m_rows.push_back(std::move(row));
        emit rowsInserted(position, position);
        m_bof = m_eof = false;
        moveTo(position);
        return;
    }

    // An edit that changed nothing, or one with no current row, runs no statement.
    if (columns.empty() || m_index < 0)
        return;
    Row& current = m_rows[static_cast<size_t>(m_index)];
    QByteArray text = "update " + quotedTable() + " set ";
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i > 0)
            text += ',';
        text += m_quotedColumns[static_cast<size_t>(columns[i])] + "=?";
    }
    // The rowid is bound after the set values, as the last placeholder.
    text += " where rowid=? returning rowid, *";
    Row fresh = writeRow(text, columns, pending, current.rowid);
    if (fresh.values.isEmpty())
        throw Error(QStringLiteral("表 %1 中要修改的记录已不存在").arg(m_table));
    current.values = std::move(fresh.values);
    ++m_generation;
    m_outOfStatementOrder = true;
    // Rows appended earlier in a batch are announced before the change, so the row index in
    // rowChanged exists for views.
    announceAppends();
    emit rowChanged(m_index);
}

// Emits nothing: an inserted row was never shown, and an edited row still holds its stored values.
void Dataset::cancel()
{
    m_state = EditState::Browse;
    m_pending.clear();
    m_changed.clear();
}

bool Dataset::isEditing() const
{
    return m_state != EditState::Browse;
}

// During an insert, deleting only drops the unsaved row. Otherwise pending edits are dropped and
// the current row is deleted by rowid. The cursor stays at the same position, or moves to the new
// last row: deleting the last of 5 rows leaves index 3.
void Dataset::deleteRow()
{
    requireActive();
    requireTable();
    if (m_state == EditState::Insert) {
        cancel();
        return;
    }
    cancel();
    if (m_index < 0)
        throw Error(QStringLiteral("数据集是空的，没有可以删除的记录"));
    {
        sqlite3* db = m_connection.handle();
        // Statements come from the cache by their text, so repeated deletes reuse one prepared
        // statement.
        Statement statement(db, m_cache->get(db, "delete from " + quotedTable() + " where rowid=?"));
        statement.bind(1, QVariant(m_rows[static_cast<size_t>(m_index)].rowid));
        statement.step();
    }
    const int position = m_index;
    ++m_generation;
    announceAppends();
    emit rowAboutToBeRemoved(position);
    m_rows.erase(m_rows.begin() + position);
    m_index = m_rows.empty() ? -1 : std::min(position, static_cast<int>(m_rows.size()) - 1);
    m_bof = m_eof = m_rows.empty();
    emit rowRemoved(position);
    emit currentChanged(recNo());
}

// Searches from the first row, not from the current one, and moves to the first match; returns
// false and stays put when nothing matches.
bool Dataset::locate(const QString& field, const QVariant& value)
{
    requireActive();
    checkBrowseMode();
    const int column = requireColumn(field);
    // A text looked for among texts is compared as it is stored, without decoding each row.
    const bool wantsText = !value.isNull() && !isNumber(value);
    const QString wanted = wantsText ? value.toString() : QString();
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const PackedRow& row = m_rows[i].values;
        bool found = false;
        // Stored text is compared to the UTF-8 bytes directly. A text looked for in a non-text
        // cell falls back to sameValue, so "5" finds an integer 5.
        if (const PackedRow::Ref ref = row.ref(column, m_texts);
            wantsText && ref.kind == PackedRow::Kind::Text)
            found = QAnyStringView::equal(wanted, QUtf8StringView(ref.bytes.data(), ref.bytes.size()));
        else
            found = sameValue(row.value(column, m_texts), value);
        if (found) {
            m_bof = m_eof = false;
            moveTo(static_cast<int>(i));
            return true;
        }
    }
    return false;
}

// Parses a list such as "Price DESC, id" into Price descending, then id ascending. Three words, or
// a second word other than ASC or DESC, throws, and so does an unknown column. An empty list gives
// no keys.
std::vector<Dataset::SortKey> Dataset::sortKeys(const QString& order) const
{
    std::vector<SortKey> keys;
    const QStringList parts = order.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const QStringList words = part.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        bool descending = false;
        if (words.size() == 2 && words[1].compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0)
            descending = true;
        else if (words.size() != 1 &&
                 !(words.size() == 2 && words[1].compare(QLatin1String("ASC"), Qt::CaseInsensitive) == 0))
            throw Error(QStringLiteral("排序方式不正确：") + order);
        SortKey key;
        key.column = requireColumn(unquoteIdentifier(words[0]));
        key.descending = descending;
        key.numeric = m_numericColumn[static_cast<size_t>(key.column)];
        keys.push_back(key);
    }
    return keys;
}

// Parses the statement's last "order by" clause, which must list only bare column names with
// optional ASC or DESC: "... order by a desc, b;" gives a descending, then b. Any expression, or a
// column the dataset lacks, gives nullopt.
std::optional<std::vector<Dataset::SortKey>> Dataset::statementKeys() const
{
    // The last "order by" of the text, when nothing but plain columns follow it.
    static const QRegularExpression clause(QStringLiteral(R"(\border\s+by\s+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QString text = sql();
    qsizetype from = -1;
    for (QRegularExpressionMatchIterator it = clause.globalMatch(text); it.hasNext();)
        from = it.next().capturedEnd();
    if (from < 0)
        return std::nullopt;
    QString rest = text.mid(from).trimmed();
    if (rest.endsWith(QLatin1Char(';')))
        rest.chop(1);
    static const QRegularExpression plain(
        QStringLiteral(
            R"(^\s*[A-Za-z_][A-Za-z0-9_]*(\s+(asc|desc))?\s*(,\s*[A-Za-z_][A-Za-z0-9_]*(\s+(asc|desc))?\s*)*$)"),
        QRegularExpression::CaseInsensitiveOption);
    if (!plain.match(rest).hasMatch())
        return std::nullopt;
    try {
        std::vector<SortKey> keys = sortKeys(rest);
        if (keys.empty())
            return std::nullopt;
        return keys;
    } catch (const Error&) {
        return std::nullopt; // a column the select does not return
    }
}

// Returns positions in m_rows in sorted order. Rows are first ranked by their order value so the
// stable sort keeps statement order among equal keys; positions are then mapped back. For row
// orders [2, 0, 1], byOrder is [1, 2, 0].
std::vector<int> Dataset::sortedEntries(const std::vector<SortKey>& keys) const
{
    // The keys of every row, as stored (texts as their UTF-8, not copied).
    OrderKeys copy;
    copy.rows = m_rows.size();
    copy.keys = keys;
    const size_t k = keys.size();
    copy.refs.resize(m_rows.size() * k);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        for (size_t j = 0; j < k; ++j)
            copy.refs[i * k + j] = m_rows[i].values.ref(keys[j].column, m_texts);
    }
    // Sorting always starts from the statement's order, so equal keys keep that order.
    std::vector<int> byOrder(m_rows.size());
    for (size_t i = 0; i < byOrder.size(); ++i)
        byOrder[i] = static_cast<int>(i);
    std::sort(byOrder.begin(), byOrder.end(), [this](int a, int b) {
        return m_rows[static_cast<size_t>(a)].order < m_rows[static_cast<size_t>(b)].order;
    });
    std::vector<PackedRow::Ref> inOrder(copy.refs.size());
    for (size_t i = 0; i < byOrder.size(); ++i) {
        for (size_t j = 0; j < k; ++j)
            inOrder[i * k + j] = copy.refs[static_cast<size_t>(byOrder[i]) * k + j];
    }
    copy.refs = std::move(inOrder);
    std::vector<int> entries = order(copy);
    for (int& e : entries)
        e = byOrder[static_cast<size_t>(e)];
    return entries;
}

// Without keys, the identity order is returned. A stop request is checked every 4096 comparisons
// and gives an empty result, which cannot be told apart from sorting zero rows.
std::vector<int> Dataset::order(const OrderKeys& keys, std::stop_token stop)
{
    std::vector<int> entries(keys.rows);
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i] = static_cast<int>(i);
    const size_t k = keys.keys.size();
    if (k == 0)
        return entries;
    const PackedRow::Ref* refs = keys.refs.data();
    struct Stopped {};
    unsigned comparisons = 0;
    try {
        std::stable_sort(entries.begin(), entries.end(), [&](int a, int b) {
            // Throwing leaves the sort, and the half-sorted entries are discarded.
            if (++comparisons % 4096 == 0 && stop.stop_requested())
                throw Stopped{};
            for (size_t j = 0; j < k; ++j) {
                const int c = compareRefs(refs[static_cast<size_t>(a) * k + j],
                                          refs[static_cast<size_t>(b) * k + j], keys.keys[j].numeric);
                if (c != 0)
                    return keys.keys[j].descending ? c > 0 : c < 0;
            }
            return false;
        });
    } catch (const Stopped&) {
        return {};
    }
    return entries;
}

// Returns keys to sort on another thread, or nullptr when there is nothing to restore. That is the
// case when rows are still in statement order, a batch or unannounced rows are pending, an edit is
// open, an explicit sort is set, or the statement has no plain order by.
std::shared_ptr<const Dataset::OrderKeys> Dataset::statementOrderKeys() const
{
    if (!m_active || !m_outOfStatementOrder || m_batchDepth > 0 || m_unannounced >= 0 ||
        m_state != EditState::Browse || !m_sortSpec.isEmpty())
        return nullptr;
    const std::optional<std::vector<SortKey>> keys = statementKeys();
    if (!keys)
        return nullptr;
    auto copy = std::make_shared<OrderKeys>();
    copy->generation = m_generation;
    copy->rows = m_rows.size();
    copy->keys = *keys;
    const size_t k = keys->size();
    copy->refs.resize(m_rows.size() * k);
    qsizetype bytes = 0;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        for (size_t j = 0; j < k; ++j) {
            PackedRow::Ref& ref = copy->refs[i * k + j];
            ref = m_rows[i].values.ref((*keys)[j].column, m_texts);
            bytes += ref.bytes.size();
        }
    }
    // The texts move into the copy: the rows they come from may change meanwhile.
    copy->text.reserve(bytes);
    std::vector<qsizetype> offsets(copy->refs.size());
    for (size_t i = 0; i < copy->refs.size(); ++i) {
        offsets[i] = copy->text.size();
        copy->text.append(copy->refs[i].bytes);
    }
    for (size_t i = 0; i < copy->refs.size(); ++i)
        copy->refs[i].bytes = QByteArrayView(copy->text.constData() + offsets[i], copy->refs[i].bytes.size());
    return copy;
}

// Refuses an order computed from an older generation, or any order while the state no longer
// allows it. Any insert, update, delete, reset or reorder since the copy makes it stale.
bool Dataset::applyStatementOrder(const OrderKeys& keys, const std::vector<int>& order)
{
    if (!m_active || keys.generation != m_generation || order.size() != m_rows.size() || m_batchDepth > 0 ||
        m_unannounced >= 0 || m_state != EditState::Browse || !m_sortSpec.isEmpty())
        return false;
    reorder(order, true);
    return true;
}

void Dataset::sort(const QString& order)
{
    requireActive();
    checkBrowseMode();
    std::vector<SortKey> keys = sortKeys(order);
    bool statementOrder = false;
    // An empty order on rows that are out of statement order sorts by the statement's own order
    // by, if it has one. Otherwise empty keys give the rows in ascending order value, with
    // appended rows last.
    if (keys.empty() && m_outOfStatementOrder) {
        // Back to the statement's order, which the appended rows have not had yet.
        if (std::optional<std::vector<SortKey>> own = statementKeys()) {
            keys = std::move(*own);
            statementOrder = true;
        }
    }
    const std::vector<int> entries = sortedEntries(keys);
    // Recorded even when empty, so statementOrderKeys and applyStatementOrder only treat a dataset
    // with an empty spec as unsorted.
    m_sortSpec = order.trimmed();
    reorder(entries, statementOrder);
}

void Dataset::reorder(const std::vector<int>& entries, bool renumber)
{
    // Order values are unique, so the current row can be found again after the move.
    const qint64 currentOrder = m_index >= 0 ? m_rows[static_cast<size_t>(m_index)].order : -1;
    ++m_generation;
    m_unannounced = -1; // a reset announces every row
    m_batchMoved = false;
    emit aboutToReset();
    std::vector<Row> sorted;
    sorted.reserve(m_rows.size());
    for (const int e : entries)
        sorted.push_back(std::move(m_rows[static_cast<size_t>(e)]));
    m_rows = std::move(sorted);
    // The current record stays current at its new place.
    m_index = -1;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].order == currentOrder)
            m_index = static_cast<int>(i);
    }
    // After renumbering, the order values are 0..n-1 in the new sequence, and later inserts
    // continue from n.
    if (renumber) {
        // This is the statement's order now.
        for (size_t i = 0; i < m_rows.size(); ++i)
            m_rows[i].order = static_cast<qint64>(i);
        m_nextOrder = static_cast<qint64>(m_rows.size());
        m_outOfStatementOrder = false;
    }
    emit reset();
    emit currentChanged(recNo());
}

// Case-insensitive, and the first column wins when names repeat.
int Dataset::columnIndex(const QString& name) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int Dataset::requireColumn(const QString& name) const
{
    const int index = columnIndex(name);
    if (index < 0)
        throw Error(QStringLiteral("找不到字段：%1").arg(name));
    return index;
}

void Dataset::requireActive() const
{
    if (!m_active)
        throw Error(QStringLiteral("数据集没有打开"));
}

void Dataset::requireTable() const
{
    if (m_table.isEmpty())
        throw Error(QStringLiteral("数据集不能修改：它的语句不是对单个表的 \"select * from\""));
}

// Runs an insert and reads the new row back by its row id, column defaults included. (A
// "returning" clause does the same in one statement but builds a temporary table for
// every row.) The connection is held throughout, so another thread's insert cannot come
// between. No values: nothing was written.
Dataset::Row Dataset::insertRow(const QByteArray& text, const std::vector<int>& columns,
                                const std::vector<QVariant>& pending)
{
    sqlite3* db = m_connection.handle();
    // Holding the connection's mutex keeps sqlite3_changes and sqlite3_last_insert_rowid tied to
    // this insert; the scope guard releases it on a throw too.
    sqlite3_mutex* mutex = sqlite3_db_mutex(db);
    sqlite3_mutex_enter(mutex);
    const auto leave = qScopeGuard([mutex] { sqlite3_mutex_leave(mutex); });
    {
        Statement insert(db, m_cache->get(db, text));
        int index = 1;
        for (int c : columns)
            insert.bind(index++, pending[static_cast<size_t>(c)]);
        // Stepped to completion so the insert finishes before the change count is read.
        while (insert.step()) {
        }
    }
    Row row;
    // A count other than 1 (0 when a conflict clause skipped the insert) returns a row without
    // values, and post throws.
    if (sqlite3_changes(db) != 1)
        return row;
    const qint64 rowid = sqlite3_last_insert_rowid(db);
    Statement select(db, m_cache->get(db, "select rowid, * from " + quotedTable() + " where rowid=?"));
    select.bind(1, QVariant(rowid));
    if (select.step()) {
        row.rowid = sqlite3_column_int64(select.get(), 0);
        const int total = static_cast<int>(m_columns.size());
        // Reads no more than the dataset's column count, even if the table has gained columns
        // since open.
        row.values =
            PackedRow::read(select.get(), 1, std::min(select.columnCount() - 1, total), total, m_texts);
    }
    return row;
}

// Runs an update ending in "returning rowid, *": one statement, one commit, and the row
// comes back as stored. No values: nothing was written.
Dataset::Row Dataset::writeRow(const QByteArray& text, const std::vector<int>& columns,
                               const std::vector<QVariant>& pending, std::optional<qint64> rowid)
{
    sqlite3* db = m_connection.handle();
    Statement statement(db, m_cache->get(db, text));
    int index = 1;
    for (int c : columns)
        statement.bind(index++, pending[static_cast<size_t>(c)]);
    // Without a rowid the statement has no final placeholder to bind.
    if (rowid)
        statement.bind(index, QVariant(*rowid));
    Row row;
    // No returned row means no row matched the rowid, and post reports it as gone.
    if (statement.step()) {
        row.rowid = sqlite3_column_int64(statement.get(), 0);
        const int total = static_cast<int>(m_columns.size());
        row.values =
            PackedRow::read(statement.get(), 1, std::min(statement.columnCount() - 1, total), total, m_texts);
        // The change commits when the statement has run to its end.
        while (statement.step()) {
        }
    }
    return row;
}

void Dataset::moveTo(int index)
{
    // Appended rows are announced before the cursor signal, so the new index exists for views.
    announceAppends();
    // Inside a batch, post moves m_index without a signal; m_batchMoved forces the signal here
    // even if the index looks unchanged.
    if (index == m_index && !m_batchMoved)
        return;
    m_index = index;
    m_batchMoved = false;
    emit currentChanged(recNo());
}

void Dataset::beginAppendBatch()
{
    // Batches nest; only the outermost begin marks where the batch starts.
    if (m_batchDepth++ == 0)
        markBatchStart();
}

void Dataset::markBatchStart()
{
    // Rows with an order at or past m_batchOrder belong to the batch; the current row's order lets
    // discardAppendBatch restore the cursor.
    m_batchOrder = m_nextOrder;
    m_batchCurrent = m_index >= 0 ? m_rows[static_cast<size_t>(m_index)].order : -1;
}

// Removes every row the batch added. Rows views never heard of are erased silently; rows already
// announced are removed one at a time from the end, so the remaining indexes stay valid. The batch
// depth is left unchanged, so endAppendBatch must still be called.
void Dataset::discardAppendBatch()
{
    if (m_batchDepth == 0 || !m_active)
        return;
    if (m_state == EditState::Insert)
        cancel();
    ++m_generation;
    if (m_unannounced >= 0 && m_unannounced <= static_cast<int>(m_rows.size()))
        m_rows.erase(m_rows.begin() + m_unannounced, m_rows.end());
    m_unannounced = -1;
    bool announced = false;
    for (int i = static_cast<int>(m_rows.size()) - 1; i >= 0; --i) {
        if (m_rows[static_cast<size_t>(i)].order < m_batchOrder)
            continue;
        emit rowAboutToBeRemoved(i);
        m_rows.erase(m_rows.begin() + i);
        emit rowRemoved(i);
        announced = true;
    }
    int index = -1;
    for (size_t i = 0; i < m_rows.size() && m_batchCurrent >= 0; ++i) {
        if (m_rows[i].order == m_batchCurrent)
            index = static_cast<int>(i);
    }
    // If the row that was current at the batch start is gone, the cursor is clamped into the
    // remaining rows.
    if (index < 0 && !m_rows.empty())
        index = std::clamp(m_index, 0, static_cast<int>(m_rows.size()) - 1);
    m_index = index;
    m_bof = m_eof = m_rows.empty();
    // Order numbers are rewound, so the next appended rows reuse the discarded ones.
    m_nextOrder = m_batchOrder;
    m_batchMoved = false;
    if (announced)
        emit currentChanged(recNo());
}

void Dataset::endAppendBatch()
{
    // Extra ends, and every end but the outermost, do nothing.
    if (m_batchDepth == 0 || --m_batchDepth > 0)
        return;
    announceAppends();
    if (m_batchMoved) {
        m_batchMoved = false;
        emit currentChanged(recNo());
    }
}

void Dataset::announceAppends()
{
    if (m_unannounced < 0)
        return;
    // One signal covers every row from the first unannounced one to the end: with m_unannounced 10
    // and 13 rows, rows 10 to 12.
    const int first = m_unannounced;
    const int last = static_cast<int>(m_rows.size()) - 1;
    m_unannounced = -1;
    if (first <= last) {
        emit rowsAboutToBeInserted(first, last);
        emit rowsInserted(first, last);
    }
}

void Dataset::checkBrowseMode()
{
    // Moving, sorting or locating commits pending edits first; a failed post throws here with
    // those edits already dropped.
    if (m_state != EditState::Browse)
        post();
}

QByteArray Dataset::quotedTable() const
{
    return quoteIdentifier(m_table);
}

} // namespace kova
