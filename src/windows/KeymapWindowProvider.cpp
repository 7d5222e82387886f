#include "windows/KeymapWindowProvider.h"

#include "base/Scheduler.h"
#include "base/TextServices.h"
#include "catalog/ApplicationActivation.h"
#include "common/PerformanceProfile.h"
#include "platform/Displays.h"
#include "platform/Permissions.h"
#include "platform/Platform.h"
#include "platform/Pointer.h"
#include "platform/WindowServer.h"
#include "platform/Workspace.h"
#include "windows/AccessibilityWindowPolicy.h"
#include "windows/WindowMenuActivationPolicy.h"
#include "windows/WindowPointerMover.h"
#include "windows/WindowTitleMatcher.h"

#include <QColorSpace>
#include <QPainter>
#include <QSet>

#include <cmath>

namespace quillora {

using platform::AccessibilityElement;
using platform::AccessibilityError;
using platform::RunningApplication;

namespace {

// A candidate with its title normalised once per listing: matching compares every unresolved
// descriptor with every candidate, and normalising is the costly part of a comparison.
struct NormalizedCandidate {
    DiscoveredWindow window;
    QString title;
};

QList<NormalizedCandidate> normalizedCandidates(const QList<DiscoveredWindow>& candidates)
{
    QList<NormalizedCandidate> out;
    out.reserve(candidates.size());
    for (const auto& c : candidates)
        out.append({c, WindowTitleMatcher::normalized(c.title)});
    return out;
}

double frameDistance(const QRectF& a, const QRectF& b)
{
    return std::abs(a.left() - b.left()) + std::abs(a.top() - b.top()) + std::abs(a.width() - b.width())
        + std::abs(a.height() - b.height());
}

// The best of `candidates` for a normalised title and an optional frame, skipping those `skip`
// rejects.
template <typename Skip>
const NormalizedCandidate* bestCandidate(const QString& normalizedTitle, const std::optional<QRectF>& frame,
                                         const QList<NormalizedCandidate>& candidates, Skip skip)
{
    const NormalizedCandidate* best = nullptr;
    double bestScore = 0;
    for (const auto& candidate : candidates) {
        if (skip(candidate))
            continue;
        double score = WindowTitleMatcher::matchPenaltyOfNormalized(normalizedTitle, candidate.title);
        if (frame)
            score += frameDistance(candidate.window.frame, *frame);
        if (!best || score < bestScore) {
            best = &candidate;
            bestScore = score;
        }
    }
    return best;
}

// A window-server list holds each number once; should one repeat a number, its first entry
// stands for the window, so that no two listed windows share a number.
QList<DiscoveredWindow> withUniqueNumbers(const QList<DiscoveredWindow>& windows)
{
    QSet<quint32> seen;
    QList<DiscoveredWindow> out;
    out.reserve(windows.size());
    for (const auto& w : windows)
        if (!seen.contains(w.id)) {
            seen.insert(w.id);
            out.append(w);
        }
    return out;
}

} // namespace

KeymapWindowProvider::KeymapWindowProvider(platform::Platform& platform, Scheduler& scheduler, const Clock& clock,
                                           PerformanceProfile& performanceProfile,
                                           ApplicationActivation& applicationActivation)
    : m_platform(platform),
      m_scheduler(scheduler),
      m_clock(clock),
      m_performanceProfile(performanceProfile),
      m_applicationActivation(applicationActivation),
      m_discovery(*platform.windowServer)
{
    // The system waits six seconds for an application's answer by default; a hung
    // application would freeze the Keymap and the activation road that long per call.
    platform::Accessibility& ax = *m_platform.accessibility;
    ax.setMessagingTimeout(ax.createSystemWide(), AccessibilityMessagingTimeout);
}

// ---- Accessibility primitives ----

void KeymapWindowProvider::noteAnswer(const AccessibilityElement& element, AccessibilityError error) const
{
    const platform::ProcessID pid = element.processID();
    if (pid == 0)
        return;
    const bool timedOut = error == AccessibilityError::CannotComplete;
    QMutexLocker lock(&m_answersMutex);
    if (timedOut)
        m_timedOut.insert(pid, true);
    else
        m_timedOut.remove(pid);
}

bool KeymapWindowProvider::hasStoppedAnswering(platform::ProcessID pid) const
{
    QMutexLocker lock(&m_answersMutex);
    return m_timedOut.value(pid, false);
}

std::optional<QVariant> KeymapWindowProvider::copyAttribute(const QString& attribute,
                                                            const AccessibilityElement& element) const
{
    QVariant value;
    const AccessibilityError error = m_platform.accessibility->copyAttributeValue(element, attribute, &value);
    noteAnswer(element, error);
    if (error != AccessibilityError::Success)
        return std::nullopt;
    return value;
}

template <>
std::optional<bool> KeymapWindowProvider::attribute<bool>(const QString& name, const AccessibilityElement& element) const
{
    // A Boolean, or a number read as one.
    const auto value = copyAttribute(name, element);
    if (!value || !platform::isNumberValue(*value))
        return std::nullopt;
    return value->typeId() == QMetaType::Bool ? value->toBool() : value->toDouble() != 0;
}

template <>
std::optional<QString> KeymapWindowProvider::attribute<QString>(const QString& name,
                                                                const AccessibilityElement& element) const
{
    const auto value = copyAttribute(name, element);
    if (!value || value->typeId() != QMetaType::QString)
        return std::nullopt;
    return value->toString();
}

template <>
std::optional<AccessibilityElement> KeymapWindowProvider::attribute<AccessibilityElement>(
    const QString& name, const AccessibilityElement& element) const
{
    const auto value = copyAttribute(name, element);
    if (!value || !value->canConvert<AccessibilityElement>() || value->typeId() != qMetaTypeId<AccessibilityElement>())
        return std::nullopt;
    AccessibilityElement result = value->value<AccessibilityElement>();
    if (result.isNull())
        return std::nullopt;
    return result;
}

template <>
std::optional<QList<AccessibilityElement>> KeymapWindowProvider::attribute<QList<AccessibilityElement>>(
    const QString& name, const AccessibilityElement& element) const
{
    const auto value = copyAttribute(name, element);
    if (!value || value->typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList list = value->toList();
    QList<AccessibilityElement> elements;
    elements.reserve(list.size());
    for (const QVariant& item : list) {
        if (item.typeId() != qMetaTypeId<AccessibilityElement>())
            return std::nullopt;
        AccessibilityElement e = item.value<AccessibilityElement>();
        if (e.isNull())
            return std::nullopt;
        elements.append(e);
    }
    return elements;
}

std::optional<QRectF> KeymapWindowProvider::accessibilityFrame(const AccessibilityElement& element) const
{
    const auto position = copyAttribute(QStringLiteral("AXPosition"), element);
    const auto size = copyAttribute(QStringLiteral("AXSize"), element);
    if (!position || !size || position->typeId() != QMetaType::QPointF || size->typeId() != QMetaType::QSizeF)
        return std::nullopt;
    const QPointF origin = position->toPointF();
    const QSizeF extent = size->toSizeF();
    if (!std::isfinite(origin.x()) || !std::isfinite(origin.y()) || !std::isfinite(extent.width())
        || !std::isfinite(extent.height()))
        return std::nullopt;
    return QRectF(origin, extent);
}

std::optional<AccessibilityElement> KeymapWindowProvider::focusedWindow(const AccessibilityElement& application) const
{
    if (auto focused = attribute<AccessibilityElement>(QStringLiteral("AXFocusedWindow"), application))
        return focused;
    // An application that let the first question run out of time would let the second one too.
    if (hasStoppedAnswering(application.processID()))
        return std::nullopt;
    return attribute<AccessibilityElement>(QStringLiteral("AXMainWindow"), application);
}

std::optional<quint32> KeymapWindowProvider::copyWindowServerID(const AccessibilityElement& window) const
{
    std::call_once(m_lookupResolved, [this] { m_copyWindowServerID = m_platform.accessibility->lookUpWindowNumberFunction(); });
    if (!m_copyWindowServerID)
        return std::nullopt;
    quint32 number = 0;
    const AccessibilityError error = m_copyWindowServerID(window, &number);
    noteAnswer(window, error);
    if (error != AccessibilityError::Success || number == 0)
        return std::nullopt;
    return number;
}

AccessibilityError KeymapWindowProvider::setAttribute(const AccessibilityElement& element, const QString& attribute,
                                                     const QVariant& value)
{
    const AccessibilityError error = m_platform.accessibility->setAttributeValue(element, attribute, value);
    noteAnswer(element, error);
    return error;
}

AccessibilityError KeymapWindowProvider::performAction(const AccessibilityElement& element, const QString& action)
{
    const AccessibilityError error = m_platform.accessibility->performAction(element, action);
    noteAnswer(element, error);
    return error;
}

// ---- running applications ----

bool KeymapWindowProvider::isTerminated(const RunningApplication& application) const
{
    if (application.isTerminated)
        return true;
    const auto current = m_platform.workspace->runningApplication(application.processID);
    return !current || current->isTerminated;
}

bool KeymapWindowProvider::isHidden(const RunningApplication& application) const
{
    const auto current = m_platform.workspace->runningApplication(application.processID);
    return current ? current->isHidden : application.isHidden;
}

bool KeymapWindowProvider::isActive(const RunningApplication& application) const
{
    const auto front = m_platform.workspace->frontmostApplication();
    return front && front->processID == application.processID;
}

std::optional<RunningApplication> KeymapWindowProvider::runningApplication(const ApplicationItem& app) const
{
    const QList<RunningApplication> running = m_platform.workspace->runningApplications();
    std::optional<QString> resolvedAppPath;
    for (const auto& candidate : running) {
        if (candidate.activationPolicy != platform::ActivationPolicy::Regular || candidate.isTerminated)
            continue;
        if (!candidate.bundleIdentifier.isEmpty()) {
            if (candidate.bundleIdentifier == app.bundleIdentifier || candidate.bundleIdentifier == app.id)
                return candidate;
            continue;
        }
        if (candidate.bundlePath.isEmpty() || app.url.isEmpty())
            continue;
        if (!resolvedAppPath)
            resolvedAppPath = ApplicationItem::resolvedPath(app.bundlePath());
        if (ApplicationItem::resolvedPath(candidate.bundlePath) == *resolvedAppPath)
            return candidate;
    }
    return std::nullopt;
}

// ---- listing ----

QString KeymapWindowProvider::identityBase(const std::optional<QString>& identifier,
                                           const std::optional<QString>& document, const QString& title, int index)
{
    for (const auto* candidate : {&identifier, &document}) {
        if (*candidate) {
            const QString trimmed = TextServices::trimmed(**candidate);
            if (!trimmed.isEmpty())
                return trimmed;
        }
    }
    const QString trimmedTitle = TextServices::trimmed(title);
    if (!trimmedTitle.isEmpty())
        return trimmedTitle;
    return QStringLiteral("window-") + QString::number(index);
}

QString KeymapWindowProvider::accessibilityWindowTitle(const QString& title, const QString& appName, int index)
{
    const QString trimmed = TextServices::trimmed(title);
    if (!trimmed.isEmpty())
        return trimmed;
    return appName + QStringLiteral(" Window ") + QString::number(index + 1);
}

std::optional<KeymapWindowProvider::AccessibilityWindowDescriptor> KeymapWindowProvider::acceptedDescriptor(
    const AccessibilityElement& element, int index, const std::optional<QString>& bundleIdentifier) const
{
    // The acceptance tests run on attributes read in turn; a window failing an early test
    // is not asked for the rest.
    const auto hidden = attribute<bool>(QStringLiteral("AXHidden"), element);
    if (hidden.value_or(false))
        return std::nullopt;
    const auto role = attribute<QString>(QStringLiteral("AXRole"), element);
    const auto subrole = role ? attribute<QString>(QStringLiteral("AXSubrole"), element) : std::nullopt;
    if (!AccessibilityWindowPolicy::isAcceptedWindow(role, subrole, QString(), std::nullopt, true, hidden,
                                                     bundleIdentifier))
        return std::nullopt;

    const QString title = attribute<QString>(QStringLiteral("AXTitle"), element).value_or(QString());
    const auto document = attribute<QString>(QStringLiteral("AXDocument"), element);
    if (bundleIdentifier && *bundleIdentifier == AccessibilityWindowPolicy::MusicClientBundleIdentifier) {
        const auto isMain = attribute<bool>(QStringLiteral("AXMain"), element);
        if (!AccessibilityWindowPolicy::isAcceptedWindow(role, subrole, title, document, isMain, hidden,
                                                         bundleIdentifier))
            return std::nullopt;
    }

    AccessibilityWindowDescriptor descriptor;
    descriptor.index = index;
    descriptor.element = element;
    descriptor.title = TextServices::trimmed(title);
    descriptor.document = document;
    descriptor.frame = accessibilityFrame(element);
    descriptor.windowServerID = copyWindowServerID(element);
    return descriptor;
}

QHash<int, DiscoveredWindow> KeymapWindowProvider::matchWindowServerCandidates(
    const QList<AccessibilityWindowDescriptor>& descriptors, const QList<DiscoveredWindow>& candidates)
{
    QHash<int, DiscoveredWindow> matches;
    QHash<quint32, const DiscoveredWindow*> byNumber;
    for (const auto& candidate : candidates)
        if (!byNumber.contains(candidate.id))
            byNumber.insert(candidate.id, &candidate);
    QSet<quint32> used;

    // By number: the first descriptor to report a number takes it.
    QList<const AccessibilityWindowDescriptor*> unresolved;
    for (const auto& descriptor : descriptors) {
        if (!descriptor.windowServerID) {
            unresolved.append(&descriptor);
            continue;
        }
        const auto it = byNumber.constFind(*descriptor.windowServerID);
        // A number the list does not hold (a window too small to be listed, say) leaves the
        // descriptor unmatched, as does a number an earlier descriptor took.
        if (it == byNumber.constEnd() || used.contains(*descriptor.windowServerID))
            continue;
        used.insert(*descriptor.windowServerID);
        matches.insert(descriptor.index, **it);
    }
    if (unresolved.isEmpty())
        return matches;

    const QList<NormalizedCandidate> normalized = normalizedCandidates(candidates);

    // Primary descriptors have something to be matched by: a frame or a title that some
    // candidate's title matches.
    QList<const AccessibilityWindowDescriptor*> remaining;
    for (const auto* descriptor : unresolved) {
        const QString title = WindowTitleMatcher::normalized(descriptor->title);
        bool primary = descriptor->frame.has_value();
        if (!primary && !descriptor->title.isEmpty())
            primary = std::any_of(normalized.cbegin(), normalized.cend(), [&title](const NormalizedCandidate& c) {
                return WindowTitleMatcher::matchPenaltyOfNormalized(title, c.title) < WindowTitleMatcher::NoMatchPenalty;
            });
        if (!primary) {
            remaining.append(descriptor);
            continue;
        }
        const NormalizedCandidate* best = bestCandidate(title, descriptor->frame, normalized,
                                                        [&used](const NormalizedCandidate& c) { return used.contains(c.window.id); });
        if (!best)
            continue;
        used.insert(best->window.id);
        matches.insert(descriptor->index, best->window);
    }

    // The rest pair up in order.
    QList<const DiscoveredWindow*> left;
    for (const auto& candidate : candidates)
        if (!used.contains(candidate.id))
            left.append(&candidate);
    for (qsizetype i = 0; i < remaining.size() && i < left.size(); ++i)
        matches.insert(remaining[i]->index, *left[i]);
    return matches;
}

std::optional<DiscoveredWindow> KeymapWindowProvider::bestWindowCandidate(const QString& title,
                                                                          const std::optional<QRectF>& frame,
                                                                          const QList<DiscoveredWindow>& candidates)
{
    const QList<NormalizedCandidate> normalized = normalizedCandidates(candidates);
    const NormalizedCandidate* best = bestCandidate(WindowTitleMatcher::normalized(title), frame, normalized,
                                                    [](const NormalizedCandidate&) { return false; });
    if (!best)
        return std::nullopt;
    return best->window;
}

QList<KeymapWindow> KeymapWindowProvider::makeAccessibilityWindows(
    const ApplicationItem& app, const QList<AccessibilityWindowDescriptor>& descriptors,
    const QHash<int, DiscoveredWindow>& matchedCandidates) const
{
    QList<AccessibilityWindowDescriptor> ordered = descriptors;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.index < b.index; });
    QHash<QString, int> occurrences;
    QList<KeymapWindow> windows;
    windows.reserve(ordered.size());
    for (const auto& descriptor : ordered) {
        const auto identifier = attribute<QString>(QStringLiteral("AXIdentifier"), descriptor.element);
        const QString base = identityBase(identifier, descriptor.document, descriptor.title, descriptor.index);
        int& seen = occurrences[base];
        KeymapWindow window;
        window.id = base + QLatin1Char('#') + QString::number(seen);
        ++seen;
        window.title = accessibilityWindowTitle(descriptor.title, app.name, descriptor.index);
        window.app = app;
        if (const auto it = matchedCandidates.constFind(descriptor.index); it != matchedCandidates.constEnd())
            window.windowID = it->id;
        window.accessibilityElement = descriptor.element;
        windows.append(window);
    }
    return windows;
}

