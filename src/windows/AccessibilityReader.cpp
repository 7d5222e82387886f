/*
 * Wraps platform::Accessibility for reading and changing elements of other applications.
 * copyAttribute, copyWindowServerID, setAttribute and performAction each pass their result to
 * noteAnswer, which records per process whether that call ended with CannotComplete. The
 * `attribute` specialisations narrow a copied value to one type and return none on any mismatch.
 * focusedWindow reads the record to spare an application that has already run out of time a second
 * question. The record sits behind a mutex, and the window-number function is looked up once, on
 * first use.
 */
#include "windows/AccessibilityReader.h"

#include "platform/Types.h"

#include <QPointF>
#include <QSizeF>

#include <cmath>

namespace quillora {

using platform::AccessibilityElement;
using platform::AccessibilityError;

AccessibilityReader::AccessibilityReader(platform::Accessibility& accessibility)
    : m_accessibility(accessibility)
{
    // The system waits six seconds for an application's answer by default; a hung
    // application would freeze the Keymap and the activation road that long per call.
    m_accessibility.setMessagingTimeout(m_accessibility.createSystemWide(), MessagingTimeout);
}

AccessibilityElement AccessibilityReader::application(platform::ProcessID pid) const
{
    return m_accessibility.createApplication(pid);
}

void AccessibilityReader::noteAnswer(const AccessibilityElement& element, AccessibilityError error) const
{
    const platform::ProcessID pid = element.processID();
    // An element without a process cannot be tied to an application, so nothing is recorded.
    if (pid == 0)
        return;
    // Only CannotComplete counts as a time-out; any other result, including other errors, clears
    // the mark, so one answer is enough to restore the process.
    const bool timedOut = error == AccessibilityError::CannotComplete;
    QMutexLocker lock(&m_answersMutex);
    if (timedOut)
        m_timedOut.insert(pid, true);
    else
        m_timedOut.remove(pid);
}

bool AccessibilityReader::hasStoppedAnswering(platform::ProcessID pid) const
{
    QMutexLocker lock(&m_answersMutex);
    // A process never recorded reads as still answering.
    return m_timedOut.value(pid, false);
}

std::optional<QVariant> AccessibilityReader::copyAttribute(const QString& attribute,
                                                           const AccessibilityElement& element) const
{
    QVariant value;
    const AccessibilityError error = m_accessibility.copyAttributeValue(element, attribute, &value);
    // Recorded before the error check, so failed calls update the record as well.
    noteAnswer(element, error);
    if (error != AccessibilityError::Success)
        return std::nullopt;
    return value;
}

template <>
std::optional<bool> AccessibilityReader::attribute<bool>(const QString& name, const AccessibilityElement& element) const
{
    // A Boolean, or a number read as one.
    const auto value = copyAttribute(name, element);
    if (!value || !platform::isNumberValue(*value))
        return std::nullopt;
    // A value that is not a Bool is treated as true when it is not zero: 2 gives true, 0.0 gives
    // false.
    return value->typeId() == QMetaType::Bool ? value->toBool() : value->toDouble() != 0;
}

template <>
std::optional<QString> AccessibilityReader::attribute<QString>(const QString& name,
                                                               const AccessibilityElement& element) const
{
    const auto value = copyAttribute(name, element);
    if (!value || value->typeId() != QMetaType::QString)
        return std::nullopt;
    return value->toString();
}

template <>
std::optional<AccessibilityElement>
AccessibilityReader::attribute<AccessibilityElement>(const QString& name, const AccessibilityElement& element) const
{
    const auto value = copyAttribute(name, element);
    // The exact type id is required; a value that merely converts to an element is refused.
    if (!value || !value->canConvert<AccessibilityElement>() || value->typeId() != qMetaTypeId<AccessibilityElement>())
        return std::nullopt;
    AccessibilityElement result = value->value<AccessibilityElement>();
    // A null element counts as no answer.
    if (result.isNull())
        return std::nullopt;
    return result;
}

template <>
std::optional<QList<AccessibilityElement>>
AccessibilityReader::attribute<QList<AccessibilityElement>>(const QString& name,
                                                            const AccessibilityElement& element) const
{
    const auto value = copyAttribute(name, element);
    if (!value || value->typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList list = value->toList();
    QList<AccessibilityElement> elements;
    elements.reserve(list.size());
    for (const QVariant& item : list) {
        // A single item of the wrong type or a null element rejects the whole list; an empty list
        // gives an empty list, not none.
        if (item.typeId() != qMetaTypeId<AccessibilityElement>())
            return std::nullopt;
        AccessibilityElement e = item.value<AccessibilityElement>();
        if (e.isNull())
            return std::nullopt;
        elements.append(e);
    }
    return elements;
}

std::optional<QRectF> AccessibilityReader::accessibilityFrame(const AccessibilityElement& element) const
{
    const auto position = copyAttribute(QStringLiteral("AXPosition"), element);
    // Both attributes are asked for before either is checked, so each call is recorded even when
    // the first one fails.
    const auto size = copyAttribute(QStringLiteral("AXSize"), element);
    if (!position || !size || position->typeId() != QMetaType::QPointF || size->typeId() != QMetaType::QSizeF)
        return std::nullopt;
    const QPointF origin = position->toPointF();
    const QSizeF extent = size->toSizeF();
    // A non-finite coordinate or extent gives no frame rather than an unusable rectangle.
    if (!std::isfinite(origin.x()) || !std::isfinite(origin.y()) || !std::isfinite(extent.width())
        || !std::isfinite(extent.height()))
        return std::nullopt;
    return QRectF(origin, extent);
}

std::optional<AccessibilityElement> AccessibilityReader::focusedWindow(const AccessibilityElement& application) const
{
    // AXFocusedWindow is asked first; AXMainWindow is asked only when that gives nothing.
    if (auto focused = attribute<AccessibilityElement>(QStringLiteral("AXFocusedWindow"), application))
        return focused;
    // An application that let the first question run out of time would let the second one too.
    if (hasStoppedAnswering(application.processID()))
        return std::nullopt;
    return attribute<AccessibilityElement>(QStringLiteral("AXMainWindow"), application);
}

std::optional<quint32> AccessibilityReader::copyWindowServerID(const AccessibilityElement& window) const
{
    // call_once resolves the function once, across threads; if it resolves to nothing, every call
    // returns none.
    std::call_once(m_lookupResolved, [this] { m_copyWindowServerID = m_accessibility.lookUpWindowNumberFunction(); });
    if (!m_copyWindowServerID)
        return std::nullopt;
    quint32 number = 0;
    const AccessibilityError error = m_copyWindowServerID(window, &number);
    noteAnswer(window, error);
    // A window number of 0 is treated as no number.
    if (error != AccessibilityError::Success || number == 0)
        return std::nullopt;
    return number;
}

AccessibilityError AccessibilityReader::setAttribute(const AccessibilityElement& element, const QString& attribute,
                                                     const QVariant& value)
{
    const AccessibilityError error = m_accessibility.setAttributeValue(element, attribute, value);
    noteAnswer(element, error);
    // The error is returned unchanged after being recorded, so the caller decides how to treat it.
    return error;
}

AccessibilityError AccessibilityReader::performAction(const AccessibilityElement& element, const QString& action)
{
    const AccessibilityError error = m_accessibility.performAction(element, action);
    noteAnswer(element, error);
    return error;
}

} // namespace quillora
