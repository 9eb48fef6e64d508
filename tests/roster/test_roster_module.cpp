// The attendee list, loaded through the client module component and docked as the main window
// docks it, against a real qbnode: paging over more than a thousand attendees, the category
// tree, the search on each of its five columns, the delete, the modules it opens and its
// failure boxes. The test runs from tests/roster, so the list finds the stand-ins for Intake,
// ExtraColumn and Badges in tests/roster/modules.
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QTreeWidget>

#include "FormDriving.h"
#include "HostFixture.h"
#include "MessageBoxRecorder.h"
#include "QbnodeFixture.h"
#include "StandIn.h"
#include "TUserConnection.h"
#include "UGlobalVar.h"

namespace {

// Seed count behind most of the worked numbers: with the four extra attendees the list holds 1234
// + 4 = 1238 rows, which at 50 rows a page makes 25 pages, the last one holding 1238 % 50 = 38
// rows.
const int kAttendees = 1234;
const QString kReadFailed =
    QStringLiteral("从服务器读学员列表失败，请检查应用服务器是否正常，稍后再试！");
const QString kBadPage = QStringLiteral("输入页码无效，请重新输入！");

// Formats the date as yyyy-MM-dd, the form the 加入时间 search takes; the four attendees inserted
// without CreateTime are expected to match it.
QString today() {
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

}  // namespace

// Runs each slot against the live server and connection, and re-seeds the tables before every
// test, so no test depends on rows another one deleted.
class TestRosterModule : public QObject, HostFixture {
    Q_OBJECT

    void exec(const QString& sql, const QVariantList& params = {}) {
        // A failed statement is reported with its own SQL text as the message, so the failing seed
        // or setup step can be told apart.
        QVERIFY2(server.Exec(sql, params), qPrintable(sql));
    }

    // Three categories and kAttendees attendees E00001.. spread over them, added yesterday, then
    // a few attendees with texts that mean something in SQL, added today.
    void seed() {
        // Category 4's name is written with a doubled quote, so the stored name holds one literal
        // single quote; the "category with a quote" search row relies on it.
        exec(
            "INSERT INTO Department (ID, DepName, DepId) VALUES (1, '教师', 'T'), (2, '学生', "
            "'S'), (3, '嘉宾', 'G'), "
            "(4, '媒体''记者', 'M')");
        // The recursive CTE counts i from 1 to kAttendees and inserts one attendee per value; for
        // example i = 1 gives card E00001, DepId 1 + 1 % 3 = 2, name 学员1, mobile 13900000001 and
        // company 公司1, all added yesterday.
        exec(QStringLiteral(
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                 "INSERT INTO Employee (CardId, DepId, Name, Mobile, WeiXinId, Job, Company, "
                 "Mailbox, Remark, "
                 "CreateTime) SELECT printf('E%05d', i), 1 + i % 3, '学员' || i, '139' || "
                 "printf('%08d', i), "
                 "'wx' || i, '职员', '公司' || (i % 7), 'e' || i || '@example.com', '', "
                 "datetime('now', 'localtime', '-1 day') FROM n")
                 .arg(kAttendees));
        // These four cards, names and mobiles carry a quote, %, _ and brackets, so the search rows
        // can check that each is matched literally; all four sit in category 4.
        exec(
            "INSERT INTO Employee (CardId, DepId, Name, Mobile) VALUES "
            "('Q''1', 4, '王''s', 'm%'), ('Q%2', 4, '李_a', 'm_1'), ('Q_3', 4, '赵[x]', 'm1'), "
            "('Q[4]', 4, '张大', '[m')");
    }

