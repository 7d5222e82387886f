#pragma once

#include "platform/Accessibility.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QRectF>

#include <mutex>
#include <optional>

namespace quillora {

/// The window service's calls into other applications' Accessibility trees: typed reads,
/// writes and actions, each noting whether the element's application answered in time.
///
/// Accessibility calls are synchronous messages to other applications. So that one application
/// that stopped answering cannot hold the program for long, every call is bounded by a
/// messaging time-out (`MessagingTimeout`, set on the system-wide element when the reader is
/// made), and the reader notes which applications let their last call run out of time: callers
/// ask `hasStoppedAnswering` and end what they are doing rather than wait once more.
///
/// Re-entrant; any thread.
class AccessibilityReader {
public:
    /// Seconds an Accessibility call waits for an application's answer.
    static constexpr float MessagingTimeout = 0.5f;

    explicit AccessibilityReader(platform::Accessibility& accessibility);

    AccessibilityReader(const AccessibilityReader&) = delete;
    AccessibilityReader& operator=(const AccessibilityReader&) = delete;

    /// The element of the application with that process; asks it nothing.
    platform::AccessibilityElement application(platform::ProcessID pid) const;

    /// The attribute's value, or none when the call fails or the value is not a `T`: bool (a
    /// Boolean, or a number read as one), QString, AccessibilityElement (not null) or
    /// QList<AccessibilityElement> (every item a non-null element).
    template <typename T>
    std::optional<T> attribute(const QString& name, const platform::AccessibilityElement& element) const;

    /// "AXPosition" and "AXSize" as one rectangle; none when either is missing, malformed or
    /// not finite.
    std::optional<QRectF> accessibilityFrame(const platform::AccessibilityElement& element) const;

    /// The application's focused window, else its main window. An application that let the
    /// first question run out of time is not asked the second.
    std::optional<platform::AccessibilityElement>
    focusedWindow(const platform::AccessibilityElement& application) const;

    /// The window-server number the window reports; none without the system's lookup, on
    /// failure, or for 0.
    std::optional<quint32> copyWindowServerID(const platform::AccessibilityElement& window) const;

    platform::AccessibilityError setAttribute(const platform::AccessibilityElement& element, const QString& attribute,
                                              const QVariant& value);
    platform::AccessibilityError performAction(const platform::AccessibilityElement& element, const QString& action);

    /// Whether the application's last Accessibility call ran out of time.
    bool hasStoppedAnswering(platform::ProcessID pid) const;

private:
    std::optional<QVariant> copyAttribute(const QString& attribute,
                                          const platform::AccessibilityElement& element) const;
    /// Notes whether the element's application answered the last call in time.
    void noteAnswer(const platform::AccessibilityElement& element, platform::AccessibilityError error) const;

    platform::Accessibility& m_accessibility;

    mutable std::once_flag m_lookupResolved;
    mutable platform::Accessibility::WindowNumberLookup m_copyWindowServerID;

    mutable QMutex m_answersMutex;
    mutable QHash<platform::ProcessID, bool> m_timedOut;
};

template <>
std::optional<bool> AccessibilityReader::attribute<bool>(const QString& name,
                                                         const platform::AccessibilityElement& element) const;
template <>
std::optional<QString> AccessibilityReader::attribute<QString>(const QString& name,
                                                               const platform::AccessibilityElement& element) const;
template <>
std::optional<platform::AccessibilityElement>
AccessibilityReader::attribute<platform::AccessibilityElement>(const QString& name,
                                                               const platform::AccessibilityElement& element) const;
template <>
std::optional<QList<platform::AccessibilityElement>>
AccessibilityReader::attribute<QList<platform::AccessibilityElement>>(
    const QString& name, const platform::AccessibilityElement& element) const;

} // namespace quillora
