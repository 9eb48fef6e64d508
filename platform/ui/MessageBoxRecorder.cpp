#include "MessageBoxRecorder.h"

MessageBoxRecorder::MessageBoxRecorder() {
    previous_ = MessageBox::setResponder([this](const MessageBoxRequest& request) {
        MessageBoxRecord record;
        record.text = request.text;
        record.caption = request.caption;
        record.icon = request.icon;
        record.buttons = request.buttons;
        record.defaultButton = request.defaultButton;
        record.answer = answers_.isEmpty()
                            ? MessageBox::defaultAnswer(request.buttons, request.defaultButton)
                            : answers_.takeFirst();
        boxes_.append(record);
        return record.answer;
    });
}

MessageBoxRecorder::~MessageBoxRecorder() {
    MessageBox::setResponder(std::move(previous_));
}

void MessageBoxRecorder::setNextAnswer(MsgButton answer) {
    answers_.append(answer);
}

MessageBoxRecord MessageBoxRecorder::last() const {
    return boxes_.isEmpty() ? MessageBoxRecord() : boxes_.last();
}

void MessageBoxRecorder::clear() {
    boxes_.clear();
    answers_.clear();
}
