#pragma once
// The check-in desks under test (Swipe, Attendance): a real qbnode with a seeded meeting, the
// real module library docked through ModuleUnderTest, and what the desk's controls show.
//
// Each test executable runs from a folder of its own, which is the "program's folder" of the
// desk: a modal module that the desk opens (Badges, Intake, SnapCheck) is found in its modules/
// subfolder, where InstallStandIn puts the test stand-in for the length of one case.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "HostFixture.h"
#include "MessageBoxRecorder.h"
#include "ModuleUnderTest.h"
#include "QbnodeFixture.h"
#include "SoundPlayer.h"
#include "StandIn.h"
#include "TQBParcel.h"
#include "TUserConnection.h"
#include "UGlobalVar.h"

namespace desk {

inline QString ModuleFolder() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/modules");
}

// The stand-ins the desk opens, and the folder they are built into.
inline const QStringList kDeskStandIns = {QStringLiteral("Badges"), QStringLiteral("Intake"),
                                          QStringLiteral("SnapCheck")};
inline QString StandInFolder() {
    return QDir(qEnvironmentVariable("ROLLCALL_BIN_DIR"))
        .filePath(QStringLiteral("../tests/swipe/fixtures"));
}

// Puts the stand-in of that name into the desk's modules folder, answering its Boolean output
// goods (Badges "excute", the others "execute") with answer; removed again by RemoveStandIns.
inline bool InstallStandIn(const QString& name, const QJsonObject& behaviour) {
    QDir().mkpath(ModuleFolder());
    const QString target = ModuleFolder() + QLatin1Char('/') + name + QStringLiteral(".dll");
    QFile::remove(target);
    StandIn::Forget(name);
    StandIn::Configure(name, behaviour);
    return QFile::copy(StandInFolder() + QLatin1Char('/') + name + QStringLiteral(".dll"), target);
}

inline bool InstallStandIn(const QString& name, bool answer) {
    const QString goods =
        name == QLatin1String("Badges") ? QStringLiteral("excute") : QStringLiteral("execute");
    return InstallStandIn(name, StandIn::Answering(goods, answer));
}

inline void RemoveStandIns() {
    for (const QString& name : kDeskStandIns) {
        QFile::remove(ModuleFolder() + QLatin1Char('/') + name + QStringLiteral(".dll"));
        StandIn::Forget(name);
    }
}

// Whether a form of a stand-in module is still alive anywhere in the application.
inline bool StandInFormAlive(const QString& name) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == name + QLatin1String("Form"))
            return true;
    return false;
}

// The seeded database. Meeting 1 runs; meeting 2 has ended; meeting 3 runs.
//   1001 张三, 1002 李四: attending, not checked in
//   1003 王五: attending, checked in at 2024-01-02 03:04:05
//   1004: attending, but the attendee was deleted (no Employee row)
//   1005 赵六: on the list, not attending (ISCH 0)
//   7'7 欧阳: attending, a number with a quote
//   2001 陈七: attending meeting 3 only
inline bool Seed(const QbnodeFixture& server) {
    const QString future =
        QDateTime::currentDateTime().addDays(2).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const QString past =
        QDateTime::currentDateTime().addDays(-2).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const QStringList statements = {
        QStringLiteral("delete from CHRY"),
        QStringLiteral("delete from Employee"),
        QStringLiteral("delete from Department"),
        QStringLiteral("delete from Meeting"),
        QStringLiteral("insert into Department(ID,DepName,DepId) values(1,'教师','01')"),
        QStringLiteral("insert into Meeting(ID,Title,BeginTime,EndTime) values(1,'年会',?1,?2)"),
        QStringLiteral("insert into Meeting(ID,Title,BeginTime,EndTime) values(2,'旧会',?1,?1)"),
        QStringLiteral("insert into Meeting(ID,Title,BeginTime,EndTime) values(3,'新会',?1,?2)"),
        QStringLiteral("insert into Employee(CardId,DepId,Name,Mobile,Job,Company) values"
                       "('1001',1,'张三','13800000001','经理','甲公司'),"
                       "('1002',1,'李四','13800000002','职员','乙公司'),"
                       "('1003',1,'王五','13800000003','职员','丙公司'),"
                       "('1005',1,'赵六','13800000005','职员','丁公司'),"
                       "('7''7',1,'欧阳','13800000007','职员','戊公司'),"
                       "('2001',1,'陈七','13800000008','职员','己公司')"),
        QStringLiteral(
            "insert into CHRY(CardId,MeetingId,ISCH,IsQd,QdTime) values"
            "('1001',1,1,0,NULL),('1002',1,1,0,NULL),('1003',1,1,1,'2024-01-02 03:04:05'),"
            "('1004',1,1,0,NULL),('1005',1,0,0,NULL),('7''7',1,1,0,NULL),"
            "('1001',2,1,0,NULL),('2001',3,1,0,NULL)"),
    };
    for (const QString& sql : statements)
        if (!server.Exec(sql, sql.contains(QLatin1String("?1")) ? QVariantList{past, future}
                                                                : QVariantList{}))
            return false;
    return true;
}

