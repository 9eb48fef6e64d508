/*
 * Serves HTTP over a QTcpServer, one request per connection. accept wires each new socket; read
 * gathers head and body in the socket's dynamic properties "buffer", "answered" and "discard";
 * answer routes the finished request. create mints codes into links_ and keep appends them to the
 * store file, which loadStore reads back inside Listen. links_ and next_ are shared by all
 * connections.
 */
#include "ShortLinkServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>
#include <QUrl>

namespace {

// Byte limits: 16384 for the head and 65536 for the body; 10000 ms is each connection's lifetime.
constexpr qsizetype kMaxHead = 16 * 1024;
constexpr qsizetype kMaxBody = 64 * 1024;
constexpr int kRequestTimeoutMs = 10000;

// Codes not listed get the reason phrase "Error".
QByteArray statusText(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 302:
            return "Found";
        case 400:
            return "Bad Request";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 413:
            return "Payload Too Large";
        default:
            return "Error";
    }
}

// Every answer says Connection: close. With close false the socket stays open, so read can drain a
// refused body first.
void respond(QTcpSocket* socket, int status, const QByteArray& type, const QByteArray& body,
             const QByteArray& location = {}, bool close = true) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + statusText(status) + "\r\n";
    head +=
        "Content-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (!location.isEmpty())
        head += "Location: " + location + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head + body);
    if (close)
        socket->disconnectFromHost();
}

QByteArray json(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// One field of an "application/x-www-form-urlencoded" body ("+" is a blank there).
QString formField(const QByteArray& body, const QByteArray& name) {
    // The first pair whose decoded key matches wins, and a pair without '=' gives an empty value.
    // "+" is replaced before percent-decoding, so "url=a+b%2Bc" yields "a b+c".
    for (const QByteArray& pair : body.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        QByteArray key = eq < 0 ? pair : pair.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        key.replace('+', ' ');
        value.replace('+', ' ');
        if (QUrl::fromPercentEncoding(key) == QString::fromLatin1(name))
            return QUrl::fromPercentEncoding(value);
    }
    return QString();
}

// Category Other_Control covers tab, CR and LF; U+2028 and U+2029 are checked separately.
bool hasControlCharacter(const QString& text) {
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            return true;
    return false;
}

}  // namespace

ShortLinkServer::ShortLinkServer(QObject* parent) : QObject(parent) {
    connect(&server_, &QTcpServer::newConnection, this, &ShortLinkServer::accept);
}

// The store loads before listening, so stored links answer from the first request. The default
// base uses serverPort, so port 0 shows the port actually assigned. Trailing slashes are chopped
// so base + "/t/" never doubles one.
bool ShortLinkServer::Listen(const QHostAddress& address, quint16 port, const QString& base,
                             const QString& photoFolder, const QString& store, QString* error) {
    photoFolder_ = photoFolder;
    store_ = store;
    loadStore();
    if (!server_.listen(address, port)) {
        if (error)
            *error = server_.errorString();
        return false;
    }
    base_ = base.isEmpty()
                ? QStringLiteral("http://%1:%2").arg(address.toString()).arg(server_.serverPort())
                : base;
    while (base_.endsWith(QLatin1Char('/'))) base_.chop(1);
    return true;
}

void ShortLinkServer::accept() {
    // Drains every pending connection. The timer is parented to the socket, so it dies with it,
    // and it aborts the connection after 10 s whatever state it is in.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kRequestTimeoutMs, socket, [socket] { socket->abort(); });
    }
}

void ShortLinkServer::read(QTcpSocket* socket) {
    // A refused body is read and dropped: closing with unread data would reset the connection
    // before the client has read the answer.
    if (socket->property("answered").toBool()) {
        // "discard" holds the body bytes still owed. For Content-Length 100000 with 2000 body
        // bytes in the first read, it starts at 98000 and falls with each read. Once answered
        // without a discard, the value reads as 0, so any further data disconnects.
        const qint64 left = socket->property("discard").toLongLong() - socket->readAll().size();
        socket->setProperty("discard", left);
        if (left <= 0)
            socket->disconnectFromHost();
        return;
    }
    // Bytes from earlier readyRead calls are kept in the "buffer" property.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        // No blank line within 16 KiB counts as an oversized head.
        if (buffer.size() > kMaxHead) {
            socket->setProperty("answered", true);
            respond(socket, 413, "text/plain", "request head too large\n");
            return;
        }
        socket->setProperty("buffer", buffer);
        return;
    }
    // Lines are split on '\n' and trimmed, which drops '\r'. The request line must have exactly
    // three parts, as in "GET /t/1 HTTP/1.1".
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
    qsizetype length = 0;
    bool lengthOk = true;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        // 15 is the length of "content-length:". The last such header wins, and with none the
        // length is 0.
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong(&lengthOk);
    }
    if (request.size() != 3 || !lengthOk || length < 0) {
        socket->setProperty("answered", true);
        respond(socket, 400, "text/plain", "bad request\n");
        return;
    }
    if (length > kMaxBody) {
        socket->setProperty("answered", true);
        // Counts only the body bytes not already in the buffer past the head's four-byte
        // terminator.
        socket->setProperty("discard", qint64(length - (buffer.size() - headEnd - 4)));
        respond(socket, 413, "text/plain", "body too large\n", {}, false);
        return;
    }
    // The body is still incomplete, so keep buffering.
    if (buffer.size() - (headEnd + 4) < length) {
        socket->setProperty("buffer", buffer);
        return;
    }
    // Marked before answering, so data arriving later goes down the discard path.
    socket->setProperty("answered", true);
    answer(socket, request[0], request[1], buffer.mid(headEnd + 4, length));
}

