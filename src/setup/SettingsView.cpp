/*
 * Builds the scrolling settings form and keeps it in step with the settings store, the permission
 * monitor, the update controller and the language. A nested Builder creates each section once, in
 * a fixed order. It wires each control's edits straight to a SettingsStore setter and registers a
 * refresher closure that re-reads the control's value and localized texts. The constructor
 * connects each notifying store property and the other sources' change signals to refresh().
 * refresh() applies the language's direction and locale, shows or hides the two setup sections by
 * permission completeness, runs the refreshers in registration order, and then scrolls so the row
 * in sight stays put. Lookups keyed by English labels expose the controls and rows, and
 * visibleTexts gathers the texts now on show.
 */
#include "setup/SettingsView.h"

#include "common/AppLanguage.h"
#include "common/AppLocalization.h"
#include "common/ApplicationIcon.h"
#include "common/KeyboardFinish.h"
#include "common/KeyboardLegendStyle.h"
#include "common/QuilloraUpdateButton.h"
#include "common/SetupCopy.h"
#include "common/SetupPermissionKind.h"
#include "common/SetupPermissionMonitor.h"
#include "common/SymbolImages.h"
#include "common/UpdateController.h"
#include "input/KeyEventCodes.h"
#include "input/SettingsStore.h"
#include "keymap/MacEnclosureColor.h"
#include "keymap/MacEnclosureColorDetector.h"
#include "platform/Application.h"
#include "platform/Platform.h"
#include "setup/HotKeySettingsRow.h"
#include "setup/SettingBinding.h"
#include "setup/SettingsDiagramThumbnail.h"
#include "setup/SettingsFormWidgets.h"
#include "setup/SettingsHint.h"
#include "setup/SetupPermissionRow.h"
#include "setup/SetupStyle.h"
#include "setup/ToggleSwitch.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaMethod>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillora {

