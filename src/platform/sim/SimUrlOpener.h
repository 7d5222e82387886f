#pragma once

#include "platform/UrlOpener.h"

#include <QStringList>

#include <functional>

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
    /// Runs for every URL that opened (the desktop hands it to the application it belongs to).
    void setOpenHandler(std::function<void(const QUrl&)> handler) { m_handler = std::move(handler); }

private:
    SimRecorder& m_recorder;
    QStringList m_refused;
    std::function<void(const QUrl&)> m_handler;
};

} // namespace quillora::sim
