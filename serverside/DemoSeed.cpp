/*
 * Fills an empty register with sample data inside one transaction: five categories, three custom
 * fields added as Employee columns, 200 attendees with a painted photo and a QR code of their
 * card, and three meetings with their CHRY rows. Pictures are drawn with QPainter into QImage and
 * saved as JPEG bytes into a QBuffer. Every name, phone and picture comes from fixed-seed
 * generators, so each run produces the same data.
 */
#include "DemoSeed.h"

#include <qrencode.h>

#include <QBuffer>
#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include "QbRoutines.h"
#include "ServerDatabase.h"
#include "TClientDataSet.h"

namespace serverside {

using qbserver::NamedRow;
using qbserver::ServerDatabase;

// Version 0 lets the encoder choose the smallest symbol that fits, with error-correction level M.
QByteArray QrJpeg(const QString& text, int moduleSize) {
    const QByteArray utf8 = text.toUtf8();
    QRcode* code = QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M);
    if (!code)
        return {};
    // The code gets a 4-module white border. For a 21-module code at moduleSize 6, the side is (21
    // + 8) × 6 = 174 pixels.
    const int quiet = 4, w = code->width, side = (w + 2 * quiet) * moduleSize;
    QImage img(side, side, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    // Bit 0 of each data byte marks a dark module. The painter is ended and the code freed before
    // the image is saved.
    for (int y = 0; y < w; ++y)
        for (int x = 0; x < w; ++x)
            if (code->data[y * w + x] & 1)
                p.fillRect((x + quiet) * moduleSize, (y + quiet) * moduleSize, moduleSize,
                           moduleSize, Qt::black);
    p.end();
    QRcode_free(code);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG", 95);
    return out;
}

namespace {

// Check-in times are stored in whole seconds, as the check-in writes them.
QDateTime wholeSeconds(QDateTime t) {
    // Rebuilding the time from hour, minute and second drops the milliseconds but keeps the date
    // and the time zone.
    t.setTime(QTime(t.time().hour(), t.time().minute(), t.time().second()));
    return t;
}

QByteArray photoJpeg(const QString& name, int seed) {
    // The generator is seeded from the attendee's index, so a given index always gets the same
    // colours.
    QRandomGenerator rng(quint32(seed) * 7919u + 17u);
    QImage img(240, 320, QImage::Format_RGB32);
    img.fill(QColor::fromHsv(int(rng.bounded(360)), 60, 235));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor skin = QColor::fromHsv(25, 80 + int(rng.bounded(60)), 230);
    const QColor cloth = QColor::fromHsv(int(rng.bounded(360)), 150, 140);
    p.setPen(Qt::NoPen);
    p.setBrush(cloth);
    p.drawEllipse(QRectF(30, 190, 180, 200));
    p.setBrush(skin);
    p.drawEllipse(QRectF(70, 60, 100, 120));
    p.setBrush(QColor(40, 30, 20));
    // Qt measures angles in sixteenths of a degree, so this chord is the upper half of an ellipse
    // placed over the head.
    p.drawChord(QRectF(66, 52, 108, 80), 0, 180 * 16);
    p.setBrush(Qt::black);
    p.drawEllipse(QRectF(98, 110, 8, 8));
    p.drawEllipse(QRectF(134, 110, 8, 8));
    p.setPen(QColor(30, 30, 30));
    QFont f;
    f.setPixelSize(22);
    p.setFont(f);
    p.drawText(QRectF(0, 286, 240, 30), Qt::AlignCenter, name);
    p.end();
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG", 85);
    return out;
}

}  // namespace

// Refuses with an error message if Employee already holds any row; this check runs before the
// transaction opens.
bool SeedDemo(ServerDatabase& db, QString* error) {
    TClientDataSet count;
    if (!db.ReadDataset(QStringLiteral("select count(*) as num from Employee"), &count, error))
        return false;
    if (count.Fields(0)->AsInteger() > 0) {
        if (error)
            *error = QStringLiteral("the register already holds attendees; nothing was seeded");
        return false;
    }
    if (!db.Begin(error))
        return false;
    // Every failure after Begin goes through here. It rolls back, ignores any rollback error and
    // reports the first reason.
    auto fail = [&](const QString& why) {
        QString ignored;
        db.Rollback(&ignored);
        if (error)
            *error = why;
        return false;
    };
    QString why;
    const QStringList categories = {QStringLiteral("特邀嘉宾"), QStringLiteral("贵宾"),
                                    QStringLiteral("媒体记者"), QStringLiteral("工作人员"),
                                    QStringLiteral("普通参会者")};
    for (int i = 0; i < categories.size(); ++i) {
        // The category code is the index padded to two digits: "01" through "05".
        const NamedRow row = {
            {QStringLiteral("DepName"), categories[i]},
            {QStringLiteral("Password"), QString()},
            {QStringLiteral("DepId"), QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0'))},
            {QStringLiteral("PY"), GetHeadPYs(categories[i])}};
        if (!db.AppendRecord(QStringLiteral("Department"), row, nullptr, &why))
            return fail(why);
    }
    // The customer check-in reads three more columns; they come as custom fields.
    const struct {
        const char* label;
        const char* field;
    } extra[] = {{"店铺名称", "ShopName"}, {"客户名称", "CusName"}, {"地址", "Address"}};
    // Each custom field is recorded in ExtraColumn and also added to Employee as a real column, so
    // the attendee rows below can fill it.
    for (const auto& e : extra) {
        const NamedRow row = {{QStringLiteral("FieldName"), QString::fromUtf8(e.label)},
                              {QStringLiteral("Field"), QString::fromLatin1(e.field)},
                              {QStringLiteral("FieldType"), qint64(0)},
                              {QStringLiteral("Info"), QString()},
                              {QStringLiteral("Length"), qint64(150)}};
        if (!db.AppendRecord(QStringLiteral("ExtraColumn"), row, nullptr, &why) ||
            !db.Execute(QStringLiteral("ALTER TABLE Employee ADD %1 Varchar(50)")
                            .arg(QLatin1String(e.field)),
                        nullptr, &why))
            return fail(why);
    }
    const QStringList surnames =
        QStringLiteral("王 李 张 刘 陈 杨 黄 赵 吴 周 徐 孙 马 朱 胡 郭 何 林 罗 高").split(u' ');
    const QStringList given =
        QStringLiteral(
            "伟 芳 娜 敏 静 丽 强 磊 军 洋 勇 艳 杰 娟 涛 明 超 秀英 华 慧 建国 晓明 海燕 志强")
            .split(u' ');
    const QStringList companies = {QStringLiteral("澄屿科技有限公司"),
                                   QStringLiteral("东方传媒集团"), QStringLiteral("华南大学"),
                                   QStringLiteral("星海贸易公司"),
                                   QStringLiteral("青松律师事务所")};
    const QStringList jobs = {QStringLiteral("总经理"),   QStringLiteral("工程师"),
                              QStringLiteral("记者"),     QStringLiteral("教授"),
                              QStringLiteral("销售经理"), QStringLiteral("律师")};
    const int attendees = 200;
    QRandomGenerator rng(20160520);
    for (int i = 1; i <= attendees; ++i) {
        // Cards run from A0001 to A0200. The CHRY rows below rebuild the same strings to refer to
        // these attendees.
        const QString card = QStringLiteral("A%1").arg(i, 4, 10, QLatin1Char('0'));
        const QString name =
            surnames[int(rng.bounded(surnames.size()))] + given[int(rng.bounded(given.size()))];
        // i * 7919 % 100000000 is evaluated before the addition, so i = 1 gives 800007919 and the
        // number 13800007919. Every 17th attendee has no mobile.
        const QString mobile =
            QStringLiteral("13%1").arg(800000000 + i * 7919 % 100000000, 9, 10, QLatin1Char('0'));
        // DepId is 1 + i % 5, which puts attendee 5 in category 1 and attendee 1 in category 2.
        const NamedRow row = {
            {QStringLiteral("CardId"), card},
            {QStringLiteral("DepId"), qint64(1 + i % categories.size())},
            {QStringLiteral("Name"), name},
            {QStringLiteral("Mobile"), i % 17 == 0 ? QVariant() : QVariant(mobile)},
            {QStringLiteral("WeiXinId"), QStringLiteral("wx_%1").arg(card.toLower())},
            {QStringLiteral("Job"), jobs[i % jobs.size()]},
            {QStringLiteral("Company"), companies[i % companies.size()]},
            {QStringLiteral("Mailbox"), QStringLiteral("%1@example.com").arg(card.toLower())},
            {QStringLiteral("Remark"), QString()},
            {QStringLiteral("Photo"), photoJpeg(name, i)},
            {QStringLiteral("WXImg"), QrJpeg(card)},
            {QStringLiteral("ShopName"), QStringLiteral("%1号店").arg(i % 30 + 1)},
            {QStringLiteral("CusName"), name},
            {QStringLiteral("Address"), QStringLiteral("滨海路%1号").arg(i)}};
        if (!db.AppendRecord(QStringLiteral("Employee"), row, nullptr, &why))
            return fail(why);
    }
    // Meetings are placed relative to the current time: one 120 days ago, one that began an hour
    // ago and runs for eight more hours, and one two weeks ahead.
    const QDateTime now = QDateTime::currentDateTime();
    const struct {
        QString title;
        QDateTime begin, end;
        int members;
        int checkedIn;
    } meetings[] = {
        {QStringLiteral("2015年度总结大会"), now.addDays(-120), now.addDays(-120).addSecs(4 * 3600),
         120, 110},
        {QStringLiteral("互联网交流学习大会"), now.addSecs(-3600), now.addSecs(8 * 3600), 160, 40},
        {QStringLiteral("新品发布会"), now.addDays(14), now.addDays(14).addSecs(3 * 3600), 80, 0},
    };
    qint64 meetingId = 0;
    for (const auto& m : meetings) {
        // The counter follows the meetings' order of insertion and supplies the MeetingId of their
        // CHRY rows.
        ++meetingId;
        const NamedRow row = {{QStringLiteral("Title"), m.title},
                              {QStringLiteral("BeginTime"), m.begin},
                              {QStringLiteral("EndTime"), m.end},
                              {QStringLiteral("Remark"), QStringLiteral("示例会议")}};
        if (!db.AppendRecord(QStringLiteral("Meeting"), row, nullptr, &why))
            return fail(why);
        for (int i = 1; i <= m.members; ++i) {
            // The first checkedIn members are checked in, with times one minute apart from the
            // meeting's start. Every 25th member has ISCH 0, so member 25 of the first meeting is
            // checked in without attending.
            const bool in = i <= m.checkedIn;
            const NamedRow chry = {
                {QStringLiteral("CardId"), QStringLiteral("A%1").arg(i, 4, 10, QLatin1Char('0'))},
                {QStringLiteral("MeetingId"), meetingId},
                {QStringLiteral("ISCH"), qint64(i % 25 == 0 ? 0 : 1)},
                {QStringLiteral("IsQd"), qint64(in ? 1 : 0)},
                {QStringLiteral("QdTime"),
                 in ? QVariant(wholeSeconds(m.begin.addSecs(60 * i))) : QVariant()}};
            if (!db.AppendRecord(QStringLiteral("CHRY"), chry, nullptr, &why))
                return fail(why);
        }
    }
    // A failed commit also goes through fail, which attempts a rollback.
    if (!db.Commit(&why))
        return fail(why);
    return true;
}

}  // namespace serverside
