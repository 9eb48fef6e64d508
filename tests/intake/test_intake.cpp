// The attendee editor, loaded through the client module component as its callers load it,
// against a real qbnode: the form as designed, adding, enrolling and editing, the validations
// and the duplicate test, the record as stored, photos, the QR image read back with zbarimg,
// the custom columns, "连续输入" and every box of the failure table.
#include <QtTest>

#include <QFileDialog>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHeaderView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTreeView>

#include "IntakeDriver.h"
#include "MessageBoxRecorder.h"
#include "QbnodeFixture.h"
#include "TUserConnection.h"
#include "UGlobalVar.h"
#include "UTouxiang.h"
#include "VideoSource.h"

// Lets MsgIcon values be held in a QVariant, as Qt's meta-type system requires of a type used that
// way.
Q_DECLARE_METATYPE(MsgIcon)

using namespace intake;

namespace {

// The message texts the editor must show, compared exactly; a change of wording in the form has to
// be made here too.
const QString kAdded = QStringLiteral("添加队员信息成功！");
const QString kUpdated = QStringLiteral("修改队员信息成功！");
// Unlike the other texts, this one is expected under the caption "操作提示", as the checks of
// refusedSaves and numberTrimmed choose.
const QString kBlank = QStringLiteral("对不起，编号号和姓名不能为空，请重新填写完整！");
const QString kDuplicate = QStringLiteral("输入的卡号重复，请重新输入！");
const QString kSaveFailed = QStringLiteral("对不起，更新到数据库失败，请稍候再试！");
const QString kRowGone =
    QStringLiteral("对不起，这位学员的记录已不存在（可能已被其他人删除），修改没有保存！");
const QString kLeftover = QStringLiteral("输入的卡号还留有已删除学员的参会记录，请换一个编号！");
const QString kCategoryGone =
    QStringLiteral("对不起，所选的学员类别已被删除，请关闭本窗口后重新选择类别！");
// The limits it names are those photoFileLimits tests: 4 MB is 4 << 20 = 4194304 bytes, and 4096
// pixels for both width and height.
const QString kTooLarge = QStringLiteral(
    "照片文件太大，请换一张较小的照片！\n照片文件不能超过 4 MB，宽和高都不能超过 4096 像素。");

// The boxes as "caption|icon|text".
QStringList Boxes(const MessageBoxRecorder& boxes) {
    // Flattening every recorded box to one string lets a whole sequence of boxes, order and count
    // included, be compared in one QCOMPARE.
    QStringList list;
    for (const MessageBoxRecord& b : boxes.boxes())
        list << b.caption + QLatin1Char('|') + MessageBox::iconName(b.icon) + QLatin1Char('|') +
                    b.text;
    return list;
}

// Builds an expected entry in the form Boxes produces; icon must be spelt as MessageBox::iconName
// spells it, as in "information" or "error".
QString Box(const QString& caption, const char* icon, const QString& text) {
    return caption + QLatin1Char('|') + QLatin1String(icon) + QLatin1Char('|') + text;
}

// The number and the name are the two fields a save refuses when blank; they are typed as given,
// untrimmed, so padded values reach the form's own trimming.
void FillRequired(QWidget* form, const QString& number, const QString& name) {
    Type(form, "edtCardId", number);
    Type(form, "edtName", name);
}

}  // namespace

// One qbnode server and one connection serve the whole run; init puts the same three attendees and
// two categories back before each case, so every case starts from the same rows.
class TestIntake : public QObject {
    Q_OBJECT

    QbnodeFixture server;
    // Made in initTestCase; init connects it again when a case such as serverStopped left the
    // server down.
    std::unique_ptr<TUserConnection> connection;
    // Holds the picture files that the file dialog is made to choose; its files go when the test
    // object is destroyed.
    QTemporaryDir files;

    // A failed QVERIFY here returns from exec only, not from the calling case, so the caller goes
    // on after the statement is reported.
    void exec(const QString& sql, const QVariantList& params = {}) {
        QVERIFY2(server.Exec(sql, params), qPrintable(sql));
    }
    // 3 right after init; cases compare against that to show whether a save appended a row.
    int employees() const {
        return server.Scalar(QStringLiteral("select count(*) from Employee")).toInt();
    }
    // Gives the columns of the one row whose CardId equals the number exactly; none or several
    // matches give an empty list, so a duplicated stored number fails the comparison instead of
    // picking one.
    QVariantList row(const QString& columns, const QString& cardId) const {
        const QList<QVariantList> rows = server.Query(
            QStringLiteral("select %1 from Employee where CardId=?").arg(columns), {cardId});
        return rows.size() == 1 ? rows.first() : QVariantList();
    }
    // An empty path means the file could not be opened; an existing file of that name is
    // overwritten, which photoShownIsStored uses to change a chosen file on disk.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = files.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        f.write(bytes);
        return path;
    }
    // Answers the picture dialog with the file.
    static ModalDriver::Action choose(const QString& path) {
        // Returned as an action for ModalDriver, so it runs on the dialog that the form opens
        // after "btn2" is clicked.
        return [path](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            QVERIFY(dialog);
            // Typed into the name box, as the model of the folder fills in later.
            dialog->setDirectory(QFileInfo(path).absolutePath());
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                ->setText(QFileInfo(path).fileName());
            static_cast<QDialog*>(dialog)->done(QDialog::Accepted);  // as the operator confirms it
        };
    }
    // The Id orders the control on the form, the Info text feeds its choices, and type picks its
    // kind; the Employee column must exist too, and init drops every column that ExtraColumn
    // lists.
    void addColumn(int id, const QString& label, const QString& field, int type,
                   const QString& info) {
        exec(QStringLiteral("insert into ExtraColumn(ID,FieldName,Field,FieldType,Info,Length) "
                            "values(?,?,?,?,?,150)"),
             {id, label, field, type, info});
        exec(QStringLiteral("ALTER TABLE Employee ADD %1 Varchar(50)").arg(field));
    }

