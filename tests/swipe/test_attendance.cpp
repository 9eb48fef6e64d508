// The customer check-in desk (module Attendance) against a real qbnode: what it does
// differently from the card check-in on the same form code.
#include <QtTest>

#include "CheckinDeskUnderTest.h"
#include "EntityTable.h"
#include "Entity_Arguments.h"
#include "MessageBoxRecorder.h"
#include "SoundPlayer.h"

namespace {
// Status-line text after a check-in; blank input leaves it in place, and the cases that refuse a
// number or fail an update clear it.
const QString kSuccess = QStringLiteral("签到成功！");
// Message box text for a failed list read; customerColumnsAbsent expects it on start, after a
// check-in and after a filter change.
const QString kListFails = QStringLiteral("读取签到顾客数据失败，请稍候再试！");
// Shown for an unknown number, for a non-participant, before the desk is started, and for typed
// text carrying SQL.
const QString kNotAttendee = QStringLiteral("对不起，不是参会人员，请先添加到参会人员列表！");
// Added to Employee by addCustomerColumns and filled by init from CardId and Name; dropped only by
// customerColumnsAbsent.
const QStringList kCustomerColumns = {QStringLiteral("ShopName"), QStringLiteral("CusName"),
                                      QStringLiteral("Address")};
}  // namespace

// Holds the desk fixture as a member rather than deriving from it, so every helper goes through
// fx.
class TestAttendance : public QObject {
    Q_OBJECT

    desk::DeskFixture fx{QStringLiteral("Attendance")};
    // Bound to fx.server, so it relies on fx being declared before it; reordering the members
    // would bind it to an unconstructed object.
    const QbnodeFixture& server = fx.server;
    // Installed as the global Arguments for the whole run, so it must stay alive until
    // cleanupTestCase clears the global.
    TArguments settings;

    // Only ShopName is probed; the helpers below always add or drop all three columns together, so
    // one column stands for the set.
    bool hasCustomerColumns() const {
        return server
                   .Scalar(QStringLiteral(
                       "select count(*) from pragma_table_info('Employee') where name='ShopName'"))
                   .toInt() > 0;
    }
    // The early return lets init run before every case without a duplicate-column ALTER failing.
    void addCustomerColumns() {
        if (hasCustomerColumns())
            return;
        for (const QString& column : kCustomerColumns)
            QVERIFY(
                server.Exec(QStringLiteral("ALTER TABLE Employee ADD %1 Varchar(50)").arg(column)));
    }
    // After this, the next init adds the columns back, so later cases see them again.
    void dropCustomerColumns() {
        if (!hasCustomerColumns())
            return;
        for (const QString& column : kCustomerColumns)
            QVERIFY(server.Exec(QStringLiteral("ALTER TABLE Employee DROP COLUMN %1").arg(column)));
    }
    // methodCount includes inherited methods, so a name declared by QWidget or QObject would also
    // count as present.
    bool hasOperation(const char* name) const {
        const QMetaObject* meta = fx.d->Form()->metaObject();
        for (int i = 0; i < meta->methodCount(); ++i)
            if (meta->method(i).name() == name)
                return true;
        return false;
    }
private slots:
    // The server starts once and serves every case; each case reseeds it through BeginCase.
    void initTestCase() {
        fx.StartServer();
        // This desk never prints a badge, whatever the settings say.
        settings.Sys_ExitAutoDBBak = true;
        // Badge-first is switched on for the whole run, so an empty Badges report in the cases
        // shows the desk ignoring the switch.
        SetGlobalObject(&TGlobalVar::Arguments, &settings);
    }

    void cleanupTestCase() {
        // The global is cleared before the server stops, so no pointer to settings outlives this
        // object.
        SetGlobalObject(&TGlobalVar::Arguments, nullptr);
        fx.StopServer();
    }

