#pragma once
// Accessibility as an assistive tool meets it: switched on, with the events the views send
// recorded, and the tree of a view read back as text.
//
// Qt switches accessibility on when a tool connects to the platform's bridge, and views send
// their events only then. The offscreen platform has no bridge, so the test turns the switch of
// the platform's default accessibility itself, as Qt's own tests do. That switch is not public:
// the three names below are Qt's own, declared here as far as they are called.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QList>
#include <QString>
#include <QStringList>

class QPlatformAccessibility {
public:
    void setActive(bool active);
};
class QPlatformIntegration {
public:
    // Not overridden by the offscreen platform: the platform's default, one per process.
    QPlatformAccessibility* accessibility() const;
};
class QGuiApplicationPrivate {
public:
    static QPlatformIntegration* platform_integration;
};

namespace a11y {

// Switches accessibility on for the process; true when Qt now says it is on.
inline bool SwitchOn() {
    if (!QGuiApplicationPrivate::platform_integration)
        return false;
    QGuiApplicationPrivate::platform_integration->accessibility()->setActive(true);
    return QAccessible::isActive();
}

// One event as text: "Focus 3", "SelectionAdd 0", "RowsInserted 1-2", "ModelReset".
inline QString Describe(QAccessibleEvent* event) {
    QString kind;
    switch (event->type()) {
        case QAccessible::Focus:
            kind = QStringLiteral("Focus");
            break;
        case QAccessible::Selection:
            kind = QStringLiteral("Selection");
            break;
        case QAccessible::SelectionAdd:
            kind = QStringLiteral("SelectionAdd");
            break;
        case QAccessible::SelectionRemove:
            kind = QStringLiteral("SelectionRemove");
            break;
        case QAccessible::SelectionWithin:
            kind = QStringLiteral("SelectionWithin");
            break;
        case QAccessible::TableModelChanged: {
            const auto* change = static_cast<QAccessibleTableModelChangeEvent*>(event);
            switch (change->modelChangeType()) {
                case QAccessibleTableModelChangeEvent::RowsInserted:
                    return QStringLiteral("RowsInserted %1-%2")
                        .arg(change->firstRow())
                        .arg(change->lastRow());
                case QAccessibleTableModelChangeEvent::RowsRemoved:
                    return QStringLiteral("RowsRemoved %1-%2")
                        .arg(change->firstRow())
                        .arg(change->lastRow());
                case QAccessibleTableModelChangeEvent::ModelReset:
                    return QStringLiteral("ModelReset");
                case QAccessibleTableModelChangeEvent::DataChanged:
                    return QStringLiteral("DataChanged %1-%2")
                        .arg(change->firstRow())
                        .arg(change->lastRow());
                default:
                    return QStringLiteral("ModelChange");
            }
        }
        default:
            return {};
    }
    return event->child() < 0 ? kind : kind + QLatin1Char(' ') + QString::number(event->child());
}

// Records the focus, selection and model events of one object while it lives.
class EventRecorder {
public:
    explicit EventRecorder(QObject* watched)
        : previous_(QAccessible::installUpdateHandler(record)) {
        current() = this;
        watched_ = watched;
    }
    ~EventRecorder() {
        QAccessible::installUpdateHandler(previous_);
        current() = nullptr;
    }
    EventRecorder(const EventRecorder&) = delete;
    EventRecorder& operator=(const EventRecorder&) = delete;

    // The events so far, and none after.
    QStringList Take() { return std::exchange(events_, {}); }

private:
    static EventRecorder*& current() {
        static EventRecorder* recorder = nullptr;
        return recorder;
    }
    static void record(QAccessibleEvent* event) {
        EventRecorder* recorder = current();
        if (!recorder || event->object() != recorder->watched_)
            return;
        const QString text = Describe(event);
        if (!text.isEmpty())
            recorder->events_ << text;
    }

    QAccessible::UpdateHandler previous_;
    QObject* watched_ = nullptr;
    QStringList events_;
};

// The children of a list as an assistive tool reads them, one line each:
// "ListItem|<name>|selected focused selectable focusable".
inline QStringList Items(QAccessibleInterface* list, int first, int count) {
    QStringList lines;
    for (int i = first; i < std::min(first + count, list->childCount()); ++i) {
        QAccessibleInterface* item = list->child(i);
        if (!item) {
            lines << QStringLiteral("(none)");
            continue;
        }
        const QAccessible::State state = item->state();
        QStringList states;
        if (state.selected)
            states << QStringLiteral("selected");
        if (state.focused)
            states << QStringLiteral("focused");
        if (state.selectable)
            states << QStringLiteral("selectable");
        if (state.focusable)
            states << QStringLiteral("focusable");
        lines << QStringLiteral("%1|%2|%3")
                     .arg(item->role() == QAccessible::ListItem
                              ? QStringLiteral("ListItem")
                              : QStringLiteral("role %1").arg(int(item->role())),
                          item->text(QAccessible::Name), states.join(QLatin1Char(' ')));
    }
    return lines;
}

}  // namespace a11y
