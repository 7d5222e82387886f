#pragma once

#include "launcher/OverlayRootView.h"
#include "platform/Types.h"

#include <QObject>

#include <memory>
#include <optional>

namespace quillora {

class AppStore;
class OverlayWindowController;
class SettingsStore;

/// The launcher's owner and its one public face: everything that opens, fades or closes the
/// launcher goes through it. It publishes whether the launcher is presented (its own record, set
/// and cleared by its operations and cleared again when the panel reports its close), builds the
/// panel and its root view on first use, refreshes the catalog at every show and empties the
/// process's icon cache whenever the panel has faded out. Main thread only.
///
/// Every assignment of `isVisible` is published, also one that leaves it as it was: the pinch
/// that fades the launcher step by step relies on hearing each of them.
class OverlayManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isVisible READ isVisible NOTIFY isVisibleChanged)
public:
    using Services = OverlayRootView::Services;

    OverlayManager(SettingsStore& settings, AppStore& appStore, const Services& services, QObject* parent = nullptr);
    ~OverlayManager() override;

    /// The launcher is presented or being presented.
    bool isVisible() const { return m_isVisible; }

    /// Presents the launcher on `screen` (none: the screen under the pointer): marks it visible,
    /// refreshes the catalog, shows the panel and then announces "Quillora.overlayWillShow".
    void show(const std::optional<platform::Screen>& screen = std::nullopt);

    /// One step of a gesture-driven fade, `alpha` clamped to 0...1.
    void setInteractiveAlpha(double alpha, const std::optional<platform::Screen>& screen = std::nullopt);

    /// Closes the launcher: announces "Quillora.overlayWillHide", marks it invisible and fades
    /// the panel out (which reports the close and posts "Quillora.overlayDidHide" when it was on
    /// screen).
    void hide();

    /// The panel controller, when it has been built.
    OverlayWindowController* existingWindowController() const { return m_windowController.get(); }
    /// The root view, when the panel has been built.
    OverlayRootView* rootView() const { return m_rootView; }

Q_SIGNALS:
    void isVisibleChanged(bool isVisible);

private:
    OverlayWindowController& windowController();
    void setIsVisible(bool visible);

    SettingsStore& m_settings;
    AppStore& m_appStore;
    Services m_services;
    bool m_isVisible = false;
    OverlayRootView* m_rootView = nullptr;
    std::unique_ptr<OverlayWindowController> m_windowController;
};

} // namespace quillora