QList<KeymapWindow> KeymapWindowProvider::windowServerFallbacks(const ApplicationItem& app,
                                                                const QList<DiscoveredWindow>& candidates,
                                                                const QSet<quint32>& used,
                                                                bool requiresFallbackPreview) const
{
    QList<KeymapWindow> fallbacks;
    for (const auto& candidate : candidates) {
        if (candidate.isOnscreen || used.contains(candidate.id))
            continue;
        if (!AccessibilityWindowPolicy::isLikelyUserInvokableWindowServerCandidate(app.bundleIdentifier, candidate.title))
            continue;
        if (requiresFallbackPreview && !previewImage(candidate.id, CapturableTestSize))
            continue;
        KeymapWindow window;
        window.id = QStringLiteral("window-server-") + QString::number(candidate.id);
        window.title = candidate.title;
        window.app = app;
        window.windowID = candidate.id;
        fallbacks.append(window);
    }
    return fallbacks;
}

QList<KeymapWindow> KeymapWindowProvider::windows(const RunningApplication& runningApplication,
                                                  const ApplicationItem& app,
                                                  const std::optional<QList<DiscoveredWindow>>& discoveredWindows,
                                                  bool requiresFallbackPreview) const
{
    const AccessibilityElement application = m_platform.accessibility->createApplication(runningApplication.processID);
    if (isHidden(runningApplication))
        return {};
    const auto hidden = attribute<bool>(QStringLiteral("AXHidden"), application);
    // An application that let its first call run out of time would let the next ones do the
    // same; it lists nothing rather than holding the caller once more.
    if (hidden.value_or(false) || hasStoppedAnswering(runningApplication.processID))
        return {};
    const auto elements = attribute<QList<AccessibilityElement>>(QStringLiteral("AXWindows"), application);
    if (!elements)
        return {};

    const QList<DiscoveredWindow> candidates =
        withUniqueNumbers(discoveredWindows ? *discoveredWindows : m_discovery.windows(runningApplication.processID));

    const std::optional<QString> bundleIdentifier = runningApplication.bundleIdentifier.isEmpty()
        ? std::nullopt
        : std::optional<QString>(runningApplication.bundleIdentifier);
    QList<AccessibilityWindowDescriptor> descriptors;
    for (const auto& element : *elements)
        if (auto descriptor = acceptedDescriptor(element, int(descriptors.size()), bundleIdentifier))
            descriptors.append(*descriptor);

    const QHash<int, DiscoveredWindow> matches = matchWindowServerCandidates(descriptors, candidates);
    QList<KeymapWindow> result = makeAccessibilityWindows(app, descriptors, matches);

    QSet<quint32> used;
    for (const auto& matched : matches)
        used.insert(matched.id);
    result.append(windowServerFallbacks(app, candidates, used, requiresFallbackPreview));
    return result;
}

