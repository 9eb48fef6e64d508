#pragma once
// A minimal HTTP/1.1 server with three routes, one request per connection:
//
//   POST /create.php   form field "url": answers {"status":0,"tinyurl":"<base>/t/<code>"},
//                      or {"status":1,"msg":...} when the field is missing, blank or holds
//                      control characters
//   GET  /t/<code>     302 to the address the code stands for
//   GET  /lakeside/<name>.jpg   the file of that name from the photo folder, when one is set
//
// Requests are bounded (head 16 KiB, body 64 KiB, 10 s to arrive); anything else gets 400, 404,
// 405 or 413 and the connection closes.
#include <QHash>
#include <QObject>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

class ShortLinkServer : public QObject {
    Q_OBJECT
public:
    explicit ShortLinkServer(QObject* parent = nullptr);

    // base: what short links begin with; photoFolder: where /lakeside/ images are read ("" none);
    // store: a file that keeps the links across restarts ("" none).
    bool Listen(const QHostAddress& address, quint16 port, const QString& base,
                const QString& photoFolder, const QString& store, QString* error);
    quint16 Port() const { return server_.serverPort(); }

private:
    void accept();
    void read(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const QByteArray& method, const QByteArray& target,
                const QByteArray& body);
    QByteArray create(const QByteArray& body);
    void loadStore();
    void keep(const QString& code, const QString& url);

    QTcpServer server_;
    QString base_;
    QString photoFolder_;
    QString store_;
    QHash<QString, QString> links_;
    quint64 next_ = 1;
};
