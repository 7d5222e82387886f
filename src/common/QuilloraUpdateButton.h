#pragma once

#include <QAbstractButton>
#include <QMargins>

namespace quillora {

class UpdateController;

/// The small "Update" button shown while a downloaded update waits: it installs the update at
/// once and relaunches ("Installing…", disabled, while that runs). Hidden while nothing waits.
class QuilloraUpdateButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit QuilloraUpdateButton(UpdateController& controller, QWidget* parent = nullptr);

    /// "Installing…" while the install runs, else "Update", in the interface language.
    QString label() const;
    /// The tooltip: "Install Quillora <version> and relaunch", or a generic text while the
    /// version is unknown.
    QString helpText() const;

    /// 11 points, semibold.
    QFont labelFont() const;
    /// Space around the label: 8 left and right, 4 top and bottom.
    static QMargins labelInsets() { return QMargins(8, 4, 8, 4); }
    static constexpr qreal cornerRadius = 5;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    UpdateController& m_controller;
};

} // namespace quillora
