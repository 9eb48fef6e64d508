#pragma once
// The test's side of the stand-in modules (tests/support/standin): what the stand-in of a
// module file does at its displays, and what it reports it was given. Built per file name with
// rollcall_add_stand_in (cmake/RollcallTest.cmake).
//
//   StandIn::Configure(QStringLiteral("Badges"), {{"answer", QJsonObject{{"excute", true}}},
//                                                 {"show", "close"}});
//   ... the desk opens Badges ...
//   QCOMPARE(StandIn::SeenBy(QStringLiteral("Badges")).Goods(),
//   "mode=1;DatabaseId=kelt;CardId=1001");
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace StandIn {

// What the stand-in of that file name does from its next display on; the keys are described in
// standin/StandInModule.cpp ("answer", "show", "post", "download", "stopAfterMs", ...).
void Configure(const QString& name, const QJsonObject& behaviour);
// The settings as an environment entry "NAME=VALUE", for a program a test starts.
QString EnvironmentEntry(const QString& name, const QJsonObject& behaviour);

// Shows the stand-in of that name closing itself at once, answering the Boolean output goods.
QJsonObject Answering(const QString& goods, bool value);

struct Seen {
    int loads = 0;      // libraries loaded
    int shows = 0;      // displays (runs, for a task)
    QStringList goods;  // "name=value" of the latest display's input goods, the template's left out
    QStringList types;  // "name:type/direction" of the same goods
    QStringList templateGoods;  // "name=value" of the goods the template put (InActiveForm, ...)
    QString parent;             // objectName of the parent form of a modal display
    QString operatorName;       // MasterName of the global block at the display

    // The goods as "name=value;name=value", empty when it was never shown.
    QString Goods() const { return goods.join(QLatin1Char(';')); }
    QString Types() const { return types.join(QLatin1Char(';')); }
    // Whether the latest display had the input goods of that name, and its value as text.
    bool Has(const QString& name) const { return indexOf(name) >= 0; }
    QString Value(const QString& name) const {
        const int i = indexOf(name);
        return i < 0 ? QString() : goods.at(i).mid(name.size() + 1);
    }

private:
    int indexOf(const QString& name) const {
        for (int i = 0; i < goods.size(); ++i)
            if (goods.at(i).startsWith(name + QLatin1Char('=')))
                return i;
        return -1;
    }
};
Seen SeenBy(const QString& name);

// Forgets the settings and the report of that stand-in.
void Forget(const QString& name);
void Forget(const QStringList& names);

}  // namespace StandIn
