/*
 * Runs the preview sweep as a chain of short steps on the scripting queue. start posts a progress
 * report and runNext, and runNext fingerprints a window the first time it meets it, selects the
 * target's tab, then skips the target or hands it to waitForPaint. waitForPaint polls loading for
 * Chromium browsers, waits a settle delay and calls capture. capture compares the new fingerprint
 * with the window's last one to tell whether the browser has painted, retries once, then posts the
 * image and advances. Every step checks m_isStopped, so a step that runs after the end or a cancel
 * does nothing.
 */
#include "tabs/BrowserTabPreviewSweep.h"

#include "base/PixelMemory.h"
#include "base/WorkQueue.h"
#include "tabs/BrowserTabScripting.h"
#include "windows/KeymapWindowProvider.h"

#include <QPainter>
#include <QtGlobal>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace quillora {

namespace {

// True only for 1 through the qint32 maximum; for 0 or anything larger, waitForPaint skips the
// loading poll and goes straight to the settle delay.
bool isAddressableIndex(qint64 index)
{
    return index >= 1 && index <= std::numeric_limits<qint32>::max();
}

} // namespace

std::shared_ptr<BrowserTabPreviewSweep>
BrowserTabPreviewSweep::create(const BrowserTabScripting& scripting, const KeymapWindowProvider& windows,
                               QList<Target> targets, const QSizeF& previewSize, CaptureHandler onCapture,
                               ProgressHandler onProgress, FinishHandler onFinish)
{
    // Built with new because the constructor is private; queueStep's shared_from_this needs the
    // sweep to be owned by a shared_ptr.
    return std::shared_ptr<BrowserTabPreviewSweep>(
        new BrowserTabPreviewSweep(scripting, windows, std::move(targets), previewSize, std::move(onCapture),
                                   std::move(onProgress), std::move(onFinish)));
}

BrowserTabPreviewSweep::BrowserTabPreviewSweep(const BrowserTabScripting& scripting,
                                               const KeymapWindowProvider& windows, QList<Target> targets,
                                               const QSizeF& previewSize, CaptureHandler onCapture,
                                               ProgressHandler onProgress, FinishHandler onFinish)
    : m_scripting(scripting),
      m_windows(windows),
      m_queue(scripting.queue()),
      m_targets(std::move(targets)),
      m_previewSize(previewSize),
      m_onCapture(std::move(onCapture)),
      m_onProgress(std::move(onProgress)),
      m_onFinish(std::move(onFinish))
{ }

QString BrowserTabPreviewSweep::windowKey(const BrowserTab& tab)
{
    return tab.bundleIdentifier + QLatin1Char('|') + tab.windowID;
}

void BrowserTabPreviewSweep::start()
{
    // The first report, posted before any target runs, reads 0 of the total.
    queueStep(0, [](BrowserTabPreviewSweep& sweep) {
        sweep.reportProgress();
        sweep.runNext();
    });
}

void BrowserTabPreviewSweep::cancel(const std::optional<QString>& keepingWindowKey, std::function<void()> completion)
{
    queueStep(0, [keepingWindowKey, completion = std::move(completion)](BrowserTabPreviewSweep& sweep) {
        // The flag makes a second cancel, or a cancel after the sweep finished, skip restoreTabs,
        // which has nothing left to restore anyway.
        if (!sweep.m_isStopped) {
            sweep.m_isStopped = true;
            sweep.restoreTabs(keepingWindowKey);
        }
        if (completion)
            sweep.toMain(completion);
    });
}

void BrowserTabPreviewSweep::queueStep(double seconds, std::function<void(BrowserTabPreviewSweep&)> step)
{
    // The step holds its own shared_ptr, which keeps the sweep alive until it has run.
    auto work = [self = shared_from_this(), step = std::move(step)] { step(*self); };
    if (seconds > 0)
        m_queue.asyncAfter(seconds, std::move(work));
    else
        m_queue.async(std::move(work));
}

void BrowserTabPreviewSweep::toMain(std::function<void()> work) const
{
    m_queue.scheduler().post(std::move(work));
}

