#pragma once

#include "keymap/KeymapHeldPreview.h"

#include <QObject>

#include <optional>

namespace quillora {

/// The held-key preview now shown, if any; the Keymap model owns it and the preview layer draws
/// it. Main thread only.
class KeymapPreviewState : public QObject {
    Q_OBJECT
public:
    explicit KeymapPreviewState(QObject* parent = nullptr)
        : QObject(parent)
    { }

    const std::optional<KeymapHeldPreview>& preview() const { return m_preview; }

    /// Publishes `preview`, also when it is the one shown already: every refresh of a held key
    /// redraws the card. Only clearing an empty state publishes nothing.
    void setPreview(std::optional<KeymapHeldPreview> preview);

Q_SIGNALS:
    /// `preview` holds the new value.
    void previewChanged();

private:
    std::optional<KeymapHeldPreview> m_preview;
};

} // namespace quillora
