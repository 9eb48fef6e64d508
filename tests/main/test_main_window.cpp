// The main window module, loaded through the real loader against a real qbnode: the settings
// row in the global block, docking and modal modules, the exit question and the shutdown
// message. The test runs from tests/main, so the window finds its stand-in modules in
// tests/main/modules (welcome, Tally, Knobs; Outbox whose initialisation refuses; Outreach and
// Lottery whose forms cannot be made).
#include <QtTest>

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>

#include "Entity_Arguments.h"
#include "FormatSettings.h"
#include "MessageBoxRecorder.h"
#include "ModuleUnderTest.h"
#include "QBException.h"
#include "QbHandles.h"
#include "QbnodeFixture.h"
#include "StandIn.h"
#include "TDBAccessor.h"
#include "TQBClientModule.h"
#include "TQBWinMessages.h"
#include "TUserConnection.h"
#include "UGlobalVar.h"

namespace {

// Path of the main module as the loader resolves it. initTestCase checks that it exists before
// starting anything else.
QString mainModuleFile() {
    return ModuleUnderTest::ProgramModuleFile(QStringLiteral("main"));
}

QString standIn(const QString& name) {
    return QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/modules/") + name +
                     QStringLiteral(".dll"))
        .absoluteFilePath();
}

// Tells whether a library is loaded into this process by searching /proc/self/maps for its
// canonical path. canonicalFilePath follows symlinks, and it is empty for a file that does not
// exist, so a missing or renamed file always reads as not mapped. If maps cannot be opened, the
// answer is also false.
bool isMapped(const QString& file) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const QString canonical = QFileInfo(file).canonicalFilePath();
    return !canonical.isEmpty() && maps.readAll().contains(QFile::encodeName(canonical));
}

// The main window as the program holds it, and what it shows of the module docked into it.
struct MainWindow : ModuleUnderTest {
    explicit MainWindow(TUserConnection* connection)
        : ModuleUnderTest(QStringLiteral("main"), connection) {
        Fill = nullptr;
    }
    // Reads the form's dynamic DockedId property. The tests expect -1 when nothing is docked and 0
    // for a docked form. QVariant::toInt gives 0 for a property that was never set, so the tests
    // pair 0 with a check of docked().
    int dockedId() const { return Form()->property("DockedId").toInt(); }
    QWidget* panel() const { return Find<QWidget>("pnl1"); }
    // The module form placed in pnl1, or nullptr.
    QWidget* docked() const {
        const auto children =
            panel()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        return children.isEmpty() ? nullptr : children.first();
    }
    // Text of the second status pane. Before Show it still holds its design text, and after Show
    // it holds the operator line.
    QString operatorPane() const { return Find<QLabel>("RzStatusPane2")->text(); }
    TQBClientModule* component(const char* name) const { return Find<TQBClientModule>(name); }
};

// Resolves the Arguments handle in the global block to the settings object. It is null when no
// object is stored, which init asserts at the start of every case.
TArguments* settingsObject() {
    return GlobalObjectAs<TArguments>(&TGlobalVar::Arguments);
}

// Counts "QBClient_Shutdown" as the program's receiver would see it.
struct ShutdownListener {
    TQBWinMessages receiver;
    QList<QPair<quint32, quintptr>> arrived;
    ShutdownListener() {
        receiver.RegisterMessage(QStringLiteral("QBClient_Shutdown"));
        QObject::connect(&receiver, &TQBWinMessages::OnMsgArrived,
                         [this](TQBWinMessages*, const QString& name, quint32 w, quintptr l) {
                             if (name == QLatin1String("QBClient_Shutdown"))
                                 arrived.append({w, l});
                         });
    }
};

}  // namespace

// One qbnode, one connection and one global block are shared by all cases. init and cleanup reset
// the settings table, the block fields the cases read, and any settings object a case left behind.
class TestMainWindow : public QObject {
    Q_OBJECT

    QbnodeFixture server;
    std::unique_ptr<TUserConnection> connection;
    QString createArguments;
    quint32 handle = 0;

    // QVERIFY2 returns only from this helper on failure. The failure is recorded, but the calling
    // case goes on with its next line.
    void exec(const QString& sql) { QVERIFY2(server.Exec(sql), qPrintable(sql)); }

private slots:
    void initTestCase() {
        QVERIFY2(QFileInfo::exists(mainModuleFile()), qPrintable(mainModuleFile()));
        QVERIFY2(server.Start(), qPrintable(server.LastError()));
        connection = server.NewConnection();
        QVERIFY2(connection && connection->Connected(), "no connection to qbnode");
        // The table's own CREATE statement, kept so init can rebuild Arguments after cases that
        // delete its rows, rename it or drop columns.
        createArguments =
            server.Scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'Arguments'"))
                .toString();
        QVERIFY(!createArguments.isEmpty());
        // This application's handle, used to open the global block and later compared with the
        // first parameter of the shutdown message.
        handle = ApplicationHandleOf(qApp);
        // The program makes the block before any module; so does the test.
        OpenGlobalVar(handle);
    }

