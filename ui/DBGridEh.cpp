/*
 * Implements a table view bound to a Dataset through a DatasetModel, with its own title row,
 * per-cell drawing hooks, sort markers, an empty-grid hint and extra keys. GridDelegate sends
 * every cell paint to DBGridEh::drawCell, which prepares a GridCanvas and runs the installed draw
 * handler or DefaultDrawColumnCell. drawnText replays the same path on a recording canvas for
 * screen readers. currentChanged and followDatasetRecNo keep the current cell and the dataset's
 * record number in step in both directions, and m_syncing stops each of them from re-triggering
 * the other. GridHeader paints titles and markers from state held in the grid, and it keeps the
 * modifiers of the last click for titleClick.
 */
#include "ui/DBGridEh.h"

#include "store/Dataset.h"
#include "store/PlainText.h"
#include "ui/DatasetModel.h"
#include "ui/Messages.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace kova {
namespace {

class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(DBGridEh* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        // Clipping to the cell stops a draw handler from painting over its neighbours. save and
        // restore undo any pen, font or clip changes the handler leaves on the shared painter.
        painter->setClipRect(option.rect, Qt::IntersectClip);
        GridCanvas canvas(painter);
        m_grid->drawCell(canvas, option.rect, index.row(), index.column());
        painter->restore();
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (editor) {
            const GridColumn& column = m_grid->column(index.column());
            // Editors take the column's font when it has one and the grid's font otherwise, so
            // text keeps its look while being edited.
            editor->setFont(column.font.value_or(m_grid->font()));
        }
        return editor;
    }

private:
    DBGridEh* m_grid;
};

// The grid's find dialog: a text, the column to look in, "find next".
class GridFindDialog : public QDialog {
public:
    explicit GridFindDialog(DBGridEh* grid) : QDialog(grid), m_grid(grid)
    {
        setObjectName(QStringLiteral("GridFindDialog"));
        setWindowTitle(QStringLiteral("查找"));
        // With WA_DeleteOnClose the dialog is destroyed when closed, and the grid's QPointer to it
        // then becomes null, so the next openFindDialog builds a new one.
        setAttribute(Qt::WA_DeleteOnClose);
        auto* text = new QLineEdit(this);
        text->setObjectName(QStringLiteral("findText"));
        auto* where = new QComboBox(this);
        where->setObjectName(QStringLiteral("findColumn"));
        where->addItem(QStringLiteral("全部列"), -1);
        for (int i = 0; i < grid->columnCountEh(); ++i)
            where->addItem(grid->column(i).title, i);
        auto* next = new QPushButton(QStringLiteral("查找下一个"), this);
        next->setObjectName(QStringLiteral("findNext"));
        // As the default button, find next also runs when Enter is pressed in the text field.
        next->setDefault(true);
        auto* close = new QPushButton(QStringLiteral("关闭"), this);

        auto* row1 = new QHBoxLayout;
        row1->addWidget(new QLabel(QStringLiteral("查找内容："), this));
        row1->addWidget(text, 1);
        auto* row2 = new QHBoxLayout;
        row2->addWidget(new QLabel(QStringLiteral("查找范围："), this));
        row2->addWidget(where, 1);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        buttons->addWidget(next);
        buttons->addWidget(close);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(row1);
        layout->addLayout(row2);
        layout->addLayout(buttons);

        connect(close, &QPushButton::clicked, this, &QDialog::close);
        connect(next, &QPushButton::clicked, this, [this, text, where] {
            if (text->text().isEmpty())
                return;
            if (!m_grid->findNext(text->text(), where->currentData().toInt()))
                ShowInfo(QStringLiteral("找不到“%1”。").arg(text->text()));
        });
    }

private:
    DBGridEh* m_grid;
};

void drawSortMarker(QPainter* p, const QRect& r, SortMarker marker, const QColor& color)
{
    if (marker == SortMarker::None)
        return;
    // The marker sits 8 pixels in from the right edge. This matches the 14 pixels that
    // paintSection takes off the title rectangle whenever a marker is shown.
    const int cx = r.right() - 8;
    const int cy = r.center().y();
    QPolygon triangle;
    // Down is a triangle pointing downward, with its base at cy-2 and its apex at cy+3. Up is the
    // same triangle turned over.
    if (marker == SortMarker::Down)
        triangle << QPoint(cx - 4, cy - 2) << QPoint(cx + 4, cy - 2) << QPoint(cx, cy + 3);
    else
        triangle << QPoint(cx - 4, cy + 3) << QPoint(cx + 4, cy + 3) << QPoint(cx, cy - 2);
    p->save();
    p->setRenderHint(QPainter::Antialiasing, true);
    p->setPen(Qt::NoPen);
    p->setBrush(color);
    p->drawPolygon(triangle);
    p->restore();
}

} // namespace