// ---- front window ----

std::optional<quint32> KeymapWindowProvider::frontmostWindowID(
    const ApplicationItem& app, const std::optional<RunningApplication>& runningApplication) const
{
    const std::optional<RunningApplication> running = runningApplication ? runningApplication : this->runningApplication(app);
    if (!running)
        return std::nullopt;
    const AccessibilityElement application = m_platform.accessibility->createApplication(running->processID);
    const auto focused = focusedWindow(application);
    if (focused)
        if (const auto number = copyWindowServerID(*focused))
            return number;

    const QList<DiscoveredWindow> candidates = m_discovery.windows(running->processID);
    if (focused && !candidates.isEmpty()) {
        const QString title = attribute<QString>(QStringLiteral("AXTitle"), *focused).value_or(QString());
        if (const auto best = bestWindowCandidate(title, accessibilityFrame(*focused), candidates))
            return best->id;
    }
    for (const auto& candidate : candidates)
        if (candidate.isOnscreen)
            return candidate.id;
    if (candidates.size() == 1)
        return candidates.first().id;
    return std::nullopt;
}

// ---- capture ----

QImage KeymapWindowProvider::downsamplePreview(const QImage& image, const QSizeF& maximumSize)
{
    if (image.isNull())
        return image;
    const double horizontal = maximumSize.width() / image.width();
    const double vertical = maximumSize.height() / image.height();
    if (horizontal >= 1 && vertical >= 1)
        return image;
    const double scale = std::min(horizontal, vertical);
    // A scale that is not a positive number (a maximum of zero, or not a number) gives the
    // smallest image rather than a size out of range.
    auto side = [scale](int length) {
        const double scaled = std::floor(double(length) * scale);
        return scaled >= 1 ? int(std::min(scaled, double(length))) : 1;
    };
    const QSize size(side(image.width()), side(image.height()));

    QImage shrunk(size, QImage::Format_ARGB32_Premultiplied);
    if (shrunk.isNull())
        return image;
    shrunk.setColorSpace(image.colorSpace().isValid() ? image.colorSpace() : QColorSpace(QColorSpace::SRgb));
    shrunk.fill(Qt::transparent);
    QPainter painter(&shrunk);
    if (!painter.isActive())
        return image;
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), image);
    painter.end();
    return shrunk;
}

