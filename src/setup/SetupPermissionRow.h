#pragma once

#include "common/SetupPermissionKind.h"

#include <QColor>
#include <QWidget>

class QLabel;
class QPushButton;
class QSpacerItem;

namespace quillora {

class SetupPermissionMonitor;
class SymbolLabel;

/// One privacy permission in the setup surfaces: the permission's symbol in a tile, its name over
/// a one-line reason, and at the trailing edge either a green "Allowed" mark or a button that
/// starts setting it up ("Set Up", then "Open Settings" once it was requested in this process).
///
/// It keeps no state of its own: it follows the monitor's snapshot and requested kinds, and its
/// only effect is asking the monitor to request its kind. The detail wraps and the row grows to
/// show all of it (height for width). Main thread.
class SetupPermissionRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int spacing = 14;
    static constexpr int verticalPadding = 3;
    static constexpr int tileSize = 40;
    static constexpr qreal tileCornerRadius = 12;
    static constexpr qreal tileOpacity = 0.05;
    static constexpr qreal symbolPointSize = 20;
    static constexpr int textSpacing = 4;
    static constexpr int minimumFlexibleSpace = 8;

    SetupPermissionRow(SetupPermissionKind kind, SetupPermissionMonitor& monitor, QWidget* parent = nullptr);

    SetupPermissionKind kind() const { return m_kind; }
    /// The monitor's snapshot has the kind's flag set.
    bool isGranted() const;
    /// The kind is among the monitor's requested permissions.
    bool isRequested() const;

    /// "rectangle.inset.filled.on.rectangle", "keyboard" or "accessibility".
    static QString symbolName(SetupPermissionKind kind);
    /// Green while granted, the accent colour otherwise.
    QColor symbolColor() const;
    /// The symbol's tile in the row's coordinates (painted by the row, so it is no element of
    /// its own for assistive technology).
    QRect symbolTileRect() const;

    QLabel* titleLabel() const { return m_title; }
    QLabel* detailLabel() const { return m_detail; }
    /// Shown while the kind is not granted.
    QPushButton* setUpButton() const { return m_button; }
    /// Shown while the kind is granted.
    SymbolLabel* allowedLabel() const { return m_allowed; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void applyStyle();

    SetupPermissionKind m_kind;
    SetupPermissionMonitor& m_monitor;
    QSpacerItem* m_tile = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_detail = nullptr;
    QPushButton* m_button = nullptr;
    SymbolLabel* m_allowed = nullptr;
};

} // namespace quillora