namespace {

using Shortcut = std::optional<HotKeyShortcut>;

// Looks up the translation of an English key. The registries fill m_toggles, m_pickers and m_rows
// with these untranslated keys, so lookups use the English label whatever the language.
QString localizedKey(const QString& english)
{
    return AppLocalization::localizedString(english);
}

/// A label reads from the leading edge of the form, also when its text runs the other way (a
/// Latin name in a right-to-left form): a label otherwise aligns by its text's own direction.
void alignLeading(QLabel* label)
{
    const bool rightToLeft = label->layoutDirection() == Qt::RightToLeft;
    // AlignAbsolute makes Left and Right literal screen sides, so the side chosen from the label's
    // layout direction is the form's leading edge rather than one flipped again by the text's
    // direction.
    label->setAlignment((rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter);
}

/// The row content of a group: controls side by side, centred vertically.
QWidget* makeRow(QWidget* parent, QBoxLayout** layout, int verticalPadding = 7)
{
    // Callers fill the row through the layout handed back in *layout. The padding above and below
    // (7 by default, 5 for the get-started row, 4 for the header) sets the row's height around its
    // controls.
    auto* row = new QWidget(parent);
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(0, verticalPadding, 0, verticalPadding);
    box->setSpacing(8);
    *layout = box;
    return row;
}

/// The program's icon for the header: the running program's, else the packaged artwork.
QImage programIcon(platform::Application* application)
{
    // A null application, a missing image or a null image all fall through to the packaged
    // artwork.
    if (application) {
        if (const auto image = application->applicationIconImage(); image && !image->isNull())
            return *image;
    }
    return ApplicationIcon::packagedArtwork();
}

/// `source` fitted into a square of `edge` points and clipped to a rounded rectangle.
QPixmap roundedIcon(const QImage& source, int edge, qreal radius, qreal ratio)
{
    // The pixmap holds edge × ratio device pixels but reports edge points: at ratio 2 and edge 56
    // it is 112 pixels square and lays out as 56.
    QPixmap pixmap(QSize(edge, edge) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    // A null source yields a fully transparent square of the full size, so the header keeps its
    // spacing.
    if (source.isNull())
        return pixmap;
    // Worked: a 128×64 source in edge 56 fits to 56×28 and is centred at (0, 14), so the rounded
    // clip below follows the picture, not the empty square around it.
    const QSizeF fitted = QSizeF(source.size()).scaled(QSizeF(edge, edge), Qt::KeepAspectRatio);
    const QRectF target(QPointF((edge - fitted.width()) / 2, (edge - fitted.height()) / 2), fitted);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(target, radius, radius);
    p.setClipPath(clip);
    p.drawImage(target, source);
    return pixmap;
}

} // namespace

/// Builds the sections once; every control registers how it re-reads its value and texts.
class SettingsView::Builder {
public:
    // The Builder writes straight into the view's private members; the constructor uses it as a
    // temporary for one build() call.
    explicit Builder(SettingsView& view)
        : v(view)
    { }

    void build();

private:
    // None of these helpers sets a text or value at once: each registers a refresher for it, so
    // the form reads right only after the first refresh().
    QWidget* section(Section which, const QString& header, SettingsFormGroup** group);
    void footer(Section which, const QString& key);
    QLabel* label(QWidget* parent, const QString& key, int size = SetupStyle::bodySize,
                  QFont::Weight weight = QFont::Normal, qreal opacity = 1);
    SettingsHint* hint(QWidget* parent, const QString& key);
    QWidget* toggle(SettingsFormGroup* group, const QString& key, SettingBinding<bool> binding,
                    const QString& tooltip = {});
    QWidget* picker(SettingsFormGroup* group, const QString& key, std::function<QStringList()> labels,
                    SettingBinding<int> binding);
    QWidget* value(SettingsFormGroup* group, const QString& key, std::function<QString()> text);
    HotKeySettingsRow* shortcut(SettingsFormGroup* group, const QString& title, const QString& accessibilityName,
                                SettingBinding<Shortcut> binding, SettingBinding<bool> flag,
                                std::function<bool(const HotKeyShortcut&)> rule);
    /// A help diagram: nothing, and no space, when its picture is missing.
    void diagram(SettingsFormGroup* group, const QString& name, const QString& title);

    void getStartedSection();
    void finishSetupSection();
    void headerSection();
    void keymapSection();
    void keyboardControlsSection();
    void windowSwitcherSection();
    void browserTabsSection();
    void launchpadSection();
    void generalSection();
    void updatesSection();

    // Value and Argument are deduced apart, so a setter taking a const reference still pairs with
    // its by-value getter; both calls go to the view's SettingsStore.
    template <typename Value, typename Argument>
    SettingBinding<Value> bind(Value (SettingsStore::*getter)() const, void (SettingsStore::*setter)(Argument))
    {
        return SettingBinding<Value>::of(v.m_settings, getter, setter);
    }
    // Refreshers run in the order they are registered, which is the build order below.
    void refresher(std::function<void()> refresh) { v.m_refreshers.push_back(std::move(refresh)); }

    SettingsView& v;
    QWidget* m_section = nullptr;
};

void SettingsView::Builder::build()
{
    // This call order is the top-to-bottom order of sections, since each section() call appends to
    // m_column.
    getStartedSection();
    finishSetupSection();
    headerSection();
    keymapSection();
    keyboardControlsSection();
    windowSwitcherSection();
    browserTabsSection();
    launchpadSection();
    generalSection();
    updatesSection();
}

// Builds a section as a column of an optional title and a SettingsFormGroup card, appends it to
// the form and records both under which.
QWidget* SettingsView::Builder::section(Section which, const QString& header, SettingsFormGroup** group)
{
    auto* widget = new QWidget(v.m_form);
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // An empty header, as for the get-started and header sections, adds no title label at all.
    if (!header.isEmpty()) {
        QLabel* title = label(widget, header, SetupStyle::bodySize, QFont::DemiBold);
        title->setContentsMargins(4, 0, 4, 0);
        column->addWidget(title);
    }
    *group = new SettingsFormGroup(widget);
    column->addWidget(*group);
    v.m_column->addWidget(widget);
    // Indexed by the enum's value; the constructor sized both vectors to Section::updates + 1, so
    // no Section may lie past updates.
    v.m_sections[size_t(which)] = widget;
    v.m_cards[size_t(which)] = *group;
    m_section = widget;
    return widget;
}

void SettingsView::Builder::footer(Section which, const QString& key)
{
    // Needs section(which) to have run first, since it reads the widget that call stored. The cast
    // relies on the QVBoxLayout section() installed, and the hint lands below the card.
    QWidget* widget = v.m_sections[size_t(which)];
    SettingsHint* text = hint(widget, key);
    text->setContentsMargins(4, 0, 4, 0);
    static_cast<QVBoxLayout*>(widget->layout())->addWidget(text);
}

// Builds an empty SettingsFormLabel at the given size and weight; its text arrives with the first
// refresh.
QLabel* SettingsView::Builder::label(QWidget* parent, const QString& key, int size, QFont::Weight weight, qreal opacity)
{
    auto* text = new SettingsFormLabel(parent);
    text->setFont(SetupStyle::sized(text->font(), size, weight));
    // Only an opacity below 1 tints this label's WindowText; the default of 1 keeps the palette's
    // colour.
    if (opacity < 1) {
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, SetupStyle::primary(palette, opacity));
        text->setPalette(palette);
    }
    // Text and alignment are both redone on every refresh, since the language and the layout
    // direction may have changed since the last one.
    refresher([text, key] {
        text->setText(localizedKey(key));
        alignLeading(text);
    });
    return text;
}

SettingsHint* SettingsView::Builder::hint(QWidget* parent, const QString& key)
{
    auto* text = new SettingsHint(parent);
    // Only the text needs refreshing: SettingsHint aligns itself through QStyle::visualAlignment
    // each time it paints.
    refresher([text, key] { text->setText(localizedKey(key)); });
    return text;
}

// Builds a row of label and ToggleSwitch: the switch reports to the binding's setter, and the
// refresher reads its getter.
QWidget* SettingsView::Builder::toggle(SettingsFormGroup* group, const QString& key, SettingBinding<bool> binding,
                                       const QString& tooltip)
{
    QBoxLayout* layout = nullptr;
    QWidget* row = makeRow(group, &layout);
    layout->addWidget(label(row, key), 1);
    auto* box = new ToggleSwitch(row);
    // The switch shares the services' scheduler with the shortcut rows built below.
    box->setScheduler(&v.m_services.scheduler);
    layout->addWidget(box);
    // Flipping the switch writes straight to the setting; when the store announces the change, the
    // constructor's connections run refresh(), which reads the value back.
    QObject::connect(box, &ToggleSwitch::toggled, row, [set = binding.set](bool on) { set(on); });
    refresher([box, row, key, tooltip, get = binding.get] {
        // The blocker keeps setChecked from firing toggled, so re-reading a value never writes it
        // back to the store.
        const QSignalBlocker quiet(box);
        box->setChecked(get());
        box->setAccessibleName(localizedKey(key));
        // An empty tooltip key leaves the row's tooltip untouched.
        if (!tooltip.isEmpty())
            row->setToolTip(localizedKey(tooltip));
    });
    group->addRow(row);
    // Keyed by the English label, which is what toggle(label) looks up.
    v.m_toggles.insert(key, box);
    v.m_rows.insert(key, row);
    return row;
}

// Builds a row of label and SettingsFormPicker whose items come from labels() and whose index maps
// to the setting through the binding.
QWidget* SettingsView::Builder::picker(SettingsFormGroup* group, const QString& key,
                                       std::function<QStringList()> labels, SettingBinding<int> binding)
{
    QBoxLayout* layout = nullptr;
    QWidget* row = makeRow(group, &layout);
    layout->addWidget(label(row, key), 1);
    auto* box = new SettingsFormPicker(row);
    layout->addWidget(box);
    // activated fires only on a user's choice, not on setCurrentIndex, so the refresher's own
    // index changes never reach the setter.
    QObject::connect(box, &QComboBox::activated, row, [set = binding.set](int index) { set(index); });
    refresher([box, key, labels, get = binding.get] {
        const QSignalBlocker quiet(box);
        const QStringList texts = labels();
        // Items are rebuilt only when their count changes; otherwise their texts are replaced in
        // place, which keeps the current index instead of clearing it.
        if (box->count() != texts.size()) {
            box->clear();
            box->addItems(texts);
        } else {
            for (int i = 0; i < texts.size(); ++i)
                box->setItemText(i, texts[i]);
        }
        // For the keyboard pickers, get() yields -1 when the stored value is not in the list,
        // which leaves the box with no current item.
        box->setCurrentIndex(get());
        box->setAccessibleName(localizedKey(key));
    });
    group->addRow(row);
    v.m_pickers.insert(key, box);
    v.m_rows.insert(key, row);
    return row;
}

QWidget* SettingsView::Builder::value(SettingsFormGroup* group, const QString& key, std::function<QString()> text)
{
    QBoxLayout* layout = nullptr;
    QWidget* row = makeRow(group, &layout);
    layout->addWidget(label(row, key), 1);
    auto* shown = new QLabel(row);
    shown->setTextFormat(Qt::PlainText);
    shown->setFont(SetupStyle::sized(shown->font(), SetupStyle::bodySize));
    QPalette palette = shown->palette();
    // Drawn at secondary opacity, so the value reads fainter than its label.
    palette.setColor(QPalette::WindowText, SetupStyle::primary(palette, SetupStyle::secondaryOpacity));
    shown->setPalette(palette);
    layout->addWidget(shown);
    // The text function runs on every refresh, so a value that can change, such as the version, is
    // read again each time.
    refresher([shown, text] { shown->setText(text()); });
    group->addRow(row);
    v.m_rows.insert(key, row);
    return row;
}

// Collects the options HotKeySettingsRow needs and registers the row under its accessibility name
// in two registries.
HotKeySettingsRow* SettingsView::Builder::shortcut(SettingsFormGroup* group, const QString& title,
                                                   const QString& accessibilityName, SettingBinding<Shortcut> binding,
                                                   SettingBinding<bool> flag,
                                                   std::function<bool(const HotKeyShortcut&)> rule)
{
    HotKeySettingsRow::Options options;
    options.title = title;
    options.accessibilityName = accessibilityName;
    options.shortcut = std::move(binding);
    options.isRecordingFlag = std::move(flag);
    // A null rule leaves the row with no validator and no invalid-shortcut message; the Keymap and
    // Launchpad rows pass nullptr.
    if (rule) {
        options.validatesShortcut = std::move(rule);
        options.invalidShortcutMessage = includeModifierMessage();
    }
    auto* row = new HotKeySettingsRow(v.m_services.scheduler, std::move(options), group);
    // The row re-reads its own shortcut and state, so its refresher only forwards to refresh().
    refresher([row] { row->refresh(); });
    group->addRow(row);
    // Keyed by accessibility name, not title, since several rows share the title Keyboard
    // Shortcut.
    v.m_shortcutRows.insert(accessibilityName, row);
    v.m_rows.insert(accessibilityName, row);
    return row;
}

void SettingsView::Builder::diagram(SettingsFormGroup* group, const QString& name, const QString& title)
{
    QBoxLayout* layout = nullptr;
    QWidget* row = makeRow(group, &layout);
    // Whether the row shows is decided once, here, from hasImage(); no refresher touches it later.
    auto* thumbnail = new SettingsDiagramThumbnail(name, title, *v.m_services.platform.displays, row);
    layout->addWidget(thumbnail);
    layout->addStretch(1);
    row->setVisible(thumbnail->hasImage());
    group->addRow(row);
    v.m_diagrams.insert(name, thumbnail);
}

void SettingsView::Builder::getStartedSection()
{
    SettingsFormGroup* group = nullptr;
    section(Section::getStarted, {}, &group);
    QBoxLayout* layout = nullptr;
    QWidget* row = makeRow(group, &layout, 5);
    layout->setSpacing(14);
    auto* symbol = new QLabel(row);
    symbol->setFixedSize(34, 34);
    symbol->setAlignment(Qt::AlignCenter);
    layout->addWidget(symbol);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(row, QStringLiteral("Learn the essentials"), SetupStyle::bodySize, QFont::Bold));
    QLabel* detail = label(row, QStringLiteral("A quick tour of Keymap, window switching, and gestures."),
                           SetupStyle::calloutSize, QFont::Normal, SetupStyle::secondaryOpacity);
    texts->addWidget(detail);
    layout->addLayout(texts, 1);
    v.m_getStarted = new QPushButton(row);
    v.m_getStarted->setAutoDefault(false);
    // The callback is optional: an empty std::function makes the button do nothing.
    QObject::connect(v.m_getStarted, &QPushButton::clicked, row, [view = &v] {
        if (view->m_onGetStarted)
            view->m_onGetStarted();
    });
    layout->addWidget(v.m_getStarted);
    // Whenever refresh() runs, the symbol is redrawn at the view's current device pixel ratio in
    // the active highlight colour, and that colour also becomes the button's fill.
    refresher([view = &v, symbol] {
        const QColor tint = view->palette().color(QPalette::Active, QPalette::Highlight);
        symbol->setPixmap(QPixmap::fromImage(SymbolImages::image(
            QStringLiteral("sparkles"), 22, SymbolImages::Weight::Medium, tint, view->devicePixelRatioF())));
        view->m_getStarted->setText(localized(SetupCopy::getStarted));
        // The prominent style: the accent colour behind white text.
        QPalette prominent = view->m_getStarted->palette();
        prominent.setColor(QPalette::Button, tint);
        prominent.setColor(QPalette::ButtonText, Qt::white);
        view->m_getStarted->setPalette(prominent);
    });
    group->addRow(row);
}