std::optional<QImage> KeymapWindowProvider::previewImage(quint32 windowID, const QSizeF& maximumSize) const
{
    const double started = m_clock.uptime();
    auto failed = [this]() -> std::optional<QImage> {
        m_performanceProfile.recordPreviewCaptureFailure();
        return std::nullopt;
    };
    if (!m_platform.permissions->canCaptureScreen())
        return failed();
    const QImage captured = m_platform.windowServer->createImage(
        QRectF(), platform::WindowServer::ListOptionIncludingWindow, windowID,
        platform::WindowServer::ImageBoundsIgnoreFraming | platform::WindowServer::ImageNominalResolution);
    if (captured.isNull())
        return failed();
    const QImage shrunk = downsamplePreview(captured, maximumSize);
    m_performanceProfile.recordPreviewCapture(m_clock.uptime() - started, double(shrunk.width()) * shrunk.height());
    return shrunk;
}

// ---- activation ----

void KeymapWindowProvider::later(std::function<void()> step)
{
    std::weak_ptr<int> alive = m_lifetime;
    m_scheduler.postAfter(RetryDelay, [alive, step = std::move(step)] {
        if (alive.lock())
            step();
    });
}

KeymapWindowProvider::RaiseResult KeymapWindowProvider::raise(const AccessibilityElement& element)
{
    // The three writes only ask; whether they took is read from the focused window afterwards.
    const platform::ProcessID pid = element.processID();
    for (const auto& [attribute, value] : {std::pair{QStringLiteral("AXMinimized"), false},
                                           std::pair{QStringLiteral("AXMain"), true},
                                           std::pair{QStringLiteral("AXFocused"), true}}) {
        setAttribute(element, attribute, value);
        if (hasStoppedAnswering(pid))
            return RaiseResult::NotAnswered;
    }
    const AccessibilityError raised = performAction(element, QStringLiteral("AXRaise"));
    if (hasStoppedAnswering(pid))
        return RaiseResult::NotAnswered;
    return raised == AccessibilityError::Success ? RaiseResult::Raised : RaiseResult::Failed;
}

