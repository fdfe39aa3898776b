#pragma once

#include <QLabel>

namespace kova {

// A label or picture control that reports clicks (the hot keywords, the store pictures,
// the preview image). A picture set with setPixmap is stretched over the control; a text is
// shown as plain text, never as markup.
//
// One made reachable by the keyboard (setKeyboardReachable) takes the focus from Tab only, so
// the pointer never changes its look; while it has the focus a dotted frame in its text colour
// is drawn along its edge, and Enter, Return or Space act as a click.
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickLabel(QWidget* parent = nullptr);
    // What a click does (a screen reader's press action).
    void click() { emit clicked(); }
    void setKeyboardReachable(bool reachable);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_pressed = false;
};

} // namespace kova
