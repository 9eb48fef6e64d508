// The custom-field editor, loaded through the client module component, against a real qbnode:
// a field is its ExtraColumn row and its Employee column, added in one transaction, changed,
// and deleted with the column's values; the name rule holds before any SQL; each change leaves
// one SysLog row with the operator of the global block.
#include <QtTest>

#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <cstring>

#include <elf.h>
#include <sqlite3.h>

#include "FormDriving.h"
#include "HostFixture.h"
#include "MessageBoxRecorder.h"
#include "QbnodeFixture.h"
#include "SqlKeywords.h"
#include "TQBParcel.h"
#include "TUserConnection.h"
#include "UGlobalVar.h"

namespace {

// The box texts the module shows; each is compared whole with what MessageBoxRecorder caught.
const QString kSaved = QStringLiteral("自定义字段保存成功！");
const QString kWriteFailed =
    QStringLiteral("对不起，写入数据库时发生异常，未能正确写入，请稍候再试！");
const QString kBadName = QStringLiteral(
    "字段名称只能由英文字母、数字和下划线组成，不能以数字开头，最多20个字符，请重新输入！");
// The boxes that say why a name is refused; %1 is the name.
const QString kReserved =
    QStringLiteral("“%1”是数据库的保留字，不能用作字段名称，请换一个字段名称！");
// The %1 of the two boxes below is filled by arg in each check with the name expected in the box.
const QString kEmployeeHasIt = QStringLiteral(
    "学员表已有名为“%1”的字段（字段名称不区分大小写），不能重复，请换一个字段名称！");
const QString kJoinedHasIt = QStringLiteral(
    "“%1”是类别、会议或参会人员表的字段名称，学员列表和签到列表会把两者混淆，"
    "请换一个字段名称！");

// The libraries an ELF file names as needed (DT_NEEDED); empty when it is no 64-bit ELF file.
QStringList neededLibraries(const QString& path) {
    // The whole file is read into memory; a file that cannot be opened gives an empty list.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray d = file.readAll();
    // Written as size <= total - offset, after offset <= total, so that offset + size cannot
    // overflow for large values read from the file.
    const auto fits = [&](quint64 offset, quint64 size) {
        return offset <= quint64(d.size()) && size <= quint64(d.size()) - offset;
    };
    Elf64_Ehdr header;
    // Indexing d at EI_CLASS is within range only because the header-size check runs first in the
    // same condition.
    if (!fits(0, sizeof header) || std::memcmp(d.constData(), ELFMAG, SELFMAG) != 0 ||
        d[EI_CLASS] != ELFCLASS64)
        return {};
    // Copied out instead of cast, so that the fields are read without alignment assumptions.
    std::memcpy(&header, d.constData(), sizeof header);
    // An index past e_shnum or a header beyond the file gives an all-zero section header; its type
    // is not SHT_DYNAMIC and its size is 0, so the callers below skip it.
    const auto section = [&](quint64 i) {
        Elf64_Shdr s{};
        const quint64 at = header.e_shoff + i * header.e_shentsize;
        if (i < header.e_shnum && fits(at, sizeof s))
            std::memcpy(&s, d.constData() + at, sizeof s);
        return s;
    };
    QStringList needed;
    // Every section is scanned; any of type SHT_DYNAMIC whose contents lie inside the file is
    // read.
    for (quint64 i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr dynamic = section(i);
        if (dynamic.sh_type != SHT_DYNAMIC || !fits(dynamic.sh_offset, dynamic.sh_size))
            continue;
        // sh_link of the dynamic section gives the index of the string table that DT_NEEDED values
        // point into.
        const Elf64_Shdr strings = section(dynamic.sh_link);
        // Steps whole Elf64_Dyn entries and stops before a partial one at the end of the section.
        for (quint64 at = 0; at + sizeof(Elf64_Dyn) <= dynamic.sh_size; at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn entry;
            std::memcpy(&entry, d.constData() + dynamic.sh_offset + at, sizeof entry);
            // d_val is an offset into the string table; it has to lie inside the table and the
            // table inside the file before the name is read.
            if (entry.d_tag == DT_NEEDED && entry.d_un.d_val < strings.sh_size &&
                fits(strings.sh_offset, strings.sh_size))
                needed << QString::fromLatin1(d.constData() + strings.sh_offset + entry.d_un.d_val);
        }
    }
    return needed;
}

}  // namespace

// server, connection and StartHost come from HostFixture; each case opens its own module instance
// on the shared connection.
class TestExtraColumnModule : public QObject, HostFixture {
    Q_OBJECT

    void exec(const QString& sql, const QVariantList& params = {}) {
        QVERIFY2(server.Exec(sql, params), qPrintable(sql));
    }
    // The declared type of the Employee column, "" when there is none.
    QString employeeColumn(const QString& name) const {
        // Matched with collate nocase, so a name in any letter case finds its column; the result
        // is the column's declared type text.
        const QList<QVariantList> rows = server.Query(
            "select type from pragma_table_info('Employee') where name=?1 collate nocase", {name});
        return rows.isEmpty() ? QString() : rows.first().at(0).toString();
    }
    // Label, column, type and choices of the ExtraColumn rows, "|"-joined, in the order of ID.
    QStringList fieldRows() const {
        // NULL cells become empty strings through toString, so a row reads like
        // "地址|C_dizhi|0||150".
        QStringList rows;
        for (const QVariantList& r : server.Query(
                 "select FieldName, Field, FieldType, Info, Length from ExtraColumn order by ID")) {
            QStringList cells;
            for (const QVariant& v : r) cells << v.toString();
            rows << cells.join(u'|');
        }
        return rows;
    }
    QStringList logRows() const {
        // The last cell is the log's Type: the add checks expect 1 and the change and delete
        // checks 3.
        QStringList rows;
        for (const QVariantList& r :
             server.Query("select MasterId, MasterAccount, MasterName, ShpNo, Area, Detail, Type "
                          "from SysLog order by ID")) {
            QStringList cells;
            for (const QVariant& v : r) cells << v.toString();
            rows << cells.join(u'|');
        }
        return rows;
    }

