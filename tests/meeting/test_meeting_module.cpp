// The meeting module, loaded through the client module component and docked as the main window
// docks it, against a real qbnode: the meeting list and its dialog, open and close, the attendee
// list and its batch delete, the QR export and the two modules it opens. The test runs from
// tests/meeting, so the module finds the stand-ins for Invite and QrPull in tests/meeting/modules.
#include <QtTest>

#include <QBuffer>
#include <QDateTimeEdit>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSettings>

#include "FormDriving.h"
#include "MessageBoxRecorder.h"
#include "QbnodeFixture.h"
#include "StandIn.h"
#include "TUserConnection.h"
#include "TestPictures.h"

// Registers the enum with Qt's meta-type system, which QTest needs before failures_data can
// declare a MsgIcon column with addColumn and failures can read it back with QFETCH.
Q_DECLARE_METATYPE(MsgIcon)

namespace {

// Hidden entries are included so a stray dot file in the export folder would still show up. The
// list is sorted so comparisons do not depend on the order the file system returns. QDir::Files
// leaves out folders, so a folder made inside the export folder is not counted here.
QStringList filesIn(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// The box after the export names the folder the files went to.
QString exportDone(const QString& folder) {
    // The folder's full path goes into the text, so callers must pass the path exactly as the
    // module reports it: the default folder under home, or the value stored in the QrExportFolder
    // setting.
    return QStringLiteral("导出学员二维码成功！在%1文件夹里面。").arg(folder);
}

}  // namespace

// All cases share one server, one connection and one temporary home folder, all set up once in
// initTestCase. init empties and reseeds the tables before every case or data row, so a case may
// change rows, stop the server or add triggers without affecting the next one.
class TestMeetingModule : public QObject {
    Q_OBJECT

    QbnodeFixture server;
    // Made once in initTestCase. Cases that stop the server leave it disconnected, and init
    // reconnects it before the next case.
    std::unique_ptr<TUserConnection> connection;
    // Becomes HOME and holds XDG_CONFIG_HOME for the whole run, so the export folder and the
    // rollcall settings live here. Its contents are removed when the object is destroyed.
    QTemporaryDir home;

    // The SQL text is the failure message, so a statement the database rejects, such as a bad seed
    // row or a trigger, names itself in the test log.
    void exec(const QString& sql, const QVariantList& params = {}) {
        QVERIFY2(server.Exec(sql, params), qPrintable(sql));
    }
    // This is the folder the module uses while the QrExportFolder setting is absent, which init
    // ensures by removing that setting. qrExportWriteError and the second half of qrExport set the
    // setting and so point the module elsewhere.
    QString exportFolder() const { return home.filePath(QStringLiteral("wximage")); }

    // Three meetings, two categories, attendees; meeting 2 is closed, meeting 1 has a NULL flag.
    void seed() {
        // IDs are given explicitly so later cases can address meetings 1 to 3 by number. Meeting
        // 2's end time has non-zero seconds, which lets layoutAndList check that seconds are shown
        // in the list.
        exec(
            "INSERT INTO Meeting (ID, Title, BeginTime, EndTime, Remark, IsClose) VALUES "
            "(1, '年会', '2026-01-05 09:00:00', '2026-01-05 18:00:00', '全体', NULL),"
            "(2, 'Weekly', '2026-02-01 08:30:00', '2026-02-01 09:30:05', '', 1),"
            "(3, '培训', '2026-03-01 13:00:00', '2026-03-01 16:00:00', 'r', 0)");
        exec(
            "INSERT INTO Department (ID, DepName, DepId, PY) VALUES (10, '教师', 'T1', 'js'), (11, "
            "'学生', 'S1', 'xs')");
        // The SQL literal 'O''1' stores the number O'1, which deleteMeetingThenAttendees uses to
        // check that a quote in a number reaches the delete statement intact.
        exec(
            "INSERT INTO Employee (CardId, DepId, Name, Company) VALUES ('A1', 10, '张三', "
            "'一中'), "
            "('B2', 11, '李四', '二中'), ('C3', 10, '王五', '三中'), ('O''1', 10, '欧阳', '四中')");
        // Meeting 1 gets A1, B2 and O'1, meeting 3 gets A1 and C3, and meeting 2 gets no
        // attendees. The "qr export, no attendee" failure row depends on meeting 2 having none.
        exec(
            "INSERT INTO CHRY (CardId, MeetingId, ISCH, IsQd) VALUES ('A1', 1, 1, 0), ('B2', 1, 0, "
            "0), "
            "('O''1', 1, 1, 0), ('A1', 3, 1, 0), ('C3', 3, 1, 0)");
    }

    // The row of lv1 that shows the meeting, or -1.
    // The Boolean "modalresult" the Invite stand-in answers with.
    static void inviteAnswers(bool changed) {
        // The answer is read by the Invite module when it is next shown. init resets it to false,
        // so a case that wants the attendee list read again after Invite closes must call this
        // with true first.
        StandIn::Configure(QStringLiteral("Invite"),
                           {{"answer", QJsonObject{{"modalresult", changed}}}});
    }
    // Matches the decimal text of the ID against column 0 and returns the first matching row, or
    // -1 from indexOf when no row shows it. Cases must look rows up this way because the list is
    // ordered by ID from highest to lowest, so a new or deleted meeting shifts the row numbers.
    static int rowOf(QTableWidget* lv1, int id) {
        return ColumnTexts(lv1, 0).indexOf(QString::number(id));
    }

    // Ticks only the first row whose number cell matches. The attendee delete acts on ticked rows,
    // so a number that is missing fails the case here instead of leading to a silent no-op delete.
    static void tick(QTableWidget* lv2, const QString& cardId) {
        const int r = ColumnTexts(lv2, 0).indexOf(cardId);
        QVERIFY2(r >= 0, qPrintable(cardId));
        lv2->item(r, 0)->setCheckState(Qt::Checked);
    }

    // Fills the meeting dialog and saves; cancels when the save leaves it open.
    static ModalDriver::Action fillAndSave(const QString& title, const QString& remark = QString(),
                                           QDateTime begin = {}, QDateTime end = {},
                                           bool* stayedOpen = nullptr) {
        // Everything is captured by value, so the returned action can run later, inside the click
        // that opens the dialog. Only the stayedOpen pointer refers to the caller's own variable,
        // which must stay alive until the click returns. A null remark or an invalid time leaves
        // that field as the dialog filled it, so a modify keeps the stored values.
        return [=](QWidget* w) {
            w->findChild<QLineEdit*>("edtTitle")->setText(title);
            if (!remark.isNull())
                w->findChild<QPlainTextEdit*>("mmoRemark")->setPlainText(remark);
            if (begin.isValid())
                w->findChild<QDateTimeEdit*>("dtpBeginTime")->setDateTime(begin);
            if (end.isValid())
                w->findChild<QDateTimeEdit*>("dtpEndTime")->setDateTime(end);
            // btn1 saves. Whether the dialog is still visible afterwards is how the test tells a
            // refused save, which keeps the dialog open and shows a box, from an accepted one,
            // which closes it.
            w->findChild<QPushButton*>("btn1")->click();
            const bool open = w->isVisible();
            if (stayedOpen)
                *stayedOpen = open;
            // After a refused save, Cancel ends the dialog so the outer click returns. Otherwise
            // cleanup's check that no modal widget is active would fail for this case.
            if (open)
                w->findChild<QPushButton*>("btn2")->click();
        };
    }

private slots:
    // The environment must be set before any module loads or any QSettings object is built, so it
    // comes first. After that, the module file, the Invite module and the server are all required,
    // and each missing one stops the whole run.
    void initTestCase() {
        QVERIFY(home.isValid());
        // The export folder defaults to "wximage" in the home folder; settings live there too.
        qputenv("HOME", QFile::encodeName(home.path()));
        // On Unix, QSettings keeps native settings under XDG_CONFIG_HOME, so the QrExportFolder
        // value written by the cases goes into the temporary home and not the user's real
        // configuration.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
        QVERIFY2(QFileInfo::exists(ModuleUnderTest::ProgramModuleFile("Meeting")),
                 qPrintable(ModuleUnderTest::ProgramModuleFile("Meeting")));
        // clickedAndHighlightedMeeting and attendeeDeleteWithoutChoice open Invite through btn4,
        // so its library must be in the modules folder next to the test binary.
        QVERIFY(QFileInfo::exists(QCoreApplication::applicationDirPath() + "/modules/Invite.dll"));
        QVERIFY2(server.Start(), qPrintable(server.LastError()));
        connection = server.NewConnection();
        QVERIFY(connection && connection->Connected());
    }

