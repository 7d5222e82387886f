#include "keymap/KeymapHeaderView.h"

#include "catalog/AppIconView.h"
#include "common/AppLocalization.h"
#include "common/SymbolImages.h"
#include "common/VisualEffectView.h"
#include "input/SettingsStore.h"
#include "keymap/KeyPointerCursorInstaller.h"
#include "keymap/KeymapAccessibilityLink.h"
#include "keymap/KeymapAppIcon.h"
#include "keymap/KeymapHeaderControl.h"
#include "keymap/KeymapModeMenu.h"
#include "keymap/KeymapModel.h"
#include "keymap/KeymapPopover.h"
#include "keymap/KeymapPopoverStyle.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillora {

namespace {

using KeymapPopoverStyle::systemFont;

// Fonts are built anew on each call; the layout functions and the painters call the same one, so
// measured text and drawn text agree.
QFont titleFont()
{
    return systemFont(13, QFont::DemiBold);
}
QFont detailFont()
{
    return systemFont(10, QFont::Medium);
}
QFont indicatorFont()
{
    return systemFont(11, QFont::Medium);
}
QFont warningFont()
{
    return systemFont(10, QFont::DemiBold);
}
QFont keycapFont()
{
    return systemFont(10, QFont::Bold);
}

// Symbol sizes are in font points; symbolSide turns them into the side of the square a symbol is
// drawn in.
constexpr double ChevronPoints = 9;
constexpr double ModeSymbolPoints = 14;
constexpr double ArrowSymbolPoints = 11;
constexpr double ToggleSymbolPoints = 17;
// Each padding is added on both sides, so the warning capsule is 14 wider and 6 taller than its
// text.
constexpr double WarningHorizontalPadding = 7;
constexpr double WarningVerticalPadding = 3;
constexpr double KeycapHorizontalPadding = 8;
constexpr double KeycapVerticalPadding = 3;
constexpr double KeycapCornerRadius = 5;
constexpr double ArrowCornerRadius = 5;

// Colours are built from fixed values with an alpha in 0 to 1; nothing here reads the palette.
QColor white(double opacity)
{
    QColor color(Qt::white);
    color.setAlphaF(float(opacity));
    return color;
}

QColor orange(double opacity)
{
    QColor color(255, 159, 10);
    color.setAlphaF(float(opacity));
    return color;
}

// The content of the pill is white at 92 %; secondary text is dimmer.
const QColor primary = white(0.92);
const QColor secondary = white(0.55);

// Both dimensions are rounded up, so a box built from this size is never narrower or shorter than
// the measured text.
QSizeF textSize(const QFont& font, const QString& text)
{
    const QFontMetricsF metrics(font);
    return QSizeF(std::ceil(metrics.horizontalAdvance(text)), std::ceil(metrics.height()));
}

/// The text with every digit counted as wide as the widest one.
double monospacedDigitsWidth(const QFont& font, const QString& text)
{
    // With every digit counted at the widest digit's advance, "2 / 9" and "8 / 9" measure the
    // same, and the width changes only when the number of digits does.
    const QFontMetricsF metrics(font);
    double widest = 0;
    for (char digit = '0'; digit <= '9'; ++digit)
        widest = std::max(widest, metrics.horizontalAdvance(QChar::fromLatin1(digit)));
    double width = 0;
    for (const QChar c : text)
        width += c.isDigit() ? widest : metrics.horizontalAdvance(c);
    return std::ceil(width);
}

// A box of `size` at x `left`, centred vertically in a row `height` tall; a 20-tall box in a
// 24-tall row starts at y 2.
QRectF centredIn(const QSizeF& size, double left, double height)
{
    return QRectF(left, (height - size.height()) / 2, size.width(), size.height());
}

/// `rect` reflected across the middle of a box `width` wide in a right-to-left layout.
QRectF turned(const QRectF& rect, double width, Qt::LayoutDirection direction)
{
    return KeymapPopoverStyle::mirrored(rect, width, direction);
}

void drawText(QPainter& p, const QRectF& rect, const QFont& font, const QColor& color, const QString& text,
              int alignment = Qt::AlignCenter)
{
    // Font and pen are set on every call because each part is drawn with its own and the painter
    // keeps the last ones.
    p.setFont(font);
    p.setPen(color);
    // One line of plain text: the application's name is never read as markup or mnemonics.
    p.drawText(rect, alignment | Qt::TextSingleLine, text);
}

void drawSymbol(QPainter& p, const QString& name, const QRectF& square, const QColor& color,
                SymbolImages::Weight weight)
{
    SymbolImages::paint(p, name, square, weight, color);
}

QRectF squareAround(const QPointF& centre, double side)
{
    return QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side);
}

} // namespace