void SettingsView::Builder::finishSetupSection()
{
    SettingsFormGroup* group = nullptr;
    // The permission rows are given the monitor directly and register no refresher; refresh() only
    // decides whether the whole section shows.
    section(Section::finishSetup, rawValue(SetupCopy::permissionsTitle), &group);
    // Three rows, in this order: screen recording, input monitoring, accessibility.
    for (const SetupPermissionKind kind : {SetupPermissionKind::screenRecording, SetupPermissionKind::inputMonitoring,
                                           SetupPermissionKind::accessibility}) {
        auto* row = new SetupPermissionRow(kind, v.m_setupPermissions, group);
        row->setContentsMargins(0, 4, 0, 4);
        group->addRow(row);
    }
    footer(Section::finishSetup, rawValue(SetupCopy::permissionsDetail));
}

void SettingsView::Builder::headerSection()
{
    SettingsFormGroup* group = nullptr;
    section(Section::header, {}, &group);
    QBoxLayout* layout = nullptr;
    QWidget* row = makeRow(group, &layout, 4);
    layout->setSpacing(14);
    auto* icon = new QLabel(row);
    icon->setFixedSize(56, 56);
    // The icon is rendered once, at the device pixel ratio the view has while being built;
    // refresh() does not redraw it.
    icon->setPixmap(roundedIcon(programIcon(v.m_services.platform.application), 56, 12, v.devicePixelRatioF()));
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    // The product's name is never translated.
    v.m_product = new QLabel(QStringLiteral("Quillora"), row);
    v.m_product->setTextFormat(Qt::PlainText);
    v.m_product->setFont(SetupStyle::sized(v.m_product->font(), 15, QFont::Bold));
    texts->addWidget(v.m_product);
    v.m_version = new QLabel(row);
    v.m_version->setTextFormat(Qt::PlainText);
    v.m_version->setFont(SetupStyle::sized(v.m_version->font(), SetupStyle::calloutSize));
    QPalette secondary = v.m_version->palette();
    secondary.setColor(QPalette::WindowText, SetupStyle::primary(secondary, SetupStyle::secondaryOpacity));
    v.m_version->setPalette(secondary);
    texts->addWidget(v.m_version);
    layout->addLayout(texts, 1);
    layout->addSpacing(8);
    layout->addWidget(new QuilloraUpdateButton(v.m_updateController, row));
    refresher([view = &v] {
        alignLeading(view->m_product);
        alignLeading(view->m_version);
        // %@ takes appVersion's result, which is a dash when the bundle has no string version.
        view->m_version->setText(AppLocalization::format(QStringLiteral("Version %@"),
                                                         {SettingsView::appVersion(view->m_services.bundleInfo)}));
    });
    group->addRow(row);
}

