#include "TUserConnection.h"

// Placeholder until the transport lands: never connects.
struct TUserConnection::Private {};

TUserConnection::TUserConnection(QObject* parent) : QObject(parent), d(new Private) {}
TUserConnection::~TUserConnection() = default;
bool TUserConnection::Connect() { return false; }
void TUserConnection::Disconnect() {}
bool TUserConnection::Connected() const { return false; }
QString TUserConnection::LastError() const { return QStringLiteral("not connected"); }
QbSession* TUserConnection::Session() const { return nullptr; }
