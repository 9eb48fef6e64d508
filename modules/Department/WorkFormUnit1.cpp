#include "WorkFormUnit1.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "EntityListView.h"
#include "HeapText.h"
#include "MessageBox.h"
#include "ModuleAccessor.h"
#include "TClientDataSet.h"
#include "TDBAccessor.h"
#include "TQBParcel.h"
#include "TUserConnection.h"
#include "UEdtDepartment.h"

namespace Department {
namespace {

QPushButton* button(QWidget* bar, const char* name, int x, const QString& text) {
    auto* b = new QPushButton(text, bar);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(x, 14, 75, 25);
    return b;
}

void error(QWidget* parent, const QString& text, const QString& caption) {
    MessageBox::show(parent, text, caption, MsgIcon::Error);
}

QString keyText(const TDepartment& d) {
    return d.HasID ? QString::number(d.ID) : QString();
}

}  // namespace

TWorkForm::TWorkForm() {
    setObjectName(QStringLiteral("WorkForm"));
    setWindowTitle(QStringLiteral("学员类别管理"));
    setFixedSize(569, 427);
    QFont f = HeapFont(QStringLiteral("宋体"));
    f.setPixelSize(12);
    setFont(f);

    pnl1 = new QWidget(this);
    pnl1->setObjectName(QStringLiteral("pnl1"));
    pnl1->setFixedHeight(49);
    btn1 = button(pnl1, "btn1", 18, QStringLiteral("新 增"));
    btn2 = button(pnl1, "btn2", 99, QStringLiteral("修 改"));
    btn3 = button(pnl1, "btn3", 180, QStringLiteral("删 除"));
    lv1 = NewReportView(this, QStringLiteral("lv1"),
                        {{QStringLiteral("类别编号"), 100},
                         {QStringLiteral("类别名称"), 200},
                         {QStringLiteral("拼音简码"), 100},
                         {QStringLiteral("序号"), 80}});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnl1);
    layout->addWidget(lv1);

    Cds = new TClientDataSet;
    dba = NewModuleAccessor(this);

    connect(btn1, &QPushButton::clicked, this, &TWorkForm::btn1Click);
    connect(btn2, &QPushButton::clicked, this, &TWorkForm::btn2Click);
    connect(btn3, &QPushButton::clicked, this, &TWorkForm::btn3Click);
}

TWorkForm::~TWorkForm() {
    delete Cds;
}

void TWorkForm::FormShow() {
    AimModuleAccessor(
        dba, Connection,
        InParcel ? InParcel->GetStringGoods(QStringLiteral("DatabaseId")) : QString());
    ShowDep();
}

void TWorkForm::ShowDep() {
    List = TDepartmentList::Load(dba, QString(), QStringLiteral("Id"));
    lv1->setUpdatesEnabled(false);
    lv1->setRowCount(0);
    if (List)
        for (const TDepartment* d : List->Items())
            AppendRow(lv1, {d->DepId, d->DepName, d->PY, keyText(*d)});
    lv1->setUpdatesEnabled(true);
}

void TWorkForm::btn1Click() {
    // The first dialog starts with "连续添加" clear, as designed; the dialogs it chains start
    // ticked, so that adding goes on until the operator clears it or cancels.
    bool continuing = false;
    for (;;) {
        auto dlg = std::make_unique<Tfrm_EdtDepartment>();
        dlg->List = List.get();
        dlg->IsNew = 1;
        dlg->chk1->setChecked(continuing);
        dlg->exec();
        if (!dlg->Saved)
            return;
        auto d = std::make_unique<TDepartment>();
        d->SetDepId(dlg->DepId);
        d->SetDepName(dlg->DepName);
        d->SetPY(dlg->PY);
        d->SetPassword(dlg->Password);  // empty: a new category has no password
        continuing = dlg->chk1->isChecked();
        if (!d->Insert(dba)) {
            dlg.reset();
            d.reset();
            error(this,
                  QStringLiteral(
                      "对不起，将科室记录写入数据库时发生异常，未能正确写入，请稍后重试！"),
                  QStringLiteral("错误"));
            return;
        }
        // The key is not read back: the new row's "序号" stays empty until the form opens again.
        // Without a list (the read failed) the category is stored but not shown.
        if (List) {
            AppendRow(lv1, {d->DepId, d->DepName, d->PY, QString()});
            List->Add(std::move(d));
        }
        if (!continuing)
            return;
    }
}

