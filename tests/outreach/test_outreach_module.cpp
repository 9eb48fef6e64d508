// The bulk SMS module, loaded through the client module component and docked as the main window
// docks it, against a real qbnode and a local HTTP server that plays the shortening service:
// the form and its texts, the meeting list and grid, the typed-list batches, the per-attendee
// send with its short links, the settings, every failure text, and one send at a time.
//
// The test runs from a folder of its own, the module's program folder, where each case writes
// the module's settings file Outreach.ini.
#include <QtTest>

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSettings>
#include <QStringEncoder>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>

#include "Entity_Arguments.h"
#include "FakeShortener.h"
#include "HostFixture.h"
#include "MessageBoxRecorder.h"
#include "ModuleUnderTest.h"
#include "QbnodeFixture.h"
#include "TApplication.h"
#include "TUserConnection.h"
#include "UGlobalVar.h"

// Registers both types with Qt's meta-type system so they can be held in a QVariant. The
// QList<FakeShortener::Reply> data column of shortLinkFailures_data relies on this to carry its
// scripted replies into the test function.
Q_DECLARE_METATYPE(MsgIcon)
Q_DECLARE_METATYPE(FakeShortener::Reply)

namespace {

// The exact texts the module must show, compared character for character with the recorded boxes.
// kSubmitted follows a send that completed. kNoNumbers follows an empty or blank number list.
// kNoContent follows blank content on the typed-list tab. kNoTemplate follows a blank template on
// the attendee tab.
const QString kSubmitted = QStringLiteral("短信提交成功，请查询短信发送记录！");
const QString kNoNumbers = QStringLiteral("群发手机号码不能为空，请先输入手机号码！");
const QString kNoContent = QStringLiteral("群发内容不能为空，请先输入发送内容！");
const QString kNoTemplate = QStringLiteral("群发内容不能为空，请先输入发送短信内容！");
// Base written as PhotoServer into Outreach.ini by init. An attendee's image address is expected
// to be this base plus "/lakeside/<CardId>.jpg", with the card id trimmed.
const QString kPhotoServer = QStringLiteral("http://photos.test:8080");
// Expected when a send finds input but no number that passes the check, so nothing is handed to
// the server.
const QString kNoValidNumber =
    QStringLiteral("没有找到有效的手机号码（11位数字，以13、15或18开头），未发送任何短信！");
// Expected from btn3 when the grid does not hold a successful read for the meeting currently
// chosen, for example after a failed read or after the meeting list was filled again.
const QString kStaleGrid =
    QStringLiteral("所选活动的学员名单没有读取成功，请重新选择该活动，名单读出后再发送！");
// handedOver is the number of phone numbers already passed to the server before it stopped. The
// typed-list row of sendStopsWhenServerStops expects 100, the size of the first batch. The
// attendee row expects 1.
QString stoppedText(int handedOver) {
    return QStringLiteral(
               "短信提交失败，发送已停止！\n本次已提交%1条短信，其余的没有发送。请检查网络连接，"
               "并查询短信发送记录后再补发。")
        .arg(handedOver);
}

// Outreach.ini sits next to the test executable. The test runs from the module's program folder,
// so this is the settings file the module reads.
QString iniFile() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Outreach.ini");
}

// Removing the file first keeps no key of an earlier case. A null QString leaves its key out,
// which is how settingsMissing makes a key absent; an empty but non-null string would still be
// written. QSettings writes on destruction, so the file is complete when this returns.
void writeIni(const QString& photoServer, const QString& shortLinkService) {
    QFile::remove(iniFile());
    QSettings ini(iniFile(), QSettings::IniFormat);
    if (!photoServer.isNull())
        ini.setValue(QStringLiteral("Outreach/PhotoServer"), photoServer);
    if (!shortLinkService.isNull())
        ini.setValue(QStringLiteral("Outreach/ShortLinkService"), shortLinkService);
}

// n distinct valid numbers from a start.
QStringList numbers(int n, qint64 start = 13800000000) {
    // For example, numbers(3) gives 13800000000, 13800000001 and 13800000002. The start is a
    // qint64 because eleven-digit values do not fit in an int.
    QStringList list;
    for (int i = 0; i < n; ++i) list << QString::number(start + i);
    return list;
}

}  // namespace

// The fixture base supplies the server and the connection used throughout. init gives each case a
// fresh seeded database, settings row, shortener, message box recorder and docked form; cleanup
// frees them in the reverse order.
class TestOutreachModule : public QObject, HostFixture {
    Q_OBJECT

    std::unique_ptr<MessageBoxRecorder> boxes;
    // Listens on a local port whose address init writes as ShortLinkService. Its Requests list
    // records what the module asked for, and Script queues its next replies.
    std::unique_ptr<FakeShortener> shortener;
    // Owned here, but installed as the global Arguments object while a case runs. The global is
    // cleared before this is freed so it never points at a deleted object.
    std::unique_ptr<TArguments> settings;
    // Replaced per case in dock; resetting it in cleanup takes the docked form down with it.
    std::unique_ptr<ModuleUnderTest> module;
    // A QPointer, so it turns null once the form is destroyed. oneSendAtATime relies on this to
    // see that FormFree really freed the form.
    QPointer<QWidget> form;
    // Holds the number files that the import cases write. Its contents are removed when the test
    // object goes.
    QTemporaryDir files;

    // Finds a control of the docked form by object name. A missing control or form yields null and
    // a warning naming the control, so the log shows which name was not found.
    template <class W>
    W* child(const char* name) const {
        W* w = form ? form->findChild<W*>(QLatin1String(name)) : nullptr;
        if (!w)
            qWarning("no control %s", name);
        return w;
    }
    QPushButton* button(const char* name) const { return child<QPushButton>(name); }

    // Docked into a panel of the size the main window gives it, with "DatabaseId" "kelt".
    bool dock() {
        // Assigning the new module frees any earlier one before the new form is docked.
        module = std::make_unique<ModuleUnderTest>(QStringLiteral("Outreach"), connection.get());
        if (!module->Dock(QSize(838, 416)))
            return false;
        form = module->Form();
        // Dynamic properties set on the form. Cases that must watch a send in progress raise
        // PaceMs again, to 40, 30 or 10. The 300 ms HTTP limit bounds each silent shortener reply
        // in shortLinkFailures.
        form->setProperty("PaceMs", 0);
        form->setProperty("HttpTimeoutMs", 300);
        return true;
    }

    // The server is qbnode with a "SendSysSms" that records the goods it was given.
    template <class F>
    static bool withRecorder(F&& start) {
        // Saves the variable, points it at SMS_RECORDER_DIR only for the start call, then puts the
        // saved value back. Every server start, including restarts inside cases, goes through
        // here, so each start picks up the recorder.
        const QByteArray bin = qgetenv("ROLLCALL_BIN_DIR");
        qputenv("ROLLCALL_BIN_DIR", SMS_RECORDER_DIR);
        const bool started = start();
        qputenv("ROLLCALL_BIN_DIR", bin);
        return started;
    }

    // A failing statement is reported with its SQL text. QVERIFY2 returns only from this helper,
    // so the calling case carries on past a failed statement.
    void exec(const QString& sql) { QVERIFY2(server.Exec(sql), qPrintable(sql)); }

