#pragma once
// The two addresses the per-attendee send needs, kept in "Outreach.ini" in the program's folder
// (section [Outreach]) because neither has a value the module could assume:
//
//   [Outreach]
//   PhotoServer=http://photos.example.org       (serves <PhotoServer>/lakeside/<number>.jpg)
//   ShortLinkService=http://short.example.org   (answers POST <ShortLinkService>/create.php)
//
// Both are base addresses with their scheme. The file is read anew at each send.
#include <QString>

namespace Outreach {

struct TOutreachSettings {
    QString PhotoServer;       // a usable base address, or empty
    QString ShortLinkService;  // a usable base address, or empty
};

// "<program folder>/Outreach.ini".
QString OutreachSettingsFile();
TOutreachSettings ReadOutreachSettings();

// The text as a base address for requests: http or https, a host, no user, query or fragment;
// trailing "/" removed. Empty when the text is not such an address.
QString BaseAddress(const QString& text);

}  // namespace Outreach
