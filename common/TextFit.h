#pragma once
// A text longer than its column is refused with a box that names the limit, never stored cut:
// the entity classes cut a text to its column's width, so a form checks it first.
#include <QString>
#include <initializer_list>

class QWidget;

// One text a form is about to store, with the field's name as the form labels it and the width
// of its column in GBK bytes (a Chinese character counts two).
struct TTextWidth {
    QString what;
    QString text;
    int bytes = 0;
};

// "<what>最长<bytes>个字节（一个汉字占两个字节），请缩短后再保存！"
QString TooLongText(const QString& what, int bytes);

// True when every text fits its width. Otherwise shows the box for the first text that does not
// (the caption given, information icon) and answers false.
bool TextsFit(QWidget* parent, const QString& caption, std::initializer_list<TTextWidth> texts);
