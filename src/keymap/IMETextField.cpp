#include "keymap/IMETextField.h"

#include "base/Scheduler.h"
#include "platform/Application.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPointer>

#include <algorithm>

namespace quillora {

IMETextField::IMETextField(platform::Application& application, Scheduler& scheduler, QWidget* parent)
    : QLineEdit(parent),
      m_application(application),
      m_scheduler(scheduler)
{
    setFrame(true);
    setClearButtonEnabled(false);
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!m_inInputMethodEvent)
            reportShownText();
    });
}

QString IMETextField::shownText() const
{
    if (m_preedit.isEmpty())
        return text();
    QString shown = text();
    shown.insert(std::clamp(cursorPosition(), 0, int(shown.size())), m_preedit);
    return shown;
}

void IMETextField::reportShownText()
{
    const QString shown = shownText();
    if (shown == m_reportedText)
        return;
    m_reportedText = shown;
    Q_EMIT shownTextChanged(shown);
}

void IMETextField::setBoundText(const QString& text)
{
    if (m_isComposing)
        return;
    if (this->text() != text)
        setText(text);
}

void IMETextField::setFocusToken(const QUuid& token)
{
    if (token == m_lastFocusToken)
        return;
    m_lastFocusToken = token;
    // A turn later, so that a field made in the same pass is in its window by then.
    QPointer<IMETextField> self(this);
    m_scheduler.post([self] {
        if (self)
            self->focus();
    });
}

void IMETextField::focus()
{
    if (!isVisible())
        return;
    m_application.activate(true);
    QWidget* w = window();
    w->raise();
    w->activateWindow();
    setFocus(Qt::OtherFocusReason);
    setCursorPosition(int(text().size())); // UTF-16 units, as the cursor counts
}

void IMETextField::inputMethodEvent(QInputMethodEvent* event)
{
    m_inInputMethodEvent = true;
    QLineEdit::inputMethodEvent(event);
    m_inInputMethodEvent = false;
    // A commit ends the composition; a new pre-edit string (re)starts it, an empty one ends it.
    m_preedit = event->preeditString();
    m_isComposing = !m_preedit.isEmpty();
    reportShownText();
}

void IMETextField::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        if (onCancel)
            onCancel();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void IMETextField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Leaving the field commits or drops the composition (the input method is reset).
    if (!hasFocus()) {
        m_isComposing = false;
        m_preedit.clear();
        reportShownText();
    }
}

} // namespace quillora