// Linear in points and equal to SymbolSize at 13 points; the 17-point toggle symbol gets 17/13 of
// SymbolSize.
double KeymapHeaderView::symbolSide(double points)
{
    // About the size a symbol takes beside text of that size, as the popovers draw theirs.
    return points * KeymapPopoverStyle::SymbolSize / 13.0;
}

// The title row is the title, TitleChevronSpacing and the chevron, as tall as the taller of the
// two; the text block is as wide as the wider of that row and the detail line.
KeymapHeaderView::ModeButtonLayout KeymapHeaderView::modeButtonLayout(const QString& title, const QString& detail)
{
    ModeButtonLayout l;
    const QSizeF titleSize = textSize(titleFont(), title);
    const QSizeF detailSize = textSize(detailFont(), detail);
    const double chevron = symbolSide(ChevronPoints);
    const double titleRowWidth = titleSize.width() + TitleChevronSpacing + chevron;
    const double titleRowHeight = std::max(titleSize.height(), chevron);
    const double textWidth = std::max(titleRowWidth, detailSize.width());
    const double textHeight = titleRowHeight + TitleDetailSpacing + detailSize.height();
    // Whole points, so that the widgets sit exactly where the layout says.
    l.size = QSizeF(std::ceil(IconSize + ModeLabelSpacing + textWidth), std::ceil(std::max(IconSize, textHeight)));
    // The icon sits at x 0, centred vertically; with a 32-tall text block the button is 32 tall
    // and the 26-point icon starts at y 3.
    l.icon = centredIn(QSizeF(IconSize, IconSize), 0, l.size.height());
    const double left = IconSize + ModeLabelSpacing;
    // The text block as a whole is centred vertically; title and chevron are then each centred
    // within the title row.
    const double top = (l.size.height() - textHeight) / 2;
    l.title = QRectF(QPointF(left, top + (titleRowHeight - titleSize.height()) / 2), titleSize);
    l.chevron = QRectF(l.title.right() + TitleChevronSpacing, top + (titleRowHeight - chevron) / 2, chevron, chevron);
    l.detail = QRectF(QPointF(left, top + titleRowHeight + TitleDetailSpacing), detailSize);
    return l;
}

KeymapHeaderView::PageArrowsLayout KeymapHeaderView::pageArrowsLayout(const QString& indicator)
{
    // The row is as tall as the taller of an arrow button (20) and the indicator text. The width
    // is 22 + 6 + text + 6 + 22.
    PageArrowsLayout l;
    const QSizeF text(monospacedDigitsWidth(indicatorFont(), indicator),
                      std::ceil(QFontMetricsF(indicatorFont()).height()));
    const double height = std::max(ArrowButtonSize.height(), text.height());
    l.previous = centredIn(ArrowButtonSize, 0, height);
    l.indicator = centredIn(text, l.previous.right() + ArrowSpacing, height);
    l.next = centredIn(ArrowButtonSize, l.indicator.right() + ArrowSpacing, height);
    // The size ends at the next arrow's right edge, with no spacing after it.
    l.size = QSizeF(l.next.right(), height);
    return l;
}

QSizeF KeymapHeaderView::warningSize(const QString& text)
{
    const QSizeF size = textSize(warningFont(), text);
    return QSizeF(size.width() + 2 * WarningHorizontalPadding, size.height() + 2 * WarningVerticalPadding);
}

