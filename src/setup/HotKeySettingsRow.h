#pragma once

#include "setup/FocusRingShape.h"
#include "setup/HotKeySettingsRowModel.h"

#include <QAbstractButton>
#include <QPointer>

class QLabel;
class QSpacerItem;

namespace quillora {

class HotKeyRecorderView;
class HotKeyShortcutView;
class Scheduler;

/// One global shortcut in the settings, recorded in place. The whole row is one flat button:
/// a click starts recording, and while it runs an invisible recorder over the row owns the
/// keyboard focus and feeds the row's state (`HotKeySettingsRowModel`). The row shows the
/// header ("Recording Shortcut" in the accent colour while recording, else the title with a
/// green check), the shortcut as keycaps ("Hyper" after them for all four modifiers) or "None",
/// and while recording the message or the prompt with the keys that end it.
///
/// Recording ends without saving when the row is disabled, hidden (its window closing) or
/// destroyed. The owner calls `refresh` when the saved shortcut changes elsewhere. Main thread.
class HotKeySettingsRow : public QAbstractButton, public FocusRingShape {
    Q_OBJECT
public:
    static constexpr int padding = 12;
    static constexpr int spacing = 8;
    static constexpr int outerPadding = 8;
    static constexpr qreal cornerRadius = 8;
    static constexpr qreal recordingBorderOpacity = 0.18;
    static constexpr qreal idleBorderOpacity = 0.08;

    struct Options {
        /// English texts, localized when shown.
        QString title;
        QString accessibilityName;
        SettingBinding<HotKeySettingsRowModel::Shortcut> shortcut;
        SettingBinding<bool> isRecordingFlag;
        /// None: every shortcut that passes the fixed rule is accepted.
        std::function<bool(const HotKeyShortcut&)> validatesShortcut = {};
        std::optional<QString> invalidShortcutMessage = std::nullopt;
    };

    HotKeySettingsRow(Scheduler& scheduler, Options options, QWidget* parent = nullptr);
    ~HotKeySettingsRow() override;

    HotKeySettingsRowModel& model() { return m_model; }
    const HotKeySettingsRowModel& model() const { return m_model; }

    /// Redraws from the model and the saved shortcut, and places or removes the recorder.
    void refresh();

    /// The recorder while recording runs; null otherwise.
    HotKeyRecorderView* recorderView() const;
    QLabel* titleLabel() const { return m_titleLabel; }
    HotKeyShortcutView* keycaps() const { return m_keys; }
    QLabel* hyperLabel() const { return m_hyper; }
    QLabel* noneLabel() const { return m_none; }
    QLabel* messageLabel() const { return m_message; }
    QLabel* instructionsLabel() const { return m_instructions; }

    /// The header's symbol: "record.circle.fill" while recording, else "checkmark.circle.fill".
    QString headerSymbolName() const;
    QColor headerSymbolColor() const;
    /// The rounded card the row draws, inside the outer padding.
    QRectF cardRect() const;
    /// The focus ring hugs the card.
    QPainterPath focusRingShape() const override;
    QColor borderColor() const;

    /// What assistive technology reads: the saved shortcut spoken, or "None"; the hint of the
    /// current state.
    QString accessibleValue() const;
    QString accessibleHint() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void applyStyle();
    void placeRecorder();
    void giveFocusBack(const HotKeyRecorderView& recorder);

    Scheduler& m_scheduler;
    QString m_title;
    QString m_accessibilityName;
    HotKeySettingsRowModel m_model;
    QSpacerItem* m_symbolSlot = nullptr;
    QLabel* m_titleLabel = nullptr;
    HotKeyShortcutView* m_keys = nullptr;
    QLabel* m_hyper = nullptr;
    QLabel* m_none = nullptr;
    QWidget* m_messageBox = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_instructions = nullptr;
    QPointer<HotKeyRecorderView> m_recorder;
    /// The window's focus when recording began, given back when it ends.
    QPointer<QWidget> m_focusBeforeRecording;
};

} // namespace quillora
