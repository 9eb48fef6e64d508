// The category module, loaded through the client module component as the main window loads it,
// against a real qbnode: the list, the dialog with its initials and number tests, "连续添加",
// modify and delete, the opaque password, and every failure message.
#include <QtTest>

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>

#include "FormDriving.h"
#include "MessageBoxRecorder.h"
#include "QbnodeFixture.h"
#include "TUserConnection.h"

// Drives the category module the way the main window loads it, against a live database server, and
// checks its list, its edit dialog, deletion and every message box it raises. Each test opens its
// own module instance, queues handlers that act on the dialogs it opens, clicks a button on the
// module, and then compares the recorded boxes, the table rows and the database rows. init reseeds
// three categories before every test, and cleanup waits until no modal widget is left. Registering
// MsgIcon with the metatype system lets failures_data put icons in a data column and failures
// fetch them.
Q_DECLARE_METATYPE(MsgIcon)

namespace {

// An opaque stored password as wide as its column.
const QString kHash = QStringLiteral("$s1$c2FsdHNhbHQ$aGFzaGhhc2gxMjM0NTY3ODk0");

// Fills the category dialog and saves it; cancels when the save leaves it open.
ModalDriver::Action fillAndSave(const QString& number, const QString& name, bool chain = false,
                                bool* stayedOpen = nullptr, const QString& initials = QString()) {
    // The lambda captures by value, so the returned action still holds its texts after fillAndSave
    // has returned and the driver runs it later.
    return [=](QWidget* w) {
        w->findChild<QLineEdit*>("edtDepId")->setText(number);
        w->findChild<QLineEdit*>("edt1")->setText(name);
        // A null initials argument leaves the initials edit as the dialog computed it from the
        // name. An empty but non-null string would clear it.
        if (!initials.isNull())
            w->findChild<QLineEdit*>("edtPY")->setText(initials);
        w->findChild<QCheckBox*>("chk1")->setChecked(chain);
        w->findChild<QPushButton*>("btn1")->click();
        // The dialog is still visible only when the save was refused. If it closed, the save went
        // through.
        const bool open = w->isVisible();
        if (stayedOpen)
            *stayedOpen = open;
        // Cancelling a refused dialog ends its modal loop, so the module's click returns and the
        // test can go on to inspect the boxes.
        if (open)
            w->findChild<QPushButton*>("btn2")->click();
    };
}

}  // namespace

// Every slot opens the module on the one shared connection. init resets the data first, so tests
// do not depend on each other's rows or on the order they run in.
class TestDepartmentModule : public QObject {
    Q_OBJECT

    QbnodeFixture server;
    // Opened once in initTestCase. init reconnects it, because the stopped-server failure case
    // leaves it disconnected.
    std::unique_ptr<TUserConnection> connection;

    // On failure, the SQL text becomes the test's failure message.
    void exec(const QString& sql, const QVariantList& params = {}) {
        QVERIFY2(server.Exec(sql, params), qPrintable(sql));
    }
    // Finds a row by the text in its first column and returns -1 when no row has that number. The
    // search is exact, so "a1" and "A1" give different rows.
    static int rowOf(QTableWidget* lv1, const QString& number) {
        return ColumnTexts(lv1, 0).indexOf(number);
    }

private slots:
    // Fails early with the module's file path when the module is missing, before any server is
    // started.
    void initTestCase() {
        QVERIFY2(QFileInfo::exists(ModuleUnderTest::ProgramModuleFile("Department")),
                 qPrintable(ModuleUnderTest::ProgramModuleFile("Department")));
        QVERIFY2(server.Start(), qPrintable(server.LastError()));
        connection = server.NewConnection();
        QVERIFY(connection && connection->Connected());
    }

    // The failure tests may stop the server or drop the connection, so each test restarts and
    // reconnects as needed before reseeding.
    void init() {
        if (!server.IsRunning())
            QVERIFY(server.Start());
        if (!connection->Connected())
            QVERIFY(connection->Connect());
        // The failure tests create this trigger to refuse statements. Dropping it here stops a
        // refusal from leaking into later tests.
        exec("DROP TRIGGER IF EXISTS refuse_Department");
        for (const char* t : {"Meeting", "Department", "Employee", "CHRY"})
            exec(QStringLiteral("DELETE FROM ") + t);
        // The seed covers the three password forms: an opaque hash for ID 1, an empty string for
        // ID 2 and NULL for ID 3. The doubled quote stores the number x'q for ID 3, which the
        // delete and duplicate tests reuse.
        exec(
            "INSERT INTO Department (ID, DepName, Password, DepId, PY) VALUES (1, '教师', ?, 'T1', "
            "'js'), "
            "(2, '学生', '', 'a1', 'xs'), (3, '家长', NULL, 'x''q', 'jz')",
            {kHash});
    }

    // Waits until no dialog or box is left modal, so a dialog left open by a failed test does not
    // take the next test's handlers.
    void cleanup() { QTRY_VERIFY(!QApplication::activeModalWidget()); }