void KeymapWindowProvider::activate(const KeymapWindow& window, const RunningApplication& runningApplication,
                                    bool centerPointer)
{
    if (isTerminated(runningApplication))
        return;
    m_applicationActivation.activate(runningApplication);
    if (isTerminated(runningApplication))
        return;

    Activation next{window, runningApplication, centerPointer, ActivationAttempts, true, false};
    std::optional<AccessibilityElement> element = window.accessibilityElement;
    if (!element)
        element = refreshedAccessibilityElement(window, runningApplication);
    if (!element) {
        if (hasStoppedAnswering(runningApplication.processID))
            return;
        next.didPressWindowMenuItem = activateUsingWindowMenu(window, runningApplication);
        retryWindowActivationIfNeeded(next);
        return;
    }

    const RaiseResult raised = raise(*element);
    if (raised == RaiseResult::NotAnswered)
        return;
    const bool reached = activationReachedSelectedWindow(window, *element, runningApplication);
    next.didPressWindowMenuItem =
        raised == RaiseResult::Failed && !reached && activateUsingWindowMenu(window, runningApplication);
    if (reached) {
        if (centerPointer)
            centerPointerWhenReady(*element, window.windowID, runningApplication, PointerCentringAttempts);
        return;
    }
    retryWindowActivationIfNeeded(next);
}

