// The customer check-in desk (module Attendance) against a real qbnode: what it does
// differently from the card check-in on the same form code.
#include <QtTest>

#include "CheckinDesk.h"
#include "EntityTable.h"
#include "Entity_Arguments.h"
#include "MessageBoxRecorder.h"
#include "SoundPlayer.h"

namespace {
const QString kSuccess = QStringLiteral("签到成功！");
const QString kListFails = QStringLiteral("读取签到顾客数据失败，请稍候再试！");
const QString kNotAttendee = QStringLiteral("对不起，不是参会人员，请先添加到参会人员列表！");
const QStringList kCustomerColumns = {QStringLiteral("ShopName"), QStringLiteral("CusName"),
                                      QStringLiteral("Address")};
}  // namespace

class TestAttendance : public QObject {
    Q_OBJECT

    QbnodeFixture server;
    std::unique_ptr<TUserConnection> connection;
    quint32 handle = 0;
    std::unique_ptr<desk::Desk> d;
    std::unique_ptr<MessageBoxRecorder> boxes;
    std::unique_ptr<RecordingSoundPlayer> sounds;
    TArguments settings;

    void open() {
        d = std::make_unique<desk::Desk>();
        QString error;
        QVERIFY2(d->Open(QStringLiteral("Attendance"), connection.get(), &error),
                 qPrintable(error));
    }
    bool hasCustomerColumns() const {
        return server
                   .Scalar(QStringLiteral(
                       "select count(*) from pragma_table_info('Employee') where name='ShopName'"))
                   .toInt() > 0;
    }
    void addCustomerColumns() {
        if (hasCustomerColumns())
            return;
        for (const QString& column : kCustomerColumns)
            QVERIFY(
                server.Exec(QStringLiteral("ALTER TABLE Employee ADD %1 Varchar(50)").arg(column)));
    }
    void dropCustomerColumns() {
        if (!hasCustomerColumns())
            return;
        for (const QString& column : kCustomerColumns)
            QVERIFY(server.Exec(QStringLiteral("ALTER TABLE Employee DROP COLUMN %1").arg(column)));
    }
    bool hasOperation(const char* name) const {
        const QMetaObject* meta = d->Form()->metaObject();
        for (int i = 0; i < meta->methodCount(); ++i)
            if (meta->method(i).name() == name)
                return true;
        return false;
    }
    QString rowOf(const QString& number) const {
        const QList<QVariantList> rows = server.Query(
            QStringLiteral(
                "select IsQd, ifnull(QdTime,'-') from CHRY where CardId=?1 and MeetingId=1"),
            {number});
        return rows.isEmpty() ? QString()
                              : rows.first().at(0).toString() + QLatin1Char('|') +
                                    rows.first().at(1).toString();
    }

private slots:
    void initTestCase() {
        QVERIFY2(server.Start(), qPrintable(server.LastError()));
        connection = server.NewConnection();
        QVERIFY2(connection && connection->Connected(), "no connection to qbnode");
        handle = ApplicationHandleOf(qApp);
        OpenGlobalVar(handle);
        SetGlobalString(&TGlobalVar::DataId, QStringLiteral("kelt"));
        // This desk never prints a badge, whatever the settings say.
        settings.Sys_ExitAutoDBBak = true;
        SetGlobalObject(&TGlobalVar::Arguments, &settings);
    }

    void cleanupTestCase() {
        SetGlobalObject(&TGlobalVar::Arguments, nullptr);
        CloseGlobalVar();
        UnlinkGlobalVar(handle);
    }

    void init() {
        addCustomerColumns();
        QVERIFY(desk::Seed(server));
        QVERIFY(
            server.Exec(QStringLiteral("update Employee set ShopName=CardId||'号店', "
                                       "CusName='顾客'||Name, Address='地址'||CardId")));
        desk::RemoveFixtures();
        QVERIFY(desk::InstallFixture(QStringLiteral("Badges"), true));
        SetGlobalString(&TGlobalVar::MeetingId, QString());
        boxes = std::make_unique<MessageBoxRecorder>();
        sounds = std::make_unique<RecordingSoundPlayer>();
        open();
    }

