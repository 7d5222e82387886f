#pragma once

#include "platform/UrlOpener.h"

namespace quillora::sim {

class SimRecorder;

/// Records every URL the program opens ("open-url <url>") and answers with a settable result.
class SimUrlOpener final : public platform::UrlOpener {
public:
    explicit SimUrlOpener(SimRecorder& recorder)
        : m_recorder(recorder)
    { }
    bool open(const QUrl& url) override;

    /// URLs that start with one of these fail to open.
    void setRefusedPrefixes(const QStringList& prefixes) { m_refused = prefixes; }

private:
    SimRecorder& m_recorder;
    QStringList m_refused;
};

} // namespace quillora::sim
