#pragma once

#include "common/OnboardingStep.h"
#include "common/RoundedRectShadow.h"
#include "common/SetupCopy.h"
#include "launcher/ValueAnimator.h"
#include "setup/OnboardingVideoView.h"
#include "setup/ToggleSwitch.h"

#include <QLabel>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <optional>

class QSpacerItem;
class QVBoxLayout;

namespace quillora {

class Clock;
class OnboardingProgress;
class OnboardingShortcutRow;
class OnboardingStepDots;
class Scheduler;
class SettingsStore;
class SetupPermissionMonitor;
class SetupPermissionRow;

/// The first-run tour: one page per step of the progress, a primary button and a secondary
/// control under it, and a bar with Back and the step dots. The progress holds the tour's state:
/// every page change is a move of it and every ending a finish, so the view only follows it. The
/// permission page lets the tour on only while all three permissions are granted, and the ready
/// page goes back there when one is withdrawn. Page changes cross-fade over 0.18 s on the
/// scheduler's frames, at once when reduced motion is asked for. Every text follows the interface
/// language, and the layout its reading direction. Main thread.
class OnboardingView : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize contentSize{720, 700};
    static constexpr int sideMargin = 44;
    static constexpr int topMargin = 28;
    static constexpr int titleSize = 28;
    static constexpr int titleDetailSpacing = 9;
    static constexpr int detailMaxWidth = 560;
    static constexpr int detailLineSpacing = 3;
    static constexpr int headerStageSpacing = 22;
    static constexpr int actionSpacing = 18;
    static constexpr int secondarySpacing = 12;
    static constexpr int primaryMinLabelWidth = 180;
    static constexpr int barHeight = 58;
    static constexpr int barMargin = 28;
    static constexpr int backBoxWidth = 80;
    static constexpr int narrowPageWidth = 500;
    static constexpr int narrowPageSpacing = 28;
    static constexpr int videoPageSpacing = 16;
    static constexpr int launcherControlsSpacing = 24;
    static constexpr int permissionPageSpacing = 18;
    static constexpr int permissionsDetailMaxWidth = 520;
    static constexpr int permissionRowMargin = 16;
    static constexpr int permissionDividerInset = 68;
    static constexpr int shortcutDividerInset = 60;
    static constexpr int iconSize = 112;
    static constexpr qreal checkmarkSize = 64;
    /// Seconds a page change takes.
    static constexpr double pageChangeDuration = 0.18;

    /// `onFinish` runs after the tour finished (Done, "Set up later"); it closes the window.
    OnboardingView(SettingsStore& settings, SetupPermissionMonitor& permissions, OnboardingProgress& progress,
                   Scheduler& scheduler, const Clock& clock, std::function<void()> onFinish, QWidget* parent = nullptr);
    ~OnboardingView() override;

    /// The page shown.
    OnboardingStep step() const { return m_shown; }

    // The controls, for the window's owner and for tests; page controls are null off their page.
    QLabel* titleLabel() const { return m_title; }
    QLabel* detailLabel() const { return m_detail; }
    QPushButton* primaryButton() const { return m_primary; }
    /// "Skip tour" or "Set up later"; hidden on the pages that have a blank instead.
    QPushButton* secondaryButton() const { return m_secondary; }
    /// The blank in the secondary button's place: a line of text high on the pages without the
    /// button, else none.
    int blankHeight() const;
    /// Where the ready page's check mark is drawn, in the view's coordinates; none off that page.
    std::optional<QRectF> checkmarkRect() const;
    QPushButton* backButton() const { return m_back; }
    OnboardingStepDots* stepDots() const { return m_dots; }
    OnboardingVideoView* videoView() const { return m_video; }
    QList<OnboardingShortcutRow*> shortcutRows() const;
    QList<SetupPermissionRow*> permissionRows() const;
    ToggleSwitch* fourFingerSwitch() const { return m_fourFinger; }
    ToggleSwitch* fiveFingerSwitch() const { return m_fiveFinger; }
    QPushButton* trackpadSettingsButton() const { return m_trackpadSettings; }
    ToggleSwitch* startAtLoginSwitch() const { return m_startAtLogin; }
    QLabel* permissionsDetailLabel() const { return m_permissionsDetail; }
    /// Whether a page change is being animated.
    bool isChangingPage() const { return m_transition.isRunning(); }

    /// Whether every permission the tour asks for is granted.
    bool allPermissionsGranted() const;
    /// Whether reduced motion is asked for (read from the desktop, followed as it changes).
    bool reduceMotion() const { return m_reduceMotion; }

    /// The primary button's action: on, to the next page, or the end on the last one; nothing on
    /// the permission page while a permission is missing.
    void advance();
    /// To the page before; nothing on the first.
    void goBack();

    /// The texts of a step: title, detail (none on the permission page), primary button.
    static SetupCopy title(OnboardingStep step);
    static std::optional<SetupCopy> detail(OnboardingStep step);
    static SetupCopy primaryTitle(OnboardingStep step);
    /// The secondary control's text; none: a blank.
    static std::optional<SetupCopy> secondaryTitle(OnboardingStep step);
    /// The clip of a feature page; none on the others.
    static std::optional<QString> videoResource(OnboardingStep step);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void move(OnboardingStep step, bool animated);
    void finish();
    void stepDidChange(OnboardingStep step);
    void buildPage(OnboardingStep step);
    void orderTabStops();
    QWidget* buildWelcome();
    QWidget* buildVideoPage(OnboardingStep step);
    QWidget* buildPermissions();
    QWidget* buildReady();
    QWidget* shortcutCard(bool outlined, bool withLauncher);
    void retranslate();
    void refreshPrimary();
    void permissionsDidChange();
    void reduceMotionDidChange();
    void applyStyle();
    void sizeBlank();
    void layOutNow();
    void transitionFrame(double progress);

    SettingsStore& m_settings;
    SetupPermissionMonitor& m_permissions;
    OnboardingProgress& m_progress;
    std::function<void()> m_onFinish;
    Scheduler& m_scheduler;
    bool m_reduceMotion = false;
    OnboardingStep m_shown = OnboardingStep::welcome;
    bool m_built = false;

    QWidget* m_pageRegion = nullptr;
    QVBoxLayout* m_stageSlot = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_detail = nullptr;
    QPushButton* m_primary = nullptr;
    QPushButton* m_secondary = nullptr;
    QSpacerItem* m_blank = nullptr;
    QPushButton* m_back = nullptr;
    OnboardingStepDots* m_dots = nullptr;

    QPointer<QWidget> m_stage;
    QPointer<QWidget> m_icon;
    QPointer<OnboardingVideoView> m_video;
    QList<QPointer<OnboardingShortcutRow>> m_rows;
    QList<QPointer<SetupPermissionRow>> m_permissionRows;
    QPointer<ToggleSwitch> m_fourFinger;
    QPointer<ToggleSwitch> m_fiveFinger;
    QPointer<QPushButton> m_trackpadSettings;
    QPointer<ToggleSwitch> m_startAtLogin;
    QPointer<QWidget> m_checkmarkColumn;
    QPointer<QLabel> m_permissionsDetail;

    ValueAnimator m_transition;
    QWidget* m_fade = nullptr;
    QPixmap m_leaving;
    bool m_animateNextChange = false;
    std::optional<RoundedRectShadow> m_iconShadow;
    std::optional<RoundedRectShadow> m_videoShadow;
};

} // namespace quillora
