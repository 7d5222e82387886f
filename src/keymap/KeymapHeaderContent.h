#pragma once

#include "common/KeymapMode.h"

#include <QString>

#include <optional>

namespace quillora {

class KeymapModel;

/// What the Keymap header shows for the model's state, decided apart from drawing: the mode
/// button's icon, title and detail line, the page arrows and which circular toggle sits beside
/// the pill. Texts are in the interface language. Main thread only.
struct KeymapHeaderContent {
    enum class Toggle { none, windowPreviews, fullFavoriteKeyboard };

    /// The symbol drawn in place of an application icon; empty when the active application's icon
    /// is drawn (windows mode with an active application).
    QString iconSymbol;
    QString title;
    QString detail;
    /// "n / m" when the page arrows show (windows mode, two or more pages); empty otherwise.
    QString pageIndicator;
    bool canGoToPreviousPage = false;
    bool canGoToNextPage = false;
    bool showsAccessibilityWarning = false;
    /// Whether "Show Hidden Windows" ends the mode menu.
    bool offersHiddenWindows = false;
    /// The title of the mode Space switches to.
    QString nextModeTitle;
    Toggle toggle = Toggle::none;

    /// The symbol of `mode` in the mode button: "macwindow", "app.badge.checkmark",
    /// "square.grid.3x3.fill" or "leaf".
    static QString modeSymbol(KeymapMode mode);

    /// The mode button's detail line: a count of windows, running or assigned applications
    /// (singular exactly for 1), or "No assignments" in zen mode.
    static QString detailText(KeymapMode mode, qint64 count);

    /// The page indicator for page `index` (from 0) of `pageCount`; empty with fewer than two
    /// pages or outside windows mode.
    static QString pageIndicatorText(KeymapMode mode, int index, int pageCount);

    /// The toggle beside the pill: window previews in windows mode; the full keyboard in
    /// favourites mode only with the transparent frame and at least one favourite.
    static Toggle toggleFor(KeymapMode mode, bool transparentKeyboardFrame, bool hasFavorites);

    static KeymapHeaderContent of(const KeymapModel& model, bool transparentKeyboardFrame);

    bool operator==(const KeymapHeaderContent&) const = default;
};

} // namespace quillora
