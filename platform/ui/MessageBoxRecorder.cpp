#include "MessageBoxRecorder.h"

namespace {
// Texts written as literals in a module point into the module's code; a record is read after
// the module may be unloaded, so it keeps its own storage.
QString ownCopy(const QString& text) {
    if (text.isEmpty() || text.data_ptr().isMutable())
        return text;
    return QString(text.constData(), text.size());
}
}  // namespace

MessageBoxRecorder::MessageBoxRecorder() {
    previous_ = MessageBox::setResponder([this](const MessageBoxRequest& request) {
        MessageBoxRecord record;
        record.text = ownCopy(request.text);
        record.caption = ownCopy(request.caption);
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
