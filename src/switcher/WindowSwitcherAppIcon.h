#pragma once

#include "catalog/ApplicationItem.h"

#include <QImage>
#include <QWidget>

#include <optional>

namespace quillora {

class AppIconCache;

/// An application's icon on a window switcher card: the shared cache's icon, read at once when
/// cached, else the placeholder while the cache loads it; fitted into the view and clipped to a
/// radius-7 rounded square. The caller sizes it.
class WindowSwitcherAppIcon : public QWidget {
    Q_OBJECT
public:
    static constexpr double cornerRadius = 7;

    explicit WindowSwitcherAppIcon(AppIconCache& icons, QWidget* parent = nullptr);

    const ApplicationItem& app() const { return m_app; }
    /// Another application empties the icon and loads its own; a load still running for the
    /// previous one never shows.
    void setApp(const ApplicationItem& app);
    /// None while the placeholder shows.
    const std::optional<QImage>& icon() const { return m_icon; }
    void setOpacity(double opacity);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppIconCache& m_icons;
    ApplicationItem m_app;
    std::optional<QImage> m_icon;
    double m_opacity = 1;
    // The icon scaled and rounded once for the view's device pixels.
    QImage m_drawn;
    qint64 m_drawnKey = 0;
};

} // namespace quillora