    void cleanup() {
        if (d)
            d->Close();
        d.reset();
        sounds.reset();
        boxes.reset();
        desk::RemoveFixtures();
        QVERIFY(server.Exec(QStringLiteral("DROP TRIGGER IF EXISTS chryLocked")));
    }

    void formAndColumns() {
        QVERIFY(!d->Child<QPushButton>("btn4"));  // no undo
        for (const char* name : {"pnl1", "cbbMeeting", "edtCardNo", "lblStation", "btn1", "btn2",
                                 "btn3", "lblTotal", "lblIsSign", "lblNoSign", "rg1", "rg2", "lv1"})
            QVERIFY2(d->Form()->findChild<QWidget*>(QLatin1String(name)), name);
        QCOMPARE(d->Form()->windowTitle(), QStringLiteral("人员签到"));
        QCOMPARE(d->Child<QComboBox>("cbbMeeting")->count(), 2);
        QStringList headers;
        for (int c = 0; c < d->Rows()->columnCount(); ++c)
            headers << d->Rows()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(headers, (QStringList{QStringLiteral("卡号"), QStringLiteral("所属部门"),
                                       QStringLiteral("所属门店"), QStringLiteral("组员姓名"),
                                       QStringLiteral("顾客姓名"), QStringLiteral("顾客电话"),
                                       QStringLiteral("地址"), QStringLiteral("签到时间")}));
        for (const char* operation :
             {"FormShow", "FillCbbMeeting", "btn1Click", "CountSign", "ShowIsSign", "Sign",
              "IsSign", "rg1Click", "FillString", "rg2Click", "btn2Click", "DirectSign",
              "SnapCheck", "edtCardNoChange", "btn3Click", "FormCreate"})
            QVERIFY2(hasOperation(operation), operation);
        for (const char* absent : {"IsChry", "PrintCard", "btn4Click"})
            QVERIFY2(!hasOperation(absent), absent);
    }

    // Counts are the numbers of rows returned; the list shows the customer columns.
    void countsAndList() {
        d->Start(1);
        QCOMPARE(GlobalString(&TGlobalVar::MeetingId), QStringLiteral("1"));
        QCOMPARE(d->Counts(), QStringLiteral("5/1/4"));
        d->ChooseItem("rg1", QStringLiteral("详细信息"));
        QCOMPARE(d->Rows()->rowCount(), 4);
        const int row = d->RowOf(QStringLiteral("1003"));
        QVERIFY(row >= 0);
        QCOMPARE(d->Caption(row), QStringLiteral("1003"));
        QStringList cells;
        for (int c = 1; c < 8; ++c) cells << d->Cell(row, c);
        QCOMPARE(cells, (QStringList{QStringLiteral("教师"), QStringLiteral("1003号店"),
                                     QStringLiteral("王五"), QStringLiteral("顾客王五"),
                                     QStringLiteral("13800000003"), QStringLiteral("地址1003"),
                                     QStringLiteral("2024-01-02 03:04:05")}));
        // The captions carry the customer's name in place of the attendee's.
        d->ChooseItem("rg1", QStringLiteral("小图标"));
        QCOMPARE(d->Caption(d->RowOf(QStringLiteral("1003"))),
                 QStringLiteral("1003(顾客王五)2024-01-02 03:04:05"));
        d->ChooseItem("rg1", QStringLiteral("列表样式"));
        // "(顾客王五)" is 10 bytes: 8 blanks before it.
        QCOMPARE(d->Caption(d->RowOf(QStringLiteral("1001"))),
                 QString(QChar(13)).repeated(8) + QStringLiteral("1001") +
                     QString(8, QLatin1Char(' ')) + QStringLiteral("(顾客张三)") +
                     QString(25, QLatin1Char(' ')));
        d->ChooseItem("rg2", QStringLiteral("只显示签到"));
        QCOMPARE(d->Rows()->rowCount(), 1);
        d->ChooseItem("rg2", QStringLiteral("只显示未签到"));
        QCOMPARE(d->Rows()->rowCount(), 3);
        QCOMPARE(boxes->count(), 0);
    }

