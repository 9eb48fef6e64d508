#pragma once
// The rules of the bulk SMS form that need no window: the mobile-number test, collecting a
// batch, filling a template, the attendee's image address and the short-link request and reply.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace Outreach {

// The pause after each list line or grid row of a send.
inline constexpr int kLinePaceMs = 500;
// The most numbers one "SendSysSms" request carries.
inline constexpr int kBatchSize = 100;
// How often the short link of one attendee is asked for before the send ends.
inline constexpr int kShortLinkAttempts = 3;
// A reply body longer than this is no short link; the request counts as failed.
inline constexpr qint64 kMaxReplyBytes = 64 * 1024;
// The longest short link that goes into a message; a longer one counts as a failed attempt.
inline constexpr qsizetype kMaxShortLinkLength = 256;

// Eleven characters after trimming blanks, beginning with "13", "15" or "18", the other nine
// ASCII digits. No sign, blank or hexadecimal prefix passes among them.
bool IsMobileNumber(const QString& text);

// Appends the number to the batch (after a "," unless the batch is empty) unless the batch
// text holds it already; answers whether it was appended.
bool AddToBatch(QString& batch, const QString& number);

// The send time text: empty for an immediate send, the picker's value as "yyyy-MM-dd HH:mm"
// for a timed one.
QString SendTimeText(bool timed, const QDateTime& picked);

// Every "{CardID}" replaced by the attendee number, then every "{Name}" by the name, letter
// case ignored.
QString FillTemplate(const QString& text, const QString& cardId, const QString& name);
// Every "{url}" replaced by the link, letter case ignored.
QString FillLink(const QString& message, const QString& link);

// photoServer + "/lakeside/" + number + ".jpg". The number is percent-encoded as one path
// segment, so a "/", "?", "#" or "%" in it cannot point the address anywhere else.
QString LongImageUrl(const QString& photoServer, const QString& trimmedCardId);

// An "application/x-www-form-urlencoded" body from lines "name=value": name and value each
// percent-encoded (a "+" stays a plus, never a blank), the fields joined by "&". A line
// without "=" is a name with an empty value.
QByteArray EncodeFormFields(const QStringList& fields);

// The short link in a shortening reply: a JSON object whose "status" is the number 0 and whose
// "tinyurl" is an http or https address with a host, at most kMaxShortLinkLength characters,
// without control, format or blank characters. Anything else ("error", not JSON, a member
// missing or of another type, another status, any other text) answers false: the link goes
// into every attendee's message as it is.
bool ShortLinkOfReply(const QString& reply, QString* link);

}  // namespace Outreach
