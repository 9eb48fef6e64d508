#pragma once
// Where exported QR images go, and which attendee numbers may name a file there.
#include <QString>

// The export folder: the setting "QrExportFolder" of the user's rollcall settings when it is
// set, else "wximage" in the user's home. The box after the export names it.
QString QrExportFolder();

// A number that names a file inside the folder: no "/", no "\", no colon (a drive), not made of
// dots only, not empty. Any other number is skipped by the export.
bool QrFileNameAllowed(const QString& cardId);