    // Tries a line edit first, then a label, so one helper reads both the page boxes and the count
    // text.
    static QString text(const ModuleUnderTest& m, const char* name) {
        if (auto* e = m.Find<QLineEdit>(name))
            return e->text();
        if (auto* l = m.Find<QLabel>(name))
            return l->text();
        // A readable placeholder instead of a crash, so a missing widget shows up as a failed
        // comparison that names it.
        return QStringLiteral("<missing %1>").arg(QLatin1String(name));
    }
    // Page count box, current page box and count text.
    static QStringList pageState(const ModuleUnderTest& m) {
        // Read together so one comparison checks that paging, the current page and the total stay
        // consistent after each action.
        return {text(m, "AllPagesedt"), text(m, "CurrentPageedt"), text(m, "lblTotalNum")};
    }
    // A missing button fails with its own name rather than dereferencing null.
    static void press(const ModuleUnderTest& m, const char* button) {
        auto* b = m.Find<QAbstractButton>(button);
        QVERIFY2(b, button);
        b->click();
    }
    // Picks the column by its visible caption and checks the choice took, so a renamed combo item
    // fails here instead of silently searching another column.
    static void search(const ModuleUnderTest& m, const QString& column, const QString& what) {
        auto* cbb1 = m.Find<QComboBox>("cbb1");
        cbb1->setCurrentIndex(cbb1->findText(column));
        QCOMPARE(cbb1->currentText(), column);
        m.Find<QLineEdit>("edt1")->setText(what);
        press(m, "btn17");
    }
    // Types the page into the jump box and presses the jump button, the path a user takes, so the
    // page-number checks run.
    static void jump(const ModuleUnderTest& m, const QString& page) {
        m.Find<QLineEdit>("edtPageNo")->setText(page);
        press(m, "btn15");
    }
    // Column 0 holds the attendee number, which every test uses to identify rows regardless of the
    // list's order.
    static QStringList cards(const ModuleUnderTest& m) {
        return ColumnTexts(m.Find<QTableWidget>("ListGrid1"), 0);
    }
    // Searches the whole tree recursively and takes the first exact match; null when no node has
    // that caption.
    static QTreeWidgetItem* node(const ModuleUnderTest& m, const QString& caption) {
        const QList<QTreeWidgetItem*> found =
            m.Find<QTreeWidget>("tv1")->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    // Clicks the centre of the item's rectangle on the viewport so the tree's own mouse handling
    // runs, as it would for a user.
    static void clickNode(const ModuleUnderTest& m, const QString& caption) {
        auto* tv1 = m.Find<QTreeWidget>("tv1");
        QTreeWidgetItem* item = node(m, caption);
        QVERIFY2(item, qPrintable(caption));
        const QRect r = tv1->visualItemRect(item);
        QTest::mouseClick(tv1->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    }

private slots:
    void initTestCase() {
        QVERIFY2(QFileInfo::exists(ModuleUnderTest::ProgramModuleFile("Roster")),
                 qPrintable(ModuleUnderTest::ProgramModuleFile("Roster")));
        QVERIFY(QFileInfo::exists(QCoreApplication::applicationDirPath() + "/modules/Intake.dll"));
        QVERIFY2(StartHost(), qPrintable(HostError()));
    }

    void cleanupTestCase() { StopHost(); }

    void init() {
        const QString dir = QCoreApplication::applicationDirPath() + "/modules/";
        for (const char* name : {"Intake", "ExtraColumn", "Badges"}) {
            // missingModuleOpensNothing renames the modules to .away; renaming them back here lets
            // the next test find them even if that test failed midway.
            if (QFile::exists(dir + name + ".away"))
                QFile::rename(dir + name + ".away", dir + name + ".dll");
            StandIn::Forget(QString::fromLatin1(name));
            StandIn::Configure(QString::fromLatin1(name),
                               StandIn::Answering(QStringLiteral("execute"), false));
        }
        // failureBoxes stops the server, so it is restarted here before the connection and the
        // seed need it.
        if (!server.IsRunning())
            QVERIFY(server.Start());
        if (!connection->Connected())
            QVERIFY(connection->Connect());
        exec("DROP TRIGGER IF EXISTS refuse_delete");
        // failureBoxes renames Department away; restoring it here keeps a failed run of that test
        // from breaking every later one.
        if (server.Scalar("select count(*) from sqlite_master where name='DepartmentAway'")
                .toInt() > 0)
            exec("ALTER TABLE DepartmentAway RENAME TO Department");
        // Meeting rows are cleared as well as attendees and categories, so the delete tests count
        // only the CHRY rows they insert themselves.
        for (const char* t : {"Department", "Employee", "CHRY"})
            exec(QStringLiteral("DELETE FROM ") + t);
        seed();
    }

    // A test must not leave a modal box open; the next test's clicks would otherwise go to it.
    void cleanup() { QTRY_VERIFY(!QApplication::activeModalWidget()); }

    void layoutTreeAndFirstPage() {
        MessageBoxRecorder boxes;
        ModuleUnderTest m(QStringLiteral("Roster"), connection.get());
        QVERIFY(m.Dock());
        // Checks that docking put the form inside the panel, as the main window does.
        QCOMPARE(m.Form()->parentWidget(), m.Panel());
        QCOMPARE(boxes.count(), 0);
        QTableWidget* grid = m.Find<QTableWidget>("ListGrid1");
        QStringList headers;
        QList<int> widths;
        for (int c = 0; c < grid->columnCount(); ++c) {
            headers << grid->horizontalHeaderItem(c)->text();
            widths << grid->columnWidth(c);
        }
        QCOMPARE(headers, QStringList({"学员编号", "学员类别", "姓名", "手机号码", "微信号", "职务",
                                       "单位", "邮箱", "备注", "加入时间"}));
        // Fixed pixel widths, one for each of the ten columns above.
        QCOMPARE(widths, QList<int>({82, 88, 67, 81, 74, 88, 161, 123, 88, 126}));
        const struct {
            const char *name, *caption;
        } buttons[] = {{"btn4", "新 增"},      {"btn6", "修 改"},      {"btn7", "删 除"},
                       {"btn5", "自定义字段"}, {"btn2", "打印学员卡"}, {"btn17", "查 询"}};
        for (const auto& b : buttons) {
            auto* button = m.Find<QPushButton>(b.name);
            QVERIFY2(button, b.name);
            QCOMPARE(button->text(), QString::fromUtf8(b.caption));
            // The whole caption fits the button.
            QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) < button->width() - 8,
                     b.name);
        }
        // The five paging tool buttons show only an icon, no text.
        for (const char* name : {"btn11", "btn12", "btn13", "btn14", "btn15"}) {
            auto* button = m.Find<QToolButton>(name);
            QVERIFY2(button && !button->icon().isNull() && button->text().isEmpty(), name);
        }
        auto* cbb1 = m.Find<QComboBox>("cbb1");
        QStringList items;
        for (int i = 0; i < cbb1->count(); ++i) items << cbb1->itemText(i);
        QCOMPARE(items, QStringList({"编号", "所属类别", "学员姓名", "手机号码", "加入时间"}));
        QCOMPARE(cbb1->currentIndex(), 0);
        // A non-editable combo means only the five listed columns can be searched.
        QVERIFY(!cbb1->isEditable());
        // The tree: the root and one child per category in the order of the key.
        auto* tv1 = m.Find<QTreeWidget>("tv1");
        QCOMPARE(tv1->topLevelItemCount(), 1);
        // child(1) is the second category by key, ID 2, so its UserRole data carries the key 2
        // that the filter uses.
        QTreeWidgetItem* root = tv1->topLevelItem(0);
        QCOMPARE(root->text(0), QStringLiteral("所有类别"));
        QCOMPARE(root->childCount(), 4);
        QCOMPARE(root->child(1)->text(0), QStringLiteral("学生"));
        QCOMPARE(root->child(1)->data(0, Qt::UserRole).toInt(), 2);
        QVERIFY(root->isExpanded());
        // Page 1 of all attendees.
        const int total = kAttendees + 4;
        // 1238 rows at 50 a page: 1238 / 50 = 24.76, rounded up to 25 pages, on page 1.
        QCOMPARE(pageState(m), QStringList({"25", "1", QStringLiteral("合计：%1个").arg(total)}));
        QCOMPARE(grid->rowCount(), 50);
        // Looked up by card rather than by row index, so the test does not depend on the list's
        // sort order.
        const QStringList first = RowTexts(grid, cards(m).indexOf("E00001"));
        QCOMPARE(first.mid(0, 9), QStringList({"E00001", "学生", "学员1", "13900000001", "wx1",
                                               "职员", "公司1", "e1@example.com", ""}));
        QVERIFY2(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")
                     .match(first.at(9))
                     .hasMatch(),
                 qPrintable(first.at(9)));
        // The seed sets CreateTime one day back, so the date part must be yesterday.
        QCOMPARE(first.at(9).left(10), QDate::currentDate().addDays(-1).toString("yyyy-MM-dd"));
    }