    // Meetings 1 (ended), 2, 3 and 4, 5 (still to end); attendees with and without mobiles.
    void seed() {
        // Empties the tables in use so that IDs, rows and counts are the same for every case.
        // Dropping SmsGoodsLog clears the record of calls that goodsOfCall reads.
        for (const char* table : {"Meeting", "Employee", "CHRY", "SmsOutbox"})
            exec(QStringLiteral("delete from %1").arg(QLatin1String(table)));
        exec(QStringLiteral("DROP TABLE IF EXISTS SmsGoodsLog"));
        // Two days ahead, so meetings 2 to 6 have not ended when the case runs. Meeting 1 ended in
        // 2020, and meetingListAndGrid expects it to be left out of the list.
        const QString future =
            QDateTime::currentDateTime().addDays(2).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        exec(QStringLiteral("INSERT INTO Meeting (ID, Title, BeginTime, EndTime) VALUES "
                            "(1, '去年年会', '2020-01-05 09:00:00', '2020-01-05 18:00:00'),"
                            "(2, '互联网交流学习大会', '2020-01-05 09:00:00', '%1'),"
                            "(3, '新品发布会', '2020-01-05 09:00:00', '%1'),"
                            "(4, '无手机号的会', '2020-01-05 09:00:00', '%1'),"
                            "(5, '特殊编号', '2020-01-05 09:00:00', '%1'),"
                            "(6, '号码无效的会', '2020-01-05 09:00:00', '%1')")
                 .arg(future));
        // The rows cover the edge cases the sends must handle: a mobile padded with spaces, NULL
        // mobiles, a five-digit mobile, a card id padded with spaces, and card ids holding '+',
        // '&' and Chinese text for the address encoding in addressesSurviveTheRoundTrip.
        exec(QStringLiteral(
            "INSERT INTO Employee (CardId, Name, Mobile) VALUES "
            "('A1', '张三', '13800000001'), ('B2', '李四', ' 15900000002 '), ('C3', '王五', NULL),"
            "('D4', '赵六', '12345'), (' E5 ', '钱七', '18600000005'), ('F6', '孙八', NULL),"
            "('K+1', '加号', '13900000011'), ('K&2', '和号', '13900000012'), ('编号3', '中文', "
            "'13900000013'), ('H8', '吴十', '13800000008')"));
        // Meeting 2 holds five attendees, and the grid is expected to show four of them: B2 is
        // listed although its ISCH is 0, and C3 with a NULL mobile is not. Meeting 4 has only a
        // mobile-less attendee. Meeting 5 has the special card ids. Meeting 6 has only D4, whose
        // mobile is invalid.
        exec(QStringLiteral(
            "INSERT INTO CHRY (CardId, MeetingId, ISCH, IsQd) VALUES "
            "('A1', 2, 1, 0), ('B2', 2, 0, 0), ('C3', 2, 1, 0), ('D4', 2, 1, 0), (' E5 ', 2, 1, 0),"
            "('A1', 1, 1, 0), ('F6', 4, 1, 0),"
            "('K+1', 5, 1, 0), ('K&2', 5, 1, 0), ('编号3', 5, 1, 0),"
            "('H8', 3, 1, 0), ('D4', 6, 1, 0)"));
    }

    // The outbox rows: the nine goods in their order, "|"-joined.
    QStringList outbox() const {
        // Eight outbox columns, leaving the password out, in insertion order. A null column
        // becomes an empty field, so an immediate send reads "…|content||CardId|…" with nothing
        // between the two bars.
        QStringList rows;
        for (const QVariantList& r : server.Query(QStringLiteral(
                 "select databaseid,SmsAccount,SmsTel,SmsNr,SmsSendTime,CardId,Name,shpNo from "
                 "SmsOutbox order by ID")))
            rows << QVariant(r).toStringList().join(QLatin1Char('|'));
        return rows;
    }
    QStringList outboxColumn(const char* column) const {
        // One value per outbox row in ID order. The "ID" column also serves as the call number
        // that settingsRowGivesAccountAndPassword passes to goodsOfCall.
        QStringList values;
        for (const QVariantList& r : server.Query(
                 QStringLiteral("select %1 from SmsOutbox order by ID").arg(QLatin1String(column))))
            values << r.value(0).toString();
        return values;
    }
    QStringList boxTexts() const {
        QStringList texts;
        for (const MessageBoxRecord& b : boxes->boxes()) texts << b.text;
        return texts;
    }

    // The combo box stores meeting ids as item data. setCurrentIndex does not emit activated,
    // which Qt sends only for user choices, so the signal is emitted here to run the form's
    // handler as an operator's pick would.
    void pickMeeting(int meetingId) {
        auto* cbb = child<QComboBox>("cbbMeeting");
        const int index = cbb->findData(meetingId);
        QVERIFY2(index >= 0, "meeting not listed");
        cbb->setCurrentIndex(index);
        emit cbb->activated(index);
    }
    // A missing item counts as an empty cell. The grid's single blank row therefore reads "||",
    // which is what the cases expect for "no attendees".
    QStringList gridRows() const {
        auto* grid = child<QTableWidget>("ListGrid");
        QStringList rows;
        for (int r = 0; r < grid->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < grid->columnCount(); ++c)
                cells << (grid->item(r, c) ? grid->item(r, c)->text() : QString());
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }
    // Fills the typed-list memo one line per entry and sets that tab's content. Passing blank
    // content lets emptyInputsSendNothing reach the content check.
    void typeList(const QStringList& lines, const QString& content = QStringLiteral("会议通知")) {
        child<QPlainTextEdit>("mmoMobilelist")->setPlainText(lines.join(QLatin1Char('\n')));
        child<QPlainTextEdit>("mmoContent")->setPlainText(content);
    }
    void setTemplate(const QString& text) {
        child<QPlainTextEdit>("mmoContent2")->setPlainText(text);
    }

    // The form is back at rest: no progress window, buttons and meeting list enabled, the
    // default cursor, and free to be freed.
    void verifyIdle() {
        // "Sending" is the form's own flag for a send in progress. It must be false again even
        // after a failed or refused send.
        QVERIFY(!form->property("Sending").toBool());
        QVERIFY(button("btn1")->isEnabled());
        QVERIFY(button("btn3")->isEnabled());
        QVERIFY(child<QComboBox>("cbbMeeting")->isEnabled());
        QVERIFY(!QApplication::overrideCursor());
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY(w->objectName() != QLatin1String("ProcessForm"));
    }

    // Picks a file in the import dialog as the operator does: clicks into the name box, types
    // the path and presses Enter. Answers the warnings the dialog itself showed (it is closed
    // after one).
    QStringList importFile(const QString& path) {
        QStringList warnings;
        bool typed = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    warnings << box->text();
                    box->done(QMessageBox::Ok);
                }
            auto* dialog = child<QFileDialog>("dlgOpen1");
            if (!dialog->isVisible())
                return;
            if (!warnings.isEmpty()) {
                dialog->reject();
                return;
            }
            if (typed)
                return;
            typed = true;
            // A click into the name box puts the cursor behind what it holds.
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            name->deselect();
            // end(false) moves the cursor behind the present text without selecting it. The path
            // is therefore appended to whatever the box still holds, which
            // reusedDialogTakesTypedPath uses to check that the box is emptied between imports.
            name->end(false);
            name->insert(path);
            // Enter in the name box; queued, so that a warning of the dialog does not block
            // this poll.
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        });
        poll.start(10);
        QMetaObject::invokeMethod(form, "lbl6Click");
        return warnings;
    }
    // A number file of these bytes in the test's folder; its path.
    QString numberFile(const QString& name, const QByteArray& bytes) {
        // Truncate lets a data-driven case write the same name, such as "n.txt", again with the
        // bytes of each row.
        const QString path = files.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(bytes) != bytes.size())
            qWarning("cannot write %s", qPrintable(path));
        return path;
    }
    QString memoText() const { return child<QPlainTextEdit>("mmoMobilelist")->toPlainText(); }

    // The progress window's place during a send; it must stay clear of the reconnect notice, a
    // 300 x 30 window at the screen's centre.
    void watchProgressPlace(QTimer& poll, QRect& place) {
        // Keeps the frame of the visible progress window at each tick. The last place seen is what
        // sendStopsWhenServerStops checks against the notice.
        connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("ProcessForm") && w->isVisible())
                    place = w->frameGeometry();
        });
    }
    static QRect reconnectNotice() {
        // For a 1920 x 1080 screen at the origin, the centre is (959, 539), so the notice spans x
        // 810 to 1109 and y 525 to 554.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        return QRect(screen.center() - QPoint(149, 14), QSize(300, 30));
    }

