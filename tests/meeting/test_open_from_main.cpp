// Both record-keeping modules opened from the main window as the running program opens them:
// "活动信息" docks Meeting into the main window's panel, "学员类别" shows Department modally.
// The test runs from tests/meeting; the real Meeting and Department files are linked into its
// modules folder, where the main window looks for them.
#include <QtTest>

#include <QToolButton>

#include "FormDriving.h"
#include "HostFixture.h"
#include "QbnodeFixture.h"
#include "TUserConnection.h"
#include "UGlobalVar.h"

class TestOpenFromMain : public QObject, HostFixture {
    Q_OBJECT

private slots:
    void initTestCase() {
        // The program makes the global block before any module.
        QVERIFY2(StartHost(QString()), qPrintable(HostError()));
        for (const QString& name : {QStringLiteral("Meeting"), QStringLiteral("Department")})
            QVERIFY2(LinkModule(name), qPrintable(HostError()));
        QVERIFY(server.Exec(
            "INSERT OR REPLACE INTO Arguments (ID, Face_Title) VALUES (1, '会议签到管理系统')"));
        QVERIFY(server.Exec("INSERT INTO Meeting (ID, Title) VALUES (1, '年会'), (2, '周会')"));
        QVERIFY(server.Exec(
            "INSERT INTO Department (ID, DepName, DepId, PY) VALUES (1, '教师', 'T1', 'js')"));
    }

    void cleanupTestCase() { StopHost(); }

    void openBoth() {
        ModuleUnderTest host(QStringLiteral("main"), connection.get());
        host.Fill = nullptr;
        QVERIFY2(host.Show(), qPrintable(host.Error()));
        QWidget* window = host.Form();

        window->findChild<QToolButton*>(QStringLiteral("btn3"))->click();
        auto* panel = window->findChild<QWidget*>(QStringLiteral("pnl1"));
        QVERIFY(panel);
        QTableWidget* meetings = nullptr;
        for (QTableWidget* t : panel->findChildren<QTableWidget*>(QStringLiteral("lv1")))
            meetings = t;
        QVERIFY(meetings);
        QVERIFY(meetings->isVisible());
        QCOMPARE(ColumnTexts(meetings, 1), QStringList({"周会", "年会"}));

        ModalDriver modal;
        QString caption;
        QStringList categories;
        modal.then([&](QWidget* w) {
            caption = Deep(w->windowTitle());
            if (auto* lv1 = w->findChild<QTableWidget*>(QStringLiteral("lv1")))
                for (int r = 0; r < lv1->rowCount(); ++r)
                    categories << Deep(RowTexts(lv1, r).join('|'));
            w->close();
        });
        window->findChild<QToolButton*>(QStringLiteral("btn1"))->click();
        QCOMPARE(modal.handled(), 1);
        QVERIFY(modal.unexpected().isEmpty());
        QCOMPARE(caption, QStringLiteral("学员类别管理"));
        QCOMPARE(categories, QStringList({"T1|教师|js|1"}));
        // The docked meeting module is still there.
        QVERIFY(meetings->isVisible());

        host.Close();
    }
};

QTEST_MAIN(TestOpenFromMain)
#include "test_open_from_main.moc"