// Every row of CHRY, as text, to see that nothing else changed.
inline QString ChryState(const QbnodeFixture& server) {
    QStringList lines;
    for (const QVariantList& row : server.Query(QStringLiteral(
             "select ID,CardId,MeetingId,ISCH,IsQd,ifnull(QdTime,'-') from CHRY order by ID")))
        lines << QVariant(row).toStringList().join(QLatin1Char('|'));
    return lines.join(QLatin1Char('\n'));
}

// A desk module docked and driven through its controls.
class Desk : public ModuleUnderTest {
public:
    Desk(const QString& moduleName, TUserConnection* connection)
        : ModuleUnderTest(moduleName, connection) {
        Fill = [](TQBParcel* input) {
            input->PutStringGoods(QStringLiteral("DatabaseId"), QStringLiteral("kelt"));
        };
    }

    QLineEdit* CardBox() const { return Find<QLineEdit>("edtCardNo"); }
    QString Station() const { return Find<QLabel>("lblStation")->text(); }
    QString Counts() const {
        return Find<QLabel>("lblTotal")->text() + QLatin1Char('/') +
               Find<QLabel>("lblIsSign")->text() + QLatin1Char('/') +
               Find<QLabel>("lblNoSign")->text();
    }

    // Chooses the meeting in the combo and presses "开始签到".
    void Start(int meetingId) {
        auto* combo = Find<QComboBox>("cbbMeeting");
        combo->setCurrentIndex(combo->findData(meetingId));
        QTest::mouseClick(Find<QPushButton>("btn1"), Qt::LeftButton);
    }
    void Stop() { QTest::mouseClick(Find<QPushButton>("btn2"), Qt::LeftButton); }

    // Types the text into the card box and presses Enter.
    void Enter(const QString& text) {
        QLineEdit* box = CardBox();
        box->clear();
        // Key clicks carry Latin-1 characters only: a text beyond them is put in as it is.
        if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; }))
            QTest::keyClicks(box, text);
        else
            box->setText(text);
        QTest::keyClick(box, Qt::Key_Return);
    }

    void ChooseItem(const char* group, const QString& item) {
        for (QRadioButton* button : Find<QWidget>(group)->findChildren<QRadioButton*>())
            if (button->text() == item)
                QTest::mouseClick(button, Qt::LeftButton);
    }

    // The view that shows the list now, and its rows.
    QAbstractItemView* View() const {
        return qobject_cast<QAbstractItemView*>(Find<QStackedWidget>("lv1")->currentWidget());
    }
    QAbstractItemModel* Rows() const { return View()->model(); }
    QString Caption(int row) const { return Rows()->index(row, 0).data().toString(); }
    QString Cell(int row, int column) const { return Rows()->index(row, column).data().toString(); }
    // The report-style first column (or the caption) of every row, in list order.
    QStringList Captions() const {
        QStringList all;
        for (int row = 0; row < Rows()->rowCount(); ++row) all << Caption(row);
        return all;
    }
    int RowOf(const QString& captionStart) const {
        for (int row = 0; row < Rows()->rowCount(); ++row)
            if (Caption(row).contains(captionStart))
                return row;
        return -1;
    }
    void Select(const QList<int>& rows) {
        QItemSelectionModel* selection = View()->selectionModel();
        selection->clearSelection();
        for (int row : rows)
            selection->select(Rows()->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
};

// What every desk test sets up around one desk module: the host (the server and a connection,
// the global block with DataId "kelt"), and for each case the seeded register, no stand-ins,
// recorders for boxes and sounds and the desk docked afresh. A test calls these from its own slots
// (or derives from it next to QObject, as the card check-in tests do).
struct DeskFixture : HostFixture {
    explicit DeskFixture(QString moduleName) : module(std::move(moduleName)) {}

    // From initTestCase.
    void StartServer() { QVERIFY2(StartHost(), qPrintable(HostError())); }
    // From cleanupTestCase.
    void StopServer() { StopHost(); }
    // From init: the register seeded again, no stand-ins, no meeting, fresh recorders.
    void BeginCase() {
        QVERIFY(Seed(server));
        RemoveStandIns();
        SetGlobalString(&TGlobalVar::MeetingId, QString());
        boxes = std::make_unique<MessageBoxRecorder>();
        sounds = std::make_unique<RecordingSoundPlayer>();
    }
    // Docks the desk module afresh.
    void OpenDesk() {
        d = std::make_unique<Desk>(module, connection.get());
        QVERIFY2(d->Dock(), qPrintable(d->Error()));
    }
    // From cleanup.
    void EndCase() {
        d.reset();
        sounds.reset();
        boxes.reset();
        RemoveStandIns();
        QVERIFY(server.Exec(QStringLiteral("DROP TRIGGER IF EXISTS chryLocked")));
    }

    // The CHRY row of a number in a meeting: "IsQd|QdTime" ("-" for NULL); empty when none.
    QString RowOf(const QString& number, int meeting = 1) const {
        const QList<QVariantList> rows = server.Query(
            QStringLiteral(
                "select IsQd, ifnull(QdTime,'-') from CHRY where CardId=?1 and MeetingId=?2"),
            {number, meeting});
        return rows.isEmpty() ? QString()
                              : rows.first().at(0).toString() + QLatin1Char('|') +
                                    rows.first().at(1).toString();
    }

    const QString module;
    std::unique_ptr<Desk> d;
    std::unique_ptr<MessageBoxRecorder> boxes;
    std::unique_ptr<RecordingSoundPlayer> sounds;
};

}  // namespace desk
