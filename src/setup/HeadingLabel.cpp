/*
 * Gives HeadingLabel an accessibility interface with the heading role. A factory is registered
 * with Qt's accessibility system once per process, on the first construction.
 */
#include "setup/HeadingLabel.h"

#include <QAccessibleWidget>

#include <mutex>

namespace quillora {

namespace {

class HeadingAccessible final : public QAccessibleWidget {
public:
    explicit HeadingAccessible(QLabel* label)
        : QAccessibleWidget(label, QAccessible::Heading)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        const auto* label = static_cast<const QLabel*>(widget());
        // Uses the visible text as the name when no accessible name is set; every other text comes
        // from the base class.
        if (kind == QAccessible::Name && label->accessibleName().isEmpty())
            return label->text();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* headingFactory(const QString& className, QObject* object)
{
    // Returns null for any other class, so Qt builds the interface through its other factories.
    if (className == QLatin1String(HeadingLabel::staticMetaObject.className()) && object && object->isWidgetType())
        return new HeadingAccessible(static_cast<QLabel*>(object));
    return nullptr;
}

} // namespace

HeadingLabel::HeadingLabel(QWidget* parent)
    : QLabel(parent)
{
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(headingFactory); });
}

} // namespace quillora
