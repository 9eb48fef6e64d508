/*
 * Speaks the server's protocol directly over a qbwire Socket with a send and a receive Cipher.
 * RawHandshake connects when needed and runs the client handshake with the transfer key's hash,
 * filling both ciphers, so it has to come before any sealed frame. RawLoginFrame seals a login
 * with send, and RawLoginSend writes it and opens the reply with recv. RawSession keeps one socket
 * and cipher pair per logged-in session and numbers its calls. ServedMeanwhile instead goes
 * through TDBAccessor on an ordinary connection.
 */
#include "RawSession.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QtGlobal>

#include "ByteCodec.h"
#include "QbnodeFixture.h"
#include "TClientDataSet.h"
#include "TDBAccessor.h"

using namespace qbwire;

// Binding to source before connecting makes the server see the call come from that loopback
// address.
int RawConnectFrom(const char* source, const QbnodeFixture& server) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{}, to{};
    from.sin_family = to.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &from.sin_addr);
    ::inet_pton(AF_INET, server.Address().toLatin1().constData(), &to.sin_addr);
    to.sin_port = htons(quint16(server.Port()));
    // A failed socket, bind or connect each end in -1, and an open descriptor is closed first.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

bool RawHandshake(const QbnodeFixture& server, Socket* s, Cipher* send, Cipher* recv, int timeoutMs,
                  QString* error) {
    QString why, node;
    // An open socket skips the connect, so a socket from RawConnectFrom can be handed in.
    const bool ok = (s->IsOpen() || s->Connect(server.Address(), server.Port(), timeoutMs, &why)) &&
                    ClientHandshake(*s, TransferKeyHash(server.TransferKey()), timeoutMs, send,
                                    recv, &node, &why);
    if (!ok && error)
        *error = why;
    return ok;
}

QByteArray RawLoginFrame(Cipher* send, const QString& user, const QString& password) {
    ByteWriter w;
    // Request id 0, the op, then user, password and an empty third text.
    w.u32(0);
    w.u16(OpLogin);
    w.text(user);
    w.text(password);
    w.text(QString());
    return send->Seal(w.data());
}

bool RawLoginSend(Socket* s, Cipher* recv, const QByteArray& frame, int waitMs, QString* answer) {
    QByteArray reply, plain;
    // waitMs is passed for both read time-outs, and a frame over 1 MiB is not read.
    if (s->WriteFrame(frame, 10000) != Socket::Ok ||
        s->ReadFrame(&reply, 1u << 20, waitMs, waitMs) != Socket::Ok ||
        !recv->Open(reply, &plain)) {
        if (answer)
            *answer = QStringLiteral("no answer");
        return false;
    }
    ByteReader r(plain);
    // Skips the id; a status byte of 0 means accepted, and the text follows either way.
    r.u32();
    const bool accepted = r.u8() == 0;
    if (answer)
        *answer = r.text();
    return accepted;
}

bool RawLogin(const QbnodeFixture& server, const QString& user, const QString& password, Socket* s,
              Cipher* send, Cipher* recv, int waitMs, QString* answer) {
    // The handshake has a fixed 5000 ms.
    return RawHandshake(server, s, send, recv, 5000) &&
           RawLoginSend(s, recv, RawLoginFrame(send, user, password), waitMs, answer);
}

bool ServedMeanwhile(TUserConnection* c) {
    TDBAccessor dba;
    dba.SetConnection(c);
    dba.TaskTimeout = 10;
    TClientDataSet ds;
    // The count must come back as exactly one record.
    if (!dba.ReadDataset(QStringLiteral("select count(*) as num from Meeting"), &ds) ||
        ds.RecordCount() != 1) {
        qWarning("read refused: %s", qPrintable(dba.LastError()));
        return false;
    }
    if (!dba.ExecuteSql(QStringLiteral("insert into SysLog(Detail) values ('still served')"))) {
        qWarning("write refused: %s", qPrintable(dba.LastError()));
        return false;
    }
    return true;
}

bool RawSession::Open(const QbnodeFixture& server) {
    return RawLogin(server, server.UserId(), server.Password(), &s_, &send_, &recv_, 10000);
}

bool RawSession::Call(quint16 op, const QByteArray& body, quint32 callMs, int waitMs, bool* failed,
                      QString* why, QByteArray* answer) {
    ByteWriter w;
    // Ids start at 1 and rise by one per call, so a reply is matched to its request.
    const quint32 id = next_++;
    w.u32(id);
    // With kOpCallTimeout in the op, the u32 call time-out comes between the op and the body.
    w.u16(quint16(op | kOpCallTimeout));
    w.u32(callMs);
    QByteArray request = w.take();
    request += body;
    if (s_.WriteFrame(send_.Seal(request), 60000) != Socket::Ok)
        return false;
    request.clear();
    QByteArray frame, plain;
    if (s_.ReadFrame(&frame, 1u << 30, waitMs, waitMs) != Socket::Ok || !recv_.Open(frame, &plain))
        return false;
    ByteReader r(plain);
    // A reply carrying another id counts as no answer.
    if (r.u32() != id)
        return false;
    *failed = r.u8() != 0;
    *why = *failed ? r.text() : QString();
    if (answer)
        *answer = plain.mid(r.position());
    return true;
}

bool RawSession::Read(const QString& sql, quint32 callMs, int waitMs, bool* failed, QString* why) {
    ByteWriter w;
    // Two empty texts, then the SQL.
    w.text(QString());
    w.text(QString());
    w.text(sql);
    return Call(OpReadDataset, w.take(), callMs, waitMs, failed, why);
}