// The keycap is the label plus its padding on each side.
KeymapHeaderView::CycleHintLayout KeymapHeaderView::cycleHintLayout(const QString& keycap, const QString& nextModeTitle,
                                                                    double room)
{
    CycleHintLayout l;
    const QSizeF keycapText = textSize(keycapFont(), keycap);
    const QSizeF keycapSize(keycapText.width() + 2 * KeycapHorizontalPadding,
                            keycapText.height() + 2 * KeycapVerticalPadding);
    // Short of room the title first shrinks, as far as the smallest size allowed, and only then
    // is cut.
    const double widest = std::max(room, keycapSize.width());
    l.titleText = nextModeTitle;
    QSizeF titleSize = textSize(detailFont(), nextModeTitle);
    // Worked case, title 100 wide: with room 90 the scale is 0.9 and nothing is cut. With room 70
    // the scale stops at 0.85, 85 still exceeds 70, so the text is elided to fit 70 / 0.85 ≈ 82 at
    // full size.
    if (titleSize.width() > widest) {
        l.titleScale = std::max(MinimumTitleScale, widest / titleSize.width());
        if (titleSize.width() * l.titleScale > widest) {
            const QFontMetricsF metrics(detailFont());
            l.titleText = metrics.elidedText(nextModeTitle, Qt::ElideRight, widest / l.titleScale);
            titleSize.setWidth(std::ceil(metrics.horizontalAdvance(l.titleText)));
        }
        // The min keeps the rounded-up elided width, times the scale, from passing `widest`; the
        // height shrinks by the same scale.
        titleSize = QSizeF(std::min(widest, titleSize.width() * l.titleScale), titleSize.height() * l.titleScale);
    }
    const double width = std::max(keycapSize.width(), titleSize.width());
    // Keycap and title are centred horizontally on the wider of the two; the hint's height ends at
    // the title's bottom.
    l.keycap = QRectF(QPointF((width - keycapSize.width()) / 2, 0), keycapSize);
    l.title = QRectF(QPointF((width - titleSize.width()) / 2, l.keycap.bottom() + CycleHintSpacing), titleSize);
    l.size = QSizeF(width, l.title.bottom());
    return l;
}

// The content band is as tall as the tallest part present. `place` centres each part vertically
// within it, below the vertical inset.
KeymapHeaderView::PillLayout KeymapHeaderView::pillLayout(const QSizeF& modeButton,
                                                          const std::optional<QSizeF>& pageArrows,
                                                          const std::optional<QSizeF>& warning, const QSizeF& cycleHint)
{
    PillLayout l;
    double contentHeight = std::max(modeButton.height(), cycleHint.height());
    if (pageArrows)
        contentHeight = std::max(contentHeight, pageArrows->height());
    if (warning)
        contentHeight = std::max(contentHeight, warning->height());
    const auto place = [&](const QSizeF& size, double left) {
        return QRectF(left, PillVerticalInset + (contentHeight - size.height()) / 2, size.width(), size.height());
    };
    // Width = 12 + mode button, plus 8 + arrows and 8 + warning when present, plus 14 + cycle hint
    // + 12.
    double x = PillHorizontalInset;
    l.modeButton = place(modeButton, x);
    x = l.modeButton.right();
    if (pageArrows) {
        l.pageArrows = place(*pageArrows, x + GroupSpacing);
        x = l.pageArrows->right();
    }
    if (warning) {
        l.warning = place(*warning, x + GroupSpacing);
        x = l.warning->right();
    }
    l.cycleHint = place(cycleHint, x + PillSpacing);
    l.size = QSizeF(l.cycleHint.right() + PillHorizontalInset, contentHeight + 2 * PillVerticalInset);
    return l;
}