    // Columns are added before BeginCase so the update below can fill them for the seeded people:
    // 1003 gets 1003号店, 顾客王五 and 地址1003.
    void init() {
        addCustomerColumns();
        fx.BeginCase();
        QVERIFY(
            server.Exec(QStringLiteral("update Employee set ShopName=CardId||'号店', "
                                       "CusName='顾客'||Name, Address='地址'||CardId")));
        QVERIFY(desk::InstallStandIn(QStringLiteral("Badges"), true));
        fx.OpenDesk();
    }

    void cleanup() { fx.EndCase(); }

    void formAndColumns() {
        QVERIFY(!fx.d->Find<QPushButton>("btn4"));  // no undo
        for (const char* name : {"pnl1", "cbbMeeting", "edtCardNo", "lblStation", "btn1", "btn2",
                                 "btn3", "lblTotal", "lblIsSign", "lblNoSign", "rg1", "rg2", "lv1"})
            QVERIFY2(fx.d->Form()->findChild<QWidget*>(QLatin1String(name)), name);
        QCOMPARE(fx.d->Form()->windowTitle(), QStringLiteral("人员签到"));
        // Two entries: the seeded meetings 1 and 3 are running, and 2 has ended.
        QCOMPARE(fx.d->Find<QComboBox>("cbbMeeting")->count(), 2);
        QStringList headers;
        // Eight headers, with the three customer columns among them.
        for (int c = 0; c < fx.d->Rows()->columnCount(); ++c)
            headers << fx.d->Rows()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(headers, (QStringList{QStringLiteral("卡号"), QStringLiteral("所属部门"),
                                       QStringLiteral("所属门店"), QStringLiteral("组员姓名"),
                                       QStringLiteral("顾客姓名"), QStringLiteral("顾客电话"),
                                       QStringLiteral("地址"), QStringLiteral("签到时间")}));
        for (const char* operation :
             {"FormShow", "FillCbbMeeting", "btn1Click", "CountSign", "ShowIsSign", "Sign",
              "IsSign", "rg1Click", "FillString", "rg2Click", "btn2Click", "DirectSign",
              "SnapCheck", "edtCardNoChange", "btn3Click", "FormCreate"})
            QVERIFY2(hasOperation(operation), operation);
        // Operations of the card check-in desk that this desk must not publish.
        for (const char* absent : {"IsChry", "PrintCard", "btn4Click"})
            QVERIFY2(!hasOperation(absent), absent);
    }

    // Counts are the numbers of rows returned; the list shows the customer columns.
    void countsAndList() {
        fx.d->Start(1);
        QCOMPARE(GlobalString(&TGlobalVar::MeetingId), QStringLiteral("1"));
        // Meeting 1 has five attending rows (1001, 1002, 1003, 1004, 7'7), one checked in (1003),
        // four not; 1005 has ISCH 0 and is not counted.
        QCOMPARE(fx.d->Counts(), QStringLiteral("5/1/4"));
        fx.d->ChooseItem("rg1", QStringLiteral("详细信息"));
        // Four rows, not five: 1004 has no Employee row, so the list leaves it out while the
        // counts keep it.
        QCOMPARE(fx.d->Rows()->rowCount(), 4);
        const int row = fx.d->RowOf(QStringLiteral("1003"));
        QVERIFY(row >= 0);
        QCOMPARE(fx.d->Caption(row), QStringLiteral("1003"));
        QStringList cells;
        // Columns 1 to 7 follow the caption column; the last holds the seeded check-in time.
        for (int c = 1; c < 8; ++c) cells << fx.d->Cell(row, c);
        QCOMPARE(cells, (QStringList{QStringLiteral("教师"), QStringLiteral("1003号店"),
                                     QStringLiteral("王五"), QStringLiteral("顾客王五"),
                                     QStringLiteral("13800000003"), QStringLiteral("地址1003"),
                                     QStringLiteral("2024-01-02 03:04:05")}));
        // The captions carry the customer's name in place of the attendee's.
        fx.d->ChooseItem("rg1", QStringLiteral("小图标"));
        QCOMPARE(fx.d->Caption(fx.d->RowOf(QStringLiteral("1003"))),
                 QStringLiteral("1003(顾客王五)2024-01-02 03:04:05"));
        fx.d->ChooseItem("rg1", QStringLiteral("列表样式"));
        // "(顾客王五)" is 10 bytes: 8 blanks before it.
        QCOMPARE(fx.d->Caption(fx.d->RowOf(QStringLiteral("1001"))),
                 QString(QChar(13)).repeated(8) + QStringLiteral("1001") +
                     QString(8, QLatin1Char(' ')) + QStringLiteral("(顾客张三)") +
                     QString(25, QLatin1Char(' ')));
        // Of the four listed rows only 1003 is checked in, leaving three unchecked.
        fx.d->ChooseItem("rg2", QStringLiteral("只显示签到"));
        QCOMPARE(fx.d->Rows()->rowCount(), 1);
        fx.d->ChooseItem("rg2", QStringLiteral("只显示未签到"));
        QCOMPARE(fx.d->Rows()->rowCount(), 3);
        // None of the start, style or filter changes may raise a message box.
        QCOMPARE(fx.boxes->count(), 0);
    }

