/*
 * Turns the Keymap model's state into what the header shows. Each static helper decides one piece
 * from the mode and a few plain values. `of` reads the model, feeds those values through the
 * helpers and fills one comparable value.
 */
#include "keymap/KeymapHeaderContent.h"

#include "common/AppLocalization.h"
#include "keymap/KeymapModel.h"

#include <QVariantList>

namespace quillora {

QString KeymapHeaderContent::modeSymbol(KeymapMode mode)
{
    switch (mode) {
    case KeymapMode::windows:
        return QStringLiteral("macwindow");
    case KeymapMode::apps:
        return QStringLiteral("app.badge.checkmark");
    case KeymapMode::favorites:
        return QStringLiteral("square.grid.3x3.fill");
    case KeymapMode::zen:
        break;
    }
    // Zen leaves the switch without returning and gets the leaf symbol here.
    return QStringLiteral("leaf");
}

QString KeymapHeaderContent::detailText(KeymapMode mode, qint64 count)
{
    // Only exactly 1 takes the singular, so 0 reads "0 windows"; the count fills the one %lld
    // placeholder through AppLocalization::format.
    const bool one = count == 1;
    QString format;
    switch (mode) {
    case KeymapMode::windows:
        format = one ? QStringLiteral("%lld window") : QStringLiteral("%lld windows");
        break;
    case KeymapMode::apps:
        format = one ? QStringLiteral("%lld app running") : QStringLiteral("%lld apps running");
        break;
    case KeymapMode::favorites:
        format = one ? QStringLiteral("%lld app assigned") : QStringLiteral("%lld apps assigned");
        break;
    case KeymapMode::zen:
        // Zen returns its fixed text at once, and the count is never used.
        return AppLocalization::localizedString(QStringLiteral("No assignments"));
    }
    return AppLocalization::format(format, {QVariant::fromValue(count)});
}

QString KeymapHeaderContent::pageIndicatorText(KeymapMode mode, int index, int pageCount)
{
    if (mode != KeymapMode::windows || pageCount < 2)
        return {};
    // The index counts from 0, so index 1 of 3 pages shows "2 / 3".
    return QStringLiteral("%1 / %2").arg(index + 1).arg(pageCount);
}

KeymapHeaderContent::Toggle KeymapHeaderContent::toggleFor(KeymapMode mode, bool transparentKeyboardFrame,
                                                           bool hasFavorites)
{
    if (mode == KeymapMode::windows)
        return Toggle::windowPreviews;
    if (mode == KeymapMode::favorites && transparentKeyboardFrame && hasFavorites)
        return Toggle::fullFavoriteKeyboard;
    return Toggle::none;
}

KeymapHeaderContent KeymapHeaderContent::of(const KeymapModel& model, bool transparentKeyboardFrame)
{
    const KeymapMode mode = model.mode();
    KeymapHeaderContent content;
    // With no symbol set, iconSymbol stays empty, which marks that the active application's icon
    // is drawn instead.
    const bool drawsAppIcon = mode == KeymapMode::windows && model.activeApplication().has_value();
    if (!drawsAppIcon)
        content.iconSymbol = modeSymbol(mode);
    content.title = mode == KeymapMode::windows ? model.activeApplicationName() : quillora::title(mode);
    qint64 count = 0;
    // In zen mode the count stays 0, which detailText ignores.
    if (mode == KeymapMode::windows)
        count = model.windowCount();
    else if (mode == KeymapMode::apps)
        count = model.appsByKeyCode().size();
    else if (mode == KeymapMode::favorites)
        count = model.favoriteAppIDsByKeyCode().size();
    content.detail = detailText(mode, count);
    const int pages = int(model.windowPages().size());
    content.pageIndicator = pageIndicatorText(mode, model.windowPageIndex(), pages);
    // The arrows' states are set only while the indicator shows and stay false otherwise; with
    // index 0 of 3 pages, previous is false and next is true.
    if (!content.pageIndicator.isEmpty()) {
        content.canGoToPreviousPage = model.windowPageIndex() > 0;
        content.canGoToNextPage = model.windowPageIndex() < pages - 1;
    }
    content.showsAccessibilityWarning = !model.hasAccessibilityAccess();
    content.offersHiddenWindows = model.hasHiddenWindowsForActiveApplication();
    content.nextModeTitle = quillora::title(model.nextMode());
    content.toggle = toggleFor(mode, transparentKeyboardFrame, !model.favoriteAppIDsByKeyCode().isEmpty());
    return content;
}

} // namespace quillora
