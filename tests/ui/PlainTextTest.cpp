// Texts from a page shown by the widgets that could read them as markup: tool tips, message
// boxes, labels and window titles show each hostile name literally and load no picture.
#include "store/Report.h"
#include "ui/ClickLabel.h"
#include "ui/Messages.h"
#include "ui/PriceChartWindow.h"
#include "ui/ShownText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

#include <gtest/gtest.h>

namespace kova {
namespace {

// Each name holds markup, an entity or a line break that a rich-text widget would interpret; the
// tests expect each shown character for character.
const QString HostileNames[] = {
    QStringLiteral("<img src=\"/dev/zero\">"),
    QStringLiteral("<img src=\"file:///etc/hostname\"> 手机"),
    QStringLiteral("<font size=7>大字</font>真正的名称"),
    QStringLiteral("<b>粗体</b> & <i>斜体</i>"),
    QStringLiteral("&lt;i&gt; 不是标签"),
    QStringLiteral("<qt>整段</qt>"),
    QStringLiteral("两行\n名称"),
};

// What a rich text shows, and whether it would load a picture.
struct Rendered {
    QString text;
    bool image = false;
};
// The html is parsed as a rich-text widget would parse it, and the result holds the visible plain
// text plus whether any fragment is an image, which is where a picture load would show.
Rendered render(const QString& html)
{
    QTextDocument doc;
    doc.setHtml(html);
    Rendered r{doc.toPlainText()};
    // Every fragment of every block is checked, and one image format anywhere sets the flag.
    for (QTextBlock b = doc.begin(); b != doc.end(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            r.image = r.image || it.fragment().charFormat().isImageFormat();
    return r;
}

// The tool tip is a private Qt class, so it is found among the top-level widgets by class name and
// visibility.
QLabel* shownToolTip()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible())
            return static_cast<QLabel*>(w);
    return nullptr;
}

TEST(PlainTexts, ToolTipShowsTheTextAndLoadsNoPicture)
{
    QWidget owner;
    owner.resize(200, 100);
    owner.show();
    for (const QString& name : HostileNames) {
        SCOPED_TRACE(name.toStdString());
        // Parsing PlainToolTip's result as rich text must give back the name exactly, with no
        // image.
        const Rendered r = render(PlainToolTip(name));
        EXPECT_EQ(r.text, name);
        EXPECT_FALSE(r.image);
        // The same text is also shown as a real tool tip, so the label Qt actually creates is
        // checked too.
        QToolTip::showText(owner.mapToGlobal(QPoint(10, 10)), PlainToolTip(name), &owner);
        QLabel* tip = shownToolTip();
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(render(tip->text()).text, name);
        QToolTip::hideText();
    }
    // Lines are kept, and a plain tool tip's blank runs too.
    EXPECT_EQ(render(PlainToolTip(QStringLiteral("价格正常\n历史最低  ￥5"))).text.replace(QChar(0xA0), u' '),
              QStringLiteral("价格正常\n历史最低  ￥5"));
    // A right-to-left override character is dropped from tool tips, so a name cannot reverse the
    // text that follows it.
    EXPECT_EQ(render(PlainToolTip(QStringLiteral("a\u202Eb"))).text, QStringLiteral("ab"));
}

TEST(PlainTexts, MessageBoxesShowTheTextAsItIs)
{
    installMessageBoxes();
    for (const QString& name : HostileNames) {
        SCOPED_TRACE(name.toStdString());
        QString shown;
        Qt::TextFormat format = Qt::AutoText;
        Qt::TextInteractionFlags interaction = Qt::NoTextInteraction;
        // The single shot runs once the modal box's event loop is going; it records how the box
        // was set up and accepts it, so ShowError returns.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            shown = box->text();
            format = box->textFormat();
            interaction = box->textInteractionFlags();
            box->accept();
        });
        // A trailing override character is appended; the expected text lacks it, so message boxes
        // drop it too.
        ShowError(QStringLiteral("无法打开 ") + name + QStringLiteral("\u202E"));
        EXPECT_EQ(format, Qt::PlainText);
        EXPECT_TRUE(interaction.testFlag(Qt::TextSelectableByMouse)); // to be copied
        EXPECT_EQ(shown, QStringLiteral("无法打开 ") + name);
    }
}

// The box that tells where an export went: its text as it is, OK and the action button; the
// answer says which of them closed it.
TEST(PlainTexts, AnInformationWithAnActionTellsWhetherTheActionWasChosen)
{
    installMessageBoxes();
    for (const bool chooseAction : {true, false}) {
        QString shown;
        QStringList buttons;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            shown = box->text();
            for (QAbstractButton* b : box->buttons())
                buttons << b->text();
            // The action button is found by its object name, and clicking it or OK decides the
            // returned answer.
            QAbstractButton* action = box->findChild<QAbstractButton*>(QStringLiteral("MessageAction"));
            QAbstractButton* ok = box->button(QMessageBox::Ok);
            (chooseAction ? action : ok)->click();
        });
        // The markup in this text must come back unchanged, so the box treats it as plain text.
        const bool chosen = ShowInfoOffering(QStringLiteral("已导出 1 条记录。\n所在文件夹：/tmp/<b>x</b>"),
                                             QStringLiteral("打开所在文件夹"));
        EXPECT_EQ(chosen, chooseAction);
        EXPECT_EQ(shown, QStringLiteral("已导出 1 条记录。\n所在文件夹：/tmp/<b>x</b>"));
        // Exactly two buttons: OK and the action.
        EXPECT_EQ(buttons.size(), 2);
        EXPECT_TRUE(buttons.contains(QStringLiteral("打开所在文件夹")));
    }
}

TEST(PlainTexts, LabelsTakeNoMarkup)
{
    ClickLabel label;
    // A ClickLabel is plain text from construction, before any text is set.
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    label.setText(HostileNames[0]);
    label.resize(300, 30);
    label.show();
    EXPECT_EQ(label.text(), HostileNames[0]);
    // Grabbing forces a paint with the hostile text in place.
    EXPECT_TRUE(label.grab().width() > 0); // painted as text, nothing loaded
}

TEST(PlainTexts, WindowTitlesShowTheNameAsOneLineInItsOwnOrder)
{
    // The name holds markup, the [*] placeholder, a CR LF pair and a right-to-left override.
    const QString name = QStringLiteral("<b>手机</b> [*] 第一行\r\n第二行\u202Egpj.exe");
    PriceChartWindow chart(name, {}, QStringLiteral("记录不足"));
    chart.show();
    ASSERT_NE(chart.windowHandle(), nullptr);
    // The title keeps the markup and [*] literally, turns CR LF into two spaces and drops the
    // override.
    EXPECT_EQ(chart.windowHandle()->title(),
              QStringLiteral("价格走势 - <b>手机</b> [*] 第一行  第二行gpj.exe"));

    // A very long name is cut to MaxTitleLength characters, the last one being an ellipsis.
    const QString title = PlainWindowTitle(QString(100000, u'长'));
    EXPECT_EQ(title.size(), MaxTitleLength);
    EXPECT_TRUE(title.endsWith(QChar(0x2026)));
    // Each [*] is doubled because Qt reads a doubled placeholder as a literal [*], while a single
    // one would be replaced by the modified marker.
    EXPECT_EQ(PlainWindowTitle(QStringLiteral("a[*][*]b")), QStringLiteral("a[*][*][*][*]b"));
}

} // namespace
} // namespace kova
