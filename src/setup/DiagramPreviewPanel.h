#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace quillora {

/// The enlarged help diagram: a borderless, floating, white panel with a shadow, a child of the
/// settings window above it. Escape (and the cancel command) close it and give the key back to
/// the settings window; other keys do nothing. Main thread.
class DiagramPreviewPanel : public QWidget {
    Q_OBJECT
public:
    explicit DiagramPreviewPanel(QWidget* parentWindow);

    /// Takes the panel off its parent window, closes it and makes the parent key again.
    void closePanel();
    /// The standard cancel command: closes as `closePanel` does.
    void cancelOperation();
    /// Closes without handing the key back (the controller's own close does that itself).
    void closeWithoutOverride();

    QWidget* parentWindow() const { return m_parentWindow; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<QWidget> m_parentWindow;
};

} // namespace quillora
