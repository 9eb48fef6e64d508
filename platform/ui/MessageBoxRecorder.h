#pragma once
#include <QList>
#include <QString>

#include "MessageBox.h"
#include "RcuiExport.h"

// For tests: while it lives, every message box is recorded instead of shown and answered with
// the next queued answer, or with the box's default answer when none is queued.
//
//     MessageBoxRecorder boxes;
//     boxes.setNextAnswer(MsgButton::Cancel);
//     form.btn3Click();
//     QCOMPARE(boxes.last().text, QString("确定删除该科室信息吗？"));
struct MessageBoxRecord {
    QString text;
    QString caption;
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::OK;
    MsgButton defaultButton = MsgButton::None;
    MsgButton answer = MsgButton::None;
};

class RCUI_API MessageBoxRecorder {
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();  // puts back the responder that was installed before
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    // Queues an answer for the next box that has not been answered yet.
    void setNextAnswer(MsgButton answer);

    const QList<MessageBoxRecord>& boxes() const { return boxes_; }
    qsizetype count() const { return boxes_.size(); }
    // The latest box; an empty record when there was none.
    MessageBoxRecord last() const;
    void clear();

private:
    QList<MessageBoxRecord> boxes_;
    QList<MsgButton> answers_;
    MessageBoxResponder previous_;
};