    void pagesCoverEveryAttendeeOnce() {
        MessageBoxRecorder boxes;
        ModuleUnderTest m(QStringLiteral("Roster"), connection.get());
        QVERIFY(m.Dock());
        QStringList seen = cards(m);
        // Starts from page 1's rows and adds each following page's rows, so seen ends up holding
        // every listed card.
        for (int page = 2; page <= 25; ++page) {
            press(m, "btn13");
            QCOMPARE(text(m, "CurrentPageedt"), QString::number(page));
            seen += cards(m);
        }
        // The last page holds the remainder, 1238 % 50 = 38 rows.
        QCOMPARE(m.Find<QTableWidget>("ListGrid1")->rowCount(), (kAttendees + 4) % 50);
        // Next and last on the last page do nothing.
        press(m, "btn13");
        press(m, "btn14");
        QCOMPARE(text(m, "CurrentPageedt"), QStringLiteral("25"));
        QStringList all;
        for (const QVariantList& row : server.Query("select CardId from Employee"))
            all << row.at(0).toString();
        QCOMPARE(seen.size(), all.size());
        // Equal set and list sizes mean no card appeared on two pages, and the sorted comparison
        // below means none was left out.
        QCOMPARE(QSet<QString>(seen.begin(), seen.end()).size(), all.size());
        seen.sort();
        all.sort();
        QCOMPARE(seen, all);
        // Back by one, to the first, to the last; previous and first on page 1 do nothing.
        press(m, "btn12");
        QCOMPARE(text(m, "CurrentPageedt"), QStringLiteral("24"));
        press(m, "btn11");
        QCOMPARE(text(m, "CurrentPageedt"), QStringLiteral("1"));
        press(m, "btn12");
        press(m, "btn11");
        QCOMPARE(text(m, "CurrentPageedt"), QStringLiteral("1"));
        press(m, "btn14");
        QCOMPARE(text(m, "CurrentPageedt"), QStringLiteral("25"));
        QCOMPARE(boxes.count(), 0);
    }

    void jumpChecksThePageNumber() {
        MessageBoxRecorder boxes;
        ModuleUnderTest m(QStringLiteral("Roster"), connection.get());
        QVERIFY(m.Dock());
        // A valid jump shows no box, and page 13's cards are kept to prove that the bad jumps
        // below leave the grid alone.
        jump(m, "13");
        QCOMPARE(text(m, "CurrentPageedt"), QStringLiteral("13"));
        QCOMPARE(boxes.count(), 0);
        const QStringList page13 = cards(m);
        // Seven rejected inputs: past the 25 pages, zero, negative, not a number, empty, a decimal
        // and a value beyond the 32-bit int range; each raises one information box and changes
        // nothing.
        for (const char* bad : {"26", "0", "-1", "abc", "", "1.5", "99999999999"}) {
            jump(m, bad);
            QCOMPARE(boxes.last().text, kBadPage);
            QCOMPARE(boxes.last().caption, QStringLiteral("提示"));
            QCOMPARE(boxes.last().icon, MsgIcon::Information);
            QCOMPARE(text(m, "CurrentPageedt"), QStringLiteral("13"));
            QCOMPARE(cards(m), page13);
        }
        QCOMPARE(boxes.count(), 7);
        jump(m, "25");
        // Jumping to the last page gives the same 38-row remainder as paging there.
        QCOMPARE(m.Find<QTableWidget>("ListGrid1")->rowCount(), (kAttendees + 4) % 50);
    }

