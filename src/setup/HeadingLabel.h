#pragma once

#include <QLabel>

namespace quillora {

/// A label that assistive technology announces as a heading (a page's or a section's title),
/// named by its accessible name or, without one, its text. Main thread.
class HeadingLabel : public QLabel {
    Q_OBJECT
public:
    explicit HeadingLabel(QWidget* parent = nullptr);
};

} // namespace quillora
