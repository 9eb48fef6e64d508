#pragma once
#include <QStringList>

namespace Outreach {

// The tariff page's text, one entry per line (23 lines, the fourth empty).
QStringList TariffLines();

}  // namespace Outreach
