#include "ui/Messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace kova {
namespace {

// The boxes Qt's static functions make, but with plain text: an error's text can carry page
// text or a service's message, which a rich-text box would render. The text can be selected
// and copied (an address no browser took, a service's message).
int plainBox(QMessageBox::Icon icon, const Message& message, QMessageBox::StandardButtons buttons,
             QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, message.caption, message.text, buttons, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.setDefaultButton(defaultButton);
    return box.exec();
}

// An information box with OK and the message's action button; true when the action was
// chosen.
bool actionBox(const Message& message)
{
    QMessageBox box(QMessageBox::Information, message.caption, message.text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    QPushButton* action = box.addButton(message.action, QMessageBox::ActionRole);
    action->setObjectName(QStringLiteral("MessageAction"));
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    return box.clickedButton() == action;
}

bool showBox(const Message& message)
{
    switch (message.kind) {
    case Message::Kind::Error:
        plainBox(QMessageBox::Critical, message, QMessageBox::Ok, QMessageBox::Ok);
        return true;
    case Message::Kind::Info:
        if (!message.action.isEmpty())
            return actionBox(message);
        plainBox(QMessageBox::Information, message, QMessageBox::Ok, QMessageBox::Ok);
        return true;
    case Message::Kind::Question:
        return plainBox(QMessageBox::Question, message, QMessageBox::Ok | QMessageBox::Cancel,
                        QMessageBox::Ok) == QMessageBox::Ok;
    }
    return false;
}

} // namespace

void installMessageBoxes()
{
    setMessagePresenter(&showBox);
}

} // namespace kova