    // The main window shows the module modally; the list is read when it shows.
    void openedModally() {
        ModuleUnderTest m(QStringLiteral("Department"), connection.get());
        QStringList rows, headers;
        QString caption;
        int width = 0, shown = 0;
        QObject* accessor = nullptr;
        // The callback runs once the window shows. Closing it from the callback ends the modal
        // call, and ended reports whether the module ran without an error.
        const bool ended = m.ShowModal([&](QWidget* w) {
            ++shown;
            caption = w->windowTitle();
            auto* lv1 = w->findChild<QTableWidget*>("lv1");
            for (int r = 0; r < lv1->rowCount(); ++r) rows << RowTexts(lv1, r).join('|');
            for (int c = 0; c < lv1->columnCount(); ++c)
                headers << lv1->horizontalHeaderItem(c)->text();
            width = w->width();
            accessor = w->findChild<QObject*>(QStringLiteral("dba"));
            w->close();
        });
        QVERIFY2(ended, qPrintable(m.Error()));
        QCOMPARE(shown, 1);
        QCOMPARE(caption, QStringLiteral("学员类别管理"));
        QCOMPARE(width, 569);
        // The table rows come out in ascending ID order, 1 to 3, and the last column reads 1, 2, 3
        // for them.
        QVERIFY(accessor);  // the form's accessor, by its name
        QCOMPARE(headers, QStringList({"类别编号", "类别名称", "拼音简码", "序号"}));
        // Ascending key; the password never shows.
        QCOMPARE(rows, QStringList({"T1|教师|js|1", "a1|学生|xs|2", "x'q|家长|jz|3"}));
    }

    // The initials follow every change of the name; typed initials stay until the name changes.
    void initials_data() {
        // Each row pairs a name with the initials expected right after typing it. Appending "课"
        // afterwards must turn those initials into the same text plus "k".
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::newRow("Chinese") << "教师"
                                 << "js";
        QTest::newRow("three characters") << "学生会"
                                          << "xsh";
        // Latin letters and digits add nothing: "Class 3A" gives "" and "A组2班" gives "zb". Only
        // the Chinese characters count.
        QTest::newRow("Latin and digits") << "Class 3A"
                                          << "";
        QTest::newRow("mixed") << "A组2班"
                               << "zb";
        // The blanks are dropped: " 家 长 " gives "jz", the same as "家长".
        QTest::newRow("with blanks") << " 家 长 "
                                     << "jz";
        // An empty name gives empty initials, and after the change the expected text is just "k".
        QTest::newRow("empty") << ""
                               << "";
    }
    void initials() {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        ModuleUnderTest m(QStringLiteral("Department"), connection.get());
        QVERIFY(m.Show());
        ModalDriver modal;
        QString computed, typed, afterChange, caption;
        bool passwordHidden = false, chainShown = false, changeHidden = false;
        modal.then([&](QWidget* w) {
            caption = w->windowTitle();
            auto* py = w->findChild<QLineEdit*>("edtPY");
            auto* edt1 = w->findChild<QLineEdit*>("edt1");
            passwordHidden = !w->findChild<QLineEdit*>("edt2")->isVisible() &&
                             !w->findChild<QLineEdit*>("edt3")->isVisible();
            chainShown = w->findChild<QCheckBox*>("chk1")->isVisible();
            changeHidden = !w->findChild<QCheckBox*>("chk2")->isVisible();
            // setText on the name edit triggers the recalculation, so the initials can be read
            // straight after without any event processing.
            edt1->setText(name);
            computed = py->text();
            // Typed initials are overwritten by the next name change. The final check expects the
            // computed initials plus "k", not "own".
            py->setText("own");
            typed = py->text();
            edt1->setText(name + "课");
            afterChange = py->text();
            ModalDriver::close(w);
        });
        // Clicking the module's add button opens the dialog modally. The queued handler runs
        // inside that click, so all the captures are set once it returns.
        QVERIFY(m.Click("btn1"));
        QCOMPARE(modal.handled(), 1);
        QCOMPARE(caption, QStringLiteral("编辑学员类别"));
        QVERIFY(passwordHidden && chainShown && changeHidden);
        QCOMPARE(computed, initials);
        QCOMPARE(typed, QStringLiteral("own"));
        QCOMPARE(afterChange, initials + "k");
    }