    void searchEachColumn_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QStringList>("expected");
        // Each row gives a column caption, the typed text and the sorted cards expected; an empty
        // list means no match.
        QTest::newRow("number with a quote") << "编号"
                                             << "Q'" << QStringList{"Q'1"};
        // The typed text is found as it is typed: % _ and [ are no wildcards, and no set.
        QTest::newRow("number: % alone") << "编号"
                                         << "%" << QStringList{"Q%2"};
        QTest::newRow("number: _ alone") << "编号"
                                         << "_" << QStringList{"Q_3"};
        QTest::newRow("number: [ alone") << "编号"
                                         << "[" << QStringList{"Q[4]"};
        QTest::newRow("number: ] alone") << "编号"
                                         << "]" << QStringList{"Q[4]"};
        QTest::newRow("number: % in the text") << "编号"
                                               << "Q%" << QStringList{"Q%2"};
        // With _ taken literally, "Q_4" matches nothing, since the card Q_3 ends in 3 and Q[4] has
        // no underscore.
        QTest::newRow("number: _ is no one character") << "编号"
                                                       << "Q_4" << QStringList{};
        QTest::newRow("number: no set") << "编号"
                                        << "Q[%_]" << QStringList{};
        QTest::newRow("number: no negated set, a quote") << "编号"
                                                         << "Q[^'%_]" << QStringList{};
        QTest::newRow("number: brackets as typed") << "编号"
                                                   << "Q[4]" << QStringList{"Q[4]"};
        // "[[]" as an SQL Server-style escape would find Q[4]; taken literally, as three
        // characters, no card contains it.
        QTest::newRow("number: [[] is three characters") << "编号"
                                                         << "[[]" << QStringList{};
        QTest::newRow("name: no set of characters") << "学员姓名"
                                                    << "[王李]" << QStringList{};
        QTest::newRow("number: three underscores") << "编号"
                                                   << "Q___" << QStringList{};
        // 体'记 lies inside the category name 媒体'记者 stored with one quote; all four attendees of
        // category 4 are expected.
        QTest::newRow("category with a quote")
            << "所属类别"
            << "体'记" << QStringList{"Q%2", "Q'1", "Q[4]", "Q_3"};
        QTest::newRow("name with a quote") << "学员姓名"
                                           << "王'" << QStringList{"Q'1"};
        QTest::newRow("name: _ as typed") << "学员姓名"
                                          << "李_" << QStringList{"Q%2"};
        QTest::newRow("name: [ and ] as typed") << "学员姓名"
                                                << "[x]" << QStringList{"Q_3"};
        QTest::newRow("name: nothing") << "学员姓名"
                                       << "nobody" << QStringList{};
        QTest::newRow("mobile: % in the text") << "手机号码"
                                               << "m%" << QStringList{"Q'1"};
        QTest::newRow("mobile: _ in the text") << "手机号码"
                                               << "m_" << QStringList{"Q%2"};
        QTest::newRow("mobile: [ first") << "手机号码"
                                         << "[m" << QStringList{"Q[4]"};
        // Leading and trailing blanks are trimmed: "00000123" occurs only in 13900000123, the
        // mobile of i = 123, so only E00123 matches.
        QTest::newRow("mobile: blanks trimmed") << "手机号码"
                                                << "  00000123 " << QStringList{"E00123"};
    }
    void searchEachColumn() {
        QFETCH(QString, column);
        QFETCH(QString, what);
        QFETCH(QStringList, expected);
        MessageBoxRecorder boxes;
        ModuleUnderTest m(QStringLiteral("Roster"), connection.get());
        QVERIFY(m.Dock());
        // Moves to page 2 first, so the expected "1" current page proves that a search restarts
        // from page 1.
        press(m, "btn13");
        search(m, column, what);
        QCOMPARE(boxes.count(), 0);
        QStringList found = cards(m);
        // An empty result shows 0 pages and one blank row; next and last then do nothing, and
        // jumping to page 1 is refused with the bad-page box because there are no pages.
        if (expected.isEmpty()) {
            // No rows: 0 pages, page 1, the count 0 and one empty grid row.
            QCOMPARE(found, QStringList({""}));
            QCOMPARE(pageState(m), QStringList({"0", "1", "合计：0个"}));
            press(m, "btn13");
            press(m, "btn14");
            jump(m, "1");
            QCOMPARE(boxes.last().text, kBadPage);
            return;
        }
        found.sort();
        QCOMPARE(found, expected);
        QCOMPARE(pageState(m),
                 QStringList({"1", "1", QStringLiteral("合计：%1个").arg(expected.size())}));
    }

    void enterInTheSearchBoxSearches() {
        MessageBoxRecorder boxes;
        ModuleUnderTest m(QStringLiteral("Roster"), connection.get());
        QVERIFY(m.Dock());
        // Index 2 is 学员姓名 in the combo's order; Return in the box must search without the button,
        // and 学员1234 matches only i = 1234.
        m.Find<QComboBox>("cbb1")->setCurrentIndex(2);
        auto* edt1 = m.Find<QLineEdit>("edt1");
        edt1->setText(QStringLiteral("学员1234"));
        QTest::keyClick(edt1, Qt::Key_Return);
        QCOMPARE(cards(m), QStringList({"E01234"}));
    }