void KeymapWindowProvider::retryWindowActivationIfNeeded(const Activation& activation)
{
    later([this, activation] {
        if (isTerminated(activation.application))
            return;
        m_applicationActivation.activate(activation.application);
        Activation attempt = activation;
        --attempt.remainingAttempts;
        activateWindowWhenReady(attempt);
    });
}

void KeymapWindowProvider::activateWindowWhenReady(const Activation& activation)
{
    const RunningApplication& application = activation.application;
    if (isTerminated(application))
        return;

    std::optional<AccessibilityElement> element;
    if (activation.prefersRefreshedElement) {
        element = refreshedAccessibilityElement(activation.window, application);
        if (!element)
            element = activation.window.accessibilityElement;
    } else {
        element = activation.window.accessibilityElement;
        if (!element)
            element = refreshedAccessibilityElement(activation.window, application);
    }

    Activation next = activation;
    next.prefersRefreshedElement = true;
    if (!element) {
        if (hasStoppedAnswering(application.processID))
            return;
        next.didPressWindowMenuItem =
            activation.didPressWindowMenuItem || activateUsingWindowMenu(activation.window, application);
        if (activation.remainingAttempts < 2)
            return;
        retryWindowActivationIfNeeded(next);
        return;
    }

    const RaiseResult raised = raise(*element);
    if (raised == RaiseResult::NotAnswered)
        return;
    const bool reached = activationReachedSelectedWindow(activation.window, *element, application);
    if (activation.didPressWindowMenuItem)
        next.didPressWindowMenuItem = true;
    else if (raised == RaiseResult::Raised || reached)
        next.didPressWindowMenuItem = false;
    else
        next.didPressWindowMenuItem = activateUsingWindowMenu(activation.window, application);

    if (reached && activation.centerPointer)
        centerPointerWhenReady(*element, activation.window.windowID, application, PointerCentringAttempts);
    if (activation.remainingAttempts < 2 || reached)
        return;
    retryWindowActivationIfNeeded(next);
}