void SettingsView::Builder::keymapSection()
{
    SettingsFormGroup* group = nullptr;
    section(Section::keymap, QStringLiteral("Keymap"), &group);
    diagram(group, QStringLiteral("keymap"), QStringLiteral("Keymap"));
    toggle(group, QStringLiteral("Enable Keymap"),
           bind(&SettingsStore::keymapEnabled, &SettingsStore::setKeymapEnabled));
    SettingsStore& settings = v.m_settings;

    // Rows gathered here are hidden together while Keymap is off; the diagram and the enable
    // toggle stay outside the list.
    std::vector<QWidget*> optional;
    HotKeySettingsRow* row = shortcut(
        group, QStringLiteral("Keyboard Shortcut"), QStringLiteral("Keymap keyboard shortcut"),
        bind(&SettingsStore::keymapShortcut, &SettingsStore::setKeymapShortcut),
        bind(&SettingsStore::isRecordingKeymapShortcut, &SettingsStore::setIsRecordingKeymapShortcut), nullptr);
    optional.push_back(row);
    optional.push_back(toggle(group, QStringLiteral("Two-finger swipe down from top edge"),
                              bind(&SettingsStore::enableKeymapSwipe, &SettingsStore::setEnableKeymapSwipe)));

    // Built once; the copy captured by the labels lambda calls infer() on every refresh.
    MacEnclosureColorDetector detector(*v.m_services.platform.hardwareInfo);
    optional.push_back(picker(group, QStringLiteral("Keyboard Appearance"),
                              [detector] {
                                  QStringList labels;
                                  for (const KeyboardFinish finish : allKeyboardFinishes()) {
                                      // What automatic stands for on this Mac, read again every time.
                                      labels << (finish == KeyboardFinish::automatic ? AppLocalization::format(
                                                     QStringLiteral("Automatic (%@)"), {displayName(detector.infer())})
                                                                                     : displayName(finish));
                                  }
                                  return labels;
                              },
                              {[&settings] { return int(allKeyboardFinishes().indexOf(settings.keyboardFinish())); },
                               [&settings](const int& index) {
                                   // Out-of-range indices, such as -1 from an empty box, are
                                   // ignored rather than stored.
                                   if (index >= 0 && index < allKeyboardFinishes().size())
                                       settings.setKeyboardFinish(allKeyboardFinishes()[index]);
                               }}));
    optional.push_back(
        toggle(group, QStringLiteral("Transparent keyboard frame"),
               bind(&SettingsStore::transparentKeyboardFrame, &SettingsStore::setTransparentKeyboardFrame)));
    optional.push_back(
        picker(group, QStringLiteral("Legend Style"),
               [] {
                   QStringList labels;
                   for (const KeyboardLegendStyle style : allKeyboardLegendStyles())
                       labels << displayName(style);
                   return labels;
               },
               {[&settings] { return int(allKeyboardLegendStyles().indexOf(settings.keyboardLegendStyle())); },
                [&settings](const int& index) {
                    if (index >= 0 && index < allKeyboardLegendStyles().size())
                        settings.setKeyboardLegendStyle(allKeyboardLegendStyles()[index]);
                }}));
    optional.push_back(toggle(group, QStringLiteral("Move cursor to window center"),
                              bind(&SettingsStore::centerPointerOnSwitch, &SettingsStore::setCenterPointerOnSwitch),
                              QStringLiteral("Center the cursor in the activated window after a Keymap selection.")));
    optional.push_back(
        toggle(group, QStringLiteral("Show window previews"),
               bind(&SettingsStore::showKeymapWindowPreviews, &SettingsStore::setShowKeymapWindowPreviews),
               QStringLiteral("Show a thumbnail beside each window key.")));
    // Runs on every refresh, so turning Enable Keymap off hides every row in the list. The
    // shortcut row is in the list too, so it is also disabled.
    refresher([&settings, optional, row] {
        for (QWidget* widget : optional)
            widget->setVisible(settings.keymapEnabled());
        row->setEnabled(settings.keymapEnabled());
    });
}