GridHeader::GridHeader(DBGridEh* grid) : QHeaderView(Qt::Horizontal, grid), m_grid(grid)
{
    setSectionsClickable(true);
    setSectionsMovable(false);
    setHighlightSections(false);
    // The header's built-in indicator stays hidden, and paintSection draws the grid's own markers
    // instead.
    setSortIndicatorShown(false);
    setStretchLastSection(false);
    setSectionResizeMode(QHeaderView::Interactive);
    setMinimumSectionSize(8);
    setDefaultSectionSize(DBGridEh::DefaultColumnWidth);
    // Mouse tracking lets pointer moves with no button held reach the grid's event filter, which
    // turns them into MouseMoved.
    setMouseTracking(true);
}

void GridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    painter->save();
    painter->fillRect(rect, m_grid->fixedColor());
    // r is the rectangle shrunk by one pixel. White top and left lines with grey bottom and right
    // lines give the raised look.
    const QRect r = rect.adjusted(0, 0, -1, -1);
    // Raised title cell; the flat grid keeps a one-pixel edge.
    painter->setPen(QColor(255, 255, 255));
    painter->drawLine(r.topLeft(), r.topRight());
    painter->drawLine(r.topLeft(), r.bottomLeft());
    painter->setPen(QColor(128, 128, 128));
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->drawLine(r.topRight(), r.bottomRight());
    // A grid that is not flat adds a darker line on the outer bottom and right edges for a deeper
    // bevel.
    if (!m_grid->isFlat()) {
        painter->setPen(QColor(64, 64, 64));
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
        painter->drawLine(rect.topRight(), rect.bottomRight());
    }
    const QString title = model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString();
    const SortMarker marker = m_grid->sortMarker(logicalIndex);
    // 2 pixels are kept free on the left, and on the right either 2 or 14 pixels, so a centred
    // title never runs under the sort marker.
    const QRect textRect = rect.adjusted(2, 0, marker == SortMarker::None ? -2 : -14, 0);
    painter->setClipRect(rect);
    painter->setFont(m_grid->titleFont());
    painter->setPen(m_grid->titleFontColor());
    painter->drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, title);
    drawSortMarker(painter, rect, marker, QColor(64, 64, 64));
    painter->restore();
}

void GridHeader::mousePressEvent(QMouseEvent* event)
{
    // The modifiers are recorded before QHeaderView handles the event, so a sectionClicked emitted
    // during that handling reads the ones in force at that moment.
    m_modifiers = event->modifiers();
    QHeaderView::mousePressEvent(event);
}

void GridHeader::mouseReleaseEvent(QMouseEvent* event)
{
    m_modifiers = event->modifiers();
    QHeaderView::mouseReleaseEvent(event);
}

DBGridEh::DBGridEh(QWidget* parent)
    : QTableView(parent), m_model(new DatasetModel(this)), m_header(new GridHeader(this)), m_titleFont(font())
{
    // The header has to be installed before setModel so that it is bound to the same model.
    setHorizontalHeader(m_header);
    setModel(m_model);
    setItemDelegate(new GridDelegate(this));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A minimum row height of 1 leaves setDefaultRowHeight free to use very small heights.
    verticalHeader()->setMinimumSectionSize(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setTabKeyNavigation(true);
    setShowGrid(true);
    setGridStyle(Qt::SolidLine);
    setWordWrap(true);
    setCornerButtonEnabled(false);
    setMouseTracking(true);
    // The header gets the default fixed height of 22 pixels from the start.
    setTitleRowHeight(m_titleRowHeight);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);

    // Both viewports are filtered so that pointer moves over the data area and over the title row
    // become MouseMoved.
    viewport()->installEventFilter(this);
    m_header->viewport()->installEventFilter(this);
    m_header->viewport()->setMouseTracking(true);

    connect(m_header, &QHeaderView::sectionClicked, this,
            [this](int section) { titleClick(section, m_header->lastClickModifiers()); });
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit CellClick(index.column(), CellClickSource::Pointer);
    });
    // A dataset reset moves the current cell back onto the dataset's record number.
    connect(m_model, &DatasetModel::datasetReset, this, &DBGridEh::followDatasetRecNo);
    for (const auto rowsChanged : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_model, rowsChanged, this, &DBGridEh::followEmptyHint);
    // Row insertions, removals and model resets can switch the empty hint on or off.
    connect(m_model, &QAbstractItemModel::modelReset, this, &DBGridEh::followEmptyHint);
    // Screen readers get the text a cell actually draws, which follows any custom draw handler,
    // rather than the raw field value.
    m_model->setAccessibleTextProvider([this](int row, int col) { return drawnText(row, col); });
}