private slots:
    void initTestCase() {
        // Stops the run at once when the Intake library is not built, naming the path it looked
        // for.
        QVERIFY2(QFileInfo::exists(ModuleUnderTest::ProgramModuleFile("Intake")),
                 qPrintable(ModuleUnderTest::ProgramModuleFile("Intake")));
        QVERIFY2(server.Start(), qPrintable(server.LastError()));
        connection = server.NewConnection();
        QVERIFY(connection && connection->Connected());
        // The block is opened under the application's own handle, and its DataId "kelt" matches
        // the DatabaseId that Open puts into the parcel.
        OpenGlobalVar(ApplicationHandleOf(qApp));
        QVERIFY(SetGlobalString(&TGlobalVar::DataId, QStringLiteral("kelt")));
        // Camera 0 with the synthetic video source lets the camera dialog show frames without a
        // device.
        GlobalVar->CameraIndex = 0;
        SetVideoSourceChoice(QStringLiteral("synthetic"));
    }
    void cleanupTestCase() {
        CloseGlobalVar();
        // Unlinking removes the named object, so no block of this run stays behind after the
        // process ends.
        UnlinkGlobalVar(ApplicationHandleOf(qApp));
    }

    // A case that stopped the server or dropped the connection is mended here, before the tables
    // are reset.
    void init() {
        if (!server.IsRunning())
            QVERIFY(server.Start());
        if (!connection->Connected())
            QVERIFY(connection->Connect());
        // Removes the refusing triggers that failureTable and meetingRowsFollowTheNumber create.
        for (const char* t : {"refuse_insert", "refuse_update"})
            exec(QStringLiteral("DROP TRIGGER IF EXISTS ") + t);
        // Must run before ExtraColumn is emptied below: the list of custom columns to drop is read
        // from ExtraColumn itself.
        for (const QVariantList& f : server.Query(QStringLiteral("select Field from ExtraColumn")))
            exec(QStringLiteral("ALTER TABLE Employee DROP COLUMN ") + f.first().toString());
        for (const char* t : {"Employee", "Department", "ExtraColumn", "CHRY"})
            exec(QStringLiteral("DELETE FROM ") + t);
        // Two categories: ID 1 "教师" and ID 2 "学生"; as the first item, "教师" is the default of a new
        // attendee.
        exec(
            "INSERT INTO Department (ID, DepName, DepId) VALUES (1, '教师', 'T1'), (2, '学生', "
            "'S1')");
        // Attendee 1001 in category 2, with a two-line remark stored with CR LF and stored
        // pictures of 130 by 160 and 106 by 106, which editLoadsAndKeeps expects to read back.
        exec(
            "INSERT INTO Employee (CardId, DepId, Name, Mobile, WeiXinId, Job, Company, Mailbox, "
            "Remark, Photo, WXImg) "
            "VALUES ('1001', 2, '张三', '13800000001', 'wx1', '经理', '甲公司', 'a@b.cn', "
            "'第一行\r\n第二行', ?, ?)",
            {Jpeg(PlainPicture(130, 160, Qt::red)), Jpeg(PlainPicture(106, 106, Qt::white))});
        // "abc" is lower case so that cases can enter "ABC" to test that the duplicate test
        // ignores case.
        exec(
            "INSERT INTO Employee (CardId, DepId, Name) VALUES ('abc', 1, '李四'), ('1002', 1, "
            "'王五')");
        // The camera dialog writes its picture to this file; removing it means a case reads only
        // what its own camera dialog wrote.
        QFile::remove(Tfrm_Touxiang::VideoFile());
    }

    // Waits until no modal window is left, so that a dialog one case leaves open cannot be
    // answered by the next case's actions.
    void cleanup() { QTRY_VERIFY(!QApplication::activeModalWidget()); }

    // Every control with its name, caption and place; the tab order; the size and caption.
    void designedForm() {
        MessageBoxRecorder boxes;
        QStringList differences, order, categories;
        QString title, tab, group, photoCaption;
        QSize size;
        bool unticked = false;
        // Mode 0 with no CardId opens an empty add form; the steps only read it, and Open then
        // closes it with "取 消".
        const Result r = Open(connection.get(), 0, QString(), [&](QWidget* form) {
            title = Deep(form->windowTitle());
            size = form->size();
            group = Deep(Find<QGroupBox>(form, "grp1")->title());
            tab = Deep(Find<QTabWidget>(form, "pgc1")->tabText(0));
            photoCaption = Deep(Find<QLabel>(form, "pnl1")->text());
            unticked = !Find<QCheckBox>(form, "chk2")->isChecked();
            auto* cbb = Find<QComboBox>(form, "cbbDepName");
            for (int i = 0; i < cbb->count(); ++i)
                categories << cbb->itemText(i) + "=" + cbb->itemData(i).toString();
            categories << cbb->currentText();
            // Each entry names a control, its caption and where it sits; an empty list of
            // differences is expected, so any moved or renamed control shows up by name.
            differences = DesignDifferences(form, {{"lblMainCardCaption", "所属类别", 27, 28},
                                                   {"cbbDepName", "", 85, 23},
                                                   {"lbl2", "学员编号", 241, 28},
                                                   {"edtCardId", "", 300, 24},
                                                   {"lbl3", "学员姓名", 27, 68},
                                                   {"edtName", "", 85, 64},
                                                   {"lbl6", "手机号码", 240, 67},
                                                   {"edtMobile", "", 300, 63},
                                                   {"lbl4", "职务：", 27, 107},
                                                   {"edtJob", "", 85, 103},
                                                   {"lbl1", "微信号：", 240, 107},
                                                   {"edtWeiXinId", "", 299, 99},
                                                   {"btn9", "同手机号", 398, 99},
                                                   {"lbl11", "单位：", 27, 147},
                                                   {"edtCompany", "", 85, 143},
                                                   {"lbl5", "邮箱：", 27, 186},
                                                   {"edtMailBox", "", 85, 182},
                                                   {"lbl10", "备注", 51, 226},
                                                   {"mmoRemark", "", 85, 226},
                                                   {"pnl1", "", 464, 35},
                                                   {"btn1", "拍照", 608, 64},
                                                   {"btn2", "添加", 608, 96},
                                                   {"btn3", "清除", 608, 128},
                                                   {"pnl4", "", 465, 210},
                                                   {"btn8", "生成二维码", 485, 328},
                                                   {"chk2", "连续输入", 32, 8},
                                                   {"btn4", "保 存", 515, 9},
                                                   {"btn5", "取 消", 595, 9}});
            // "edtWeiXinId" and "btn8" come after the buttons in the expected order, even though
            // "edtWeiXinId" sits beside the mobile number on the form.
            order = TabOrder(
                form, {"cbbDepName", "edtCardId", "edtName", "edtJob", "edtMobile", "edtCompany",
                       "edtMailBox", "mmoRemark", "btn1", "btn2", "btn3", "edtWeiXinId", "btn8"});
            // The three labels of the required fields, category, number and name, are expected in
            // red.
            for (const char* red : {"lblMainCardCaption", "lbl2", "lbl3"})
                QCOMPARE(Find<QLabel>(form, red)->palette().color(QPalette::WindowText),
                         QColor(Qt::red));
        });
        QVERIFY(r.shown);
        // Nothing was saved, so the output goods "execute" are False even though the modal call
        // answered True.
        QVERIFY(!r.execute);
        QCOMPARE(title, QStringLiteral("学员信息编辑"));
        QCOMPARE(size, QSize(686, 532));
        QCOMPARE(group, QStringLiteral("基本资料"));
        QCOMPARE(tab, QStringLiteral("自定义属性"));
        QCOMPARE(photoCaption, QStringLiteral("(照片)"));
        QVERIFY(unticked);
        QCOMPARE(differences, QStringList());
        QCOMPARE(order, QStringList({"cbbDepName", "edtCardId", "edtName", "edtJob", "edtMobile",
                                     "edtCompany", "edtMailBox", "mmoRemark", "btn1", "btn2",
                                     "btn3", "edtWeiXinId", "btn8"}));
        // Each item reads "text=ID of the category", and the last entry is the current text: the
        // first category is chosen by default.
        QCOMPARE(categories, QStringList({"教师=1", "学生=2", "教师"}));
        QCOMPARE(boxes.count(), 0);
    }

    // Adding and enrolling append the row as typed (the number trimmed), in the parcel's
    // columns; "同手机号" copies the mobile number; the form closes and answers "execute".
    void addAndEnrol_data() {
        QTest::addColumn<int>("mode");
        // Mode 3 is the call from a check-in window; mode 7 is no known mode and must still add.
        QTest::newRow("add") << 0;
        QTest::newRow("enrol from a check-in window") << 3;
        QTest::newRow("unknown mode adds") << 7;
    }
    void addAndEnrol() {
        QFETCH(int, mode);
        MessageBoxRecorder boxes;
        bool closed = false;
        const Result r = Open(connection.get(), mode, QString(), [&](QWidget* form) {
            Find<QComboBox>(form, "cbbDepName")->setCurrentIndex(1);
            // The number " 2001 " is stored as "2001", but the name " 赵六 " is stored with its
            // blanks, as the expected row below shows.
            FillRequired(form, QStringLiteral(" 2001 "), QStringLiteral(" 赵六 "));
            Type(form, "edtMobile", "13900000000");
            // "同手机号" copies the mobile number into the WeChat field, so both columns hold
            // 13900000000.
            Click(form, "btn9");
            Type(form, "edtJob", "主任");
            Type(form, "edtCompany", "丙公司");
            Type(form, "edtMailBox", "z@l.cn");
            Find<QPlainTextEdit>(form, "mmoRemark")->setPlainText(QStringLiteral("行一\n行二"));
            Click(form, "btn4");
            closed = !form->isVisible();
        });
        QVERIFY(r.shown);
        QVERIFY(r.execute);
        QVERIFY(closed);
        QCOMPARE(Boxes(boxes), QStringList({Box("提示", "information", kAdded)}));
        const QVariantList stored = row(
            "CardId,DepId,Name,Mobile,WeiXinId,Job,Company,Mailbox,Remark,Photo is null,WXImg is "
            "null",
            "2001");
        // The remark typed with a line feed is stored with CR LF; the two 1s are "Photo is null"
        // and "WXImg is null", since no picture was taken and no QR image drawn.
        QCOMPARE(stored, QVariantList({"2001", 2, " 赵六 ", "13900000000", "13900000000", "主任",
                                       "丙公司", "z@l.cn", "行一\r\n行二", 1, 1}));
        QCOMPARE(employees(), 4);
    }

    // The save refuses blank entries and numbers that Employee holds, trimmed; nothing is written
    // and the form stays open.
    void refusedSaves_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("box");
        QTest::newRow("blank number") << 0 << ""
                                      << "某人" << kBlank;
        QTest::newRow("number of blanks") << 0 << "   "
                                          << "某人" << kBlank;
        QTest::newRow("blank name") << 0 << "3001"
                                    << "" << kBlank;
        QTest::newRow("name of blanks") << 3 << "3001"
                                        << "  \t " << kBlank;
        QTest::newRow("duplicate") << 0 << "1001"
                                   << "某人" << kDuplicate;
        QTest::newRow("duplicate, trimmed") << 0 << "  1001 "
                                            << "某人" << kDuplicate;
        // "ABC" is refused because of the stored "abc": the duplicate test ignores case.
        QTest::newRow("duplicate in another case") << 0 << "ABC"
                                                   << "某人" << kDuplicate;
        QTest::newRow("duplicate when enrolling") << 3 << "1002"
                                                  << "某人" << kDuplicate;
    }
    // Each refusal leaves the form open, writes nothing, and shows exactly one box.
    void refusedSaves() {
        QFETCH(int, mode);
        QFETCH(QString, number);
        QFETCH(QString, name);
        QFETCH(QString, box);
        MessageBoxRecorder boxes;
        bool open = false;
        const Result r = Open(connection.get(), mode, QString(), [&](QWidget* form) {
            FillRequired(form, number, name);
            Click(form, "btn4");
            open = form->isVisible();
        });
        QVERIFY(open);
        QVERIFY(!r.execute);
        // A blank number or name is reported under "操作提示", a duplicate under "提示"; both use the
        // information icon.
        QCOMPARE(Boxes(boxes), QStringList({box == kBlank ? Box("操作提示", "information", box)
                                                          : Box("提示", "information", box)}));
        // Still the three rows of init, so a refused save wrote nothing.
        QCOMPARE(employees(), 3);
    }

    // The number is trimmed (blanks, control characters and the Unicode blanks such as the
    // full-width U+3000) before its tests and its save, in
    // every mode: the door finds it by the trimmed number, and the QR image encodes that. The
    // duplicate test compares trimmed numbers; an edit whose trimming would change the stored
    // number is tested like a new number. Each row: the numbers Employee holds besides the three
    // of every case, the mode, the number the edit opens, the number typed (null: as loaded), the
    // box and the extra numbers stored afterwards, byte for byte.
    void numberTrimmed_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("orig");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QStringList>("after");
        // A null typed text means the number field is left as the edit loaded it; orig is used
        // only in mode 1, where it is put as CardId.
        const auto row = [](const char* name, QStringList before, int mode, const char* orig,
                            const char* typed, const QString& box, QStringList after) {
            QTest::newRow(name) << before << mode << QString::fromUtf8(orig)
                                << (typed ? QString::fromUtf8(typed) : QString()) << box << after;
        };
        row("blanks at both ends", {}, 0, nullptr, " S1 ", kAdded, {"S1"});
        row("a blank behind", {}, 0, nullptr, "S1 ", kAdded, {"S1"});
        row("a tab before", {}, 0, nullptr, "\tS1", kAdded, {"S1"});
        row("enrolled at the door", {}, 3, nullptr, " S1 ", kAdded, {"S1"});
        row("typed into an edit", {"S9"}, 1, "S9", " S1 ", kUpdated, {"S1"});
        row("an edit of a number stored with blanks", {" S1 "}, 1, " S1 ", nullptr, kUpdated,
            {"S1"});
        row("blanks only", {}, 0, nullptr, "   ", kBlank, {});
        row("blanks only, enrolled", {}, 3, nullptr, " \t ", kBlank, {});
        row("a duplicate with blanks", {"S1"}, 0, nullptr, " S1", kDuplicate, {"S1"});
        row("a duplicate with a tab, enrolled", {"S1"}, 3, nullptr, "S1\t", kDuplicate, {"S1"});
        // Traced: Employee holds " S1" and "S1", the edit opens " S1", and trimming would store
        // "S1", which the other row holds, so the duplicate box shows and both rows stay as they
        // were.
        row("a duplicate once the edit trims it", {"S1", " S1"}, 1, " S1", nullptr, kDuplicate,
            {" S1", "S1"});
        // The Unicode blanks that input methods and pasted texts bring along.
        row("full-width blanks", {}, 0, nullptr, "\u3000S2\u3000", kAdded, {"S2"});
        // U+200B and U+FEFF are format characters, not whitespace, so QString::trimmed alone would
        // keep them; the form's trimming has to remove them too.
        row("a no-break space, a zero-width space and a byte-order mark", {}, 3, nullptr,
            "\u00A0S2\u200B\uFEFF", kAdded, {"S2"});
        row("an em space typed into an edit", {"S9"}, 1, "S9", "\u2003S2 ", kUpdated, {"S2"});
        row("full-width blanks only", {}, 0, nullptr, "\u3000\u3000", kBlank, {});
        row("a duplicate behind a full-width blank", {"S1"}, 0, nullptr, "\u3000S1", kDuplicate,
            {"S1"});
    }
    void numberTrimmed() {
        QFETCH(QStringList, before);
        QFETCH(int, mode);
        QFETCH(QString, orig);
        QFETCH(QString, typed);
        QFETCH(QString, box);
        QFETCH(QStringList, after);
        // Rows that the case needs beside the three of init, all in category 1 under the name
        // "旧人".
        for (const QString& number : before)
            exec("INSERT INTO Employee (CardId, DepId, Name) VALUES (?, 1, '旧人')", {number});
        MessageBoxRecorder boxes;
        const Result r =
            Open(connection.get(), mode, mode == 1 ? orig : QString(), [&](QWidget* form) {
                if (!typed.isNull())
                    Type(form, "edtCardId", typed);
                Type(form, "edtName", QStringLiteral("新人"));
                Click(form, "btn4");
            });
        // "execute" is expected True exactly when the box reports a success.
        QCOMPARE(r.execute, box == kAdded || box == kUpdated);
        QCOMPARE(Boxes(boxes),
                 QStringList({Box(box == kBlank ? "操作提示" : "提示", "information", box)}));
        QStringList numbers;
        // Leaves out the three numbers of init and sorts the rest, so after lists only what the
        // case added, byte for byte.
        for (const QVariantList& n : server.Query(QStringLiteral(
                 "select CardId from Employee where CardId not in ('1001','abc','1002') "
                 "order by CardId")))
            numbers << n.first().toString();
        QCOMPARE(numbers, after);
    }

    // A stored number kept elsewhere in a blank-padded form shows the duplicate query: an edit that
    // keeps its number runs none and saves; one that changes it to another's is refused; a change
    // of case only is the same attendee and saves.
    void editNumber_data() {
        QTest::addColumn<QString>("orig");
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("saved");
        QTest::newRow("number kept") << "1001"
                                     << "1001" << true;
        QTest::newRow("number kept, typed with blanks") << "1001"
                                                        << " 1001  " << true;
        QTest::newRow("changed to another's") << "1001"
                                              << "1002" << false;
        QTest::newRow("changed to another's, trimmed") << "1001"
                                                       << " abc " << false;
        QTest::newRow("case changed only") << "abc"
                                           << "ABC" << true;
        QTest::newRow("changed to a new number") << "1001"
                                                 << "5005" << true;
    }
    // Every row edits in mode 1, opening the attendee named orig.
    void editNumber() {
        QFETCH(QString, orig);
        QFETCH(QString, number);
        QFETCH(bool, saved);
        // A legacy row with the number behind two blanks: found by any duplicate query for "1001".
        exec("INSERT INTO Employee (CardId, DepId, Name) VALUES ('  1001', 1, '旧行')");
        MessageBoxRecorder boxes;
        const Result r = Open(connection.get(), 1, orig, [&](QWidget* form) {
            Type(form, "edtCardId", number);
            Type(form, "edtName", "新名字");
            Click(form, "btn4");
        });
        QCOMPARE(r.execute, saved);
        // One box in either case: the update reported, or the duplicate refused.
        QCOMPARE(Boxes(boxes), QStringList({saved ? Box("提示", "information", kUpdated)
                                                  : Box("提示", "information", kDuplicate)}));
        // A saved row is found under the trimmed typed number with its new name; a refused one
        // keeps its number and the name init gave it.
        QCOMPARE(row("Name", saved ? number.trimmed() : orig),
                 QVariantList({saved ? "新名字" : (orig == "1001" ? "张三" : "李四")}));
        // The three rows of init plus the legacy row: an edit never appends.
        QCOMPARE(employees(), 4);
        // The legacy row is never touched, not even when it is what makes an edit a duplicate.
        QCOMPARE(row("Name", "  1001"), QVariantList({"旧行"}));
    }

    // An attendee's meeting rows keep naming it: a changed number moves them in the same
    // transaction as the attendee's row (check-ins and counts kept), or neither changes. A number
    // that meeting rows of no attendee still hold is refused, as a new attendee of it would take
    // them over; so is a save into a category deleted meanwhile. Each row: the mode, the number
    // the edit opens, the number typed, a statement run while the form is open, the box, and the
    // meeting rows ("number:meeting:checked in") and attendee numbers afterwards.
    void meetingRowsFollowTheNumber_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("orig");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("numbers");
        // The CHRY rows as inserted below, and the attendee numbers of init, for the cases where
        // nothing may change.
        const QString unchanged = "1001:1:1,1001:2:0,abc:1:0,L9:1:1";
        const QString numbers = "1001,1002,abc";
        // Traced: both meeting rows of 1001 move to S5 with their check-in values, so after
        // sorting they follow "abc" and "L9".
        QTest::newRow("changed") << 1 << "1001"
                                 << "S5"
                                 << "" << kUpdated << "abc:1:0,L9:1:1,S5:1:1,S5:2:0"
                                 << "1002,abc,S5";
        QTest::newRow("changed, typed with full-width blanks")
            << 1 << "1001"
            << "\u3000S5\u3000"
            << "" << kUpdated << "abc:1:0,L9:1:1,S5:1:1,S5:2:0"
            << "1002,abc,S5";
        QTest::newRow("case changed only") << 1 << "abc"
                                           << "ABC"
                                           << "" << kUpdated << "1001:1:1,1001:2:0,ABC:1:0,L9:1:1"
                                           << "1001,1002,ABC";
        QTest::newRow("number kept") << 1 << "1001"
                                     << "1001"
                                     << "" << kUpdated << unchanged << numbers;
        QTest::newRow("to a number that meeting rows of no attendee hold")
            << 1 << "1001"
            << "L9"
            << "" << kLeftover << unchanged << numbers;
        // An add with " l9 " is refused: "L9" has meeting rows but no attendee, and the test trims
        // the number and ignores case.
        QTest::newRow("added with a number that meeting rows of no attendee hold")
            << 0 << ""
            << " l9 "
            << "" << kLeftover << unchanged << numbers;
        // The trigger refuses the move of the meeting rows, and the attendee's row is expected
        // unchanged as well, which shows both changes fall in one transaction.
        QTest::newRow("the meeting rows refuse the change")
            << 1 << "1001"
            << "S5"
            << "CREATE TRIGGER refuse_update BEFORE UPDATE ON CHRY BEGIN SELECT RAISE(ABORT, "
               "'refused'); END"
            << kSaveFailed << unchanged << numbers;
        // The add form defaults to category 1 ("教师"), which is deleted while the form shows, so
        // the save must find the category gone.
        QTest::newRow("added to a category deleted meanwhile")
            << 0 << ""
            << "N1"
            << "DELETE FROM Department WHERE ID=1" << kCategoryGone << unchanged << numbers;
    }
    void meetingRowsFollowTheNumber() {
        QFETCH(int, mode);
        QFETCH(QString, orig);
        QFETCH(QString, typed);
        QFETCH(QString, meanwhile);
        QFETCH(QString, box);
        QFETCH(QString, rows);
        QFETCH(QString, numbers);
        // Meeting rows for 1001 in meetings 1 and 2, one for "abc", and one for "L9", a number no
        // attendee holds.
        exec(
            "INSERT INTO CHRY (CardId, MeetingId, ISCH, IsQd) VALUES ('1001', 1, 1, 1), "
            "('1001', 2, 1, 0), ('abc', 1, 1, 0), ('L9', 1, 1, 1)");
        // Gives the attending and checked-in counts of meetings 1 and 2 as one string; the case
        // compares them before and after to show that moving meeting rows changes no count.
        const auto counts = [&] {
            return server
                .Scalar(
                    "select group_concat(MeetingId || ':' || Attending || '/' || CheckedIn, "
                    "' ') from (select * from MeetingCounts where MeetingId in (1, 2) order "
                    "by MeetingId)")
                .toString();
        };
        const QString countsBefore = counts();
        MessageBoxRecorder boxes;
        const Result r =
            Open(connection.get(), mode, mode == 1 ? orig : QString(), [&](QWidget* form) {
                if (!meanwhile.isEmpty())
                    exec(meanwhile);
                Type(form, "edtCardId", typed);
                Type(form, "edtName", QStringLiteral("某人"));
                Click(form, "btn4");
            });
        const bool saved = box == kAdded || box == kUpdated;
        QCOMPARE(r.execute, saved);
        // Successes and the leftover refusal come under "提示" with the information icon; the
        // failures under "操作提示" with the error icon.
        QCOMPARE(Boxes(boxes),
                 QStringList({Box(saved || box == kLeftover ? "提示" : "操作提示",
                                  saved || box == kLeftover ? "information" : "error", box)}));
        QCOMPARE(server
                     .Scalar("select group_concat(CardId || ':' || MeetingId || ':' || IsQd) from "
                             "(select * from CHRY order by CardId, MeetingId)")
                     .toString(),
                 rows);
        QCOMPARE(server
                     .Scalar("select group_concat(CardId) from (select CardId from Employee "
                             "order by CardId)")
                     .toString(),
                 numbers);
        QCOMPARE(counts(), countsBefore);
    }

    // An edit saves into the row it loaded, named by its key: a row deleted meanwhile is a
    // failure in a box of its own and nothing is written; a row whose number another desk changed
    // meanwhile is still the one saved; a second row whose number differs only in case is left
    // alone.
    void editNamesTheLoadedRow_data() {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<bool>("saved");
        QTest::newRow("deleted by another desk")
            << "DELETE FROM Employee WHERE Name='李四'" << false;
        QTest::newRow("number changed by another desk")
            << "UPDATE Employee SET CardId='abc-2' WHERE Name='李四'" << true;
        QTest::newRow("number of another row in another case") << "" << true;
    }
    void editNamesTheLoadedRow() {
        QFETCH(QString, meanwhile);
        QFETCH(bool, saved);
        // A legacy row whose number differs from 'abc' only in case.
        exec("INSERT INTO Employee (CardId, DepId, Name) VALUES ('ABC', 1, '大写')");
        // The key of the row the edit will load, read before the form opens, so the checks can
        // follow that row even when its number changes meanwhile.
        const qint64 id =
            server
                .Scalar(QStringLiteral("select Id from Employee where CardId='abc' and "
                                       "Name='李四'"))
                .toLongLong();
        MessageBoxRecorder boxes;
        bool open = false;
        const Result r = Open(connection.get(), 1, QStringLiteral("abc"), [&](QWidget* form) {
            // A failing QCOMPARE inside the steps returns only from the lambda; Open still closes
            // the form.
            QCOMPARE(Find<QLineEdit>(form, "edtName")->text(), QStringLiteral("李四"));
            if (!meanwhile.isEmpty())
                exec(meanwhile);
            Type(form, "edtName", QStringLiteral("改过"));
            Click(form, "btn4");
            open = form->isVisible();
        });
        QCOMPARE(r.execute, saved);
        QCOMPARE(open, !saved);
        QCOMPARE(Boxes(boxes), QStringList({saved ? Box("提示", "information", kUpdated)
                                                  : Box("操作提示", "error", kRowGone)}));
        // Traced for "number changed by another desk": the row holds "abc-2" when the save comes,
        // and the form writes its loaded "abc" back into the same keyed row.
        QCOMPARE(server.Query(QStringLiteral("select CardId,Name from Employee where Id=?"), {id}),
                 saved ? QList<QVariantList>({{"abc", "改过"}}) : QList<QVariantList>());
        // The row "ABC" must keep its name in every case: a save by number that ignored case could
        // have hit it.
        QCOMPARE(server.Query(QStringLiteral("select Name from Employee where CardId='ABC' and "
                                             "Id<>?"),
                              {id}),
                 QList<QVariantList>({{"大写"}}));
        // The three rows of init plus "ABC"; one fewer when the loaded row was deleted.
        QCOMPARE(employees(), saved ? 4 : 3);
    }

    // Edit mode loads the row as stored; saving without changes writes the same values back and
    // keeps the stored photo.
    void editLoadsAndKeeps() {
        MessageBoxRecorder boxes;
        // Ten columns: nine that must read back the same, then WXImg.
        const QVariantList before =
            row("DepId,Name,Mobile,WeiXinId,Job,Company,Mailbox,Remark,Photo,WXImg", "1001");
        QStringList shown;
        QString caption;
        bool stretched = false;
        const Result r = Open(connection.get(), 1, QStringLiteral("1001"), [&](QWidget* form) {
            shown << Find<QComboBox>(form, "cbbDepName")->currentText();
            for (const char* e : {"edtCardId", "edtName", "edtMobile", "edtWeiXinId", "edtJob",
                                  "edtCompany", "edtMailBox"})
                shown << Find<QLineEdit>(form, e)->text();
            shown << Find<QPlainTextEdit>(form, "mmoRemark")->toPlainText();
            caption = Deep(Find<QLabel>(form, "pnl1")->text());
            // The photo is 130 pixels wide, at least 120, so it is expected stretched.
            stretched = Find<QWidget>(form, "img1")->property("stretch").toBool();
            QCOMPARE(PictureOf(form, "img1").size(), QSize(130, 160));
            QCOMPARE(PictureOf(form, "img3").size(), QSize(106, 106));
            Click(form, "btn4");
        });
        QVERIFY(r.execute);
        // The remark stored with CR LF shows with a plain line feed.
        QCOMPARE(shown, QStringList({"学生", "1001", "张三", "13800000001", "wx1", "经理", "甲公司",
                                     "a@b.cn", "第一行\n第二行"}));
        // The panel caption is empty because a photo is stored.
        QCOMPARE(caption, QString());
        QVERIFY(stretched);
        const QVariantList after =
            row("DepId,Name,Mobile,WeiXinId,Job,Company,Mailbox,Remark,Photo,WXImg", "1001");
        QCOMPARE(after.mid(0, 9), before.mid(0, 9));  // the QR image is encoded anew
        QVERIFY(!after.at(9).toByteArray().isEmpty());
        QCOMPARE(Boxes(boxes), QStringList({Box("提示", "information", kUpdated)}));
    }

    // ShowImage: a photo narrower than 120 pixels shows at its own size, wider ones stretched; an
    // empty one leaves "无照片" on the panel; a category that no longer exists selects none and
    // the save stops with an error report.
    void storedPictures() {
        // A 100-pixel-wide photo, no QR image, and category 9, for which Department has no row.
        exec("UPDATE Employee SET Photo=?, WXImg=NULL, DepId=9 WHERE CardId='abc'",
             {Jpeg(PlainPicture(100, 120, Qt::blue))});
        MessageBoxRecorder boxes;
        bool stretched = true, open = false;
        QString qrCaption;
        int category = 0;
        Open(connection.get(), 1, QStringLiteral("abc"), [&](QWidget* form) {
            stretched = Find<QWidget>(form, "img1")->property("stretch").toBool();
            qrCaption = Deep(Find<QLabel>(form, "pnl4")->text());
            category = Find<QComboBox>(form, "cbbDepName")->currentIndex();
            Click(form, "btn4");
            open = form->isVisible();
        });
        QVERIFY(!stretched);
        QCOMPARE(qrCaption, QStringLiteral("无照片"));
        // Index -1: no category is chosen when the stored one does not exist.
        QCOMPARE(category, -1);
        QVERIFY(open);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().icon, MsgIcon::Error);
        // The refused save left the stored category as it was.
        QCOMPARE(row("DepId", "abc"), QVariantList({9}));
    }

    // The QR image stored for an attendee decodes to the number stored, trimmed.
    void qrImage_data() {
        QTest::addColumn<QString>("number");
        // Blanks at both ends, which the save trims before drawing and storing.
        QTest::newRow("digits") << "  3001 ";
        QTest::newRow("Chinese") << " 学员编号七 ";
        QTest::newRow("50 bytes") << QString(50, QLatin1Char('7'));
        QTest::newRow("50 bytes of text")
            << QStringLiteral("编号-") + QString(42, QLatin1Char('x'));
        QTest::newRow("quote and percent") << "a'b%c--d";
    }
    void qrImage() {
        QFETCH(QString, number);
        MessageBoxRecorder boxes;
        const Result r = Open(connection.get(), 0, QString(), [&](QWidget* form) {
            FillRequired(form, number, QStringLiteral("扫码"));
            Click(form, "btn8");
            QCOMPARE(PictureOf(form, "img3").size(), QSize(106, 106));
            Click(form, "btn4");
        });
        QVERIFY(r.execute);
        // Looked up by the trimmed number, since that is what the save stores; "\xFF\xD8" is the
        // start marker of a JPEG file.
        const QByteArray wx = row("WXImg", number.trimmed()).value(0).toByteArray();
        QVERIFY(wx.startsWith("\xFF\xD8"));
        // DecodeQr reads the stored picture back, so the check covers the encoding itself.
        QCOMPARE(DecodeQr(wx), number.trimmed());
    }

    // "生成二维码" with a blank number: the box, and the QR image unchanged.
    void qrBlankNumber() {
        MessageBoxRecorder boxes;
        QImage before, after;
        Open(connection.get(), 1, QStringLiteral("1001"), [&](QWidget* form) {
            before = PictureOf(form, "img3");
            // Blanks only, which count as an empty number.
            Type(form, "edtCardId", "   ");
            Click(form, "btn8");
            after = PictureOf(form, "img3");
        });
        QCOMPARE(Boxes(boxes),
                 QStringList({Box("提示", "information",
                                  QStringLiteral("队员编号不能为空，请重新输入！"))}));
        // The QR image shown stays the one loaded from the row.
        QCOMPARE(after, before);
    }

    // The stored QR image encodes the number being saved, also when the one shown was drawn for
    // the attendee before ("连续输入") or for the number before the edit changed it.
    void qrOfTheSavedNumber_data() {
        QTest::addColumn<bool>("editing");
        QTest::newRow("second attendee added without drawing again") << false;
        QTest::newRow("number changed by an edit") << true;
    }
    void qrOfTheSavedNumber() {
        QFETCH(bool, editing);
        MessageBoxRecorder boxes;
        Result r = Open(connection.get(), 0, QString(), [&](QWidget* form) {
            // With "连续输入" on, the first save keeps the form open for the second attendee; off, the
            // save closes it.
            Find<QCheckBox>(form, "chk2")->setChecked(!editing);
            FillRequired(form, QStringLiteral("Q1"), QStringLiteral("第一位"));
            Click(form, "btn8");
            Click(form, "btn4");
            // In the editing row the form closed after the first save, so the other steps would
            // only act on a hidden form.
            if (editing)
                return;
            FillRequired(form, QStringLiteral("Q2"), QStringLiteral("第二位"));
            Find<QCheckBox>(form, "chk2")->setChecked(false);
            Click(form, "btn4");
        });
        QVERIFY(r.execute);
        QCOMPARE(DecodeQr(row("WXImg", "Q1").value(0).toByteArray()), QStringLiteral("Q1"));
        QString second = QStringLiteral("Q2");
        if (editing) {
            second = QStringLiteral("Q1-NEW");
            QImage shown;
            // The edit opens Q1, whose stored QR image was drawn for Q1, and changes only the
            // number.
            r = Open(connection.get(), 1, QStringLiteral("Q1"), [&](QWidget* form) {
                Type(form, "edtCardId", second);
                Click(form, "btn4");
                // Read after the save, so this is the picture the form showed once it had stored
                // the new number.
                shown = PictureOf(form, "img3");
            });
            QVERIFY(r.execute);
            QCOMPARE(DecodeQr(Jpeg(shown)), second);  // the image shown is the one stored
        }
        QCOMPARE(DecodeQr(row("WXImg", second).value(0).toByteArray()), second);
        // One success box per save: the two adds, or the add and the edit.
        QCOMPARE(boxes.count(), 2);
    }

    // Photos: from the camera dialog, from a JPEG or bitmap file, cleared; a file that is no
    // JPEG image stops the save.
    void photoFromCamera() {
        MessageBoxRecorder boxes;
        // The camera dialog is answered by this action, which checks it is the photo dialog with a
        // live preview before clicking its three buttons in order.
        QList<ModalDriver::Action> camera = {[](QWidget* w) {
            QCOMPARE(w->objectName(), QStringLiteral("frm_Touxiang"));
            auto* preview = w->findChild<QWidget*>(QStringLiteral("VideoWindow"));
            QVERIFY(preview);
            QTest::qWait(200);  // a frame or two of the moving picture
            w->findChild<QToolButton*>(QStringLiteral("btn1"))->click();
            w->findChild<QToolButton*>(QStringLiteral("btn2"))->click();
            w->findChild<QToolButton*>(QStringLiteral("btn3"))->click();
        }};
        QSize shown;
        const Result r = Open(
            connection.get(), 0, QString(),
            [&](QWidget* form) {
                FillRequired(form, QStringLiteral("4001"), QStringLiteral("拍照者"));
                Click(form, "btn1");
                shown = PictureOf(form, "img1").size();
                Click(form, "btn4");
            },
            camera);
        QVERIFY(r.execute);
        // The camera picture shows at 225 by 300 on the form.
        QCOMPARE(shown, QSize(225, 300));
        QFile video(Tfrm_Touxiang::VideoFile());
        QVERIFY(video.open(QIODevice::ReadOnly));
        // The stored photo is the file the camera dialog wrote, byte for byte.
        QCOMPARE(row("Photo", "4001").value(0).toByteArray(), video.readAll());
    }

    // Closing the camera dialog without "确  认" leaves the photo as it was.
    void cameraCancelled() {
        // Grabs a picture and closes the dialog without confirming it.
        QList<ModalDriver::Action> camera = {[](QWidget* w) {
            w->findChild<QToolButton*>(QStringLiteral("btn1"))->click();
            w->close();
        }};
        QImage before, after;
        QString path;
        Open(
            connection.get(), 1, QStringLiteral("1001"),
            [&](QWidget* form) {
                before = PictureOf(form, "img1");
                Click(form, "btn1");
                after = PictureOf(form, "img1");
                Click(form, "btn4");
            },
            camera);
        QCOMPARE(after, before);
        // The grab did reach the video file, a 400 by 300 picture, yet neither the form nor the
        // stored photo took it.
        QCOMPARE(QImage(Tfrm_Touxiang::VideoFile()).size(), QSize(400, 300));
        // The photo init stored is still there after the save.
        QCOMPARE(row("Photo", "1001").value(0).toByteArray(),
                 Jpeg(PlainPicture(130, 160, Qt::red)));
    }

    // The photo stored is the one shown: a later grab in the camera dialog that is not confirmed,
    // or a change of the chosen file on disk, changes neither.
    void photoShownIsStored_data() {
        QTest::addColumn<bool>("camera");
        QTest::newRow("camera: grabbed again, not confirmed") << true;
        QTest::newRow("file changed after it was chosen") << false;
    }
    void photoShownIsStored() {
        QFETCH(bool, camera);
        // The file starts as a 140 by 180 green picture; the file row rewrites it once it is
        // chosen.
        const QString file =
            writeFile(QStringLiteral("chosen.jpg"), PhotoJpeg(140, 180, Qt::green));
        // The first camera dialog is confirmed, the second only grabs and closes; the file row
        // answers the one file dialog instead.
        auto grab = [](bool confirm) -> ModalDriver::Action {
            return [confirm](QWidget* w) {
                w->findChild<QToolButton*>(QStringLiteral("btn1"))->click();
                if (!confirm) {
                    w->close();
                    return;
                }
                w->findChild<QToolButton*>(QStringLiteral("btn2"))->click();
                w->findChild<QToolButton*>(QStringLiteral("btn3"))->click();
            };
        };
        MessageBoxRecorder boxes;
        QByteArray taken;
        QSize shown;
        const Result r = Open(
            connection.get(), 0, QString(),
            [&](QWidget* form) {
                FillRequired(form, QStringLiteral("4100"), QStringLiteral("照片"));
                if (camera) {
                    Click(form, "btn1");
                    QFile video(Tfrm_Touxiang::VideoFile());
                    QVERIFY(video.open(QIODevice::ReadOnly));
                    // The bytes of the confirmed grab, read before the second dialog overwrites
                    // the video file.
                    taken = video.readAll();
                    Click(form, "btn1");
                    QCOMPARE(QImage(Tfrm_Touxiang::VideoFile()).size(), QSize(400, 300));
                } else {
                    Click(form, "btn2");
                    taken = PhotoJpeg(140, 180, Qt::green);
                    // The file on disk is now a 50 by 60 picture, while the form must keep the 140
                    // by 180 bytes read when it was chosen.
                    QVERIFY(!writeFile(QStringLiteral("chosen.jpg"), PhotoJpeg(50, 60, Qt::blue))
                                 .isEmpty());
                }
                shown = PictureOf(form, "img1").size();
                Click(form, "btn4");
            },
            camera ? QList<ModalDriver::Action>{grab(true), grab(false)}
                   : QList<ModalDriver::Action>{choose(file)});
        QVERIFY(r.execute);
        QCOMPARE(shown, camera ? QSize(225, 300) : QSize(140, 180));
        const QByteArray stored = row("Photo", "4100").value(0).toByteArray();
        QCOMPARE(stored, taken);
        // The stored bytes decode to the size shown on the form.
        QCOMPARE(QImage::fromData(stored).size(), shown);
    }

    void photoFiles_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        // "same": the chosen file is stored byte for byte; "jpeg": a bitmap is converted, keeping
        // its 90 by 110 size; "none": the save is refused.
        QTest::addColumn<QString>("stored");  // "same", "jpeg" or "none" (refused)
        const QByteArray jpeg = Jpeg(PlainPicture(140, 180, Qt::green));
        QByteArray bmp;
        {
            QBuffer b(&bmp);
            b.open(QIODevice::WriteOnly);
            PlainPicture(90, 110, Qt::yellow).save(&b, "BMP");
        }
        QByteArray png;
        {
            QBuffer b(&png);
            b.open(QIODevice::WriteOnly);
            PlainPicture(90, 110, Qt::cyan).save(&b, "PNG");
        }
        QTest::newRow("jpg, byte for byte") << "photo.jpg" << jpeg << "same";
        QTest::newRow("JPEG in capitals") << "PHOTO.JPEG" << jpeg << "same";
        QTest::newRow("BMP in capitals, converted") << "photo.BMP" << bmp << "jpeg";
        QTest::newRow("bmp, converted") << "photo.bmp" << bmp << "jpeg";
        // A PNG under a .jpg name is taken when chosen, then stopped at the save with an error
        // that names JPEG.
        QTest::newRow("PNG named jpg") << "png.jpg" << png << "none";
    }
    void photoFiles() {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, stored);
        const QString path = writeFile(file, bytes);
        QVERIFY(!path.isEmpty());
        MessageBoxRecorder boxes;
        bool stretched = false, open = false;
        const Result r = Open(connection.get(), 1, QStringLiteral("1001"),
                              [&](QWidget* form) {
                                  Click(form, "btn2");
                                  stretched =
                                      Find<QWidget>(form, "img1")->property("stretch").toBool();
                                  Click(form, "btn4");
                                  open = form->isVisible();
                              },
                              {choose(path)});
        const QByteArray photo = row("Photo", "1001").value(0).toByteArray();
        QVERIFY(stretched);
        if (stored == "none") {
            QVERIFY(open);
            QVERIFY(!r.execute);
            QCOMPARE(boxes.count(), 1);
            QCOMPARE(boxes.last().icon, MsgIcon::Error);
            QVERIFY(boxes.last().text.contains(QStringLiteral("JPEG")));
            // Refused, the stored photo is still the one from init.
            QCOMPARE(photo, Jpeg(PlainPicture(130, 160, Qt::red)));
            return;
        }
        QVERIFY(r.execute);
        if (stored == "same") {
            QCOMPARE(photo, bytes);
        } else {
            QVERIFY(photo.startsWith("\xFF\xD8"));
            QImage decoded;
            QVERIFY(decoded.loadFromData(photo, "JPG"));
            QCOMPARE(decoded.size(), QSize(90, 110));
        }
    }

    // The picture dialog on a folder of QR images as the meeting exports them: once it has read
    // the folder, every column is as wide as its header and each text it lists (sizes of some
    // KiB, dates with two-digit month, day, hour and minute, a long name), all without
    // scrolling sideways.
    void pictureDialogShowsEveryColumnWhole() {
        QTemporaryDir folder;
        // A fixed time with two-digit month, day, hour and minute, so the date column shows its
        // widest text.
        const QDateTime modified(QDate(2026, 12, 28), QTime(20, 28));
        const QList<QPair<QString, int>> listed = {
            {QStringLiteral("A0001.jpg"), 10530},
            {QStringLiteral("A0002.jpg"), 10876},
            {QStringLiteral("B0888.jpg"), 108876},
            {QStringLiteral("新品发布会嘉宾A0003的二维码.jpg"), 998876}};
        for (const auto& [name, size] : listed) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write(QByteArray(size, 'x')) == size);
            QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        }
        QStringList cut;
        int rows = -1, scroll = -1;
        Open(connection.get(), 0, QString(), [&](QWidget* form) { Click(form, "btn2"); },
             {[&](QWidget* w) {
                 auto* dialog = qobject_cast<QFileDialog*>(w);
                 auto* view = w->findChild<QTreeView*>(QStringLiteral("treeView"));
                 auto* files = w->findChild<QFileSystemModel*>();
                 QVERIFY(dialog && view && files);
                 // The spy is made before the directory is set, so the load signal cannot come
                 // before anyone listens.
                 QSignalSpy read(files, &QFileSystemModel::directoryLoaded);
                 dialog->setDirectory(folder.path());
                 QTRY_VERIFY(read.contains({folder.path()}));
                 QCoreApplication::processEvents();  // what the folder's rows queued
                 const QModelIndex root = view->rootIndex();
                 rows = view->model()->rowCount(root);
                 const QHeaderView* header = view->header();
                 // Room around a cell's text: 2 × (focus-frame margin + 1); with a margin of 1
                 // that is 4 pixels, and the name column adds the icon and that room again.
                 const int margin =
                     2 *
                     (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
                 const int icon =
                     view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view);
                 for (int c = 0; c < header->count(); ++c) {
                     const QString title = view->model()->headerData(c, Qt::Horizontal).toString();
                     // A column narrower than its header's size hint counts as cut, whatever its
                     // cells hold.
                     if (header->sectionSize(c) < header->sectionSizeHint(c))
                         cut << title;
                     for (int r = 0; r < rows; ++r) {
                         const QModelIndex cell = view->model()->index(r, c, root);
                         const QString text = cell.data().toString();
                         const int wanted = view->fontMetrics().horizontalAdvance(text) + margin +
                                            (c == 0 ? icon + margin : 0);
                         if (view->visualRect(cell).width() < wanted)
                             cut << title + QLatin1Char(':') + text;
                     }
                 }
                 // 0 means the view never needs to scroll sideways.
                 scroll = view->horizontalScrollBar()->maximum();
                 // Rejected, so the form's photo stays and Open closes the form without a save.
                 dialog->reject();
             }});
        QCOMPARE(rows, int(listed.size()));
        QCOMPARE(cut, QStringList());
        QCOMPARE(scroll, 0);
    }

    // A file that is no picture at all is refused when it is chosen; nothing changes.
    void notAPicture() {
        // A .jpg name on plain text, so the refusal must come from reading the file, not from its
        // name.
        const QString path = writeFile(QStringLiteral("notes.jpg"), "just some text, no picture");
        MessageBoxRecorder boxes;
        QImage before, after;
        Open(connection.get(), 1, QStringLiteral("1001"),
             [&](QWidget* form) {
                 before = PictureOf(form, "img1");
                 Click(form, "btn2");
                 after = PictureOf(form, "img1");
             },
             {choose(path)});
        // Refused when chosen: the photo shown stays as it was, and the box names the file.
        QCOMPARE(after, before);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().icon, MsgIcon::Error);
        // In the operator's words, with the reason.
        QCOMPARE(boxes.last().text,
                 QStringLiteral("无法读取图片文件 %1：不是能识别的图片格式。").arg(path));
    }

    // A picture file that is not whole, or larger than one request should carry, is refused when
    // it is chosen, with a box that names the limits; the photo stays as it was. A file at the
    // limit is taken byte for byte.
    void photoFileLimits_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("box");  // empty: taken
        const QByteArray jpeg = Jpeg(PlainPicture(300, 400, Qt::darkGreen));
        // 4 << 20 = 4194304 bytes, the 4 MB of kTooLarge.
        const qint64 limit = 4 << 20;
        // The first three fifths of the JPEG; "不完整" is matched as part of the box text, not as the
        // whole text.
        QTest::newRow("cut short") << jpeg.left(jpeg.size() * 3 / 5) << "不完整";
        // Drops the last two bytes, the end marker of a JPEG file.
        QTest::newRow("end marker missing") << jpeg.chopped(2) << "不完整";
        // Padded with zero bytes to 4194305, one byte past the limit.
        QTest::newRow("one byte over 4 MB")
            << jpeg + QByteArray(limit + 1 - jpeg.size(), '\0') << kTooLarge;
        QTest::newRow("wider than 4096 pixels")
            << Jpeg(PlainPicture(4097, 8, Qt::gray)) << kTooLarge;
        QTest::newRow("taller than 4096 pixels")
            << Jpeg(PlainPicture(8, 4097, Qt::gray)) << kTooLarge;
        // Padded to exactly 4194304 bytes after the end marker; a file of this size is stored
        // whole, trailer included.
        QTest::newRow("exactly 4 MB, trailer after the end marker")
            << jpeg + QByteArray(limit - jpeg.size(), '\0') << "";
        QTest::newRow("4096 pixels wide") << Jpeg(PlainPicture(4096, 8, Qt::gray)) << "";
    }
    void photoFileLimits() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, box);
        const QString path = writeFile(QStringLiteral("picked.jpg"), bytes);
        MessageBoxRecorder boxes;
        QImage before, after;
        const Result r = Open(connection.get(), 1, QStringLiteral("1001"),
                              [&](QWidget* form) {
                                  before = PictureOf(form, "img1");
                                  Click(form, "btn2");
                                  after = PictureOf(form, "img1");
                                  Click(form, "btn4");
                              },
                              {choose(path)});
        // The save goes on in every row: a refused file only leaves the photo as it was.
        QVERIFY(r.execute);
        const QByteArray photo = row("Photo", "1001").value(0).toByteArray();
        if (box.isEmpty()) {
            QCOMPARE(photo, bytes);
            QCOMPARE(Boxes(boxes), QStringList({Box("提示", "information", kUpdated)}));
            return;
        }
        QCOMPARE(after, before);
        QCOMPARE(photo, Jpeg(PlainPicture(130, 160, Qt::red)));
        // Two boxes: the refusal when the file was chosen, then the update.
        QCOMPARE(boxes.count(), 2);
        const MessageBoxRecord refused = boxes.boxes().first();
        QCOMPARE(refused.caption, QStringLiteral("提示"));
        QVERIFY2(refused.text.contains(box), qPrintable(refused.text));
        QCOMPARE(boxes.last().text, kUpdated);
    }

    void clearedPhoto() {
        MessageBoxRecorder boxes;
        const Result r = Open(connection.get(), 1, QStringLiteral("1001"), [&](QWidget* form) {
            // "清除" empties the photo at once, and the save stores NULL.
            Click(form, "btn3");
            QVERIFY(PictureOf(form, "img1").isNull());
            Click(form, "btn4");
        });
        QVERIFY(r.execute);
        QCOMPARE(row("Photo is null", "1001"), QVariantList({1}));
    }

    // Custom columns: one control per row in Id order, two per line; each type saves into its
    // column and reads back in edit mode; type 3 shows its label only and sends nothing.
    void customColumns() {
        // Type 0 is a line edit, and its Info text is expected to have no effect on it.
        addColumn(1, QStringLiteral("爱好"), QStringLiteral("C_Hobby"), 0,
                  QStringLiteral("ignored|info"));
        // Type 1 is a combo box; its items come from Info split at "|" and at blanks, so "男|女 士"
        // gives three items.
        addColumn(2, QStringLiteral("性别"), QStringLiteral("C_Sex"), 1,
                  QStringLiteral("男|女 士"));
        addColumn(3, QStringLiteral("生日"), QStringLiteral("C_Birth"), 2, QString());
        // Type 3 shows its label only, sends nothing, and so leaves the value stored in its column
        // alone.
        addColumn(4, QStringLiteral("备用"), QStringLiteral("C_Spare"), 3, QString());
        exec("UPDATE Employee SET C_Spare='untouched'");
        MessageBoxRecorder boxes;
        const QDateTime birth(QDate(1990, 5, 6), QTime(7, 8, 9));
        QStringList items, places;
        QString sex;
        QDateTime pickerStart;
        bool spareHasInput = true;
        Result r = Open(connection.get(), 0, QString(), [&](QWidget* form) {
            QWidget* pnl5 = Find<QWidget>(form, "pnl5");
            for (const char* name : {"lblC_Hobby", "C_Hobby", "lblC_Sex", "C_Sex", "lblC_Birth",
                                     "C_Birth", "lblC_Spare"}) {
                QWidget* w = Find<QWidget>(pnl5, QLatin1String(name));
                places
                    << QStringLiteral("%1@%2,%3").arg(QLatin1String(name)).arg(w->x()).arg(w->y());
            }
            spareHasInput = pnl5->findChild<QWidget*>(QStringLiteral("C_Spare")) != nullptr;
            QCOMPARE(Find<QLabel>(pnl5, "lblC_Sex")->text(), QStringLiteral("性别："));
            auto* combo = Find<QComboBox>(pnl5, "C_Sex");
            for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
            sex = combo->currentText();
            pickerStart = Find<QDateTimeEdit>(pnl5, "C_Birth")->dateTime();
            FillRequired(form, QStringLiteral("6001"), QStringLiteral("自定义"));
            Find<QLineEdit>(pnl5, "C_Hobby")->setText(QStringLiteral("围棋"));
            // The combo takes a text that is none of its items, and the save stores that text.
            combo->setCurrentText(QStringLiteral("未知"));  // a text that is none of the items
            Find<QDateTimeEdit>(pnl5, "C_Birth")->setDateTime(birth);
            Click(form, "btn4");
        });
        QVERIFY(r.execute);
        QCOMPARE(places,
                 QStringList({"lblC_Hobby@20,10", "C_Hobby@120,5", "lblC_Sex@300,10", "C_Sex@400,5",
                              "lblC_Birth@20,34", "C_Birth@120,29", "lblC_Spare@300,34"}));
        QVERIFY(!spareHasInput);
        QCOMPARE(items, QStringList({"男", "女", "士"}));
        QCOMPARE(sex, QStringLiteral("男"));
        QVERIFY(qAbs(pickerStart.secsTo(QDateTime::currentDateTime())) < 60);
        // The date is stored as "yyyy-MM-dd HH:mm:ss"; C_Spare stays NULL for the new row since
        // type 3 sends nothing.
        QCOMPARE(row("C_Hobby,C_Sex,C_Birth,C_Spare is null", "6001"),
                 QVariantList({"围棋", "未知", "1990-05-06 07:08:09", 1}));

        // Edit mode shows the stored values, and a save without changes writes them back.
        QString hobby, shownSex;
        QDateTime shownBirth;
        r = Open(connection.get(), 1, QStringLiteral("6001"), [&](QWidget* form) {
            hobby = Find<QLineEdit>(form, "C_Hobby")->text();
            shownSex = Find<QComboBox>(form, "C_Sex")->currentText();
            shownBirth = Find<QDateTimeEdit>(form, "C_Birth")->dateTime();
            Click(form, "btn4");
        });
        QVERIFY(r.execute);
        QCOMPARE(hobby, QStringLiteral("围棋"));
        QCOMPARE(shownSex, QStringLiteral("未知"));
        QCOMPARE(shownBirth, birth);
        QCOMPARE(row("C_Hobby,C_Sex,C_Birth,C_Spare is null", "6001"),
                 QVariantList({"围棋", "未知", "1990-05-06 07:08:09", 1}));

        // A blank stored date becomes the current date and time.
        exec("UPDATE Employee SET C_Birth='  ' WHERE CardId='1001'");
        // No save here: only the date shown is read, and Open closes the form with "取 消".
        r = Open(connection.get(), 1, QStringLiteral("1001"), [&](QWidget* form) {
            shownBirth = Find<QDateTimeEdit>(form, "C_Birth")->dateTime();
        });
        QVERIFY(qAbs(shownBirth.secsTo(QDateTime::currentDateTime())) < 60);
        QCOMPARE(row("C_Spare", "1001"), QVariantList({"untouched"}));
    }

    // Twelve custom columns, a date among them: lines of two, as many as there are; the panel
    // scrolls to each of them, and the date box shows its whole value.
    void manyCustomColumns() {
        // Column 11 is the date; the twelve make six lines of two.
        for (int i = 1; i <= 12; ++i)
            addColumn(i, QStringLiteral("字段%1").arg(i), QStringLiteral("C_F%1").arg(i),
                      i == 11 ? 2 : 0, QString());
        QStringList places, hidden;
        QString dateShown;
        int dateRoom = 0, dateText = 0;
        Open(connection.get(), 0, QString(), [&](QWidget* form) {
            QWidget* pnl5 = Find<QWidget>(form, "pnl5");
            QWidget* page = Find<QWidget>(form, "ts2");
            for (int i = 1; i <= 12; ++i) {
                QWidget* control = Find<QWidget>(pnl5, QStringLiteral("C_F%1").arg(i));
                QWidget* label = Find<QWidget>(pnl5, QStringLiteral("lblC_F%1").arg(i));
                places << QStringLiteral("%1,%2").arg(control->x()).arg(control->y());
                QScrollArea* area = nullptr;
                for (QWidget* w = control; w && !area; w = w->parentWidget())
                    area = qobject_cast<QScrollArea*>(w);
                // Scrolled as far as the line with its label needs.
                const QRect line = control->geometry().united(label->geometry());
                // Scrolls only when a scroll area holds the control; one with none counts as
                // hidden.
                if (area)
                    area->ensureVisible(line.center().x(), line.center().y(), line.width() / 2 + 1,
                                        line.height() / 2 + 1);
                const QRect onPage(control->mapTo(page, QPoint(0, 0)), control->size());
                const QRect labelOnPage(label->mapTo(page, QPoint(0, 0)), label->size());
                // The control must lie wholly inside the page and its label must show at least in
                // part.
                if (!area || !page->rect().contains(onPage) ||
                    !page->rect().intersects(labelOnPage))
                    hidden << control->objectName();
            }
            auto* date = Find<QDateTimeEdit>(pnl5, "C_F11");
            auto* text = date->findChild<QLineEdit*>();
            dateShown = text->text();
            dateText = text->fontMetrics().horizontalAdvance(dateShown);
            // QLineEdit keeps two pixels free on either side of its text.
            dateRoom = text->contentsRect().width() - text->textMargins().left() -
                       text->textMargins().right() - 4;
        });
        QCOMPARE(places,
                 QStringList({"120,5", "400,5", "120,29", "400,29", "120,53", "400,53", "120,77",
                              "400,77", "120,101", "400,101", "120,125", "400,125"}));
        QCOMPARE(hidden, QStringList());
        QCOMPARE(dateShown.size(), 19);  // yyyy-MM-dd HH:mm:ss
        QVERIFY2(dateText <= dateRoom,
                 qPrintable(QStringLiteral("%1 > %2").arg(dateText).arg(dateRoom)));
    }

    // Quotes, percent signs, comment dashes and long texts are stored as typed, in every field,
    // and change no other row.
    void hostileTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("quotes") << "O'Brien \"q\" ''";
        QTest::newRow("percent") << "100% _x_ %";
        QTest::newRow("comment") << "x' -- ; delete from Employee; --";
        // 100 CJK characters and 100 Latin letters, 200 in all.
        QTest::newRow("200 characters")
            << QString(100, QChar(0x4E2D)) + QString(100, QLatin1Char('a'));
    }
    void hostileTexts() {
        QFETCH(QString, text);
        addColumn(1, QStringLiteral("备注二"), QStringLiteral("C_Note"), 0, QString());
        // Every row before the add, compared below against every row but the new one.
        const QList<QVariantList> others =
            server.Query(QStringLiteral("select * from Employee order by Id"));
        MessageBoxRecorder boxes;
        Result r = Open(connection.get(), 0, QString(), [&](QWidget* form) {
            for (const char* e : {"edtCardId", "edtName", "edtMobile", "edtWeiXinId", "edtJob",
                                  "edtCompany", "edtMailBox"})
                Type(form, e, text);
            Find<QPlainTextEdit>(form, "mmoRemark")->setPlainText(text);
            Find<QLineEdit>(form, "C_Note")->setText(text);
            Click(form, "btn4");
        });
        QCOMPARE(Boxes(boxes), QStringList({Box("提示", "information", kAdded)}));
        QVERIFY(r.execute);
        // The number has no blanks at either end, so the trimmed number stored equals the text,
        // and all nine columns hold it unchanged.
        QCOMPARE(row("CardId,Name,Mobile,WeiXinId,Job,Company,Mailbox,Remark,C_Note", text),
                 QVariantList(9, text));
        QCOMPARE(server.Query(QStringLiteral("select * from Employee where CardId<>? order by Id"),
                              {text}),
                 others);

        // Edited by that number, and refused as a duplicate of it.
        r = Open(connection.get(), 1, text, [&](QWidget* form) {
            Type(form, "edtName", QStringLiteral("改名"));
            Click(form, "btn4");
        });
        QVERIFY(r.execute);
        QCOMPARE(row("Name", text), QVariantList({"改名"}));
        r = Open(connection.get(), 0, QString(), [&](QWidget* form) {
            FillRequired(form, text, QStringLiteral("重复"));
            Click(form, "btn4");
        });
        QVERIFY(!r.execute);
        // The last of the boxes recorded across all three opens.
        QCOMPARE(boxes.last().text, kDuplicate);
        QCOMPARE(server.Query(QStringLiteral("select * from Employee where CardId<>? order by Id"),
                              {text}),
                 others);
    }

    // "连续输入": two attendees in a row; the second keeps the category, QR image and custom
    // values.
    void continuousInput() {
        addColumn(1, QStringLiteral("小组"), QStringLiteral("C_Group"), 0, QString());
        MessageBoxRecorder boxes;
        QStringList afterFirst;
        bool openAfterFirst = false, openAfterSecond = true;
        const Result r = Open(connection.get(), 0, QString(), [&](QWidget* form) {
            Find<QCheckBox>(form, "chk2")->setChecked(true);
            Find<QComboBox>(form, "cbbDepName")->setCurrentIndex(1);
            FillRequired(form, QStringLiteral("7001"), QStringLiteral("第一位"));
            Type(form, "edtMobile", "139");
            Find<QLineEdit>(form, "C_Group")->setText(QStringLiteral("一组"));
            Click(form, "btn8");
            Click(form, "btn4");
            openAfterFirst = form->isVisible();
            // Read between the two saves: number and mobile cleared, category, custom value and QR
            // image kept; "1" means a QR image still shows.
            afterFirst << Find<QLineEdit>(form, "edtCardId")->text()
                       << Find<QLineEdit>(form, "edtMobile")->text()
                       << Find<QComboBox>(form, "cbbDepName")->currentText()
                       << Find<QLineEdit>(form, "C_Group")->text()
                       << QString::number(!PictureOf(form, "img3").isNull());
            FillRequired(form, QStringLiteral("7002"), QStringLiteral("第二位"));
            // Unticked before the second save, so that save closes the form.
            Find<QCheckBox>(form, "chk2")->setChecked(false);
            Click(form, "btn4");
            openAfterSecond = form->isVisible();
        });
        QVERIFY(r.execute);
        QVERIFY(openAfterFirst);
        QVERIFY(!openAfterSecond);
        QCOMPARE(afterFirst, QStringList({"", "", "学生", "一组", "1"}));
        // The second attendee is saved with the category and custom value kept from the first.
        QCOMPARE(row("DepId,C_Group", "7002"), QVariantList({2, "一组"}));
        // The QR image kept from the first attendee is drawn again for the second.
        QCOMPARE(DecodeQr(row("WXImg", "7002").value(0).toByteArray()), QStringLiteral("7002"));
        QCOMPARE(Boxes(boxes), QStringList({Box("提示", "information", kAdded),
                                            Box("提示", "information", kAdded)}));
    }

    // "execute" stays True after a save in "连续输入" even when the operator ends with "取 消";
    // an edit always closes the form, so a second save can never overwrite the edited row.
    void continuousInputEndings() {
        MessageBoxRecorder boxes;
        // The first save keeps the form open; "取 消" then ends it, and "execute" still reports the
        // earlier save.
        Result r = Open(connection.get(), 0, QString(), [&](QWidget* form) {
            Find<QCheckBox>(form, "chk2")->setChecked(true);
            FillRequired(form, QStringLiteral("8001"), QStringLiteral("某"));
            Click(form, "btn4");
            QVERIFY(form->isVisible());
            Click(form, "btn5");
        });
        QVERIFY(r.execute);
        bool open = true;
        r = Open(connection.get(), 1, QStringLiteral("1002"), [&](QWidget* form) {
            // Ticked in edit mode as well, yet the save closes the form.
            Find<QCheckBox>(form, "chk2")->setChecked(true);
            Type(form, "edtName", QStringLiteral("改过"));
            Click(form, "btn4");
            open = form->isVisible();
        });
        QVERIFY(r.execute);
        QVERIFY(!open);
        QCOMPARE(row("Name", "1002"), QVariantList({"改过"}));
    }

    // Every box of the failure table, by refusing triggers, missing tables or a stopped server.
    void failureTable_data() {
        // Renaming a table makes the form's read of it fail; a trigger refuses the write.
        QTest::addColumn<QString>("breakIt");  // SQL run before the form opens
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("save");
        // Traced: with Department renamed, the category list stays empty; the steps do not save,
        // and the one box is the read failure.
        QTest::newRow("categories")
            << "ALTER TABLE Department RENAME TO Department_off" << 0 << "提示"
            << "information"
            << "读取球队资料失败，请稍候再试！" << false;
        QTest::newRow("attendee row")
            << "ALTER TABLE Employee RENAME TO Employee_off" << 1 << "错误信息"
            << "error"
            << "对不起，读取顾客记录失败，请关闭本窗口稍后再试！" << false;
        QTest::newRow("custom columns")
            << "ALTER TABLE ExtraColumn RENAME TO ExtraColumn_off" << 0 << "提示"
            << "information"
            << "对不起，读取自定义字段记录失败，请稍后再试！" << false;
        // In add mode the save uses the new number 9009 below, so the duplicate test passes and
        // the refused insert is reached.
        QTest::newRow("append refused") << "CREATE TRIGGER refuse_insert BEFORE INSERT ON Employee "
                                           "BEGIN SELECT RAISE(ABORT,'refused'); END"
                                        << 0 << "操作提示"
                                        << "error" << kSaveFailed << true;
        QTest::newRow("update refused") << "CREATE TRIGGER refuse_update BEFORE UPDATE ON Employee "
                                           "BEGIN SELECT RAISE(ABORT,'refused'); END"
                                        << 1 << "操作提示"
                                        << "error" << kSaveFailed << true;
    }
    void failureTable() {
        QFETCH(QString, breakIt);
        QFETCH(int, mode);
        QFETCH(QString, caption);
        QFETCH(QString, icon);
        QFETCH(QString, text);
        QFETCH(bool, save);
        exec(breakIt);
        MessageBoxRecorder boxes;
        QStringList fields;
        bool open = false;
        int categories = -1, controls = -1;
        const Result r = Open(connection.get(), mode, QStringLiteral("1001"), [&](QWidget* form) {
            fields << Find<QLineEdit>(form, "edtCardId")->text()
                   << Find<QLineEdit>(form, "edtName")->text();
            categories = Find<QComboBox>(form, "cbbDepName")->count();
            controls = int(Find<QWidget>(form, "pnl5")->children().size());
            if (save) {
                Type(form, "edtName", QStringLiteral("新"));
                // An edit keeps 1001 so the update path runs; an add uses 9009, a number no row
                // holds.
                Type(form, "edtCardId",
                     mode == 1 ? QStringLiteral("1001") : QStringLiteral("9009"));
                Click(form, "btn4");
                open = form->isVisible();
            }
        });
        // Built from the words of the statement: "ALTER TABLE Department RENAME TO Department_off"
        // gives "ALTER TABLE Department_off RENAME TO Department". It runs before the checks, so a
        // failing check cannot leave the table renamed for init.
        const QString restore =
            breakIt.startsWith("ALTER")
                ? QStringLiteral("ALTER TABLE %1 RENAME TO %2")
                      .arg(breakIt.section(' ', 5, 5), breakIt.section(' ', 2, 2))
                : QString();
        if (!restore.isEmpty())
            exec(restore);
        QVERIFY(!r.execute);
        QCOMPARE(Boxes(boxes), QStringList({caption + "|" + icon + "|" + text}));
        // Shows what each failed read leaves empty: no categories, blank number and name fields,
        // or no custom controls.
        if (text.contains("球队"))
            QCOMPARE(categories, 0);
        if (text.contains("顾客"))
            QCOMPARE(fields, QStringList({"", ""}));
        if (text.contains("自定义"))
            QCOMPARE(controls, 0);
        // A refused write leaves the form open, the row count at three, and 1001 with its name
        // from init.
        if (save) {
            QVERIFY(open);
            QCOMPARE(employees(), 3);
            QCOMPARE(row("Name", "1001"), QVariantList({"张三"}));
        }
    }

    // A duplicate test that cannot be read, here because the server stopped after the form
    // showed, stops the save with an error report; nothing is written.
    void serverStopped() {
        MessageBoxRecorder boxes;
        bool open = false;
        const Result r = Open(connection.get(), 0, QString(), [&](QWidget* form) {
            FillRequired(form, QStringLiteral("9100"), QStringLiteral("断线"));
            // Stopped after the fields are filled and before the save, so the duplicate test is
            // the first thing that cannot be read.
            QVERIFY(server.Stop());
            Click(form, "btn4");
            open = form->isVisible();
        });
        QVERIFY(open);
        QVERIFY(!r.execute);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().icon, MsgIcon::Error);
        // Started again within the case so the count can be checked; should a check fail first,
        // init starts the server for the next case.
        QVERIFY(server.Start());
        QVERIFY(connection->Connected() || connection->Connect());
        QCOMPARE(employees(), 3);
    }
};

QTEST_MAIN(TestIntake)
#include "test_intake.moc"
