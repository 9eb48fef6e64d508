#pragma once
// What the card check-in tests share: the desk fixture around the Swipe module, the settings
// switch for badges first, and views of the database that show what a check-in changed.
#include <QtTest>

#include "CheckinDeskUnderTest.h"
#include "Entity_Arguments.h"

namespace swipe {
const QString kNotAttendee = QStringLiteral("对不起，不是参会人员，请先添加到参会人员列表！");
const QString kNotTakingPart = QStringLiteral("对不起，该人员不参加本次会议，不能签到！");
const QString kRepeat = QStringLiteral("已经签到，不要重复签到！");
const QString kSuccess = QStringLiteral("签到成功！");
const QString kCheckedInTime = QStringLiteral("2024-01-02 03:04:05");
}  // namespace swipe

class SwipeDeskTest : public QObject, protected desk::DeskFixture {
    Q_OBJECT
public:
    SwipeDeskTest() : desk::DeskFixture(QStringLiteral("Swipe")) {}

protected:
    std::unique_ptr<TArguments> settings;

    // Every CHRY row but the one of this number in meeting 1.
    QString othersOf(const QString& number) const {
        QStringList lines;
        for (const QVariantList& row : server.Query(
                 QStringLiteral("select ID,CardId,MeetingId,ISCH,IsQd,ifnull(QdTime,'-') from CHRY "
                                "where not (CardId=?1 and MeetingId=1) order by ID"),
                 {number}))
            lines << QVariant(row).toStringList().join(QLatin1Char('|'));
        return lines.join(QLatin1Char('\n'));
    }
    // Tables other than CHRY, to see that nothing else changed.
    QString otherTables() const {
        QStringList lines;
        for (const char* sql :
             {"select * from Employee order by Id", "select * from Department order by ID",
              "select * from Meeting order by ID", "select count(*) from CHRY"})
            for (const QVariantList& row : server.Query(QLatin1String(sql)))
                lines << QVariant(row).toStringList().join(QLatin1Char('|'));
        return lines.join(QLatin1Char('\n'));
    }
    // The settings switch "badge before check-in".
    void setSwitch(bool on) {
        settings = std::make_unique<TArguments>();
        settings->Sys_ExitAutoDBBak = on;
        SetGlobalObject(&TGlobalVar::Arguments, settings.get());
    }
    // Moves the focus away from the card box, so a test sees the rule give it back.
    void focusElsewhere() {
        d->Find<QComboBox>("cbbMeeting")->setFocus();
        QTRY_VERIFY(!d->CardBox()->hasFocus());
    }

private slots:
    void initTestCase() { StartServer(); }
    void cleanupTestCase() { StopServer(); }
    void init() {
        BeginCase();
        SetGlobalObject(&TGlobalVar::Arguments, nullptr);
        settings.reset();
        OpenDesk();
    }
    void cleanup() {
        EndCase();
        SetGlobalObject(&TGlobalVar::Arguments, nullptr);
        settings.reset();
    }
};
