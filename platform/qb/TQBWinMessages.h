#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

#include "QbExport.h"

// The client's system messages. A message is registered by name and posted as a broadcast:
// every receiver in the process that has registered the name gets it, queued, from the event
// loop of the receiver's thread. Only the program and the modules loaded into it take part, so
// the payload (lParam) may be an address inside this process; receivers check such an address
// before they read it (see MemoryBlock.h).
//
// Whether a receiver has registered the name is decided when the message is delivered, not
// when it is posted: a receiver ignores a message whose name it registers only later.
class QB_API TQBWinMessages : public QObject {
    Q_OBJECT
public:
    explicit TQBWinMessages(QObject* parent = nullptr);
    ~TQBWinMessages() override;

    // Registers the name with this receiver and answers its message number: the same number for
    // the same name everywhere in the process, from 0xC000 up. 0 for an empty name.
    quint32 RegisterMessage(const QString& name);
    bool IsRegistered(const QString& name) const;
    QStringList RegisteredMessages() const;

    // Posts the message to every receiver of the process and returns at once. False for an
    // empty name. Safe from any thread.
    static bool PostMessage(const QString& name, quint32 wParam, quintptr lParam);

signals:
    void OnMsgArrived(TQBWinMessages* sender, const QString& name, quint32 wParam, quintptr lParam);

protected:
    bool event(QEvent* event) override;

private:
    QStringList names_;
};
