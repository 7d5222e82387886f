#pragma once

#include "common/SetupPermissionGuiding.h"

namespace quillora {

/// The permission monitor's guide while the program has no floating permission guide: a
/// request then opens the System Settings pane alone. The setup windows bring the real guide
/// and take this one's place in the composition root.
class NoPermissionGuide final : public SetupPermissionGuiding {
public:
    void show(SetupPermissionKind) override { }
    void close() override { }
};

} // namespace quillora