std::optional<AccessibilityElement> KeymapWindowProvider::refreshedAccessibilityElement(
    const KeymapWindow& window, const RunningApplication& application) const
{
    if (!window.windowID)
        return std::nullopt;
    for (const auto& listed : windows(application, window.app, std::nullopt, false))
        if (listed.windowID == window.windowID)
            return listed.accessibilityElement;
    return std::nullopt;
}

bool KeymapWindowProvider::activationReachedSelectedWindow(const KeymapWindow& window,
                                                           const AccessibilityElement& element,
                                                           const RunningApplication& application) const
{
    if (!isActive(application))
        return false;
    const AccessibilityElement app = m_platform.accessibility->createApplication(application.processID);
    if (const auto focused = focusedWindow(app)) {
        if (window.windowID)
            if (const auto number = copyWindowServerID(*focused))
                return *number == *window.windowID;
        return *focused == element;
    }
    return !window.windowID && attribute<bool>(QStringLiteral("AXFocused"), element).value_or(false);
}

QList<KeymapWindowProvider::MenuItem> KeymapWindowProvider::visitMenuElement(const AccessibilityElement& element,
                                                                             int depth) const
{
    QList<MenuItem> found;
    const auto role = attribute<QString>(QStringLiteral("AXRole"), element);
    if (role == QLatin1String("AXMenuItem")
        && attribute<bool>(QStringLiteral("AXEnabled"), element).value_or(true)) {
        WindowMenuItemDescriptor descriptor;
        descriptor.title = attribute<QString>(QStringLiteral("AXTitle"), element).value_or(QString());
        descriptor.identifier = attribute<QString>(QStringLiteral("AXIdentifier"), element);
        found.append({element, descriptor});
    }
    found.append(menuItems(element, depth + 1));
    return found;
}

QList<KeymapWindowProvider::MenuItem> KeymapWindowProvider::menuItems(const AccessibilityElement& element,
                                                                      int depth) const
{
    if (depth > MenuWalkDepthLimit)
        return {};
    QList<MenuItem> found;
    const auto children = attribute<QList<AccessibilityElement>>(QStringLiteral("AXChildren"), element);
    for (const auto& child : children.value_or(QList<AccessibilityElement>()))
        found.append(visitMenuElement(child, depth));
    return found;
}

bool KeymapWindowProvider::activateUsingWindowMenu(const KeymapWindow& window, const RunningApplication& application)
{
    // Menus act on the application in front; pressing an item of another would do nothing
    // visible, or the wrong thing.
    if (window.title.isEmpty() || !isActive(application))
        return false;
    const AccessibilityElement app = m_platform.accessibility->createApplication(application.processID);
    const auto menuBar = attribute<AccessibilityElement>(QStringLiteral("AXMenuBar"), app);
    if (!menuBar)
        return false;
    const auto menus = attribute<QList<AccessibilityElement>>(QStringLiteral("AXChildren"), *menuBar);
    if (!menus)
        return false;

    QList<QList<MenuItem>> groups;
    QList<QList<WindowMenuItemDescriptor>> descriptors;
    for (const auto& menu : *menus) {
        QList<MenuItem> group;
        const auto children = attribute<QList<AccessibilityElement>>(QStringLiteral("AXChildren"), menu);
        for (const auto& child : children.value_or(QList<AccessibilityElement>()))
            group.append(visitMenuElement(child, 0));
        QList<WindowMenuItemDescriptor> groupDescriptors;
        groupDescriptors.reserve(group.size());
        for (const auto& item : group)
            groupDescriptors.append(item.second);
        groups.append(group);
        descriptors.append(groupDescriptors);
    }

    std::optional<QString> currentTitle;
    if (const auto focused = focusedWindow(app))
        currentTitle = attribute<QString>(QStringLiteral("AXTitle"), *focused);

    const auto chosen = WindowMenuActivationPolicy::selection(window.title, currentTitle, descriptors);
    if (!chosen || chosen->groupIndex < 0 || chosen->groupIndex >= groups.size() || chosen->itemIndex < 0
        || chosen->itemIndex >= groups[chosen->groupIndex].size())
        return false;
    return performAction(groups[chosen->groupIndex][chosen->itemIndex].first, QStringLiteral("AXPress"))
        == AccessibilityError::Success;
}

