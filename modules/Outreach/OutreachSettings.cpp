/*
 * Locates Outreach.ini beside the program, reads its two addresses anew on each call and reduces
 * each to a usable base address or to empty; a missing file or key gives empty.
 */
#include "OutreachSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QUrl>

namespace Outreach {

QString OutreachSettingsFile() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Outreach.ini"));
}

TOutreachSettings ReadOutreachSettings() {
    const QSettings ini(OutreachSettingsFile(), QSettings::IniFormat);
    TOutreachSettings s;
    s.PhotoServer = BaseAddress(ini.value(QStringLiteral("Outreach/PhotoServer")).toString());
    s.ShortLinkService =
        BaseAddress(ini.value(QStringLiteral("Outreach/ShortLinkService")).toString());
    return s;
}

QString BaseAddress(const QString& text) {
    QString trimmed = text.trimmed();
    while (trimmed.endsWith(QLatin1Char('/'))) trimmed.chop(1);
    if (trimmed.isEmpty())
        return QString();
    const QUrl url(trimmed, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return QString();
    return trimmed;
}

}  // namespace Outreach
