#pragma once

#include "common/SetupPermissionKind.h"

#include <QImage>
#include <QUrl>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace quillora {

/// The permission guide's content: a back button, then the instruction to drag the program into
/// the settings application's list above a chip that carries the program's bundle when dragged.
/// It lies on a rounded material card and follows the interface language. Main thread.
class SetupPermissionGuideView : public QWidget {
    Q_OBJECT
public:
    static constexpr int padding = 18;
    static constexpr int spacing = 16;
    static constexpr int columnSpacing = 12;
    static constexpr qreal cornerRadius = 18;
    static constexpr qreal borderOpacity = 0.1;
    static constexpr QSize backButtonSize{26, 32};
    static constexpr QSize defaultSize{520, 144};
    /// The program's name in the instruction and on the chip; never translated.
    static QString applicationName() { return QStringLiteral("Quillora"); }

    SetupPermissionGuideView(SetupPermissionKind permission, const QUrl& appURL, const QImage& icon,
                             std::function<void()> onBack, QWidget* parent = nullptr);

    SetupPermissionKind permission() const { return m_permission; }
    QUrl appURL() const { return m_appURL; }
    QToolButton* backButton() const { return m_back; }
    QLabel* instructionLabel() const { return m_instruction; }
    QWidget* dragChip() const { return m_chip; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void applyStyle();

    SetupPermissionKind m_permission;
    QUrl m_appURL;
    std::function<void()> m_onBack;
    QToolButton* m_back = nullptr;
    QLabel* m_instructionIcon = nullptr;
    QLabel* m_instruction = nullptr;
    QWidget* m_chip = nullptr;
    QLabel* m_chipName = nullptr;
    QLabel* m_chipHand = nullptr;
};

} // namespace quillora
