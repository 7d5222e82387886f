/*
 * Stores the held-key preview and signals each set, except clearing an already empty one.
 */
#include "keymap/KeymapPreviewState.h"

namespace quillora {

void KeymapPreviewState::setPreview(std::optional<KeymapHeldPreview> preview)
{
    if (!preview && !m_preview)
        return;
    m_preview = std::move(preview);
    Q_EMIT previewChanged();
}

} // namespace quillora
