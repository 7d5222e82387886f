#pragma once

#include "common/SetupPermissionKind.h"

namespace quillora {

/// What the permission monitor needs of the floating permission guide. Main thread.
class SetupPermissionGuiding {
public:
    virtual ~SetupPermissionGuiding() = default;
    /// Shows the guide for `permission`, closing any guide already shown.
    virtual void show(SetupPermissionKind permission) = 0;
    /// Closes the guide; safe when none is shown.
    virtual void close() = 0;
};

} // namespace quillora
