#pragma once
#include <QString>
#include <QStringList>

// The items of a comma-separated text as the choice lists read it: commas and blanks (any
// character up to U+0020) separate items, double quotes group an item that holds them (a
// doubled quote inside stands for one), and a comma at the very end adds an empty item.
QStringList CommaTextItems(const QString& text);