    // The list keeps the order of the meeting's rows, in every style, whoever checked in.
    void listKeepsRowOrder() {
        // Same row order in the report style and the icon style.
        fx.d->Start(1);
        // The seeded attendees of meeting 1 that take part and have a register row, in the
        // order their meeting rows were added.
        const QStringList expected{QStringLiteral("1001"), QStringLiteral("1002"),
                                   QStringLiteral("1003"), QStringLiteral("7'7")};
        fx.d->ChooseItem("rg1", QStringLiteral("详细信息"));
        QCOMPARE(fx.d->Captions(), expected);
        fx.d->ChooseItem("rg1", QStringLiteral("大图标"));
        QStringList numbers;
        // Big-icon captions add the customer in brackets; cutting at "(" leaves the number, for
        // example "1003(顾客王五)..." gives "1003".
        for (const QString& caption : fx.d->Captions())
            numbers << caption.section(QLatin1Char('('), 0, 0);
        QCOMPARE(numbers, expected);
    }

    // box is the expected message text (empty: no box), station the status line, stored the number
    // whose row must change (empty: CHRY unchanged), counts the labels afterwards.
    void checkinRule_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("started");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("station");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("counts");
        const QString none;
        // The status line showed kSuccess before: it tells this number's outcome, or nothing.
        QTest::newRow("blank") << "  " << true << none << kSuccess << none << "5/1/4";
        QTest::newRow("success") << " 1001 " << true << none << kSuccess << "1001"
                                 << "5/2/3";
        // U+3000 and U+FEFF are stripped like ordinary blanks, leaving 1001.
        QTest::newRow("full-width blanks, a byte-order mark")
            << QStringLiteral("\u30001001\u3000\uFEFF") << true << none << kSuccess << "1001"
            << "5/2/3";
        QTest::newRow("already checked in")
            << "1003" << true << none << "已经签到，不要重复签到！" << none << "5/1/4";
        // No membership test here: the update finds no row, and the desk says so rather than
        // reporting a check-in that did not happen.
        QTest::newRow("not on list") << "9999" << true << kNotAttendee << none << none << "5/1/4";
        QTest::newRow("not taking part")
            << "1005" << true << kNotAttendee << none << none << "5/1/4";
        QTest::newRow("before start") << "1001" << false << kNotAttendee << none << none << "0/0/0";
        // The counts and the CHRY rows stay unchanged, so the quote in the text never reaches the
        // database as SQL.
        QTest::newRow("stacked update")
            << "1';update CHRY set IsQd=1;--" << true << kNotAttendee << none << none << "5/1/4";
    }

    void checkinRule() {
        QFETCH(QString, typed);
        QFETCH(bool, started);
        QFETCH(QString, box);
        QFETCH(QString, station);
        QFETCH(QString, stored);
        QFETCH(QString, counts);
        if (started)
            fx.d->Start(1);
        // Focus is moved off the card box so the final QTRY_VERIFY proves the desk gives it back.
        fx.d->Find<QComboBox>("cbbMeeting")->setFocus();
        const QString before = desk::ChryState(server);
        fx.boxes->clear();
        // Preset so that rows expecting an empty status line prove the desk cleared it.
        fx.d->Find<QLabel>("lblStation")->setText(kSuccess);
        fx.d->Enter(typed);
        QCOMPARE(fx.boxes->count(), box.isEmpty() ? 0 : 1);
        if (!box.isEmpty()) {
            QCOMPARE(fx.boxes->last().text, box);
            QCOMPARE(fx.boxes->last().caption, QStringLiteral("提示"));
            QCOMPARE(fx.boxes->last().icon, MsgIcon::Information);
            QCOMPARE(fx.boxes->last().buttons, MsgButtons::OK);
        }
        QCOMPARE(fx.d->Station(), station);
        QCOMPARE(fx.d->Counts(), counts);
        // No sound and no badge on this desk.
        QCOMPARE(fx.sounds->played, QStringList());
        QCOMPARE(StandIn::SeenBy(QStringLiteral("Badges")).Goods(), QString());
        if (stored.isEmpty()) {
            QCOMPARE(desk::ChryState(server), before);
        } else {
            QVERIFY(fx.RowOf(stored).startsWith(QLatin1String("1|")));
            QVERIFY(!fx.RowOf(stored).contains(QLatin1Char('.')));
        }
        // Blank input is ignored altogether: the box keeps the typed blanks and no focus check
        // applies.
        if (TrimText(typed).isEmpty()) {
            QCOMPARE(fx.d->CardBox()->text(), typed);
        } else {
            QCOMPARE(fx.d->CardBox()->text(), QString());
            QTRY_VERIFY(fx.d->CardBox()->hasFocus());
        }
    }

    void enrolAndPublished() {
        fx.d->Start(1);
        QVERIFY(desk::InstallStandIn(QStringLiteral("Intake"), true));
        // 1002 is checked in behind the desk's back; 5/2/3 after btn3 then shows the counts were
        // read again.
        QVERIFY(server.Exec(QStringLiteral(
            "update CHRY set IsQd=1,QdTime='2024-01-03 00:00:00' where CardId='1002'")));
        QTest::mouseClick(fx.d->Find<QPushButton>("btn3"), Qt::LeftButton);
        QCOMPARE(StandIn::SeenBy(QStringLiteral("Intake")).Goods(),
                 QStringLiteral("DatabaseId=kelt;mode=3"));
        // By the GoodsType numbers, DatabaseId travels as a String and mode as an Integer, both
        // with direction 1.
        QCOMPARE(StandIn::SeenBy(QStringLiteral("Intake")).Types(),
                 QStringLiteral("DatabaseId:1/1;mode:3/1"));
        QCOMPARE(fx.d->Counts(), QStringLiteral("5/2/3"));
        // A direct check-in of 1001 brings a plain box without icon and raises the checked-in
        // count to 3.
        QVERIFY(fx.d->Invoke("DirectSign", Q_ARG(QString, QStringLiteral("1001"))));
        QCOMPARE(fx.boxes->last().text, QStringLiteral("签到完成！"));
        QCOMPARE(fx.boxes->last().icon, MsgIcon::None);
        QCOMPARE(fx.d->Counts(), QStringLiteral("5/3/2"));
        QVERIFY(desk::InstallStandIn(QStringLiteral("SnapCheck"), true));
        // The number with a quote reaches SnapCheck unchanged as the String good CardNo.
        QVERIFY(fx.d->Invoke("SnapCheck", Q_ARG(QString, QStringLiteral("7'7"))));
        QCOMPARE(StandIn::SeenBy(QStringLiteral("SnapCheck")).Goods(),
                 QStringLiteral("DatabaseId=kelt;CardNo=7'7"));
        QCOMPARE(StandIn::SeenBy(QStringLiteral("SnapCheck")).Types(),
                 QStringLiteral("DatabaseId:1/1;CardNo:1/1"));
        QCOMPARE(fx.boxes->last().icon, MsgIcon::Warning);
        QCOMPARE(StandIn::SeenBy(QStringLiteral("Badges")).Goods(), QString());
    }

    // A check-in update that the database refuses says nothing of its own and clears the status
    // line; the list and the counts are read again and the card box is put right.
    void updateFails() {
        fx.d->Start(1);
        fx.d->Find<QLabel>("lblStation")->setText(QStringLiteral("先前的状态"));
        // Done before the trigger exists, which would refuse this update too.
        QVERIFY(server.Exec(QStringLiteral(
            "update CHRY set IsQd=1,QdTime='2024-01-03 00:00:00' where CardId='1002'")));
        // The trigger aborts every update of CHRY, so the desk's check-in of 1001 fails.
        QVERIFY(
            server.Exec(QStringLiteral("CREATE TRIGGER chryLocked BEFORE UPDATE ON CHRY "
                                       "BEGIN SELECT RAISE(ABORT,'locked'); END")));
        const QString state = desk::ChryState(server);
        fx.d->Find<QComboBox>("cbbMeeting")->setFocus();
        fx.d->Enter(QStringLiteral("1001"));
        QCOMPARE(fx.boxes->count(), 0);
        QCOMPARE(desk::ChryState(server), state);
        QCOMPARE(fx.d->Station(), QString());
        // Still 5/2/3, counting only the earlier 1002 update, which shows the counts were read
        // again after the failure.
        QCOMPARE(fx.d->Counts(), QStringLiteral("5/2/3"));
        QCOMPARE(fx.d->CardBox()->text(), QString());
        QTRY_VERIFY(fx.d->CardBox()->hasFocus());
    }

    // Without the customer columns every list read fails; counts and check-in still work.
    void customerColumnsAbsent() {
        // The desk is closed before the columns are dropped and opened again afterwards, so the
        // module starts against the narrower table.
        fx.d->Close();
        dropCustomerColumns();
        fx.OpenDesk();
        fx.d->Start(1);
        // Starting shows a single list failure, yet the counts still come out as 5/1/4.
        QCOMPARE(fx.boxes->count(), 1);
        QCOMPARE(fx.boxes->last().text, kListFails);
        QCOMPARE(fx.boxes->last().caption, QStringLiteral("提示"));
        QCOMPARE(fx.d->Counts(), QStringLiteral("5/1/4"));
        QCOMPARE(fx.d->Rows()->rowCount(), 0);
        fx.boxes->clear();
        // The check-in is stored and counted, but the list is read again and fails once more.
        fx.d->Enter(QStringLiteral("1001"));
        QCOMPARE(fx.boxes->count(), 1);
        QCOMPARE(fx.boxes->last().text, kListFails);
        QCOMPARE(fx.d->Station(), kSuccess);
        QCOMPARE(fx.d->Counts(), QStringLiteral("5/2/3"));
        QVERIFY(fx.RowOf(QStringLiteral("1001")).startsWith(QLatin1String("1|")));
        fx.boxes->clear();
        fx.d->ChooseItem("rg2", QStringLiteral("只显示签到"));
        QCOMPARE(fx.boxes->last().text, kListFails);
        QCOMPARE(fx.d->Rows()->rowCount(), 0);
    }
};

// Creates the application and runs every private slot of TestAttendance.
QTEST_MAIN(TestAttendance)
#include "test_attendance.moc"
