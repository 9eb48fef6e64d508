#include "TQBWinMessages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QMutex>
#include <QSet>

namespace {

QMutex registryLock;

// Receivers alive in the process, and the numbers handed out per name.
QSet<TQBWinMessages*>& liveReceivers() {
    static QSet<TQBWinMessages*> set;
    return set;
}
QHash<QString, quint32>& numbers() {
    static QHash<QString, quint32> map;
    return map;
}

// A copy with its own storage: a name written as a literal in a module points into the module's
// code, and the name table and queued messages outlive the module that gave them.
QString ownCopy(const QString& text) {
    if (text.isEmpty() || text.data_ptr().isMutable())
        return text;
    return QString(text.constData(), text.size());
}

const QEvent::Type kMessageEvent = QEvent::Type(QEvent::registerEventType());

class MessageEvent : public QEvent {
public:
    MessageEvent(QString name, quint32 wParam, quintptr lParam)
        : QEvent(kMessageEvent), name(std::move(name)), wParam(wParam), lParam(lParam) {}
    const QString name;
    const quint32 wParam;
    const quintptr lParam;
};

}  // namespace

TQBWinMessages::TQBWinMessages(QObject* parent) : QObject(parent) {
    QMutexLocker lock(&registryLock);
    liveReceivers().insert(this);
}

TQBWinMessages::~TQBWinMessages() {
    QMutexLocker lock(&registryLock);
    liveReceivers().remove(this);
}

quint32 TQBWinMessages::RegisterMessage(const QString& givenName) {
    if (givenName.isEmpty())
        return 0;
    const QString name = ownCopy(givenName);
    QMutexLocker lock(&registryLock);
    auto& map = numbers();
    auto it = map.find(name);
    if (it == map.end())
        it = map.insert(name, quint32(0xC000 + map.size()));
    if (!names_.contains(name))
        names_.append(name);
    return it.value();
}

bool TQBWinMessages::IsRegistered(const QString& name) const {
    QMutexLocker lock(&registryLock);
    return names_.contains(name);
}

QStringList TQBWinMessages::RegisteredMessages() const {
    QMutexLocker lock(&registryLock);
    return names_;
}

bool TQBWinMessages::PostMessage(const QString& givenName, quint32 wParam, quintptr lParam) {
    if (givenName.isEmpty())
        return false;
    const QString name = ownCopy(givenName);
    QMutexLocker lock(&registryLock);
    // Posting under the lock: a receiver cannot be destroyed in between, and Qt drops the
    // events of a receiver that is destroyed before they are delivered.
    for (TQBWinMessages* receiver : std::as_const(liveReceivers()))
        QCoreApplication::postEvent(receiver, new MessageEvent(name, wParam, lParam));
    return true;
}

bool TQBWinMessages::event(QEvent* event) {
    if (event->type() != kMessageEvent)
        return QObject::event(event);
    const auto* message = static_cast<MessageEvent*>(event);
    if (IsRegistered(message->name))
        emit OnMsgArrived(this, message->name, message->wParam, message->lParam);
    return true;
}
