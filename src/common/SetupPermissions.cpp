/*
 * Builds System Settings links and opens them through the injected URL opener. It also holds both
 * sides of the Screen Recording probe: the child-side mode that prints whether the screen can be
 * captured, and the parent-side reading of that child's result.
 */
#include "common/SetupPermissions.h"

#include "platform/UrlOpener.h"

#include <QStringDecoder>
#include <QUrl>

namespace quillora {

namespace {

// Both forms are needed: older systems know only the first, newer ones redirect or need the second.
const QString kPrivacyPanePrefixes[] = {
    QStringLiteral("x-apple.systempreferences:com.apple.preference.security?"),
    QStringLiteral("x-apple.systempreferences:com.apple.Settings.PrivacySecurity.extension?"),
};

const QString kTrackpadPane = QStringLiteral("x-apple.systempreferences:com.apple.Trackpad-Settings.extension");

} // namespace

QString SetupPermissions::probeFlag()
{
    return QStringLiteral("--check-screen-recording");
}

void SetupPermissions::openPrivacyPane(const QString& anchor) const
{
    // StrictMode turns a malformed anchor into an invalid URL, so that form is skipped instead of
    // opened.
    const QUrl first(kPrivacyPanePrefixes[0] + anchor, QUrl::StrictMode);
    if (first.isValid() && m_urlOpener.open(first))
        return;
    const QUrl second(kPrivacyPanePrefixes[1] + anchor, QUrl::StrictMode);
    if (second.isValid())
        m_urlOpener.open(second);
}

void SetupPermissions::openTrackpadSettings() const
{
    const QUrl url(kTrackpadPane, QUrl::StrictMode);
    if (url.isValid())
        m_urlOpener.open(url);
}

std::optional<int> SetupPermissions::exitAfterProbeIfRequested(const QStringList& arguments,
                                                               const std::function<bool()>& canCaptureScreen,
                                                               std::FILE* out)
{
    if (!arguments.contains(probeFlag()))
        return std::nullopt;
    // The canCaptureScreen check runs only on this path, never when the flag is absent.
    std::fputs(canCaptureScreen() ? "granted\n" : "denied\n", out);
    // Flushed so the answer is out before the caller ends the process with the returned status.
    std::fflush(out);
    return 0;
}

bool SetupPermissions::isGrantedProbeAnswer(const platform::ProcessRunResult& result)
{
    // Any outcome other than a normal exit, or a nonzero status, counts as denied whatever was
    // printed.
    if (result.outcome != platform::ProcessRunResult::Outcome::Exited || result.exitStatus != 0)
        return false;
    // The whole output is decoded at once; malformed UTF-8 sets the error flag and counts as
    // denied.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(result.standardOutput);
    if (decoder.hasError())
        return false;
    // Example: "granted\n" trims to "granted" and is accepted; "granted yes" or "Granted" is not.
    return text.trimmed() == QLatin1String("granted");
}

} // namespace quillora