void SettingsView::Builder::keyboardControlsSection()
{
    SettingsFormGroup* group = nullptr;
    section(Section::keyboardControls, QStringLiteral("Keyboard Controls"), &group);
    // This section serves two features: each diagram and enable toggle is followed by read-only
    // value rows for its keys.
    diagram(group, QStringLiteral("window-management"), QStringLiteral("Window Management"));
    toggle(group, QStringLiteral("Enable Window Management"),
           bind(&SettingsStore::windowManagementEnabled, &SettingsStore::setWindowManagementEnabled));
    // The key texts are the keys themselves and stay as written in every language.
    value(group, QStringLiteral("Move"), [] { return QStringLiteral("⌥⌘ + I / J / K / L"); });
    value(group, QStringLiteral("Move Between Displays"), [] { return QStringLiteral("⌃⌥ + I / J / K / L"); });
    value(group, QStringLiteral("Resize"), [] { return QStringLiteral("⌃⌘⌥ + I / J / K / L"); });
    diagram(group, QStringLiteral("brightness-volume"), QStringLiteral("Brightness & Volume"));
    toggle(group, QStringLiteral("Enable Volume & Brightness"),
           bind(&SettingsStore::volumeBrightnessEnabled, &SettingsStore::setVolumeBrightnessEnabled));
    value(group, QStringLiteral("Brightness"), [] { return QStringLiteral("⌃ + I / K"); });
    value(group, QStringLiteral("Volume"), [] { return QStringLiteral("⌃ + J / L"); });
    value(group, QStringLiteral("Playback"), [] { return QStringLiteral("⌃ + U / P / O"); });
    QBoxLayout* layout = nullptr;
    // Each hint paragraph sits in a row of its own, with makeRow's padding so it lines up with the
    // controls.
    QWidget* row = makeRow(group, &layout);
    layout->addWidget(hint(row,
                           QStringLiteral("Hold Control: U plays the previous track, P plays or pauses, and O "
                                          "plays the next track.")));
    group->addRow(row);
    toggle(group, QStringLiteral("Show keyboard control hints"),
           bind(&SettingsStore::showKeyboardControlHints, &SettingsStore::setShowKeyboardControlHints));
    row = makeRow(group, &layout);
    layout->addWidget(hint(row,
                           QStringLiteral("Hold Control: I brightens, K dims, J lowers volume, and L raises it. "
                                          "Hold a key to repeat. Uses the Mac’s standard brightness and volume "
                                          "controls.")));
    group->addRow(row);
    footer(Section::keyboardControls,
           QStringLiteral("Move the focused window one cell on a 5-column × 8-row grid. I moves up, J left, K down, "
                          "and L right. Add Control to shrink or grow its height or width from its current position "
                          "and size. Requires Accessibility and Input Monitoring permissions."));
}

void SettingsView::Builder::windowSwitcherSection()
{
    SettingsFormGroup* group = nullptr;
    section(Section::windowSwitcher, QStringLiteral("Window Switcher"), &group);
    diagram(group, QStringLiteral("window-switcher"), QStringLiteral("Window Switcher"));
    toggle(group, QStringLiteral("2-Finger Edge Swipe"),
           bind(&SettingsStore::enableWindowSwitcherSwipe, &SettingsStore::setEnableWindowSwitcherSwipe));

    QBoxLayout* layout = nullptr;
    QWidget* row = makeRow(group, &layout);
    layout->addWidget(label(row, QStringLiteral("Speed")));
    auto* slider = new QSlider(Qt::Horizontal, row);
    // The slider counts steps, not speeds: its maximum is the number of speedStep steps from
    // speedMinimum to speedMaximum, rounded to the nearest whole step.
    slider->setRange(0, int(std::lround((speedMaximum - speedMinimum) / speedStep)));
    slider->setMinimumWidth(200);
    layout->addWidget(slider, 1);
    v.m_speedSlider = slider;
    SettingsStore& settings = v.m_settings;
    QObject::connect(slider, &QSlider::valueChanged, row, [&settings](int step) {
        // The step becomes a speed here, and then windowSwitcherSpeed turns that speed into the
        // stored step width.
        const double speed = speedMinimum + step * speedStep;
        // Rounded to a millionth, so the stored width carries no binary noise.
        settings.setWindowSwitcherSwipeStepWidth(std::round(windowSwitcherSpeed(speed) * 1e6) / 1e6);
    });
    refresher([slider, &settings] {
        const QSignalBlocker quiet(slider);
        // The stored width is turned back into a speed and then a step: inside its range
        // windowSwitcherSpeed undoes itself, so a width of 0.1 gives speed 0.13, which gives 0.1
        // again.
        const double speed = windowSwitcherSpeed(settings.windowSwitcherSwipeStepWidth());
        slider->setValue(int(std::lround((speed - speedMinimum) / speedStep)));
        // While the edge swipe is off, the slider is disabled, not hidden.
        slider->setEnabled(settings.enableWindowSwitcherSwipe());
        slider->setAccessibleName(localizedKey(QStringLiteral("Speed")));
    });
    group->addRow(row);
    // Registered by hand, since no helper builds this row.
    v.m_rows.insert(QStringLiteral("Speed"), row);

    // The recorder validates with windowSwitcherAcceptsShortcut, which refuses a shortcut without
    // any of the mask's modifiers.
    shortcut(
        group, QStringLiteral("Keyboard Shortcut"), QStringLiteral("Window switcher keyboard shortcut"),
        bind(&SettingsStore::windowSwitcherShortcut, &SettingsStore::setWindowSwitcherShortcut),
        bind(&SettingsStore::isRecordingWindowSwitcherShortcut, &SettingsStore::setIsRecordingWindowSwitcherShortcut),
        &SettingsView::windowSwitcherAcceptsShortcut);
    footer(Section::windowSwitcher,
           QStringLiteral("Swipe two fingers inward from the left edge to open the window switcher. Move right to "
                          "select a window, or move back to restore the starting window; release to confirm."));
}

