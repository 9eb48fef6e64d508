#include "SongTiFont.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QStringList>
#include <limits>

namespace {

constexpr int kFormPixelSize = 12;  // the forms' font size

// How far the face's widths at the forms' size lie from 宋体's, relative to the em.
double distanceFromSongTi(const QString& family) {
    QFont font(family);
    font.setPixelSize(kFormPixelSize);
    const QFontMetricsF m(font);
    const QString latin = QStringLiteral(
        "0123456789 abcdefghijklmnopqrstuvwxyz"
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ-:.@");
    const QString chinese = QStringLiteral("学员编号姓名手机号码加入时间");
    const double em = kFormPixelSize;
    // Each text's advance is divided by its length to give a per-character average. Example: a
    // Latin average of 7 px and a Chinese average of 12 px score |7-6|/12 + 0 ≈ 0.083; lower is
    // closer.
    return qAbs(m.horizontalAdvance(latin) / latin.size() - em / 2) / em +
           qAbs(m.horizontalAdvance(chinese) / chinese.size() - em) / em;
}

}  // namespace

QString SubstituteSongTi() {
    const QStringList names = {QStringLiteral("宋体"), QStringLiteral("SimSun")};
    for (const QString& name : names)
        if (QFontDatabase::hasFamily(name))
            return QString();
    QString best;
    double bestDistance = std::numeric_limits<double>::max();
    for (const QString& family : QFontDatabase::families(QFontDatabase::SimplifiedChinese)) {
        if (QFontDatabase::isPrivateFamily(family))
            continue;
        const double d = distanceFromSongTi(family);
        // A strict comparison, so on a tie the first family in the database's order is kept.
        if (d < bestDistance) {
            bestDistance = d;
            best = family;
        }
    }
    if (best.isEmpty())
        return QString();
    for (const QString& name : names) QFont::insertSubstitutions(name, {best});
    return best;
}