void BrowserTabPreviewSweep::runNext()
{
    if (m_isStopped)
        return;
    // All targets are used up: every touched window is restored, with no exception, and onFinish
    // is posted.
    if (m_nextIndex >= m_targets.size()) {
        m_isStopped = true;
        restoreTabs(std::nullopt);
        toMain(m_onFinish);
        return;
    }
    // The index moves on before the selection, so the next report counts this target whether it
    // was captured or skipped; with 3 targets, the first advance reports 1 of 3.
    const Target target = m_targets[m_nextIndex++];
    const QString key = windowKey(target.tab);
    // The picture of whatever the window showed before the sweep changed it: a capture that still
    // looks like it was taken before the browser painted the selected tab.
    if (!m_lastFingerprint.contains(key)) {
        // Taken before the selection changes the window, so that the first capture has something
        // to compare with; when this capture fails, capture accepts its first image without
        // comparing.
        if (const auto baseline = captureWindow(target))
            m_lastFingerprint.insert(key, fingerprint(*baseline));
    }
    // A failed selection skips the target without marking its window as touched.
    if (!select(target, target.tab.tabIndex)) {
        advance();
        return;
    }
    // Only the first target seen in a window is kept, because restoreTabs selects its
    // originalTabIndex.
    if (!m_touchedWindows.contains(key))
        m_touchedWindows.insert(key, target);
    // A hibernated tab that the selection woke would show a half-loaded page for seconds.
    if (target.browser.family == BrowserScriptingFamily::chromium && isLoading(target) == true
        && !target.tab.wasLoading) {
        // An unknown state (nullopt) counts as not loading, and a tab that was already loading
        // before the sweep is still waited for.
        advance();
        return;
    }
    waitForPaint(target, 0);
}

void BrowserTabPreviewSweep::reportProgress()
{
    const Progress progress{int(m_nextIndex), int(m_targets.size())};
    toMain([onProgress = m_onProgress, progress] {
        if (onProgress)
            onProgress(progress);
    });
}

void BrowserTabPreviewSweep::advance()
{
    reportProgress();
    queueStep(0, [](BrowserTabPreviewSweep& sweep) { sweep.runNext(); });
}

void BrowserTabPreviewSweep::waitForPaint(const Target& target, double waited)
{
    // Each poll runs one interval after the last, so the first loading check comes 0.15 s after
    // the selection.
    queueStep(m_loadingPollInterval, [target, waited](BrowserTabPreviewSweep& sweep) {
        if (sweep.m_isStopped)
            return;
        const bool chromium = target.browser.family == BrowserScriptingFamily::chromium;
        // The waits add up in steps of 0.15 s, which do not sum exactly to 1.5 s.
        if (waited < sweep.m_maximumLoadingWait - 1e-9 && chromium && isAddressableIndex(target.tab.tabIndex)
            && sweep.isLoading(target) == true) {
            sweep.waitForPaint(target, waited + sweep.m_loadingPollInterval);
            return;
        }
        // Reached when loading has ended, the wait has run out or the tab was never polled.
        sweep.queueStep(chromium ? chromiumSettleDelay : safariSettleDelay,
                        [target](BrowserTabPreviewSweep& s) { s.capture(target, false); });
    });
}

void BrowserTabPreviewSweep::capture(const Target& target, bool isRetry)
{
    if (m_isStopped)
        return;
    const auto image = captureWindow(target);
    // A failed capture skips the target at once, with no retry, and leaves the window's
    // fingerprint as it was.
    if (!image) {
        advance();
        return;
    }
    const QString key = windowKey(target.tab);
    const Fingerprint print = fingerprint(*image);
    if (const auto last = m_lastFingerprint.constFind(key);
        last != m_lastFingerprint.cend() && isSimilar(print, *last)) {
        // Still the window's previous picture: the browser has not painted the tab yet.
        if (isRetry)
            advance();
        else
            queueStep(retryDelay, [target](BrowserTabPreviewSweep& sweep) { sweep.capture(target, true); });
        return;
    }
    // Becomes the comparison for the next target in the same window, so a tab that looks like the
    // one captured before it there counts as not yet painted.
    m_lastFingerprint.insert(key, print);
    toMain([onCapture = m_onCapture, tab = target.tab, picture = *image] {
        if (onCapture)
            onCapture(tab, picture);
    });
    advance();
}

