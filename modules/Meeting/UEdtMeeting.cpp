/*
 * A fixed-size modal dialog for a meeting's title, begin and end times, and remark. The caller
 * sets IsNew, List and, for a modify, the fields. Showing the dialog copies those fields into the
 * controls. Save checks the entries, writes them back to the fields and sets Saved before it
 * accepts, and Cancel clears Saved and rejects. Both time pickers snap their value to what they
 * display, so the times read back always have whole seconds.
 */
#include "UEdtMeeting.h"

#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>

#include "DesignPlacement.h"
#include "HeapText.h"
#include "MessageBox.h"
#include "TextFit.h"

namespace Meeting {
namespace {

// Drops the milliseconds to match the pickers' display: 10:15:30.742 becomes 10:15:30.
QDateTime wholeSeconds(const QDateTime& t) {
    QDateTime r = t;
    r.setTime(QTime(t.time().hour(), t.time().minute(), t.time().second()));
    return r;
}

// Every picker uses the same second-resolution format, which keepDisplayed relies on when it
// parses the text back.
QDateTimeEdit* picker(QWidget* parent, const char* name, int x, int y, int w) {
    QDateTimeEdit* p = PlaceControl<QDateTimeEdit>(parent, name, x, y, w, 24);
    p->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    p->setCalendarPopup(false);
    return p;
}

}  // namespace

Tfrm_EdtMeeting::Tfrm_EdtMeeting(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frm_EdtMeeting"));
    setWindowTitle(QStringLiteral("编辑会议信息"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(306, 301);
    QFont f = HeapFont(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    setFont(f);

    lbl1 = PlaceLabel(this, "lbl1", 13, 20, QStringLiteral("会议主题："));
    edtTitle = PlaceControl<QLineEdit>(this, "edtTitle", 78, 16, 176, 21);
    lbl2 = PlaceLabel(this, "lbl2", 13, 54, QStringLiteral("开始时间："));
    dtpBeginTime = picker(this, "dtpBeginTime", 78, 52, 150);
    lbl3 = PlaceLabel(this, "lbl3", 13, 89, QStringLiteral("结束时间："));
    dtpEndTime = picker(this, "dtpEndTime", 78, 85, 151);
    lbl4 = PlaceLabel(this, "lbl4", 37, 124, QStringLiteral("备注："));
    mmoRemark = PlaceControl<QPlainTextEdit>(this, "mmoRemark", 78, 117, 176, 79);
    btn1 = PlaceControl<QPushButton>(this, "btn1", 86, 217, 75, 25);
    btn1->setText(QStringLiteral("保 存"));
    btn1->setAutoDefault(false);
    btn2 = PlaceControl<QPushButton>(this, "btn2", 174, 217, 75, 25);
    btn2->setText(QStringLiteral("取 消"));
    btn2->setAutoDefault(false);

    // Tab moves from the title to the remark, then through the two times and the buttons, not in
    // the on-screen order.
    setTabOrder(edtTitle, mmoRemark);
    setTabOrder(mmoRemark, dtpBeginTime);
    setTabOrder(dtpBeginTime, dtpEndTime);
    setTabOrder(dtpEndTime, btn1);
    setTabOrder(btn1, btn2);

    connect(btn1, &QPushButton::clicked, this, &Tfrm_EdtMeeting::btn1Click);
    connect(btn2, &QPushButton::clicked, this, &Tfrm_EdtMeeting::btn2Click);
    connect(dtpBeginTime, &QDateTimeEdit::dateTimeChanged, this,
            &Tfrm_EdtMeeting::dtpBeginTimeChange);
    connect(dtpEndTime, &QDateTimeEdit::dateTimeChanged, this, &Tfrm_EdtMeeting::dtpEndTimeChange);
}

void Tfrm_EdtMeeting::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only a show raised by the program, such as exec, loads the controls. A restore by the window
    // system does not, so what was typed survives it.
    if (!event->spontaneous())
        FormShow();
}

void Tfrm_EdtMeeting::FormShow() {
    // Any nonzero IsNew counts as adding: both pickers start at the current time, and the title
    // and remark stay empty.
    if (IsNew != 0) {
        const QDateTime now = wholeSeconds(QDateTime::currentDateTime());
        dtpBeginTime->setDateTime(now);
        dtpEndTime->setDateTime(now);
        return;
    }
    edtTitle->setText(Title);
    // Remembers the title being modified, so saving it unchanged is not rejected as a duplicate of
    // its own list entry.
    OrigTitle = Title;
    dtpBeginTime->setDateTime(BeginTime);
    dtpEndTime->setDateTime(EndTime);
    mmoRemark->setPlainText(Remark);
}

// A title is compared as the database will keep it (cut to the column's width, as read back):
// two typed titles that are stored alike are the same title. A listed meeting whose update
// failed holds the title as entered, so it is cut the same way.
QString Tfrm_EdtMeeting::storedTitle(const QString& title) {
    return TrimText(TMeeting::StoredText("Title", title));
}

bool Tfrm_EdtMeeting::titleListed(const QString& title) const {
    // With no list there is nothing to clash with.
    if (!List)
        return false;
    const QString stored = storedTitle(title);
    // Null entries are skipped. Because stored forms are compared, two titles that differ only
    // beyond the Title width match.
    for (const TMeeting* m : List->Items())
        if (m && storedTitle(m->Title) == stored)
            return true;
    return false;
}

void Tfrm_EdtMeeting::btn1Click() {
    // Trimmed before the empty test, so a title of spaces alone is rejected.
    const QString title = TrimText(edtTitle->text());
    if (title.isEmpty()) {
        MessageBox::show(this, QStringLiteral("会议主题不能为空，请重新输入！"),
                         QStringLiteral("操作提示"), MsgIcon::Information);
        return;
    }
    const QString remark = mmoRemark->toPlainText();
    // Title and remark are checked against their column widths before the times. A false result
    // ends the save, and the dialog stays open.
    if (!TextsFit(this, QStringLiteral("操作提示"),
                  {{QStringLiteral("会议主题"), title, TMeeting::Width("Title")},
                   {QStringLiteral("备注"), remark, TMeeting::Width("Remark")}}))
        return;
    // Such a meeting would never be open for check-in.
    if (dtpEndTime->dateTime() < dtpBeginTime->dateTime()) {
        MessageBox::show(this, QStringLiteral("结束时间不能早于开始时间，请重新选择！"),
                         QStringLiteral("操作提示"), MsgIcon::Information);
        return;
    }
    // The fields are written before the duplicate test, so a rejected save still leaves the
    // entries in them. Only Saved tells the caller whether to use them.
    Title = title;
    BeginTime = dtpBeginTime->dateTime();
    EndTime = dtpEndTime->dateTime();
    Remark = remark;
    // On a modify, the list is searched only when the stored title changed. The entry being edited
    // still holds the old title and would otherwise match itself.
    const bool changed = IsNew == 1 || storedTitle(title) != storedTitle(OrigTitle);
    if (changed && titleListed(title)) {
        MessageBox::show(this, QStringLiteral("输入的会议主题已经存在，请重新输入！"),
                         QStringLiteral("提示"), MsgIcon::Information);
        return;
    }
    Saved = true;
    accept();
}

// The value is what the picker displays, to the second: the displayed text is read back.
void Tfrm_EdtMeeting::keepDisplayed(QDateTimeEdit* picker) {
    // Example: a picker holding 10:15:30.742 shows 10:15:30. That text parses back without the
    // milliseconds, differs from the held value and is set. The set fires dateTimeChanged once
    // more, which now finds the two equal and stops.
    const QDateTime shown = QDateTime::fromString(picker->text(), picker->displayFormat());
    if (shown.isValid() && shown != picker->dateTime())
        picker->setDateTime(shown);
}

// Runs on every change, whether typed or set by FormShow.
void Tfrm_EdtMeeting::dtpBeginTimeChange() {
    keepDisplayed(dtpBeginTime);
}

void Tfrm_EdtMeeting::dtpEndTimeChange() {
    keepDisplayed(dtpEndTime);
}

void Tfrm_EdtMeeting::btn2Click() {
    Saved = false;
    reject();
}

}  // namespace Meeting
