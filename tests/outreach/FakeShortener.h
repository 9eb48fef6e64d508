/*
 * Gathers the bytes of each loopback connection in a socket property until the headers and the
 * Content-Length body have arrived. It then parses the request once, appends it to Requests, and
 * answers from the front of the script, or with a numbered success link once the script is empty.
 * A silent reply writes nothing and leaves the socket open. Address reports a usable port only
 * after Listen has succeeded.
 */
#pragma once
// A local HTTP server on loopback that plays the URL-shortening service for the tests: it
// records every request and answers each with the next scripted reply (success by default).
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

struct ShortenRequest {
    QByteArray method;
    QByteArray path;
    QByteArray contentType;
    QByteArray body;
    // The "url" field of the form body, decoded as a form receiver decodes it.
    QString url() const {
        for (const QByteArray& pair : body.split('&')) {
            if (!pair.startsWith("url="))
                continue;
            QByteArray value = pair.mid(4);
            value.replace('+', ' ');
            return QUrl::fromPercentEncoding(value);
        }
        return QString();
    }
};

class FakeShortener : public QObject {
public:
    struct Reply {
        int status = 200;
        QByteArray body;
        bool silent = false;  // never answers
    };
    static Reply Json(const QByteArray& body) { return Reply{200, body, false}; }
    // The body is plain text, even though the written header always says application/json.
    static Reply Status(int status) { return Reply{status, "error page", false}; }
    // The status of 0 is never sent, because a silent reply writes nothing.
    static Reply Silent() { return Reply{0, {}, true}; }

    FakeShortener() {
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] { accept(); });
    }
    // Port 0 lets the system pick a free port, which serverPort later reads back.
    bool Listen() { return server_.listen(QHostAddress::LocalHost, 0); }
    QString Address() const {
        return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort());
    }

    // Replies for the next requests, in order; after them every request succeeds with
    // "<LinkBase><n>", n counting the successes from 1.
    void Script(QList<Reply> replies) { script_ = std::move(replies); }
    // successBody puts this text into the JSON unescaped, so it must hold no quote or backslash.
    QString LinkBase = QStringLiteral("http://t.test/链?k=+&v=");
    QList<ShortenRequest> Requests;

private:
    // Drains every pending connection; each socket deletes itself once it disconnects.
    void accept() {
        while (QTcpSocket* s = server_.nextPendingConnection()) {
            QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { read(s); });
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    }
    void read(QTcpSocket* s) {
        // A request can arrive across several readyRead calls, so the bytes build up in the
        // socket's "data" property.
        QByteArray data = s->property("data").toByteArray() + s->readAll();
        s->setProperty("data", data);
        const qsizetype end = data.indexOf("\r\n\r\n");
        // "seen" means one request per connection: bytes that arrive after the first request are
        // kept but never parsed.
        if (end < 0 || s->property("seen").toBool())
            return;
        ShortenRequest r;
        const QList<QByteArray> lines = data.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = first.value(0);
        r.path = first.value(1);
        qsizetype length = 0;
        for (const QByteArray& line : lines) {
            const QByteArray l = line.trimmed();
            // Header names match case-insensitively; 15 is the length of "content-length:", and a
            // missing header leaves the body length at 0.
            if (l.toLower().startsWith("content-length:"))
                length = l.mid(15).trimmed().toLongLong();
            if (l.toLower().startsWith("content-type:"))
                r.contentType = l.mid(13).trimmed();
        }
        // Waits for the whole body: with end at 100, 120 bytes read and a length of 30, only 16
        // body bytes are in, so it returns.
        if (data.size() - end - 4 < length)
            return;
        r.body = data.mid(end + 4, length);
        s->setProperty("seen", true);
        Requests.append(r);
        const Reply reply = script_.isEmpty() ? Json(successBody()) : script_.takeFirst();
        if (reply.silent)
            return;
        s->write("HTTP/1.1 " + QByteArray::number(reply.status) +
                 " X\r\nContent-Type: application/json\r\n" +
                 "Content-Length: " + QByteArray::number(reply.body.size()) +
                 "\r\nConnection: close\r\n\r\n" + reply.body);
        // Together with the Connection: close header, this ends the exchange after one reply.
        s->disconnectFromHost();
    }
    QByteArray successBody() {
        // Only generated successes advance the count, not scripted Json replies, so the first one
        // yields LinkBase followed by "1".
        const QString link = LinkBase + QString::number(++successes_);
        return QStringLiteral("{\"status\":0,\"tinyurl\":\"%1\"}").arg(link).toUtf8();
    }

    QTcpServer server_;
    QList<Reply> script_;
    int successes_ = 0;
};
