#pragma once

#include "common/SetupPermissionGuiding.h"

namespace quillora {

/// A permission guide that shows nothing, for tests of what builds a permission monitor only to
/// read the permissions.
class NoPermissionGuide final : public SetupPermissionGuiding {
public:
    void show(SetupPermissionKind) override { }
    void close() override { }
};

} // namespace quillora
