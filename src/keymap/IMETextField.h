#pragma once

#include <QLineEdit>
#include <QString>
#include <QUuid>

#include <functional>

namespace quillora {

class Scheduler;

namespace platform {
class Application;
}

/// The favourite picker's search field: a line edit bound to an owner's text that leaves an
/// input method's composition alone. While a composition (pre-edit text) is in progress the
/// bound text is never written into the field, since that would end the composition. What the
/// field shows, the composition included, is reported by `shownTextChanged` at every change, so
/// that a search follows the composition as it grows; the committed text comes back the same
/// way (and through `textEdited`, like any typing).
///
/// Focus is asked for with a token: a token other than the last one acted on focuses the field
/// one main-queue turn later, when it has been put into a shown window by then. Escape calls
/// `onCancel` and goes no further; every other key (Return, Tab, the arrows included) keeps the
/// line edit's own behaviour. Main thread only.
class IMETextField : public QLineEdit {
    Q_OBJECT
public:
    IMETextField(platform::Application& application, Scheduler& scheduler, QWidget* parent = nullptr);

    /// Called on Escape.
    std::function<void()> onCancel;

    /// Takes the owner's text: ignored while composing, else set when it differs.
    void setBoundText(const QString& text);
    /// Focuses the field a turn later when `token` differs from the last token acted on.
    void setFocusToken(const QUuid& token);

    /// An input method's composition is in progress in the field (asked by the panel's key
    /// handling, which then leaves the keys to the field).
    bool isComposing() const { return m_isComposing; }
    /// The text as shown: the committed text with the composition at the insertion point.
    QString shownText() const;

    /// Makes this program active, the field's window active and the field focused with the
    /// insertion point at the end; nothing while the field is not in a shown window.
    void focus();

Q_SIGNALS:
    /// What the field shows changed: typing, a text set, a composition begun, grown, committed
    /// or dropped.
    void shownTextChanged(const QString& text);

protected:
    void inputMethodEvent(QInputMethodEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    /// Reports the shown text when it differs from the last report.
    void reportShownText();

    platform::Application& m_application;
    Scheduler& m_scheduler;
    // A fresh value, so that the first token always focuses.
    QUuid m_lastFocusToken = QUuid::createUuid();
    bool m_isComposing = false;
    QString m_preedit;
    QString m_reportedText;
    // Inside an input method event the line edit's own change reports come before the
    // composition is known: one report follows the whole event instead.
    bool m_inInputMethodEvent = false;
};

} // namespace quillora
