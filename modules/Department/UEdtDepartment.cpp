/*
 * A fixed-size dialog for adding or editing an attendee category's number, name and pinyin
 * initials. The caller sets IsNew, DepId, DepName, PY and List before showing it, and FormShow
 * fills the boxes when editing. Saving checks the entries in turn and writes the trimmed texts
 * back into DepId, DepName and PY. It then refuses a number already in List, and only after that
 * sets Saved and accepts. Cancel clears Saved and rejects. The password boxes stay hidden
 * throughout.
 */
#include "UEdtDepartment.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include "DesignPlacement.h"
#include "HeapText.h"
#include "MessageBox.h"
#include "QbRoutines.h"
#include "TextFit.h"

namespace Department {
namespace {

void hint(QWidget* parent, const QString& text, const QString& caption) {
    MessageBox::show(parent, text, caption, MsgIcon::Information);
}

}  // namespace

Tfrm_EdtDepartment::Tfrm_EdtDepartment(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frm_EdtDepartment"));
    setWindowTitle(QStringLiteral("编辑学员类别"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(327, 383);
    QFont f = HeapFont(QStringLiteral("宋体"));
    f.setPixelSize(12);
    setFont(f);

    lblDepId = PlaceLabel(this, "lblDepId", 42, 33, QStringLiteral("类别编号："));
    edtDepId = PlaceControl<QLineEdit>(this, "edtDepId", 112, 28, 153, 20);
    lbl1 = PlaceLabel(this, "lbl1", 42, 77, QStringLiteral("类别名称："));
    edt1 = PlaceControl<QLineEdit>(this, "edt1", 112, 75, 153, 20);
    lbl4 = PlaceLabel(this, "lbl4", 42, 121, QStringLiteral("拼音简码："));
    edtPY = PlaceControl<QLineEdit>(this, "edtPY", 112, 118, 153, 20);
    lbl2 = PlaceLabel(this, "lbl2", 42, 165, QStringLiteral("登录密码："));
    edt2 = PlaceControl<QLineEdit>(this, "edt2", 112, 161, 153, 20);
    edt2->setEchoMode(QLineEdit::Password);
    lbl3 = PlaceLabel(this, "lbl3", 42, 209, QStringLiteral("确认密码："));
    edt3 = PlaceControl<QLineEdit>(this, "edt3", 112, 204, 153, 20);
    edt3->setEchoMode(QLineEdit::Password);
    chk2 = PlaceControl<QCheckBox>(this, "chk2", 32, 240, 97, 17);
    chk2->setText(QStringLiteral("修改密码"));
    btn1 = PlaceControl<QPushButton>(this, "btn1", 94, 273, 75, 25);
    btn1->setText(QStringLiteral("保 存"));
    // Neither button is auto-default, so Enter in an edit box does not press one.
    btn1->setAutoDefault(false);
    btn2 = PlaceControl<QPushButton>(this, "btn2", 184, 273, 75, 25);
    btn2->setText(QStringLiteral("取 消"));
    btn2->setAutoDefault(false);
    chk1 = PlaceControl<QCheckBox>(this, "chk1", 24, 312, 97, 17);
    chk1->setText(QStringLiteral("连续添加"));

    // The password is never editable here; "修改密码" has no action.
    for (QWidget* w :
         {static_cast<QWidget*>(lbl2), static_cast<QWidget*>(edt2), static_cast<QWidget*>(lbl3),
          static_cast<QWidget*>(edt3), static_cast<QWidget*>(chk2)})
        w->hide();

    setTabOrder(edtDepId, edt1);
    setTabOrder(edt1, edtPY);
    setTabOrder(edtPY, edt2);
    setTabOrder(edt2, edt3);
    setTabOrder(edt3, chk1);
    setTabOrder(chk1, chk2);
    setTabOrder(chk2, btn1);
    setTabOrder(btn1, btn2);

    connect(edt1, &QLineEdit::textChanged, this, &Tfrm_EdtDepartment::edt1Change);
    connect(btn1, &QPushButton::clicked, this, &Tfrm_EdtDepartment::btn1Click);
    connect(btn2, &QPushButton::clicked, this, &Tfrm_EdtDepartment::btn2Click);
}

void Tfrm_EdtDepartment::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only shows made by the program run FormShow. Shows sent by the window system, such as
    // restoring a minimized window, would otherwise overwrite the operator's edits.
    if (!event->spontaneous())
        FormShow();
}

void Tfrm_EdtDepartment::FormShow() {
    // Any other IsNew value means an add: the boxes stay empty and chk1 stays visible.
    if (IsNew != 0)
        return;
    chk2->show();
    chk1->hide();
    edt1->setText(DepName);  // computes the initials ...
    // This keeps the number as it was opened, so btn1Click checks for duplicates only when the
    // number changes.
    OriginalDepId = DepId;
    edtDepId->setText(DepId);
    edtPY->setText(PY);  // ... which the stored ones replace
}

// Pinyin initials at every change of the name. Characters without an initial add nothing; the
// operator can correct the initials before saving.
void Tfrm_EdtDepartment::edt1Change() {
    edtPY->setText(GetHeadPYs(edt1->text()));
}

// A number is compared as the database will keep it (cut to the column's width, as read back):
// two typed numbers that are stored alike are the same number.
bool Tfrm_EdtDepartment::numberListed(const QString& number) const {
    // Without a list, no number counts as taken, and null entries are skipped.
    if (!List)
        return false;
    const QString stored = TrimText(TDepartment::StoredText("DepId", number));
    for (const TDepartment* d : List->Items())
        if (d && TrimText(TDepartment::StoredText("DepId", d->DepId)) == stored)
            return true;
    return false;
}

void Tfrm_EdtDepartment::btn1Click() {
    // The checks run in order, and the first failure shows its hint and leaves the dialog open.
    const QString number = TrimText(edtDepId->text());
    if (number.isEmpty()) {
        hint(this, QStringLiteral("类型编号不能为空，请重新输入！"), QStringLiteral("操作提示"));
        return;
    }
    const QString name = TrimText(edt1->text());
    if (name.isEmpty()) {
        hint(this, QStringLiteral("类型名称不能为空，请重新输入！"), QStringLiteral("操作提示"));
        return;
    }
    if (TrimText(edt2->text()) != TrimText(edt3->text())) {
        hint(this, QStringLiteral("密码和确认密码不相同，请重新输入！"),
             QStringLiteral("操作提示"));
        return;
    }
    const QString initials = TrimText(edtPY->text());
    // TextsFit gets each text with its column's width and the caption for any hint. A false result
    // stops the save.
    if (!TextsFit(this, QStringLiteral("操作提示"),
                  {{QStringLiteral("类别编号"), number, TDepartment::Width("DepId")},
                   {QStringLiteral("类别名称"), name, TDepartment::Width("DepName")},
                   {QStringLiteral("拼音简码"), initials, TDepartment::Width("PY")}}))
        return;
    DepId = number;
    DepName = name;
    PY = initials;
    // A new category is always checked, while an edit is checked only when the stored number
    // differs. Example: reopening category 12 and saving 12 again skips the check, which would
    // otherwise find the category itself in List.
    const bool changed =
        IsNew == 1 || TrimText(TDepartment::StoredText("DepId", number)) !=
                          TrimText(TDepartment::StoredText("DepId", OriginalDepId));
    if (changed && numberListed(number)) {
        hint(this, QStringLiteral("输入的类型编号已经存在，请重新输入！"), QStringLiteral("提示"));
        return;
    }
    // Saved becomes true only here, after every check has passed.
    Saved = true;
    accept();
}

void Tfrm_EdtDepartment::btn2Click() {
    Saved = false;
    reject();
}

}  // namespace Department
