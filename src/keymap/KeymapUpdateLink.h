#pragma once

#include "keymap/KeymapHeaderControl.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

namespace quillora {

class Scheduler;
class UpdateController;

/// The link above the Keymap's keyboard while a downloaded update waits to be installed: the
/// download symbol and "Update <version>" in a translucent capsule. Pressing it hides the Keymap
/// first and installs on the next turn of the main queue, when the install is still on offer;
/// installing only a verified update is the updater's business. Shown only while an immediate
/// install is on offer, disabled while one runs, never focused. Main thread only.
class KeymapUpdateLink : public KeymapHeaderControl {
    Q_OBJECT
public:
    static constexpr double FontPoints = 12;
    static constexpr double HorizontalInset = 11;
    static constexpr double VerticalInset = 7;
    static constexpr double SymbolSpacing = 6;

    struct Layout {
        QSizeF size;
        QRectF symbol;
        QRectF title;
        bool operator==(const Layout&) const = default;
    };

    /// "Installing…" while installing; else "Update <version>" with a ready version; else
    /// "Update Available"; in the interface language.
    static QString title(bool isInstalling, const std::optional<QString>& readyVersion);
    /// The symbol, then the title, inset 11 and 7, left to right.
    static Layout layout(const QString& title);

    /// `onDismiss` hides the Keymap.
    KeymapUpdateLink(UpdateController& controller, Scheduler& scheduler, std::function<void()> onDismiss,
                     QWidget* parent = nullptr);
    ~KeymapUpdateLink() override;

    /// Reads the controller and the interface language again.
    void refresh();

private:
    void install();

    UpdateController& m_controller;
    Scheduler& m_scheduler;
    std::function<void()> m_onDismiss;
    Layout m_layout;
};

} // namespace quillora
