#include "StandIn.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace StandIn {
namespace {

QByteArray settingsVariable(const QString& name) {
    // "Badges" gives ROLLCALL_STANDIN_Badges, and its report ROLLCALL_STANDIN_Badges_SEEN.
    return "ROLLCALL_STANDIN_" + name.toUtf8();
}
QByteArray seenVariable(const QString& name) {
    return settingsVariable(name) + "_SEEN";
}

QStringList texts(const QJsonValue& value) {
    QStringList list;
    // A value that is not an array gives an empty list; items that are not strings become empty
    // texts.
    for (const QJsonValue& item : value.toArray()) list << item.toString();
    return list;
}

}  // namespace

void Configure(const QString& name, const QJsonObject& behaviour) {
    qputenv(settingsVariable(name).constData(),
            QJsonDocument(behaviour).toJson(QJsonDocument::Compact));
}

QString EnvironmentEntry(const QString& name, const QJsonObject& behaviour) {
    return QString::fromUtf8(settingsVariable(name)) + QLatin1Char('=') +
           QString::fromUtf8(QJsonDocument(behaviour).toJson(QJsonDocument::Compact));
}

QJsonObject Answering(const QString& goods, bool value) {
    // One Boolean output goods, and a form that closes itself once shown.
    return {{QStringLiteral("answer"), QJsonObject{{goods, value}}},
            {QStringLiteral("show"), QStringLiteral("close")}};
}

Seen SeenBy(const QString& name) {
    // A missing or unparsable report gives an empty object, so every field keeps its zero or empty
    // default.
    const QJsonObject json =
        QJsonDocument::fromJson(qgetenv(seenVariable(name).constData())).object();
    Seen seen;
    seen.loads = json.value(QStringLiteral("loads")).toInt();
    seen.shows = json.value(QStringLiteral("shows")).toInt();
    seen.goods = texts(json.value(QStringLiteral("goods")));
    seen.types = texts(json.value(QStringLiteral("types")));
    seen.templateGoods = texts(json.value(QStringLiteral("template")));
    seen.parent = json.value(QStringLiteral("parent")).toString();
    seen.operatorName = json.value(QStringLiteral("operator")).toString();
    return seen;
}

void Forget(const QString& name) {
    qunsetenv(settingsVariable(name).constData());
    qunsetenv(seenVariable(name).constData());
}

void Forget(const QStringList& names) {
    for (const QString& name : names) Forget(name);
}

}  // namespace StandIn