void SettingsView::Builder::browserTabsSection()
{
    SettingsFormGroup* group = nullptr;
    section(Section::browserTabs, QStringLiteral("Browser Tabs"), &group);
    diagram(group, QStringLiteral("browser-tabs"), QStringLiteral("Browser Tabs"));
    // The browser rule also lets a function key pass without modifiers.
    shortcut(group, QStringLiteral("Keyboard Shortcut"), QStringLiteral("Browser tab switcher keyboard shortcut"),
             bind(&SettingsStore::browserTabSwitcherShortcut, &SettingsStore::setBrowserTabSwitcherShortcut),
             bind(&SettingsStore::isRecordingBrowserTabSwitcherShortcut,
                  &SettingsStore::setIsRecordingBrowserTabSwitcherShortcut),
             &SettingsView::browserTabSwitcherAcceptsShortcut);
    toggle(group, QStringLiteral("Capture Background Tabs"),
           bind(&SettingsStore::browserTabBackgroundCapture, &SettingsStore::setBrowserTabBackgroundCapture));
    toggle(group, QStringLiteral("Download Page Thumbnails"),
           bind(&SettingsStore::browserTabWebPreviews, &SettingsStore::setBrowserTabWebPreviews));
    footer(Section::browserTabs,
           QStringLiteral("Shows the tabs of the browser in front, or of every open browser when none is in front. "
                          "Click a tab to switch to it; press Esc or click outside to close. Works with Safari, "
                          "Chrome, Edge, Brave, and Vivaldi."));
}

void SettingsView::Builder::launchpadSection()
{
    SettingsFormGroup* group = nullptr;
    section(Section::launchpad, QStringLiteral("Launchpad"), &group);
    // No validator: any recorded shortcut is accepted.
    shortcut(group, QStringLiteral("Keyboard Shortcut"), QStringLiteral("Launchpad keyboard shortcut"),
             bind(&SettingsStore::launchpadShortcut, &SettingsStore::setLaunchpadShortcut),
             bind(&SettingsStore::isRecordingLaunchpadShortcut, &SettingsStore::setIsRecordingLaunchpadShortcut),
             nullptr);
    // These two labels use SetupCopy raw values as their localization and registry keys.
    toggle(group, rawValue(SetupCopy::fourFingerPinch),
           bind(&SettingsStore::enableFourFinger, &SettingsStore::setEnableFourFinger));
    toggle(group, rawValue(SetupCopy::fiveFingerPinch),
           bind(&SettingsStore::enableFiveFinger, &SettingsStore::setEnableFiveFinger));
    footer(Section::launchpad,
           QStringLiteral("Pinch gestures require the system Launchpad / App Exposé gesture to be disabled."));
}

void SettingsView::Builder::generalSection()
{
    SettingsFormGroup* group = nullptr;
    section(Section::general, QStringLiteral("General"), &group);
    SettingsStore& settings = v.m_settings;
    picker(group, QStringLiteral("Language"),
           [] {
               QStringList labels;
               for (const AppLanguage language : allAppLanguages())
                   labels << localizedKey(displayNameKey(language));
               return labels;
           },
           {[&settings] {
                const auto& all = allAppLanguages();
                // When the stored language is not in the list, the index equals the list's size,
                // one past the last item.
                return int(std::find(all.begin(), all.end(), settings.language()) - all.begin());
            },
            [&settings](const int& index) {
                // The check for negatives comes before the size_t cast, so -1 never wraps to a
                // huge index.
                if (index >= 0 && size_t(index) < allAppLanguages().size())
                    settings.setLanguage(allAppLanguages()[size_t(index)]);
            }});
    toggle(group, rawValue(SetupCopy::startAtLogin), bind(&SettingsStore::runAtLogin, &SettingsStore::setRunAtLogin));
    toggle(group, QStringLiteral("Show Menu Bar Icon"),
           bind(&SettingsStore::showMenuBarIcon, &SettingsStore::setShowMenuBarIcon));
}

void SettingsView::Builder::updatesSection()
{
    SettingsFormGroup* group = nullptr;
    section(Section::updates, QStringLiteral("Updates"), &group);
    // Same appVersion text as the header's version line.
    value(group, QStringLiteral("Version"), [view = &v] { return appVersion(view->m_services.bundleInfo); });
    QBoxLayout* layout = nullptr;
    QWidget* row = makeRow(group, &layout);
    UpdateController& updates = v.m_updateController;
    v.m_install = new QPushButton(row);
    v.m_install->setAutoDefault(false);
    QObject::connect(v.m_install, &QPushButton::clicked, row, [&updates] { updates.installNow(); });
    v.m_check = new QPushButton(row);
    v.m_check->setAutoDefault(false);
    QObject::connect(v.m_check, &QPushButton::clicked, row, [&updates] { updates.checkForUpdates(); });
    layout->addWidget(v.m_install);
    layout->addWidget(v.m_check);
    layout->addStretch(1);
    // Exactly one of the two buttons shows: Install while the controller has an immediate install,
    // Check otherwise. Install stays visible but disabled while an install runs.
    refresher([view = &v, &updates] {
        view->m_install->setText(localizedKey(QStringLiteral("Install Update and Relaunch")));
        view->m_check->setText(localizedKey(QStringLiteral("Check for Updates")));
        const bool ready = updates.hasImmediateInstall();
        view->m_install->setVisible(ready);
        view->m_install->setEnabled(!updates.isInstalling());
        view->m_check->setVisible(!ready);
    });
    group->addRow(row);
}

// The form.