DBGridEh::~DBGridEh() = default;

void DBGridEh::setDataset(Dataset* dataset)
{
    // Every connection from the old dataset to this grid is dropped, so its record moves stop
    // steering the grid.
    if (Dataset* old = m_model->dataset())
        disconnect(old, nullptr, this, nullptr);
    m_model->setDataset(dataset);
    if (dataset)
        connect(dataset, &Dataset::currentChanged, this, [this](int) { followDatasetRecNo(); });
    // Syncing straight away selects the new dataset's current record, or clears the current cell
    // when there is none.
    followDatasetRecNo();
}

Dataset* DBGridEh::dataset() const
{
    return m_model->dataset();
}

void DBGridEh::setColumns(std::vector<GridColumn> columns)
{
    m_model->setColumns(std::move(columns));
    // The markers are rebuilt so that each column has exactly one entry, and all of them start
    // with no marker.
    m_markers.assign(m_model->columns().size(), SortMarker::None);
    applyColumnWidths();
    // Replacing the columns may leave no current cell, so it is set again from the record number.
    followDatasetRecNo();
}

void DBGridEh::applyColumnWidths()
{
    for (int i = 0; i < columnCountEh(); ++i)
        setColumnWidth(i, column(i).width);
}

int DBGridEh::columnCountEh() const
{
    return m_model->columnCount();
}

int DBGridEh::columnOfField(const QString& field) const
{
    for (int i = 0; i < columnCountEh(); ++i) {
        if (isField(column(i).field, field))
            return i;
    }
    return -1;
}

const GridColumn& DBGridEh::column(int index) const
{
    return m_model->column(index);
}

void DBGridEh::setColumn(int index, const GridColumn& column)
{
    m_model->setColumn(index, column);
    viewport()->update();
}

void DBGridEh::setColumnFont(int index, const QFont& font)
{
    GridColumn c = column(index);
    c.font = font;
    setColumn(index, c);
}

void DBGridEh::setColumnFontColor(int index, const QColor& color)
{
    GridColumn c = column(index);
    c.fontColor = color;
    setColumn(index, c);
}

void DBGridEh::setDefaultRowHeight(int height)
{
    // The minimum is lowered only when the new height is below it. A smaller default would
    // otherwise be raised to the minimum.
    verticalHeader()->setMinimumSectionSize(qMin(height, verticalHeader()->minimumSectionSize()));
    verticalHeader()->setDefaultSectionSize(height);
}

int DBGridEh::defaultRowHeight() const
{
    return verticalHeader()->defaultSectionSize();
}

void DBGridEh::setTitleRowHeight(int height)
{
    m_titleRowHeight = height;
    m_header->setFixedHeight(height);
}

int DBGridEh::titleRowHeight() const
{
    return m_titleRowHeight;
}

void DBGridEh::setTitleFont(const QFont& font)
{
    m_titleFont = font;
    m_header->viewport()->update();
}

void DBGridEh::setTitleFontColor(const QColor& color)
{
    m_titleFontColor = color;
    m_header->viewport()->update();
}

void DBGridEh::setFixedColor(const QColor& color)
{
    m_fixedColor = color;
    m_header->viewport()->update();
}

void DBGridEh::setFlat(bool flat)
{
    m_flat = flat;
    setFrameShape(flat ? QFrame::Box : QFrame::StyledPanel);
    setFrameShadow(flat ? QFrame::Plain : QFrame::Sunken);
    setLineWidth(1);
    // paintSection reads isFlat, so the header is repainted as well as the data area.
    m_header->viewport()->update();
    viewport()->update();
}