    // Closes this process's view of the block and then removes the block by the same handle it was
    // opened with.
    void cleanupTestCase() {
        CloseGlobalVar();
        UnlinkGlobalVar(handle);
    }

    // Every case starts from the server's one settings row and an empty block.
    void init() {
        // Both names are dropped because noSettingsObject renames Arguments to ArgumentsAway, and
        // that copy would otherwise survive into later cases.
        exec(QStringLiteral("DROP TABLE IF EXISTS Arguments"));
        exec(QStringLiteral("DROP TABLE IF EXISTS ArgumentsAway"));
        exec(createArguments);
        exec(
            QStringLiteral("INSERT INTO Arguments (ID, Face_Title, Print_Title) VALUES (1, "
                           "'会议签到管理系统', '参会证')"));
        SetGlobalString(&TGlobalVar::MasterAccount, QString());
        // A sentinel value. A successful Show is expected to reset it to 0, while
        // missingColumnEndsShow expects it to stay 5, which shows the failure came before that
        // step.
        GlobalVar->CameraIndex = 5;
        QVERIFY(!settingsObject());
    }

    void cleanup() {
        // A failed case may leave a settings object behind; the window that made it is gone.
        delete settingsObject();
        // The object is deleted first and then its handle is cleared, so the block never keeps a
        // handle to a freed object.
        SetGlobalObject(&TGlobalVar::Arguments, nullptr);
        QVERIFY(!QApplication::activeModalWidget());
    }