SettingsView::SettingsView(SettingsStore& settings, UpdateController& updateController, AppLocalization& localization,
                           SetupPermissionMonitor& setupPermissions, std::function<void()> onGetStarted,
                           Services services, QWidget* parent)
    : QScrollArea(parent),
      m_settings(settings),
      m_updateController(updateController),
      m_localization(localization),
      m_setupPermissions(setupPermissions),
      m_onGetStarted(std::move(onGetStarted)),
      m_services(std::move(services)),
      m_sections(size_t(Section::updates) + 1, nullptr),
      m_cards(m_sections.size(), nullptr)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    // The width is fixed to formWidth and the horizontal bar never shows; only the height follows
    // the window.
    setFixedWidth(formWidth);
    // Tab goes from control to control; the form as a whole is no stop of its own.
    setFocusPolicy(Qt::ClickFocus);

    // The form is at least this tall; a shorter window scrolls it.
    m_form = new QWidget;
    m_form->setMinimumHeight(minimumHeight);
    m_column = new QVBoxLayout(m_form);
    // A grouped form keeps 20 points above its first section; this one sits 12 points higher.
    m_column->setContentsMargins(20, 20 - 12, 20, 20);
    m_column->setSpacing(18);
    // Sections are built before setWidget. The stretch added next pushes them to the top when the
    // form is taller than its content.
    Builder(*this).build();
    m_column->addStretch(1);
    setWidget(m_form);
    new WheelScrollsSettingsForm(*this, *m_form);

    // Every published setting, the permission snapshot, the update state and the language.
    const QMetaMethod refreshSlot = metaObject()->method(metaObject()->indexOfSlot("refresh()"));
    // propertyOffset skips the properties the store's class inherits, such as QObject's
    // objectName, so only the store's own properties are watched.
    const QMetaObject* store = m_settings.metaObject();
    for (int i = store->propertyOffset(); i < store->propertyCount(); ++i) {
        const QMetaProperty property = store->property(i);
        // Connected through QMetaMethod because the notify signal is known only at run time; a
        // property without one never triggers a refresh.
        if (property.hasNotifySignal())
            connect(&m_settings, property.notifySignal(), this, refreshSlot);
    }
    connect(&m_setupPermissions, &SetupPermissionMonitor::snapshotChanged, this, &SettingsView::refresh);
    connect(&m_updateController, &UpdateController::immediateInstallHandlerChanged, this, &SettingsView::refresh);
    connect(&m_updateController, &UpdateController::isInstallingChanged, this, &SettingsView::refresh);
    connect(&m_updateController, &UpdateController::readyVersionChanged, this, &SettingsView::refresh);
    connect(&m_localization, &AppLocalization::languageChanged, this, &SettingsView::refresh);
    // This first refresh fills every text and value, since the builder set almost none.
    refresh();
}

SettingsView::~SettingsView() = default;

// Maps between slider speed and stored step width, in either direction. Widths at or below 0.03,
// and NaN, give 0.2; otherwise the result is 0.23 minus the width capped at 0.2. So 0.1 gives
// 0.13, 0.5 gives 0.03, and 0.13 maps back to 0.1.
double SettingsView::windowSwitcherSpeed(double x)
{
    if (!(x > 0.03)) // NaN reads as the smallest width too
        return 0.2;
    return 0.23 - std::min(0.2, x);
}

QString SettingsView::appVersion(const QVariantMap& bundleInfo)
{
    // CFBundleShortVersionString is the standard bundle key for the version shown to users.
    const QVariant version = bundleInfo.value(QStringLiteral("CFBundleShortVersionString"));
    // A missing key, or a value of any other type, shows an em dash instead.
    if (version.typeId() == QMetaType::QString)
        return version.toString();
    return QStringLiteral("—");
}

bool SettingsView::windowSwitcherAcceptsShortcut(const HotKeyShortcut& shortcut)
{
    // Needs a non-modifier key and at least one bit of controlOptionCommandMask; a modifier-only
    // shortcut is refused however many modifiers it holds.
    return !shortcut.isModifierOnly() && (shortcut.modifierRawValue & ModifierFlag::controlOptionCommandMask) != 0;
}

bool SettingsView::browserTabSwitcherAcceptsShortcut(const HotKeyShortcut& shortcut)
{
    // Same rule, except that a function key also passes without any of those modifiers.
    return !shortcut.isModifierOnly()
        && ((shortcut.modifierRawValue & ModifierFlag::controlOptionCommandMask) != 0 || shortcut.isFunctionKey());
}

void SettingsView::refresh()
{
    // A change (a setting, a permission, the language) may grow, shrink, show or hide rows
    // above what the user looks at: that stays where it is on the screen.
    const std::optional<Place> place = placeInSight();
    // Language goes first: direction and locale must be set before the refreshers call
    // alignLeading and localize their texts.
    applyLanguage();
    // Both setup sections show only while the permission snapshot is incomplete, and they hide
    // together once it is complete.
    const bool missing = !m_setupPermissions.snapshot().isComplete();
    section(Section::getStarted)->setVisible(missing);
    section(Section::finishSetup)->setVisible(missing);
    for (const auto& refresher : m_refreshers)
        refresher();
    // Runs after all changes, so keepInPlace measures the final layout.
    if (place)
        keepInPlace(*place);
}

// Climbs to the ancestor whose parent is a form group or the form: a ToggleSwitch yields its row,
// and a section title yields its section. Returns the widget itself when the climb reaches the
// form first.
QWidget* SettingsView::rowOf(QWidget* widget) const
{
    for (QWidget* row = widget; row && row != m_form; row = row->parentWidget()) {
        QWidget* parent = row->parentWidget();
        if (dynamic_cast<SettingsFormGroup*>(parent) || parent == m_form)
            return row;
    }
    return widget;
}

