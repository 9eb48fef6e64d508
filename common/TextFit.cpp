/*
 * Checks entered texts against byte limits counted by GbkLength, and reports the first one that is
 * too long in a message box.
 */
#include "TextFit.h"

#include "Gbk.h"
#include "MessageBox.h"

QString TooLongText(const QString& what, int bytes) {
    return QStringLiteral("%1最长%2个字节（一个汉字占两个字节），请缩短后再保存！")
        .arg(what)
        .arg(bytes);
}

bool TextsFit(QWidget* parent, const QString& caption, std::initializer_list<TTextWidth> texts) {
    for (const TTextWidth& t : texts) {
        // Texts are checked in the given order, and the first one too long ends the check, so at
        // most one message appears.
        if (GbkLength(t.text) <= t.bytes)
            continue;
        MessageBox::show(parent, TooLongText(t.what, t.bytes), caption, MsgIcon::Information);
        return false;
    }
    return true;
}