// ---- pointer centring ----

void KeymapWindowProvider::centerPointerOnFrontmostWindow(const RunningApplication& application, int remainingAttempts)
{
    later([this, application, remainingAttempts] {
        const AccessibilityElement app = m_platform.accessibility->createApplication(application.processID);
        const auto focused = focusedWindow(app);
        if (!focused) {
            if (hasStoppedAnswering(application.processID))
                return;
            if (remainingAttempts >= 2 && !isTerminated(application))
                centerPointerOnFrontmostWindow(application, remainingAttempts - 1);
            return;
        }
        centerPointerWhenReady(*focused, std::nullopt, application, remainingAttempts);
    });
}

void KeymapWindowProvider::centerPointerWhenReady(const AccessibilityElement& window, std::optional<quint32> windowID,
                                                  const RunningApplication& application, int remainingAttempts)
{
    later([this, window, windowID, application, remainingAttempts] {
        const AccessibilityElement app = m_platform.accessibility->createApplication(application.processID);
        const AccessibilityElement measured = focusedWindow(app).value_or(window);
        if (const auto frame = visibleFrame(measured, windowID, application)) {
            movePointer(*frame);
            return;
        }
        if (hasStoppedAnswering(application.processID))
            return;
        if (remainingAttempts >= 2 && !isTerminated(application))
            centerPointerWhenReady(window, windowID, application, remainingAttempts - 1);
    });
}

void KeymapWindowProvider::movePointer(const QRectF& frame)
{
    const QPointF point = WindowPointerMover::destination(frame, WindowPointerMover::activeDisplayBounds(*m_platform.displays));
    m_platform.pointer->warp(point);
    m_platform.pointer->postMouseMoved(point);
}

std::optional<QRectF> KeymapWindowProvider::visibleFrame(const AccessibilityElement& window,
                                                         std::optional<quint32> windowID,
                                                         const RunningApplication& application) const
{
    if (!isActive(application))
        return std::nullopt;
    if (attribute<bool>(QStringLiteral("AXMinimized"), window).value_or(false))
        return std::nullopt;
    const std::optional<QRectF> axFrame = accessibilityFrame(window);
    const QList<DiscoveredWindow> listed = m_discovery.windows(application.processID);
    auto numbered = [&listed](quint32 number) -> std::optional<DiscoveredWindow> {
        for (const auto& w : listed)
            if (w.id == number)
                return w;
        return std::nullopt;
    };
    auto title = [this, &window] { return attribute<QString>(QStringLiteral("AXTitle"), window).value_or(QString()); };
    auto whenOnscreen = [&axFrame](const DiscoveredWindow& entry) -> std::optional<QRectF> {
        if (!entry.isOnscreen)
            return std::nullopt;
        return axFrame ? axFrame : std::optional<QRectF>(entry.frame);
    };

    std::optional<DiscoveredWindow> entry;
    if (!windowID) {
        if (const auto own = copyWindowServerID(window)) {
            entry = numbered(*own);
        } else {
            QList<DiscoveredWindow> onscreen;
            for (const auto& w : listed)
                if (w.isOnscreen)
                    onscreen.append(w);
            entry = bestWindowCandidate(title(), axFrame, onscreen);
        }
    } else {
        entry = numbered(*windowID);
        std::optional<quint32> own = copyWindowServerID(window);
        if (!own)
            if (const auto best = bestWindowCandidate(title(), axFrame, listed))
                own = best->id;
        // Another window is in front (or this one cannot be told apart): not yet.
        if (!own || *own != *windowID)
            return std::nullopt;
    }
    if (entry)
        return whenOnscreen(*entry);

    // Known to Accessibility alone: its own frame, when that shows on a display.
    if (axFrame && WindowPointerMover::intersectsActiveDisplay(*axFrame, *m_platform.displays))
        return axFrame;
    return std::nullopt;
}

} // namespace quillora