    // Runs before every case and every data row. The order matters: modules come back and the
    // server is reachable before any SQL runs, and triggers are dropped before the deletes, which
    // a DELETE trigger would otherwise refuse.
    void init() {
        // Stand-ins moved away by a case that did not finish come back.
        const QString dir = QCoreApplication::applicationDirPath() + "/modules/";
        // qrPullAndMissingModules renames both libraries to .away. If it fails between the
        // renames, the next case would otherwise find no Invite or QrPull library.
        for (const char* name : {"Invite", "QrPull"})
            if (QFile::exists(dir + name + ".away"))
                QFile::rename(dir + name + ".away", dir + name + ".dll");
        // Several failures rows stop the server and leave it stopped. Without this restart, every
        // later exec and reseed would fail.
        if (!server.IsRunning())
            QVERIFY(server.Start());
        if (!connection->Connected())
            QVERIFY(connection->Connect());
        // These names match the refuse_%1 pattern used by failures' refuse lambda and by
        // titleAfterFailedUpdate, for the three tables those cases refuse. Dropping a trigger that
        // does not exist is allowed by IF EXISTS.
        for (const char* t : {"Meeting", "Department", "CHRY"})
            exec(QStringLiteral("DROP TRIGGER IF EXISTS refuse_%1").arg(t));
        for (const char* t : {"Meeting", "Department", "Employee", "CHRY"})
            exec(QStringLiteral("DELETE FROM ") + t);
        // Cases compare exact listings of the export folder, so files from a previous case must
        // not remain there.
        QDir(exportFolder()).removeRecursively();
        QSettings(QStringLiteral("rollcall"), QStringLiteral("rollcall"))
            .remove(QStringLiteral("QrExportFolder"));
        // Clears what the Invite and QrPull modules recorded in earlier cases, so SeenBy only
        // reports goods and show counts from the current case.
        StandIn::Forget({QStringLiteral("Invite"), QStringLiteral("QrPull")});
        inviteAnswers(false);
        // Seeding comes last, after every table is empty, so the fixed IDs and numbers used by
        // seed cannot collide with leftover rows.
        seed();
    }

    // QTRY_VERIFY keeps checking for its default timeout, so a dialog that closes on a later event
    // loop turn still passes. A dialog left open by a failed case fails here instead of blocking
    // the next case.
    void cleanup() { QTRY_VERIFY(!QApplication::activeModalWidget()); }

    void layoutAndList() {
        ModuleUnderTest m(QStringLiteral("Meeting"), connection.get());
        QVERIFY(m.Dock());
        QCOMPARE(m.Form()->windowTitle(), QStringLiteral("会议管理"));
        QCOMPARE(m.Form()->parentWidget(), m.Panel());
        QCOMPARE(m.Find<QGroupBox>("grp1")->title(), QStringLiteral("会议信息"));
        QCOMPARE(m.Find<QGroupBox>("grp2")->title(), QStringLiteral("参会学员"));
        // The two tool bars: every button's bar, name, caption, place and width.
        const struct {
            // Each entry gives the tool bar's object name, the button's name, its caption as
            // UTF-8, its x position and its width. The y position of 14 and height of 25 are
            // shared by all eight buttons and are checked below.
            const char *bar, *name, *caption;
            int x, width;
        } buttons[] = {
            {"pnl1", "btn1", "新 增", 23, 75},       {"pnl1", "btn2", "修 改", 106, 75},
            {"pnl1", "btn3", "删 除", 189, 75},      {"pnl1", "btnIsClose", "关 闭", 272, 75},
            {"pnl2", "btn4", "添 加", 11, 75},       {"pnl2", "btn5", "删 除", 90, 75},
            {"pnl2", "btn6", "导出二维码", 170, 85}, {"pnl2", "btn7", "上传二维码", 259, 85}};
        // Checks the parent, the caption and the exact geometry of each button, so any layout
        // change in the form must be matched in the table above.
        for (const auto& b : buttons) {
            auto* button = m.Find<QPushButton>(b.name);
            QVERIFY2(button, b.name);
            QCOMPARE(button->parentWidget()->objectName(), QString::fromLatin1(b.bar));
            QCOMPARE(button->text(), QString::fromUtf8(b.caption));
            QCOMPARE(button->geometry(), QRect(b.x, 14, b.width, 25));
        }
        // The accessor and the client module that opens Invite and QrPull, by their names.
        for (const char* name : {"dba", "module"}) {
            auto* component = m.Form()->findChild<QObject*>(QLatin1String(name));
            QVERIFY2(component, name);
            QCOMPARE(component->metaObject()->className(),
                     name[0] == 'd' ? "TDBAccessor" : "TQBClientModule");
        }
        // Header texts are collected in column order and compared with the six expected captions.
        // lv1's column 1 must also be 146 pixels wide.
        QTableWidget* lv1 = m.Find<QTableWidget>("lv1");
        QStringList headers;
        for (int c = 0; c < lv1->columnCount(); ++c)
            headers << lv1->horizontalHeaderItem(c)->text();
        QCOMPARE(headers,
                 QStringList({"编号", "会议主题", "开始时间", "结束时间", "备注信息", "状态"}));
        QCOMPARE(lv1->columnWidth(1), 146);
        QTableWidget* lv2 = m.Find<QTableWidget>("lv2");
        QCOMPARE(lv2->horizontalHeaderItem(2)->text(), QStringLiteral("所在单位"));
        // Highest ID first; a NULL flag and 0 read as open.
        QCOMPARE(lv1->rowCount(), 3);
        QCOMPARE(RowTexts(lv1, 0), QStringList({"3", "培训", "2026-03-01 13:00:00",
                                                "2026-03-01 16:00:00", "r", "正常"}));
        QCOMPARE(RowTexts(lv1, 1), QStringList({"2", "Weekly", "2026-02-01 08:30:00",
                                                "2026-02-01 09:30:05", "", "关闭"}));
        QCOMPARE(RowTexts(lv1, 2).last(), QStringLiteral("正常"));
        QCOMPARE(lv2->rowCount(), 0);
        // A click shows the meeting's attendees, ordered by number, with a clear check box;
        // attendees whose category or attendee row is gone are not listed.
        exec("INSERT INTO Employee (CardId, DepId, Name) VALUES ('Z9', 99, 'nobody')");
        // Z9 belongs to category 99, which has no Department row, and GONE has no Employee row.
        // Neither may appear in the list, which leaves A1, B2 and O'1 ordered by number.
        exec("INSERT INTO CHRY (CardId, MeetingId) VALUES ('Z9', 1), ('GONE', 1)");
        // With the highest ID first, row 2 is meeting 1 (rows 0, 1 and 2 show meetings 3, 2 and
        // 1).
        ClickRow(lv1, 2);
        QCOMPARE(ColumnTexts(lv2, 0), QStringList({"A1", "B2", "O'1"}));
        QCOMPARE(RowTexts(lv2, 0), QStringList({"A1", "张三", "一中"}));
        QCOMPARE(lv2->item(0, 0)->checkState(), Qt::Unchecked);
        // Attendee number cells are editable and meeting cells are not. editedCaptionIsSent relies
        // on editing a number in place.
        QVERIFY(lv2->item(0, 0)->flags() & Qt::ItemIsEditable);
        QVERIFY(!(lv1->item(0, 0)->flags() & Qt::ItemIsEditable));
    }