// Every control is made by makeControl with the header as parent, so the header owns them.
KeymapHeaderView::KeymapHeaderView(KeymapModel& model, SettingsStore& settings, AppIconCache& icons,
                                   platform::UrlOpener& urlOpener, std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_settings(settings),
      m_urlOpener(urlOpener),
      m_onDismiss(std::move(onDismiss))
{
    m_modeButton = makeControl("Choose Keymap mode");
    // The painter reads m_modeLayout and m_content when it paints, so refresh must set them before
    // the button repaints.
    m_modeButton->setPainter([this](QPainter& p, const KeymapHeaderControl& control) {
        const double width = control.width();
        const Qt::LayoutDirection direction = control.layoutDirection();
        const ModeButtonLayout& l = m_modeLayout;
        // Without a symbol, the KeymapAppIcon child shows instead (refresh decides), and only the
        // text is painted here.
        if (!m_content.iconSymbol.isEmpty()) {
            const QRectF icon = turned(l.icon, width, direction);
            QPainterPath square;
            square.addRoundedRect(icon, IconCornerRadius, IconCornerRadius);
            p.fillPath(square, white(0.08));
            drawSymbol(p, m_content.iconSymbol, squareAround(icon.center(), symbolSide(ModeSymbolPoints)), primary,
                       SymbolImages::Weight::Semibold);
        }
        drawText(p, turned(l.title, width, direction), titleFont(), primary, AppIconView::singleLine(m_content.title));
        drawSymbol(p, QStringLiteral("chevron.down"), turned(l.chevron, width, direction), secondary,
                   SymbolImages::Weight::Bold);
        drawText(p, turned(l.detail, width, direction), detailFont(), secondary, m_content.detail);
    });
    // The button toggles the menu: a click while it is open closes it.
    connect(m_modeButton, &QAbstractButton::clicked, this, [this] { setModeMenuPresented(!isModeMenuPresented()); });

    // The icon is a child of the button, so placeChildren gives it a rectangle in the button's
    // coordinates.
    m_appIcon = new KeymapAppIcon(icons, ApplicationItem(), IconSize, m_modeButton);
    // The button takes the clicks on its icon too.
    m_appIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_appIcon->hide();

    // Each arrow points the way it turns the page: in a right-to-left layout, where the pages
    // run the other way, the previous page's arrow points right and the next one's left.
    const auto arrowFace = [](const char* leftToRight, const char* rightToLeft) {
        return [ltr = QString::fromLatin1(leftToRight), rtl = QString::fromLatin1(rightToLeft)](
                   QPainter& p, const KeymapHeaderControl& control) {
            const QString& name = control.layoutDirection() == Qt::RightToLeft ? rtl : ltr;
            const QRectF face = QRectF(control.rect());
            QPainterPath shape;
            shape.addRoundedRect(face, ArrowCornerRadius, ArrowCornerRadius);
            p.fillPath(shape, white(0.14));
            drawSymbol(p, name, squareAround(face.center(), symbolSide(ArrowSymbolPoints)), primary,
                       SymbolImages::Weight::Semibold);
        };
    };
    m_previousPage = makeControl("Previous");
    m_previousPage->setPainter(arrowFace("chevron.left", "chevron.right"));
    m_previousPage->setIdealSize(ArrowButtonSize);
    // Enabled only while the content says there is a page that way; refresh sets this.
    connect(m_previousPage, &QAbstractButton::clicked, this, [this] { m_model.moveWindowPage(-1); });
    m_nextPage = makeControl("Next");
    m_nextPage->setPainter(arrowFace("chevron.right", "chevron.left"));
    m_nextPage->setIdealSize(ArrowButtonSize);
    connect(m_nextPage, &QAbstractButton::clicked, this, [this] { m_model.moveWindowPage(1); });

    // The warning's visible label is set in refresh; this string is only its tooltip and
    // accessible name.
    m_warning = makeControl("Open System Settings → Privacy & Security → Accessibility");
    m_warning->setPainter([](QPainter& p, const KeymapHeaderControl& control) {
        const QRectF face = QRectF(control.rect());
        QPainterPath capsule;
        // A corner radius of half the height gives the capsule round ends at any width.
        capsule.addRoundedRect(face, face.height() / 2, face.height() / 2);
        p.fillPath(capsule, orange(0.16));
        drawText(p, face, warningFont(), orange(1), control.text());
    });
    // The link handler gets `m_onDismiss` so it can hide the Keymap after opening System Settings.
    connect(m_warning, &QAbstractButton::clicked, this,
            [this] { KeymapAccessibilityLink::activate(m_model, m_urlOpener, m_onDismiss); });

    m_cycleHint = makeControl("Cycle mode (Space)");
    m_cycleHint->setPainter([this](QPainter& p, const KeymapHeaderControl& control) {
        const double width = control.width();
        const Qt::LayoutDirection direction = control.layoutDirection();
        const QRectF keycap = turned(m_hintLayout.keycap, width, direction);
        QPainterPath shape;
        shape.addRoundedRect(keycap, KeycapCornerRadius, KeycapCornerRadius);
        p.fillPath(shape, white(0.16));
        drawText(p, keycap, keycapFont(), white(0.95), control.text());
        // The title at its scale: drawn at full size into a box that the painter then shrinks.
        const QRectF title = turned(m_hintLayout.title, width, direction);
        const double scale = m_hintLayout.titleScale;
        // save and restore keep the translation and scale from leaking into later painting.
        p.save();
        p.translate(title.topLeft());
        p.scale(scale, scale);
        // The box is divided by the scale so that, once scaled, it covers the layout's title
        // rectangle; at 0.85 a 68-wide rectangle becomes an 80-wide box.
        drawText(p, QRectF(QPointF(0, 0), title.size() / scale), detailFont(), secondary, m_hintLayout.titleText);
        p.restore();
    });
    connect(m_cycleHint, &QAbstractButton::clicked, this, [this] { m_model.toggleMode(); });

    // Both toggles share this face. It reads toggleSymbol() at paint time, which depends on the
    // current kind of toggle; only one toggle is visible at a time.
    const auto toggleFace = [this](QPainter& p, const KeymapHeaderControl& control) {
        const QRectF face = QRectF(control.rect());
        p.setPen(Qt::NoPen);
        p.setBrush(VisualEffectView::fillColor(VisualEffectView::Material::UltraThin));
        p.drawEllipse(face);
        drawSymbol(p, toggleSymbol(), squareAround(face.center(), symbolSide(ToggleSymbolPoints)),
                   white(toggleSymbolOpacity()), SymbolImages::Weight::Semibold);
    };
    m_previewToggle = makeControl("Show window previews");
    // Its tooltip follows its state.
    m_fullKeyboardToggle = makeControl(nullptr);
    for (KeymapHeaderControl* toggle : {m_previewToggle, m_fullKeyboardToggle}) {
        toggle->setPainter(toggleFace);
        toggle->setCircular(true);
        new KeyPointerCursorInstaller(*toggle, true);
    }
    // One toggle flips a setting and the other flips model state. Each change comes back through a
    // change signal into refresh, which updates the symbol and the tooltip.
    connect(m_previewToggle, &QAbstractButton::clicked, this,
            [this] { m_settings.setShowKeymapWindowPreviews(!m_settings.showKeymapWindowPreviews()); });
    connect(m_fullKeyboardToggle, &QAbstractButton::clicked, this,
            [this] { m_model.setShowsFullFavoriteKeyboard(!m_model.showsFullFavoriteKeyboard()); });

    // Every announced change triggers the same full refresh; there are no partial updates.
    const auto refreshNow = [this] { refresh(); };
    connect(&m_model, &KeymapModel::modeChanged, this, refreshNow);
    connect(&m_model, &KeymapModel::isWindowsModeAvailableChanged, this, refreshNow);
    connect(&m_model, &KeymapModel::activeApplicationNameChanged, this, refreshNow);
    connect(&m_model, &KeymapModel::activeApplicationChanged, this, refreshNow);
    connect(&m_model, &KeymapModel::windowPageIndexChanged, this, refreshNow);
    connect(&m_model, &KeymapModel::windowPagesChanged, this, refreshNow);
    connect(&m_model, &KeymapModel::hasHiddenWindowsForActiveApplicationChanged, this, refreshNow);
    connect(&m_model, &KeymapModel::appsByKeyCodeChanged, this, refreshNow);
    connect(&m_model, &KeymapModel::favoriteAppIDsByKeyCodeChanged, this, refreshNow);
    connect(&m_model, &KeymapModel::hasAccessibilityAccessChanged, this, refreshNow);
    connect(&m_model, &KeymapModel::showsFullFavoriteKeyboardChanged, this, refreshNow);
    connect(&m_settings, &SettingsStore::transparentKeyboardFrameChanged, this, refreshNow);
    connect(&m_settings, &SettingsStore::showKeymapWindowPreviewsChanged, this, refreshNow);
    // Without a shared localization object, language changes are not followed.
    if (AppLocalization* localization = AppLocalization::shared())
        connect(localization, &AppLocalization::languageChanged, this, refreshNow);
    // The room the panel gives decides whether the next mode's title must shrink.
    if (parent)
        parent->installEventFilter(this);
    // The first refresh fills the content, layouts and geometry before the header is shown.
    refresh();
}

// m_popover is a QPointer, so a popover already destroyed elsewhere reads as null here and is not
// deleted twice.
KeymapHeaderView::~KeymapHeaderView()
{
    // The popover lives in the window, not in the header: it must not outlive its anchor.
    if (m_popover)
        delete m_popover.data();
}

// The English tooltip is stored as the key, so every refresh can localize it again in the current
// language.
KeymapHeaderControl* KeymapHeaderView::makeControl(const char* toolTip)
{
    auto* control = new KeymapHeaderControl(this);
    if (toolTip)
        m_toolTips.append({control, QString::fromUtf8(toolTip)});
    return control;
}

// In windows mode with previews off this gives "eye.slash"; with no toggle it gives an empty name.
QString KeymapHeaderView::toggleSymbol() const
{
    switch (m_content.toggle) {
    case KeymapHeaderContent::Toggle::windowPreviews:
        return m_previewsOn ? QStringLiteral("eye") : QStringLiteral("eye.slash");
    case KeymapHeaderContent::Toggle::fullFavoriteKeyboard:
        return m_fullKeyboardShown ? QStringLiteral("keyboard.chevron.compact.down") : QStringLiteral("keyboard");
    case KeymapHeaderContent::Toggle::none:
        break;
    }
    return {};
}

// Previews switched off are drawn dimmer, at the secondary text's opacity.
double KeymapHeaderView::toggleSymbolOpacity() const
{
    if (m_content.toggle == KeymapHeaderContent::Toggle::windowPreviews && !m_previewsOn)
        return 0.55;
    return 0.92;
}

// Content comes first because every layout, visibility and text below is derived from it.
void KeymapHeaderView::refresh()
{
    m_content = KeymapHeaderContent::of(m_model, m_settings.transparentKeyboardFrame());
    m_previewsOn = m_settings.showKeymapWindowPreviews();
    m_fullKeyboardShown = m_model.showsFullFavoriteKeyboard();

    // Tooltips and accessible names are localized anew on each refresh, which is how a language
    // change reaches them.
    for (const auto& [control, english] : m_toolTips) {
        const QString text = AppLocalization::localizedString(english);
        control->setToolTip(text);
        control->setAccessibleName(text);
    }
    const QString fullKeyboardText = AppLocalization::localizedString(
        m_fullKeyboardShown ? QStringLiteral("Show assigned keys") : QStringLiteral("Show full keyboard"));
    m_fullKeyboardToggle->setToolTip(fullKeyboardText);
    m_fullKeyboardToggle->setAccessibleName(fullKeyboardText);
    // The mode button reads as what it shows.
    m_modeButton->setAccessibleName(m_content.title);
    m_modeButton->setAccessibleDescription(m_content.detail);

    // The title goes through singleLine here and in the painter, so the measured and drawn strings
    // are the same.
    m_modeLayout = modeButtonLayout(AppIconView::singleLine(m_content.title), m_content.detail);
    m_modeButton->setIdealSize(m_modeLayout.size);
    // The icon shows only when the content has no symbol and there is an active application.
    if (m_content.iconSymbol.isEmpty() && m_model.activeApplication()) {
        m_appIcon->setApp(*m_model.activeApplication());
        m_appIcon->show();
    } else {
        m_appIcon->hide();
    }

    const bool showsPages = !m_content.pageIndicator.isEmpty();
    // The arrows' layout is computed even when hidden; pillLayout then gets no arrows at all.
    m_arrowsLayout = pageArrowsLayout(m_content.pageIndicator);
    m_previousPage->setVisible(showsPages);
    m_nextPage->setVisible(showsPages);
    m_previousPage->setEnabled(m_content.canGoToPreviousPage);
    m_nextPage->setEnabled(m_content.canGoToNextPage);

    // The text is set before warningSize measures it.
    m_warning->setText(AppLocalization::localizedString(QStringLiteral("Accessibility permission required")));
    m_warning->setIdealSize(warningSize(m_warning->text()));
    m_warning->setVisible(m_content.showsAccessibilityWarning);

    m_cycleHint->setText(AppLocalization::localizedString(QStringLiteral("Space")));
    // The lambda reads m_hintLayout when called, so it is called again after each recomputation of
    // the hint.
    const auto layoutPill = [&] {
        return pillLayout(
            m_modeLayout.size, showsPages ? std::optional<QSizeF>(m_arrowsLayout.size) : std::nullopt,
            m_content.showsAccessibilityWarning ? std::optional<QSizeF>(m_warning->idealSize()) : std::nullopt,
            m_hintLayout.size);
    };
    // The first pass gives the title unlimited room.
    m_hintLayout = cycleHintLayout(m_cycleHint->text(), m_content.nextModeTitle);
    m_pill = layoutPill();
    // Wider than the panel allows: the cycle hint gives up what is too much.
    if (const QWidget* panel = parentWidget()) {
        const bool toggle = m_content.toggle != KeymapHeaderContent::Toggle::none;
        // The header's full width as KeymapHeaderLayout computes it: with a toggle, spacing plus a
        // square as tall as the pill.
        const double width = m_pill.size.width() + (toggle ? m_layout.spacing + m_pill.size.height() : 0);
        // Example: panel 400, pill 380 by 44, toggle shown: 380 + 8 + 44 = 432 against 400 − 24 =
        // 376, so the excess is 56 and the title's room becomes its width minus 56.
        const double excess = width - (panel->width() - 2 * SideMargin);
        // A zero-width panel has no size yet and is skipped. cycleHintLayout keeps the room no
        // smaller than the keycap, so the result can still be too wide.
        if (panel->width() > 0 && excess > 0) {
            m_hintLayout = cycleHintLayout(m_cycleHint->text(), m_content.nextModeTitle,
                                           m_hintLayout.title.width() - excess);
            m_pill = layoutPill();
        }
    }
    // The hint's ideal size is set only after the final pass.
    m_cycleHint->setIdealSize(m_hintLayout.size);
    m_previewToggle->setVisible(m_content.toggle == KeymapHeaderContent::Toggle::windowPreviews);
    m_fullKeyboardToggle->setVisible(m_content.toggle == KeymapHeaderContent::Toggle::fullFavoriteKeyboard);

    updateModeMenu();
    // The header sizes itself; its parent places it. updateGeometry lets the parent's layout see
    // the new hint.
    resize(sizeHint());
    updateGeometry();
    // Placed here too, since resizeEvent does not come when the size stays the same.
    placeChildren();
    // These children's painters read members that refresh has just changed, so they repaint
    // explicitly.
    for (QWidget* child : {static_cast<QWidget*>(m_modeButton), static_cast<QWidget*>(m_cycleHint),
                           static_cast<QWidget*>(m_previewToggle), static_cast<QWidget*>(m_fullKeyboardToggle)})
        child->update();
    update();
}

// The toggle is passed as a second entry of the pill's size; the layout makes it a square as tall
// as the pill.
QSize KeymapHeaderView::sizeHint() const
{
    QList<QSizeF> parts{m_pill.size};
    if (m_content.toggle != KeymapHeaderContent::Toggle::none)
        parts.append(m_pill.size);
    const QSizeF size = m_layout.sizeThatFits(parts);
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

// Mirrors `rect` across the header's current width for a right-to-left layout.
QRectF KeymapHeaderView::visual(const QRectF& rect) const
{
    return turned(rect, width(), layoutDirection());
}

QRectF KeymapHeaderView::pillRect() const
{
    return visual(QRectF(QPointF(0, 0), m_pill.size));
}

// Frame 0 is the pill and frame 1 the toggle; with no frame for the pill, its origin falls back to
// (0, 0).
void KeymapHeaderView::placeChildren()
{
    QList<QSizeF> parts{m_pill.size};
    if (m_content.toggle != KeymapHeaderContent::Toggle::none)
        parts.append(m_pill.size);
    const QList<std::optional<QRectF>> frames = m_layout.placeSubviews(QRectF(QPointF(0, 0), QSizeF(size())), parts);
    const QPointF pillOrigin = frames.value(0).value_or(QRectF()).topLeft();
    // Pill-local rectangles are moved by the pill's origin, then mirrored across the header.
    const auto inPill = [&](const QRectF& rect) { return visual(rect.translated(pillOrigin)).toRect(); };

    m_modeButton->setGeometry(inPill(m_pill.modeButton));
    // The icon is mirrored across the button's width, not the header's, because it is the button's
    // child.
    m_appIcon->setGeometry(turned(m_modeLayout.icon, m_modeLayout.size.width(), layoutDirection()).toRect());
    if (m_pill.pageArrows) {
        // Arrow rectangles are relative to the arrows group, so they are moved by the group's
        // origin first.
        const QPointF arrows = m_pill.pageArrows->topLeft();
        m_previousPage->setGeometry(inPill(m_arrowsLayout.previous.translated(arrows)));
        m_nextPage->setGeometry(inPill(m_arrowsLayout.next.translated(arrows)));
    }
    if (m_pill.warning)
        m_warning->setGeometry(inPill(*m_pill.warning));
    m_cycleHint->setGeometry(inPill(m_pill.cycleHint));
    // Both toggles get the same frame; refresh shows at most one.
    if (frames.size() > 1 && frames[1]) {
        const QRect toggle = visual(*frames[1]).toRect();
        m_previewToggle->setGeometry(toggle);
        m_fullKeyboardToggle->setGeometry(toggle);
    }
    // The popover follows its anchor when the mode button moves.
    if (m_popover)
        m_popover->reposition();
}

void KeymapHeaderView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF pill = pillRect();
    QPainterPath capsule;
    // Half the height as radius gives the pill round ends.
    capsule.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    p.fillPath(capsule, VisualEffectView::fillColor(VisualEffectView::Material::UltraThin));
    // The indicator is not a control: the header paints it between the two arrow buttons.
    if (m_pill.pageArrows) {
        const QRectF indicator =
            visual(m_arrowsLayout.indicator.translated(m_pill.pageArrows->topLeft() + pill.topLeft()));
        drawText(p, indicator, indicatorFont(), primary, m_content.pageIndicator);
    }
}

bool KeymapHeaderView::eventFilter(QObject* watched, QEvent* event)
{
    // The cycle hint's room depends on the parent's width, so its resizes trigger a full refresh;
    // the event still goes on to the base class.
    if (watched == parent() && event->type() == QEvent::Resize)
        refresh();
    return QWidget::eventFilter(watched, event);
}

void KeymapHeaderView::resizeEvent(QResizeEvent*)
{
    // Frames depend on the header's own size.
    placeChildren();
}

void KeymapHeaderView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A direction change flips every mirrored rectangle; the painters read the direction
    // themselves.
    if (event->type() == QEvent::LayoutDirectionChange)
        placeChildren();
}

