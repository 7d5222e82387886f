#pragma once

#include "input/HotKeyShortcut.h"

#include <QPointer>
#include <QScrollArea>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace quillora {

class AppLocalization;
class HotKeySettingsRow;
class SettingsDiagramThumbnail;
class Scheduler;
class SettingsStore;
class SetupPermissionMonitor;
class UpdateController;

namespace platform {
struct Platform;
}

/// The program's one settings form: a scrolling, grouped form whose controls read and write the
/// settings store directly (every write saves all settings), so it holds no settings of its own.
/// While a permission is missing it opens with a get-started prompt and the permission rows.
/// It follows every change of the settings, the permission snapshot, the update state and the
/// interface language (texts, locale, writing direction). No change moves what the user looks
/// at: the row in sight (the focused one first) stays where it stands on the screen while rows
/// above it grow, shrink, come or go, and the keyboard focus stays where it was. Main thread.
class SettingsView : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int formWidth = 480;
    static constexpr int minimumHeight = 560;

    enum class Section {
        getStarted,
        finishSetup,
        header,
        keymap,
        keyboardControls,
        windowSwitcher,
        browserTabs,
        launchpad,
        general,
        updates,
    };

    struct Services {
        platform::Platform& platform;
        Scheduler& scheduler;
        /// The program's bundle information ("CFBundleShortVersionString" gives the version).
        QVariantMap bundleInfo;
    };

    SettingsView(SettingsStore& settings, UpdateController& updateController, AppLocalization& localization,
                 SetupPermissionMonitor& setupPermissions, std::function<void()> onGetStarted, Services services,
                 QWidget* parent = nullptr);
    ~SettingsView() override;

    /// The swipe speed mapping, used both ways between the slider's speed and the stored step
    /// width: 0.2 for x ≤ 0.03, else 0.23 − min(0.2, x).
    static double windowSwitcherSpeed(double x);
    static constexpr double speedMinimum = 0.03;
    static constexpr double speedMaximum = 0.2;
    static constexpr double speedStep = 0.005;

    /// "CFBundleShortVersionString" when it is text, else "—".
    static QString appVersion(const QVariantMap& bundleInfo);

    /// The window switcher's extra rule: a key (not modifier-only) with Control, Option or
    /// Command.
    static bool windowSwitcherAcceptsShortcut(const HotKeyShortcut& shortcut);
    /// The tab switcher's extra rule: a key with Control, Option or Command, or a function key.
    static bool browserTabSwitcherAcceptsShortcut(const HotKeyShortcut& shortcut);
    /// What both rows with an extra rule say about a rejected shortcut.
    static QString includeModifierMessage() { return QStringLiteral("Include Option, Control, or Command plus a key"); }

    /// Re-reads everything the form shows.
    Q_SLOT void refresh();

    /// The form's content (inside the scroll area).
    QWidget* form() const { return m_form; }
    QWidget* section(Section section) const;
    /// The rounded card that holds a section's rows.
    QWidget* card(Section section) const { return m_cards[size_t(section)]; }
    /// Whether a section is shown (independent of scrolling and of the window being shown).
    bool isSectionShown(Section section) const;
    /// The sections shown, top to bottom.
    QList<Section> shownSections() const;

    /// The toggle labelled with the English text `label`; null when there is none.
    QAbstractButton* toggle(const QString& label) const;
    /// The picker labelled with the English text `label`; null when there is none.
    QComboBox* picker(const QString& label) const;
    /// The shortcut row read as `accessibilityName` (English); null when there is none.
    HotKeySettingsRow* shortcutRow(const QString& accessibilityName) const;
    /// Whether the control labelled `label` (English) is shown within its section.
    bool isRowShown(const QString& label) const;
    /// The help diagram of that name; null when the form has none.
    SettingsDiagramThumbnail* diagram(const QString& name) const;
    QSlider* speedSlider() const { return m_speedSlider; }
    /// The speed the slider stands at.
    double sliderSpeed() const;
    /// Moves the slider as the user would (the nearest step), writing the store.
    void setSliderSpeed(double speed);
    QPushButton* getStartedButton() const { return m_getStarted; }
    QPushButton* installButton() const { return m_install; }
    QPushButton* checkButton() const { return m_check; }
    QLabel* productLabel() const { return m_product; }
    QLabel* versionLabel() const { return m_version; }
    /// Every text the form shows now, in order (labels, headers, hints, buttons, choices).
    QStringList visibleTexts() const;

protected:
    bool focusNextPrevChild(bool next) override;

private:
    class Builder;
    friend class Builder;

    /// A piece of the form in sight and where it stands in the viewport.
    struct Place {
        QPointer<QWidget> widget;
        int y = 0;
    };

    void build();
    void applyLanguage();
    /// What the user looks at: the row with the keyboard focus when it is in sight, else the
    /// first row (or header, or hint) in sight. None while the form is not shown or is scrolled
    /// to its top, which it keeps.
    std::optional<Place> placeInSight() const;
    /// Scrolls so that `place` stands where it stood, once the form is laid out anew.
    void keepInPlace(const Place& place);
    /// Lays the form out now rather than on the posted layout requests, innermost first, so that
    /// it is never drawn laid out anew at the old scroll position.
    void layOutNow();
    /// The row of the form `widget` is in (itself when it is no part of a row).
    QWidget* rowOf(QWidget* widget) const;

    SettingsStore& m_settings;
    UpdateController& m_updateController;
    AppLocalization& m_localization;
    SetupPermissionMonitor& m_setupPermissions;
    std::function<void()> m_onGetStarted;
    Services m_services;

    QWidget* m_form = nullptr;
    QVBoxLayout* m_column = nullptr;
    std::vector<QWidget*> m_sections;
    std::vector<QWidget*> m_cards;
    std::vector<std::function<void()>> m_refreshers;
    QHash<QString, QAbstractButton*> m_toggles;
    QHash<QString, QComboBox*> m_pickers;
    QHash<QString, QWidget*> m_rows;
    QHash<QString, HotKeySettingsRow*> m_shortcutRows;
    QHash<QString, SettingsDiagramThumbnail*> m_diagrams;
    QSlider* m_speedSlider = nullptr;
    QPushButton* m_getStarted = nullptr;
    QPushButton* m_install = nullptr;
    QPushButton* m_check = nullptr;
    QLabel* m_product = nullptr;
    QLabel* m_version = nullptr;
};

} // namespace quillora
