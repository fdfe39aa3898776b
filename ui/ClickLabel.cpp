/*
 * Turns a label into a clickable control: a left press followed by a left release inside it, or
 * Enter, Return or Space while it has the keyboard focus, emits clicked. m_pressed ties each
 * release to a press made on this label, and the focus frame is painted over the normal label
 * drawing.
 */
#include "ui/ClickLabel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace kova {

ClickLabel::ClickLabel(QWidget* parent) : QLabel(parent)
{
    setScaledContents(true);
    setTextFormat(Qt::PlainText);
}

void ClickLabel::setKeyboardReachable(bool reachable)
{
    setFocusPolicy(reachable ? Qt::TabFocus : Qt::NoFocus);
}

void ClickLabel::mousePressEvent(QMouseEvent* event)
{
    // Only the left button arms a click; other buttons go to QLabel unchanged.
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        event->accept();
        // A release outside the label still clears m_pressed but emits nothing, so dragging off
        // before letting go cancels the click.
        if (rect().contains(event->position().toPoint()))
            emit clicked();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void ClickLabel::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool acts = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    // The focus policy check stops a label that was never made keyboard reachable from acting. The
    // keypad modifier is masked out so that Enter on the numeric pad counts as an unmodified key.
    if (acts && focusPolicy() != Qt::NoFocus &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        // A held key acts once.
        if (!event->isAutoRepeat())
            emit clicked();
        return;
    }
    QLabel::keyPressEvent(event);
}

void ClickLabel::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter p(this);
    p.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    // Shrinking by one pixel keeps the right and bottom frame lines inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace kova
