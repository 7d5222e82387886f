#pragma once

#include <QAccessible>
#include <QHash>
#include <QString>

#include <functional>

namespace quillora {

/// The accessible interfaces a view makes for the parts it paints itself, kept by each part's
/// key so that a part stays the same element from one state of the view to the next. The cache
/// owns them through Qt's registry: it lets go of one when the view no longer shows its part, and
/// of all when it is destroyed. Main thread only.
class AccessibleElementCache {
public:
    AccessibleElementCache() = default;
    ~AccessibleElementCache();
    AccessibleElementCache(const AccessibleElementCache&) = delete;
    AccessibleElementCache& operator=(const AccessibleElementCache&) = delete;

    /// Lets go of the interfaces of parts for which `shown` says false.
    void forget(const std::function<bool(const QString&)>& shown);
    /// The kept interface for `key`; else the one `make` gives, registered and kept.
    QAccessibleInterface* element(const QString& key, const std::function<QAccessibleInterface*()>& make);

    /// Puts in, once per process, a factory making a `Root` for each `View`.
    template <typename View, typename Root>
    static void installFactory()
    {
        static const bool installed = [] {
            QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
                if (auto* view = qobject_cast<View*>(object))
                    return new Root(view);
                return nullptr;
            });
            return true;
        }();
        Q_UNUSED(installed)
    }

private:
    QHash<QString, QAccessible::Id> m_ids;
};

} // namespace quillora
