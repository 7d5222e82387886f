/*
 * Keeps accessible interfaces in Qt's registry by string key: `element` reuses a kept id while Qt
 * still resolves it, else makes and registers a new one, and `forget` and the destructor delete
 * the interfaces they let go.
 */
#include "common/AccessibleElementCache.h"

namespace quillora {

AccessibleElementCache::~AccessibleElementCache()
{
    for (const QAccessible::Id id : std::as_const(m_ids))
        QAccessible::deleteAccessibleInterface(id);
}

void AccessibleElementCache::forget(const std::function<bool(const QString&)>& shown)
{
    for (auto it = m_ids.begin(); it != m_ids.end();) {
        if (shown(it.key())) {
            ++it;
            continue;
        }
        QAccessible::deleteAccessibleInterface(it.value());
        it = m_ids.erase(it);
    }
}

QAccessibleInterface* AccessibleElementCache::element(const QString& key,
                                                      const std::function<QAccessibleInterface*()>& make)
{
    const auto kept = m_ids.constFind(key);
    if (kept != m_ids.constEnd()) {
        // A kept id that Qt no longer resolves falls through and is replaced by a new registration
        // under the same key.
        if (QAccessibleInterface* known = QAccessible::accessibleInterface(*kept))
            return known;
    }
    QAccessibleInterface* made = make();
    m_ids.insert(key, QAccessible::registerAccessibleInterface(made));
    return made;
}

} // namespace quillora