    static void press(const ModuleUnderTest& m, const char* button) {
        auto* b = m.Find<QAbstractButton>(button);
        // A missing button records a failure and returns from press only; the caller goes on.
        QVERIFY2(b, button);
        b->click();
    }
    static void enter(const ModuleUnderTest& m, const QString& label, const QString& column,
                      const QString& type, const QString& choices = QString()) {
        m.Find<QLineEdit>("edt1")->setText(label);
        m.Find<QLineEdit>("edt2")->setText(column);
        // The type is typed as edit text rather than chosen by index, so a text that is none of
        // the items can be entered, as one add case does.
        m.Find<QComboBox>("cbb1")->setEditText(type);
        m.Find<QLineEdit>("edt4")->setText(choices);
    }
    static void add(const ModuleUnderTest& m, const QString& label, const QString& column,
                    const QString& type = "文本", const QString& choices = QString()) {
        // btn2 first puts the form in new entry, then the boxes are filled, then btn1 saves.
        press(m, "btn2");
        enter(m, label, column, type, choices);
        press(m, "btn1");
    }
    static QStringList gridRows(const ModuleUnderTest& m) {
        QTableWidget* grid = m.Find<QTableWidget>("ListGrid");
        QStringList rows;
        // With no fields the grid still holds one empty row, which reads as "|||".
        for (int r = 0; r < grid->rowCount(); ++r) rows << RowTexts(grid, r).join(u'|');
        return rows;
    }
    static void selectRow(const ModuleUnderTest& m, int row) {
        m.Find<QTableWidget>("ListGrid")->setCurrentCell(row, 0);
    }

private slots:
    void initTestCase() {
        // The module's file is checked before anything starts, so a missing build fails here with
        // the path it looked for.
        QVERIFY2(QFileInfo::exists(ModuleUnderTest::ProgramModuleFile("ExtraColumn")),
                 qPrintable(ModuleUnderTest::ProgramModuleFile("ExtraColumn")));
        QVERIFY2(StartHost(), qPrintable(HostError()));
        // These four values fill the first four cells of every expected SysLog row,
        // "7|op7|操作员|S01".
        GlobalVar->MasterId = 7;
        SetGlobalString(&TGlobalVar::MasterAccount, QStringLiteral("op7"));
        SetGlobalString(&TGlobalVar::MasterName, QStringLiteral("操作员"));
        SetGlobalString(&TGlobalVar::ShpNo, QStringLiteral("S01"));
    }

    void cleanupTestCase() { StopHost(); }

    // The renames are undone first, since the DELETE statements below would fail on a table left
    // renamed by unreadableFieldsChangeNothing or unwritableLogChangesNothingElse.
    void init() {
        for (const char* t : {"ExtraColumn", "SysLog"})
            if (server
                    .Scalar(QStringLiteral("select count(*) from sqlite_master where name='%1Away'")
                                .arg(t))
                    .toInt())
                exec(QStringLiteral("ALTER TABLE %1Away RENAME TO %1").arg(t));
        // Triggers left by modify and deleteDropsColumnAndValues would refuse later writes.
        exec("DROP TRIGGER IF EXISTS refuse_update");
        exec("DROP TRIGGER IF EXISTS refuse_delete");
        // Any Employee column not in the list below was added by a field or by hand in an earlier
        // case and is dropped, so each case starts with Employee's own columns only.
        for (const QVariantList& r :
             server.Query("select name from pragma_table_info('Employee')")) {
            const QString name = r.at(0).toString();
            static const QStringList own = {"Id",         "CardId",   "DepId",   "Name",
                                            "Mobile",     "WeiXinId", "Job",     "Company",
                                            "Mailbox",    "Remark",   "Photo",   "WXImg",
                                            "CreateTime", "EmpNo",    "EmpName", "Number"};
            if (!own.contains(name, Qt::CaseInsensitive))
                exec("ALTER TABLE Employee DROP COLUMN " + name);
        }
        // The rows are cleared and then one department and two employees are added, A1 and A2,
        // which the roster check reads.
        for (const char* t : {"ExtraColumn", "SysLog", "Employee", "Department"})
            exec(QStringLiteral("DELETE FROM ") + t);
        exec("INSERT INTO Department (ID, DepName) VALUES (1, '教师')");
        exec(
            "INSERT INTO Employee (CardId, DepId, Name) VALUES ('A1', 1, '张三'), ('A2', 1, "
            "'李四')");
    }

    void layoutAndNewEntryState() {
        MessageBoxRecorder boxes;
        ModuleUnderTest m(QStringLiteral("ExtraColumn"), connection.get());
        // The caption is read after Create and before FormShow.
        QVERIFY(m.Create());
        // The designed caption; a non-modal display takes "FormCaption" instead.
        QCOMPARE(m.Form()->windowTitle(), QStringLiteral("添加自定义字段"));
        QVERIFY(m.Loader().FormShow(m.Id()));
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(m.Form()->size(), QSize(747, 541));
        // Equal minimum and maximum sizes mean the form cannot be resized.
        QCOMPARE(m.Form()->minimumSize(), m.Form()->maximumSize());
        QCOMPARE(m.Find<QGroupBox>("mlskngrpbx1")->title(), QStringLiteral("新增会员表自定义字段"));
        const struct {
            const char *name, *caption;
        } captions[] = {{"lbl9", "属性名称："},
                        {"lbl10", "字段名称："},
                        {"lbl11", "字段类型："},
                        {"lbl12", "字段内容："},
                        {"lbl14", "按需选择对应类型"},
                        {"btn1", "保  存"},
                        {"btn2", "新增自定义字段"},
                        {"btn3", "修改自定义字段"},
                        {"btn4", "删除自定义字段"},
                        {"lbl13", "字段的英文名称，确定之后不可修改，如C_dizhi"}};
        // Each control is found by its name, its text compared and its width checked against the
        // text's advance in the control's own font.
        for (const auto& c : captions) {
            auto* w = m.Form()->findChild<QWidget*>(QLatin1String(c.name));
            QVERIFY2(w, c.name);
            const QString text = w->property("text").toString();
            QCOMPARE(text, QString::fromUtf8(c.caption));
            // The whole caption fits its control.
            QVERIFY2(w->fontMetrics().horizontalAdvance(text) <= w->width(), c.name);
        }
        auto* cbb1 = m.Find<QComboBox>("cbb1");
        QCOMPARE(cbb1->count(), 3);
        QCOMPARE(cbb1->itemText(1), QStringLiteral("选择"));
        QVERIFY(cbb1->isEditable());
        QCOMPARE(cbb1->font().pixelSize(), 14);
        QTableWidget* grid = m.Find<QTableWidget>("ListGrid");
        QStringList headers;
        QList<int> widths;
        for (int c = 0; c < grid->columnCount(); ++c) {
            headers << grid->horizontalHeaderItem(c)->text();
            widths << grid->columnWidth(c);
        }
        QCOMPARE(headers, QStringList({"会员属性名称", "字段名称", "字段类型", "字段内容"}));
        QCOMPARE(widths, QList<int>({142, 172, 93, 283}));
        // An empty grid shows its single empty row.
        QCOMPARE(gridRows(m), QStringList({"|||"}));
        // New entry: "C_" offered, choices disabled until "选择" is chosen, and kept when left.
        QCOMPARE(m.Find<QLineEdit>("edt2")->text(), QStringLiteral("C_"));
        QVERIFY(m.Find<QLineEdit>("edt2")->isEnabled());
        auto* edt4 = m.Find<QLineEdit>("edt4");
        QVERIFY(!edt4->isEnabled());
        // Item 1 is the choice type; only it enables the choices box, and leaving it keeps what
        // was typed.
        cbb1->setCurrentIndex(1);
        QVERIFY(edt4->isEnabled());
        edt4->setText(QStringLiteral("男|女"));
        cbb1->setCurrentIndex(2);
        QVERIFY(!edt4->isEnabled());
        QCOMPARE(edt4->text(), QStringLiteral("男|女"));
    }

