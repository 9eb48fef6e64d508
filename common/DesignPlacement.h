#pragma once
// Controls of the edit dialogs are laid out at the places of their design, named as designed.
#include <QLabel>
#include <QPlainTextEdit>
#include <QString>
#include <QTextEdit>
#include <QWidget>
#include <type_traits>

template <class W>
W* PlaceControl(QWidget* parent, const char* name, int x, int y, int w, int h) {
    W* widget = new W(parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(x, y, w, h);
    // Tab moves on to the next control, as the dialogs' tab orders mean; a memo takes no tabs.
    if constexpr (std::is_base_of_v<QPlainTextEdit, W> || std::is_base_of_v<QTextEdit, W>)
        widget->setTabChangesFocus(true);
    return widget;
}

inline QLabel* PlaceLabel(QWidget* parent, const char* name, int x, int y, const QString& text) {
    QLabel* label = PlaceControl<QLabel>(parent, name, x, y, 70, 16);
    label->setText(text);
    return label;
}
