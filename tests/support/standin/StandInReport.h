#pragma once
// What a stand-in module reads and reports (StandInModule.cpp, StandInTask.cpp): its settings
// in ROLLCALL_STANDIN_<name>, its report in ROLLCALL_STANDIN_<name>_SEEN, both JSON objects.
// Compiled into each stand-in, with STANDIN_NAME set by the build.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>

#include "TQBParcel.h"

namespace StandIn {
namespace {

const QByteArray kSettings = QByteArrayLiteral("ROLLCALL_STANDIN_" STANDIN_NAME);
const QByteArray kSeen = kSettings + QByteArrayLiteral("_SEEN");

QJsonObject readJson(const QByteArray& variable) {
    return QJsonDocument::fromJson(qgetenv(variable.constData())).object();
}

void report(const std::function<void(QJsonObject&)>& change) {
    QJsonObject seen = readJson(kSeen);
    change(seen);
    qputenv(kSeen.constData(), QJsonDocument(seen).toJson(QJsonDocument::Compact));
}

// Goods the template puts into every display; a report leaves them out.
bool templateGoods(const QString& name) {
    return name == QLatin1String("ParentFormPtr") || name == QLatin1String("InActiveForm") ||
           name == QLatin1String("DockPanelPtr");
}

// Counted when the library is loaded.
const bool counted = [] {
    report([](QJsonObject& seen) {
        seen[QStringLiteral("loads")] = seen[QStringLiteral("loads")].toInt() + 1;
    });
    return true;
}();

QJsonArray goodsOf(const TQBParcel* parcel, bool types, bool ofTemplate = false) {
    QJsonArray list;
    if (parcel)
        for (const TGoods& g : parcel->Goods()) {
            if (templateGoods(g.name) != ofTemplate)
                continue;
            list.append(
                types ? QStringLiteral("%1:%2/%3").arg(g.name).arg(int(g.type)).arg(g.direction)
                      : g.name + QLatin1Char('=') + g.value.toString());
        }
    return list;
}

void recordShow(const TQBParcel* input, const QString& parent, const QString& master) {
    const QJsonArray goods = goodsOf(input, false);
    const QJsonArray types = goodsOf(input, true);
    const QJsonArray put = goodsOf(input, false, true);
    report([&](QJsonObject& seen) {
        seen[QStringLiteral("template")] = put;
        seen[QStringLiteral("shows")] = seen[QStringLiteral("shows")].toInt() + 1;
        seen[QStringLiteral("goods")] = goods;
        seen[QStringLiteral("types")] = types;
        seen[QStringLiteral("parent")] = parent;
        seen[QStringLiteral("operator")] = master;
    });
}

}  // namespace
}  // namespace StandIn