void BrowserTabPreviewSweep::restoreTabs(const std::optional<QString>& except)
{
    // Failed selections are ignored; clearing the map afterwards makes a second call do nothing.
    for (auto it = m_touchedWindows.cbegin(); it != m_touchedWindows.cend(); ++it) {
        if (except && it.key() == *except)
            continue;
        select(it.value(), it.value().originalTabIndex);
    }
    m_touchedWindows.clear();
}

bool BrowserTabPreviewSweep::select(const Target& target, qint64 tabIndex) const
{
    // Selections and m_touchedWindows are only touched on the scripting queue.
    if (!m_queue.isCurrent())
        qFatal("BrowserTabPreviewSweep: a tab was selected off the scripting queue");
    const auto result = m_scripting.perform(target.browser, target.processID, [&](const BrowserTabAppleEvents& events) {
        BrowserTabScripting::selectTab(events, target.browser.family, target.tab.windowID, tabIndex);
        return true;
    });
    // The closure always returns true, so success only means that perform produced a value.
    return result.hasValue();
}

std::optional<bool> BrowserTabPreviewSweep::isLoading(const Target& target) const
{
    return m_scripting.isLoading(target.tab.tabIndex, target.tab.windowID, target.browser, target.processID);
}

std::optional<QImage> BrowserTabPreviewSweep::captureWindow(const Target& target) const
{
    return m_windows.previewImage(target.captureWindowID, m_previewSize);
}

BrowserTabPreviewSweep::Fingerprint BrowserTabPreviewSweep::fingerprint(const QImage& image)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return {};
    // Worked example: a capture 100 pixels tall gives top 22 and height 78, so rows 22 to 99 are
    // kept.
    const int top = int(std::floor(image.height() * fingerprintTopCut));
    const int height = std::max(1, image.height() - top);
    const QRect cropped(0, std::min(top, image.height() - 1), image.width(), height);
    // Flattened onto black first, the way an opaque grey bitmap takes a picture with holes.
    QImage opaque = PixelMemory::image(cropped.size(), QImage::Format_RGB32);
    if (opaque.isNull())
        return {};
    // Drawing into RGB32 drops alpha, so transparent pixels end up black whatever colour bits they
    // carry.
    opaque.fill(Qt::black);
    {
        QPainter painter(&opaque);
        painter.drawImage(QPoint(0, 0), image, cropped);
    }
    // Shrunk to exactly 16 × 12 regardless of aspect ratio, giving 192 grey bytes.
    const QImage grey =
        opaque.scaled(fingerprintWidth, fingerprintHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_Grayscale8);
    if (grey.isNull() || grey.width() != fingerprintWidth || grey.height() != fingerprintHeight)
        return {};
    Fingerprint print;
    print.reserve(fingerprintWidth * fingerprintHeight);
    // Only the first 16 bytes of each scan line are taken, leaving out any padding at the end of
    // the line.
    for (int y = 0; y < fingerprintHeight; ++y)
        print.append(reinterpret_cast<const char*>(grey.constScanLine(y)), fingerprintWidth);
    return print;
}

bool BrowserTabPreviewSweep::isSimilar(const Fingerprint& a, const Fingerprint& b)
{
    if (a.isEmpty() || a.size() != b.size())
        return false;
    qint64 sum = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        sum += std::abs(int(quint8(a[i])) - int(quint8(b[i])));
    // Worked example: with 192 bytes, a total difference of 287 gives a mean of about 1.49, which
    // is similar; 288 gives 1.5, which is not.
    return double(sum) / double(a.size()) < similarityThreshold;
}

} // namespace quillora
