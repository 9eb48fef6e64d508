#pragma once
#include <QString>

namespace qbserver {

class ServerDatabase;

// Creates the tables, indexes and the settings row on first start (user_version 0) and brings
// an older schema up to date (1 -> 2: the index of the check-in counts); a current one is left
// alone.
//
// Text columns are COLLATE NOCASE (SQL Server's case-insensitive comparison, see SqlDialect.h);
// keys are INTEGER PRIMARY KEY; CreateTime defaults to the local time the row is added and
// CHRY.IsQd to 0. EmpNo, EmpName and Number, which the photo check-in reads, are generated
// columns: EmpNo mirrors CardId (in Employee and CHRY), EmpName mirrors Name and Number is the
// attendee's key, a number to show after check-in. SmsOutbox is the server's own table for
// "SendSysSms".
bool EnsureSchema(ServerDatabase& db, QString* error);

// Fills sample data into an empty register: categories, about 200 attendees with JPEG photos
// and QR images, meetings (one still running) with their CHRY rows, and the three customer
// columns added as custom fields. Needs a QGuiApplication (it paints the pictures).
bool SeedDemo(ServerDatabase& db, QString* error);

// The JPEG of a QR code of the text; empty when it cannot be encoded.
QByteArray QrJpeg(const QString& text, int moduleSize = 6);

}  // namespace qbserver
