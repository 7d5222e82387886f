/*
 * Simulated privacy permissions that report whether accessibility, input monitoring and screen
 * recording are granted; each starts granted, and scenarios flip them one at a time or together.
 */
#pragma once

#include "platform/Permissions.h"

#include <atomic>

namespace quillora::sim {

/// Privacy permissions of the simulated desktop; all granted unless a scenario says otherwise.
class SimPermissions final : public platform::Permissions {
public:
    bool isAccessibilityTrusted() const override { return m_accessibility; }
    bool canListenToEvents() const override { return m_inputMonitoring; }
    bool canCaptureScreen() const override { return m_screenRecording; }

    void setAccessibility(bool granted) { m_accessibility = granted; }
    void setInputMonitoring(bool granted) { m_inputMonitoring = granted; }
    void setScreenRecording(bool granted) { m_screenRecording = granted; }
    // Three separate atomic stores, so a reader on another thread can briefly see a mix of old and
    // new values.
    void setAll(bool granted) { m_accessibility = m_inputMonitoring = m_screenRecording = granted; }

private:
    // Atomic so scenario threads can change a permission while the program reads it.
    std::atomic<bool> m_accessibility{true};
    std::atomic<bool> m_inputMonitoring{true};
    std::atomic<bool> m_screenRecording{true};
};

} // namespace quillora::sim
