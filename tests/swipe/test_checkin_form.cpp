// What of the desk needs no server: the padding of the list style, the number recovered
// from a caption, the digit filter and ShowImage, on forms made directly from the modules'
// code.
#include <QLayout>
#include <QtTest>

#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTableView>
#include <QtEndian>
#include <limits>
#include <memory>

#include "Attendance/WorkFormUnit1.h"
#include "CheckinListView.h"
#include "CheckinText.h"
#include "Swipe/WorkFormUnit1.h"
#include "TClientDataSet.h"
#include "TDBAccessor.h"
#include "TQBClientModule.h"

// Checks the parts of both check-in desks that run without a database server, building Swipe and
// Attendance forms directly and calling their helpers, filters and layout, including through the
// shared TCheckinForm base.
class TestCheckinForm : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the text, the target width, the fill character and the expected result.
    // Widths count a Chinese character as two and any other character as one, and the fill goes in
    // front of the text.
    void fillString_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QChar>("fill");
        QTest::addColumn<QString>("padded");
        const QChar cr(13);
        // Carriage return (code 13) is the fill here, the same padding that appears in the
        // list-style caption of numberFromCaption. Four digits in width 12 need 12 - 4 = 8 fill
        // characters.
        QTest::newRow("number") << "1003" << 12 << cr << QString(8, cr) + "1003";
        // Two brackets count 1 each and the two Chinese characters count 2 each, so 2 + 4 = 6,
        // leaving 18 - 6 = 12 spaces.
        QTest::newRow("chinese counts two")
            << "(王五)" << 18 << QChar(' ') << QString(12, ' ') + "(王五)";
        QTest::newRow("empty time") << "" << 25 << QChar(' ') << QString(25, ' ');
        // Two brackets plus eight Chinese characters at 2 each give 2 + 16 = 18, which is the
        // width itself, so nothing is added.
        QTest::newRow("exactly the width")
            << "(欧阳修文忠公集八)" << 18 << QChar(' ') << "(欧阳修文忠公集八)";
        // A text already wider than the width comes back whole and is never truncated to fit.
        QTest::newRow("longer, never cut") << "12345678901234" << 12 << cr << "12345678901234";
        // With width zero no padding is owed, so the text comes back unchanged.
        QTest::newRow("zero width") << "ab" << 0 << QChar(' ') << "ab";
    }

    void fillString() {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QChar, fill);
        QFETCH(QString, padded);
        Swipe::TWorkForm form;
        // The direct call and the meta-object call below must give the same string, so FillString
        // has to stay invokable by name with exactly these argument types.
        QCOMPARE(form.FillString(text, width, fill), padded);
        QString viaMeta;
        // invokeMethod returns false if the form's meta-object has no FillString taking QString,
        // int and QChar, which fails the test before the result is compared.
        QVERIFY(QMetaObject::invokeMethod(&form, "FillString", Q_RETURN_ARG(QString, viaMeta),
                                          Q_ARG(QString, text), Q_ARG(int, width),
                                          Q_ARG(QChar, fill)));
        QCOMPARE(viaMeta, padded);
    }

    // Each row gives a view style, the caption an item shows in that style, and the card number
    // the desk must recover from it.
    void numberFromCaption_data() {
        using Checkin::ViewStyle;
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("number");
        const QString cr(QChar(13));
        // The report style only trims the surrounding blanks, so the bracket stays part of the
        // number.
        QTest::newRow("report") << int(ViewStyle::Report) << " 10(03 "
                                << "10(03";
        // In list style the leading carriage-return fill is dropped, and the number ends where the
        // blank padding before the bracketed name begins.
        QTest::newRow("list") << int(ViewStyle::List)
                              << cr.repeated(8) + "1003" + QString(12, ' ') + "(王五)      2024"
                              << "1003";
        // In the icon styles the number is the text before the first opening bracket, here
        // followed by a carriage return and the time.
        QTest::newRow("large") << int(ViewStyle::LargeIcon)
                               << "1003(王五)" + cr + "2024-01-02 03:04:05"
                               << "1003";
        // A quote inside the number is kept as it stands; the cut happens only at the bracket.
        QTest::newRow("small") << int(ViewStyle::SmallIcon) << "7'7(欧阳)"
                               << "7'7";
        // With no bracket in the caption, the whole caption is the number.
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
        // Every single quote in the card number is doubled, so the whole input stays one string
        // literal. The statement marks the person signed with the server time, only for the given
        // meeting and where ISCH=1.
        const QString sql = Checkin::SignSql(QStringLiteral("1';update CHRY set IsQd=1;--"), 7);
        QCOMPARE(sql, QStringLiteral(
                          "update CHRY set IsQd=1,QdTime=convert(varchar(100),getdate(),120) where "
                          "CardId='1'';update CHRY set IsQd=1;--' and MeetingId=7 and ISCH=1"));
        // The undo statement clears the sign flag and time, quoting the card number the same way;
        // it has no ISCH condition.
        QCOMPARE(Checkin::UndoSql(QStringLiteral("7'7"), 1),
                 QStringLiteral(
                     "update CHRY set IsQd=0,QdTime=NULL where CardId='7''7' and MeetingId=1"));
    }

    // Each row pairs a typed character with whether the card-number filter lets it through.
    void edt1KeyPress_data() {
        QTest::addColumn<QChar>("key");
        QTest::addColumn<bool>("passes");
        QTest::newRow("0") << QChar('0') << true;
        QTest::newRow("9") << QChar('9') << true;
        // Character 8 is backspace, which must pass so that typed digits can still be erased.
        QTest::newRow("backspace") << QChar(8) << true;
        QTest::newRow("letter") << QChar('a') << false;
        QTest::newRow("blank") << QChar(' ') << false;
        QTest::newRow("enter") << QChar(13) << false;
        // The full-width digit one is rejected even though Unicode counts it as a digit, so the
        // filter accepts ASCII 0 to 9 only.
        QTest::newRow("full-width digit") << QChar(0xFF11) << false;
    }

    void edt1KeyPress() {
        QFETCH(QChar, key);
        QFETCH(bool, passes);
        Swipe::TWorkForm swipe;
        Attendance::TWorkForm attendance;
        // edt1KeyPress is reached through the shared base on both desks, so both must filter
        // alike.
        for (Checkin::TCheckinForm* form : {static_cast<Checkin::TCheckinForm*>(&swipe),
                                            static_cast<Checkin::TCheckinForm*>(&attendance)}) {
            QChar k = key;
            form->edt1KeyPress(form, k);
            // A rejected key is not reported by a return value; the filter changes the character
            // to 0 in place.
            QCOMPARE(k, passes ? key : QChar(0));
        }
    }

    // The screen of both desks: every control in its order, with its caption and settings.
    void screen_data() {
        QTest::addColumn<bool>("swipe");
        QTest::newRow("Swipe") << true;
        QTest::newRow("Attendance") << false;
    }

    // The same checks run on both desks; Attendance differs only in lacking btn4 and in its report
    // columns.
    void screen() {
        QFETCH(bool, swipe);
        std::unique_ptr<Checkin::TCheckinForm> form;
        if (swipe)
            form = std::make_unique<Swipe::TWorkForm>();
        else
            form = std::make_unique<Attendance::TWorkForm>();
        QCOMPARE(form->windowTitle(), QStringLiteral("人员签到"));
        QCOMPARE(form->size(), QSize(800, 526));
        QCOMPARE(form->font().family(), QStringLiteral("宋体"));
        QCOMPARE(form->font().pixelSize(), 12);

        // findChildren goes through the object tree in order, so matching this list checks both
        // which named controls exist and the order in which they sit in the tree.
        QStringList order = {"pnl1",      "pnl2",       "lbl4", "cbbMeeting", "lbl5",
                             "edtCardNo", "lblStation", "btn1", "btn2",       "btn3",
                             "btn4",      "lbl1",       "lbl2", "lbl3",       "lblTotal",
                             "lblIsSign", "lblNoSign",  "rg1",  "rg2",        "lv1"};
        // The Attendance desk has no undo button, so btn4 is left out of what it must show.
        if (!swipe)
            order.removeAll(QStringLiteral("btn4"));
        QStringList found;
        for (QWidget* w : form->findChildren<QWidget*>())
            if (order.contains(w->objectName()))
                found << w->objectName();
        QCOMPARE(found, order);

        const auto text = [&](const char* name) {
            QWidget* w = form->findChild<QWidget*>(QLatin1String(name));
            if (auto* label = qobject_cast<QLabel*>(w))
                return label->text();
            if (auto* button = qobject_cast<QPushButton*>(w))
                return button->text();
            if (auto* box = qobject_cast<QGroupBox*>(w))
                return box->title();
            // Any other widget type yields "?", so a control whose type changed fails the caption
            // check instead of passing by accident.
            return QStringLiteral("?");
        };
        const QList<std::pair<const char*, QString>> captions = {
            {"pnl1", QStringLiteral("活动主题：")}, {"lbl4", QStringLiteral("选择会议")},
            {"lbl5", QStringLiteral("读卡")},       {"lblStation", QString()},
            {"btn1", QStringLiteral("开始签到")},   {"btn2", QStringLiteral("结束签到")},
            {"btn3", QStringLiteral("录入人员")},   {"lbl1", QStringLiteral("参会总人数：")},
            {"lbl2", QStringLiteral("已签到：")},   {"lbl3", QStringLiteral("未签到：")},
            {"lblTotal", QStringLiteral("0")},      {"lblIsSign", QStringLiteral("0")},
            {"lblNoSign", QStringLiteral("0")},     {"rg1", QStringLiteral("显示样式")},
            {"rg2", QStringLiteral("显示内容")}};
        for (const auto& [name, caption] : captions) QCOMPARE(text(name), caption);
        if (swipe)
            QCOMPARE(text("btn4"), QStringLiteral("撤销签到"));

        QVERIFY(form->btn1->isEnabled());
        QVERIFY(!form->btn2->isEnabled());
        QCOMPARE(form->pnl1->height(), 49);
        // At least the design's 104: the counts have a row of their own so that five-digit
        // counts and the status line both show in full.
        QVERIFY(form->pnl2->height() >= 104);
        // pnl2's height must come from its layout's size hint rather than a fixed figure, so it
        // grows with the counts row.
        QCOMPARE(form->pnl2->height(), form->pnl2->layout()->sizeHint().height());
        QCOMPARE(form->pnl1->font().pixelSize(), 27);
        QVERIFY(form->pnl1->font().bold());
        QCOMPARE(form->pnl1->palette().color(QPalette::WindowText), QColor(Qt::red));
        QCOMPARE(form->pnl1->palette().color(QPalette::Window), QColor(Qt::white));
        QCOMPARE(form->lblStation->palette().color(QPalette::WindowText), QColor(Qt::red));
        for (QLabel* count : {form->lblTotal, form->lblIsSign, form->lblNoSign}) {
            QCOMPARE(count->font().pixelSize(), 35);
            QVERIFY(count->font().bold());
            QCOMPARE(count->palette().color(QPalette::WindowText), QColor(Qt::red));
        }
        QCOMPARE(form->cbbMeeting->width(), 145);
        QVERIFY(!form->cbbMeeting->isEditable());
        QCOMPARE(form->edtCardNo->width(), 121);
        // The card-number edit carries no practical length limit, so long card reads reach the
        // desk whole.
        QCOMPARE(form->edtCardNo->maxLength(), std::numeric_limits<int>::max());

        // The radio groups: items in one row of columns, "大图标" and "显示全部" chosen.
        const auto items = [](QGroupBox* group) {
            // Collects each radio button's text in tree order, then appends the checked one last,
            // so four options give a list of five.
            QStringList all;
            QString chosen;
            for (QRadioButton* b : group->findChildren<QRadioButton*>()) {
                all << b->text();
                if (b->isChecked())
                    chosen = b->text();
            }
            return all << chosen;
        };
        QCOMPARE(items(form->rg1),
                 (QStringList{"详细信息", "列表样式", "大图标", "小图标", "大图标"}));
        QCOMPARE(items(form->rg2),
                 (QStringList{"显示全部", "只显示签到", "只显示未签到", "显示全部"}));

        // Docked in the main window's panel, every caption shows in full.
        QWidget panel;
        // The main window's panel is larger than the form's own 800 by 526, and the form is
        // stretched to fill it.
        panel.resize(838, 521);
        form->setParent(&panel);
        form->setGeometry(panel.rect());
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        for (QAbstractButton* b : form->pnl2->findChildren<QAbstractButton*>()) {
            // A radio button needs room for its indicator and the gap before its text besides the
            // text itself; push buttons add nothing.
            const int indicator =
                qobject_cast<QRadioButton*>(b)
                    ? b->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
                          b->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing)
                    : 0;
            QVERIFY2(b->width() >= b->fontMetrics().horizontalAdvance(b->text()) + indicator,
                     qPrintable(b->text()));
            // The button's rectangle is mapped from its parent into pnl2's coordinates, so one
            // clipped by the panel edge fails even when it is wide enough.
            QVERIFY2(form->pnl2->rect().contains(
                         b->geometry().translated(b->parentWidget()->mapTo(form->pnl2, QPoint()))),
                     qPrintable(b->text()));
        }
        // The panel is destroyed before the unique_ptr at the end of the scope and would delete
        // the form as its child; taking the form back out leaves a single owner.
        form->setParent(nullptr);

        // The list: report style and empty until the first fill.
        QCOMPARE(form->lv1->Style(), Checkin::ViewStyle::Report);
        QCOMPARE(form->lv1->Count(), 0);
        auto* report = form->lv1->findChild<QTableView*>(QStringLiteral("lv1Report"));
        QVERIFY(report);
        QCOMPARE(form->lv1->currentWidget(), report);
        QVERIFY(report->showGrid());
        QCOMPARE(report->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(report->selectionMode(), QAbstractItemView::ExtendedSelection);
        // Swipe's report has six columns and Attendance's eight; each width is checked against the
        // model's column count.
        const QList<int> widths = swipe ? QList<int>{80, 120, 100, 100, 200, 160}
                                        : QList<int>{80, 120, 100, 100, 100, 100, 160, 160};
        QList<int> shown;
        for (int c = 0; c < report->model()->columnCount(); ++c) shown << report->columnWidth(c);
        QCOMPARE(shown, widths);
    }

    // A large-icon caption shows its two lines, number with name over the time, neither cut.
    void largeIconCaptionShowsBothLines() {
        // A list with one column titled and sized as given, and no parent, so it shows as a window
        // of its own.
        Checkin::TListView lv(QStringList{QStringLiteral("编号")}, QList<int>{80}, nullptr);
        QFont font(QStringLiteral("宋体"));
        font.setPixelSize(12);
        lv.setFont(font);
        lv.resize(838, 400);
        const QString first = QStringLiteral("A0002(王小明)");
        const QString second = QStringLiteral("2026-12-17 05:24:55");
        // One row whose caption joins the two lines with a carriage return, shown in the
        // large-icon style.
        lv.Fill(Checkin::ViewStyle::LargeIcon,
                std::make_unique<Checkin::TRowList>(
                    std::vector<Checkin::TListRow>{{first + QChar(13) + second, {}, 1}}));
        lv.show();
        QVERIFY(QTest::qWaitForWindowExposed(&lv));
        const QImage image = lv.grab().toImage();
        // The rows below the picture that hold dark text pixels, as bands of consecutive rows,
        // and the widest run of dark pixels in each band.
        QList<std::pair<int, int>> bands;  // height, width of the text
        // inBand is true while the previous scanned row held dark pixels, so each run of such rows
        // forms one band.
        bool inBand = false;
        // Only the rows from 4 below y = 128 to y = 188, and never past the image's bottom, are
        // scanned.
        for (int y = 128 + 4; y < std::min(image.height(), 128 + 60); ++y) {
            int left = image.width(), right = -1;
            // Only the left 200 columns are searched, and a pixel counts as dark text when its
            // grey level is under 100.
            for (int x = 0; x < 200; ++x)
                if (qGray(image.pixel(x, y)) < 100) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            // A row with no dark pixel ends the current band, so the blank gap between the two
            // lines splits them.
            if (right < 0) {
                inBand = false;
                continue;
            }
            if (!inBand)
                bands.append({0, 0});
            inBand = true;
            bands.last().first++;
            bands.last().second = std::max(bands.last().second, right - left + 1);
        }
        // Two lines drawn one above the other give two bands; merged or missing lines give another
        // count.
        QCOMPARE(bands.size(), 2);
        const QFontMetrics metrics(lv.font());
        // A 4-pixel allowance covers the blank edges of the first and last glyphs, while a line
        // cut short falls below it.
        QVERIFY(bands.at(0).second >= metrics.horizontalAdvance(first) - 4);
        QVERIFY(bands.at(1).second >= metrics.horizontalAdvance(second) - 4);
    }

    // Both desks set their accessor alike and open their modal modules unembedded.
    void accessorAndClientModule() {
        Swipe::TWorkForm swipe;
        Attendance::TWorkForm attendance;
        for (Checkin::TCheckinForm* form : {static_cast<Checkin::TCheckinForm*>(&swipe),
                                            static_cast<Checkin::TCheckinForm*>(&attendance)}) {
            // The accessor must be a child object named dba and be the same object the form's dba
            // member points to.
            QCOMPARE(form->findChild<TDBAccessor*>(QStringLiteral("dba")), form->dba);
            QCOMPARE(form->dba->TaskTimeout, 10);
            QVERIFY(!form->dba->RaiseInTransaction);
            QVERIFY(!form->dba->EnableBCD);
            QCOMPARE(form->dba->IsolationLevel, TIsolationLevel::CursorStability);
            QVERIFY(!form->dba->EnableLoadBalance);
            QVERIFY(!form->module->InActiveForm);
            QVERIFY(form->Cds);
        }
    }

    // The check-in sound ships beside the program: a short PCM wave file.
    void shippedSound() {
        // The program directory comes from ROLLCALL_BIN_DIR; the path is shown when the file does
        // not open.
        QFile wave(qEnvironmentVariable("ROLLCALL_BIN_DIR") + QStringLiteral("/qdcg.wav"));
        QVERIFY2(wave.open(QIODevice::ReadOnly), qPrintable(wave.fileName()));
        const QByteArray bytes = wave.readAll();
        QVERIFY(bytes.size() > 44);
        // A WAVE file begins with "RIFF"; bytes 8 to 15 hold "WAVE" and the "fmt " chunk tag.
        QCOMPARE(bytes.left(4), QByteArray("RIFF"));
        QCOMPARE(bytes.mid(8, 8), QByteArray("WAVEfmt "));
        const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(bytes.constData() + at); };
        const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
        // Offset 20 holds the audio format, which is 1 for PCM.
        QCOMPARE(u16(20), quint16(1));  // PCM
        // Offset 28 holds the byte rate, the bytes played per second, which is the divisor for the
        // length below.
        const quint32 byteRate = u32(28);
        QVERIFY(byteRate > 0);
        const int data = bytes.indexOf("data");
        QVERIFY(data > 0);
        // The four bytes after the "data" tag give the size of the sound data. For example, 44100
        // bytes at 88200 bytes per second last 0.5 seconds.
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

        // Three rows: a valid 40 by 30 JPEG, an empty field, and bytes that are not a picture.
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
        // The lower-case field name still finds QdPhoto. A shown picture clears the caption and
        // gives the label a pixmap of the JPEG's size.
        QVERIFY(form.ShowImage(&cds, QStringLiteral("qdphoto"), &caption, &image));
        QCOMPARE(caption.text(), QString());
        QCOMPARE(image.pixmap().size(), QSize(40, 30));
        cds.Next();  // an empty field
        // An empty field still returns true: the caption shows the no-photo text and the picture
        // is cleared.
        QVERIFY(form.ShowImage(&cds, QStringLiteral("QdPhoto"), &caption, &image));
        QCOMPARE(caption.text(), QStringLiteral("无照片"));
        QVERIFY(image.pixmap().isNull());
        cds.Next();  // not a JPEG
        // Bytes that do not decode return false, and so does a field that does not exist.
        QVERIFY(!form.ShowImage(&cds, QStringLiteral("QdPhoto"), &caption, &image));
        QVERIFY(!form.ShowImage(&cds, QStringLiteral("NoSuchField"), &caption, &image));
        QCOMPARE(caption.text(), QStringLiteral("无照片"));
        // Missing objects answer False and change nothing.
        QVERIFY(!form.ShowImage(nullptr, QStringLiteral("QdPhoto"), &caption, &image));
        // A null dataset, caption or image returns false without touching the caption, which still
        // holds the text from the empty field.
        QVERIFY(!form.ShowImage(&cds, QStringLiteral("QdPhoto"), nullptr, &image));
        QVERIFY(!form.ShowImage(&cds, QStringLiteral("QdPhoto"), &caption, nullptr));
        QCOMPARE(caption.text(), QStringLiteral("无照片"));
        // A dataset without rows reads as an empty field.
        TClientDataSet empty;
        // A dataset with a field but no rows has no current record to read.
        empty.AddField(QStringLiteral("QdPhoto"), TFieldType::ftBlob);
        empty.CreateDataSet();
        caption.setText(QStringLiteral("old"));
        QVERIFY(form.ShowImage(&empty, QStringLiteral("QdPhoto"), &caption, &image));
        QCOMPARE(caption.text(), QStringLiteral("无照片"));
    }
};

// QTEST_MAIN creates the application object that the forms and widgets need before it runs every
// private slot in order.
QTEST_MAIN(TestCheckinForm)
#include "test_checkin_form.moc"
