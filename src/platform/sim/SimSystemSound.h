#pragma once

#include "platform/SystemSound.h"

namespace quillora::sim {

class SimRecorder;

/// Records every alert sound ("beep").
class SimSystemSound final : public platform::SystemSound {
public:
    explicit SimSystemSound(SimRecorder& recorder)
        : m_recorder(recorder)
    { }
    void beep() override;

private:
    SimRecorder& m_recorder;
};

} // namespace quillora::sim