    void addWritesRowColumnAndLog() {
        MessageBoxRecorder boxes;
        ModuleUnderTest m(QStringLiteral("ExtraColumn"), connection.get());
        QVERIFY(m.Show());
        add(m, QStringLiteral("地址"), QStringLiteral("C_dizhi"));
        QCOMPARE(boxes.last().text, kSaved);
        QCOMPARE(boxes.last().caption, QStringLiteral("提示"));
        // Type 0 is the text item, Info is empty and Length is 150.
        QCOMPARE(fieldRows(), QStringList({"地址|C_dizhi|0||150"}));
        QCOMPARE(employeeColumn("C_dizhi").toLower(), QStringLiteral("varchar(50)"));
        QCOMPARE(gridRows(m), QStringList({"地址|C_dizhi|文本|"}));
        // The log detail joins the label and the column without a separator, and its Type is 1 for
        // an addition.
        QCOMPARE(logRows(),
                 QStringList({"7|op7|操作员|S01|自定义字段|新增自定义字段成功，表：Employee "
                              "字段名称：地址字段：C_dizhi|1"}));
        // Back in new entry.
        QCOMPARE(m.Find<QLineEdit>("edt1")->text(), QString());
        QCOMPARE(m.Find<QLineEdit>("edt2")->text(), QStringLiteral("C_"));
        // A choice field, its choices trimmed; the log keeps the boxes' texts untrimmed.
        press(m, "btn2");
        // Label and choices are typed with blanks at both ends.
        enter(m, QStringLiteral(" 性别 "), QStringLiteral("C_sex"), QStringLiteral("选择"),
              QStringLiteral(" 男|女 "));
        press(m, "btn1");
        QCOMPARE(gridRows(m).last(), QStringLiteral("性别|C_sex|选择项|男|女"));
        QCOMPARE(fieldRows().last(), QStringLiteral("性别|C_sex|1|男|女|150"));
        QCOMPARE(logRows().last().section(u'|', 5, 5),
                 QStringLiteral("新增自定义字段成功，表：Employee 字段名称： 性别 字段：C_sex"));
        // A typed type that is none of the items stores -1 and shows no type.
        add(m, QStringLiteral("备用"), QStringLiteral("C_"), QStringLiteral("数字"));
        QCOMPARE(fieldRows().last(), QStringLiteral("备用|C_|-1||150"));
        QCOMPARE(gridRows(m).last(), QStringLiteral("备用|C_||"));
        // The same name again: refused from the list, nothing written.
        boxes.clear();
        add(m, QStringLiteral("又一个"), QStringLiteral("C_dizhi"));
        QCOMPARE(boxes.last().text, QStringLiteral("字段名称已经存在，不能重复，请重新输入！"));
        // A name that differs in letter case is the same column: refused, saying so.
        add(m, QStringLiteral("又一个"), QStringLiteral("c_DIZHI"));
        QCOMPARE(boxes.last().text, kEmployeeHasIt.arg("C_dizhi"));
        // Still only the three accepted fields, with one log row and one grid row each.
        QCOMPARE(fieldRows().size(), 3);
        QCOMPARE(logRows().size(), 3);
        QCOMPARE(gridRows(m).size(), 3);
        // Empty label or name.
        add(m, QStringLiteral("  "), QStringLiteral("C_x"));
        QCOMPARE(boxes.last().text, QStringLiteral("属性名称和字段名称不能为空，请重新输入！"));
        add(m, QStringLiteral("x"), QStringLiteral("  "));
        QCOMPARE(boxes.last().text, QStringLiteral("属性名称和字段名称不能为空，请重新输入！"));
        QCOMPARE(fieldRows().size(), 3);
    }

