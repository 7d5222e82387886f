#pragma once

#include "setup/TitledWindow.h"

#include <QObject>
#include <QSize>

#include <functional>
#include <memory>

namespace quillora {

class Scheduler;

/// The settings window: a titled, closable window (no resize or minimize control) hosting the
/// root view it is given under its own opaque title bar, so that it closes by its button or by
/// Command-W on every desktop. It is made once, centred when it is made, and kept, hidden, when
/// closed, so every later show brings back the same window where it was. Its title is the
/// localized "Settings" and follows every change of the interface language, also while it is
/// closed. Closing it runs `onClose`. Main thread.
class SettingsWindowController : public QObject {
    Q_OBJECT
public:
    /// The root view's size; the window is the title bar's height taller.
    static QSize contentSize() { return {480, 660}; }

    /// Takes ownership of `rootView`. Language changes are taken up a main-queue turn later
    /// (through `scheduler`), when the lookup already reads the new language.
    SettingsWindowController(QWidget* rootView, std::function<void()> onClose, Scheduler& scheduler,
                             QObject* parent = nullptr);
    ~SettingsWindowController() override;

    /// Brings the window to the front as the key window.
    void showWindow();

    TitledWindow& window() const;
    QWidget& rootView() const { return *m_rootView; }

    /// The localized "Settings" (the English text where the language has none).
    static QString title();

private:
    void retitle();

    std::function<void()> m_onClose;
    std::unique_ptr<TitledWindow> m_window;
    QWidget* m_rootView = nullptr;
};

} // namespace quillora
