#pragma once
#include <QByteArray>
#include <QString>

namespace qbserver {
class ServerDatabase;
}

namespace serverside {

// Fills sample data into an empty register: categories, about 200 attendees with JPEG photos
// and QR images, meetings (one still running) with their CHRY rows, and the three customer
// columns added as custom fields. Needs a QGuiApplication (it paints the pictures).
bool SeedDemo(qbserver::ServerDatabase& db, QString* error);

// The JPEG of a QR code of the text; empty when it cannot be encoded.
QByteArray QrJpeg(const QString& text, int moduleSize = 6);

}  // namespace serverside