void DBGridEh::setSortMarker(int col, SortMarker marker)
{
    // Out-of-range columns are ignored silently, and sortMarker answers None for them.
    if (col < 0 || col >= static_cast<int>(m_markers.size()))
        return;
    m_markers[static_cast<size_t>(col)] = marker;
    // The header's own sort indicator follows the marked column; the grid draws the markers.
    if (marker != SortMarker::None)
        m_header->setSortIndicator(col,
                                   marker == SortMarker::Down ? Qt::DescendingOrder : Qt::AscendingOrder);
    else if (m_header->sortIndicatorSection() == col)
        m_header->setSortIndicator(-1, Qt::AscendingOrder);
    // Changing the header's indicator does not repaint the hand-drawn marker, so the header
    // viewport is updated here.
    m_header->viewport()->update();
}

SortMarker DBGridEh::sortMarker(int col) const
{
    if (col < 0 || col >= static_cast<int>(m_markers.size()))
        return SortMarker::None;
    return m_markers[static_cast<size_t>(col)];
}

void DBGridEh::clearSortMarkers()
{
    // Each column goes through setSortMarker so that the header's indicator is cleared too.
    for (int col = 0; col < static_cast<int>(m_markers.size()); ++col)
        setSortMarker(col, SortMarker::None);
}

void DBGridEh::titleClick(int col, Qt::KeyboardModifiers modifiers)
{
    // Clicks on columns without a title button produce neither the signal nor a marker change.
    if (col < 0 || col >= columnCountEh() || !column(col).titleButton)
        return;
    emit TitleBtnClick(col, modifiers);
    // With auto marking turned off, the owner handles TitleBtnClick alone and sets the markers
    // itself.
    if (!m_autoSortMarking)
        return;
    SortMarker next = SortMarker::Down;
    switch (sortMarker(col)) {
    case SortMarker::None:
        next = SortMarker::Down;
        break;
    case SortMarker::Down:
        next = SortMarker::Up;
        break;
    case SortMarker::Up:
        next = (modifiers & Qt::ControlModifier) ? SortMarker::None : SortMarker::Down;
        break;
    }
    // A column that receives a marker clears every other column first, so at most one marker is
    // shown. Example: column 2 is Down, column 0 is clicked and goes None to Down, and column 2
    // becomes None. A Ctrl click that turns Up into None clears only that column.
    if (next != SortMarker::None)
        std::fill(m_markers.begin(), m_markers.end(), SortMarker::None);
    setSortMarker(col, next);
}

void DBGridEh::setDrawColumnCellHandler(DrawColumnCellHandler handler)
{
    m_drawHandler = std::move(handler);
    viewport()->update();
}

void DBGridEh::DefaultDrawColumnCell(GridCanvas& canvas, const QRect& rect, int dataCol,
                                     const GridColumn& column, GridDrawState)
{
    canvas.fillRect(rect);
    // The text a stored cell stands for, without the direction controls that rows stored by an
    // older version may still hold.
    const QString text =
        ShownPageText(canvas.dataset() == dataset() ? m_model->cellText(canvas.row(), dataCol)
                                                    : canvas.fieldText(column.field));
    if (text.isEmpty())
        return;
    // The text is inset 2 pixels on every side and word wrapped inside the column's alignment.
    canvas.drawText(rect.adjusted(2, 2, -2, -2), static_cast<int>(column.alignment) | Qt::TextWordWrap, text);
}

GridDrawState DBGridEh::drawState(int row, int col) const
{
    const QModelIndex current = currentIndex();
    GridDrawState state;
    // Only the current cell counts as selected. Because selection behaviour is per item, the rest
    // of the row is drawn as unselected.
    state.selected = current.isValid() && current.row() == row && current.column() == col;
    state.focused = state.selected && hasFocus();
    return state;
}

QRect DBGridEh::cellRect(int row, int col) const
{
    return visualRect(m_model->index(row, col));
}