    void daySearch() {
        MessageBoxRecorder boxes;
        ModuleUnderTest m(QStringLiteral("Roster"), connection.get());
        QVERIFY(m.Dock());
        // Only the four attendees inserted without CreateTime are expected to have today's date.
        search(m, "加入时间", today());
        QCOMPARE(boxes.count(), 0);
        QStringList found = cards(m);
        found.sort();
        QCOMPARE(found, QStringList({"Q%2", "Q'1", "Q[4]", "Q_3"}));
        search(m, "加入时间", QDate::currentDate().addDays(-1).toString("yyyy-MM-dd"));
        // The seeded attendees were all added yesterday, so the count is exactly kAttendees.
        QCOMPARE(text(m, "lblTotalNum"), QStringLiteral("合计：%1个").arg(kAttendees));
        // A text that is no date: the read fails, the boxes stay empty, the count as it was.
        search(m, "加入时间", QStringLiteral("x'y"));
        QCOMPARE(boxes.last().text, kReadFailed);
        QCOMPARE(boxes.last().caption, QStringLiteral("提示"));
        QCOMPARE(cards(m), QStringList({""}));
        QCOMPARE(pageState(m), QStringList({"", "", QStringLiteral("合计：%1个").arg(kAttendees)}));
        // The filter stays, so paging repeats the failure until another search is chosen.
        boxes.clear();
        jump(m, "1");
        // Exactly one box: the jump reuses the failing filter once and shows one read-failed box.
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, kReadFailed);
    }

    void categoryFilterAndSearchReplaceEachOther() {
        MessageBoxRecorder boxes;
        ModuleUnderTest m(QStringLiteral("Roster"), connection.get());
        QVERIFY(m.Dock());
        // Moves to page 3 first, so the "1" in the expected state shows that choosing a category
        // restarts from page 1.
        jump(m, "3");
        clickNode(m, "嘉宾");
        // Category 3 holds every third attendee.
        const int guests = kAttendees / 3;
        QCOMPARE(pageState(m), QStringList({QString::number((guests + 49) / 50), "1",
                                            QStringLiteral("合计：%1个").arg(guests)}));
        // Every listed card is checked against the server, so no attendee of another category
        // slips into the filtered list.
        for (const QString& card : cards(m)) {
            const QVariant dep =
                server.Scalar("select DepId from Employee where CardId=?1", {card});
            QCOMPARE(dep.toInt(), 3);
        }
        // A name search after the category searches all categories.
        search(m, "学员姓名", QStringLiteral("学员100"));
        QStringList found = cards(m);
        found.sort();
        // 学员100 is contained in the names of i = 100 and i = 1000 to 1009, eleven attendees from
        // more than one category, so the category filter no longer applies.
        QCOMPARE(found, QStringList({"E00100", "E01000", "E01001", "E01002", "E01003", "E01004",
                                     "E01005", "E01006", "E01007", "E01008", "E01009"}));
        // The root lists all attendees again from page 1.
        clickNode(m, "所有类别");
        QCOMPARE(pageState(m),
                 QStringList({"25", "1", QStringLiteral("合计：%1个").arg(kAttendees + 4)}));
        QCOMPARE(boxes.count(), 0);
    }

    void deleteTheSelectedRange() {
        MessageBoxRecorder boxes;
        ModuleUnderTest m(QStringLiteral("Roster"), connection.get());
        QVERIFY(m.Dock());
        QTableWidget* grid = m.Find<QTableWidget>("ListGrid1");
        // Nothing current: the select-first box.
        grid->setCurrentCell(-1, -1);
        press(m, "btn7");
        QCOMPARE(boxes.last().text, QStringLiteral("请先选中需要删除的学员记录！"));
        // Rows 3 to 7, the current one at the bottom end; Cancel deletes nothing.
        grid->setCurrentCell(6, 0);
        grid->clearSelection();
        // Selection ranges are 0-based: rows 2 to 6 are grid rows 3 to 7 and columns 0 to 9 span
        // all ten columns; row 6 is current, at the bottom end.
        grid->setRangeSelected(QTableWidgetSelectionRange(2, 0, 6, 9), true);
        const QStringList doomed = cards(m).mid(2, 5);
        boxes.setNextAnswer(MsgButton::Cancel);
        press(m, "btn7");
        QCOMPARE(boxes.last().text, QStringLiteral("您确定删除选中的学员资料吗？"));
        QCOMPARE(boxes.last().buttons, MsgButtons::OKCancel);
        QCOMPARE(boxes.last().icon, MsgIcon::Question);
        QCOMPARE(server.Scalar("select count(*) from Employee").toInt(), kAttendees + 4);
        // A refused delete keeps the list and every row, the meeting rows too.
        exec("INSERT INTO CHRY (CardId, MeetingId) VALUES (?1, 1)", {doomed.first()});
        exec(
            "CREATE TRIGGER refuse_delete BEFORE DELETE ON Employee BEGIN SELECT RAISE(ABORT, "
            "'refused'); END");
        boxes.setNextAnswer(MsgButton::OK);
        press(m, "btn7");
        QCOMPARE(boxes.last().text, QStringLiteral("删除该学员资料失败，请稍候再试！"));
        QCOMPARE(server.Scalar("select count(*) from Employee").toInt(), kAttendees + 4);
        QCOMPARE(server.Scalar("select count(*) from CHRY").toInt(), 1);
        // Dropped here so the next delete goes through; init drops it too in case this test stops
        // early.
        exec("DROP TRIGGER refuse_delete");
        // The attendees' meeting rows go with them.
        boxes.setNextAnswer(MsgButton::OK);
        press(m, "btn7");
        // The question is the second-to-last box and the success note the last; the one meeting
        // row added above, not checked in, is counted in the question.
        QCOMPARE(boxes.boxes().at(boxes.count() - 2).text,
                 QStringLiteral("您确定删除选中的学员资料吗？\n选中学员在会议名单上的1条参会记录"
                                "（其中0条已签到）将一并删除！"));
        QCOMPARE(boxes.last().text, QStringLiteral("删除学员信息资料成功！"));
        // Five attendees are gone, 1238 - 5 = 1233, the same as the count text.
        QCOMPARE(server.Scalar("select count(*) from Employee").toInt(), kAttendees + 4 - 5);
        for (const QString& card : doomed)
            QCOMPARE(server.Scalar("select count(*) from Employee where CardId=?1", {card}).toInt(),
                     0);
        QCOMPARE(server.Scalar("select count(*) from CHRY").toInt(), 0);
        QCOMPARE(text(m, "lblTotalNum"), QStringLiteral("合计：%1个").arg(kAttendees + 4 - 5));
        // An attendee number with a quote is deleted as it is, through the popup item.
        search(m, "编号", QStringLiteral("Q'1"));
        grid->setCurrentCell(0, 0);
        boxes.setNextAnswer(MsgButton::OK);
        m.Form()->findChild<QAction*>("N3")->trigger();
        QCOMPARE(server.Scalar("select count(*) from Employee where CardId like 'Q%'").toInt(), 3);
        QCOMPARE(boxes.last().text, QStringLiteral("删除学员信息资料成功！"));
        // The list is re-read after the delete and shows the empty-result blank row.
        QCOMPARE(cards(m), QStringList({""}));
    }

    // Deleting attendees deletes their meeting rows (those that name them, in any letter case)
    // in the same batch, so the door's counts drop and a later attendee of the number starts on
    // no list; the question says how many rows and check-ins go. Each row: the first and last
    // number of the selected range, the answer, the question's text after the first line, and
    // the meeting rows and counts afterwards.
    void deleteTakesTheMeetingRows_data() {
        // Rows and counts after the delete are compared as text: "card:meeting" joined by commas
        // and "meeting:attending/checked-in" joined by spaces.
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("rowsAfter");
        QTest::addColumn<QString>("countsAfter");
        const QString all = "E00001:1,E00001:2,E00001:3,E00002:1,e00003:1,E00009:1";
        // Meeting 1 has four rows (E00001, E00002, e00003, E00009), two of them checked in (E00001
        // and e00003); meetings 2 and 3 have one row each, none checked in.
        const QString allCounts = "1:4/2 2:1/0 3:1/0";
        QTest::newRow("on three lists, checked in at one")
            << "E00001"
            << "E00001" << true
            << "\n选中学员在会议名单上的3条参会记录（其中1条已签到）将一并删除！"
            << "E00002:1,e00003:1,E00009:1"
            << "1:3/1 2:0/0 3:0/0";
        QTest::newRow("cancelled") << "E00001"
                                   << "E00001" << false
                                   << "\n选中学员在会议名单上的3条参会记录（其中1条已签到）"
                                      "将一并删除！"
                                   << all << allCounts;
        QTest::newRow("on no list") << "E00004"
                                    << "E00004" << true << "" << all << allCounts;
        // The selection E00002 to E00004 covers E00003, whose meeting row is stored as e00003, so
        // two rows go, one checked in, and meeting 1 drops from 4/2 to 2/1.
        QTest::newRow("a range, one row in another case")
            << "E00002"
            << "E00004" << true
            << "\n选中学员在会议名单上的2条参会记录（其中1条已签到）将一并删除！"
            << "E00001:1,E00001:2,E00001:3,E00009:1"
            << "1:2/1 2:1/0 3:1/0";
    }
    void deleteTakesTheMeetingRows() {
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(bool, confirm);
        QFETCH(QString, question);
        QFETCH(QString, rowsAfter);
        QFETCH(QString, countsAfter);
        // ISCH and IsQd are both 1 for the two checked-in rows, the only ones counted as checked
        // in by the expected counts.
        exec(
            "INSERT INTO CHRY (CardId, MeetingId, ISCH, IsQd) VALUES ('E00001', 1, 1, 1), "
            "('E00001', 2, 1, 0), ('E00001', 3, 1, 0), ('E00002', 1, 1, 0), ('e00003', 1, 1, 1), "
            "('E00009', 1, 1, 0)");
        // Meeting rows in a fixed order, joined into one string, so a whole table state is
        // compared at once.
        const auto rows = [&] {
            return server
                .Scalar(
                    "select group_concat(CardId || ':' || MeetingId) from (select * from "
                    "CHRY order by CardId, MeetingId)")
                .toString();
        };
        // Only meetings 1 to 3 are read, those the inserted rows name, so the string stays
        // comparable.
        const auto counts = [&] {
            return server
                .Scalar(
                    "select group_concat(MeetingId || ':' || Attending || '/' || CheckedIn, "
                    "' ') from (select * from MeetingCounts where MeetingId in (1, 2, 3) "
                    "order by MeetingId)")
                .toString();
        };
        MessageBoxRecorder boxes;
        ModuleUnderTest m(QStringLiteral("Roster"), connection.get());
        QVERIFY(m.Dock());
        // "E0000" is contained in the cards E00001 to E00009 only, so all the cards the data rows
        // name appear on one page.
        search(m, "编号", QStringLiteral("E0000"));
        const QStringList listed = cards(m);
        // indexOf returns a qsizetype, narrowed to int for the range and count arithmetic below.
        const int top = int(listed.indexOf(first)), bottom = int(listed.indexOf(last));
        QVERIFY(top >= 0 && bottom >= top);
        QTableWidget* grid = m.Find<QTableWidget>("ListGrid1");
        grid->setCurrentCell(top, 0);
        grid->clearSelection();
        grid->setRangeSelected(QTableWidgetSelectionRange(top, 0, bottom, 9), true);
        boxes.setNextAnswer(confirm ? MsgButton::OK : MsgButton::Cancel);
        press(m, "btn7");
        // The first box is always the question; with confirm a success box follows, so there are
        // two boxes, otherwise one.
        QCOMPARE(boxes.boxes().first().text,
                 QStringLiteral("您确定删除选中的学员资料吗？") + question);
        QCOMPARE(boxes.count(), confirm ? 2 : 1);
        QCOMPARE(rows(), rowsAfter);
        QCOMPARE(counts(), countsAfter);
        // A confirmed delete removes bottom - top + 1 attendees; for E00002 to E00004 that is 3
        // when the three are listed next to each other.
        QCOMPARE(server.Scalar("select count(*) from Employee").toInt(),
                 kAttendees + 4 - (confirm ? bottom - top + 1 : 0));
    }

    void emptyingTheLastPageKeepsItsNumber() {
        MessageBoxRecorder boxes;
        ModuleUnderTest m(QStringLiteral("Roster"), connection.get());
        QVERIFY(m.Dock());
        // Cards compare as text: every Q card sorts above E00060, so they go too and E00001 to
        // E00060 remain.
        exec("DELETE FROM Employee WHERE CardId > 'E00060'");
        search(m, "编号", QStringLiteral("E"));
        // 60 rows: two pages, the second holding 60 - 50 = 10.
        QCOMPARE(pageState(m), QStringList({"2", "1", "合计：60个"}));
        press(m, "btn14");
        QTableWidget* grid = m.Find<QTableWidget>("ListGrid1");
        QCOMPARE(grid->rowCount(), 10);
        grid->setCurrentCell(0, 0);
        grid->setRangeSelected(QTableWidgetSelectionRange(0, 0, 9, 9), true);
        boxes.setNextAnswer(MsgButton::OK);
        press(m, "btn7");
        QCOMPARE(boxes.last().text, QStringLiteral("删除学员信息资料成功！"));
        // After the delete 50 rows fit on one page, yet the current page stays 2 and shows the
        // blank row; "previous" then returns to a full page 1.
        QCOMPARE(pageState(m), QStringList({"1", "2", "合计：50个"}));
        QCOMPARE(cards(m), QStringList({""}));
        press(m, "btn12");
        QCOMPARE(text(m, "CurrentPageedt"), QStringLiteral("1"));
        QCOMPARE(grid->rowCount(), 50);
    }

    void opensTheOtherModules() {
        MessageBoxRecorder boxes;
        ModuleUnderTest m(QStringLiteral("Roster"), connection.get());
        QVERIFY(m.Dock());
        QTableWidget* grid = m.Find<QTableWidget>("ListGrid1");
        auto goods = [](const char* name) {
            return StandIn::SeenBy(QString::fromLatin1(name)).goods;
        };
        // New attendee, not saved: no reload.
        exec("INSERT INTO Employee (CardId, DepId, Name) VALUES ('NEW1', 1, 'n')");
        press(m, "btn4");
        QCOMPARE(goods("Intake"), QStringList({"DatabaseId=kelt", "mode=0"}));
        QCOMPARE(text(m, "lblTotalNum"), QStringLiteral("合计：%1个").arg(kAttendees + 4));
        // Saved: the list is read again.
        StandIn::Configure(QStringLiteral("Intake"),
                           StandIn::Answering(QStringLiteral("execute"), true));
        m.Form()->findChild<QAction*>("N1")->trigger();
        // The second show is the popup's N1 item; configured to answer true, it leads to the
        // reload that adds NEW1 to the count.
        QCOMPARE(StandIn::SeenBy(QStringLiteral("Intake")).shows, 2);
        QCOMPARE(text(m, "lblTotalNum"), QStringLiteral("合计：%1个").arg(kAttendees + 5));
        // Edit the attendee of row 12 (grid row 12 is table row 11): row 12 is current again.
        press(m, "btn13");
        grid->setCurrentCell(11, 3);
        const QString card = cards(m).at(11);
        press(m, "btn6");
        QCOMPARE(goods("Intake"), QStringList({"DatabaseId=kelt", "mode=1", "CardId=" + card}));
        QCOMPARE(grid->currentRow(), 11);
        QCOMPARE(text(m, "CurrentPageedt"), QStringLiteral("2"));
        // A double click and the popup item do the same.
        // The view takes a double click only on the cell it was pressed on.
        const QRect r = grid->visualRect(grid->model()->index(4, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
        QCOMPARE(goods("Intake").last(), "CardId=" + cards(m).at(4));
        grid->setCurrentCell(5, 0);
        m.Form()->findChild<QAction*>("N2")->trigger();
        QCOMPARE(goods("Intake").last(), "CardId=" + cards(m).at(5));
        // Five shows in all: new by button, new by popup, edit by button, double click and the N2
        // popup item.
        QCOMPARE(StandIn::SeenBy(QStringLiteral("Intake")).shows, 5);
        // Custom fields and the badge printer; neither reloads.
        exec("DELETE FROM Employee WHERE CardId='NEW1'");
        press(m, "btn5");
        QCOMPARE(goods("ExtraColumn"), QStringList({"DatabaseId=kelt"}));
        grid->setCurrentCell(7, 0);
        press(m, "btn2");
        QCOMPARE(goods("Badges"),
                 QStringList({"mode=0", "DatabaseId=kelt", "CardId=" + cards(m).at(7)}));
        QCOMPARE(text(m, "lblTotalNum"), QStringLiteral("合计：%1个").arg(kAttendees + 5));
        QCOMPARE(boxes.count(), 0);
    }

    void editNeedsARowBadgesDoesNot() {
        MessageBoxRecorder boxes;
        ModuleUnderTest m(QStringLiteral("Roster"), connection.get());
        QVERIFY(m.Dock());
        // A search with no match leaves only the blank row, so the current cell holds no attendee.
        search(m, "学员姓名", QStringLiteral("nobody"));
        QTableWidget* grid = m.Find<QTableWidget>("ListGrid1");
        grid->setCurrentCell(0, 0);
        press(m, "btn6");
        QCOMPARE(boxes.last().text, QStringLiteral("请先选中需要修改信息的学员，再点击修改！"));
        QCOMPARE(StandIn::SeenBy(QStringLiteral("Intake")).shows, 0);
        press(m, "btn2");
        // Badges opens even without an attendee, with an empty CardId.
        QCOMPARE(StandIn::SeenBy(QStringLiteral("Badges")).goods,
                 QStringList({"mode=0", "DatabaseId=kelt", "CardId="}));
        QCOMPARE(boxes.count(), 1);
    }

    void missingModuleOpensNothing() {
        MessageBoxRecorder boxes;
        ModuleUnderTest m(QStringLiteral("Roster"), connection.get());
        QVERIFY(m.Dock());
        const QString dir = QCoreApplication::applicationDirPath() + "/modules/";
        // Module files renamed away for this test; init renames them back before the next one.
        for (const char* name : {"Intake", "ExtraColumn", "Badges"})
            QVERIFY(QFile::rename(dir + name + ".dll", dir + name + ".away"));
        m.Find<QTableWidget>("ListGrid1")->setCurrentCell(0, 0);
        for (const char* button : {"btn4", "btn6", "btn5", "btn2"}) press(m, button);
        for (const char* name : {"Intake", "ExtraColumn", "Badges"})
            QCOMPARE(StandIn::SeenBy(QString::fromLatin1(name)).shows, 0);
        // A missing module shows no box and leaves the list where it was.
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(text(m, "CurrentPageedt"), QStringLiteral("1"));
    }

    void failureBoxes() {
        MessageBoxRecorder boxes;
        // No category table: the tree keeps its root and the list fails too.
        exec("ALTER TABLE Department RENAME TO DepartmentAway");
        {
            ModuleUnderTest m(QStringLiteral("Roster"), connection.get());
            QVERIFY(m.Dock());
            QCOMPARE(boxes.count(), 2);
            QCOMPARE(boxes.boxes().at(0).text, QStringLiteral("读取学员资料失败，请稍候再试！"));
            QCOMPARE(boxes.boxes().at(0).icon, MsgIcon::Information);
            QCOMPARE(boxes.boxes().at(1).text, kReadFailed);
            auto* tv1 = m.Find<QTreeWidget>("tv1");
            QCOMPARE(tv1->topLevelItemCount(), 1);
            QCOMPARE(tv1->topLevelItem(0)->childCount(), 0);
            // Neither page box nor count text is filled when the first read fails.
            QCOMPARE(pageState(m), QStringList({"", "", ""}));
        }
        exec("ALTER TABLE DepartmentAway RENAME TO Department");
        boxes.clear();
        // The server goes away after a good page: the read fails and the count text stays.
        ModuleUnderTest m(QStringLiteral("Roster"), connection.get());
        QVERIFY(m.Dock());
        // The list loaded fine first, so the count text still holds the full total after the
        // failing page read; init restarts the server.
        QVERIFY(server.Stop());
        press(m, "btn13");
        QCOMPARE(boxes.last().text, kReadFailed);
        QCOMPARE(pageState(m),
                 QStringList({"", "", QStringLiteral("合计：%1个").arg(kAttendees + 4)}));
        QCOMPARE(cards(m), QStringList({""}));
    }
};

QTEST_MAIN(TestRosterModule)
#include "test_roster_module.moc"