    // A new meeting: trimmed title, the times as picked, the remark as typed; the list is read
    // again and shows it on top, open.
    void addMeeting() {
        ModuleUnderTest m(QStringLiteral("Meeting"), connection.get());
        QVERIFY(m.Dock());
        ModalDriver modal;
        QDateTime shownBegin;
        // Starts as "x" so that an empty title can only come from the dialog itself, proving both
        // that the action ran and that a new meeting's title field opens empty.
        QString shownTitle = "x", caption;
        QStringList design, tabs;
        // This order is both the tab order the dialog must have and the list passed to TabOrder,
        // which is compared against it after the dialog closes.
        const QStringList tabNames = {"edtTitle",   "mmoRemark", "dtpBeginTime",
                                      "dtpEndTime", "btn1",      "btn2"};
        modal.then([&](QWidget* w) {
            caption = w->windowTitle();
            // Each entry gives a control's name, its caption (empty for editors) and its x and y
            // position. An empty result means every control matched.
            design = DesignDifferences(w, {{"lbl1", "会议主题：", 13, 20},
                                           {"edtTitle", "", 78, 16},
                                           {"lbl2", "开始时间：", 13, 54},
                                           {"dtpBeginTime", "", 78, 52},
                                           {"lbl3", "结束时间：", 13, 89},
                                           {"dtpEndTime", "", 78, 85},
                                           {"lbl4", "备注：", 37, 124},
                                           {"mmoRemark", "", 78, 117},
                                           {"btn1", "保 存", 86, 217},
                                           {"btn2", "取 消", 174, 217}});
            tabs = TabOrder(w, tabNames);
            shownTitle = w->findChild<QLineEdit*>("edtTitle")->text();
            shownBegin = w->findChild<QDateTimeEdit*>("dtpBeginTime")->dateTime();
            // A fraction of a second that the picker does not show is not kept.
            fillAndSave("  新会议 ", "第一行\n第二行",
                        QDateTime(QDate(2026, 5, 1), QTime(10, 0, 0, 750)),
                        QDateTime(QDate(2026, 5, 2), QTime(8, 15, 30)))(w);
        });
        MessageBoxRecorder boxes;
        // The dialog's default begin time is taken when it opens. A window from two seconds before
        // the click to two seconds after it accepts that value without depending on exact timing.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
        QVERIFY(m.Click("btn1"));
        QCOMPARE(modal.handled(), 1);
        QCOMPARE(caption, QStringLiteral("编辑会议信息"));
        QCOMPARE(design, QStringList());
        QCOMPARE(tabs, tabNames);
        QCOMPARE(shownTitle, QString());
        QVERIFY(shownBegin >= before && shownBegin <= QDateTime::currentDateTime().addSecs(2));
        QCOMPARE(boxes.count(), 0);
        const auto rows = server.Query(
            "SELECT ID, Title, BeginTime, EndTime, Remark, IsClose FROM Meeting WHERE ID > 3");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][1].toString(), QStringLiteral("新会议"));
        QCOMPARE(rows[0][4].toString(), QStringLiteral("第一行\n第二行"));
        QVERIFY2(!rows[0][2].toString().contains("750"), qPrintable(rows[0][2].toString()));
        QVERIFY(rows[0][2].toString().startsWith("2026-05-01"));
        // A new meeting is stored with a NULL IsClose, which the list shows as open, the same as
        // meeting 1's seeded NULL.
        QVERIFY(rows[0][5].isNull());
        QTableWidget* lv1 = m.Find<QTableWidget>("lv1");
        QCOMPARE(lv1->rowCount(), 4);
        // The new meeting's ID is read back from the database because the module, not the test,
        // assigns it. The list must show the trimmed title and the times without sub-second parts.
        QCOMPARE(RowTexts(lv1, 0),
                 QStringList({rows[0][0].toString(), "新会议", "2026-05-01 10:00:00",
                              "2026-05-02 08:15:30", "第一行\n第二行", "正常"}));
        // Cancel adds nothing.
        modal.then([](QWidget* w) { w->findChild<QPushButton*>("btn2")->click(); });
        // The second action clicks Cancel, and the meeting count must stay at the four rows from
        // before.
        QVERIFY(m.Click("btn1"));
        QCOMPARE(server.Scalar("SELECT count(*) FROM Meeting").toInt(), 4);
        QVERIFY(modal.unexpected().isEmpty());
    }

    // The title tests of the dialog: trimmed, compared exactly with the listed titles.
    void titleTests_data() {
        // Each row gives the title typed, whether a meeting is saved, and the box text expected
        // when it is refused. The rows cover a title that differs only in letter case, which is
        // accepted, duplicates with and without surrounding blanks, empty and blank-only titles,
        // and an over-long title.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("message");
        QTest::newRow("letter case differs") << "weekly" << true << QString();
        QTest::newRow("blanks around a listed title")
            << "  Weekly  " << false << "输入的会议主题已经存在，请重新输入！";
        QTest::newRow("listed title") << "培训" << false << "输入的会议主题已经存在，请重新输入！";
        QTest::newRow("empty") << "" << false << "会议主题不能为空，请重新输入！";
        QTest::newRow("blanks only") << "   " << false << "会议主题不能为空，请重新输入！";
        // Its first 50 bytes are a listed title: refused for its width, never stored cut.
        QTest::newRow("longer than a listed title")
            << QString(50, 'q') + "tail" << false
            << "会议主题最长50个字节（一个汉字占两个字节），请缩短后再保存！";
    }
    void titleTests() {
        QFETCH(QString, typed);
        QFETCH(bool, saved);
        QFETCH(QString, message);
        // Meeting 4's title is 50 q characters. The last data row types 50 q followed by "tail",
        // whose first 50 bytes equal this title, so it must fail for its length and not be stored
        // cut down to a duplicate.
        exec("INSERT INTO Meeting (ID, Title) VALUES (4, ?)", {QString(50, 'q')});
        ModuleUnderTest m(QStringLiteral("Meeting"), connection.get());
        QVERIFY(m.Dock());
        ModalDriver modal;
        bool stayedOpen = false;
        modal.then(fillAndSave(typed, {}, {}, {}, &stayedOpen));
        MessageBoxRecorder boxes;
        QVERIFY(m.Click("btn1"));
        QCOMPARE(modal.handled(), 1);
        QCOMPARE(stayedOpen, !saved);
        // The seed plus meeting 4 makes 4 rows. One accepted save makes 5.
        QCOMPARE(server.Scalar("SELECT count(*) FROM Meeting").toInt(), saved ? 5 : 4);
        if (saved) {
            QCOMPARE(boxes.count(), 0);
            // The new meeting has the highest ID, so it is in row 0, and the list shows the
            // trimmed text.
            QCOMPARE(m.Find<QTableWidget>("lv1")->item(0, 1)->text(), typed.trimmed());
        } else {
            QCOMPARE(boxes.count(), 1);
            QCOMPARE(boxes.last().text, message);
            // Empty and over-long titles use one caption. A duplicate title uses the other,
            // shorter caption.
            QCOMPARE(boxes.last().caption,
                     message.startsWith("会议主题不能") || message.startsWith("会议主题最长")
                         ? QStringLiteral("操作提示")
                         : QStringLiteral("提示"));
            QCOMPARE(boxes.last().icon, MsgIcon::Information);
        }
    }

    // A title or remark longer than its column (GBK bytes, a Chinese character counts two) is
    // refused with a box that names the limit, when adding and when modifying; nothing is stored,
    // and the dialog stays open. At the limit the text is stored whole.
    void textWidths_data() {
        // Each row gives add or modify, the title, the remark, and the expected box text, where an
        // empty box means the save is accepted.
        QTest::addColumn<bool>("modify");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("remark");
        QTest::addColumn<QString>("box");
        const QString title =
            QStringLiteral("会议主题最长50个字节（一个汉字占两个字节），请缩短后再保存！");
        const QString remark =
            QStringLiteral("备注最长200个字节（一个汉字占两个字节），请缩短后再保存！");
        const QString zhong = QStringLiteral("中");
        const auto row = [](const char* name, bool modify, const QString& t, const QString& r,
                            const QString& box) { QTest::newRow(name) << modify << t << r << box; };
        // 50 ASCII letters is 50 bytes, exactly the title column's width, so it is stored whole.
        row("title at the limit", false, QString(50, 'a'), "r", QString());
        // In GBK each of the 25 Chinese characters takes two bytes: 25 × 2 = 50, which is at the
        // limit.
        row("title of 25 Chinese characters", true, QString(25, zhong[0]), "r", QString());
        row("title one byte over", false, QString(51, 'a'), "r", title);
        row("title one byte over, modified", true, QString(51, 'a'), "r", title);
        // 49 ASCII letters plus one two-byte character is 49 + 2 = 51 bytes, one over the limit,
        // so the character cannot be stored half cut.
        row("a Chinese character straddling the title's limit", false, QString(49, 'a') + zhong,
            "r", title);
        row("title of 81 bytes", false, QString(81, 'b'), "r", title);
        row("remark at the limit", false, "备注", QString(200, 'm'), QString());
        // 100 Chinese characters × 2 bytes = 200 bytes, exactly the remark's limit.
        row("remark of 100 Chinese characters", true, "备注", QString(100, zhong[0]), QString());
        row("remark one byte over", false, "备注", QString(201, 'm'), remark);
        row("a Chinese character straddling the remark's limit", true, "备注",
            QString(199, 'm') + zhong, remark);
        // 100 + 1 + 100 = 201 bytes, so the line break's own byte pushes the remark over 200.
        row("a line break counts", false, "备注", QString(100, 'm') + "\n" + QString(100, 'm'),
            remark);
    }
    void textWidths() {
        QFETCH(bool, modify);
        QFETCH(QString, title);
        QFETCH(QString, remark);
        QFETCH(QString, box);
        // A snapshot of every meeting's title and remark. A refused save must leave them
        // identical.
        const QList<QVariantList> before =
            server.Query("SELECT ID, Title, Remark FROM Meeting ORDER BY ID");
        ModuleUnderTest m(QStringLiteral("Meeting"), connection.get());
        QVERIFY(m.Dock());
        QTableWidget* lv1 = m.Find<QTableWidget>("lv1");
        ModalDriver modal;
        bool stayedOpen = false;
        modal.then(fillAndSave(title, remark, {}, {}, &stayedOpen));
        MessageBoxRecorder boxes;
        if (modify)
            lv1->selectRow(rowOf(lv1, 3));
        QVERIFY(m.Click(modify ? "btn2" : "btn1"));
        QCOMPARE(modal.handled(), 1);
        QVERIFY(modal.unexpected().isEmpty());
        QCOMPARE(stayedOpen, !box.isEmpty());
        if (!box.isEmpty()) {
            QCOMPARE(boxes.count(), 1);
            QCOMPARE(boxes.last().text, box);
            QCOMPARE(boxes.last().caption, QStringLiteral("操作提示"));
            QCOMPARE(boxes.last().icon, MsgIcon::Information);
            QCOMPARE(server.Query("SELECT ID, Title, Remark FROM Meeting ORDER BY ID"), before);
            return;
        }
        QCOMPARE(boxes.count(), 0);
        // A modify changes meeting 3 in place. An add creates the only row above ID 3.
        const QString where = modify ? "ID = 3" : "ID > 3";
        QCOMPARE(server.Query("SELECT Title, Remark FROM Meeting WHERE " + where),
                 QList<QVariantList>({{title, remark}}));
    }

    // Modifying without changing the title runs no title test; changing it to another listed
    // title is refused. The dialog shows the meeting's values.
    void modifyMeeting() {
        ModuleUnderTest m(QStringLiteral("Meeting"), connection.get());
        QVERIFY(m.Dock());
        QTableWidget* lv1 = m.Find<QTableWidget>("lv1");
        ModalDriver modal;
        MessageBoxRecorder boxes;
        QString shown;
        QDateTime shownEnd;
        modal.then([&](QWidget* w) {
            shown = w->findChild<QLineEdit*>("edtTitle")->text() + "|" +
                    w->findChild<QPlainTextEdit*>("mmoRemark")->toPlainText();
            shownEnd = w->findChild<QDateTimeEdit*>("dtpEndTime")->dateTime();
            // 培训 is meeting 3's own title, so an unchanged title must pass with no duplicate test.
            // Only the remark changes.
            fillAndSave("培训", "new remark")(w);
        });
        lv1->selectRow(rowOf(lv1, 3));
        QVERIFY(m.Click("btn2"));
        // Title and remark are joined with a bar so both shown values can be checked in one
        // comparison. Meeting 3's remark is "r".
        QCOMPARE(shown, QStringLiteral("培训|r"));
        QCOMPARE(shownEnd, QDateTime(QDate(2026, 3, 1), QTime(16, 0, 0)));
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(server.Scalar("SELECT Remark FROM Meeting WHERE ID=3").toString(),
                 QStringLiteral("new remark"));
        QCOMPARE(lv1->item(rowOf(lv1, 3), 4)->text(), QStringLiteral("new remark"));
        bool stayedOpen = false;
        // Weekly is meeting 2's title, so renaming meeting 3 to it must be refused with the dialog
        // left open, and the stored title must stay unchanged.
        modal.then(fillAndSave("Weekly", {}, {}, {}, &stayedOpen));
        lv1->selectRow(rowOf(lv1, 3));
        QVERIFY(m.Click("btn2"));
        QVERIFY(stayedOpen);
        QCOMPARE(boxes.last().text, QStringLiteral("输入的会议主题已经存在，请重新输入！"));
        QCOMPARE(server.Scalar("SELECT Title FROM Meeting WHERE ID=3").toString(),
                 QStringLiteral("培训"));
        QVERIFY(modal.unexpected().isEmpty());
    }

    // A meeting that ends before it starts is refused with a box, the dialog staying open and
    // nothing stored, when adding and when modifying; one stored so earlier is listed as stored,
    // and saving it needs its times mended. Ending as it starts is allowed.
    void meetingTimes_data() {
        // Each row gives add or modify, the begin and end to enter (an invalid value keeps what
        // the dialog shows), and whether the save is accepted. Meeting 4 is stored with its end
        // one year before its begin B. Keeping those times is refused. Moving the begin to B minus
        // one year minus 60 seconds puts it 60 seconds before the stored end, so that save is
        // accepted.
        QTest::addColumn<bool>("modify");
        QTest::addColumn<QDateTime>("begin");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<bool>("saved");
        const QDateTime begin(QDate(2026, 12, 18), QTime(9, 0, 0));
        QTest::newRow("a year before") << false << begin << begin.addYears(-1) << false;
        QTest::newRow("a second before") << false << begin << begin.addSecs(-1) << false;
        QTest::newRow("as it starts") << false << begin << begin << true;
        QTest::newRow("after it starts") << false << begin << begin.addSecs(3600) << true;
        QTest::newRow("stored before, kept") << true << QDateTime() << QDateTime() << false;
        QTest::newRow("stored before, begin moved back")
            << true << begin.addYears(-1).addSecs(-60) << QDateTime() << true;
        QTest::newRow("modified to end before") << true << begin << begin.addDays(-1) << false;
    }
    void meetingTimes() {
        QFETCH(bool, modify);
        QFETCH(QDateTime, begin);
        QFETCH(QDateTime, end);
        QFETCH(bool, saved);
        // The reversed meeting is inserted straight into the database, bypassing the dialog's
        // test, so the case can check how the module lists and edits such a row.
        exec(
            "INSERT INTO Meeting (ID, Title, BeginTime, EndTime, IsClose) VALUES (4, '倒置', "
            "'2026-12-18 09:00:00', '2025-12-18 09:00:00', 0)");
        const QList<QVariantList> before =
            server.Query("SELECT ID, Title, BeginTime, EndTime FROM Meeting ORDER BY ID");
        ModuleUnderTest m(QStringLiteral("Meeting"), connection.get());
        QVERIFY(m.Dock());
        QTableWidget* lv1 = m.Find<QTableWidget>("lv1");
        // Columns 1 to 3 are the title, begin and end. The reversed times must be listed as
        // stored, without any correction.
        QCOMPARE(RowTexts(lv1, rowOf(lv1, 4)).mid(1, 3),
                 QStringList({"倒置", "2026-12-18 09:00:00", "2025-12-18 09:00:00"}));
        ModalDriver modal;
        bool stayedOpen = false;
        // A modify keeps meeting 4's own title, so only the time test can refuse the save.
        modal.then(fillAndSave(modify ? "倒置" : "新会议", {}, begin, end, &stayedOpen));
        MessageBoxRecorder boxes;
        if (modify)
            lv1->selectRow(rowOf(lv1, 4));
        QVERIFY(m.Click(modify ? "btn2" : "btn1"));
        QCOMPARE(modal.handled(), 1);
        QVERIFY(modal.unexpected().isEmpty());
        QCOMPARE(stayedOpen, !saved);
        if (!saved) {
            QCOMPARE(boxes.count(), 1);
            QCOMPARE(boxes.last().text, QStringLiteral("结束时间不能早于开始时间，请重新选择！"));
            QCOMPARE(boxes.last().caption, QStringLiteral("操作提示"));
            QCOMPARE(boxes.last().icon, MsgIcon::Information);
            QCOMPARE(server.Query("SELECT ID, Title, BeginTime, EndTime FROM Meeting ORDER BY ID"),
                     before);
            return;
        }
        QCOMPARE(boxes.count(), 0);
        // Only the ordering of the stored times is checked, and the comparison is done by the
        // database. A result of 1 means the begin is not after the end.
        const auto stored =
            server.Query(QStringLiteral("SELECT BeginTime <= EndTime FROM Meeting WHERE ") +
                         (modify ? "ID = 4" : "ID > 4"));
        QCOMPARE(stored, QList<QVariantList>({{1}}));
    }

    // A failed update leaves the meeting holding the title as entered. Saving it again unchanged
    // runs no title test; adding a meeting with that title is refused, as it is listed.
    void titleAfterFailedUpdate() {
        // The trigger makes every UPDATE on Meeting fail, so each modify in this case reports the
        // update failure.
        exec(
            "CREATE TRIGGER refuse_Meeting BEFORE UPDATE ON Meeting BEGIN SELECT RAISE(ABORT, "
            "'refused'); END");
        // 50 bytes is at the title limit, so only the duplicate test can refuse this title, never
        // the width test.
        const QString longTitle = QString(50, 'w');
        ModuleUnderTest m(QStringLiteral("Meeting"), connection.get());
        QVERIFY(m.Dock());
        QTableWidget* lv1 = m.Find<QTableWidget>("lv1");
        ModalDriver modal;
        MessageBoxRecorder boxes;
        const QString updateFailed =
            QStringLiteral("对不起，将会议记录更新到数据库时发生异常，未能正确写入，请稍后重试！");
        modal.then(fillAndSave(longTitle));
        // Meeting 2's update is refused, yet its row in the list keeps the new title, as the
        // comment above the case says.
        lv1->selectRow(rowOf(lv1, 2));
        QVERIFY(m.Click("btn2"));
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, updateFailed);
        // Starts as true so that false afterwards proves the dialog closed. The title equals what
        // the list already holds for meeting 2, so no duplicate test runs.
        bool stayedOpen = true;
        modal.then(fillAndSave(longTitle, {}, {}, {}, &stayedOpen));
        lv1->selectRow(rowOf(lv1, 2));
        QVERIFY(m.Click("btn2"));
        QVERIFY(!stayedOpen);
        QCOMPARE(boxes.count(), 2);
        QCOMPARE(boxes.last().text, updateFailed);
        modal.then(fillAndSave(longTitle, {}, {}, {}, &stayedOpen));
        // No row is selected for an add. The database has no meeting with this title, but the list
        // does, so the add is refused.
        QVERIFY(m.Click("btn1"));
        QVERIFY(stayedOpen);
        QCOMPARE(boxes.last().text, QStringLiteral("输入的会议主题已经存在，请重新输入！"));
        // Three meetings mean neither refused update nor the refused add stored anything.
        QCOMPARE(server.Scalar("SELECT count(*) FROM Meeting").toInt(), 3);
        QCOMPARE(modal.handled(), 3);
        QVERIFY(modal.unexpected().isEmpty());
    }

    // The open and close command follows the status cell; the button's caption only follows a
    // click in the list. A closed meeting stays closed through a later modify (meeting 3 is
    // stored open with 0, so a modify that sent a stale flag would reopen it).
    void openCloseAndModify() {
        ModuleUnderTest m(QStringLiteral("Meeting"), connection.get());
        QVERIFY(m.Dock());
        QTableWidget* lv1 = m.Find<QTableWidget>("lv1");
        auto* button = m.Find<QPushButton>("btnIsClose");
        MessageBoxRecorder boxes;
        // Meeting 3 is stored open, with 0, so the first press of the button closes it.
        const int row = rowOf(lv1, 3);
        ClickRow(lv1, row);
        QCOMPARE(button->text(), QStringLiteral("关闭"));
        // The recorder gives OK to the confirmation box, so the close goes ahead. Two boxes
        // follow: the question and then the success message.
        boxes.setNextAnswer(MsgButton::OK);
        QVERIFY(m.Click("btnIsClose"));
        QCOMPARE(boxes.count(), 2);
        QCOMPARE(boxes.boxes()[0].text, QStringLiteral("您确定关闭此会议吗？"));
        QCOMPARE(boxes.boxes()[0].caption, QStringLiteral("提示"));
        QCOMPARE(boxes.boxes()[0].icon, MsgIcon::Question);
        QCOMPARE(boxes.boxes()[0].buttons, MsgButtons::OKCancel);
        QCOMPARE(boxes.last().text, QStringLiteral("关闭会议成功！"));
        QCOMPARE(boxes.last().icon, MsgIcon::Information);
        QCOMPARE(server.Scalar("SELECT IsClose FROM Meeting WHERE ID=3").toInt(), 1);
        QCOMPARE(lv1->item(row, 5)->text(), QStringLiteral("关闭"));
        QCOMPARE(button->text(), QStringLiteral("关闭"));  // unchanged until the next click
        // Pressed again: the cell says closed, so it asks to open; Cancel does nothing.
        boxes.clear();
        // Cancel on the confirmation means no update is sent, so IsClose stays at 1.
        boxes.setNextAnswer(MsgButton::Cancel);
        QVERIFY(m.Click("btnIsClose"));
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("您确定打开此会议吗？"));
        QCOMPARE(server.Scalar("SELECT IsClose FROM Meeting WHERE ID=3").toInt(), 1);
        // Modify the title before any reload: the meeting stays closed.
        ModalDriver modal;
        // The modify runs before the list is read again. The stored IsClose must remain 1, as the
        // comment above the case explains.
        modal.then(fillAndSave("培训（改）"));
        lv1->selectRow(row);
        QVERIFY(m.Click("btn2"));
        QCOMPARE(modal.handled(), 1);
        const auto stored = server.Query("SELECT Title, IsClose FROM Meeting WHERE ID=3");
        QCOMPARE(stored[0][0].toString(), QStringLiteral("培训（改）"));
        QCOMPARE(stored[0][1].toInt(), 1);
        QCOMPARE(lv1->item(rowOf(lv1, 3), 5)->text(), QStringLiteral("关闭"));
        // Clicking the row updates the button's caption, which now offers to open the meeting.
        // Pressing it with OK stores 0 and shows the open status.
        ClickRow(lv1, rowOf(lv1, 3));
        QCOMPARE(button->text(), QStringLiteral("打开"));
        boxes.clear();
        boxes.setNextAnswer(MsgButton::OK);
        QVERIFY(m.Click("btnIsClose"));
        QCOMPARE(boxes.last().text, QStringLiteral("打开会议成功！"));
        QCOMPARE(server.Scalar("SELECT IsClose FROM Meeting WHERE ID=3").toInt(), 0);
        QCOMPARE(lv1->item(rowOf(lv1, 3), 5)->text(), QStringLiteral("正常"));
    }

    // "添 加" opens Invite for the highlighted meeting; the attendee delete and the export act
    // on the meeting last clicked. Invite's answer decides whether the attendees are read again.
    void clickedAndHighlightedMeeting() {
        ModuleUnderTest m(QStringLiteral("Meeting"), connection.get());
        QVERIFY(m.Dock());
        QTableWidget* lv1 = m.Find<QTableWidget>("lv1");
        QTableWidget* lv2 = m.Find<QTableWidget>("lv2");
        ClickRow(lv1, rowOf(lv1, 3));  // row 0
        QCOMPARE(ColumnTexts(lv2, 0), QStringList({"A1", "C3"}));
        // The key presses only move the current row while the table has focus.
        lv1->setFocus();
        QTest::keyClick(lv1, Qt::Key_Down);  // highlights meeting 2, clicks nothing
        QTest::keyClick(lv1, Qt::Key_Down);  // meeting 1
        QCOMPARE(lv1->currentRow(), rowOf(lv1, 1));
        QCOMPARE(ColumnTexts(lv2, 0), QStringList({"A1", "C3"}));
        ModalDriver modal;
        QString shownModule;
        modal.then([&](QWidget* w) {
            shownModule = Deep(w->objectName());
            ModalDriver::close(w);
        });
        QVERIFY(m.Click("btn4"));
        QCOMPARE(shownModule, QStringLiteral("InviteForm"));
        // Goods passed to Invite are recorded as key=value strings. The meeting must be 1, the
        // highlighted one, not 3, the clicked one.
        const QStringList goods = StandIn::SeenBy(QStringLiteral("Invite")).goods;
        QVERIFY2(goods.contains("DatabaseId=kelt"), qPrintable(goods.join(',')));
        QVERIFY2(goods.contains("MeetingId=1"), qPrintable(goods.join(',')));
        QCOMPARE(ColumnTexts(lv2, 0), QStringList({"A1", "C3"}));  // Invite answered False
        // The delete acts on the clicked meeting 3, not the highlighted one.
        MessageBoxRecorder boxes;
        // A1 attends both meetings 1 and 3, so the database check below tells which meeting's row
        // the delete removed.
        tick(lv2, "A1");
        QVERIFY(m.Click("btn5"));
        QCOMPARE(boxes.last().text, QStringLiteral("删除成功！"));
        QCOMPARE(boxes.last().caption, QStringLiteral("提示"));
        QCOMPARE(boxes.last().icon, MsgIcon::Information);
        QCOMPARE(
            server.Scalar("SELECT count(*) FROM CHRY WHERE CardId='A1' AND MeetingId=3").toInt(),
            0);
        QCOMPARE(
            server.Scalar("SELECT count(*) FROM CHRY WHERE CardId='A1' AND MeetingId=1").toInt(),
            1);
        QCOMPARE(ColumnTexts(lv2, 0), QStringList({"C3"}));
        // The export too: C3 has no image, so nothing is exported.
        QVERIFY(m.Click("btn6"));
        QCOMPARE(boxes.last().text, QStringLiteral("没有可导出的学员二维码，未写入任何文件！"));
        QCOMPARE(filesIn(exportFolder()), QStringList());
        // Invite reports a change: the highlighted meeting's attendees are read.
        inviteAnswers(true);
        // The row is added while Invite is open, so only a read after Invite closes can show C3
        // for meeting 1. That read happens because Invite now answers true.
        modal.then([&](QWidget* w) {
            exec("INSERT INTO CHRY (CardId, MeetingId) VALUES ('C3', 1)");
            ModalDriver::close(w);
        });
        QVERIFY(m.Click("btn4"));
        QCOMPARE(ColumnTexts(lv2, 0), QStringList({"A1", "B2", "C3", "O'1"}));
        QVERIFY(modal.unexpected().isEmpty());
    }

    // QrPull is opened with nothing but the template goods; a missing module opens nothing.
    void qrPullAndMissingModules() {
        ModuleUnderTest m(QStringLiteral("Meeting"), connection.get());
        QVERIFY(m.Dock());
        ModalDriver modal;
        QString shown;
        modal.then([&](QWidget* w) {
            shown = Deep(w->objectName());
            ModalDriver::close(w);
        });
        QVERIFY(m.Click("btn7"));
        QCOMPARE(shown, QStringLiteral("QrPullForm"));
        QCOMPARE(StandIn::SeenBy(QStringLiteral("QrPull")).shows, 1);
        QCOMPARE(StandIn::SeenBy(QStringLiteral("QrPull")).goods,
                 QStringList());  // the template's alone

        const QString dir = QCoreApplication::applicationDirPath() + "/modules/";
        // With both libraries renamed, btn4 and btn7 must open nothing and show no box. init
        // renames them back if the case stops before the renames at the end.
        QVERIFY(QFile::rename(dir + "Invite.dll", dir + "Invite.away"));
        QVERIFY(QFile::rename(dir + "QrPull.dll", dir + "QrPull.away"));
        MessageBoxRecorder boxes;
        QTableWidget* lv1 = m.Find<QTableWidget>("lv1");
        ClickRow(lv1, 0);
        const QStringList before = ColumnTexts(m.Find<QTableWidget>("lv2"), 0);
        inviteAnswers(true);
        // Invite is set to answer true, but it never opens, so the attendee list must not be read
        // again. modal.handled stays at the one dialog from the first half of the case.
        QVERIFY(m.Click("btn4"));
        QVERIFY(m.Click("btn7"));
        QFile::rename(dir + "Invite.away", dir + "Invite.dll");
        QFile::rename(dir + "QrPull.away", dir + "QrPull.dll");
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(modal.handled(), 1);
        QVERIFY(modal.unexpected().isEmpty());
        QCOMPARE(ColumnTexts(m.Find<QTableWidget>("lv2"), 0), before);
    }

    // Deleting a meeting leaves its attendee list on screen; a delete of ticked attendees then
    // removes their rows of the deleted meeting.
    void deleteMeetingThenAttendees() {
        ModuleUnderTest m(QStringLiteral("Meeting"), connection.get());
        QVERIFY(m.Dock());
        QTableWidget* lv1 = m.Find<QTableWidget>("lv1");
        QTableWidget* lv2 = m.Find<QTableWidget>("lv2");
        ClickRow(lv1, rowOf(lv1, 1));
        QCOMPARE(ColumnTexts(lv2, 0), QStringList({"A1", "B2", "O'1"}));
        MessageBoxRecorder boxes;
        // Cancel on the confirmation must leave all three meetings in place.
        boxes.setNextAnswer(MsgButton::Cancel);
        QVERIFY(m.Click("btn3"));
        QCOMPARE(boxes.last().text, QStringLiteral("确定删除该会议信息吗？"));
        QCOMPARE(boxes.last().icon, MsgIcon::Question);
        QCOMPARE(server.Scalar("SELECT count(*) FROM Meeting").toInt(), 3);
        boxes.setNextAnswer(MsgButton::OK);
        QVERIFY(m.Click("btn3"));
        QCOMPARE(server.Scalar("SELECT count(*) FROM Meeting WHERE ID=1").toInt(), 0);
        QCOMPARE(lv1->rowCount(), 2);
        QCOMPARE(rowOf(lv1, 1), -1);
        // The deleted meeting's attendees stay on screen, and their CHRY rows stay in the
        // database, so the delete of ticked attendees below still has rows to remove.
        QCOMPARE(ColumnTexts(lv2, 0), QStringList({"A1", "B2", "O'1"}));
        QCOMPARE(server.Scalar("SELECT count(*) FROM CHRY WHERE MeetingId=1").toInt(), 3);
        // A number with a single quote goes as a literal with the quote doubled.
        tick(lv2, "O'1");
        tick(lv2, "A1");
        boxes.clear();
        QVERIFY(m.Click("btn5"));
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("删除成功！"));
        // Of meeting 1's three attendees, only B2 was not ticked, so it alone must remain.
        QCOMPARE(
            server.Scalar("SELECT group_concat(CardId) FROM CHRY WHERE MeetingId=1").toString(),
            QStringLiteral("B2"));
        QCOMPARE(ColumnTexts(lv2, 0), QStringList({"B2"}));
        // Meeting 3 also holds A1, and its two rows must be untouched by a delete aimed at meeting
        // 1.
        QCOMPARE(server.Scalar("SELECT count(*) FROM CHRY WHERE MeetingId=3").toInt(), 2);
    }

    // The attendee delete with no row ticked, or with no meeting clicked (the list may show the
    // meeting Invite was opened for): a box asks for what is missing, nothing is sent or read,
    // and the list stays; the next click on a meeting reads its attendees.
    void attendeeDeleteWithoutChoice_data() {
        // Each row gives the setup to build and the box expected when btn5 is pressed. The
        // situation text doubles as the row's name.
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("message");
        const QString tick = QStringLiteral("对不起，请先勾选需要删除的参会学员！");
        const QString meeting =
            QStringLiteral("对不起，请先在会议信息中单击选中需要删除参会学员的会议！");
        QTest::newRow("nothing ticked") << "nothing ticked" << tick;
        QTest::newRow("no meeting clicked") << "no meeting clicked" << meeting;
        QTest::newRow("Invite's meeting shown, ticked")
            << "Invite's meeting shown, ticked" << meeting;
    }
    void attendeeDeleteWithoutChoice() {
        QFETCH(QString, situation);
        QFETCH(QString, message);
        ModuleUnderTest m(QStringLiteral("Meeting"), connection.get());
        QVERIFY(m.Dock());
        QTableWidget* lv1 = m.Find<QTableWidget>("lv1");
        QTableWidget* lv2 = m.Find<QTableWidget>("lv2");
        // "nothing ticked" clicks meeting 3 and ticks no row. "no meeting clicked" builds nothing,
        // so the list is empty. The third setup lists meeting 1 through Invite without any click.
        if (situation == "nothing ticked") {
            ClickRow(lv1, rowOf(lv1, 3));
        } else if (situation == "Invite's meeting shown, ticked") {
            // Invite answering true makes the list show meeting 1's attendees after it closes,
            // even though no meeting was clicked.
            inviteAnswers(true);
            ModalDriver modal;
            modal.then([](QWidget* w) { ModalDriver::close(w); });
            lv1->selectRow(rowOf(lv1, 1));
            QVERIFY(m.Click("btn4"));
            QCOMPARE(modal.handled(), 1);
            tick(lv2, "A1");
        }
        const QStringList shown = ColumnTexts(lv2, 0);
        // Shows only if the list were read again.
        exec("INSERT INTO CHRY (CardId, MeetingId) VALUES ('B2', 3), ('C3', 1)");
        const auto chry = server.Query("SELECT CardId, MeetingId FROM CHRY ORDER BY 1, 2");
        MessageBoxRecorder boxes;
        QVERIFY(m.Click("btn5"));
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, message);
        QCOMPARE(boxes.last().caption, QStringLiteral("操作提示"));
        QCOMPARE(boxes.last().icon, MsgIcon::Error);
        QCOMPARE(ColumnTexts(lv2, 0), shown);
        QCOMPARE(server.Query("SELECT CardId, MeetingId FROM CHRY ORDER BY 1, 2"), chry);
        boxes.clear();
        // Meeting 3 now holds A1, C3 and the B2 added above. The first click after the box must
        // read all three without showing another box.
        ClickRow(lv1, rowOf(lv1, 3));
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(ColumnTexts(lv2, 0), QStringList({"A1", "B2", "C3"}));
    }

    // A caption edited in place is the number the delete sends; the re-read shows the stored ones.
    void editedCaptionIsSent() {
        ModuleUnderTest m(QStringLiteral("Meeting"), connection.get());
        QVERIFY(m.Dock());
        QTableWidget* lv2 = m.Find<QTableWidget>("lv2");
        ClickRow(m.Find<QTableWidget>("lv1"), rowOf(m.Find<QTableWidget>("lv1"), 3));
        QCOMPARE(ColumnTexts(lv2, 0), QStringList({"A1", "C3"}));
        // editItem opens the table's default editor, a QLineEdit child of lv2, which the next line
        // finds.
        lv2->editItem(lv2->item(0, 0));
        auto* editor = lv2->findChild<QLineEdit*>();
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, "C3");
        QTest::keyClick(editor, Qt::Key_Return);
        // The edited text reaches the item only after the editor commits, so the comparison is
        // retried until it does.
        QTRY_COMPARE(lv2->item(0, 0)->text(), QStringLiteral("C3"));  // committed on the next turn
        tick(lv2, "C3");  // the first row, now captioned C3
        MessageBoxRecorder boxes;
        QVERIFY(m.Click("btn5"));
        // The first row belonged to A1 but now reads C3, so the delete removed C3. A1 remains, and
        // the re-read shows only it.
        QCOMPARE(
            server.Scalar("SELECT group_concat(CardId) FROM CHRY WHERE MeetingId=3").toString(),
            QStringLiteral("A1"));
        QCOMPARE(ColumnTexts(lv2, 0), QStringList({"A1"}));
    }

    // The QR export writes one file per attendee with an image, named by the number, into the
    // export folder: a NULL image no file, an empty image an empty file, and a number that names
    // no file inside the folder is skipped. The files decode back to their numbers.
    void qrExport() {
        // Meeting 1 is emptied and refilled so its attendees are exactly the set whose images this
        // case controls.
        exec("DELETE FROM CHRY WHERE MeetingId=1");
        // Each of these numbers is inserted with a real image, and none may produce a file, in the
        // export folder or outside it.
        const QStringList odd = {"../up", "a/b", "c:d", "..", "...", "back\\slash"};
        exec("UPDATE Employee SET WXImg=? WHERE CardId='A1'", {QrJpeg("A1")});
        exec("UPDATE Employee SET WXImg=? WHERE CardId='B2'", {QrJpeg("B2")});
        // x'' is an empty blob, so C3's file must exist with zero bytes. N0, inserted next with no
        // image, must get no file.
        exec("UPDATE Employee SET WXImg=x'' WHERE CardId='C3'");
        exec("INSERT INTO Employee (CardId, DepId, Name) VALUES ('N0', 10, 'null image')");
        exec(
            "INSERT INTO CHRY (CardId, MeetingId) VALUES ('A1', 1), ('B2', 1), ('C3', 1), ('N0', "
            "1)");
        for (const QString& number : odd) {
            exec("INSERT INTO Employee (CardId, DepId, WXImg) VALUES (?, 10, ?)",
                 {number, QrJpeg(number)});
            exec("INSERT INTO CHRY (CardId, MeetingId) VALUES (?, 1)", {number});
        }
        // A B2.jpg with other content already exists. After the export, B2.jpg must decode to B2,
        // so the file was replaced.
        QFile stale(home.filePath("wximage/B2.jpg"));
        QVERIFY(QDir().mkpath(exportFolder()));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("stale content that is longer than nothing");
        stale.close();

        ModuleUnderTest m(QStringLiteral("Meeting"), connection.get());
        QVERIFY(m.Dock());
        ClickRow(m.Find<QTableWidget>("lv1"), rowOf(m.Find<QTableWidget>("lv1"), 1));
        MessageBoxRecorder boxes;
        QVERIFY(m.Click("btn6"));
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, exportDone(exportFolder()));
        QCOMPARE(boxes.last().caption, QStringLiteral("提示"));
        QCOMPARE(boxes.last().icon, MsgIcon::Information);
        QCOMPARE(filesIn(exportFolder()), QStringList({"A1.jpg", "B2.jpg", "C3.jpg"}));
        QCOMPARE(QFileInfo(home.filePath("wximage/C3.jpg")).size(), 0);
        QCOMPARE(DecodeQrFile(home.filePath("wximage/A1.jpg")), QStringLiteral("A1"));
        QCOMPARE(DecodeQrFile(home.filePath("wximage/B2.jpg")), QStringLiteral("B2"));
        QFile a1(home.filePath("wximage/A1.jpg"));
        QVERIFY(a1.open(QIODevice::ReadOnly));
        QCOMPARE(a1.readAll(), QrJpeg("A1"));           // the bytes unchanged
        // filesIn lists files only. A number such as ../up would have put up.jpg straight into the
        // home folder, so an empty list means nothing was written outside wximage.
        QCOMPARE(filesIn(home.path()), QStringList());  // nothing escaped the folder

        // The folder is a setting; a folder that does not exist yet is made.
        const QString other = home.filePath("exports/qr");
        // Points the export at a nested folder that does not exist yet. The module must create it
        // and name it in the success box.
        QSettings(QStringLiteral("rollcall"), QStringLiteral("rollcall"))
            .setValue(QStringLiteral("QrExportFolder"), other);
        QVERIFY(m.Click("btn6"));
        QCOMPARE(boxes.last().text, exportDone(other));
        QCOMPARE(filesIn(other), QStringList({"A1.jpg", "B2.jpg", "C3.jpg"}));
    }

    // A symbolic link planted under an attendee's file name, pointing out of the folder, is
    // replaced by the exported image and never written through: what it points at keeps its
    // bytes, or stays absent.
    void qrExportOverLink_data() {
        QTest::addColumn<bool>("dangling");
        QTest::newRow("link to a file") << false;
        QTest::newRow("dangling link") << true;
    }
    void qrExportOverLink() {
        QFETCH(bool, dangling);
        exec("UPDATE Employee SET WXImg=? WHERE CardId='A1'", {QrJpeg("A1")});
        // A separate temporary folder, so the link's target lies outside the export folder and is
        // removed at the end of the case.
        QTemporaryDir outside;
        const QString target = outside.filePath(QStringLiteral("target.jpg"));
        if (!dangling) {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("kept");
        }
        QVERIFY(QDir().mkpath(exportFolder()));
        // On Unix, QFile::link makes a symbolic link named A1.jpg that points at the target,
        // whether or not the target exists yet.
        QVERIFY(QFile::link(target, home.filePath("wximage/A1.jpg")));

        ModuleUnderTest m(QStringLiteral("Meeting"), connection.get());
        QVERIFY(m.Dock());
        ClickRow(m.Find<QTableWidget>("lv1"), rowOf(m.Find<QTableWidget>("lv1"), 1));
        MessageBoxRecorder boxes;
        QVERIFY(m.Click("btn6"));
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, exportDone(exportFolder()));

        QFile outsideFile(target);
        // A dangling link's target must still be missing after the export. A file target must keep
        // its four bytes.
        if (dangling) {
            QVERIFY(!outsideFile.exists());
        } else {
            QVERIFY(outsideFile.open(QIODevice::ReadOnly));
            QCOMPARE(outsideFile.readAll(), QByteArray("kept"));
        }
        const QString written = home.filePath("wximage/A1.jpg");
        QVERIFY(!QFileInfo(written).isSymLink());
        QCOMPARE(DecodeQrFile(written), QStringLiteral("A1"));
        QFile a1(written);
        QVERIFY(a1.open(QIODevice::ReadOnly));
        QCOMPARE(a1.readAll(), QrJpeg("A1"));
        // Only A1 has an image in this case. Any other entry would be a leftover from replacing
        // the link.
        QCOMPARE(filesIn(exportFolder()), QStringList({"A1.jpg"}));  // nothing left beside it
    }

    // A folder or file that cannot be written stops the export with a box in Chinese that names
    // the folder, the file when one failed, and the reason; files written before stay, and no
    // success shows.
    void qrExportWriteError_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("folder");   // the export folder, below the home folder
        QTest::addColumn<QString>("message");  // %1: the folder's full path
        QTest::addColumn<QStringList>("files");
        // The first arg call fills %1 with a literal "%1" and %2 with the reason, so each message
        // keeps a %1 that the case fills with the folder's full path. For example, with path P the
        // box must read the template with P and the reason in place.
        const QString folderFault =
            QStringLiteral("导出学员二维码失败：无法写入文件夹“%1”，%2！请检查后再试。");
        QTest::newRow("a file where the folder is")
            << "file as folder"
            << "wximage" << folderFault.arg("%1", QStringLiteral("这是一个文件，不是文件夹"))
            << QStringList();
        QTest::newRow("a file where a folder above it is")
            << "file above"
            << "blocked/wximage"
            << folderFault.arg("%1", QStringLiteral("文件夹不存在，也无法创建")) << QStringList();
        // A1 is written before the folder named B2.jpg stops the export, so the box counts 1
        // exported file and both entries remain.
        QTest::newRow("a folder under an attendee's file name")
            << "folder as file"
            << "wximage"
            << QStringLiteral(
                   "导出学员二维码失败：无法在文件夹“%1”中写入文件“B2.jpg”，已有一个同名的"
                   "文件夹！已导出1个文件。")
            << QStringList({"A1.jpg", "B2.jpg"});
    }
    void qrExportWriteError() {
        QFETCH(QString, situation);
        QFETCH(QString, folder);
        QFETCH(QString, message);
        QFETCH(QStringList, files);
        // Both images carry the text x, so the A1.jpg written before the error must decode to x.
        exec("UPDATE Employee SET WXImg=? WHERE CardId IN ('A1', 'B2')", {QrJpeg("x")});
        const QString path = home.filePath(folder);
        QSettings(QStringLiteral("rollcall"), QStringLiteral("rollcall"))
            .setValue(QStringLiteral("QrExportFolder"), path);
        // The blocker is a plain file. For "file above" it is a file named blocked, so the folder
        // blocked/wximage cannot be created. For "file as folder" it is a file at the export path
        // itself.
        QFile blocker(situation == "file above" ? home.filePath("blocked") : path);
        if (situation == "folder as file") {
            // A folder named B2.jpg sits where B2's image would be written.
            QVERIFY(QDir().mkpath(path + "/B2.jpg"));
        } else {
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            blocker.close();
        }
        ModuleUnderTest m(QStringLiteral("Meeting"), connection.get());
        QVERIFY(m.Dock());
        ClickRow(m.Find<QTableWidget>("lv1"), rowOf(m.Find<QTableWidget>("lv1"), 1));
        MessageBoxRecorder boxes;
        QVERIFY(m.Click("btn6"));
        // Removed right after the click so a leftover file cannot get in the way of later cases in
        // the shared home.
        blocker.remove();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, message.arg(path));
        QCOMPARE(boxes.last().caption, QStringLiteral("错误信息"));
        QCOMPARE(boxes.last().icon, MsgIcon::Error);
        // AllEntries also lists folders, so the B2.jpg folder appears among the written entries.
        QStringList written =
            QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        written.sort();
        QCOMPARE(written, files);
        if (!files.isEmpty())
            QCOMPARE(DecodeQrFile(path + "/A1.jpg"), QStringLiteral("x"));
    }

    // A failed read leaves lv1 empty; modify and delete then have no row, and a successful add
    // reads the list again.
    void readFails() {
        // With the table renamed, the module's read when it docks fails. The name is restored
        // before any check, so the failed read is the only effect.
        exec("ALTER TABLE Meeting RENAME TO MeetingAway");
        ModuleUnderTest m(QStringLiteral("Meeting"), connection.get());
        const bool docked = m.Dock();
        exec("ALTER TABLE MeetingAway RENAME TO Meeting");
        QVERIFY(docked);
        QTableWidget* lv1 = m.Find<QTableWidget>("lv1");
        QCOMPARE(lv1->rowCount(), 0);
        MessageBoxRecorder boxes;
        QVERIFY(m.Click("btn2"));
        QCOMPARE(boxes.last().text, QStringLiteral("对不起，请先选中需要修改的记录！"));
        ModalDriver modal;
        modal.then(fillAndSave("Weekly"));  // no list to test the title against
        QVERIFY(m.Click("btn1"));
        // One box in total, from the modify attempt. The add showed none, because with no listed
        // titles the duplicate test has nothing to match Weekly against.
        QCOMPARE(boxes.count(), 1);
        // Meetings 1 to 3 and the new Weekly make four rows, so the add read the list again even
        // though the first read had failed.
        QCOMPARE(lv1->rowCount(), 4);
        QCOMPARE(lv1->item(0, 1)->text(), QStringLiteral("Weekly"));
    }

    // Every failure the module reports, with its message, caption and icon. Failures are
    // injected by a statement the database refuses (a trigger) or by stopping the server.
    void failures_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<MsgIcon>("icon");
        // Short names keep the rows below readable. Each row's situation text picks the setup in
        // failures and also names the row.
        const MsgIcon E = MsgIcon::Error, I = MsgIcon::Information;
        auto row = [&](const char* s, const char* msg, const char* cap, MsgIcon icon) {
            QTest::newRow(s) << QString::fromLatin1(s) << QString::fromUtf8(msg)
                             << QString::fromUtf8(cap) << icon;
        };
        row("insert refused", "对不起，将会议记录写入数据库时发生异常，未能正确写入，请稍后重试！",
            "错误", E);
        row("insert, server stopped",
            "对不起，将会议记录写入数据库时发生异常，未能正确写入，请稍后重试！", "错误", E);
        row("modify without selection", "对不起，请先选中需要修改的记录！", "操作提示", E);
        row("update refused",
            "对不起，将会议记录更新到数据库时发生异常，未能正确写入，请稍后重试！", "错误", E);
        row("delete without selection", "对不起，请先选中需要删除的记录！", "操作提示", E);
        row("delete refused", "对不起，从数据库删除失败，本次操作无效！", "错误信息", E);
        row("open or close without selection", "对不起，请先选中需要操作的记录！", "操作提示", E);
        row("close refused", "对不起，关闭会议失败，请稍后再试！", "提示", I);
        row("close of a meeting renumbered elsewhere", "对不起，关闭会议失败，请稍后再试！", "提示",
            I);
        row("open refused", "对不起，打开会议失败，请稍后再试！", "提示", I);
        row("invite without selection", "对不起，请先选中需要参加的会议记录！", "错误信息", E);
        row("attendee list, server stopped", "对不起，从数据库读取参会学员信息失败，请稍后再试！",
            "错误信息", E);
        row("attendee delete refused", "删除失败，请稍后再试！", "提示", E);
        row("qr images, server stopped",
            "从服务器读取学员二维码失败，请检查应用服务器是否正常，稍后再试！", "提示", E);
        row("qr export, no attendee", "没有可导出的学员二维码，未写入任何文件！", "提示", I);
        row("qr export before any click",
            "从服务器读取学员二维码失败，请检查应用服务器是否正常，稍后再试！", "提示", E);
        row("empty title", "会议主题不能为空，请重新输入！", "操作提示", I);
        row("title listed", "输入的会议主题已经存在，请重新输入！", "提示", I);
    }
    void failures() {
        QFETCH(QString, situation);
        QFETCH(QString, message);
        QFETCH(QString, caption);
        QFETCH(MsgIcon, icon);
        // Meeting 1's attendee A1 gets a non-empty image, so the export cases have something to
        // read when the server is up.
        exec("UPDATE Employee SET WXImg=x'ffd8' WHERE CardId='A1'");
        ModuleUnderTest m(QStringLiteral("Meeting"), connection.get());
        QVERIFY(m.Dock());
        QTableWidget* lv1 = m.Find<QTableWidget>("lv1");
        QTableWidget* lv2 = m.Find<QTableWidget>("lv2");
        ModalDriver modal;
        MessageBoxRecorder boxes;
        // Each trigger is named refuse_ plus the table, the form init drops before the next case.
        auto refuse = [&](const char* table, const char* when) {
            exec(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %2 ON %1 BEGIN SELECT "
                                "RAISE(ABORT, 'refused'); END")
                     .arg(QLatin1String(table), QLatin1String(when)));
        };
        const QStringList listBefore = ColumnTexts(lv1, 1);
        const int meetingsBefore = server.Scalar("SELECT count(*) FROM Meeting").toInt();
        if (situation == "insert refused" || situation == "insert, server stopped") {
            if (situation == "insert refused")
                refuse("Meeting", "INSERT");
            // The server is stopped only after the dialog opens, so docking and the list read
            // succeed and only the insert meets the stopped server.
            modal.then([&](QWidget* w) {
                if (situation != "insert refused")
                    server.Stop();
                fillAndSave("新的")(w);
            });
            QVERIFY(m.Click("btn1"));
            QCOMPARE(ColumnTexts(lv1, 1), listBefore);
        } else if (situation == "modify without selection") {
            QVERIFY(m.Click("btn2"));
        } else if (situation == "update refused") {
            refuse("Meeting", "UPDATE");
            const int row = rowOf(lv1, 2);
            lv1->selectRow(row);
            modal.then(fillAndSave("Weekly 2"));
            QVERIFY(m.Click("btn2"));
            // The failed update leaves the cell showing Weekly, yet the next dialog shows what was
            // entered.
            QCOMPARE(lv1->item(row, 1)->text(), QStringLiteral("Weekly"));
            QCOMPARE(boxes.count(), 1);
            // The listed meeting keeps what was entered: the next dialog shows it.
            QString shown;
            modal.then([&](QWidget* w) {
                shown = w->findChild<QLineEdit*>("edtTitle")->text();
                ModalDriver::close(w);
            });
            lv1->selectRow(row);
            QVERIFY(m.Click("btn2"));
            QCOMPARE(shown, QStringLiteral("Weekly 2"));
        } else if (situation == "delete without selection") {
            QVERIFY(m.Click("btn3"));
        } else if (situation == "delete refused") {
            refuse("Meeting", "DELETE");
            // Row 0 is meeting 3. Two boxes follow: the confirmation answered OK, and the failure.
            lv1->selectRow(0);
            boxes.setNextAnswer(MsgButton::OK);
            QVERIFY(m.Click("btn3"));
            QCOMPARE(boxes.count(), 2);
            QCOMPARE(ColumnTexts(lv1, 1), listBefore);
        } else if (situation == "open or close without selection") {
            QVERIFY(m.Click("btnIsClose"));
        } else if (situation == "close refused" || situation == "open refused") {
            refuse("Meeting", "UPDATE");
            // Meeting 3 is open and meeting 2 is closed, so each situation's press tries the
            // opposite change, which the UPDATE trigger refuses. The status cell must stay as it
            // was.
            const int row = rowOf(lv1, situation == "close refused" ? 3 : 2);
            const QString status = lv1->item(row, 5)->text();
            lv1->selectRow(row);
            boxes.setNextAnswer(MsgButton::OK);
            QVERIFY(m.Click("btnIsClose"));
            QCOMPARE(boxes.count(), 2);
            QCOMPARE(lv1->item(row, 5)->text(), status);
        } else if (situation == "close of a meeting renumbered elsewhere") {
            const int row = rowOf(lv1, 3);
            lv1->selectRow(row);
            // The renumbering happens after selection, so the module's update by ID 3 matches no
            // row and must be reported as a failed close. The row at ID 30 stays open.
            exec("UPDATE Meeting SET ID=30 WHERE ID=3");
            boxes.setNextAnswer(MsgButton::OK);
            QVERIFY(m.Click("btnIsClose"));
            QCOMPARE(boxes.count(), 2);
            QCOMPARE(lv1->item(row, 5)->text(), QStringLiteral("正常"));
            QCOMPARE(server.Scalar("SELECT IsClose FROM Meeting WHERE ID=30").toInt(), 0);
        } else if (situation == "qr export, no attendee") {
            // Meeting 2 has no attendees, so the export finds nothing to write.
            ClickRow(lv1, rowOf(lv1, 2));
            QVERIFY(m.Click("btn6"));
        } else if (situation == "invite without selection") {
            QVERIFY(m.Click("btn4"));
        } else if (situation == "attendee list, server stopped") {
            ClickRow(lv1, rowOf(lv1, 1));
            const QStringList shown = ColumnTexts(lv2, 0);
            QVERIFY(server.Stop());
            boxes.clear();
            // With the server stopped, reading meeting 3's attendees fails, and the previous list
            // must stay on screen.
            ClickRow(lv1, rowOf(lv1, 3));
            QCOMPARE(ColumnTexts(lv2, 0), shown);
        } else if (situation == "attendee delete refused") {
            refuse("CHRY", "DELETE");
            ClickRow(lv1, rowOf(lv1, 1));
            tick(lv2, "A1");
            // Added before the refused delete, so the list that follows includes C3 only if it was
            // read again.
            exec("INSERT INTO CHRY (CardId, MeetingId) VALUES ('C3', 1)");
            QVERIFY(m.Click("btn5"));
            QCOMPARE(ColumnTexts(lv2, 0), QStringList({"A1", "B2", "C3", "O'1"}));  // read again
        } else if (situation == "qr images, server stopped") {
            ClickRow(lv1, rowOf(lv1, 1));
            QVERIFY(server.Stop());
            QVERIFY(m.Click("btn6"));
        } else if (situation == "qr export before any click") {
            // Selecting a row is not a click, so the export has no meeting and reports the read
            // failure.
            lv1->selectRow(0);
            QVERIFY(m.Click("btn6"));
        } else if (situation == "empty title" || situation == "title listed") {
            bool stayedOpen = false;
            modal.then(
                fillAndSave(situation == "empty title" ? " " : "年会", {}, {}, {}, &stayedOpen));
            QVERIFY(m.Click("btn1"));
            QVERIFY(stayedOpen);
        } else {
            QFAIL("unknown situation");
        }
        // Some situations show a confirmation box first, so only the last box is checked against
        // the row.
        QVERIFY(boxes.count() >= 1);
        QCOMPARE(boxes.last().text, message);
        QCOMPARE(boxes.last().caption, caption);
        QCOMPARE(boxes.last().icon, icon);
        // No queued dialog action may be left unused, and no unexpected modal widget may have
        // appeared.
        QCOMPARE(modal.pending(), 0);
        QVERIFY(modal.unexpected().isEmpty());
        QCOMPARE(filesIn(exportFolder()), QStringList());
        // Situations that stop the server cannot query the count, so the check is skipped for
        // them. init restarts the server afterwards.
        if (server.IsRunning())
            QCOMPARE(server.Scalar("SELECT count(*) FROM Meeting").toInt(), meetingsBefore);
    }
};

// Builds the application object and runs every private slot in declaration order, with init and
// cleanup around each case and each data row.
QTEST_MAIN(TestMeetingModule)
#include "test_meeting_module.moc"