private slots:
    void initTestCase() {
        // Fails early with the expected path if the module file is not where the loader will look
        // for it.
        const QString file = ModuleUnderTest::ProgramModuleFile(QStringLiteral("Outreach"));
        QVERIFY2(QFileInfo::exists(file), qPrintable(file));
        const bool started = withRecorder([this] { return StartHost(); });
        QVERIFY2(started, qPrintable(HostError()));
        // "S01" is the shpNo expected as the last field of every outbox row.
        SetGlobalString(&TGlobalVar::ShpNo, QStringLiteral("S01"));
    }
    void cleanupTestCase() {
        // Clears the global before the host stops, so nothing is left pointing at settings from
        // the last case.
        SetGlobalObject(&TGlobalVar::Arguments, nullptr);
        StopHost();
        QFile::remove(iniFile());
    }

    void init() {
        // A case that stopped the server gets it back, and the connection with it.
        if (!server.IsRunning())
            QVERIFY2(withRecorder([this] { return server.Start(); }),
                     qPrintable(server.LastError()));
        if (!connection->Connected())
            QVERIFY(connection->Connect());
        seed();
        settings = std::make_unique<TArguments>();
        // The account is expected in every outbox row as "acc01". The password is expected only in
        // the goods logged by the recorder.
        settings->Sys_SMSSerialNumber = QStringLiteral("acc01");
        settings->Sys_SMSPassword = QStringLiteral("pw-secret");
        SetGlobalObject(&TGlobalVar::Arguments, settings.get());
        shortener = std::make_unique<FakeShortener>();
        // Listening before writeIni means the file gets the shortener's real address, port
        // included.
        QVERIFY(shortener->Listen());
        writeIni(kPhotoServer, shortener->Address());
        // Created before dock, so any box the form shows while docking is recorded too;
        // meetingListAndGrid expects none.
        boxes = std::make_unique<MessageBoxRecorder>();
        QVERIFY2(dock(), qPrintable(module->Error()));
    }
    void cleanup() {
        // The module and its form go first, while the settings row they may still reach through
        // the global exists. Only then is the global cleared and the row freed.
        module.reset();
        SetGlobalObject(&TGlobalVar::Arguments, nullptr);
        settings.reset();
        boxes.reset();
        shortener.reset();
    }

    void everyTabShowsItsTexts() {
        QCOMPARE(form->windowTitle(), QStringLiteral("短信群发"));
        auto* tabs = child<QTabWidget>("rzpgcntrl1");
        QCOMPARE(tabs->count(), 3);
        QCOMPARE(tabs->tabText(0), QStringLiteral("自定义群发"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("批量学员群发"));
        QCOMPARE(tabs->tabText(2), QStringLiteral("短信资费"));
        // The form opens on the attendee tab, the second of the three.
        QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("rztbshtTabSheet2"));
        // UTF-8 byte literals, turned into QString by fromUtf8 for the comparison. lbl1 spans two
        // lines.
        const struct {
            const char* name;
            const char* text;
        } labels[] = {
            {"lbl2", "特别声明："},
            {"lbl1",
             "严禁使用此群发功能发送涉及色情、暴力、低俗、反动等言论，一经发现封锁序列号，\n"
             "没收余款。由此产生的相关经济纠纷以及法律责任，由发送者全负责！"},
            {"lbl4", "发送内容："},
            {"lbl5", "发送时间："},
            {"lbl6", "从txt文件导入手机号码"},
            {"lbl7", "TXT文件要求一行一个手机号码，自动过滤重复号码。"},
            {"lbl9", "活动列表："},
            {"lblCount", "0个"},
            {"lbl3", "使用 {CardId} 代替编号，   {Name}代替学员姓名。"},
            {"lbl13", "发送内容："},
            {"lbl14", "发送时间："},
        };
        for (const auto& l : labels)
            QCOMPARE(child<QLabel>(l.name)->text(), QString::fromUtf8(l.text));
        QCOMPARE(child<QGroupBox>("grp1")->title(), QStringLiteral("待发送号码"));
        QCOMPARE(child<QGroupBox>("grp2")->title(), QStringLiteral("待发送短信内容"));
        QCOMPARE(child<QGroupBox>("grp3")->title(), QStringLiteral("待发短信内容"));
        for (const char* b : {"btn1", "btn3"})
            QCOMPARE(button(b)->text(), QStringLiteral("马上发送"));
        const struct {
            const char* name;
            const char* text;
            bool checked;
        } radios[] = {{"rb1", "即刻发送", true},
                      {"rb2", "定时发送", false},
                      {"rb3", "即刻发送", true},
                      {"rb4", "定时发送", false}};
        for (const auto& r : radios) {
            QCOMPARE(child<QRadioButton>(r.name)->text(), QString::fromUtf8(r.text));
            QCOMPARE(child<QRadioButton>(r.name)->isChecked(), r.checked);
        }
        for (const char* d : {"dtp1", "dtp2"}) {
            QCOMPARE(child<QDateTimeEdit>(d)->displayFormat(), QStringLiteral("yyyy-MM-dd HH:mm"));
            // The pickers start at the time the form was made, so they must lie within two minutes
            // of now.
            QVERIFY(qAbs(child<QDateTimeEdit>(d)->dateTime().secsTo(QDateTime::currentDateTime())) <
                    120);
        }
        // The default template holds {Name} and {url}. Cases that send by attendee without setting
        // a template would send this text.
        QCOMPARE(child<QPlainTextEdit>("mmoContent2")->toPlainText(),
                 QStringLiteral("尊敬的{Name}"
                                "您好，互联网交流学习大会将于2015年7月10\n日8点召开，本次大会凭二维"
                                "码签到，点击链接显示您的签\n"
                                "到二维码{url}，到场后出示该二维码即可签到入场。期待\n您的光临！"));
        auto* grid = child<QTableWidget>("ListGrid");
        QCOMPARE(grid->columnCount(), 3);
        QCOMPARE(grid->horizontalHeaderItem(0)->text(), QStringLiteral("学员编号"));
        QCOMPARE(grid->horizontalHeaderItem(1)->text(), QStringLiteral("姓名"));
        QCOMPARE(grid->horizontalHeaderItem(2)->text(), QStringLiteral("手机号码"));
        QCOMPARE((QList<int>{grid->columnWidth(0), grid->columnWidth(1), grid->columnWidth(2)}),
                 (QList<int>{81, 87, 126}));
        const QStringList tariff =
            child<QTextEdit>("redt1")->toPlainText().split(QLatin1Char('\n'));
        QCOMPARE(tariff.size(), 23);
        QCOMPARE(tariff.at(0), QStringLiteral("100元           1000条"));
        QCOMPARE(tariff.at(2), QStringLiteral("700元           10000条"));
        QCOMPARE(tariff.at(3), QString());
        QCOMPARE(tariff.at(17), QStringLiteral("使用。"));
        QCOMPARE(tariff.at(22),
                 QStringLiteral(
                     "（6）支持运营商网关返回发送状态报告，可以真实了解发送及用户接受情况。"));
    }

    // Every label, group and button of every tab is wide and tall enough for its text, in the
    // panel the main window docks the module into.
    void everyTextFitsItsControl() {
        auto* tabs = child<QTabWidget>("rzpgcntrl1");
        for (int t = 0; t < tabs->count(); ++t) {
            // processEvents lets the newly shown tab lay out and show its children before sizes
            // are read. Controls on hidden tabs are skipped through isVisible.
            tabs->setCurrentIndex(t);
            QCoreApplication::processEvents();
            for (QLabel* l : form->findChildren<QLabel*>()) {
                if (!l->isVisible() || l->text().isEmpty())
                    continue;
                // size(0, text) measures every line of a multi-line text, so the two-line lbl1
                // needs its full height.
                const QSize need = l->fontMetrics().size(0, l->text());
                QVERIFY2(l->width() >= need.width() && l->height() >= need.height(),
                         qPrintable(QStringLiteral("%1 %2x%3 < %4x%5")
                                        .arg(l->objectName())
                                        .arg(l->width())
                                        .arg(l->height())
                                        .arg(need.width())
                                        .arg(need.height())));
            }
            for (QAbstractButton* b : form->findChildren<QAbstractButton*>()) {
                if (!b->isVisible() || b->text().isEmpty())
                    continue;
                QVERIFY2(b->width() >= b->sizeHint().width() &&
                             b->height() >= b->minimumSizeHint().height(),
                         qPrintable(b->objectName()));
            }
            for (QGroupBox* g : form->findChildren<QGroupBox*>())
                if (g->isVisible())
                    QVERIFY2(g->width() >= g->fontMetrics().horizontalAdvance(g->title()) + 10,
                             qPrintable(g->objectName()));
        }
        QVERIFY(!child<QTextEdit>("redt1")->horizontalScrollBar()->isVisible());
    }

    void meetingListAndGrid() {
        auto* cbb = child<QComboBox>("cbbMeeting");
        QStringList titles;
        for (int i = 0; i < cbb->count(); ++i)
            titles << QStringLiteral("%1 %2").arg(cbb->itemData(i).toInt()).arg(cbb->itemText(i));
        QCOMPARE(titles, (QStringList{"6 号码无效的会", "5 特殊编号", "4 无手机号的会",
                                      "3 新品发布会", "2 互联网交流学习大会"}));
        QCOMPARE(cbb->currentIndex(), 0);
        // Selecting the first item while filling loads nothing.
        QCOMPARE(gridRows(), QStringList{"||"});
        QCOMPARE(child<QLabel>("lblCount")->text(), QStringLiteral("0个"));

        pickMeeting(2);
        // Values stay exactly as stored, spaces included. The order matches ascending raw card
        // ids, where a leading space sorts before 'A'.
        QCOMPARE(gridRows(), (QStringList{" E5 |钱七|18600000005", "A1|张三|13800000001",
                                          "B2|李四| 15900000002 ", "D4|赵六|12345"}));
        QCOMPARE(child<QLabel>("lblCount")->text(), QStringLiteral("4个"));
        pickMeeting(4);
        QCOMPARE(gridRows(), QStringList{"||"});
        QCOMPARE(child<QLabel>("lblCount")->text(), QStringLiteral("0个"));
        QCOMPARE(boxes->count(), 0);
    }

    // A failed read of the meeting list keeps the listed meetings.
    void meetingListReadFailureKeepsItems() {
        // Renaming the table makes the module's read fail. The name is restored before the checks
        // so that a failed check cannot leave the table missing for the next case's seed.
        exec(QStringLiteral("ALTER TABLE Meeting RENAME TO Meeting_away"));
        QVERIFY(QMetaObject::invokeMethod(form, "FillCbbMeeting"));
        exec(QStringLiteral("ALTER TABLE Meeting_away RENAME TO Meeting"));
        QCOMPARE(child<QComboBox>("cbbMeeting")->count(), 5);
        QCOMPARE(boxTexts(), QStringList{"读取会议资料失败，请稍候再试！"});
        QCOMPARE(boxes->last().caption, QStringLiteral("提示"));
        QCOMPARE(boxes->last().icon, MsgIcon::Information);
    }

    // A failed attendee read leaves nothing of the meeting before listed under the new one, and
    // nothing is sent until a read for the chosen meeting has worked, also once the server is
    // back. A meeting list read anew after the grid was filled asks for a new choice as well.
    void attendeeReadFailureEmptiesGridUntilReadAgain() {
        pickMeeting(2);
        QCOMPARE(gridRows().size(), 4);
        // With the server down, the read for meeting 3 fails. The grid must not keep meeting 2's
        // four attendees under the new title.
        QVERIFY(server.Stop());
        pickMeeting(3);
        QCOMPARE(child<QComboBox>("cbbMeeting")->currentText(), QStringLiteral("新品发布会"));
        QCOMPARE(gridRows(), QStringList{"||"});
        QCOMPARE(child<QLabel>("lblCount")->text(), QStringLiteral("0个"));
        QCOMPARE(boxTexts(), QStringList{"对不起，读取学员资料失败，请稍后再试！"});
        QCOMPARE(boxes->last().caption, QStringLiteral("提示"));

        // After a restart the connection has to be made anew. Even then btn3 is refused until
        // meeting 3 is read again.
        QVERIFY(withRecorder([this] { return server.Start(); }));
        QVERIFY(connection->Connect());
        button("btn3")->click();
        QCOMPARE(boxes->last().text, kStaleGrid);
        QCOMPARE(boxes->last().caption, QStringLiteral("提示"));
        QCOMPARE(shortener->Requests.size(), 0);
        QCOMPARE(outbox(), QStringList());

        pickMeeting(3);
        QCOMPARE(gridRows(), QStringList{"H8|吴十|13800000008"});
        // Filling the list again invalidates the grid even though the grid was read correctly.
        // Only a second pick of meeting 3 enables the send of its one attendee.
        QVERIFY(QMetaObject::invokeMethod(form, "FillCbbMeeting"));
        button("btn3")->click();
        QCOMPARE(boxes->last().text, kStaleGrid);
        pickMeeting(3);
        button("btn3")->click();
        QCOMPARE(boxes->last().text, kSubmitted);
        QCOMPARE(outboxColumn("SmsTel"), QStringList{"13800000008"});
        verifyIdle();
    }

    void emptyInputsSendNothing_data() {
        // The button that is clicked, the typed numbers, the content used for both tabs, a meeting
        // to pick first (0 for none), and the one text expected. The "no meeting picked" row sends
        // by attendee and expects kNoNumbers, the same text as for an empty typed list.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("numbers");
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("meeting");  // picked before btn3; 0 none
        QTest::addColumn<QString>("text");
        QTest::newRow("no numbers") << "btn1"
                                    << ""
                                    << "x" << 0 << kNoNumbers;
        QTest::newRow("blank lines only") << "btn1"
                                          << " \n\t\n  "
                                          << "x" << 0 << kNoNumbers;
        QTest::newRow("no content") << "btn1"
                                    << "13800000001"
                                    << " \n " << 0 << kNoContent;
        QTest::newRow("no meeting picked") << "btn3"
                                           << ""
                                           << "x" << 0 << kNoNumbers;
        QTest::newRow("meeting without mobiles") << "btn3"
                                                 << ""
                                                 << "x" << 4 << kNoNumbers;
        QTest::newRow("blank template") << "btn3"
                                        << ""
                                        << "  " << 2 << kNoTemplate;
    }
    void emptyInputsSendNothing() {
        QFETCH(QString, button);
        QFETCH(QString, numbers);
        QFETCH(QString, content);
        QFETCH(int, meeting);
        QFETCH(QString, text);
        // Splitting "" gives one empty line, so the memo is blank. Both tabs get the same content
        // through typeList and setTemplate.
        typeList(numbers.split(QLatin1Char('\n')), content);
        setTemplate(content);
        if (meeting)
            pickMeeting(meeting);
        // The local QString named button hides the member function, so the call needs this->.
        this->button(button.toLatin1().constData())->click();
        QCOMPARE(boxTexts(), QStringList{text});
        QCOMPARE(boxes->last().caption, QStringLiteral("提示"));
        QCOMPARE(boxes->last().icon, MsgIcon::Information);
        QCOMPARE(outbox(), QStringList());
        QCOMPARE(shortener->Requests.size(), 0);
        verifyIdle();
    }

    // 250 numbers go out as three requests of 100, 100 and 50 numbers, each with the nine goods.
    void typedListInBatches() {
        const QStringList list = numbers(250);
        typeList(list);
        button("btn1")->click();
        QCOMPARE(boxTexts(), QStringList{kSubmitted});
        // Success shows with the application's title and no icon, unlike the "提示" caption and
        // information icon of the refusals.
        QCOMPARE(boxes->last().caption, ApplicationTitle());
        QCOMPARE(boxes->last().icon, MsgIcon::None);
        // 250 numbers give batches of 100, 100 and 50, each joined by commas into one SmsTel
        // value.
        const QStringList expected{list.mid(0, 100).join(QLatin1Char(',')),
                                   list.mid(100, 100).join(QLatin1Char(',')),
                                   list.mid(200).join(QLatin1Char(','))};
        QCOMPARE(outboxColumn("SmsTel"), expected);
        const QStringList rows = outbox();
        QCOMPARE(rows.size(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(rows[i],
                     QStringLiteral("kelt|acc01|%1|会议通知||群发|群发|S01").arg(expected[i]));
        verifyIdle();
    }

    void typedListFiltering_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("batches");
        // 15000000000 to 15000000099, all valid and distinct.
        const QStringList hundred = numbers(100, 15000000000);
        // Only 11-digit numbers starting 13, 15 or 18 pass, and spaces around a number are
        // trimmed. So the padded copy counts as a repeat of 13800000001, while 147…, 177…, 128…,
        // the 10- and 12-digit lines, the line with a letter and the empty line are dropped. Three
        // numbers remain.
        QTest::newRow("invalid and repeated") << QStringList{"13800000001",
                                                             " 13800000001 ",
                                                             "14700000000",
                                                             "1380000000",
                                                             "138000000012",
                                                             "1380000000a",
                                                             "",
                                                             "15900000002",
                                                             "18600000003",
                                                             "13800000001",
                                                             "17700000000",
                                                             "12800000000"}
                                              << QStringList{"13800000001,15900000002,18600000003"};
        QTest::newRow("exactly 100") << hundred << QStringList{hundred.join(QLatin1Char(','))};
        // 101 valid numbers split into a full batch of 100 and a batch of one.
        QTest::newRow("101") << (QStringList(hundred) << "18900000000")
                             << QStringList{hundred.join(QLatin1Char(',')), "18900000000"};
    }
    void typedListFiltering() {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, batches);
        typeList(lines);
        button("btn1")->click();
        QCOMPARE(boxTexts(), QStringList{kSubmitted});
        QCOMPARE(outboxColumn("SmsTel"), batches);
    }

    // Repeats are removed within a batch only. The first 100 valid numbers are 13800000001 and 99
    // of the hundred. The second batch holds the last of the hundred and the repeated 13800000001
    // again, so that number goes out twice.
    void repeatedNumberGoesOnceMorePerBatch() {
        const QStringList hundred = numbers(100, 15000000000);
        typeList(QStringList{"13800000001"} << hundred << QStringList{"13800000001"});
        button("btn1")->click();
        QCOMPARE(
            outboxColumn("SmsTel"),
            (QStringList{(QStringList{"13800000001"} << hundred.mid(0, 99)).join(QLatin1Char(',')),
                         hundred.last() + QStringLiteral(",13800000001")}));
    }

    void timedSendCarriesPickedMinute() {
        typeList({"13800000001"});
        child<QRadioButton>("rb2")->setChecked(true);
        // The seconds are dropped: 07:08:09 is sent as "2026-05-06 07:08".
        child<QDateTimeEdit>("dtp1")->setDateTime(QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9)));
        button("btn1")->click();
        QCOMPARE(outboxColumn("SmsSendTime"), QStringList{"2026-05-06 07:08"});

        // Meeting 2 has three attendees with valid mobiles, so the attendee send adds three rows
        // carrying the picked minute after the earlier typed-list row.
        pickMeeting(2);
        child<QRadioButton>("rb4")->setChecked(true);
        child<QDateTimeEdit>("dtp2")->setDateTime(QDateTime(QDate(2027, 1, 2), QTime(23, 59, 58)));
        button("btn3")->click();
        QCOMPARE(outboxColumn("SmsSendTime"),
                 (QStringList{"2026-05-06 07:08", "2027-01-02 23:59", "2027-01-02 23:59",
                              "2027-01-02 23:59"}));
    }

    // The account and password come from the settings row; without one they go empty. The
    // outbox keeps the account and never the password in clear.
    // The goods of each call, as "name:type/direction=value", in the order they came.
    QStringList goodsOfCall(int call) const {
        QStringList goods;
        for (const QVariantList& r :
             server.Query(QStringLiteral(
                              "select Name, Type, Direction, Value from SmsGoodsLog where Call=?1 "
                              "order by Position"),
                          {call}))
            goods << QStringLiteral("%1:%2/%3=%4")
                         .arg(r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString());
        return goods;
    }

    // The nine goods go in their order, all 8-bit texts with direction 1; the account and
    // password come from the settings row, and go empty without one. The outbox keeps the
    // account and never the password.
    void settingsRowGivesAccountAndPassword() {
        typeList({"13800000001"});
        button("btn1")->click();
        // The second click runs with no settings row installed.
        SetGlobalObject(&TGlobalVar::Arguments, nullptr);
        button("btn1")->click();
        // The outbox IDs are used as the call numbers of the recorder's log; the case relies on
        // both counting the same way from the seed's empty tables.
        const QStringList calls = outboxColumn("ID");
        QCOMPARE(calls.size(), 2);
        const auto goods = [](const QString& account, const QString& password) {
            return QStringList{"databaseid:2/1=kelt",
                               "SmsAccount:2/1=" + account,
                               "SmsPassword:2/1=" + password,
                               "SmsTel:2/1=13800000001",
                               "SmsNr:2/1=会议通知",
                               "SmsSendTime:2/1=",
                               "CardId:2/1=群发",
                               "Name:2/1=群发",
                               "shpNo:2/1=S01"};
        };
        QCOMPARE(goodsOfCall(calls[0].toInt()), goods("acc01", "pw-secret"));
        QCOMPARE(goodsOfCall(calls[1].toInt()), goods("", ""));
        QCOMPARE(outboxColumn("SmsAccount"), (QStringList{"acc01", ""}));
        // The outbox row has no password at all, not even an empty one.
        QCOMPARE(server
                     .Scalar(QStringLiteral("select count(*) from SmsOutbox where SmsPassword is "
                                            "not null"))
                     .toInt(),
                 0);
    }

    void perAttendeeSend() {
        pickMeeting(2);
        // The placeholders are written in mixed case, and all of them are expected to be replaced,
        // so the match ignores case.
        setTemplate(QStringLiteral("{name}您好，编号{CARDID}，二维码{Url}；{NAME}"));
        button("btn3")->click();
        QCOMPARE(boxTexts(), QStringList{kSubmitted});
        // One request per attendee whose mobile passes, with the trimmed number in the image
        // address; the row without a valid mobile is skipped.
        QCOMPARE(shortener->Requests.size(), 3);
        QStringList urls;
        for (const ShortenRequest& r : shortener->Requests) {
            QCOMPARE(r.method, QByteArray("POST"));
            QCOMPARE(r.path, QByteArray("/create.php"));
            QCOMPARE(r.contentType, QByteArray("application/x-www-form-urlencoded"));
            urls << r.url();
        }
        // The order of requests matches the grid. The card id " E5 " is trimmed in the image
        // address, while its message keeps the spaces ("编号 E5 "). D4, whose mobile is invalid,
        // gets no request.
        QCOMPARE(urls,
                 (QStringList{kPhotoServer + "/lakeside/E5.jpg", kPhotoServer + "/lakeside/A1.jpg",
                              kPhotoServer + "/lakeside/B2.jpg"}));
        // The shortener's links are numbered v=1 to v=3 in the order of the requests, so each
        // message carries the link fetched for its own attendee.
        QCOMPARE(outbox(), (QStringList{
                               "kelt|acc01|18600000005|钱七您好，编号 E5 "
                               "，二维码http://t.test/链?k=+&v=1；钱七||群发|群发|S01",
                               "kelt|acc01|13800000001|张三您好，编号A1，二维码http://t.test/"
                               "链?k=+&v=2；张三||群发|群发|S01",
                               "kelt|acc01|15900000002|李四您好，编号B2，二维码http://t.test/"
                               "链?k=+&v=3；李四||群发|群发|S01",
                           }));
        verifyIdle();
    }

    void templateWithoutLinkStillAsks() {
        pickMeeting(2);
        setTemplate(QStringLiteral("明天见"));
        button("btn3")->click();
        // A link is fetched for each valid attendee even when the template has no {url}.
        QCOMPARE(shortener->Requests.size(), 3);
        QCOMPARE(outboxColumn("SmsNr"), (QStringList{"明天见", "明天见", "明天见"}));
    }

    // "+", "&" and Chinese text in the photo server's address and in attendee numbers reach the
    // service unchanged, and so does a link that holds them.
    void addressesSurviveTheRoundTrip() {
        // A base holding '+', '&' and Chinese text, used as it stands in the request without being
        // escaped again.
        const QString photos = QStringLiteral("http://127.0.0.1:9/照片+活动&x=1");
        writeIni(photos, shortener->Address());
        pickMeeting(5);
        setTemplate(QStringLiteral("{url}"));
        button("btn3")->click();
        QCOMPARE(boxTexts(), QStringList{kSubmitted});
        QStringList urls;
        for (const ShortenRequest& r : shortener->Requests) urls << r.url();
        // Only the card id is percent-encoded as UTF-8, so '+' becomes %2B and '&' becomes %26.
        // The order matches ascending card ids, with '&' before '+'.
        QCOMPARE(urls, (QStringList{photos + "/lakeside/K%262.jpg", photos + "/lakeside/K%2B1.jpg",
                                    photos + "/lakeside/%E7%BC%96%E5%8F%B73.jpg"}));
        QCOMPARE(outboxColumn("SmsNr"),
                 (QStringList{"http://t.test/链?k=+&v=1", "http://t.test/链?k=+&v=2",
                              "http://t.test/链?k=+&v=3"}));
    }

    // Three failed attempts for one attendee end the send: the attendees before stay sent, the
    // later ones are not, and the error shows in the application's error box.
    void shortLinkFailures_data() {
        QTest::addColumn<QList<FakeShortener::Reply>>("replies");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("sent");
        QTest::addColumn<QString>("failedFor");  // "" when the send completes
        using F = FakeShortener;
        // Three identical failures use up the three attempts for the first attendee, " E5 ". That
        // gives 3 requests and nothing sent.
        const auto thrice = [](const F::Reply& r) { return QList<F::Reply>{r, r, r}; };
        QTest::newRow("server error") << thrice(F::Status(500)) << 3 << 0 << " E5 ";
        QTest::newRow("reply \"error\"") << thrice(F::Json("error")) << 3 << 0 << " E5 ";
        QTest::newRow("not JSON") << thrice(F::Json("<html>busy</html>")) << 3 << 0 << " E5 ";
        QTest::newRow("no tinyurl") << thrice(F::Json("{\"status\":0}")) << 3 << 0 << " E5 ";
        QTest::newRow("status 1") << thrice(F::Json("{\"status\":1,\"tinyurl\":\"http://t/x\"}"))
                                  << 3 << 0 << " E5 ";
        QTest::newRow("never answers") << thrice(F::Silent()) << 3 << 0 << " E5 ";
        // The first reply serves " E5 ", whose message is sent; A1 then fails three times. That
        // makes 4 requests and 1 row.
        QTest::newRow("second attendee fails")
            << (QList<F::Reply>{F::Json("{\"status\":0,\"tinyurl\":\"http://t/1\"}")}
                << thrice(F::Status(404)))
            << 4 << 1 << "A1";
        // " E5 " fails twice and succeeds on its third request. A1 and B2 each take one, answered
        // by the shortener's default reply, so there are 5 requests and 3 rows.
        QTest::newRow("third attempt succeeds")
            << QList<F::Reply>{F::Status(500), F::Silent()} << 5 << 3 << "";
        // A link that is not a plain web address of sensible length never reaches a message.
        QTest::newRow("link with line break and NUL")
            << thrice(F::Json("{\"status\":0,\"tinyurl\":\"http://t.test/a\\n\\u0000b\"}")) << 3
            << 0 << " E5 ";
        QTest::newRow("link of 10000 characters")
            << thrice(F::Json("{\"status\":0,\"tinyurl\":\"http://t.test/" +
                              QByteArray(10000, 'x') + "\"}"))
            << 3 << 0 << " E5 ";
        QTest::newRow("link not http")
            << thrice(F::Json("{\"status\":0,\"tinyurl\":\"回复TD退订\"}")) << 3 << 0 << " E5 ";
    }
    void shortLinkFailures() {
        QFETCH(QList<FakeShortener::Reply>, replies);
        QFETCH(int, requests);
        QFETCH(int, sent);
        QFETCH(QString, failedFor);
        // Queues the replies before anything is sent. Requests beyond the script get the
        // shortener's default reply.
        shortener->Script(replies);
        pickMeeting(2);
        setTemplate(QStringLiteral("{url}"));
        button("btn3")->click();
        QCOMPARE(shortener->Requests.size(), requests);
        QCOMPARE(outbox().size(), sent);
        if (failedFor.isEmpty()) {
            QCOMPARE(boxTexts(), QStringList{kSubmitted});
        } else {
            // The message names the card id trimmed, so " E5 " shows as "E5".
            QCOMPARE(boxTexts(),
                     QStringList{QStringLiteral("未能取得学员%1的短链接（已请求3次），发送已停止！")
                                     .arg(failedFor.trimmed())});
            QCOMPARE(boxes->last().caption, ApplicationTitle());
            QCOMPARE(boxes->last().icon, MsgIcon::Error);
        }
        verifyIdle();
    }

    void settingsMissing_data() {
        // Whether Outreach.ini exists, its PhotoServer and ShortLinkService values (null to leave
        // a key out), and the key that the refusal must name.
        QTest::addColumn<bool>("file");
        QTest::addColumn<QString>("photo");
        QTest::addColumn<QString>("service");  // "*": the test server
        QTest::addColumn<QString>("key");
        QTest::newRow("no file") << false << QString() << QString() << "PhotoServer";
        QTest::newRow("no photo server") << true << QString() << "*"
                                         << "PhotoServer";
        QTest::newRow("photo server without scheme") << true << "photos.test"
                                                     << "*"
                                                     << "PhotoServer";
        QTest::newRow("no service") << true << kPhotoServer << QString() << "ShortLinkService";
        QTest::newRow("service not http") << true << kPhotoServer << "ftp://s.test"
                                          << "ShortLinkService";
    }
    void settingsMissing() {
        QFETCH(bool, file);
        QFETCH(QString, photo);
        QFETCH(QString, service);
        QFETCH(QString, key);
        if (file)
            writeIni(photo, service == QLatin1String("*") ? shortener->Address() : service);
        else
            QFile::remove(iniFile());
        pickMeeting(2);
        button("btn3")->click();
        // Exactly one box, naming both the file and the key at fault, and no request or outbox row
        // before it.
        QCOMPARE(boxes->count(), 1);
        QVERIFY2(boxes->last().text.contains(QStringLiteral("Outreach.ini")) &&
                     boxes->last().text.contains(key),
                 qPrintable(boxes->last().text));
        QCOMPARE(boxes->last().caption, QStringLiteral("提示"));
        QCOMPARE(shortener->Requests.size(), 0);
        QCOMPARE(outbox(), QStringList());
        verifyIdle();
    }

    // While a send runs: both send buttons and the meeting list are disabled, a second send is
    // refused, and the module refuses to free the form; once it ended, all of it works again.
    void oneSendAtATime() {
        // Slows the batches so that a send of eight numbers is still running when the 100 ms timer
        // fires.
        form->setProperty("PaceMs", 40);
        typeList(numbers(8));
        pickMeeting(2);
        QStringList during;
        bool freed = true;
        // The timer fires while the click below is still running. It records the state of the
        // controls, tries both sends and tries to free the form.
        QTimer::singleShot(100, form, [&] {
            during << (button("btn1")->isEnabled() ? "btn1 on" : "btn1 off")
                   << (button("btn3")->isEnabled() ? "btn3 on" : "btn3 off")
                   << (child<QComboBox>("cbbMeeting")->isEnabled() ? "cbb on" : "cbb off");
            // Refused calls leave no trace. btn3 would have asked the shortener for a link, so the
            // 0 requests and the single outbox row show that neither call sent anything.
            QMetaObject::invokeMethod(form, "btn3Click");
            QMetaObject::invokeMethod(form, "btn1Click");
            freed = module->Loader().FormFree(module->Id());
        });
        button("btn1")->click();
        QCOMPARE(during, (QStringList{"btn1 off", "btn3 off", "cbb off"}));
        QVERIFY(!freed);
        QVERIFY(form);
        QCOMPARE(boxTexts(), QStringList{kSubmitted});
        QCOMPARE(outbox().size(), 1);
        QCOMPARE(shortener->Requests.size(), 0);
        verifyIdle();
        // Once the send is over, freeing succeeds and the QPointer turns null. Dismount then ends
        // the module here instead of in cleanup.
        QVERIFY(module->Loader().FormFree(module->Id()));
        QVERIFY(!form);
        module->Loader().Dismount();
    }

    void progressReachesHundred() {
        form->setProperty("PaceMs", 30);
        // Two of the five lines are valid. The bar must still reach 100, so progress has to be
        // measured against the whole list, invalid lines included.
        typeList({"13800000001", "x", "15900000002", "", "bad"});
        int highest = -1;
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("ProcessForm"))
                    if (auto* bar = w->findChild<QProgressBar*>(QStringLiteral("ProcessBar")))
                        highest = std::max(highest, bar->value());
        });
        // Polls every 5 ms, so that the highest value the bar showed while the window was up is
        // seen.
        poll.start(5);
        button("btn1")->click();
        QCOMPARE(highest, 100);
    }

    void delayKeepsEventsFlowing() {
        bool fired = false;
        // A timer due after 50 ms must fire during the 300 ms Delay, which shows that Delay keeps
        // handling events rather than blocking.
        QTimer::singleShot(50, [&] { fired = true; });
        QElapsedTimer clock;
        clock.start();
        QVERIFY(QMetaObject::invokeMethod(form, "Delay", Q_ARG(int, 300)));
        QVERIFY(clock.elapsed() >= 300);
        QVERIFY(fired);
    }

    void numbersFromTextFile() {
        // CRLF lines and a repeated number. The memo shows the file as read, LF only and with the
        // repeat kept, and the send then removes the repeat.
        const QString path =
            numberFile("numbers.txt", "13800000001\r\n15900000002\r\n13800000001\r\n");
        QCOMPARE(importFile(path), QStringList());
        QCOMPARE(memoText(), QStringLiteral("13800000001\n15900000002\n13800000001\n"));
        child<QPlainTextEdit>("mmoContent")->setPlainText(QStringLiteral("x"));
        button("btn1")->click();
        QCOMPARE(outboxColumn("SmsTel"), QStringList{"13800000001,15900000002"});
    }

    // The dialog is used again for the next import: a path typed then is the file read, not
    // the last path with the new one behind it.
    void reusedDialogTakesTypedPath() {
        const QString first = numberFile("first.txt", "13800000001\n");
        const QString second = numberFile("second.txt", "15900000002\n");
        QCOMPARE(importFile(first), QStringList());
        QCOMPARE(memoText(), QStringLiteral("13800000001\n"));
        QCOMPARE(importFile(second), QStringList());
        QCOMPARE(memoText(), QStringLiteral("15900000002\n"));
        QCOMPARE(boxes->count(), 0);
    }

    // Files as editors save them: UTF-8 with or without a byte-order mark and UTF-16 with one
    // read as they are; a file that is not UTF-8 is read as GB18030, what a Chinese Windows
    // editor writes.
    void numberFileEncodings_data() {
        QTest::addColumn<QByteArray>("bytes");
        const QString text = QStringLiteral("13800000001 张三\r\n15900000002 李四\r\n");
        QTest::newRow("UTF-8") << text.toUtf8();
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xef\xbb\xbf") + text.toUtf8();
        // With WriteBom the encoder puts the byte-order mark before the text.
        QTest::newRow("UTF-16 LE with BOM") << QByteArray(
            QStringEncoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom)(text));
        QTest::newRow("UTF-16 BE with BOM") << QByteArray(
            QStringEncoder(QStringConverter::Utf16BE, QStringConverter::Flag::WriteBom)(text));
        // 张三, 李四 in the GBK code page.
        QTest::newRow("GBK") << QByteArray(
            "13800000001 \xd5\xc5\xc8\xfd\r\n"
            "15900000002 \xc0\xee\xcb\xc4\r\n");
    }
    void numberFileEncodings() {
        QFETCH(QByteArray, bytes);
        QCOMPARE(importFile(numberFile("saved.txt", bytes)), QStringList());
        QCOMPARE(memoText(), QStringLiteral("13800000001 张三\n15900000002 李四\n"));
        QCOMPARE(boxes->count(), 0);
    }

    // A number file that cannot be opened (here one that the system lets nobody read) is
    // reported in Chinese with the reason; the list stays as it was.
    void unreadableNumberFile() {
        const QString path = QStringLiteral("/proc/sys/vm/drop_caches");
        // Skips where the file is missing or can still be opened, for example when the test runs
        // with enough rights to read it.
        if (QFile probe(path); !QFileInfo::exists(path) || probe.open(QIODevice::ReadOnly))
            QSKIP("needs a file that exists and cannot be read");
        child<QPlainTextEdit>("mmoMobilelist")->setPlainText(QStringLiteral("13800000001\n"));
        QCOMPARE(importFile(path), QStringList());
        QCOMPARE(boxes->count(), 1);
        const QString prefix = QStringLiteral("无法打开号码文件“%1”：").arg(path);
        const QString text = boxes->last().text;
        QVERIFY2(text.startsWith(prefix) && text.endsWith(QStringLiteral("。")), qPrintable(text));
        const QString reason = text.mid(prefix.size());
        // The reason must be more than one character and hold no Latin letter, so a reason in
        // English does not pass.
        QVERIFY2(
            reason.size() > 1 && !reason.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))),
            qPrintable(text));
        QCOMPARE(memoText(), QStringLiteral("13800000001\n"));
    }

    // A file over the limits is refused before it fills the list, in words that say how long
    // its send would take and what to do; one at the limit is read, with the window handling
    // events while it reads.
    void largeNumberFiles_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("refusal");  // "" when the file is read
        const QString tail = QStringLiteral(
            "，超出了导入上限，未导入！\n每个号码文件最多10000行、1024KB（每行发送约0.5秒，"
            "10000行约1小时23分钟）。请把号码分成几个文件，分批导入发送。");
        // 10000 lines of 13 bytes each, 130000 bytes, at both limits' edge for lines and well
        // under the size limit.
        QByteArray limit;
        for (int i = 0; i < 10000; ++i) limit += QByteArray::number(13800000000LL + i) + "\r\n";
        QTest::newRow("10000 lines") << limit << QString();
        // 10001 lines at about 0.5 s each make about 5000 s, or 1 hour 23 minutes.
        QTest::newRow("10001 lines")
            << limit + "13900000000"
            << QStringLiteral("号码文件“n.txt”有10001行，逐行发送需约1小时23分钟") + tail;
        // 1048577 bytes are 1024.001 KB, shown as 1025KB, so the size is rounded up.
        QTest::newRow("one byte over 1 MiB")
            << QByteArray(1024 * 1024 + 1, '1')
            << QStringLiteral("号码文件“n.txt”大小为1025KB") + tail;
        // 15000000 bytes are 14648.4 KB, shown as 14649KB. The size check refuses the file before
        // any line is counted.
        QTest::newRow("1.25 million lines")
            << QByteArray(1250000 * 12, '\n')
            << QStringLiteral("号码文件“n.txt”大小为14649KB") + tail;
    }
    void largeNumberFiles() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, refusal);
        child<QPlainTextEdit>("mmoMobilelist")->setPlainText(QStringLiteral("13800000001"));
        int eventsWhileLoading = 0;
        bool progressWhileLoading = false;
        QTimer watch;
        // A zero-interval timer runs only when the event loop turns, so each tick while "Loading"
        // is set proves the window handled events during the read. The progress dialog must count
        // in bytes of the file.
        connect(&watch, &QTimer::timeout, [&] {
            if (!form->property("Loading").toBool())
                return;
            ++eventsWhileLoading;
            if (auto* p = form->findChild<QProgressDialog*>(QStringLiteral("LoadProgress")))
                progressWhileLoading = p->maximum() == bytes.size();
        });
        watch.start(0);
        QCOMPARE(importFile(numberFile("n.txt", bytes)), QStringList());
        watch.stop();
        if (refusal.isEmpty()) {
            QCOMPARE(boxes->count(), 0);
            // 10000 CRLF-ended lines leave an empty last block, so the memo has 10001 blocks.
            QCOMPARE(child<QPlainTextEdit>("mmoMobilelist")->blockCount(), 10001);
            QVERIFY(eventsWhileLoading > 0);
            QVERIFY(progressWhileLoading);
        } else {
            QCOMPARE(boxTexts(), QStringList{refusal});
            QCOMPARE(boxes->last().caption, QStringLiteral("提示"));
            QCOMPARE(memoText(), QStringLiteral("13800000001"));
        }
        QVERIFY(!form->property("Loading").toBool());
    }

    // A send that hands nothing over is no success: it says that no valid number was found.
    void noValidNumberIsNoSuccess_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("file");  // imported into the list before btn1
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<int>("meeting");  // picked before btn3
        QTest::newRow("typed garbage")
            << "btn1" << QByteArray() << QStringList{"abc", "12345678901", "1", "14700000000"} << 0;
        QByteArray binary;
        // 4096 bytes from (i * 37 + 11) % 256, starting 11, 48, 85. Since 37 is odd, each run of
        // 256 bytes holds every byte value once.
        for (int i = 0; i < 4096; ++i) binary += char((i * 37 + 11) % 256);
        QTest::newRow("binary file") << "btn1" << binary << QStringList() << 0;
        QTest::newRow("meeting without a valid mobile")
            << "btn3" << QByteArray() << QStringList() << 6;
    }
    void noValidNumberIsNoSuccess() {
        QFETCH(QString, button);
        QFETCH(QByteArray, file);
        QFETCH(QStringList, typed);
        QFETCH(int, meeting);
        typeList(typed);
        if (!file.isEmpty())
            QCOMPARE(importFile(numberFile("binary.txt", file)), QStringList());
        // Ensures that the list is not blank, so the case tests the "no valid number" text rather
        // than the "no numbers" one.
        QVERIFY(!memoText().trimmed().isEmpty() || meeting);
        if (meeting)
            pickMeeting(meeting);
        this->button(button.toLatin1().constData())->click();
        QCOMPARE(boxTexts(), QStringList{kNoValidNumber});
        QCOMPARE(boxes->last().caption, QStringLiteral("提示"));
        QCOMPARE(outbox(), QStringList());
        QCOMPARE(shortener->Requests.size(), 0);
        verifyIdle();
    }

    // The server stops while a send runs: the send ends at the first call it does not take,
    // says how many messages went over and that it stopped, and never says it succeeded. Its
    // progress window stays clear of the program's reconnect notice.
    void sendStopsWhenServerStops_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("handedOver");
        QTest::addColumn<int>("shortLinks");
        // The typed list sends 250 numbers in batches of 100. The server stops once the first
        // batch's row appears, so 100 numbers were handed over. The attendee send hands over one
        // message and has fetched the second attendee's link before its call fails, hence 2
        // requests.
        QTest::newRow("typed list") << "btn1" << 100 << 0;
        QTest::newRow("per attendee") << "btn3" << 1 << 2;
    }
    void sendStopsWhenServerStops() {
        QFETCH(QString, button);
        QFETCH(int, handedOver);
        QFETCH(int, shortLinks);
        form->setProperty("PaceMs", 10);
        typeList(numbers(250));
        pickMeeting(2);
        setTemplate(QStringLiteral("{url}"));
        QTimer stopper;
        connect(&stopper, &QTimer::timeout, [&] {
            // Polls every 2 ms and stops the server as soon as the first outbox row exists. PaceMs
            // 10 leaves time for this before the next call.
            if (server.Scalar(QStringLiteral("select count(*) from SmsOutbox")).toInt() > 0) {
                stopper.stop();
                server.Stop();
            }
        });
        stopper.start(2);
        QRect place;
        QTimer placeWatch;
        watchProgressPlace(placeWatch, place);
        placeWatch.start(5);
        this->button(button.toLatin1().constData())->click();
        QVERIFY(!server.IsRunning());
        QCOMPARE(boxTexts(), QStringList{stoppedText(handedOver)});
        QCOMPARE(boxes->last().caption, QStringLiteral("错误信息"));
        QCOMPARE(boxes->last().icon, MsgIcon::Error);
        QCOMPARE(outbox().size(), 1);
        QCOMPARE(shortener->Requests.size(), shortLinks);
        verifyIdle();
        // The place must have been seen while the send ran, and must not overlap the reconnect
        // notice.
        QVERIFY(place.isValid());
        QVERIFY(!place.intersects(reconnectNotice()));
    }

    // Only the text of the import link reacts, not the empty rest of its row.
    void importLinkReactsOnItsTextOnly() {
        // The link sits on the first tab, which has to be shown and laid out before its geometry
        // means anything.
        child<QTabWidget>("rzpgcntrl1")->setCurrentIndex(0);
        QCoreApplication::processEvents();
        auto* link = child<QLabel>("lbl6");
        const int text = link->fontMetrics().horizontalAdvance(link->text());
        // The label may be at most its text, its margins and 8 pixels wide, so a click far to the
        // right of the text does not land on it.
        QVERIFY2(link->width() <= text + 2 * link->margin() + 8,
                 qPrintable(QStringLiteral("%1 > %2").arg(link->width()).arg(text)));
        QWidget* row = link->parentWidget();
        const QPoint onText = link->geometry().center();
        // A point 60 pixels right of the end of the text, on the same line, must belong to
        // something other than the link.
        const QPoint besideText(link->geometry().left() + text + 60, onText.y());
        QCOMPARE(row->childAt(onText), link);
        QVERIFY(row->childAt(besideText) != link);
    }
};

// Builds the application object the widgets need and runs every private slot as a case, with init
// and cleanup around each one.
QTEST_MAIN(TestOutreachModule)
#include "test_outreach_module.moc"
