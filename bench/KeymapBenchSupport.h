#pragma once

#include "support/KeymapIconFixture.h"
#include "support/KeymapModelFixture.h"

#include <QColor>
#include <QString>

namespace quillora::bench {

/// Binds a window to every key with a code, each of its own application with an icon, as one
/// window page of `x`'s model; answers how many keys were bound.
inline int bindWindowToEveryKey(test::KeymapModelFixture& x, test::KeymapIconFixture& icons)
{
    KeymapModel::Page page;
    int keys = 0;
    for (const KeyboardKeySpec& spec : x.model->layout().keys) {
        if (!spec.keyCode)
            continue;
        KeymapWindow window;
        window.id = spec.id;
        window.title = QStringLiteral("Quarterly report %1 — final draft").arg(spec.id);
        window.app = icons.addApp(QStringLiteral("App%1").arg(keys), QColor::fromHsv((keys * 37) % 360, 160, 220));
        page.insert(*spec.keyCode, window);
        ++keys;
    }
    x.model->setWindowPages({page});
    return keys;
}

} // namespace quillora::bench
