#pragma once

#include <QWidget>

namespace quillora {

/// The permission guide's window: frameless, translucent, floating above other windows and
/// never activated, so that the user's focus stays in the settings application it sits beside.
/// It keeps exactly the geometry it is given (its controller places it, also off any screen).
class PermissionGuidePanel : public QWidget {
    Q_OBJECT
public:
    explicit PermissionGuidePanel(QWidget* content = nullptr);

    QWidget* content() const { return m_content; }

private:
    QWidget* m_content;
};

} // namespace quillora
