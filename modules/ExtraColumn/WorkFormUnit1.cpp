/*
 * Edits the custom fields of the attendee table, each field being an ExtraColumn row plus an
 * Employee column of the same name. FormShow loads the rows into Fields and the grid, whose row i
 * shows Fields item i. btn2Click and btn3Click set the entry boxes for a new field or for the
 * selected one, and btn1Click saves them through addField or changeField, with IsEdit choosing
 * which. btn4Click drops the column and deletes its row, and each save or deletion also writes a
 * SysLog row through InsertSysLog.
 */
#include "WorkFormUnit1.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "CustomColumn.h"
#include "EntityListView.h"
#include "HeapText.h"
#include "MessageBox.h"
#include "ModuleAccessor.h"
#include "QBException.h"
#include "TDBAccessor.h"
#include "TQBParcel.h"
#include "TextFit.h"
#include "UGlobalVar.h"

namespace ExtraColumn {
namespace {

const QString kCaption = QStringLiteral("提示");
const QString kUpdateFailed =
    QStringLiteral("对不起，保存数据库时发生异常，未能正确写入，请稍候再试！");
const QString kArea = QStringLiteral("自定义字段");

// The grid text of a field type; empty for a type that is none of the three.
QString typeText(int type) {
    // The values are cbb1's item indexes; btn3Click maps these grid texts back to those indexes.
    switch (type) {
        case 0:
            return QStringLiteral("文本");
        case 1:
            return QStringLiteral("选择项");
        case 2:
            return QStringLiteral("日期");
        default:
            return {};
    }
}

QLabel* label(QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

QLineEdit* edit(QWidget* parent, const char* name, int width) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    QFont f = e->font();
    f.setPixelSize(14);
    e->setFont(f);
    e->setMinimumWidth(width);
    return e;
}

QToolButton* flatButton(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setMinimumHeight(25);
    return b;
}

// An entry box that takes the window colour when enabled and the button-face colour when not.
void setBoxEnabled(QWidget* box, bool enabled) {
    box->setEnabled(enabled);
    QPalette p = box->palette();
    const QColor colour = enabled ? box->style()->standardPalette().color(QPalette::Base)
                                  : box->style()->standardPalette().color(QPalette::Button);
    // The Base colour is set in every colour group, so the box shows the chosen colour whether or
    // not the window is active.
    p.setColor(QPalette::Active, QPalette::Base, colour);
    p.setColor(QPalette::Inactive, QPalette::Base, colour);
    p.setColor(QPalette::Disabled, QPalette::Base, colour);
    box->setPalette(p);
}

}  // namespace

TWorkForm::TWorkForm() {
    setObjectName(QStringLiteral("WorkForm"));
    setWindowTitle(QStringLiteral("添加自定义字段"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(747, 541);
    QFont f = HeapFont(QStringLiteral("宋体"));
    f.setPixelSize(12);
    setFont(f);
    setAutoFillBackground(true);

    mlskngrpbx1 = new QGroupBox(QStringLiteral("新增会员表自定义字段"), this);
    mlskngrpbx1->setObjectName(QStringLiteral("mlskngrpbx1"));
    lbl9 = label(mlskngrpbx1, "lbl9", QStringLiteral("属性名称："));
    edt1 = edit(mlskngrpbx1, "edt1", 200);
    lbl10 = label(mlskngrpbx1, "lbl10", QStringLiteral("字段名称："));
    edt2 = edit(mlskngrpbx1, "edt2", 200);
    lbl13 =
        label(mlskngrpbx1, "lbl13", QStringLiteral("字段的英文名称，确定之后不可修改，如C_dizhi"));
    lbl11 = label(mlskngrpbx1, "lbl11", QStringLiteral("字段类型："));
    cbb1 = new QComboBox(mlskngrpbx1);
    cbb1->setObjectName(QStringLiteral("cbb1"));
    // The box is editable, so its text can be one that no item has; typeIndex then yields -1.
    cbb1->setEditable(true);
    cbb1->setInsertPolicy(QComboBox::NoInsert);
    cbb1->addItems({QStringLiteral("文本"), QStringLiteral("选择"), QStringLiteral("日期")});
    QFont boxFont = cbb1->font();
    boxFont.setPixelSize(14);
    cbb1->setFont(boxFont);
    cbb1->setMinimumWidth(200);
    lbl14 = label(mlskngrpbx1, "lbl14", QStringLiteral("按需选择对应类型"));
    lbl12 = label(mlskngrpbx1, "lbl12", QStringLiteral("字段内容："));
    edt4 = edit(mlskngrpbx1, "edt4", 360);
    lbl15 = label(mlskngrpbx1, "lbl15", QStringLiteral("选择项之间用竖线“|”分隔，如：男|女"));
    btn1 = flatButton(mlskngrpbx1, "btn1", QStringLiteral("保  存"));
    btn1->setMinimumWidth(90);

    auto* entries = new QGridLayout(mlskngrpbx1);
    entries->setContentsMargins(16, 16, 16, 12);
    entries->setHorizontalSpacing(8);
    entries->setVerticalSpacing(12);
    entries->addWidget(lbl9, 0, 0);
    entries->addWidget(edt1, 0, 1);
    entries->addWidget(lbl10, 1, 0);
    entries->addWidget(edt2, 1, 1);
    entries->addWidget(lbl13, 1, 2);
    entries->addWidget(lbl11, 2, 0);
    entries->addWidget(cbb1, 2, 1);
    entries->addWidget(lbl14, 2, 2);
    entries->addWidget(lbl12, 3, 0);
    entries->addWidget(edt4, 3, 1, 1, 2);
    entries->addWidget(lbl15, 4, 1, 1, 2);
    entries->addWidget(btn1, 5, 1, Qt::AlignLeft);
    entries->setColumnStretch(3, 1);

    btn2 = flatButton(this, "btn2", QStringLiteral("新增自定义字段"));
    lbl1 = label(this, "lbl1", QStringLiteral("|"));
    lbl1->setFixedHeight(21);
    btn3 = flatButton(this, "btn3", QStringLiteral("修改自定义字段"));
    lbl2 = label(this, "lbl2", QStringLiteral("|"));
    lbl2->setFixedHeight(21);
    btn4 = flatButton(this, "btn4", QStringLiteral("删除自定义字段"));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    for (QWidget* w : std::initializer_list<QWidget*>{btn2, lbl1, btn3, lbl2, btn4})
        buttons->addWidget(w);
    buttons->addStretch(1);

    ListGrid = NewReportView(this, QStringLiteral("ListGrid"),
                             {{QStringLiteral("会员属性名称"), 142},
                              {QStringLiteral("字段名称"), 172},
                              {QStringLiteral("字段类型"), 93},
                              {QStringLiteral("字段内容"), 283}});
    ListGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // The grid always keeps at least one row, which is blank when there are no fields; the buttons
    // test the field-name cell for emptiness rather than the row count.
    ListGrid->setRowCount(1);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(10, 8, 10, 10);
    main->setSpacing(6);
    main->addWidget(mlskngrpbx1);
    main->addLayout(buttons);
    main->addWidget(ListGrid, 1);

    dba = NewModuleAccessor(this);

    connect(btn1, &QToolButton::clicked, this, &TWorkForm::btn1Click);
    connect(btn2, &QToolButton::clicked, this, &TWorkForm::btn2Click);
    connect(btn3, &QToolButton::clicked, this, &TWorkForm::btn3Click);
    connect(btn4, &QToolButton::clicked, this, &TWorkForm::btn4Click);
    connect(cbb1, &QComboBox::currentTextChanged, this, &TWorkForm::cbb1Change);
}

TWorkForm::~TWorkForm() = default;

void TWorkForm::info(const QString& text) {
    MessageBox::show(this, text, kCaption, MsgIcon::Information);
}

int TWorkForm::typeIndex() const {
    // Returns the index of the item whose text equals the box text exactly, or -1 when typed text
    // matches none.
    return cbb1->findText(cbb1->currentText(), Qt::MatchExactly);
}

void TWorkForm::FormShow() {
    AimModuleAccessor(dba, Connection, GlobalString(&TGlobalVar::DataId));
    // Ordered by ID; Fields stays null when the read fails.
    Fields = TExtraColumnList::Load(dba, QString(), QStringLiteral("ID"));
    showFields();
    // Leaves the entry boxes ready for a new field.
    btn2Click();
    if (Fields)
        return;
    // Without the list the duplicate test, the additions and the deletions have nothing to go
    // by: the form shows the failure and offers no change.
    info(QStringLiteral("读取自定义字段失败，请稍候再试！"));
    for (QWidget* w : std::initializer_list<QWidget*>{mlskngrpbx1, btn2, btn3, btn4})
        w->setEnabled(false);
}

void TWorkForm::fillRow(int row, const TExtraColumn& field) {
    SetRowTexts(ListGrid, row,
                {field.FieldName, field.Field, typeText(field.FieldType), field.Info});
}

void TWorkForm::showFields() {
    ListGrid->clearContents();
    const int count = Fields ? Fields->Count() : 0;
    ListGrid->setRowCount(qMax(1, count));
    // Row 0 is blanked before filling, so with no fields the one remaining row shows nothing.
    SetRowTexts(ListGrid, 0, {});
    for (int i = 0; i < count; ++i) fillRow(i, *Fields->Get(i));
}

void TWorkForm::btn2Click() {
    edt1->clear();
    // The column name starts with the "C_" prefix, and the box is enabled because only a new field
    // may name its column.
    edt2->setText(QStringLiteral("C_"));
    setBoxEnabled(edt2, true);
    cbb1->setCurrentIndex(0);
    edt4->clear();
    // The contents box stays disabled until type 1 is chosen; cbb1Change enables it.
    setBoxEnabled(edt4, false);
    edt1->setFocus();
    // IsEdit 0 makes btn1Click add a new field.
    IsEdit = 0;
}

void TWorkForm::cbb1Change() {
    // Only the choice-list type (index 1) takes contents; a typed type that matches no item gives
    // -1 and disables the box.
    setBoxEnabled(edt4, typeIndex() == 1);
}

void TWorkForm::btn3Click() {
    const int row = ListGrid->currentRow();
    // An empty field-name cell is the blank row kept when there are no fields.
    if (row < 0 || CellText(ListGrid, row, 1).isEmpty()) {
        info(QStringLiteral("请先选择一个自定义字段，再点击修改！"));
        return;
    }
    IsEdit = 1;
    // EditField holds the column being changed; btn1Click and changeField use it, not edt2's text,
    // to find the row.
    EditField = CellText(ListGrid, row, 1);
    edt1->setText(CellText(ListGrid, row, 0));
    edt2->setText(EditField);
    // A column name is fixed once created, so its box is disabled.
    setBoxEnabled(edt2, false);
    const QString type = CellText(ListGrid, row, 2);
    if (type == QStringLiteral("文本") || type == QStringLiteral("日期")) {
        cbb1->setCurrentIndex(type == QStringLiteral("文本") ? 0 : 2);
        setBoxEnabled(edt4, false);
    } else if (type == QStringLiteral("选择项")) {
        cbb1->setCurrentIndex(1);
        setBoxEnabled(edt4, true);
    } else {
        // For an unknown type text the combo keeps its current item, and only the contents box is
        // disabled.
        setBoxEnabled(edt4, false);
    }
    edt4->setText(CellText(ListGrid, row, 3));
}

void TWorkForm::btn1Click() {
    // Both names are trimmed before the empty test, so text of blanks only counts as empty.
    const QString label = TrimText(edt1->text());
    const QString column = TrimText(edt2->text());
    if (label.isEmpty() || column.isEmpty()) {
        info(QStringLiteral("属性名称和字段名称不能为空，请重新输入！"));
        return;
    }
    // The length test comes first and applies to modifications too.
    if (!textsFit(label, TrimText(edt4->text())))
        return;
    // A modification keeps the column as EditField with a length of 150 and skips nameFree,
    // because the column name does not change.
    if (IsEdit == 1) {
        TExtraColumn field;
        field.SetFieldName(label);
        field.SetField(EditField);
        field.SetFieldType(typeIndex());
        field.SetInfo(TrimText(edt4->text()));
        field.SetLength(150);
        changeField(field);
        return;
    }
    // Adding needs Fields for the duplicate test and for the append.
    if (!Fields)
        return;
    if (!nameFree(column))
        return;
    if (!addField(label, column))
        return;
    // Log type 1 marks an addition.
    saved(QStringLiteral("新增自定义字段成功，表：Employee 字段名称："), 1);
}

bool TWorkForm::textsFit(const QString& label, const QString& choices) {
    // A text longer than its column would be stored cut, a choice list even mid-choice.
    const struct {
        const char* column;
        const QString& text;
        const char* what;
    } texts[] = {{"FieldName", label, "属性名称"}, {"Info", choices, "字段内容"}};
    for (const auto& t : texts) {
        // StoredText gives the text as the column would store it; any difference means the text
        // would be cut, and the message names the column's size in bytes.
        if (TExtraColumn::StoredText(t.column, t.text) == t.text)
            continue;
        const int bytes = TExtraColumn::Table().Column(QLatin1String(t.column))->Size;
        info(TooLongText(QString::fromUtf8(t.what), bytes));
        return false;
    }
    return true;
}

bool TWorkForm::nameFree(const QString& column) {
    // The checks run in a fixed order: the identifier rule, an exact duplicate among Fields, the
    // faults from NewColumnNameFault, and last a duplicate that differs only in letter case, so
    // each case gets its own message.
    const ColumnNameFault fault = NewColumnNameFault(column);
    if (fault == ColumnNameFault::NotIdentifier) {
        info(
            QStringLiteral("字段名称只能由英文字母、数字和下划线组成，不能以数字开头，最多20个字符"
                           "，请重新输入！"));
        return false;
    }
    for (const TExtraColumn* existing : Fields->Items()) {
        if (existing->Field == column) {
            info(QStringLiteral("字段名称已经存在，不能重复，请重新输入！"));
            return false;
        }
    }
    // Saving again cannot help with these: the box says what is wrong with the name.
    const QString employeeColumn = QStringLiteral(
        "学员表已有名为“%1”的字段（字段名称不区分大小写），不能重复，请换一个字段名称！");
    switch (fault) {
        case ColumnNameFault::Reserved:
            info(QStringLiteral("“%1”是数据库的保留字，不能用作字段名称，请换一个字段名称！")
                     .arg(column));
            return false;
        case ColumnNameFault::EmployeeColumn:
            info(employeeColumn.arg(column));
            return false;
        case ColumnNameFault::JoinedColumn:
            info(QStringLiteral("“%1”是类别、会议或参会人员表的字段名称，学员列表和签到列表会把两者"
                                "混淆，请换一个字段名称！")
                     .arg(column));
            return false;
        // NotIdentifier has already returned above; it is listed so that the switch covers every
        // value.
        case ColumnNameFault::NotIdentifier:
        case ColumnNameFault::None:
            break;
    }
    // A custom field's column that differs only in letter case is the same column.
    for (const TExtraColumn* existing : Fields->Items()) {
        if (existing->Field.compare(column, Qt::CaseInsensitive) == 0) {
            // The message names the existing field's spelling: typing "c_dizhi" when "C_dizhi"
            // exists names "C_dizhi".
            info(employeeColumn.arg(existing->Field));
            return false;
        }
    }
    return true;
}

void TWorkForm::changeField(const TExtraColumn& field) {
    // The loop does not stop at a match, so index is the last item whose column equals EditField,
    // or -1 when Fields is null or holds no such item.
    int index = -1;
    if (Fields)
        for (int i = 0; i < Fields->Count(); ++i)
            if (Fields->Get(i)->Field == EditField)
                index = i;
    bool ok = false;
    int changed = 0;
    if (index >= 0) {
        try {
            // changed receives the number of rows the update touched; an exception from the
            // accessor counts as a failed update.
            ok = field.Update(dba, FieldCondition(EditField), &changed);
        } catch (const EQBException&) {
            ok = false;
        }
    }
    // No row changed: the field was deleted here or from another desk meanwhile.
    const bool gone = index < 0 || (ok && changed == 0);
    if (gone) {
        info(QStringLiteral("该自定义字段已被删除，修改没有保存！"));
        return;
    }
    // A failed update of a field that is still listed is reported as a write failure, not as a
    // deleted field.
    if (!ok) {
        info(kUpdateFailed);
        return;
    }
    // The list item and the grid row change only after the database reports success; the column
    // box is then re-enabled for the next entry, and the log gets type 3.
    TExtraColumn* kept = Fields->Get(index);
    kept->SetFieldName(field.FieldName);
    kept->SetFieldType(field.FieldType);
    kept->SetInfo(field.Info);
    fillRow(index, *kept);
    setBoxEnabled(edt2, true);
    saved(QStringLiteral("修改自定义字段成功，表：Employee 字段名称："), 3);
}

// A saved field: the log row with the boxes' texts as typed, the box, and a new entry.
void TWorkForm::saved(const QString& detail, int type) {
    // The boxes' texts go in untrimmed, and they are read before btn2Click resets them.
    InsertSysLog(kArea, detail + edt1->text() + QStringLiteral("字段：") + edt2->text(), type);
    info(QStringLiteral("自定义字段保存成功！"));
    btn2Click();
}

// The row and the column in one transaction: either both stay or neither does.
bool TWorkForm::addField(const QString& label, const QString& column) {
    auto field = std::make_unique<TExtraColumn>();
    field->SetFieldName(label);
    field->SetField(column);
    field->SetFieldType(typeIndex());
    field->SetInfo(TrimText(edt4->text()));
    field->SetLength(150);
    // The steps run in order: insert, ALTER, commit. && stops at the first failure, and any
    // failure or exception rolls back. AddColumnStatement cannot be empty here, because nameFree
    // has already applied the rule.
    bool ok = dba->BeginTrans();
    if (ok) {
        try {
            ok = field->Insert(dba) && dba->ExecuteCommand(AddColumnStatement(column)) &&
                 dba->CommitTrans();
        } catch (const EQBException&) {
            ok = false;
        }
        if (!ok)
            dba->RollbackTrans();
    }
    if (!ok) {
        info(QStringLiteral("对不起，写入数据库时发生异常，未能正确写入，请稍候再试！"));
        return false;
    }
    // The reference taken before the move stays valid, since moving the unique_ptr does not move
    // the field itself.
    const TExtraColumn& added = *field;
    Fields->Add(std::move(field));
    // After the first field the count is 1, so the blank row 0 is reused instead of a new row
    // being added.
    ListGrid->setRowCount(qMax(1, Fields->Count()));
    fillRow(Fields->Count() - 1, added);
    return true;
}

void TWorkForm::btn4Click() {
    const int row = ListGrid->currentRow();
    // A negative row and the blank row both give an empty column and the same message.
    const QString column = row < 0 ? QString() : CellText(ListGrid, row, 1);
    if (column.isEmpty()) {
        info(QStringLiteral("请先选择一个自定义字段，再点击删除！"));
        return;
    }
    if (MessageBox::show(
            this, QStringLiteral("您确定删除该自定义字段吗？该字段保存的数据将一起删除！"),
            QStringLiteral("是否删除？"), MsgIcon::Question, MsgButtons::YesNo) != MsgButton::Yes)
        return;
    const QStringList statements = DeleteFieldStatements(column);
    if (statements.isEmpty()) {
        // Only a row written elsewhere can hold such a name; it never goes into a statement.
        info(QStringLiteral("该字段名称不是合法的字段名，不能删除！"));
        return;
    }
    if (!dba->ExecuteBatchSql(statements)) {
        info(QStringLiteral("删除自定义字段失败，请稍候再试！"));
        return;
    }
    // The label is read before the grid row is removed, for use in the log text.
    const QString label = CellText(ListGrid, row, 0);
    info(QStringLiteral("删除自定义字段成功！"));
    InsertSysLog(kArea,
                 QStringLiteral("删除自定义字段，表：Employee 字段名称：") + label +
                     QStringLiteral("字段：") + column,
                 3);
    // The last remaining row is blanked instead of removed, which keeps the one-row minimum; grid
    // row and list index stay equal because both drop the same position.
    if (ListGrid->rowCount() > 1)
        ListGrid->removeRow(row);
    else
        SetRowTexts(ListGrid, 0, {});
    if (Fields)
        Fields->Delete(row);
}

// Writes one SysLog row with the operator's identity from the globals, using MasterId 0 when
// GlobalVar is null; callers pass type 1 for an addition and 3 for a change or deletion. The
// result tells whether AppendRecord succeeded, and the callers here ignore it.
bool TWorkForm::InsertSysLog(const QString& area, const QString& detail, int type) {
    TQBParcel row;
    row.PutIntegerGoods(QStringLiteral("MasterId"), GlobalVar ? GlobalVar->MasterId : 0);
    row.PutAnsiStringGoods(QStringLiteral("MasterAccount"),
                           GlobalString(&TGlobalVar::MasterAccount));
    row.PutAnsiStringGoods(QStringLiteral("MasterName"), GlobalString(&TGlobalVar::MasterName));
    row.PutAnsiStringGoods(QStringLiteral("ShpNo"), GlobalString(&TGlobalVar::ShpNo));
    row.PutAnsiStringGoods(QStringLiteral("Area"), area);
    row.PutAnsiStringGoods(QStringLiteral("Detail"), detail);
    row.PutIntegerGoods(QStringLiteral("Type"), type);
    return dba->AppendRecord(QStringLiteral("SysLog"), &row);
}

}  // namespace ExtraColumn