bool KeymapHeaderView::isModeMenuPresented() const
{
    // A popover that has closed but not yet been cleared does not count as open.
    return m_popover && !m_popover->isClosed();
}

KeymapModeMenu* KeymapHeaderView::modeMenu() const
{
    // Null when closed or when the popover's content is not a mode menu.
    return isModeMenuPresented() ? qobject_cast<KeymapModeMenu*>(m_popover->content()) : nullptr;
}

void KeymapHeaderView::setModeMenuPresented(bool presented)
{
    // Returning early when already in the requested state keeps the signal from firing twice.
    if (presented == isModeMenuPresented())
        return;
    if (!presented) {
        // The popover is only asked to close; false is emitted by the closed handler below, not
        // here.
        m_popover->dismiss();
        return;
    }
    m_popover = new KeymapPopover(*m_modeButton, makeModeMenu());
    // Clearing the pointer on close means the next opening builds a fresh popover and menu.
    connect(m_popover, &KeymapPopover::closed, this, [this] {
        m_popover = nullptr;
        Q_EMIT modeMenuPresentedChanged(false);
    });
    Q_EMIT modeMenuPresentedChanged(true);
}

KeymapModeMenu* KeymapHeaderView::makeModeMenu()
{
    // The menu gets a copy of the modes, the current mode and offersHiddenWindows at creation;
    // both callbacks act on the model and then close the menu.
    return new KeymapModeMenu(
        m_model.menuModes(), m_model.mode(), m_content.offersHiddenWindows,
        [this](KeymapMode mode) {
            // The current mode too closes the menu; choosing it changes nothing.
            m_model.selectMode(mode);
            setModeMenuPresented(false);
        },
        [this] {
            m_model.restoreHiddenWindowsForActiveApplication();
            setModeMenuPresented(false);
        });
}

// The menu is rebuilt only when its layout differs from what the model now calls for.
void KeymapHeaderView::updateModeMenu()
{
    // The open menu follows the model: another current mode, hidden windows coming or going.
    KeymapModeMenu* menu = modeMenu();
    if (!menu
        || menu->currentLayout()
            == KeymapModeMenu::layout(m_model.menuModes(), m_model.mode(), m_content.offersHiddenWindows))
        return;
    // The new menu goes into the same popover, which stays open and anchored.
    m_popover->setContent(makeModeMenu());
}

} // namespace quillora