    void showSetsBlockFormatsAndDocksWelcome() {
        SetGlobalString(&TGlobalVar::MasterAccount, QStringLiteral("admin"));
        MainWindow w(connection.get());
        QVERIFY(w.Show());
        QVERIFY(w.Form()->isVisible());
        QCOMPARE(w.Form()->windowTitle(), QStringLiteral("澄屿会议签到管理软件"));
        QVERIFY(settingsObject());
        QCOMPARE(settingsObject()->Face_Title, QStringLiteral("会议签到管理系统"));
        // The sentinel 5 set in init is now 0, so Show reset the camera index.
        QCOMPARE(GlobalVar->CameraIndex, 0);
        QCOMPARE(w.operatorPane(), QStringLiteral("当前操作员：admin"));
        // The welcome page is docked with the code word and nothing else of its own.
        QCOMPARE(w.dockedId(), 0);
        QWidget* page = w.docked();
        QVERIFY(page);
        QCOMPARE(page->objectName(), QStringLiteral("welcomeForm"));
        QVERIFY(page->isVisible());
        const StandIn::Seen seen = StandIn::SeenBy(QStringLiteral("welcome"));
        QCOMPARE(seen.goods, QStringList{QStringLiteral("DatabaseId=kelt")});
        QVERIFY(seen.templateGoods.contains(QStringLiteral("InActiveForm=false")));
        QCOMPARE(seen.templateGoods.size(), 2);  // DockPanelPtr, InActiveForm
        // The docked page fills the panel exactly: its geometry equals the panel's own rect,
        // starting at 0,0.
        QCOMPARE(page->geometry(), w.panel()->rect());
        // The process formats, also after the system announces a change of its settings.
        QEvent localeChange(QEvent::LocaleChange);
        QCoreApplication::sendEvent(qApp, &localeChange);
        const FormatSettings f = GetFormatSettings();
        QCOMPARE(f.ShortDateFormat, QStringLiteral("yyyy-MM-dd"));
        QCOMPARE(f.LongDateFormat, QStringLiteral("yyyy-MM-dd"));
        QCOMPARE(f.ShortTimeFormat, QStringLiteral("hh:nn:ss"));
        QCOMPARE(f.LongTimeFormat, QStringLiteral("hh:nn:ss"));
        QCOMPARE(f.DateSeparator, QLatin1Char('-'));
        QCOMPARE(f.TimeSeparator, QLatin1Char(':'));
        // A worked value: 5 March 2024 at 7:08:09 must print with zero-padded month, day and hour,
        // a dash as date separator and a colon as time separator.
        QCOMPARE(DateTimeToStr(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9))),
                 QStringLiteral("2024-03-05 07:08:09"));
    }

    // With no operator account in the block, the pane shows only its prefix.
    void operatorPaneWithoutLogin() {
        MainWindow w(connection.get());
        QVERIFY(w.Show());
        QCOMPARE(w.operatorPane(), QStringLiteral("当前操作员："));
    }

    // Create builds the form without showing it, so the status pane still holds its design text.
    // The loader's FormShow then shows it.
    void layoutAndCaptions() {
        MainWindow w(connection.get());
        QVERIFY(w.Create());
        QVERIFY(!w.Form()->isVisible());
        const char* names[] = {"btn1", "btn2", "btn3",  "btn13", "btn15",
                               "btn4", "btn5", "btn10", "btn14", "btn17"};
        const QStringList captions = {"学员类别", "学员信息", "活动信息", "活动签到", "统计报表",
                                      "系统设置", "签到抽奖", "短信群发", "发送记录", "退出"};
        auto* toolbar = w.Form()->findChild<QToolBar*>(QStringLiteral("tlb1"));
        QVERIFY(toolbar);
        for (int i = 0; i < 10; ++i) {
            auto* b = toolbar->findChild<QToolButton*>(QLatin1String(names[i]));
            QVERIFY2(b, names[i]);
            QCOMPARE(b->text(), captions.at(i));
            QCOMPARE(b->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
            QCOMPARE(b->iconSize(), QSize(64, 64));
            QCOMPARE(b->icon().availableSizes(), QList<QSize>({QSize(64, 64)}));
            // Every button is 71 by 83 pixels around a 64-pixel icon, and the toolbar is 86 high.
            QCOMPARE(b->size(), QSize(71, 83));
        }
        QCOMPARE(toolbar->height(), 86);
        QVERIFY(w.Form()->findChild<QWidget*>(QStringLiteral("StatusBar")));
        QVERIFY(w.Form()->findChild<QWidget*>(QStringLiteral("mm1")));
        QVERIFY(w.Form()->findChild<QObject*>(QStringLiteral("Module")));
        QVERIFY(w.Form()->findChild<QObject*>(QStringLiteral("Modal1")));
        QVERIFY(w.Form()->findChild<QObject*>(QStringLiteral("dba")));
        auto* home = w.Form()->findChild<QLabel*>(QStringLiteral("rzstspn1"));
        QVERIFY(home);
        QCOMPARE(home->text(), QStringLiteral("软件首页"));
        QVERIFY(home->font().bold());
        QVERIFY(home->font().underline());
        QCOMPARE(home->palette().color(QPalette::WindowText), QColor(Qt::blue));
        QCOMPARE(home->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(w.operatorPane(), QStringLiteral("状态栏"));
        // The menu: 系统设置 (操作员管理, 数据库管理, 退出) and 帮助 (帮助, 关于).
        auto* n1 = w.Form()->findChild<QMenu*>(QStringLiteral("N1"));
        auto* n8 = w.Form()->findChild<QMenu*>(QStringLiteral("N8"));
        QVERIFY(n1 && n8);
        QCOMPARE(n1->title(), QStringLiteral("系统设置"));
        QCOMPARE(n8->title(), QStringLiteral("帮助"));
        QStringList items;
        for (QAction* a : n1->actions())
            items << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(items, QStringList({"操作员管理", "-", "数据库管理", "-", "退出"}));
        items.clear();
        for (QAction* a : n8->actions()) items << a->text();
        QCOMPARE(items, QStringList({"帮助", "关于"}));
        // Not sizeable: shown in the normal state.
        QVERIFY(w.Loader().FormShow(w.Id()));
        QVERIFY(!w.Form()->isMaximized());
        QCOMPARE(w.Form()->minimumSize(), w.Form()->maximumSize());  // single fixed border
        QCOMPARE(w.panel()->width(), 838);
        QCOMPARE(w.Form()->findChild<QWidget*>(QStringLiteral("StatusBar"))->height(), 19);
        // Toolbar, panel and status bar fill the 521-high client area below the menu.
        QCOMPARE(toolbar->height() + w.panel()->height() + 19, 521);
        // Laid out left to right in the table's order, 8 pixels apart, with a gap at each end.
        int lastRight = -1;
        for (int i = 0; i < 10; ++i) {
            auto* b = toolbar->findChild<QToolButton*>(QLatin1String(names[i]));
            QVERIFY2(b->isVisible(), names[i]);
            if (lastRight < 0)
                QVERIFY(b->x() >= 8);
            else
                QCOMPARE(b->x(), lastRight + 8);
            lastRight = b->x() + b->width();
        }
        QVERIFY(lastRight + 8 <= toolbar->width());
    }

    // The settings row as the window reads it into the global block.
    void settingsRowAtShow() {
        // In SQLite, char(9) is a tab and char(13, 10) is CR LF, so the serial number must trim to
        // "acct". The columns set to NULL must read as empty or zero with false flags.
        exec(
            QStringLiteral("UPDATE Arguments SET Face_Title = '  签到  ', Sys_SMSSerialNumber = "
                           "char(9) || 'acct' || char(13, 10),"
                           " Sys_SMSPassword = NULL, Sys_ExitAutoDBBak = NULL, Print_Number = "
                           "NULL, Sys_Swipe = 1"));
        // Two rows: only the first counts.
        exec(QStringLiteral(
            "INSERT INTO Arguments (ID, Face_Title, Sys_ExitAutoDBBak) VALUES (2, 'second', 1)"));
        MainWindow w(connection.get());
        QVERIFY(w.Show());
        TArguments* a = settingsObject();
        QVERIFY(a);
        QCOMPARE(a->ID, 1);
        QCOMPARE(a->Face_Title, QStringLiteral("签到"));
        QVERIFY(a->HasFace_Title);
        QCOMPARE(a->Sys_SMSSerialNumber, QStringLiteral("acct"));
        QVERIFY(a->HasSys_SMSSerialNumber);
        QCOMPARE(a->Sys_SMSPassword, QString());
        QVERIFY(!a->HasSys_SMSPassword);
        QCOMPARE(a->Sys_ExitAutoDBBak, false);
        QVERIFY(!a->HasSys_ExitAutoDBBak);
        QCOMPARE(a->Print_Number, 0);
        QVERIFY(!a->HasPrint_Number);
        QCOMPARE(a->Sys_Swipe, true);
        QVERIFY(a->HasSys_Swipe);
    }

    // Load through a real accessor: no condition and a condition, a failed read.
    void loadThroughAccessor() {
        // The second row gives the condition "ID = 2" something to find, and its title tests
        // trimming on this path too.
        exec(QStringLiteral("INSERT INTO Arguments (ID, Face_Title) VALUES (2, ' second ')"));
        TDBAccessor dba;
        dba.SetConnection(connection.get());
        dba.SetTargetNodeId(connection->UserNodeId);
        dba.SetDatabaseId(QStringLiteral("kelt"));
        // SelectSql appends the condition after WHERE only when one is given.
        QCOMPARE(TArguments::SelectSql(), QStringLiteral("SELECT * FROM Arguments"));
        QCOMPARE(TArguments::SelectSql(QStringLiteral("ID = 2")),
                 QStringLiteral("SELECT * FROM Arguments WHERE ID = 2"));
        std::unique_ptr<TArguments> first = TArguments::Load(&dba);
        QVERIFY(first);
        QCOMPARE(first->ID, 1);
        std::unique_ptr<TArguments> second = TArguments::Load(&dba, QStringLiteral("ID = 2"));
        QVERIFY(second);
        QCOMPARE(second->ID, 2);
        QCOMPARE(second->Face_Title, QStringLiteral("second"));
        // Load gives no object for a condition that matches no row, for a condition the server
        // cannot run, and for a null accessor.
        QVERIFY(!TArguments::Load(&dba, QStringLiteral("ID = 3")));
        QVERIFY(!TArguments::Load(&dba, QStringLiteral("no such column = 1")));
        QVERIFY(!TArguments::Load(nullptr));
        // A column dropped after the server has read the table is missing from the next read,
        // and the error reaches the caller.
        exec(QStringLiteral("ALTER TABLE Arguments DROP COLUMN Face_Detail"));
        try {
            TArguments::Load(&dba);
            QFAIL("no error raised");
        } catch (const EDatabaseError& e) {
            QCOMPARE(e.Message(), QStringLiteral("Field 'Face_Detail' not found"));
        }
    }

    // Three ways for Show to find no settings row: the table is empty, the table is missing, or
    // the connection is not connected.
    void noSettingsObject_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("connected");
        QTest::newRow("empty table") << QStringLiteral("DELETE FROM Arguments") << true;
        QTest::newRow("no table") << QStringLiteral("ALTER TABLE Arguments RENAME TO ArgumentsAway")
                                  << true;
        QTest::newRow("no connection") << QString() << false;
    }
    void noSettingsObject() {
        QFETCH(QString, sql);
        QFETCH(bool, connected);
        if (!sql.isEmpty())
            exec(sql);
        // The offline connection is made in every row but used only when connected is false.
        std::unique_ptr<TUserConnection> offline = server.NewConnection(false);
        MainWindow w(connected ? connection.get() : offline.get());
        QVERIFY(w.Show());
        QVERIFY(!settingsObject());
        // The window goes on.
        QCOMPARE(GlobalVar->CameraIndex, 0);
        QCOMPARE(w.dockedId(), 0);
        QCOMPARE(w.operatorPane(), QStringLiteral("当前操作员："));
    }

    // The missing column surfaces as an exception out of FormShow. Afterwards nothing of Show is
    // expected to have happened: no settings object, the camera sentinel still 5, nothing docked,
    // the status pane at its design text, and the welcome library never loaded.
    void missingColumnEndsShow() {
        exec(QStringLiteral("ALTER TABLE Arguments DROP COLUMN Sys_SMSPort"));
        SetGlobalString(&TGlobalVar::MasterAccount, QStringLiteral("admin"));
        MainWindow w(connection.get());
        QVERIFY(w.Create());
        try {
            w.Loader().FormShow(w.Id());
            QFAIL("the show call returned");
        } catch (const EDatabaseError& e) {
            QCOMPARE(e.Message(), QStringLiteral("Field 'Sys_SMSPort' not found"));
        }
        QVERIFY(!settingsObject());
        QCOMPARE(GlobalVar->CameraIndex, 5);
        QCOMPARE(w.dockedId(), -1);
        QVERIFY(!w.docked());
        QCOMPARE(w.operatorPane(), QStringLiteral("状态栏"));
        QVERIFY(!isMapped(standIn(QStringLiteral("welcome"))));
    }

    void welcomeMissingLeavesPanelEmpty() {
        const QString welcome = standIn(QStringLiteral("welcome"));
        const QString away = welcome + QStringLiteral(".away");
        // The welcome library is moved aside. The scope guard renames it back even when a check
        // below returns early, so later cases find it again.
        QVERIFY(QFile::rename(welcome, away));
        auto restore = qScopeGuard([&] { QFile::rename(away, welcome); });
        MessageBoxRecorder boxes;
        MainWindow w(connection.get());
        QVERIFY(w.Show());
        QCOMPARE(w.dockedId(), -1);
        QVERIFY(!w.docked());
        // A missing welcome library shows no message box. The settings object and the camera reset
        // still happen.
        QCOMPARE(boxes.count(), 0);
        QVERIFY(settingsObject());
        QCOMPARE(GlobalVar->CameraIndex, 0);
    }

    // Pressing the button of the docked module again frees and unloads it and loads it anew.
    // A docked form's labels keep the text colour they set for themselves (the check-in desk's
    // red counts and status line), on the panel's white.
    void dockedLabelsKeepTheirColour() {
        MainWindow w(connection.get());
        QVERIFY(w.Show());
        QWidget* page = w.docked();
        QVERIFY(page);
        auto* label = new QLabel(QStringLiteral("签到成功！"), page);
        QFont font = label->font();
        font.setPixelSize(30);
        label->setFont(font);
        QPalette red = label->palette();
        red.setColor(QPalette::WindowText, Qt::red);
        label->setPalette(red);
        label->adjustSize();
        label->show();
        const QImage image = label->grab().toImage();
        // A pixel counts as red when red is above 200 and green and blue are below 80. It counts
        // as dark when all three are below 80. At least 50 red pixels and no dark ones mean the
        // text was drawn in the label's own colour.
        int redPixels = 0, darkPixels = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 200 && c.green() < 80 && c.blue() < 80)
                    ++redPixels;
                if (c.red() < 80 && c.green() < 80 && c.blue() < 80)
                    ++darkPixels;
            }
        QVERIFY2(redPixels > 50,
                 qPrintable(QStringLiteral("red %1, dark %2").arg(redPixels).arg(darkPixels)));
        QCOMPARE(darkPixels, 0);
        QCOMPARE(w.panel()->palette().color(QPalette::Window), QColor(Qt::white));
    }

    // Clicking the docked module's button again must unload the library and load it anew. The old
    // form is tracked with QPointer, which becomes null once the form is destroyed. The cleared
    // edtState text shows that the second form is a new instance.
    void dockedButtonAgainGivesFreshForm() {
        MainWindow w(connection.get());
        QVERIFY(w.Show());
        const QString welcome = standIn(QStringLiteral("welcome"));
        const QString tally = standIn(QStringLiteral("Tally"));
        QVERIFY(isMapped(welcome));
        QVERIFY(w.Click("btn15"));
        QVERIFY(!isMapped(welcome));
        QVERIFY(isMapped(tally));
        QPointer<QWidget> first = w.docked();
        QVERIFY(first);
        QCOMPARE(first->objectName(), QStringLiteral("TallyForm"));
        QCOMPARE(StandIn::SeenBy(QStringLiteral("Tally")).goods,
                 QStringList{QStringLiteral("DatabaseId=kelt")});
        QCOMPARE(w.dockedId(), 0);
        auto* state = first->findChild<QLineEdit*>(QStringLiteral("edtState"));
        state->setText(QStringLiteral("started"));

        QVERIFY(w.Click("btn15"));
        QVERIFY(!first);  // the old form is gone
        QWidget* second = w.docked();
        QVERIFY(second);
        QCOMPARE(second->objectName(), QStringLiteral("TallyForm"));
        QCOMPARE(second->findChild<QLineEdit*>(QStringLiteral("edtState"))->text(), QString());
        // Ids start at 0 again only in a freshly loaded library.
        QCOMPARE(w.dockedId(), 0);
        QCOMPARE(w.panel()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(),
                 1);

        // The status-bar link docks the welcome page again, in place of Tally.
        QTest::mouseClick(w.Form()->findChild<QLabel*>(QStringLiteral("rzstspn1")), Qt::LeftButton);
        QVERIFY(!isMapped(tally));
        QCOMPARE(w.docked()->objectName(), QStringLiteral("welcomeForm"));
        QCOMPARE(w.dockedId(), 0);
    }

    // A modal module opens over the docked one, which stays in place unchanged; the modal one
    // is freed and unloaded when its window closes.
    void modalLeavesDockedInPlace() {
        MainWindow w(connection.get());
        QVERIFY(w.Show());
        QVERIFY(w.Click("btn15"));
        QPointer<QWidget> docked = w.docked();
        QVERIFY(docked);
        docked->findChild<QLineEdit*>(QStringLiteral("edtState"))
            ->setText(QStringLiteral("station 3"));
        const QString knobs = standIn(QStringLiteral("Knobs"));

        bool seen = false;
        QString databaseId, parent, dockedState;
        bool dockedVisible = false, knobsMapped = false;
        QWidget* dockedDuring = nullptr;
        // The zero timer fires once events are processed, which happens inside the event loop the
        // modal Knobs window runs while Click waits. There it records what is visible and then
        // closes the active modal so Click can return. If Knobs never became a visible top-level
        // window, seen stays false.
        QTimer::singleShot(0, [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->objectName() == QLatin1String("KnobsForm") && top->isVisible()) {
                    seen = true;
                    const StandIn::Seen shown = StandIn::SeenBy(QStringLiteral("Knobs"));
                    databaseId = shown.goods.join(QLatin1Char(';'));
                    parent = shown.parent;
                    knobsMapped = isMapped(knobs);
                    dockedDuring = w.docked();
                    dockedVisible = docked && docked->isVisible();
                    if (docked)
                        dockedState =
                            docked->findChild<QLineEdit*>(QStringLiteral("edtState"))->text();
                }
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        QVERIFY(w.Click("btn4"));
        QVERIFY(seen);
        QCOMPARE(databaseId, QStringLiteral("DatabaseId=kelt"));
        QCOMPARE(parent, QStringLiteral("WorkForm"));
        QVERIFY(knobsMapped);
        QCOMPARE(dockedDuring, docked.data());
        QVERIFY(dockedVisible);
        QCOMPARE(dockedState, QStringLiteral("station 3"));
        // Afterwards: the modal module is gone, the docked one untouched.
        QVERIFY(!isMapped(knobs));
        // Once its window closes, the modal host must be unmounted and its library unloaded, while
        // the docked form keeps its identity and its edited text.
        QVERIFY(!w.component("Modal1")->Mounted());
        QCOMPARE(w.docked(), docked.data());
        QCOMPARE(docked->findChild<QLineEdit*>(QStringLiteral("edtState"))->text(),
                 QStringLiteral("station 3"));
        QCOMPARE(w.dockedId(), 0);
    }

    // Every toolbar button, menu item and the status-bar link opens its own module file from
    // "modules/": the docked ones through Module (replacing the docked module), the modal ones
    // through Modal1 (leaving the docked module alone).
    void openersAndModuleFiles_data() {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("module");
        QTest::addColumn<bool>("docks");
        QTest::newRow("btn1 学员类别")
            << QStringLiteral("btn1") << QStringLiteral("Department") << false;
        QTest::newRow("btn2 学员信息")
            << QStringLiteral("btn2") << QStringLiteral("Roster") << true;
        QTest::newRow("btn3 活动信息")
            << QStringLiteral("btn3") << QStringLiteral("Meeting") << true;
        QTest::newRow("btn13 活动签到")
            << QStringLiteral("btn13") << QStringLiteral("Swipe") << true;
        QTest::newRow("btn15 统计报表")
            << QStringLiteral("btn15") << QStringLiteral("Tally") << true;
        QTest::newRow("btn4 系统设置")
            << QStringLiteral("btn4") << QStringLiteral("Knobs") << false;
        QTest::newRow("btn5 签到抽奖")
            << QStringLiteral("btn5") << QStringLiteral("Lottery") << false;
        QTest::newRow("btn10 短信群发")
            << QStringLiteral("btn10") << QStringLiteral("Outreach") << true;
        QTest::newRow("btn14 发送记录")
            << QStringLiteral("btn14") << QStringLiteral("Outbox") << true;
        QTest::newRow("N2 操作员管理") << QStringLiteral("N2") << QStringLiteral("Right") << false;
        QTest::newRow("N3 数据库管理") << QStringLiteral("N3") << QStringLiteral("Cellar") << false;
        QTest::newRow("rzstspn1 软件首页")
            << QStringLiteral("rzstspn1") << QStringLiteral("welcome") << true;
    }
    void openersAndModuleFiles() {
        QFETCH(QString, opener);
        QFETCH(QString, module);
        QFETCH(bool, docks);
        MainWindow w(connection.get());
        QVERIFY(w.Show());
        // Start from another docked module than the one under test.
        const QString before = module == QLatin1String("welcome") ? QStringLiteral("Tally")
                                                                  : QStringLiteral("welcome");
        if (before == QLatin1String("Tally"))
            QVERIFY(w.Click("btn15"));
        TQBClientModule* dockedHost = w.component("Module");
        TQBClientModule* modalHost = w.component("Modal1");
        QCOMPARE(QFileInfo(dockedHost->ModuleFile).absoluteFilePath(), standIn(before));
        const QString modalBefore = modalHost->ModuleFile;
        // A modal stand-in that shows is closed at once.
        QTimer closer;
        // Every 10 ms the timer closes any active modal, so a modal opener returns from Click
        // instead of waiting for the operator.
        QObject::connect(&closer, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        closer.start(10);
        if (opener == QLatin1String("rzstspn1"))
            QTest::mouseClick(w.Form()->findChild<QLabel*>(opener), Qt::LeftButton);
        else
            QVERIFY(w.Click(qPrintable(opener)));
        closer.stop();
        // A docking opener must change only the Module host's file. A modal opener must change
        // only the Modal1 host's file, leave the same form docked and end unmounted.
        if (docks) {
            QCOMPARE(QFileInfo(dockedHost->ModuleFile).absoluteFilePath(), standIn(module));
            QCOMPARE(modalHost->ModuleFile, modalBefore);
        } else {
            QCOMPARE(QFileInfo(modalHost->ModuleFile).absoluteFilePath(), standIn(module));
            QCOMPARE(QFileInfo(dockedHost->ModuleFile).absoluteFilePath(), standIn(before));
            QCOMPARE(w.docked()->objectName(), before + QStringLiteral("Form"));
            QVERIFY(!modalHost->Mounted());
        }
    }

    // Module files that are missing or refuse to mount: nothing is shown, the window runs on.
    void badModules_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("docks");
        QTest::newRow("docked, file missing") << QStringLiteral("btn2") << true;
        QTest::newRow("docked, Mount fails") << QStringLiteral("btn14") << true;
        QTest::newRow("modal, file missing") << QStringLiteral("btn1") << false;
        QTest::newRow("modal from menu, file missing") << QStringLiteral("N2") << false;
        QTest::newRow("modal from menu, file missing 2") << QStringLiteral("N3") << false;
    }
    void badModules() {
        QFETCH(QString, button);
        QFETCH(bool, docks);
        // The recorder counts message boxes, so the case can check that a bad module shows none.
        MessageBoxRecorder boxes;
        MainWindow w(connection.get());
        QVERIFY(w.Show());
        QPointer<QWidget> welcome = w.docked();
        QVERIFY(w.Click(qPrintable(button)));
        QCOMPARE(boxes.count(), 0);
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(!w.component("Modal1")->Mounted());
        // A failing dock has already freed and unloaded the welcome page, so the panel stays empty
        // with id -1. A failing modal leaves the welcome page and its id 0 in place.
        if (docks) {
            // The welcome page was freed and unloaded before the failing mount.
            QVERIFY(!welcome);
            QVERIFY(!isMapped(standIn(QStringLiteral("welcome"))));
            QCOMPARE(w.dockedId(), -1);
            QVERIFY(!w.docked());
            QVERIFY(!w.component("Module")->Mounted());
        } else {
            QCOMPARE(w.docked(), welcome.data());
            QCOMPARE(w.dockedId(), 0);
        }
        // The window runs on: the next dock works.
        QVERIFY(w.Click("btn15"));
        QCOMPARE(w.docked()->objectName(), QStringLiteral("TallyForm"));
        QCOMPARE(w.dockedId(), 0);
    }

    // A module that mounts but makes no form: nothing is shown and the window runs on. The
    // docked one stays loaded until the next dock replaces it; the modal one is unloaded.
    void formCannotBeMade_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("module");
        QTest::addColumn<bool>("docks");
        QTest::newRow("docked") << QStringLiteral("btn10") << QStringLiteral("Outreach") << true;
        QTest::newRow("modal") << QStringLiteral("btn5") << QStringLiteral("Lottery") << false;
    }
    // The module mounts but returns no form. A docked library stays mapped until the next dock
    // replaces it, while a modal one is unloaded at once. The final dock of Tally must unload
    // either one.
    void formCannotBeMade() {
        QFETCH(QString, button);
        QFETCH(QString, module);
        QFETCH(bool, docks);
        MessageBoxRecorder boxes;
        MainWindow w(connection.get());
        QVERIFY(w.Show());
        QPointer<QWidget> welcome = w.docked();
        QVERIFY(w.Click(qPrintable(button)));
        QCOMPARE(boxes.count(), 0);
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(!w.component("Modal1")->Mounted());
        if (docks) {
            QVERIFY(!welcome);
            QCOMPARE(w.dockedId(), -1);
            QVERIFY(!w.docked());
            QVERIFY(isMapped(standIn(module)));
        } else {
            QCOMPARE(w.docked(), welcome.data());
            QCOMPARE(w.dockedId(), 0);
            QVERIFY(!isMapped(standIn(module)));
        }
        QVERIFY(w.Click("btn15"));
        QCOMPARE(w.docked()->objectName(), QStringLiteral("TallyForm"));
        QCOMPARE(w.dockedId(), 0);
        QVERIFY(!isMapped(standIn(module)));
    }

    // Clicking the N9 help item must change nothing: no box, no modal and no new top-level window,
    // with the same docked page. processEvents gives any posted reaction the chance to run before
    // the checks.
    void helpDoesNothing() {
        MessageBoxRecorder boxes;
        MainWindow w(connection.get());
        QVERIFY(w.Show());
        QWidget* page = w.docked();
        const QList<QWidget*> before = QApplication::topLevelWidgets();
        QVERIFY(w.Click("N9"));
        QCoreApplication::processEvents();
        QCOMPARE(boxes.count(), 0);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(QApplication::topLevelWidgets().size(), before.size());
        QCOMPARE(w.docked(), page);
        QCOMPARE(w.dockedId(), 0);
        QVERIFY(w.Form()->isVisible());
    }

    void aboutBox() {
        MainWindow w(connection.get());
        QVERIFY(w.Show());
        QString title;
        QSize size;
        int labels = 0;
        // Runs inside the About box's modal loop. It reads the box only when that box is the one
        // open, and it closes whatever modal is open so Click can return.
        QTimer::singleShot(0, [&] {
            QWidget* about = QApplication::activeModalWidget();
            if (!about)
                return;
            if (about->objectName() == QLatin1String("frm_About")) {
                title = about->findChild<QLabel*>(QStringLiteral("lbl2"))->text();
                size = about->size();
                for (const char* n : {"lbl1", "lbl3", "lbl4", "lbl5", "lbl6", "lbl7"})
                    if (auto* l = about->findChild<QLabel*>(QLatin1String(n));
                        l && !l->text().isEmpty())
                        ++labels;
            }
            about->close();
        });
        QVERIFY(w.Click("N10"));
        QCOMPARE(title, QStringLiteral("澄屿会议签到管理软件(网络版)"));
        QCOMPARE(size, QSize(389, 256));
        // All six other labels must carry text, and afterwards no window named frm_About may
        // remain.
        QCOMPARE(labels, 6);
        for (QWidget* top : QApplication::topLevelWidgets())
            QVERIFY(top->objectName() != QLatin1String("frm_About"));
    }

    // The three ways out must ask the same question: the toolbar button, the menu item and the
    // window's close button, which Form()->close() triggers through a close event.
    void exitCancelChangesNothing_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("button 退出") << QStringLiteral("btn17");
        QTest::newRow("menu 退出") << QStringLiteral("N11");
        QTest::newRow("close button") << QString();
    }
    void exitCancelChangesNothing() {
        QFETCH(QString, how);
        MainWindow w(connection.get());
        QVERIFY(w.Show());
        ShutdownListener listener;
        TArguments* settings = settingsObject();
        QWidget* page = w.docked();
        MessageBoxRecorder boxes;
        // The recorder answers the next box with Cancel. After that exactly one box must have been
        // shown, with this text, caption, question icon and OK and Cancel buttons.
        boxes.setNextAnswer(MsgButton::Cancel);
        if (how.isEmpty())
            w.Form()->close();
        else
            QVERIFY(w.Click(qPrintable(how)));
        QCOMPARE(boxes.count(), 1);
        const MessageBoxRecord box = boxes.last();
        QCOMPARE(box.text, QStringLiteral("是否确认退出澄屿会议签到管理软件？"));
        QCOMPARE(box.caption, QStringLiteral("退出确认"));
        QCOMPARE(box.icon, MsgIcon::Question);
        QCOMPARE(box.buttons, MsgButtons::OKCancel);
        // Events are processed before the checks, so a delayed close or shutdown would show up.
        // The window, the settings object, the docked page and its library must all be unchanged,
        // and no shutdown message may arrive.
        QCoreApplication::processEvents();
        QVERIFY(w.Form()->isVisible());
        QCOMPARE(settingsObject(), settings);
        QCOMPARE(w.docked(), page);
        QCOMPARE(w.dockedId(), 0);
        QVERIFY(isMapped(standIn(QStringLiteral("welcome"))));
        QVERIFY(listener.arrived.isEmpty());
    }

    void exitOkStopsInOrder() {
        MainWindow w(connection.get());
        QVERIFY(w.Show());
        ShutdownListener listener;
        QVERIFY(w.Click("btn15"));
        QPointer<QWidget> page = w.docked();
        QVERIFY(page);
        // The settings handle is saved so the case can check later that it no longer resolves to
        // an object.
        const quint32 settingsHandle = GlobalVar->Arguments;
        QVERIFY(QbObjectFromHandle(settingsHandle));
        // The docked module is freed before the settings object goes: it may still read it.
        bool settingsAliveWhenDockedFreed = false;
        // Records whether the settings object still exists at the moment the docked form is
        // destroyed. That pins the order: docked module first, settings object after.
        QObject::connect(page, &QObject::destroyed,
                         [&] { settingsAliveWhenDockedFreed = settingsObject() != nullptr; });
        MessageBoxRecorder boxes;
        boxes.setNextAnswer(MsgButton::OK);
        QVERIFY(w.Click("btn17"));
        QCOMPARE(boxes.count(), 1);
        QVERIFY(!w.Form()->isVisible());
        QVERIFY(w.Form());  // only hidden: the program frees it through the template
        QVERIFY(!page);
        QVERIFY(settingsAliveWhenDockedFreed);
        QVERIFY(!isMapped(standIn(QStringLiteral("Tally"))));
        QCOMPARE(w.dockedId(), -1);
        // After OK the block's settings handle is zeroed and the old handle no longer resolves,
        // besides the docked page being freed and Tally unloaded.
        QCOMPARE(GlobalVar->Arguments, 0u);
        QVERIFY(!QbObjectFromHandle(settingsHandle));
        // Posted, not sent: it arrives through the event loop, with this client's handle.
        QVERIFY(listener.arrived.isEmpty());
        // QTRY_COMPARE keeps processing events until the posted message arrives or its timeout
        // passes. Exactly one must arrive, carrying this client's application handle and 0.
        QTRY_COMPARE(listener.arrived.size(), 1);
        QCOMPARE(listener.arrived.first().first, handle);
        QCOMPARE(listener.arrived.first().second, quintptr(0));
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