void DBGridEh::drawCell(GridCanvas& canvas, const QRect& rect, int row, int col)
{
    const GridColumn& c = column(col);
    const GridDrawState state = drawState(row, col);
    // The canvas gets its record before the handler runs, so fieldText and the dataset comparison
    // in DefaultDrawColumnCell refer to this row.
    canvas.setRecord(dataset(), row);
    canvas.setFont(c.font.value_or(font()));
    // A selected cell ignores the column's font colour and uses the palette's highlight pair. An
    // unselected cell uses the column's colour when one is set.
    if (state.selected) {
        canvas.setBrushColor(palette().color(QPalette::Highlight));
        canvas.setFontColor(palette().color(QPalette::HighlightedText));
    } else {
        canvas.setBrushColor(palette().color(QPalette::Base));
        canvas.setFontColor(c.fontColor.value_or(palette().color(QPalette::Text)));
    }
    if (m_drawHandler) {
        try {
            m_drawHandler(canvas, rect, col, c, state);
        } catch (const std::exception&) {
            // A failing handler must not stop the painting of the other cells.
        }
    } else {
        DefaultDrawColumnCell(canvas, rect, col, c, state);
    }
}

QString DBGridEh::drawnText(int row, int col)
{
    RecordingGridCanvas canvas;
    // The cell rectangle starts at the origin with the live column width and row height, so
    // wrapping and clipping match what is on screen.
    const QRect cell(0, 0, columnWidth(col), rowHeight(row));
    drawCell(canvas, cell, row, col);
    return canvas.visibleText(cell, QStringLiteral("商品图片"));
}

GridCoord DBGridEh::MouseCoord(QPoint pos) const
{
    const QRect header = m_header->geometry();
    // A point on the title row maps to row 0 of the column under it, measured from the header's
    // left edge.
    if (m_header->isVisible() && header.contains(pos)) {
        const int col = m_header->logicalIndexAt(pos.x() - header.x());
        return col < 0 ? GridCoord{} : GridCoord{col, 0};
    }
    const QRect view = viewport()->geometry();
    if (!view.contains(pos))
        return {};
    const QPoint p = pos - view.topLeft();
    const int row = rowAt(p.y());
    const int col = columnAt(p.x());
    if (row < 0 || col < 0)
        return {};
    // Data rows count from 1 because row 0 is the title row. Example: the first visible data row
    // at column 3 gives {3, 1}.
    return {col, row + 1};
}

void DBGridEh::setEmptyHint(const QString& hint)
{
    // Setting the same hint again does nothing, which avoids a needless accessibility update and
    // repaint.
    if (hint == m_emptyHint)
        return;
    m_emptyHint = hint;
    followEmptyHint();
}

bool DBGridEh::emptyHintShown() const
{
    // The hint shows only when it is non-empty and the model has no rows.
    return !m_emptyHint.isEmpty() && m_model->rowCount() == 0;
}

void DBGridEh::followEmptyHint()
{
    const QString description = emptyHintShown() ? m_emptyHint : QString();
    // The description is written only when it changes, so screen readers are not told of changes
    // that did not happen.
    if (accessibleDescription() != description)
        setAccessibleDescription(description);
    viewport()->update();
}

void DBGridEh::paintEvent(QPaintEvent* event)
{
    // The hint is painted after the base class, on top of the empty data area and 12 pixels in
    // from each edge.
    QTableView::paintEvent(event);
    if (!emptyHintShown())
        return;
    QPainter painter(viewport());
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    painter.drawText(viewport()->rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap,
                     m_emptyHint);
}

void DBGridEh::deleteCurrentRow()
{
    // An installed handler replaces the whole default path, including the checks and the
    // confirmation.
    if (m_deleteRowHandler) {
        Guarded(m_deleteRowHandler);
        return;
    }
    Dataset* ds = dataset();
    // With no active dataset or no records there is nothing to delete, so no question is asked.
    if (!ds || !ds->isActive() || ds->recordCount() == 0)
        return;
    if (!AskOkCancel(QStringLiteral("删除记录吗？")))
        return;
    Guarded([ds] { ds->deleteRow(); });
}

bool DBGridEh::findNext(const QString& text, int col)
{
    const int rows = m_model->rowCount();
    if (rows == 0 || text.isEmpty())
        return false;
    // Without a current cell the search starts at -1, so the first row checked is row 0.
    const int start = currentIndex().isValid() ? currentIndex().row() : -1;
    for (int step = 1; step <= rows; ++step) {
        // Rows are visited after the current one and wrap round, ending on the current row itself.
        // Example: with 5 rows and the current row 3, the order is 4, 0, 1, 2, 3.
        const int row = (start + step) % rows;
        for (int c = 0; c < columnCountEh(); ++c) {
            if (col >= 0 && c != col)
                continue;
            // The search runs over the same shown text that DefaultDrawColumnCell writes, so a
            // match agrees with what the user sees.
            if (ShownPageText(m_model->cellText(row, c)).contains(text, Qt::CaseInsensitive)) {
                setCurrentIndex(m_model->index(row, c));
                scrollTo(currentIndex());
                return true;
            }
        }
    }
    return false;
}