    void nameRule_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("box");  // the refusal, or empty when the name is taken
        // An empty box text marks a name that is accepted and saved.
        const QString accepted;
        QTest::newRow("leading digit") << "1abc" << kBadName;
        QTest::newRow("blank") << "a b" << kBadName;
        QTest::newRow("statement") << "x;drop" << kBadName;
        QTest::newRow("hyphen") << "a-b" << kBadName;
        QTest::newRow("quote") << "a'b" << kBadName;
        QTest::newRow("bracket") << "a]b" << kBadName;
        QTest::newRow("chinese") << "地址" << kBadName;
        QTest::newRow("fullwidth letter") << "Ａbc" << kBadName;
        // "C_abcdefghijklmnopqr" is 2 plus 18, 20 characters; the added "s" makes 21.
        QTest::newRow("21 characters") << "C_abcdefghijklmnopqr" + QString("s") << kBadName;
        QTest::newRow("20 characters") << "C_abcdefghijklmnopqr" << accepted;
        QTest::newRow("prefix alone") << "C_" << accepted;
        QTest::newRow("underscore first") << "_x9" << accepted;
        // SQL keywords and the row-id aliases, in any letter case: the box says so.
        QTest::newRow("keyword") << "select" << kReserved.arg("select");
        QTest::newRow("keyword abort") << "abort" << kReserved.arg("abort");
        QTest::newRow("keyword replace") << "REPLACE" << kReserved.arg("REPLACE");
        QTest::newRow("keyword materialized") << "Materialized" << kReserved.arg("Materialized");
        QTest::newRow("keyword current_date") << "current_date" << kReserved.arg("current_date");
        QTest::newRow("rowid") << "rowid" << kReserved.arg("rowid");
        QTest::newRow("oid") << "OID" << kReserved.arg("OID");
        QTest::newRow("_rowid_") << "_rowid_" << kReserved.arg("_rowid_");
        // Employee's own columns: the name is taken.
        QTest::newRow("name") << "Name" << kEmployeeHasIt.arg("Name");
        QTest::newRow("name in lower case") << "name" << kEmployeeHasIt.arg("name");
        QTest::newRow("mobile") << "MOBILE" << kEmployeeHasIt.arg("MOBILE");
        QTest::newRow("creation time") << "CreateTime" << kEmployeeHasIt.arg("CreateTime");
        QTest::newRow("generated column") << "EmpName" << kEmployeeHasIt.arg("EmpName");
        QTest::newRow("key of every table") << "id" << kEmployeeHasIt.arg("id");
        // Names the lists that join Employee with other tables would find twice.
        QTest::newRow("check-in flag") << "IsQd" << kJoinedHasIt.arg("IsQd");
        QTest::newRow("check-in time") << "qdtime" << kJoinedHasIt.arg("qdtime");
        QTest::newRow("meeting") << "MeetingId" << kJoinedHasIt.arg("MeetingId");
        QTest::newRow("taking part") << "ISCH" << kJoinedHasIt.arg("ISCH");
        QTest::newRow("category name") << "DepName" << kJoinedHasIt.arg("DepName");
        QTest::newRow("category pinyin") << "py" << kJoinedHasIt.arg("py");
        QTest::newRow("meeting title") << "Title" << kJoinedHasIt.arg("Title");
        QTest::newRow("meeting end") << "EndTime" << kJoinedHasIt.arg("EndTime");
        QTest::newRow("list key") << "ChryId" << kJoinedHasIt.arg("ChryId");
        // The keyword check compares the whole name, so a keyword followed by more characters
        // passes.
        QTest::newRow("keyword as a prefix") << "select_x" << accepted;
    }
    void nameRule() {
        QFETCH(QString, name);
        QFETCH(QString, box);
        const bool accepted = box.isEmpty();
        MessageBoxRecorder boxes;
        ModuleUnderTest m(QStringLiteral("ExtraColumn"), connection.get());
        // Every row opens its own form, so the grid and the boxes start empty.
        QVERIFY(m.Show());
        // The refusal comes before any SQL: with the server gone a refused name still gets its
        // box, an accepted one the write failure.
        if (!accepted)
            QVERIFY(server.Stop());
        add(m, QStringLiteral("标签"), name);
        if (!accepted) {
            QCOMPARE(boxes.last().text, box);
            QCOMPARE(boxes.last().caption, QStringLiteral("提示"));
            QCOMPARE(boxes.last().icon, MsgIcon::Information);
            // The entries stay for a better name.
            QCOMPARE(m.Find<QLineEdit>("edt2")->text(), name);
            // Started again and reconnected before the tables are read, so the checks below see no
            // written row.
            QVERIFY(server.Start());
            QVERIFY(connection->Connected() || connection->Connect());
            QCOMPARE(fieldRows(), QStringList());
            QCOMPARE(gridRows(m), QStringList({"|||"}));
            return;
        }
        QCOMPARE(boxes.last().text, kSaved);
        // An accepted name adds its column to Employee as varchar(50).
        QCOMPARE(employeeColumn(name).toLower(), QStringLiteral("varchar(50)"));
    }

    // The module keeps SQLite's keywords itself instead of linking the engine: its table is the
    // engine's list, and its lookup answers as the engine's own check does.
    void keywordTableIsTheEngines() {
        // The engine's names are uppercased and sorted, so the comparison needs kSqlKeywords to
        // hold the same names, uppercase, in sorted order.
        QStringList engine;
        for (int i = 0; i < sqlite3_keyword_count(); ++i) {
            const char* name = nullptr;
            int size = 0;
            QCOMPARE(sqlite3_keyword_name(i, &name, &size), SQLITE_OK);
            engine << QString::fromLatin1(name, size).toUpper();
        }
        std::sort(engine.begin(), engine.end());
        QStringList table;
        // string_view is not NUL-terminated, so the length is passed on.
        for (const std::string_view k : ExtraColumn::kSqlKeywords)
            table << QString::fromLatin1(k.data(), qsizetype(k.size()));
        QCOMPARE(table, engine);
    }
    void keywordLookupAgreesWithTheEngine() {
        // Each keyword is tried as it is, in lower case, capitalised, and with changes that make
        // it no keyword: a trailing X or digit, the last character chopped, a leading underscore.
        for (const std::string_view k : ExtraColumn::kSqlKeywords) {
            const QString keyword = QString::fromLatin1(k.data(), qsizetype(k.size()));
            QString mixed = keyword.toLower();
            mixed[0] = mixed[0].toUpper();
            for (const QString& name : {keyword, keyword.toLower(), mixed, keyword + u'X',
                                        keyword.chopped(1), u'_' + keyword, keyword + u'1'}) {
                const QByteArray bytes = name.toLatin1();
                // The engine check ignores letter case, so IsSqlKeyword has to as well.
                const bool engine = sqlite3_keyword_check(bytes.constData(), int(bytes.size()));
                QVERIFY2(ExtraColumn::IsSqlKeyword(name) == engine, qPrintable(name));
            }
        }
        // Letters outside ASCII are no keyword's, whatever their upper case is.
        QVERIFY(!ExtraColumn::IsSqlKeyword(QStringLiteral("\u017Felect")));
    }
    void moduleDoesNotLinkTheEngine() {
        const QStringList needed =
            neededLibraries(ModuleUnderTest::ProgramModuleFile("ExtraColumn"));
        // The joined list is printed when the check fails, to show what the module does link.
        QVERIFY2(needed.contains(QStringLiteral("libqb.so")), qPrintable(needed.join(u' ')));
        for (const QString& library : needed)
            QVERIFY2(!library.startsWith(QLatin1String("libsqlite3")), qPrintable(library));
    }

    // A column that Employee holds without a field (left there by hand) is refused by the server
    // only: the row goes with it.
    void keywordOrTakenNameRollsBack_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("column of Employee without a field") << "C_left";
    }
    void keywordOrTakenNameRollsBack() {
        QFETCH(QString, name);
        MessageBoxRecorder boxes;
        // The column is added by hand before the form opens, with no ExtraColumn row for it.
        exec("ALTER TABLE Employee ADD " + name + " Varchar(50)");
        ModuleUnderTest m(QStringLiteral("ExtraColumn"), connection.get());
        QVERIFY(m.Show());
        // Counted after the hand-made column exists, so the check below shows the failed addition
        // left no column behind.
        const int columns = server.Query("select name from pragma_table_info('Employee')").size();
        add(m, QStringLiteral("标签"), name);
        // The server refuses the ALTER, and the ExtraColumn row and the SysLog row of the same
        // transaction are gone as well.
        QCOMPARE(boxes.last().text, kWriteFailed);
        QCOMPARE(fieldRows(), QStringList());
        QCOMPARE(logRows(), QStringList());
        QCOMPARE(server.Query("select name from pragma_table_info('Employee')").size(), columns);
        QCOMPARE(gridRows(m), QStringList({"|||"}));
        // The form and its accessor go on: the next addition succeeds.
        add(m, QStringLiteral("标签"), QStringLiteral("C_ok"));
        QCOMPARE(boxes.last().text, kSaved);
        QCOMPARE(fieldRows().size(), 1);
    }

    void modify() {
        MessageBoxRecorder boxes;
        ModuleUnderTest m(QStringLiteral("ExtraColumn"), connection.get());
        QVERIFY(m.Show());
        add(m, QStringLiteral("性别"), QStringLiteral("C_sex"), QStringLiteral("选择"),
            QStringLiteral("男|女"));
        add(m, QStringLiteral("生日"), QStringLiteral("C_birth"), QStringLiteral("日期"));
        // Nothing current, or the empty row: the select-first box.
        m.Find<QTableWidget>("ListGrid")->setCurrentCell(-1, -1);
        press(m, "btn3");
        QCOMPARE(boxes.last().text, QStringLiteral("请先选择一个自定义字段，再点击修改！"));
        // A choice row enables the choices with the stored text; a date row disables them.
        selectRow(m, 0);
        press(m, "btn3");
        auto* edt2 = m.Find<QLineEdit>("edt2");
        auto* edt4 = m.Find<QLineEdit>("edt4");
        QCOMPARE(edt2->text(), QStringLiteral("C_sex"));
        QVERIFY(!edt2->isEnabled());
        QVERIFY(edt4->isEnabled());
        QCOMPARE(edt4->text(), QStringLiteral("男|女"));
        // Item 1 is the choice type and item 2, checked below, the date type.
        QCOMPARE(m.Find<QComboBox>("cbb1")->currentIndex(), 1);
        selectRow(m, 1);
        press(m, "btn3");
        QVERIFY(!edt4->isEnabled());
        QCOMPARE(m.Find<QComboBox>("cbb1")->currentIndex(), 2);
        // Change label and type: the row, the grid and one log row of type 3; the column stays.
        m.Find<QLineEdit>("edt1")->setText(QStringLiteral("出生日期"));
        // Item 0 is the text type; the stored type changes to 0, while the Employee column keeps
        // its varchar(50).
        m.Find<QComboBox>("cbb1")->setCurrentIndex(0);
        press(m, "btn1");
        QCOMPARE(boxes.last().text, kSaved);
        QCOMPARE(fieldRows(), QStringList({"性别|C_sex|1|男|女|150", "出生日期|C_birth|0||150"}));
        QCOMPARE(gridRows(m), QStringList({"性别|C_sex|选择项|男|女", "出生日期|C_birth|文本|"}));
        // Two additions and this change make three log rows, the change with Type 3.
        QCOMPARE(logRows().size(), 3);
        QCOMPARE(logRows().last(),
                 QStringLiteral("7|op7|操作员|S01|自定义字段|修改自定义字段成功，表：Employee "
                                "字段名称：出生日期字段：C_birth|3"));
        QCOMPARE(employeeColumn("C_birth").toLower(), QStringLiteral("varchar(50)"));
        // A successful save goes back to new entry: the name box is editable again and offers
        // "C_".
        QVERIFY(edt2->isEnabled());
        QCOMPARE(edt2->text(), QStringLiteral("C_"));
        // A refused update keeps the change state, so the operator can save again.
        exec(
            "CREATE TRIGGER refuse_update BEFORE UPDATE ON ExtraColumn BEGIN SELECT RAISE(ABORT, "
            "'refused'); END");
        selectRow(m, 0);
        press(m, "btn3");
        m.Find<QLineEdit>("edt1")->setText(QStringLiteral("姓别"));
        press(m, "btn1");
        QCOMPARE(boxes.last().text,
                 QStringLiteral("对不起，保存数据库时发生异常，未能正确写入，请稍候再试！"));
        // The name box stays disabled and the edited label stays, so pressing save again retries
        // the same change.
        QVERIFY(!edt2->isEnabled());
        QCOMPARE(m.Find<QLineEdit>("edt1")->text(), QStringLiteral("姓别"));
        exec("DROP TRIGGER refuse_update");
        press(m, "btn1");
        QCOMPARE(boxes.last().text, kSaved);
        QCOMPARE(fieldRows().first(), QStringLiteral("姓别|C_sex|1|男|女|150"));
        // New entry after a change: empty label, editable "C_".
        selectRow(m, 0);
        press(m, "btn3");
        press(m, "btn2");
        QCOMPARE(m.Find<QLineEdit>("edt1")->text(), QString());
        QVERIFY(edt2->isEnabled());
        QCOMPARE(edt2->text(), QStringLiteral("C_"));
    }

    void deleteDropsColumnAndValues() {
        MessageBoxRecorder boxes;
        ModuleUnderTest m(QStringLiteral("ExtraColumn"), connection.get());
        QVERIFY(m.Show());
        add(m, QStringLiteral("地址"), QStringLiteral("C_dizhi"));
        add(m, QStringLiteral("性别"), QStringLiteral("C_sex"));
        // Both employees get a value in the column about to be deleted.
        exec("UPDATE Employee SET C_dizhi = '滨海路1号'");
        // No stops at the confirmation.
        selectRow(m, 0);
        // The recorder answers the next box with No, so the confirmation stops the delete and both
        // fields stay.
        boxes.setNextAnswer(MsgButton::No);
        press(m, "btn4");
        QCOMPARE(boxes.last().text,
                 QStringLiteral("您确定删除该自定义字段吗？该字段保存的数据将一起删除！"));
        QCOMPARE(boxes.last().caption, QStringLiteral("是否删除？"));
        QCOMPARE(boxes.last().buttons, MsgButtons::YesNo);
        QCOMPARE(fieldRows().size(), 2);
        boxes.setNextAnswer(MsgButton::Yes);
        press(m, "btn4");
        QCOMPARE(boxes.last().text, QStringLiteral("删除自定义字段成功！"));
        QCOMPARE(employeeColumn("C_dizhi"), QString());
        QCOMPARE(fieldRows(), QStringList({"性别|C_sex|0||150"}));
        QCOMPARE(gridRows(m), QStringList({"性别|C_sex|文本|"}));
        // section(u'|', 4) keeps every cell from the fifth to the end, Area through Type.
        QCOMPARE(logRows().last().section(u'|', 4),
                 QStringLiteral(
                     "自定义字段|删除自定义字段，表：Employee 字段名称：地址字段：C_dizhi|3"));
        // The same name again in the same opening: a new column, without the old values.
        add(m, QStringLiteral("地址"), QStringLiteral("C_dizhi"));
        QCOMPARE(boxes.last().text, kSaved);
        QCOMPARE(server.Scalar("select count(*) from Employee where C_dizhi is not null").toInt(),
                 0);
        // A refused row delete fails the batch as a whole: the column stays with its values.
        exec("UPDATE Employee SET C_dizhi = 'x'");
        // The trigger refuses the row delete; the column drop in the same batch is undone, so the
        // values set just above stay.
        exec(
            "CREATE TRIGGER refuse_delete BEFORE DELETE ON ExtraColumn BEGIN SELECT RAISE(ABORT, "
            "'refused'); END");
        selectRow(m, 1);
        boxes.setNextAnswer(MsgButton::Yes);
        press(m, "btn4");
        QCOMPARE(boxes.last().text, QStringLiteral("删除自定义字段失败，请稍候再试！"));
        QCOMPARE(server.Scalar("select count(*) from Employee where C_dizhi = 'x'").toInt(), 2);
        QCOMPARE(fieldRows().size(), 2);
        // The grid keeps both fields, ordered by ID as the rows are.
        QCOMPARE(gridRows(m), QStringList({"性别|C_sex|文本|", "地址|C_dizhi|文本|"}));
        exec("DROP TRIGGER refuse_delete");
        // Deleting every field leaves the header and one empty row.
        for (int i = 0; i < 2; ++i) {
            selectRow(m, 0);
            boxes.setNextAnswer(MsgButton::Yes);
            press(m, "btn4");
            QCOMPARE(boxes.last().text, QStringLiteral("删除自定义字段成功！"));
        }
        QCOMPARE(gridRows(m), QStringList({"|||"}));
        QCOMPARE(fieldRows(), QStringList());
        boxes.clear();
        // Row 0 is now the empty row, which counts as no selection: only the select-first box
        // appears, with no confirmation.
        selectRow(m, 0);
        press(m, "btn4");
        QCOMPARE(boxes.last().text, QStringLiteral("请先选择一个自定义字段，再点击删除！"));
        QCOMPARE(boxes.count(), 1);
        // A column gone behind the form's back: the batch fails, the row stays.
        add(m, QStringLiteral("旧"), QStringLiteral("C_gone"));
        // The column is dropped by hand, so the drop in the delete batch fails and the row is
        // kept.
        exec("ALTER TABLE Employee DROP COLUMN C_gone");
        selectRow(m, 0);
        boxes.setNextAnswer(MsgButton::Yes);
        press(m, "btn4");
        QCOMPARE(boxes.last().text, QStringLiteral("删除自定义字段失败，请稍候再试！"));
        QCOMPARE(fieldRows(), QStringList({"旧|C_gone|0||150"}));
        QCOMPARE(gridRows(m), QStringList({"旧|C_gone|文本|"}));
    }

    void storedNameThatBreaksTheRuleIsNeverSent() {
        MessageBoxRecorder boxes;
        // The stored column name breaks the name rule; it is inserted directly, since the form
        // would refuse it.
        exec(
            "INSERT INTO ExtraColumn (FieldName, Field, FieldType, Info, Length) VALUES ('坏', "
            "'Name;--', 0, '', 150)");
        ModuleUnderTest m(QStringLiteral("ExtraColumn"), connection.get());
        QVERIFY(m.Show());
        selectRow(m, 0);
        boxes.setNextAnswer(MsgButton::Yes);
        press(m, "btn4");
        // The refusal comes before any SQL: Employee's own Name column keeps its declared type and
        // no log row is written.
        QCOMPARE(boxes.last().text, QStringLiteral("该字段名称不是合法的字段名，不能删除！"));
        QCOMPARE(employeeColumn("Name"), QStringLiteral("VARCHAR(50)"));
        QCOMPARE(fieldRows().size(), 1);
        QCOMPARE(logRows(), QStringList());
    }

    // A field named like a joined column, added before the rule refused such names, breaks the
    // joined lists; the form can still delete it, and the lists read again.
    void fieldNamedLikeAJoinedColumnCanBeDeleted() {
        MessageBoxRecorder boxes;
        // Employee is given a DepName column, a name the joined lists also find in Department.
        exec("ALTER TABLE Employee ADD DepName Varchar(50)");
        exec(
            "INSERT INTO ExtraColumn (FieldName, Field, FieldType, Info, Length) VALUES ('类别', "
            "'DepName', 0, '', 150)");
        {
            // The roster is opened in its own block so it is closed before the editor opens; its
            // read fails on the doubled name.
            ModuleUnderTest list(QStringLiteral("Roster"), connection.get());
            QVERIFY(list.Dock());
            QCOMPARE(
                boxes.last().text,
                QStringLiteral("从服务器读学员列表失败，请检查应用服务器是否正常，稍后再试！"));
        }
        ModuleUnderTest editor(QStringLiteral("ExtraColumn"), connection.get());
        QVERIFY(editor.Show());
        selectRow(editor, 0);
        boxes.setNextAnswer(MsgButton::Yes);
        press(editor, "btn4");
        QCOMPARE(boxes.last().text, QStringLiteral("删除自定义字段成功！"));
        boxes.clear();
        // A new roster opened after the delete reads without a box and shows both employees.
        ModuleUnderTest list(QStringLiteral("Roster"), connection.get());
        QVERIFY(list.Dock());
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(ColumnTexts(list.Find<QTableWidget>("ListGrid1"), 0), QStringList({"A1", "A2"}));
    }

    // "保  存" changes the field that "修改自定义字段" loaded and refreshes that field's row,
    // wherever the grid's current row has moved since; a second change of the other row keeps
    // its own values.
    void modifyKeepsTheLoadedField() {
        MessageBoxRecorder boxes;
        ModuleUnderTest m(QStringLiteral("ExtraColumn"), connection.get());
        QVERIFY(m.Show());
        add(m, QStringLiteral("性别"), QStringLiteral("C_sex"), QStringLiteral("选择"),
            QStringLiteral("男|女"));
        add(m, QStringLiteral("籍贯"), QStringLiteral("C_jiguan"));
        // The first row is loaded for change, then the current row moves to the second before
        // saving.
        selectRow(m, 0);
        press(m, "btn3");
        m.Find<QLineEdit>("edt1")->setText(QStringLiteral("性别X"));
        selectRow(m, 1);
        press(m, "btn1");
        QCOMPARE(boxes.last().text, kSaved);
        // Only the loaded field, C_sex, is changed; C_jiguan keeps its values.
        const QStringList rows = {"性别X|C_sex|1|男|女|150", "籍贯|C_jiguan|0||150"};
        QCOMPARE(fieldRows(), rows);
        QCOMPARE(gridRows(m), QStringList({"性别X|C_sex|选择项|男|女", "籍贯|C_jiguan|文本|"}));
        selectRow(m, 1);
        press(m, "btn3");
        QCOMPARE(m.Find<QLineEdit>("edt2")->text(), QStringLiteral("C_jiguan"));
        // Saving the second field unchanged writes the same values again, so the rows stay as
        // before.
        press(m, "btn1");
        QCOMPARE(boxes.last().text, kSaved);
        QCOMPARE(fieldRows(), rows);
        QCOMPARE(gridRows(m), QStringList({"性别X|C_sex|选择项|男|女", "籍贯|C_jiguan|文本|"}));
    }

    // A change of a field deleted meanwhile, in this window or from another desk, changes no
    // row: a box says so, no success is logged, and nothing else is written.
    void modifyDeletedField_data() {
        // true deletes the field through this form, false deletes its row directly in the
        // database.
        QTest::addColumn<bool>("here");
        QTest::newRow("deleted in this window") << true;
        QTest::newRow("deleted from another desk") << false;
    }
    void modifyDeletedField() {
        QFETCH(bool, here);
        MessageBoxRecorder boxes;
        ModuleUnderTest m(QStringLiteral("ExtraColumn"), connection.get());
        QVERIFY(m.Show());
        add(m, QStringLiteral("性别"), QStringLiteral("C_sex"));
        add(m, QStringLiteral("籍贯"), QStringLiteral("C_jiguan"));
        selectRow(m, 0);
        press(m, "btn3");
        // Either way the field is loaded for change first, then its row goes away.
        if (here) {
            boxes.setNextAnswer(MsgButton::Yes);
            press(m, "btn4");
            QCOMPARE(boxes.last().text, QStringLiteral("删除自定义字段成功！"));
        } else {
            exec("DELETE FROM ExtraColumn WHERE Field='C_sex'");
        }
        // Snapshots taken after the delete, so the comparisons below show the save wrote nothing
        // more.
        const QStringList rows = fieldRows();
        const QStringList logs = logRows();
        m.Find<QLineEdit>("edt1")->setText(QStringLiteral("性别X"));
        press(m, "btn1");
        QCOMPARE(boxes.last().text, QStringLiteral("该自定义字段已被删除，修改没有保存！"));
        QCOMPARE(boxes.last().caption, QStringLiteral("提示"));
        QCOMPARE(fieldRows(), rows);
        QCOMPARE(logRows(), logs);
        // The new label shows in no grid row.
        QVERIFY(!gridRows(m).join(u'\n').contains(QStringLiteral("性别X")));
    }

    // A label over 20 bytes or choices over 150 bytes (a Chinese character counts two) are
    // refused with a box that names the limit, when adding and when changing; nothing is cut.
    void overLongTexts_data() {
        QTest::addColumn<bool>("change");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("choices");
        QTest::addColumn<QString>("refusal");
        const QString label =
            QStringLiteral("属性名称最长20个字节（一个汉字占两个字节），请缩短后再保存！");
        const QString choices =
            QStringLiteral("字段内容最长150个字节（一个汉字占两个字节），请缩短后再保存！");
        QStringList many;
        for (int i = 1; i <= 23; ++i) many << QStringLiteral("选项%1").arg(i);
        // 选项1 to 选项9 are 5 bytes each, 45; 选项10 to 选项23 are 6 bytes each, 84; with 22 separators
        // that is 151.
        const QString longChoices = many.join(u'|');  // 151 bytes
        const QString fullChoices = QString(150, u'x');
        for (const bool change : {false, true}) {
            const char* state = change ? "change" : "add";
            // 11 Chinese characters are 22 bytes; 10 plus one ASCII letter are 21; 10 alone are
            // exactly 20 and accepted.
            QTest::addRow("%s: label of 11 characters", state)
                << change << QStringLiteral("一二三四五六七八九十甲") << "" << label;
            QTest::addRow("%s: label of 21 bytes", state)
                << change << QStringLiteral("一二三四五六七八九十x") << "" << label;
            QTest::addRow("%s: label of 20 bytes", state)
                << change << QStringLiteral("一二三四五六七八九十") << "" << QString();
            QTest::addRow("%s: 23 choices", state) << change << "选项" << longChoices << choices;
            // 150 ASCII letters are exactly 150 bytes; one more is 151.
            QTest::addRow("%s: choices of 151 bytes", state)
                << change << "选项" << fullChoices + u'x' << choices;
            QTest::addRow("%s: choices of 150 bytes", state)
                << change << "选项" << fullChoices << QString();
        }
    }
    void overLongTexts() {
        QFETCH(bool, change);
        QFETCH(QString, label);
        QFETCH(QString, choices);
        QFETCH(QString, refusal);
        MessageBoxRecorder boxes;
        ModuleUnderTest m(QStringLiteral("ExtraColumn"), connection.get());
        QVERIFY(m.Show());
        // The change path first adds the choice field, then loads it and types the texts over its
        // values.
        if (change) {
            add(m, QStringLiteral("性别"), QStringLiteral("C_sex"), QStringLiteral("选择"),
                QStringLiteral("男|女"));
            selectRow(m, 0);
            press(m, "btn3");
            m.Find<QLineEdit>("edt1")->setText(label);
            m.Find<QLineEdit>("edt4")->setText(choices);
            press(m, "btn1");
        } else {
            add(m, label, QStringLiteral("C_sex"), QStringLiteral("选择"), choices);
        }
        // The row expected when the texts are accepted: the typed label and choices, stored whole.
        const QString stored = label + u'|' + QStringLiteral("C_sex|1|") + choices + "|150";
        if (refusal.isEmpty()) {
            QCOMPARE(boxes.last().text, kSaved);
            QCOMPARE(fieldRows(), QStringList({stored}));
            return;
        }
        QCOMPARE(boxes.last().text, refusal);
        QCOMPARE(boxes.last().caption, QStringLiteral("提示"));
        // After a refused change the original row and its one log row remain; after a refused
        // addition nothing.
        QCOMPARE(fieldRows(), change ? QStringList({"性别|C_sex|1|男|女|150"}) : QStringList());
        QCOMPARE(logRows().size(), change ? 1 : 0);
        QCOMPARE(gridRows(m),
                 change ? QStringList({"性别|C_sex|选择项|男|女"}) : QStringList({"|||"}));
    }

    void newFieldsShowInTheAttendeeEditor() {
        // Skipped rather than failed when the attendee editor's module file is absent.
        if (!QFileInfo::exists(ModuleUnderTest::ProgramModuleFile("Intake")))
            QSKIP("the attendee editor is not built");
        MessageBoxRecorder boxes;
        {
            // The editor is closed at the end of its block before the attendee editor opens.
            ModuleUnderTest editor(QStringLiteral("ExtraColumn"), connection.get());
            QVERIFY(editor.Show());
            add(editor, QStringLiteral("地址"), QStringLiteral("C_text"));
            add(editor, QStringLiteral("性别"), QStringLiteral("C_choice"), QStringLiteral("选择"),
                QStringLiteral("男|女"));
            add(editor, QStringLiteral("生日"), QStringLiteral("C_date"), QStringLiteral("日期"));
            QCOMPARE(boxes.last().text, kSaved);
        }
        ModuleUnderTest intake(QStringLiteral("Intake"), connection.get());
        QVERIFY(intake.Create());
        // The integer put under "mode" before FormShow is part of what the attendee editor
        // receives when it opens.
        intake.Loader().InParcel()->PutIntegerGoods(QStringLiteral("mode"), 0);
        QVERIFY(intake.Loader().FormShow(intake.Id()));
        // The attendee editor names its controls after the field columns: a line edit for the text
        // field, a combo for the choice field, a date edit for the date field.
        QVERIFY(intake.Find<QLineEdit>("C_text"));
        auto* choice = intake.Find<QComboBox>("C_choice");
        QVERIFY(choice);
        // The choices "男|女" give two items, the second being "女".
        QCOMPARE(choice->count(), 2);
        QCOMPARE(choice->itemText(1), QStringLiteral("女"));
        QVERIFY(intake.Find<QDateTimeEdit>("C_date"));
    }

    void unreadableFieldsChangeNothing() {
        MessageBoxRecorder boxes;
        // The renamed table makes the read fail as the form opens; init renames it back for the
        // next case.
        exec("ALTER TABLE ExtraColumn RENAME TO ExtraColumnAway");
        ModuleUnderTest m(QStringLiteral("ExtraColumn"), connection.get());
        QVERIFY(m.Show());
        QCOMPARE(boxes.last().text, QStringLiteral("读取自定义字段失败，请稍候再试！"));
        QCOMPARE(gridRows(m), QStringList({"|||"}));
        // The group box and the three action buttons are disabled, so no change can be started
        // without the list.
        for (const char* name : {"mlskngrpbx1", "btn2", "btn3", "btn4"})
            QVERIFY2(!m.Form()->findChild<QWidget*>(QLatin1String(name))->isEnabled(), name);
    }

    void unwritableLogChangesNothingElse() {
        MessageBoxRecorder boxes;
        // Only the log write can fail here; init renames the table back.
        exec("ALTER TABLE SysLog RENAME TO SysLogAway");
        ModuleUnderTest m(QStringLiteral("ExtraColumn"), connection.get());
        QVERIFY(m.Show());
        add(m, QStringLiteral("地址"), QStringLiteral("C_dizhi"));
        QCOMPARE(boxes.last().text, kSaved);
        // The only box is the success box: the failed log write shows nothing and the field row is
        // still written.
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(fieldRows().size(), 1);
    }
};

QTEST_MAIN(TestExtraColumnModule)
#include "test_extracolumn_module.moc"