std::optional<SettingsView::Place> SettingsView::placeInSight() const
{
    // Nothing to hold when the form is hidden or scrolled to the top, where no content sits above
    // the view.
    if (!m_form->isVisible() || verticalScrollBar()->value() <= 0)
        return std::nullopt;
    const QRect sight = viewport()->rect();
    const auto frame = [this](const QWidget* widget) {
        return QRect(widget->mapTo(viewport(), QPoint(0, 0)), widget->size());
    };
    // The focused control's row wins while any part of it is in sight, so a control the user just
    // changed stays where it was.
    if (QWidget* focused = window()->focusWidget(); focused && m_form->isAncestorOf(focused) && focused->isVisible()) {
        QWidget* row = rowOf(focused);
        if (const QRect at = frame(row); at.intersects(sight))
            return Place{row, at.top()};
    }
    // Down through the sections and their groups to the first row that reaches into sight.
    QWidget* found = nullptr;
    // Each pass takes the topmost child reaching into sight. It goes deeper only into sections and
    // cards, so the search ends on a row, a section title or a footer.
    for (QWidget* container = m_form; container;) {
        QWidget* first = nullptr;
        for (QObject* child : container->children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            // Hidden widgets and separate windows are skipped, as is any widget whose bottom lies
            // above the view, being wholly scrolled past.
            if (!widget || widget->isHidden() || widget->isWindow() || frame(widget).bottom() < sight.top())
                continue;
            // Position, not child order, picks the topmost widget.
            if (!first || widget->y() < first->y())
                first = widget;
        }
        if (!first)
            break;
        found = first;
        const bool holdsRows = dynamic_cast<SettingsFormGroup*>(first)
            || std::find(m_sections.begin(), m_sections.end(), first) != m_sections.end();
        container = holdsRows ? first : nullptr;
    }
    if (!found)
        return std::nullopt;
    // The top is kept in viewport coordinates; it is negative when the row starts above the view.
    return Place{found, frame(found).top()};
}

void SettingsView::keepInPlace(const Place& place)
{
    // Layouts are forced first: after a refresh they are only scheduled, and positions would still
    // be the old ones.
    layOutNow();
    // A row that has gone or been hidden gives no anchor, and the scroll is left as it is.
    if (!place.widget || !place.widget->isVisibleTo(m_form))
        return;
    // Worked: a row that sat at 40 and now sits at 100 gives moved 60, and the bar advances 60
    // (clamped to its range) to bring it back to 40.
    const int moved = place.widget->mapTo(viewport(), QPoint(0, 0)).y() - place.y;
    if (moved != 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + moved);
}

void SettingsView::layOutNow()
{
    // Every widget comes after its descendants, so each layout is worked out from laid-out parts.
    QList<QWidget*> widgets = m_form->findChildren<QWidget*>();
    std::reverse(widgets.begin(), widgets.end());
    widgets.append(m_form);
    for (QWidget* widget : std::as_const(widgets))
        if (QLayout* layout = widget->layout())
            layout->activate();
    // The scroll area sizes the form and sets the scroll range from the form's new size hints.
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(this, &request);
}

bool SettingsView::focusNextPrevChild(bool next)
{
    // Qt moves the focus on by itself when the control that has it is hidden or turned off (a
    // row going with its setting, a shortcut recorder done). That is not the user's Tab: the
    // focus moves on without scrolling the form to it.
    QWidget* focused = window()->focusWidget();
    // A focused control inside the form that is hidden or disabled means Qt itself is moving the
    // focus. QWidget's version moves it without the ensureWidgetVisible scroll that QScrollArea's
    // version adds.
    if (focused && m_form->isAncestorOf(focused) && (!focused->isVisible() || !focused->isEnabled()))
        return QWidget::focusNextPrevChild(next);
    return QScrollArea::focusNextPrevChild(next);
}

void SettingsView::applyLanguage()
{
    // Set on the view, both pass down to each child that has not set its own.
    setLayoutDirection(m_localization.layoutDirection());
    setLocale(m_localization.locale());
}

QWidget* SettingsView::section(Section which) const
{
    // No bounds check: which must be a Section the builder filled in.
    return m_sections[size_t(which)];
}

bool SettingsView::isSectionShown(Section which) const
{
    // isHidden reflects an explicit hide on the section itself, not whether the view is on screen.
    return !section(which)->isHidden();
}

QList<SettingsView::Section> SettingsView::shownSections() const
{
    QList<Section> shown;
    // Walks sections in enum order, which is also their column order. Each slot must have been
    // filled by the builder.
    for (size_t i = 0; i < m_sections.size(); ++i)
        if (!m_sections[i]->isHidden())
            shown << Section(i);
    return shown;
}

QAbstractButton* SettingsView::toggle(const QString& label) const
{
    // Keyed by the English label; an unknown label gives nullptr.
    return m_toggles.value(label);
}

QComboBox* SettingsView::picker(const QString& label) const
{
    return m_pickers.value(label);
}

SettingsDiagramThumbnail* SettingsView::diagram(const QString& name) const
{
    return m_diagrams.value(name);
}

HotKeySettingsRow* SettingsView::shortcutRow(const QString& accessibilityName) const
{
    // Keyed by accessibility name, as the shortcut helper registered it.
    return m_shortcutRows.value(accessibilityName);
}

bool SettingsView::isRowShown(const QString& label) const
{
    QWidget* row = m_rows.value(label);
    // isVisibleTo(m_form) ignores whether the window is shown, so it answers for rows hidden by
    // settings or missing pictures.
    return row && row->isVisibleTo(m_form);
}

double SettingsView::sliderSpeed() const
{
    // Turns the slider's step back into a speed with the same formula the valueChanged handler
    // uses before storing.
    return speedMinimum + m_speedSlider->value() * speedStep;
}

void SettingsView::setSliderSpeed(double speed)
{
    // The speed is rounded to the nearest step and clamped into range by QSlider. No blocker is
    // used, so a changed step fires valueChanged and writes the new width to the store.
    m_speedSlider->setValue(int(std::lround((speed - speedMinimum) / speedStep)));
}

QStringList SettingsView::visibleTexts() const
{
    QStringList texts;
    const QList<QWidget*> widgets = m_form->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        // Only widgets that would show with the form count, so rows hidden by settings and missing
        // diagrams drop out.
        if (!widget->isVisibleTo(m_form))
            continue;
        // Labels are tried first, which covers SettingsHint paragraphs; a picker adds every item,
        // not just the chosen one.
        if (auto* label = qobject_cast<QLabel*>(widget); label && !label->text().isEmpty())
            texts << label->text();
        else if (auto* button = qobject_cast<QPushButton*>(widget); button && !button->text().isEmpty())
            texts << button->text();
        else if (auto* box = qobject_cast<QComboBox*>(widget))
            for (int i = 0; i < box->count(); ++i)
                texts << box->itemText(i);
    }
    return texts;
}

} // namespace quillora
