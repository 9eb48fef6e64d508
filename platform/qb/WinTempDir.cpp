#include <QDir>

#include "QbRoutines.h"

QString GetWinTempDir() {
    QString dir = QDir::tempPath();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}