    // A new category: trimmed values, an empty password, a row with an empty "序号", no reload.
    void addCategory() {
        ModuleUnderTest m(QStringLiteral("Department"), connection.get());
        QVERIFY(m.Show());
        QTableWidget* lv1 = m.Find<QTableWidget>("lv1");
        // The row is written behind the module's back. It stays out of the list because saving
        // appends a row without reading the table again, which is why the count below is 4, not 5.
        exec(
            "INSERT INTO Department (ID, DepName, DepId) VALUES (9, 'behind', 'B9')");  // not shown
                                                                                        // until
                                                                                        // reopened
        ModalDriver modal;
        QStringList design, tabs;
        const QStringList tabNames = {"edtDepId", "edt1", "edtPY", "edt2", "edt3",
                                      "chk1",     "chk2", "btn1",  "btn2"};
        modal.then([&](QWidget* w) {
            // Each entry gives a widget name, its expected text and its position. An empty result
            // means the dialog layout matches all of them.
            design = DesignDifferences(w, {{"lblDepId", "类别编号：", 42, 33},
                                           {"edtDepId", "", 112, 28},
                                           {"lbl1", "类别名称：", 42, 77},
                                           {"edt1", "", 112, 75},
                                           {"lbl4", "拼音简码：", 42, 121},
                                           {"edtPY", "", 112, 118},
                                           {"lbl2", "登录密码：", 42, 165},
                                           {"edt2", "", 112, 161},
                                           {"lbl3", "确认密码：", 42, 209},
                                           {"edt3", "", 112, 204},
                                           {"chk2", "修改密码", 32, 240},
                                           {"btn1", "保 存", 94, 273},
                                           {"btn2", "取 消", 184, 273},
                                           {"chk1", "连续添加", 24, 312}});
            // The tab order must follow the same list: the three visible edits, the two hidden
            // password edits, both check boxes, then save and cancel.
            tabs = TabOrder(w, tabNames);
            // The blanks around the number, name and initials check that each value is trimmed
            // before it is stored and shown.
            fillAndSave("  D1 ", " 职员 ", false, nullptr, " zy ")(w);
        });
        MessageBoxRecorder boxes;
        QVERIFY(m.Click("btn1"));
        QCOMPARE(design, QStringList());
        QCOMPARE(tabs, tabNames);
        QCOMPARE(boxes.count(), 0);
        const auto rows = server.Query(
            "SELECT DepId, DepName, PY, Password, ID FROM Department WHERE DepId='D1'");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][0].toString(), QStringLiteral("D1"));
        QCOMPARE(rows[0][1].toString(), QStringLiteral("职员"));
        QCOMPARE(rows[0][2].toString(), QStringLiteral("zy"));
        // A new category stores an empty string as its password, not NULL. This check tells the
        // two apart.
        QVERIFY(!rows[0][3].isNull());
        QCOMPARE(rows[0][3].toString(), QString());
        // The ID comes from the database. It lands above the row with ID 9 that was inserted
        // behind the module.
        QVERIFY(rows[0][4].toInt() > 9);
        QCOMPARE(lv1->rowCount(), 4);
        // The new row's "序号" cell stays empty, unlike the cells of rows read from the table.
        QCOMPARE(RowTexts(lv1, 3), QStringList({"D1", "职员", "zy", ""}));
        // Modifying the new category, whose key the list does not hold yet, changes its row and
        // leaves its empty password empty.
        modal.then(fillAndSave("D1", "职员二"));
        lv1->selectRow(3);
        QVERIFY(m.Click("btn2"));
        QCOMPARE(boxes.count(), 0);
        const auto after =
            server.Query("SELECT DepName, Password FROM Department WHERE DepId='D1'");
        QCOMPARE(after.size(), 1);
        QCOMPARE(after[0][0].toString(), QStringLiteral("职员二"));
        QCOMPARE(after[0][1].toString(), QString());
        // The row is updated in place, so its "序号" cell stays empty after the modify.
        QCOMPARE(RowTexts(lv1, 3), QStringList({"D1", "职员二", "zye", ""}));
    }

    // The number tests: trimmed, exact comparison with the listed numbers, letter case counting.
    void numberTests_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("caption");
        // Every refused case expects exactly one information box and the dialog still open. A
        // saved case expects no box and a fourth row.
        QTest::newRow("listed") << "T1"
                                << "n" << false << "输入的类型编号已经存在，请重新输入！"
                                << "提示";
        QTest::newRow("listed, blanks around")
            << " T1  "
            << "n" << false << "输入的类型编号已经存在，请重新输入！"
            << "提示";
        // "A1" differs from the listed "a1" only in letter case. It is saved, because the
        // comparison is exact.
        QTest::newRow("case differs") << "A1"
                                      << "n" << true << ""
                                      << "";
        QTest::newRow("with a quote, listed")
            << "x'q"
            << "n" << false << "输入的类型编号已经存在，请重新输入！"
            << "提示";
        // A number of blanks only counts as empty once it is trimmed.
        QTest::newRow("empty number") << "  "
                                      << "n" << false << "类型编号不能为空，请重新输入！"
                                      << "操作提示";
        QTest::newRow("empty name") << "N1"
                                    << " " << false << "类型名称不能为空，请重新输入！"
                                    << "操作提示";
        // 14 single-byte letters exceed the 12-byte limit that the message names.
        QTest::newRow("longer than 12 bytes")
            << "ABCDEFGHIJKLMN"
            << "n" << false << "类别编号最长12个字节（一个汉字占两个字节），请缩短后再保存！"
            << "操作提示";
    }
    void numberTests() {
        QFETCH(QString, number);
        QFETCH(QString, name);
        QFETCH(bool, saved);
        QFETCH(QString, message);
        QFETCH(QString, caption);
        ModuleUnderTest m(QStringLiteral("Department"), connection.get());
        QVERIFY(m.Show());
        ModalDriver modal;
        bool stayedOpen = false;
        modal.then(fillAndSave(number, name, false, &stayedOpen));
        MessageBoxRecorder boxes;
        QVERIFY(m.Click("btn1"));
        QCOMPARE(modal.handled(), 1);
        QCOMPARE(stayedOpen, !saved);
        // The table starts with three rows, so exactly one more means the save went through.
        QCOMPARE(server.Scalar("SELECT count(*) FROM Department").toInt(), saved ? 4 : 3);
        if (saved) {
            QCOMPARE(boxes.count(), 0);
            // Only the new row has an ID above the seeded 1 to 3.
            const QString stored =
                server.Scalar("SELECT DepId FROM Department WHERE ID > 3").toString();
            QCOMPARE(stored, number.trimmed());
            // The row shows the number as entered; the list is not read again.
            QCOMPARE(m.Find<QTableWidget>("lv1")->item(3, 0)->text(), number.trimmed());
        } else {
            QCOMPARE(boxes.count(), 1);
            QCOMPARE(boxes.last().text, message);
            QCOMPARE(boxes.last().caption, caption);
            QCOMPARE(boxes.last().icon, MsgIcon::Information);
        }
    }

    // A number, name or initials longer than its column (GBK bytes, a Chinese character counts
    // two) is refused with a box that names the limit, when adding and when modifying; nothing
    // is stored and the dialog stays open. At the limit the text is stored whole.
    void textWidths_data() {
        QTest::addColumn<bool>("modify");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::addColumn<QString>("box");
        // Builds the expected message from the field's caption and its byte limit, so every
        // refused row checks the exact limit named.
        const auto limit = [](const char* what, int bytes) {
            return QStringLiteral("%1最长%2个字节（一个汉字占两个字节），请缩短后再保存！")
                .arg(QString::fromUtf8(what))
                .arg(bytes);
        };
        const QChar zhong = QStringLiteral("中")[0];
        const auto row = [](const char* name, bool modify, const QString& number, const QString& n,
                            const QString& py, const QString& box) {
            QTest::newRow(name) << modify << number << n << py << box;
        };
        // 12 letters are 12 bytes, exactly the number's limit, so the number is stored whole.
        row("number at the limit", false, QString(12, 'N'), "名", "m", QString());
        // 6 Chinese characters also make 12 bytes. At the limit the modify is accepted.
        row("number of 6 Chinese characters", true, QString(6, zhong), "名", "m", QString());
        row("number one byte over", false, QString(13, 'N'), "名", "m", limit("类别编号", 12));
        // 11 letters plus one Chinese character make 11 + 2 = 13 bytes. That is refused even
        // though the string has only 12 characters.
        row("a Chinese character straddling the number's limit", true, QString(11, 'N') + zhong,
            "名", "m", limit("类别编号", 12));
        // 20 Chinese characters are 40 bytes, the name's limit. 41 letters, or 39 letters plus one
        // Chinese character, make 41 bytes and are refused.
        row("name at the limit", false, "N1", QString(20, zhong), "m", QString());
        row("name one byte over", true, "N1", QString(41, 'n'), "m", limit("类别名称", 40));
        row("a Chinese character straddling the name's limit", false, "N1",
            QString(39, 'n') + zhong, "m", limit("类别名称", 40));
        // The initials allow 20 bytes: 20 letters are stored, 21 are refused.
        row("initials at the limit", true, "N1", "名", QString(20, 'p'), QString());
        row("initials one byte over", false, "N1", "名", QString(21, 'p'), limit("拼音简码", 20));
    }
    void textWidths() {
        QFETCH(bool, modify);
        QFETCH(QString, number);
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QFETCH(QString, box);
        // A snapshot taken before the click. A refused save must leave every row exactly as it
        // was.
        const QList<QVariantList> before =
            server.Query("SELECT ID, DepId, DepName, PY FROM Department ORDER BY ID");
        ModuleUnderTest m(QStringLiteral("Department"), connection.get());
        QVERIFY(m.Show());
        ModalDriver modal;
        bool stayedOpen = false;
        modal.then(fillAndSave(number, name, false, &stayedOpen, initials));
        MessageBoxRecorder boxes;
        // Modifying works on row 1, the seeded ID 2 with number a1. Adding needs no selection.
        if (modify)
            m.Find<QTableWidget>("lv1")->selectRow(1);
        QVERIFY(m.Click(modify ? "btn2" : "btn1"));
        QCOMPARE(modal.handled(), 1);
        QVERIFY(modal.unexpected().isEmpty());
        QCOMPARE(stayedOpen, !box.isEmpty());
        if (!box.isEmpty()) {
            QCOMPARE(boxes.count(), 1);
            QCOMPARE(boxes.last().text, box);
            QCOMPARE(boxes.last().caption, QStringLiteral("操作提示"));
            QCOMPARE(boxes.last().icon, MsgIcon::Information);
            QCOMPARE(server.Query("SELECT ID, DepId, DepName, PY FROM Department ORDER BY ID"),
                     before);
            return;
        }
        QCOMPARE(boxes.count(), 0);
        // A modify changes ID 2 in place, while an add creates a row above ID 3. In both cases the
        // stored values must equal the entered ones unchanged.
        const QString where = modify ? "ID = 2" : "ID > 3";
        QCOMPARE(server.Query("SELECT DepId, DepName, PY FROM Department WHERE " + where),
                 QList<QVariantList>({{number, name, initials}}));
    }

    // Modifying without changing the number runs no duplicate test; the stored password goes
    // back unchanged; the "序号" cell stays. Changing the number to a listed one is refused.
    void modifyCategory() {
        ModuleUnderTest m(QStringLiteral("Department"), connection.get());
        QVERIFY(m.Show());
        QTableWidget* lv1 = m.Find<QTableWidget>("lv1");
        ModalDriver modal;
        MessageBoxRecorder boxes;
        QStringList shown;
        bool chainHidden = false, changeShown = false;
        modal.then([&](QWidget* w) {
            // The dialog is filled with the stored number, name and initials. The first password
            // edit stays empty even for ID 1, whose password is the hash.
            for (const char* e : {"edtDepId", "edt1", "edtPY", "edt2"})
                shown << w->findChild<QLineEdit*>(e)->text();
            chainHidden = !w->findChild<QCheckBox*>("chk1")->isVisible();
            changeShown = w->findChild<QCheckBox*>("chk2")->isVisible();
            // The number stays "T1", so the listed "T1", which is this same row, raises no
            // duplicate box.
            fillAndSave("T1", "老师", false, nullptr, "ls")(w);
        });
        lv1->selectRow(0);
        QVERIFY(m.Click("btn2"));
        QCOMPARE(shown, QStringList({"T1", "教师", "js", ""}));  // the stored initials; no password
        QVERIFY(chainHidden && changeShown);
        QCOMPARE(boxes.count(), 0);
        const auto row =
            server.Query("SELECT DepId, DepName, PY, Password FROM Department WHERE ID=1");
        QCOMPARE(row[0][1].toString(), QStringLiteral("老师"));
        QCOMPARE(row[0][2].toString(), QStringLiteral("ls"));
        // The hidden password edits are left empty, and the stored hash comes back byte for byte.
        QCOMPARE(row[0][3].toString(), kHash);
        // The "序号" cell keeps the "1" read from the table.
        QCOMPARE(RowTexts(lv1, 0), QStringList({"T1", "老师", "ls", "1"}));
        // A category without a stored password keeps none.
        modal.then(fillAndSave("X2", "家长们"));
        lv1->selectRow(2);
        QVERIFY(m.Click("btn2"));
        QCOMPARE(boxes.count(), 0);
        const auto third = server.Query("SELECT DepId, Password FROM Department WHERE ID=3");
        QCOMPARE(third[0][0].toString(), QStringLiteral("X2"));
        QVERIFY(third[0][1].isNull());
        bool stayedOpen = false;
        // Changing ID 1's number to "a1", which ID 2 holds, is refused. The row keeps "T1".
        modal.then(fillAndSave("a1", "n", false, &stayedOpen));
        lv1->selectRow(0);
        QVERIFY(m.Click("btn2"));
        QVERIFY(stayedOpen);
        QCOMPARE(boxes.last().text, QStringLiteral("输入的类型编号已经存在，请重新输入！"));
        QCOMPARE(server.Scalar("SELECT DepId FROM Department WHERE ID=1").toString(),
                 QStringLiteral("T1"));
        QVERIFY(modal.unexpected().isEmpty());
    }

    // With "连续添加" ticked, each save opens a fresh dialog; a cancel ends the chain, and so does
    // a save with it clear.
    void continuousAdd() {
        ModuleUnderTest m(QStringLiteral("Department"), connection.get());
        QVERIFY(m.Show());
        QTableWidget* lv1 = m.Find<QTableWidget>("lv1");
        ModalDriver modal;
        QStringList firstShown;
        bool chainedStartTicked = false;
        // The handlers run for successive dialogs. The first saves with the chain ticked, so the
        // second handler sees the fresh dialog opened by that save.
        modal.then(fillAndSave("C1", "一班", true));
        modal.then([&](QWidget* w) {
            firstShown << w->findChild<QLineEdit*>("edtDepId")->text()
                       << w->findChild<QLineEdit*>("edt1")->text();
            chainedStartTicked = w->findChild<QCheckBox*>("chk1")->isChecked();
            fillAndSave("C2", "二班", true)(w);
        });
        // The third dialog also saves with the chain ticked, which opens a fourth. That one is
        // cancelled, ending the chain with three new rows.
        modal.then(fillAndSave("C3", "三班", true));
        modal.then([](QWidget* w) { w->findChild<QPushButton*>("btn2")->click(); });
        MessageBoxRecorder boxes;
        QVERIFY(m.Click("btn1"));
        QCOMPARE(modal.handled(), 4);
        QVERIFY(modal.unexpected().isEmpty());
        // The fresh dialog starts with an empty number and name, but the "连续添加" box stays ticked.
        QCOMPARE(firstShown, QStringList({"", ""}));
        QVERIFY(chainedStartTicked);
        QCOMPARE(
            server
                .Scalar(
                    "SELECT group_concat(DepId) FROM (SELECT DepId FROM Department ORDER BY ID)")
                .toString(),
            QStringLiteral("T1,a1,x'q,C1,C2,C3"));
        QCOMPARE(lv1->rowCount(), 6);
        // "三班" gives the initials "sb".
        QCOMPARE(RowTexts(lv1, 5), QStringList({"C3", "三班", "sb", ""}));
        // Rows 3 to 5 are the added ones, and none of them has a "序号" value.
        QCOMPARE(ColumnTexts(lv1, 3).mid(3), QStringList({"", "", ""}));
        // A duplicate inside the chain is refused against the categories just added.
        bool stayedOpen = false;
        modal.then(fillAndSave("C4", "四班", true));
        // "C1" was added by the earlier chain and appended to the list, so it is refused.
        // fillAndSave then cancels, which ends this chain after C4.
        modal.then(fillAndSave("C1", "again", true, &stayedOpen));
        QVERIFY(m.Click("btn1"));
        QVERIFY(stayedOpen);
        QCOMPARE(boxes.last().text, QStringLiteral("输入的类型编号已经存在，请重新输入！"));
        // Saved with the box clear: the chain ends after that one.
        modal.then(fillAndSave("C5", "五班", false));
        QVERIFY(m.Click("btn1"));
        // 3 seeded rows, plus C1 to C3, C4 and C5, make 8. No handler is left over.
        QCOMPARE(server.Scalar("SELECT count(*) FROM Department").toInt(), 8);
        QCOMPARE(modal.pending(), 0);
        QVERIFY(modal.unexpected().isEmpty());
    }

    // A category that attendees still name is not deleted: a box names how many, no question is
    // asked, and the joined lists (the meeting module's attendee list) keep showing them. An
    // unused category is deleted by its number: numbers that differ in letter case are distinct
    // categories, and a number with a quote is deleted without an SQL error.
    void deleteCategory() {
        // Employee.DepId holds the category's ID, not its number. E1 names ID 1 ("T1"), and E2 and
        // E3 name ID 4 ("A1"), which gives the counts 1 and 2 checked below.
        exec("INSERT INTO Department (ID, DepName, DepId, PY) VALUES (4, '大写', 'A1', 'dx')");
        exec("INSERT INTO Meeting (ID, Title) VALUES (1, '年会')");
        exec(
            "INSERT INTO Employee (CardId, DepId, Name, Company) VALUES ('E1', 1, '张三', 'c'), "
            "('E2', 4, '李四', 'c'), "
            "('E3', 4, '王五', 'c')");
        exec("INSERT INTO CHRY (CardId, MeetingId) VALUES ('E1', 1), ('E2', 1), ('E3', 1)");
        // The meeting module is docked before anything is deleted. Its attendee list for meeting 1
        // is read now, and read again at the end to show the refusals left it intact.
        ModuleUnderTest meeting(QStringLiteral("Meeting"), connection.get());
        QVERIFY(meeting.Dock());
        ClickRow(meeting.Find<QTableWidget>("lv1"), 0);
        QCOMPARE(ColumnTexts(meeting.Find<QTableWidget>("lv2"), 0),
                 QStringList({"E1", "E2", "E3"}));

        ModuleUnderTest m(QStringLiteral("Department"), connection.get());
        QVERIFY(m.Show());
        QTableWidget* lv1 = m.Find<QTableWidget>("lv1");
        MessageBoxRecorder boxes;
        lv1->selectRow(rowOf(lv1, "a1"));
        // Answering the question with Cancel must delete nothing, so the count stays at 4.
        boxes.setNextAnswer(MsgButton::Cancel);
        QVERIFY(m.Click("btn3"));
        QCOMPARE(boxes.last().text, QStringLiteral("确定删除该科室信息吗？"));
        QCOMPARE(boxes.last().caption, QStringLiteral("提示"));
        QCOMPARE(boxes.last().icon, MsgIcon::Question);
        QCOMPARE(boxes.last().buttons, MsgButtons::OKCancel);
        QCOMPARE(server.Scalar("SELECT count(*) FROM Department").toInt(), 4);
        // "a1" goes, "A1" stays.
        lv1->selectRow(rowOf(lv1, "a1"));
        boxes.setNextAnswer(MsgButton::OK);
        QVERIFY(m.Click("btn3"));
        QCOMPARE(server.Scalar("SELECT group_concat(DepId) FROM Department").toString(),
                 QStringLiteral("T1,x'q,A1"));
        QCOMPARE(ColumnTexts(lv1, 0), QStringList({"T1", "x'q", "A1"}));
        // The number x'q holds a quote. Deleting it must show only the question box, with no error
        // box after it.
        lv1->selectRow(rowOf(lv1, "x'q"));
        boxes.setNextAnswer(MsgButton::OK);
        boxes.clear();
        QVERIFY(m.Click("btn3"));
        QCOMPARE(boxes.count(), 1);  // the question alone: no error
        QCOMPARE(server.Scalar("SELECT group_concat(DepId) FROM Department").toString(),
                 QStringLiteral("T1,A1"));

        // The categories in use: one box each, naming how many attendees, and nothing deleted.
        for (const auto& [number, attendees] : {std::pair{"T1", 1}, std::pair{"A1", 2}}) {
            lv1->selectRow(rowOf(lv1, QLatin1String(number)));
            boxes.clear();
            QVERIFY(m.Click("btn3"));
            QCOMPARE(boxes.count(), 1);
            QCOMPARE(boxes.last().text,
                     QStringLiteral("对不起，该类别下还有%1名学员，不能删除！请先把这些学员改到"
                                    "其他类别或删除。")
                         .arg(attendees));
            QCOMPARE(boxes.last().caption, QStringLiteral("操作提示"));
            QCOMPARE(boxes.last().icon, MsgIcon::Information);
        }
        QCOMPARE(server.Scalar("SELECT group_concat(DepId) FROM Department").toString(),
                 QStringLiteral("T1,A1"));
        QCOMPARE(ColumnTexts(lv1, 0), QStringList({"T1", "A1"}));
        QCOMPARE(server.Scalar("SELECT count(*) FROM Employee").toInt(), 3);

        ClickRow(meeting.Find<QTableWidget>("lv1"), 0);
        QCOMPARE(ColumnTexts(meeting.Find<QTableWidget>("lv2"), 0),
                 QStringList({"E1", "E2", "E3"}));
    }

    // Every failure the module reports. Failures come from a refused statement (a trigger) or a
    // stopped server.
    void failures_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<MsgIcon>("icon");
        const MsgIcon E = MsgIcon::Error, I = MsgIcon::Information;
        // The row name doubles as the situation string, which failures matches to choose what to
        // do.
        auto row = [&](const char* s, const char* msg, const char* cap, MsgIcon icon) {
            QTest::newRow(s) << QString::fromLatin1(s) << QString::fromUtf8(msg)
                             << QString::fromUtf8(cap) << icon;
        };
        row("insert refused", "对不起，将科室记录写入数据库时发生异常，未能正确写入，请稍后重试！",
            "错误", E);
        row("insert, server stopped",
            "对不起，将科室记录写入数据库时发生异常，未能正确写入，请稍后重试！", "错误", E);
        row("modify without selection", "对不起，请先选中需要修改的记录！", "操作提示", E);
        row("update refused",
            "对不起，将科室记录更新到数据库时发生异常，未能正确写入，请稍后重试！", "错误", E);
        row("delete without selection", "对不起，请先选中需要删除的记录！", "操作提示", E);
        row("delete refused", "对不起，从数据库删除失败，本次操作无效！", "错误信息", E);
        row("empty number", "类型编号不能为空，请重新输入！", "操作提示", I);
        row("empty name", "类型名称不能为空，请重新输入！", "操作提示", I);
        row("password and confirmation differ", "密码和确认密码不相同，请重新输入！", "操作提示",
            I);
        row("number listed", "输入的类型编号已经存在，请重新输入！", "提示", I);
    }
    void failures() {
        QFETCH(QString, situation);
        QFETCH(QString, message);
        QFETCH(QString, caption);
        QFETCH(MsgIcon, icon);
        ModuleUnderTest m(QStringLiteral("Department"), connection.get());
        QVERIFY(m.Show());
        QTableWidget* lv1 = m.Find<QTableWidget>("lv1");
        ModalDriver modal;
        MessageBoxRecorder boxes;
        // The trigger aborts every statement of the given kind on the table. init drops it again
        // before the next test.
        auto refuse = [&](const char* when) {
            exec(QStringLiteral("CREATE TRIGGER refuse_Department BEFORE %1 ON Department BEGIN "
                                "SELECT RAISE(ABORT, "
                                "'refused'); END")
                     .arg(QLatin1String(when)));
        };
        const QStringList listBefore = ColumnTexts(lv1, 0);
        bool stayedOpen = false;
        if (situation == "insert refused") {
            refuse("INSERT");
            // The chain box is ticked, but the failure closes the dialog without opening another.
            // modal.pending() == 0 at the end confirms that no further dialog took a handler.
            modal.then(fillAndSave("N1", "新", true));  // the chain ends with the failure
            QVERIFY(m.Click("btn1"));
            QCOMPARE(ColumnTexts(lv1, 0), listBefore);
        } else if (situation == "insert, server stopped") {
            modal.then([&](QWidget* w) {
                // The server stops while the dialog is open, so the save itself meets the stopped
                // server. init restarts it for the next test.
                server.Stop();
                fillAndSave("N1", "新", true)(w);
            });
            QVERIFY(m.Click("btn1"));
            QCOMPARE(ColumnTexts(lv1, 0), listBefore);
        } else if (situation == "modify without selection") {
            // No row is selected, so the click shows the selection message and opens no dialog.
            QVERIFY(m.Click("btn2"));
        } else if (situation == "update refused") {
            refuse("UPDATE");
            lv1->selectRow(1);
            modal.then(fillAndSave("a2", "学生们"));
            QVERIFY(m.Click("btn2"));
            // The refused update leaves the list row showing its old values.
            QCOMPARE(RowTexts(lv1, 1), QStringList({"a1", "学生", "xs", "2"}));
            QCOMPARE(boxes.count(), 1);
            // Opening the same row again, the dialog shows the values that were refused, "a2" and
            // "学生们", rather than the stored "a1" and "学生".
            QStringList shown;
            modal.then([&](QWidget* w) {
                shown << w->findChild<QLineEdit*>("edtDepId")->text()
                      << w->findChild<QLineEdit*>("edt1")->text();
                ModalDriver::close(w);
            });
            lv1->selectRow(1);
            QVERIFY(m.Click("btn2"));
            QCOMPARE(shown, QStringList({"a2", "学生们"}));
        } else if (situation == "delete without selection") {
            QVERIFY(m.Click("btn3"));
        } else if (situation == "delete refused") {
            refuse("DELETE");
            lv1->selectRow(0);
            boxes.setNextAnswer(MsgButton::OK);
            QVERIFY(m.Click("btn3"));
            // Two boxes: the confirmation question answered with OK, then the error box for the
            // refused delete.
            QCOMPARE(boxes.count(), 2);
            QCOMPARE(ColumnTexts(lv1, 0), listBefore);
        } else if (situation == "empty number" || situation == "empty name" ||
                   situation == "number listed") {
            // An empty number, an empty name, or the listed "T1" each stop the save before any
            // statement runs. The box appears and the dialog stays open.
            modal.then(fillAndSave(situation == "empty number" ? ""
                                   : situation == "empty name" ? "N1"
                                                               : "T1",
                                   situation == "empty name" ? "" : "名", false, &stayedOpen));
            QVERIFY(m.Click("btn1"));
            QVERIFY(stayedOpen);
        } else if (situation == "password and confirmation differ") {
            // The edits are hidden, so only a program can make them differ.
            modal.then([&](QWidget* w) {
                // The two password edits are filled with different texts before saving, which
                // brings up the mismatch box.
                w->findChild<QLineEdit*>("edt2")->setText("one");
                w->findChild<QLineEdit*>("edt3")->setText("two");
                fillAndSave("N1", "名", false, &stayedOpen)(w);
            });
            QVERIFY(m.Click("btn1"));
            QVERIFY(stayedOpen);
        } else {
            QFAIL("unknown situation");
        }
        // Only the last box is compared, so the delete case's question box before the error does
        // not matter.
        QVERIFY(boxes.count() >= 1);
        QCOMPARE(boxes.last().text, message);
        QCOMPARE(boxes.last().caption, caption);
        QCOMPARE(boxes.last().icon, icon);
        QCOMPARE(modal.pending(), 0);
        QVERIFY(modal.unexpected().isEmpty());
        // With the server stopped nothing can be counted. Otherwise the three seeded rows must be
        // all that remain.
        if (server.IsRunning())
            QCOMPARE(server.Scalar("SELECT count(*) FROM Department").toInt(), 3);
    }

    // A failed read shows no rows; an add then stores the category but shows no row for it.
    void readFails() {
        // The table is renamed only while the module reads its list, so the read fails. It is
        // renamed back at once so the later add and query can reach it.
        exec("ALTER TABLE Department RENAME TO DepartmentAway");
        ModuleUnderTest m(QStringLiteral("Department"), connection.get());
        const bool shown = m.Show();
        exec("ALTER TABLE DepartmentAway RENAME TO Department");
        QVERIFY(shown);
        QTableWidget* lv1 = m.Find<QTableWidget>("lv1");
        QCOMPARE(lv1->rowCount(), 0);
        ModalDriver modal;
        MessageBoxRecorder boxes;
        // With no list to test against, "T1" raises no duplicate box and is stored a second time,
        // giving the count of 2 below. No row appears for it.
        modal.then(fillAndSave("T1", "n"));  // no list to test against
        QVERIFY(m.Click("btn1"));
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(server.Scalar("SELECT count(*) FROM Department WHERE DepId='T1'").toInt(), 2);
        QCOMPARE(lv1->rowCount(), 0);
        // The list holds no rows to select, so modifying shows the selection message.
        QVERIFY(m.Click("btn2"));
        QCOMPARE(boxes.last().text, QStringLiteral("对不起，请先选中需要修改的记录！"));
    }
};

// Creates the application object that the module's widgets and message boxes need, then runs every
// private slot with its data rows.
QTEST_MAIN(TestDepartmentModule)
#include "test_department_module.moc"
