#pragma once
// The server's protocol spoken by hand, for tests that need what TUserConnection hides: several
// logins sent at one moment, a chosen call time-out, a login's exact answer.
#include <QByteArray>
#include <QString>

#include "QbWire.h"

class QbnodeFixture;
class TUserConnection;

// A connection to the server from another loopback address (127.0.0.2, ...): the socket's
// descriptor, -1 on failure.
int RawConnectFrom(const char* source, const QbnodeFixture& server);

// Connects (unless the socket is open already) and proves the transfer key.
bool RawHandshake(const QbnodeFixture& server, qbwire::Socket* s, qbwire::Cipher* send,
                  qbwire::Cipher* recv, int timeoutMs, QString* error = nullptr);

// The sealed login frame for user and password.
QByteArray RawLoginFrame(qbwire::Cipher* send, const QString& user, const QString& password);

// Sends a sealed login frame and waits up to waitMs for the answer: true when the server accepted
// it. answer, when given, gets the server's text ("no answer" when none came).
bool RawLoginSend(qbwire::Socket* s, qbwire::Cipher* recv, const QByteArray& frame, int waitMs,
                  QString* answer = nullptr);

// Handshake and login on s, which may be connected already: true when the login was accepted.
bool RawLogin(const QbnodeFixture& server, const QString& user, const QString& password,
              qbwire::Socket* s, qbwire::Cipher* send, qbwire::Cipher* recv, int waitMs,
              QString* answer = nullptr);

// The connection is still served: a read and a write both go through.
bool ServedMeanwhile(TUserConnection* connection);

// A logged-in session over a raw socket, so that several threads send requests at once and a
// request carries the call time-out the test chooses.
class RawSession {
public:
    bool Open(const QbnodeFixture& server);
    // Sends op with the call's time-out and the request's body, and waits up to waitMs for the
    // answer: true when it came; failed tells whether the server refused the request, and why.
    // answer, when given, gets the rest of an accepted answer.
    bool Call(quint16 op, const QByteArray& body, quint32 callMs, int waitMs, bool* failed,
              QString* why, QByteArray* answer = nullptr);
    // A read of sql (node and database id left empty).
    bool Read(const QString& sql, quint32 callMs, int waitMs, bool* failed, QString* why);

private:
    qbwire::Socket s_;
    qbwire::Cipher send_, recv_;
    quint32 next_ = 1;
};
