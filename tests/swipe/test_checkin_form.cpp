// What of the desk needs no server: the padding of the list style, the number recovered
// from a caption, the digit filter and ShowImage, on forms made directly from the modules'
// code.
#include <QtTest>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QtEndian>

#include "../../modules/Attendance/WorkFormUnit1.h"
#include "../../modules/Swipe/WorkFormUnit1.h"
#include "CheckinText.h"
#include "TClientDataSet.h"

class TestCheckinForm : public QObject {
    Q_OBJECT

private slots:
    void fillString_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QChar>("fill");
        QTest::addColumn<QString>("padded");
        const QChar cr(13);
        QTest::newRow("number") << "1003" << 12 << cr << QString(8, cr) + "1003";
        QTest::newRow("chinese counts two")
            << "(王五)" << 18 << QChar(' ') << QString(12, ' ') + "(王五)";
        QTest::newRow("empty time") << "" << 25 << QChar(' ') << QString(25, ' ');
        QTest::newRow("exactly the width")
            << "(欧阳修文忠公集八)" << 18 << QChar(' ') << "(欧阳修文忠公集八)";
        QTest::newRow("longer, never cut") << "12345678901234" << 12 << cr << "12345678901234";
        QTest::newRow("zero width") << "ab" << 0 << QChar(' ') << "ab";
    }

    void fillString() {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QChar, fill);
        QFETCH(QString, padded);
        Swipe::TWorkForm form;
        QCOMPARE(form.FillString(text, width, fill), padded);
        QString viaMeta;
        QVERIFY(QMetaObject::invokeMethod(&form, "FillString", Q_RETURN_ARG(QString, viaMeta),
                                          Q_ARG(QString, text), Q_ARG(int, width),
                                          Q_ARG(QChar, fill)));
        QCOMPARE(viaMeta, padded);
    }

    void numberFromCaption_data() {
        using Checkin::ViewStyle;
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("number");
        const QString cr(QChar(13));
        QTest::newRow("report") << int(ViewStyle::Report) << " 10(03 "
                                << "10(03";
        QTest::newRow("list") << int(ViewStyle::List)
                              << cr.repeated(8) + "1003" + QString(12, ' ') + "(王五)      2024"
                              << "1003";
        QTest::newRow("large") << int(ViewStyle::LargeIcon)
                               << "1003(王五)" + cr + "2024-01-02 03:04:05"
                               << "1003";
        QTest::newRow("small") << int(ViewStyle::SmallIcon) << "7'7(欧阳)"
                               << "7'7";
        QTest::newRow("no bracket") << int(ViewStyle::SmallIcon) << "1003"
                                    << "1003";
    }

    void numberFromCaption() {
        QFETCH(int, style);
        QFETCH(QString, caption);
        QFETCH(QString, number);
        QCOMPARE(Checkin::NumberFromCaption(Checkin::ViewStyle(style), caption), number);
    }

    void quotedStatements() {
        const QString sql = Checkin::SignSql(QStringLiteral("1';update CHRY set IsQd=1;--"), 7);
        QCOMPARE(sql, QStringLiteral(
                          "update CHRY set IsQd=1,QdTime=convert(varchar(100),getdate(),120) where "
                          "CardId='1'';update CHRY set IsQd=1;--' and MeetingId=7 and ISCH=1"));
        QCOMPARE(Checkin::UndoSql(QStringLiteral("7'7"), 1),
                 QStringLiteral(
                     "update CHRY set IsQd=0,QdTime=NULL where CardId='7''7' and MeetingId=1"));
    }

    void edt1KeyPress_data() {
        QTest::addColumn<QChar>("key");
        QTest::addColumn<bool>("passes");
        QTest::newRow("0") << QChar('0') << true;
        QTest::newRow("9") << QChar('9') << true;
        QTest::newRow("backspace") << QChar(8) << true;
        QTest::newRow("letter") << QChar('a') << false;
        QTest::newRow("blank") << QChar(' ') << false;
        QTest::newRow("enter") << QChar(13) << false;
        QTest::newRow("full-width digit") << QChar(0xFF11) << false;
    }

    void edt1KeyPress() {
        QFETCH(QChar, key);
        QFETCH(bool, passes);
        Swipe::TWorkForm swipe;
        Attendance::TWorkForm attendance;
        for (Checkin::TCheckinForm* form : {static_cast<Checkin::TCheckinForm*>(&swipe),
                                            static_cast<Checkin::TCheckinForm*>(&attendance)}) {
            QChar k = key;
            form->edt1KeyPress(form, k);
            QCOMPARE(k, passes ? key : QChar(0));
        }
    }

    // The check-in sound ships beside the program: a short PCM wave file.
    void shippedSound() {
        QFile wave(qEnvironmentVariable("ROLLCALL_BIN_DIR") + QStringLiteral("/qdcg.wav"));
        QVERIFY2(wave.open(QIODevice::ReadOnly), qPrintable(wave.fileName()));
        const QByteArray bytes = wave.readAll();
        QVERIFY(bytes.size() > 44);
        QCOMPARE(bytes.left(4), QByteArray("RIFF"));
        QCOMPARE(bytes.mid(8, 8), QByteArray("WAVEfmt "));
        const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(bytes.constData() + at); };
        const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
        QCOMPARE(u16(20), quint16(1));  // PCM
        const quint32 byteRate = u32(28);
        QVERIFY(byteRate > 0);
        const int data = bytes.indexOf("data");
        QVERIFY(data > 0);
        const double seconds = double(u32(data + 4)) / byteRate;
        QVERIFY2(seconds > 0.05 && seconds < 2.0, qPrintable(QString::number(seconds)));
    }

    void showImage() {
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(picture.save(&buffer, "JPEG"));

        TClientDataSet cds;
        cds.AddField(QStringLiteral("QdPhoto"), TFieldType::ftBlob);
        cds.CreateDataSet();
        cds.Append();
        cds.FieldByName(QStringLiteral("QdPhoto"))->SetAsBytes(jpeg);
        cds.Append();
        cds.Append();
        cds.FieldByName(QStringLiteral("QdPhoto"))->SetAsBytes(QByteArray("not a picture"));
        cds.First();

        Swipe::TWorkForm form;
        QLabel caption(QStringLiteral("old"));
        QLabel image;
        QVERIFY(form.ShowImage(&cds, QStringLiteral("qdphoto"), &caption, &image));
        QCOMPARE(caption.text(), QString());
        QCOMPARE(image.pixmap().size(), QSize(40, 30));
        cds.Next();  // an empty field
        QVERIFY(form.ShowImage(&cds, QStringLiteral("QdPhoto"), &caption, &image));
        QCOMPARE(caption.text(), QStringLiteral("无照片"));
        QVERIFY(image.pixmap().isNull());
        cds.Next();  // not a JPEG
        QVERIFY(!form.ShowImage(&cds, QStringLiteral("QdPhoto"), &caption, &image));
        QVERIFY(!form.ShowImage(&cds, QStringLiteral("NoSuchField"), &caption, &image));
        QCOMPARE(caption.text(), QStringLiteral("无照片"));
    }
};

QTEST_MAIN(TestCheckinForm)
#include "test_checkin_form.moc"
