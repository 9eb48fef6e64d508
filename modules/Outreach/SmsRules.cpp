/*
 * Text rules for the SMS form: number tests, batch building, template and link filling, the
 * request body and the reply's link; none of them touches a window or the network, so the form
 * composes them around its own requests.
 */
#include "SmsRules.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QUrl>

#include "EntityTable.h"

namespace Outreach {
namespace {

// The last check on a reply's link: not empty, at most kMaxShortLinkLength characters, no blank or
// invisible character, then an http or https URL with a host.
bool IsUsableShortLink(const QString& text) {
    if (text.isEmpty() || text.size() > kMaxShortLinkLength)
        return false;
    for (const QChar c : text) {
        const QChar::Category category = c.category();
        if (c.isSpace() || category == QChar::Other_Control || category == QChar::Other_Format ||
            category == QChar::Separator_Line || category == QChar::Separator_Paragraph)
            return false;
    }
    const QUrl url(text);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

}  // namespace

bool IsMobileNumber(const QString& text) {
    const QString number = TrimText(text);
    if (number.size() != 11)
        return false;
    if (!number.startsWith(QLatin1String("13")) && !number.startsWith(QLatin1String("15")) &&
        !number.startsWith(QLatin1String("18")))
        return false;
    // The first two characters are already known digits from the prefix test.
    for (qsizetype i = 2; i < number.size(); ++i) {
        const char16_t c = number.at(i).unicode();
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

bool AddToBatch(QString& batch, const QString& number) {
    // Only the text collected so far is searched; with numbers of equal length between commas, a
    // match can only be a whole entry.
    if (batch.contains(number))
        return false;
    if (!batch.isEmpty())
        batch += QLatin1Char(',');
    batch += number;
    return true;
}

QString SendTimeText(bool timed, const QDateTime& picked) {
    return timed ? picked.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
}

QString FillTemplate(const QString& text, const QString& cardId, const QString& name) {
    QString message = text;
    // The order matters: text put in for the card ID is searched again for "{Name}".
    message.replace(QStringLiteral("{CardID}"), cardId, Qt::CaseInsensitive);
    message.replace(QStringLiteral("{Name}"), name, Qt::CaseInsensitive);
    return message;
}

QString FillLink(const QString& message, const QString& link) {
    QString filled = message;
    filled.replace(QStringLiteral("{url}"), link, Qt::CaseInsensitive);
    return filled;
}

QString LongImageUrl(const QString& photoServer, const QString& trimmedCardId) {
    // A card ID "A/1" gives <photoServer>/lakeside/A%2F1.jpg.
    return photoServer + QStringLiteral("/lakeside/") +
           QString::fromLatin1(QUrl::toPercentEncoding(trimmedCardId)) + QStringLiteral(".jpg");
}

QByteArray EncodeFormFields(const QStringList& fields) {
    QByteArray body;
    for (const QString& field : fields) {
        const qsizetype eq = field.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? field : field.left(eq);
        const QString value = eq < 0 ? QString() : field.mid(eq + 1);
        if (!body.isEmpty())
            body += '&';
        // toPercentEncoding keeps only unreserved characters, so the line "url=a+b=c" goes out as
        // "url=a%2Bb%3Dc"; only the first "=" splits.
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

bool ShortLinkOfReply(const QString& reply, QString* link) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(reply.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject o = doc.object();
    const QJsonValue status = o.value(QLatin1String("status"));
    const QJsonValue tinyurl = o.value(QLatin1String("tinyurl"));
    // A status of "0" written as a string, or 0.5, fails this test.
    if (!status.isDouble() || status.toDouble() != 0.0 || !tinyurl.isString())
        return false;
    const QString text = tinyurl.toString();
    if (!IsUsableShortLink(text))
        return false;
    if (link)
        *link = text;
    return true;
}

}  // namespace Outreach
