#pragma once

#include "platform/Types.h"

#include <QList>
#include <QObject>

namespace quillora::platform {

/// The active displays. The first one is the main display (the one with the menu bar).
class Displays : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QList<Screen> screens() const = 0;

Q_SIGNALS:
    void screensChanged();
};

} // namespace quillora::platform