void DBGridEh::openFindDialog()
{
    // Only one find dialog exists at a time, and a second Ctrl+F brings the open one to the front.
    if (m_findDialog) {
        m_findDialog->raise();
        m_findDialog->activateWindow();
        return;
    }
    auto* dialog = new GridFindDialog(this);
    m_findDialog = dialog;
    dialog->show();
}

bool DBGridEh::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove && (watched == viewport() || watched == m_header->viewport())) {
        auto* widget = static_cast<QWidget*>(watched);
        const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
        // Positions are mapped from the watched viewport into the grid's own coordinates, which is
        // the input MouseCoord expects.
        emit MouseMoved(widget->mapTo(this, pos));
    }
    // The event is never consumed here, so the view goes on handling it normally.
    return QTableView::eventFilter(watched, event);
}

void DBGridEh::keyPressEvent(QKeyEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        if (event->key() == Qt::Key_Delete) {
            event->accept();
            deleteCurrentRow();
            return;
        }
        if (event->key() == Qt::Key_F) {
            event->accept();
            openFindDialog();
            return;
        }
    }
    // Ctrl+Tab and Ctrl+Shift+Tab leave the grid from any cell.
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
        (event->modifiers() & Qt::ControlModifier)) {
        event->accept();
        const bool back = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
        // QWidget's version is called directly to skip the cell-by-cell walking in this class's
        // override.
        QWidget::focusNextPrevChild(!back);
        return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter starts no edit and does not move the cursor. It reports a keyboard CellClick, unless
    // an editor is open, in which case the view keeps the key to commit the edit.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && state() != EditingState &&
        currentIndex().isValid()) {
        event->accept();
        emit CellClick(currentIndex().column(), CellClickSource::Keyboard);
        return;
    }
    QTableView::keyPressEvent(event);
}

bool DBGridEh::focusNextPrevChild(bool next)
{
    // Tab walks the cells; past the last one (or back past the first) it leaves the grid.
    const QModelIndex current = currentIndex();
    const int rows = m_model->rowCount();
    const int cols = columnCountEh();
    // With no current cell or no rows, Tab leaves at once. Example: in a 3 by 2 grid, Tab from
    // (2,1) or Shift+Tab from (0,0) goes to the next or previous control.
    const bool atEnd = !current.isValid() || rows == 0 ||
                       (next ? current.row() == rows - 1 && current.column() == cols - 1
                             : current.row() == 0 && current.column() == 0);
    if (atEnd)
        return QWidget::focusNextPrevChild(next);
    return QTableView::focusNextPrevChild(next);
}

void DBGridEh::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    Dataset* ds = dataset();
    // Only a change of row moves the dataset, so moving across columns within a row leaves it
    // untouched. A change made while syncing from the dataset is not sent back.
    if (m_syncing || !ds || !current.isValid() || current.row() == previous.row())
        return;
    m_syncing = true;
    Guarded([&] {
        // Model rows count from 0 and record numbers from 1. setRecNo is skipped when they already
        // agree, so the dataset does not signal a needless change.
        if (ds->recNo() != current.row() + 1)
            ds->setRecNo(current.row() + 1);
    });
    m_syncing = false;
}

void DBGridEh::followDatasetRecNo()
{
    // A dataset change caused by the grid's own currentChanged is not copied back onto the view.
    if (m_syncing)
        return;
    Dataset* ds = dataset();
    // A missing or inactive dataset is treated as record 0, which is out of range, so the current
    // cell is cleared.
    const int recNo = ds && ds->isActive() ? ds->recNo() : 0;
    m_syncing = true;
    if (recNo >= 1 && recNo <= m_model->rowCount()) {
        // The current column is kept when the row follows the record, and column 0 is used when
        // there is no current cell.
        const int col = currentIndex().isValid() ? currentIndex().column() : 0;
        if (!currentIndex().isValid() || currentIndex().row() != recNo - 1)
            setCurrentIndex(m_model->index(recNo - 1, qMax(0, col)));
    } else if (currentIndex().isValid()) {
        selectionModel()->clearCurrentIndex();
    }
    m_syncing = false;
}

} // namespace kova
