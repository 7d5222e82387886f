#pragma once

#include "switcher/WindowSwitcherGestureProgress.h"

#include <QObject>

#include <optional>

namespace quillora {

/// The progress of a running trackpad swipe, as the switcher's rail draws it. Only the window
/// switcher's overlay manager writes it; every assignment is published.
class WindowSwitcherGestureState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<WindowSwitcherGestureProgress>& progress() const { return m_progress; }
    void setProgress(const std::optional<WindowSwitcherGestureProgress>& progress)
    {
        m_progress = progress;
        Q_EMIT progressChanged();
    }

Q_SIGNALS:
    void progressChanged();

private:
    std::optional<WindowSwitcherGestureProgress> m_progress;
};

} // namespace quillora
