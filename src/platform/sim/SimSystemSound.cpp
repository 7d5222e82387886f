/*
 * Simulates the alert sound by recording a "beep" line.
 */
#include "platform/sim/SimSystemSound.h"

#include "platform/sim/SimRecorder.h"

namespace quillora::sim {

void SimSystemSound::beep()
{
    m_recorder.record(QStringLiteral("beep"));
}

} // namespace quillora::sim
