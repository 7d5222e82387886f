/*
 * Builds and drives a settings row that records a global shortcut in place. The constructor lays
 * out the header, keycaps and message labels, and a click starts recording in the model. Each
 * model change calls refresh, which resets the texts and visibility and, through placeRecorder,
 * creates, updates or removes the invisible recorder that takes the keys. The recorder's callbacks
 * call into the model, which calls refresh again. When recording ends, the focus is handed back
 * and the recorder is deleted later. Disabling is passed to the model; hiding or destroying the
 * row cancels recording.
 */
#include "setup/HotKeySettingsRow.h"

#include "common/AppLocalization.h"
#include "common/SymbolImages.h"
#include "input/HotKeyRecorderView.h"
#include "input/HotKeyShortcutView.h"
#include "input/KeyEventCodes.h"
#include "setup/SetupStyle.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <utility>

namespace quillora {

namespace {

// English source texts; each goes through localizedKey when shown, so a language change needs only
// a refresh.
const QString kRecordingTitle = QStringLiteral("Recording Shortcut");
const QString kPressAShortcut = QStringLiteral("Press a shortcut");
const QString kInstructions = QStringLiteral("Enter to confirm · Delete to clear · Esc to cancel");
const QString kNone = QStringLiteral("None");
const QString kHyper = QStringLiteral("Hyper");
const QString kRecordingHint = QStringLiteral("Press a shortcut. Enter confirms. Delete clears. Escape cancels.");
const QString kIdleHint = QStringLiteral("Click to record a new shortcut.");

constexpr int kSymbolSize = 15;
constexpr qreal kInstructionsOpacity = 0.85;
constexpr qreal kNoneTileOpacity = 0.06;
constexpr qreal kNoneTileRadius = 5;

QString localizedKey(const QString& english)
{
    return AppLocalization::localizedString(english);
}

void setTextColor(QLabel* label, const QColor& color)
{
    // Inside a button a label would draw in the button-text role.
    label->setForegroundRole(QPalette::WindowText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

/// The row read as one button with a name, the saved shortcut as its value and a hint.
class HotKeySettingsRowAccessible final : public QAccessibleWidget {
public:
    explicit HotKeySettingsRowAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Button)
    { }

    QString text(QAccessible::Text kind) const override
    {
        // Name, value and description come from the row's own accessors, so the spoken value
        // follows the saved shortcut and the hint follows the recording state.
        const auto* row = static_cast<const HotKeySettingsRow*>(widget());
        switch (kind) {
        case QAccessible::Name:
            return row->accessibleName();
        case QAccessible::Value:
            return row->accessibleValue();
        case QAccessible::Description:
            return row->accessibleHint();
        default:
            return QAccessibleWidget::text(kind);
        }
    }
};

QAccessibleInterface* accessibleRow(const QString& className, QObject* object)
{
    // Matched on the qualified class name; any other object gets null so Qt falls back to its own
    // interfaces.
    if (className == QLatin1String("quillora::HotKeySettingsRow") && object && object->isWidgetType())
        return new HotKeySettingsRowAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

HotKeySettingsRow::HotKeySettingsRow(Scheduler& scheduler, Options options, QWidget* parent)
    : QAbstractButton(parent),
      m_scheduler(scheduler),
      m_title(std::move(options.title)),
      m_accessibilityName(std::move(options.accessibilityName)),
      m_model(std::move(options.shortcut), std::move(options.isRecordingFlag), std::move(options.validatesShortcut),
              std::move(options.invalidShortcutMessage))
{
    // A static local is initialised only once, so the factory is registered by the first row only.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleRow);
        return true;
    }();
    Q_UNUSED(factoryInstalled);

    // A click must not take the keyboard focus from the recorder.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* column = new QVBoxLayout(this);
    // The outer padding is added only at the top and bottom; it is the space outside the card that
    // cardRect cuts off, while padding applies inside the card.
    column->setContentsMargins(padding, outerPadding + padding, padding, outerPadding + padding);
    column->setSpacing(spacing);

    auto* header = new QHBoxLayout;
    header->setSpacing(0);
    m_titleLabel = new QLabel(this);
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    header->addWidget(m_titleLabel);
    header->addStretch(1);
    header->addSpacing(4);
    // Painted by the row, so that the symbol stays out of the accessibility tree.
    m_symbolSlot = new QSpacerItem(kSymbolSize, kSymbolSize, QSizePolicy::Fixed, QSizePolicy::Fixed);
    header->addSpacerItem(m_symbolSlot);
    column->addLayout(header);

    auto* keys = new QHBoxLayout;
    keys->setSpacing(spacing);
    // Starts with an empty shortcut; refresh sets the real one.
    m_keys = new HotKeyShortcutView(HotKeyShortcut{}, this);
    keys->addWidget(m_keys);
    m_hyper = new QLabel(this);
    m_hyper->setTextFormat(Qt::PlainText);
    keys->addWidget(m_hyper);
    m_none = new QLabel(this);
    m_none->setTextFormat(Qt::PlainText);
    // The margins leave room around the text for the tile that paintEvent fills behind this label.
    m_none->setContentsMargins(6, 4, 6, 4);
    keys->addWidget(m_none);
    keys->addStretch(1);
    column->addLayout(keys);

    m_messageBox = new QWidget(this);
    auto* messages = new QVBoxLayout(m_messageBox);
    messages->setContentsMargins(0, 0, 0, 0);
    messages->setSpacing(2);
    m_message = new QLabel(m_messageBox);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    m_instructions = new QLabel(m_messageBox);
    m_instructions->setTextFormat(Qt::PlainText);
    m_instructions->setWordWrap(true);
    m_instructions->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    messages->addWidget(m_message);
    messages->addWidget(m_instructions);
    column->addWidget(m_messageBox);

    // Set before the first refresh, so every later model change redraws the row.
    m_model.onChange = [this] { refresh(); };
    connect(this, &QAbstractButton::clicked, this, [this] { m_model.beginRecording(); });
    if (AppLocalization* localization = AppLocalization::shared())
        connect(localization, &AppLocalization::languageChanged, this, &HotKeySettingsRow::refresh);
    // The model gets the enabled state at the start; later changes come through changeEvent.
    m_model.setEnabled(isEnabled());
    applyStyle();
    refresh();
}

HotKeySettingsRow::~HotKeySettingsRow()
{
    // Going away while recording (the form rebuilt, the program quitting) saves nothing and
    // gives the global shortcuts back.
    m_model.onChange = nullptr;
    if (m_model.isRecording())
        m_model.cancel();
}

HotKeyRecorderView* HotKeySettingsRow::recorderView() const
{
    return m_recorder;
}

QString HotKeySettingsRow::headerSymbolName() const
{
    return m_model.isRecording() ? QStringLiteral("record.circle.fill") : QStringLiteral("checkmark.circle.fill");
}

QColor HotKeySettingsRow::headerSymbolColor() const
{
    return m_model.isRecording() ? palette().color(QPalette::Active, QPalette::Highlight)
                                 : SetupStyle::green(palette());
}

QRectF HotKeySettingsRow::cardRect() const
{
    // Example: a 200×80 row gives a card at the full width, from y 8 to y 72.
    return QRectF(rect()).adjusted(0, outerPadding, 0, -outerPadding);
}

QPainterPath HotKeySettingsRow::focusRingShape() const
{
    QPainterPath outline;
    outline.addRoundedRect(cardRect(), cornerRadius, cornerRadius);
    return outline;
}

QColor HotKeySettingsRow::borderColor() const
{
    return SetupStyle::primary(palette(), m_model.isRecording() ? recordingBorderOpacity : idleBorderOpacity);
}

QString HotKeySettingsRow::accessibleValue() const
{
    const auto saved = m_model.savedShortcut();
    // An empty optional means no shortcut is saved, which is read as the localized "None".
    return saved ? saved->accessibilityDescription() : localizedKey(kNone);
}

QString HotKeySettingsRow::accessibleHint() const
{
    return localizedKey(m_model.isRecording() ? kRecordingHint : kIdleHint);
}

void HotKeySettingsRow::refresh()
{
    const bool recording = m_model.isRecording();
    // m_title is English and is localized when shown, like the fixed texts.
    m_titleLabel->setText(localizedKey(recording ? kRecordingTitle : m_title));
    setTextColor(m_titleLabel,
                 recording ? palette().color(QPalette::Active, QPalette::Highlight)
                           : palette().color(QPalette::WindowText));

    // An empty result hides the keycaps and shows "None" instead.
    const auto shown = m_model.displayedShortcut();
    if (shown)
        m_keys->setShortcut(*shown);
    m_keys->setVisible(shown.has_value());
    m_hyper->setText(localizedKey(kHyper));
    // "Hyper" appears only when every bit of ModifierFlag::hyper is set; a subset of those
    // modifiers does not show it.
    m_hyper->setVisible(shown && (shown->modifierRawValue & ModifierFlag::hyper) == ModifierFlag::hyper);
    m_none->setText(localizedKey(kNone));
    m_none->setVisible(!shown);

    const auto message = m_model.validationMessage();
    // Without a validation message the prompt is shown in the secondary colour; a message is shown
    // in orange.
    m_message->setText(message ? localizedKey(*message) : localizedKey(kPressAShortcut));
    setTextColor(m_message,
                 message ? SetupStyle::orange(palette())
                         : SetupStyle::primary(palette(), SetupStyle::secondaryOpacity));
    m_instructions->setText(localizedKey(kInstructions));
    // The message area takes space only while recording.
    m_messageBox->setVisible(recording);

    setAccessibleName(localizedKey(m_accessibilityName));
    setAccessibleDescription(accessibleHint());
    // Runs on every refresh, so each change into or out of recording adds or removes the recorder,
    // and each change during a recording gives it fresh callbacks.
    placeRecorder();
    updateGeometry();
    update();
}

void HotKeySettingsRow::placeRecorder()
{
    if (!m_model.isRecording()) {
        if (QPointer<HotKeyRecorderView> recorder = std::exchange(m_recorder, nullptr)) {
            // Its callbacks go first, so that taking the focus from it below is no loss of focus
            // that cancels once more.
            recorder->updateRecorder(recorder->focusID(), {});
            giveFocusBack(*recorder);
            // Hidden at once (which removes its monitors) and deleted later: this may run inside
            // one of its own callbacks, or while Qt walks the row's children (a disabled row).
            recorder->hide();
            recorder->deleteLater();
        }
        return;
    }
    // The callbacks capture this. The recorder is a child of the row, and its callbacks are
    // emptied before it is released.
    HotKeyRecorderView::Callbacks callbacks;
    callbacks.onShortcut = [this](const HotKeyShortcut& shortcut) { m_model.handleRecordedShortcut(shortcut); };
    callbacks.onCancel = [this] { m_model.cancel(); };
    callbacks.onClear = [this] { m_model.clearDraft(); };
    callbacks.onConfirm = [this] { m_model.confirm(); };
    callbacks.onInvalid = [this] { m_model.showValidationMessage(); };
    // An existing recorder only gets the current focus ID and new callbacks, so it keeps the focus
    // across refreshes.
    if (m_recorder) {
        m_recorder->updateRecorder(m_model.focusID(), std::move(callbacks));
    } else {
        // Read before the recorder exists and takes the focus, so it names the control to return
        // to.
        m_focusBeforeRecording = window()->focusWidget();
        m_recorder = new HotKeyRecorderView(m_scheduler, m_model.focusID(), std::move(callbacks), this);
        m_recorder->setAccessibleName(QString());
        m_recorder->show();
    }
    // Over the whole card, so that a click on the row keeps recording going.
    m_recorder->setGeometry(cardRect().toRect());
}

void HotKeySettingsRow::giveFocusBack(const HotKeyRecorderView& recorder)
{
    // Left to itself, Qt would hand the focus of a hidden recorder to the next control in the
    // window, and a scrolling form would scroll to that one: the form would jump. Back where it
    // was before recording instead (or on the row, if that control is gone); a recording that
    // ended because the focus went elsewhere leaves it there.
    QWidget* focused = window()->focusWidget();
    if (!focused || !recorder.isAncestorOf(focused))
        return;
    // A widget qualifies when it is in this window, visible and enabled, and accepts focus in some
    // way.
    const auto takes = [this](const QWidget* widget) {
        return widget && widget->window() == window() && widget->isVisible() && widget->isEnabled()
            && widget->focusPolicy() != Qt::NoFocus;
    };
    // Cleared in every case, so the next recording records its own starting focus.
    QWidget* before = std::exchange(m_focusBeforeRecording, nullptr);
    if (takes(before))
        before->setFocus(Qt::OtherFocusReason);
    else if (takes(this))
        setFocus(Qt::OtherFocusReason);
}

void HotKeySettingsRow::applyStyle()
{
    m_titleLabel->setFont(SetupStyle::sized(font(), SetupStyle::bodySize));
    // Every secondary label shares one caption font, one point larger than the caption size.
    const QFont caption = SetupStyle::sized(font(), SetupStyle::captionSize + 1);
    for (QLabel* label : {m_hyper, m_none, m_message, m_instructions})
        label->setFont(caption);
    const QColor secondary = SetupStyle::primary(palette(), SetupStyle::secondaryOpacity);
    setTextColor(m_hyper, secondary);
    setTextColor(m_none, secondary);
    QColor blue = SetupStyle::blue(palette());
    blue.setAlphaF(float(kInstructionsOpacity));
    setTextColor(m_instructions, blue);
}

void HotKeySettingsRow::changeEvent(QEvent* event)
{
    // The base class runs first, so isEnabled, the palette and the font already reflect the change
    // when the row reacts.
    QAbstractButton::changeEvent(event);
    switch (event->type()) {
    case QEvent::EnabledChange:
        // The model decides what disabling means for a recording in progress; its change notice
        // then refreshes the row.
        m_model.setEnabled(isEnabled());
        break;
    case QEvent::PaletteChange:
    case QEvent::FontChange:
        // Fonts and fixed colours are set again before refresh, which sets the title and message
        // colours itself.
        applyStyle();
        refresh();
        break;
    default:
        break;
    }
}

void HotKeySettingsRow::hideEvent(QHideEvent* event)
{
    QAbstractButton::hideEvent(event);
    // Being hidden, as when the window closes, cancels the recording so that nothing is saved.
    if (m_model.isRecording())
        m_model.cancel();
}

void HotKeySettingsRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    QPainterPath shape;
    shape.addRoundedRect(card, cornerRadius, cornerRadius);
    p.fillPath(shape, palette().color(QPalette::Base));
    // A one-point line inside the shape.
    QPainterPath inner;
    // Inset by half a pixel so the one-pixel pen lies inside the filled card instead of across its
    // edge; the radius shrinks by the same half pixel to stay concentric.
    inner.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5, cornerRadius - 0.5);
    p.setPen(QPen(borderColor(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(inner);

    // The tile is drawn behind the "None" label using its geometry, which is already in the row's
    // coordinates.
    if (m_none->isVisible()) {
        QPainterPath tile;
        tile.addRoundedRect(QRectF(m_none->geometry()), kNoneTileRadius, kNoneTileRadius);
        p.fillPath(tile, SetupStyle::primary(palette(), kNoneTileOpacity));
    }
    // The layout gives the spacer its square. Painting the symbol there keeps it out of the
    // accessibility tree.
    const QRectF symbol(m_symbolSlot->geometry());
    SymbolImages::paint(p, headerSymbolName(), symbol, SymbolImages::Weight::Regular, headerSymbolColor());
}

} // namespace quillora
