#pragma once

#include "platform/Types.h"

#include <QMetaType>

#include <memory>

namespace quillora::platform {

/// An element of an application's Accessibility tree (an application, a window, a menu item),
/// as an opaque handle. Copies name the same element; two handles compare equal when the backend
/// says they name the same element (as Core Foundation equality does for the system's elements),
/// not when they are the same object. A default-constructed handle names nothing.
///
/// Handles are plain values: any thread may copy and compare them. Whether the element still
/// exists is only known by asking the application (a gone element answers every call with
/// `AccessibilityError::InvalidUIElement`).
class AccessibilityElement {
public:
    /// What a backend keeps for one element. Immutable once made.
    class Reference {
    public:
        virtual ~Reference() = default;
        virtual bool isSameElement(const Reference& other) const = 0;
        /// The process that owns the element.
        virtual ProcessID processID() const = 0;
    };

    AccessibilityElement() = default;
    explicit AccessibilityElement(std::shared_ptr<const Reference> reference)
        : m_reference(std::move(reference))
    { }

    bool isNull() const { return m_reference == nullptr; }
    ProcessID processID() const { return m_reference ? m_reference->processID() : 0; }
    const Reference* reference() const { return m_reference.get(); }

    friend bool operator==(const AccessibilityElement& a, const AccessibilityElement& b)
    {
        if (a.m_reference == b.m_reference)
            return true;
        if (!a.m_reference || !b.m_reference)
            return false;
        return a.m_reference->isSameElement(*b.m_reference);
    }

private:
    std::shared_ptr<const Reference> m_reference;
};

} // namespace quillora::platform

Q_DECLARE_METATYPE(quillora::platform::AccessibilityElement)
