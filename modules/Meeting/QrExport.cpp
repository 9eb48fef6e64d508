/*
 * Finds the folder that QR images are exported to, and tests whether an attendee number may name a
 * file inside it.
 */
#include "QrExport.h"

#include <QDir>
#include <QSettings>

QString QrExportFolder() {
    const QSettings settings(QStringLiteral("rollcall"), QStringLiteral("rollcall"));
    // Trimmed, so a setting made only of spaces counts as unset.
    const QString folder = settings.value(QStringLiteral("QrExportFolder")).toString().trimmed();
    return folder.isEmpty() ? QDir::homePath() + QStringLiteral("/wximage") : folder;
}

bool QrFileNameAllowed(const QString& cardId) {
    if (cardId.isEmpty())
        return false;
    if (cardId.contains(QLatin1Char('/')) || cardId.contains(QLatin1Char('\\')) ||
        cardId.contains(QLatin1Char(':')))
        return false;
    // Any character other than a dot makes the name acceptable, so ".", ".." and "..." all end at
    // false.
    for (const QChar c : cardId)
        if (c != QLatin1Char('.'))
            return true;
    return false;
}
