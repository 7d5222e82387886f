#pragma once

#include "catalog/AppIconCache.h"
#include "support/BundleFixture.h"
#include "support/IconApps.h"
#include "support/SimFixture.h"

namespace quillora::test {

/// Applications with one-colour icons on the simulated desktop and an icon cache whose loads run
/// when asked, for the Keymap's icon views.
struct KeymapIconFixture {
    ApplicationItem addApp(const QString& name, QColor color)
    {
        return addAppWithIcon(tree, name, filledImage(256, color));
    }

    /// Runs the icon loads asked for so far and hands their icons to the views.
    void finishLoads()
    {
        icons.queue().runAll();
        f.scheduler.runPending();
    }

    int iconReads() { return int(f.desktop.recorder().actionsWithPrefix("icon ").size()); }

    SimFixture f;
    BundleFixture tree;
    AppIconCache icons{*f.platform().workspace, f.scheduler, WorkQueue::Mode::Manual};
};

} // namespace quillora::test
