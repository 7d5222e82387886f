#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

class QMenu;

namespace quillora::platform {

/// This program's one item in the desktop's status area (the menu-bar extra, or a tray icon):
/// an icon that opens the program's menu. Main thread only.
class StatusItem : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    /// Whether the desktop shows status items at all. Without a status area the item may still
    /// be "inserted", but nobody sees it.
    virtual bool isAvailable() const = 0;

    /// Inserts (true) or removes (false) the item.
    virtual void setInserted(bool inserted) = 0;
    virtual bool isInserted() const = 0;

    /// The icon; a template icon is tinted by the desktop like its own status icons.
    virtual void setIcon(const QIcon& icon, bool isTemplate) = 0;
    /// What assistive technology reads for the item.
    virtual void setAccessibilityLabel(const QString& label) = 0;
    /// The menu opened by a click on the item; not owned, and it must outlive the item or be
    /// replaced first (null: no menu).
    virtual void setMenu(QMenu* menu) = 0;

Q_SIGNALS:
    /// The user took the item out of the status area (the item is no longer inserted).
    void removedByUser();
};

} // namespace quillora::platform