// A category added since the form opened carries no key. Modify and delete need it (an update
// of "Id=0" would change nothing and still report success), so it is read by the stored
// number, which the dialog keeps unique: the newest row whose number matches exactly.
bool TWorkForm::ensureKey(TDepartment* category) {
    if (category->HasID)
        return true;
    const QString stored = TrimText(TDepartment::StoredText("DepId", category->DepId));
    std::unique_ptr<TDepartmentList> found = TDepartmentList::Load(
        dba, QStringLiteral("DepId=") + QuotedStr(stored), QStringLiteral("ID desc"));
    if (!found)
        return false;
    for (const TDepartment* d : found->Items()) {
        if (d->HasID && d->DepId == stored) {
            category->ID = d->ID;
            category->HasID = true;
            return true;
        }
    }
    return false;
}

void TWorkForm::btn2Click() {
    const int row = SelectedRow(lv1);
    TDepartment* c = List ? List->Get(row) : nullptr;
    if (row < 0 || !c) {
        error(this, QStringLiteral("对不起，请先选中需要修改的记录！"), QStringLiteral("操作提示"));
        return;
    }
    auto dlg = std::make_unique<Tfrm_EdtDepartment>();
    dlg->List = List.get();
    dlg->IsNew = 0;
    dlg->DepId = c->DepId;
    dlg->DepName = c->DepName;
    dlg->PY = c->PY;
    dlg->Password = c->Password;
    dlg->exec();
    if (!dlg->Saved)
        return;
    const bool keyed = ensureKey(c);
    c->SetDepId(dlg->DepId);
    c->SetDepName(dlg->DepName);
    c->SetPY(dlg->PY);
    // The stored password goes back as it was read; a category without one keeps none.
    if (c->HasPassword)
        c->SetPassword(dlg->Password);
    if (keyed &&
        c->Update(dba, QStringLiteral("Id=") + QString::number(c->ID) + QLatin1Char(' '))) {
        SetRowTexts(lv1, row, {c->DepId, c->DepName, c->PY, CellText(lv1, row, 3)});
        return;
    }
    dlg.reset();
    error(this,
          QStringLiteral("对不起，将科室记录更新到数据库时发生异常，未能正确写入，请稍后重试！"),
          QStringLiteral("错误"));
}

void TWorkForm::btn3Click() {
    if (SelectedRow(lv1) < 0 || !List) {
        error(this, QStringLiteral("对不起，请先选中需要删除的记录！"), QStringLiteral("操作提示"));
        return;
    }
    const int row = SelectedRow(lv1);
    TDepartment* c = List->Get(row);
    if (!c)
        return;
    const auto failed = [this] {
        error(this, QStringLiteral("对不起，从数据库删除失败，本次操作无效！"),
              QStringLiteral("错误信息"));
    };
    // A category that attendees still name is kept: without it they would show in no list and
    // could not be edited, yet still hold their numbers.
    qint64 attendees = 0;
    if (!ensureKey(c) || !countAttendees(c->ID, &attendees)) {
        failed();
        return;
    }
    if (attendees > 0) {
        refuseInUse(attendees);
        return;
    }
    if (MessageBox::show(this, QStringLiteral("确定删除该科室信息吗？"), QStringLiteral("提示"),
                         MsgIcon::Question, MsgButtons::OKCancel) != MsgButton::OK)
        return;
    // Found by the category number, as stored; the key as well, because numbers are compared
    // without regard to case and "A1" must not take "a1" with it. The test for attendees is
    // repeated in the statement, so one saved meanwhile keeps the category too.
    int deleted = 0;
    if (!dba->ExecuteCommand(
            EntityDeleteStatement(
                QStringLiteral("Department"),
                QStringLiteral("DepId=") +
                    QuotedStr(TrimText(TDepartment::StoredText("DepId", c->DepId))) +
                    QStringLiteral(" and Id=") + QString::number(c->ID) +
                    QStringLiteral(" and not exists (select 1 from Employee where "
                                   "Employee.DepId=Department.ID) ")),
            &deleted)) {
        failed();
        return;
    }
    if (deleted == 0) {
        if (!countAttendees(c->ID, &attendees)) {
            failed();
            return;
        }
        if (attendees > 0) {
            refuseInUse(attendees);
            return;
        }
    }
    List->Delete(row);
    lv1->removeRow(row);
}

bool TWorkForm::countAttendees(qint64 categoryId, qint64* count) {
    if (!dba->ReadDataset(QStringLiteral("select count(*) as num from Employee where DepId=") +
                              QString::number(categoryId),
                          Cds))
        return false;
    *count = Cds->FieldByName(QStringLiteral("num"))->AsLargeInt();
    Cds->Close();
    return true;
}

void TWorkForm::refuseInUse(qint64 attendees) {
    MessageBox::show(this,
                     QStringLiteral("对不起，该类别下还有%1名学员，不能删除！请先把这些学员改到"
                                    "其他类别或删除。")
                         .arg(attendees),
                     QStringLiteral("操作提示"), MsgIcon::Information);
}

}  // namespace Department