    // The list keeps the order the database returns, in every style.
    void listKeepsDatabaseOrder() {
        d->Start(1);
        QStringList expected;
        for (const QVariantList& r : server.Query(
                 // The desk's own statement: without an order the plan decides it.
                 QStringLiteral("SELECT CHRY.CardId,ShopName,CusNAME,DEPNAME,Mobile,QdTime,IsQd, Name,Address "
                                "FROM (CHRY INNER JOIN EMPLOYEE ON CHRY.CardId=EMPLOYEE.CardId AND "
                                "CHRY.MEETINGID=1 and isch=1  ) INNER JOIN DEPARTMENT ON "
                                "Employee.DEPID=DEPARTMENT.ID")))
            expected << r.first().toString();
        d->ChooseItem("rg1", QStringLiteral("详细信息"));
        QCOMPARE(d->Captions(), expected);
        d->ChooseItem("rg1", QStringLiteral("大图标"));
        QStringList numbers;
        for (const QString& caption : d->Captions())
            numbers << caption.section(QLatin1Char('('), 0, 0);
        QCOMPARE(numbers, expected);
    }

    void checkinRule_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("started");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("station");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("counts");
        const QString none;
        QTest::newRow("blank") << "  " << true << none << none << none << "5/1/4";
        QTest::newRow("success") << " 1001 " << true << none << kSuccess << "1001"
                                 << "5/2/3";
        QTest::newRow("already checked in")
            << "1003" << true << none << "已经签到，不要重复签到！" << none << "5/1/4";
        // No membership test here: the update finds no row, and the desk says so rather than
        // reporting a check-in that did not happen.
        QTest::newRow("not on list") << "9999" << true << kNotAttendee << none << none << "5/1/4";
        QTest::newRow("not taking part")
            << "1005" << true << kNotAttendee << none << none << "5/1/4";
        QTest::newRow("before start") << "1001" << false << kNotAttendee << none << none << "0/0/0";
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
            d->Start(1);
        d->Child<QComboBox>("cbbMeeting")->setFocus();
        const QString before = desk::ChryState(server);
        boxes->clear();
        d->Enter(typed);
        QCOMPARE(boxes->count(), box.isEmpty() ? 0 : 1);
        if (!box.isEmpty()) {
            QCOMPARE(boxes->last().text, box);
            QCOMPARE(boxes->last().caption, QStringLiteral("提示"));
            QCOMPARE(boxes->last().icon, MsgIcon::Information);
            QCOMPARE(boxes->last().buttons, MsgButtons::OK);
        }
        QCOMPARE(d->Station(), station);
        QCOMPARE(d->Counts(), counts);
        // No sound and no badge on this desk.
        QCOMPARE(sounds->played, QStringList());
        QCOMPARE(desk::FixtureGoods("Badges"), QString());
        if (stored.isEmpty()) {
            QCOMPARE(desk::ChryState(server), before);
        } else {
            QVERIFY(rowOf(stored).startsWith(QLatin1String("1|")));
            QVERIFY(!rowOf(stored).contains(QLatin1Char('.')));
        }
        if (TrimText(typed).isEmpty()) {
            QCOMPARE(d->CardBox()->text(), typed);
        } else {
            QCOMPARE(d->CardBox()->text(), QString());
            QTRY_VERIFY(d->CardBox()->hasFocus());
        }
    }

    void enrolAndPublished() {
        d->Start(1);
        QVERIFY(desk::InstallFixture(QStringLiteral("Intake"), true));
        QVERIFY(server.Exec(QStringLiteral(
            "update CHRY set IsQd=1,QdTime='2024-01-03 00:00:00' where CardId='1002'")));
        QTest::mouseClick(d->Child<QPushButton>("btn3"), Qt::LeftButton);
        QCOMPARE(desk::FixtureGoods("Intake"), QStringLiteral("DatabaseId=kelt;mode=3"));
        QCOMPARE(desk::FixtureGoodsTypes("Intake"), QStringLiteral("DatabaseId:1/1;mode:3/1"));
        QCOMPARE(d->Counts(), QStringLiteral("5/2/3"));
        QVERIFY(d->Invoke("DirectSign", Q_ARG(QString, QStringLiteral("1001"))));
        QCOMPARE(boxes->last().text, QStringLiteral("签到完成！"));
        QCOMPARE(boxes->last().icon, MsgIcon::None);
        QCOMPARE(d->Counts(), QStringLiteral("5/3/2"));
        QVERIFY(desk::InstallFixture(QStringLiteral("SnapCheck"), true));
        QVERIFY(d->Invoke("SnapCheck", Q_ARG(QString, QStringLiteral("7'7"))));
        QCOMPARE(desk::FixtureGoods("SnapCheck"), QStringLiteral("DatabaseId=kelt;CardNo=7'7"));
        QCOMPARE(desk::FixtureGoodsTypes("SnapCheck"), QStringLiteral("DatabaseId:1/1;CardNo:1/1"));
        QCOMPARE(boxes->last().icon, MsgIcon::Warning);
        QCOMPARE(desk::FixtureGoods("Badges"), QString());
    }

    // A check-in update that the database refuses says nothing of its own; the list and the
    // counts are read again and the card box is put right.
    void updateFails() {
        d->Start(1);
        d->Child<QLabel>("lblStation")->setText(QStringLiteral("先前的状态"));
        QVERIFY(server.Exec(QStringLiteral(
            "update CHRY set IsQd=1,QdTime='2024-01-03 00:00:00' where CardId='1002'")));
        QVERIFY(
            server.Exec(QStringLiteral("CREATE TRIGGER chryLocked BEFORE UPDATE ON CHRY "
                                       "BEGIN SELECT RAISE(ABORT,'locked'); END")));
        const QString state = desk::ChryState(server);
        d->Child<QComboBox>("cbbMeeting")->setFocus();
        d->Enter(QStringLiteral("1001"));
        QCOMPARE(boxes->count(), 0);
        QCOMPARE(desk::ChryState(server), state);
        QCOMPARE(d->Station(), QStringLiteral("先前的状态"));
        QCOMPARE(d->Counts(), QStringLiteral("5/2/3"));
        QCOMPARE(d->CardBox()->text(), QString());
        QTRY_VERIFY(d->CardBox()->hasFocus());
    }

    // Without the customer columns every list read fails; counts and check-in still work.
    void customerColumnsAbsent() {
        d->Close();
        dropCustomerColumns();
        open();
        d->Start(1);
        QCOMPARE(boxes->count(), 1);
        QCOMPARE(boxes->last().text, kListFails);
        QCOMPARE(boxes->last().caption, QStringLiteral("提示"));
        QCOMPARE(d->Counts(), QStringLiteral("5/1/4"));
        QCOMPARE(d->Rows()->rowCount(), 0);
        boxes->clear();
        d->Enter(QStringLiteral("1001"));
        QCOMPARE(boxes->count(), 1);
        QCOMPARE(boxes->last().text, kListFails);
        QCOMPARE(d->Station(), kSuccess);
        QCOMPARE(d->Counts(), QStringLiteral("5/2/3"));
        QVERIFY(rowOf(QStringLiteral("1001")).startsWith(QLatin1String("1|")));
        boxes->clear();
        d->ChooseItem("rg2", QStringLiteral("只显示签到"));
        QCOMPARE(boxes->last().text, kListFails);
        QCOMPARE(d->Rows()->rowCount(), 0);
    }
};

QTEST_MAIN(TestAttendance)
#include "test_attendance.moc"
