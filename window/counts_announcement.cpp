#include "window/counts_announcement.h"

#include <QAccessible>
#include <QString>
#include <QWidget>

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
#include <QAccessibleObject>
#include <QPointer>
#endif

namespace {

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)

// The notification carries the last message as its name. It is no widget: it takes no room on
// the screen and no place among the window's children, and it lives as long as the window.
class CountsNotification : public QAccessibleObject
{
public:
    explicit CountsNotification(QObject *holder)
        : QAccessibleObject(holder)
    {
    }

    void setMessage(const QString &message) { m_message = message; }

    [[nodiscard]] QAccessibleInterface *parent() const override
    {
        return QAccessible::queryAccessibleInterface(object()->parent());
    }
    [[nodiscard]] QAccessibleInterface *child(int /*index*/) const override { return nullptr; }
    [[nodiscard]] int childCount() const override { return 0; }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface * /*child*/) const override
    {
        return -1;
    }
    [[nodiscard]] QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? m_message : QString();
    }
    [[nodiscard]] QAccessible::Role role() const override { return QAccessible::Notification; }
    [[nodiscard]] QAccessible::State state() const override { return {}; }

private:
    QString m_message;
};

CountsNotification *notificationOf(QWidget &window)
{
    static const QString holderName = QStringLiteral("countsNotification");
    auto *holder = window.findChild<QObject *>(holderName, Qt::FindDirectChildrenOnly);
    if (holder == nullptr) {
        holder = new QObject(&window);
        holder->setObjectName(holderName);
        // The cache owns the interface and deletes it with its object.
        QAccessible::registerAccessibleInterface(new CountsNotification(holder));
    }
    return static_cast<CountsNotification *>(QAccessible::queryAccessibleInterface(holder));
}

#endif

} // namespace

void announceCounts(QWidget &window, const QString &onesCaption, const QString &zerosCaption)
{
    const QString message = onesCaption + QStringLiteral(", ") + zerosCaption;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent event(&window, message);
    event.setPoliteness(QAccessible::AnnouncementPoliteness::Polite);
    QAccessible::updateAccessibility(&event);
#else
    CountsNotification *notification = notificationOf(window);
    notification->setMessage(message);
    QAccessibleEvent event(notification, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&event);
#endif
}
