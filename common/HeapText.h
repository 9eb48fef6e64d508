#pragma once
// Texts that a module hands to Qt's process-wide caches outlive the module: the font cache keeps
// the families of every font it has matched, style sheets are parsed into shared rules, names
// are registered for good. A QStringLiteral points into the module's own file, which is unmapped
// when the module is unloaded (every modal module is, after each use), and the cache would then
// compare against memory that is gone. Such texts are handed over as heap copies.
#include <QFont>
#include <QString>
#include <QStringList>

// A copy of the text that owns its characters.
inline QString HeapText(const QString& text) {
    return QString(text.constData(), text.size());
}

inline QStringList HeapTexts(const QStringList& texts) {
    QStringList copies;
    copies.reserve(texts.size());
    for (const QString& text : texts) copies.append(HeapText(text));
    return copies;
}

// A font of the family, its name copied to the heap.
inline QFont HeapFont(const QString& family) {
    return QFont(HeapText(family));
}
