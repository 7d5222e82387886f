#pragma once

#include "catalog/ApplicationItem.h"

#include <QString>

namespace quillora {

/// What a key shows when a window, running application or favourite is bound to it in the
/// current mode.
struct KeyAssignment {
    /// The window's title or the application's name.
    QString title;
    /// Whose icon is drawn.
    ApplicationItem app;
    /// A favourite that is running: a dot beside the key's letter.
    bool showsRunningDot = false;
};

} // namespace quillora
