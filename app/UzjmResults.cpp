// The result grid's drawing, clicks and pointer.
#include "app/Uzjm.h"

#include "links/Browser.h"
#include "results/FavoriteRequestQueue.h"
#include "results/PicturePreview.h"
#include "results/ResultCellPainter.h"
#include "results/ResultGridActions.h"
#include "service/Requests.h"
#include "store/PictureCache.h"
#include "store/Trace.h"
#include "ui/Messages.h"
#include "ui/ScreenCursor.h"

#include <QPixmap>
#include <QScopeGuard>

namespace kova {

// Installs the result grid's cell painter, its click and pointer handlers, and the page loader's
// completion handler that drives the favorite queue. Clicks, pointer moves and load completions
// each go through Guarded.
void Tfrmkova::wireResultHandlers()
{
    // The queue is created here, and addResultFavorite, sendNextFavorite and
    // WebBrowser1DocumentComplete use it without a null check, so this wiring has to run before
    // any result click or page load.
    m_favoriteRequests = std::make_shared<FavoriteRequestQueue>();
    DBGridEh* grid = ui.DBGridEh1;
    grid->setDrawColumnCellHandler(
        [this](GridCanvas& canvas, const QRect& rect, int dataCol, const GridColumn& column,
               GridDrawState state) { DBGridEh1DrawColumnCell(canvas, rect, dataCol, column, state); });
    connect(grid, &DBGridEh::CellClick, this, [this](int col, CellClickSource source) {
        Guarded([this, col, source] { DBGridEh1CellClick(col, source); });
    });
    connect(grid, &DBGridEh::MouseMoved, this,
            [this](QPoint pos) { Guarded([this, pos] { DBGridEh1MouseMove(pos); }); });
    connect(&WebBrowser1, &PageLoader::DocumentComplete, this,
            [this] { Guarded([this] { WebBrowser1DocumentComplete(); }); });
}

void Tfrmkova::DBGridEh1DrawColumnCell(GridCanvas& canvas, const QRect& rect, int dataCol,
                                       const GridColumn& column, GridDrawState state)
{
    trace::resultCellPainted();
    // A painter is built for each painted cell. It looks up picture records by product number,
    // asks the thumbnail failure record whether a product's fetch has failed, and records a
    // failure as ThumbnailFetch::Failed.
    const ResultCellPainter painter(
        PictureCache(m_state.TempDir), [this](const QString& cph) { return m_pictureRecords.find(cph); },
        [this](const QString& cph) { return m_thumbnailFailures->failed(cph); },
        [this](const QString& cph) { m_thumbnailFailures->record(cph, ThumbnailFetch::Failed); });
    painter.paint(canvas, rect, column.field, state,
                  [&] { ui.DBGridEh1->DefaultDrawColumnCell(canvas, rect, dataCol, column, state); });
}

void Tfrmkova::DBGridEh1CellClick(int dataCol, CellClickSource source)
{
    // The action comes from the clicked column's field alone, and every branch reads ADOQuery2's
    // current record, which is the row the click landed on.
    switch (ResultCellActionFor(ui.DBGridEh1->column(dataCol).field)) {
    case ResultCellAction::OpenProduct:
        OpenInBrowser(ADOQuery2.fieldText(QStringLiteral("cplj")));
        break;
    case ResultCellAction::OpenComparison:
        OpenInBrowser(Requests().preciseComparison(ADOQuery2.fieldText(QStringLiteral("cpmc"))));
        break;
    case ResultCellAction::AddFavorite:
        addResultFavorite();
        break;
    case ResultCellAction::PreviewPicture:
        // The panel keeps its current position except for its vertical anchor. That anchor is the
        // last pointer y for pointer clicks, or the centre of the current cell for other sources.
        // ResultPreviewPosition fits the panel's size within its parent's rect.
        showPicturePreview(*ui.DBGridEh1,
                           ResultPreviewPosition(ui.BigPanel->pos(),
                                                 previewAnchorY(*ui.DBGridEh1, source, ResultGridMouseY),
                                                 ui.BigPanel->size(), ui.BigPanel->parentWidget()->rect()),
                           source);
        break;
    case ResultCellAction::None:
        break;
    }
}

void Tfrmkova::addResultFavorite()
{
    // A row without a bh has nothing to send, so the command does nothing, not even hiding the
    // progress panel.
    const QString bh = ADOQuery2.fieldText(QStringLiteral("bh"));
    if (bh.isEmpty())
        return;
    const auto hideProgress = [this] {
        ui.suiImagePanel1->setVisible(false);
        ui.suiImagePanel1->lower();
        ui.suiImagePanel1->repaint();
    };
    hideProgress();
    const QString cph = ADOQuery2.fieldText(QStringLiteral("cph"));
    // Only a row whose check cell still shows the invite text can be added. Any other text means
    // it is already a favorite.
    if (ADOQuery2.fieldText(QStringLiteral("check")) != FavoriteInviteText) {
        ShowInfo(FavoriteAlreadyText);
    } else if (m_state.UserId.isEmpty()) {
        // Without an account the service cannot keep the favorite: nothing is sent, and the
        // account is asked for again.
        m_accountRetry.requestIfDue();
        ShowInfo(FavoriteNoAccountText);
    } else if (m_favoriteRequests->contains(bh, cph)) {
        ShowInfo(FavoritePendingText);
    } else {
        // The row is marked and success reported when the service's reply has come.
        m_favoriteRequests->add({bh, cph, Requests().addFavorite(m_state.UserId, m_state.UserPassword, bh)});
        sendNextFavorite();
    }
    hideProgress();
}

void Tfrmkova::sendNextFavorite()
{
    // Sends only when startNext hands back a request. Otherwise the queue is left as it is until
    // the next completion or addition.
    if (const auto next = m_favoriteRequests->startNext())
        WebBrowser1.Navigate(next->url);
}

void Tfrmkova::WebBrowser1DocumentComplete()
{
    // Page loads that finish() does not match to a favorite request are ignored here.
    const auto done = m_favoriteRequests->finish();
    if (!done)
        return;
    const bool failed = WebBrowser1.lastLoadFailed();
    // Whatever becomes of this reply, the requests behind it still go out.
    auto sendNext = qScopeGuard([this] { sendNextFavorite(); });
    if (!failed)
        markResultFavorite(done->bh, done->cph);
    sendNext.dismiss();
    sendNextFavorite();
    ShowInfo(failed ? FavoriteFailedText : FavoriteAddedText);
}

void Tfrmkova::markResultFavorite(const QString& bh, const QString& cph)
{
    // FindResultRow gives a 0-based row, while recNo is 1-based. For example, row 4 is record 5,
    // which is why row + 1 is used below.
    const int row = FindResultRow(ADOQuery2, bh, cph);
    if (row < 0) {
        // Filtered out of the list meanwhile: the table still remembers it.
        ADOConnection1.execute(QStringLiteral("update cxnr set \"check\"=? where bh=? and cph=?"),
                               {FavoriteDoneText, bh, cph});
        return;
    }
    const int current = ADOQuery2.recNo();
    ADOQuery2.setRecNo(row + 1);
    ADOQuery2.edit();
    ADOQuery2.setField(QStringLiteral("check"), FavoriteDoneText);
    ADOQuery2.post();
    // The user's current record is put back only if the edit moved the cursor away from it.
    if (current != row + 1)
        ADOQuery2.setRecNo(current);
}

void Tfrmkova::unmarkResultFavorite(const QString& cph)
{
    // An empty cph would match every row without a product number, so it returns before touching
    // the table or the grid.
    if (cph.isEmpty())
        return;
    // Rows filtered out of the list meanwhile are changed in the table.
    ADOConnection1.execute(QStringLiteral("update cxnr set \"check\"=? where cph=? and \"check\"=?"),
                           {FavoriteInviteText, cph, FavoriteDoneText});
    if (!ADOQuery2.isActive())
        return;
    const QStringList names = ADOQuery2.fieldNames();
    const int cphColumn = indexOfField(names, QStringLiteral("cph"));
    const int checkColumn = indexOfField(names, QStringLiteral("check"));
    if (cphColumn < 0 || checkColumn < 0)
        return;
    const int current = ADOQuery2.recNo();
    for (int row = 0; row < ADOQuery2.recordCount(); ++row) {
        if (ADOQuery2.fieldAt(row, cphColumn).toString() != cph ||
            ADOQuery2.fieldAt(row, checkColumn).toString() != FavoriteDoneText)
            continue;
        ADOQuery2.setRecNo(row + 1);
        ADOQuery2.edit();
        ADOQuery2.setField(QStringLiteral("check"), FavoriteInviteText);
        ADOQuery2.post();
    }
    // When the dataset had no current record, current is 0 and the cursor is left on the last
    // edited row.
    if (current > 0 && current != ADOQuery2.recNo())
        ADOQuery2.setRecNo(current);
}

void Tfrmkova::DBGridEh1MouseMove(QPoint pos)
{
    // The pointer's y is kept for previewAnchorY, so a picture click places the preview at the
    // height where the pointer was.
    ResultGridMouseY = pos.y();
    const GridCoord at = ui.DBGridEh1->MouseCoord(pos);
    if (!ResultGridPointerActs(at))
        return;
    const QString field = ui.DBGridEh1->column(at.col).field;
    // The cursor depends on the field and also on the current record's check text, so a favorite
    // cell can show a different cursor once the row is marked.
    SetScreenCursor(ResultGridCursor(field, ADOQuery2.fieldText(QStringLiteral("check"))));
    if (ResultGridHidesPreview(field))
        HidePreview();
}

} // namespace kova