void ShortLinkServer::answer(QTcpSocket* socket, const QByteArray& method, const QByteArray& target,
                             const QByteArray& body) {
    // The query string is dropped before routing.
    const QByteArray path =
        target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
    if (path == "/create.php") {
        if (method != "POST")
            return respond(socket, 405, "text/plain", "POST only\n");
        return respond(socket, 200, "application/json", create(body));
    }
    if (method != "GET")
        return respond(socket, 405, "text/plain", "GET only\n");
    if (path.startsWith("/t/")) {
        // Unknown codes get 404. Known ones get a 302 whose Location is the percent-encoded
        // address.
        const QString url = links_.value(QString::fromLatin1(path.mid(3)));
        if (url.isEmpty())
            return respond(socket, 404, "text/plain", "no such link\n");
        return respond(socket, 302, "text/plain", "", QUrl(url).toEncoded());
    }
    if (path.startsWith("/lakeside/") && !photoFolder_.isEmpty()) {
        // 10 is the length of "/lakeside/".
        const QString name = QUrl::fromPercentEncoding(path.mid(10));
        // One plain file name in the photo folder, nothing above or beside it.
        if (!name.isEmpty() && !name.contains(QLatin1Char('/')) &&
            !name.contains(QLatin1Char('\\')) && !name.startsWith(QLatin1Char('.')) &&
            name.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive)) {
            QFile file(QDir(photoFolder_).filePath(name));
            // A missing file reports size 0 and then fails to open. Files over 16 MiB are refused.
            // Both end in 404.
            if (file.size() <= 16 * 1024 * 1024 && file.open(QIODevice::ReadOnly))
                return respond(socket, 200, "image/jpeg", file.readAll());
        }
    }
    respond(socket, 404, "text/plain", "not found\n");
}

QByteArray ShortLinkServer::create(const QByteArray& body) {
    const QString url = formField(body, "url").trimmed();
    if (url.isEmpty())
        return json({{QStringLiteral("status"), 1},
                     {QStringLiteral("msg"), QStringLiteral("url is missing")}});
    // The store keeps one link a line, code and address split by a tab: a line break or a tab
    // in the address would add or change links after a restart.
    if (hasControlCharacter(url))
        return json({{QStringLiteral("status"), 1},
                     {QStringLiteral("msg"), QStringLiteral("url holds control characters")}});
    // Codes are base-36 counter values, so 36 becomes "10". next_ restarts at 1 each run, and the
    // loop skips codes loaded from the store: with "1" and "2" stored, the next code is "3".
    QString code;
    do {
        code = QString::number(next_++, 36);
    } while (links_.contains(code));
    links_.insert(code, url);
    keep(code, url);
    const QString tinyurl = base_ + QStringLiteral("/t/") + code;
    // Each new link is printed to standard output.
    QTextStream(stdout) << "short " << tinyurl << ' ' << url << Qt::endl;
    return json({{QStringLiteral("status"), 0}, {QStringLiteral("tinyurl"), tinyurl}});
}

// Lines without a tab, or starting with one, are skipped. A code repeated later in the file
// replaces the earlier address.
void ShortLinkServer::loadStore() {
    if (store_.isEmpty())
        return;
    QFile file(store_);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab > 0)
            links_.insert(line.left(tab), line.mid(tab + 1));
    }
}

// Appends one line per link. If the file cannot be opened, the link lives only in memory until
// exit.
void ShortLinkServer::keep(const QString& code, const QString& url) {
    if (store_.isEmpty())
        return;
    QFile file(store_);
    if (file.open(QIODevice::Append | QIODevice::Text))
        file.write((code + QLatin1Char('\t') + url + QLatin1Char('\n')).toUtf8());
}
