// The badge module against a real qbnode: the module library loaded through TQBClientModule and
// shown modally as Roster (mode 0) and the card check-in (mode 1) show it; badges written as
// PDF into the folder ROLLCALL_BADGE_PDF_DIR names, turned back into pictures with pdftoppm and
// read with zbarimg; the photo stored and cleared in Employee.
#include <QtTest>

#include <QLabel>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include "BadgeDrawing.h"
#include "BadgePdfFolder.h"
#include "FormDriving.h"
#include "HostFixture.h"
#include "MessageBoxRecorder.h"
#include "ModuleMappings.h"
#include "ModuleUnderTest.h"
#include "PageOutput.h"
#include "QbnodeFixture.h"
#include "TQBParcel.h"
#include "TUserConnection.h"
#include "TestPictures.h"
#include "UGlobalVar.h"
#include "VideoSource.h"

namespace {

// The program's folder of the running test: its own folder, so tests side by side never share
// video.jpg or the modules folder.
QString programFile(const QString& name) {
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

const QColor kPhotoColour(30, 90, 200);
const QString kSaveFailed = QStringLiteral("对不起，头像保存失败，请稍候再试！");
const QString kSaved = QStringLiteral("头像保存成功！");
const QString kNoPrinter = QStringLiteral("对不起，没有找到可用的打印机，学员证没有打印！");

// Pixels inside the rectangle of a picture that are greyer than the limit.
int pixelsBelow(const QImage& image, const QRect& area, int grey) {
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (qGray(image.pixel(x, y)) < grey)
                ++count;
    return count;
}

// Dark pixels, and pixels that are not white.
int darkPixels(const QImage& image, const QRect& area) {
    return pixelsBelow(image, area, 128);
}
int inkPixels(const QImage& image, const QRect& area) {
    return pixelsBelow(image, area, 240);
}

// Rows of the rectangle that hold a dark pixel.
int inkRows(const QImage& image, const QRect& area) {
    int rows = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        rows += darkPixels(image, QRect(area.left(), y, area.width(), 1)) > 0 ? 1 : 0;
    return rows;
}

// A word of a PDF's text and where it lies, in design units (1/96 inch) from the page's corner.
struct TPdfWord {
    QString text;
    QRectF box;
};

// The words pdftotext finds, in reading order, with the boxes of their glyphs.
QList<TPdfWord> pdfWords(const QString& pdf) {
    const QString html =
        RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">"
        "([^<]*)</word>"));
    QList<TPdfWord> words;
    for (const QRegularExpressionMatch& m : word.globalMatch(html)) {
        const double unit = 96.0 / 72.0;  // PDF points to design units
        QString text = m.captured(5);
        text.replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&quot;"), QLatin1String("\""))
            .replace(QLatin1String("&apos;"), QLatin1String("'"))
            .replace(QLatin1String("&amp;"), QLatin1String("&"));
        words.append(
            {text, QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()) * unit,
                          QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()) * unit)});
    }
    return words;
}

QString withoutBlanks(QString text) {
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

}  // namespace

class TestBadges : public QObject, HostFixture {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> pdfDir;
    std::unique_ptr<MessageBoxRecorder> boxes;
    std::unique_ptr<ModuleUnderTest> module;

    QStringList pdfs() const {
        QStringList names = QDir(pdfDir->path()).entryList({QStringLiteral("*.pdf")}, QDir::Files);
        names.sort();
        return names;
    }

    // One modal display of the badge form with these goods; act ends it.
    bool show(const QVariant& mode, const QString& number,
              const std::function<void(QWidget*)>& act) {
        module->Fill = [mode, number](TQBParcel* goods) {
            if (mode.isValid())
                goods->PutIntegerGoods(QStringLiteral("mode"), mode.toInt());
            goods->PutStringGoods(QStringLiteral("DatabaseId"), QStringLiteral("kelt"));
            goods->PutStringGoods(QStringLiteral("CardId"), number);
        };
        return module->ShowModal(act);
    }
    TQBParcel* out() { return module->Loader().OutParcel(); }
    static void click(QWidget* form, const char* name) {
        QPushButton* button = Child<QPushButton>(form, name);
        QVERIFY2(button, name);
        QVERIFY2(button->isVisible(), name);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // The badge PDF turned into a picture at the resolution.
    QImage rendered(const QString& pdf, int dpi) {
        const QString stem = pdfDir->filePath(QStringLiteral("page%1").arg(dpi));
        RunTool(QStringLiteral("pdftoppm"),
                {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
                 QStringLiteral("-singlefile"), pdf, stem});
        return QImage(stem + QStringLiteral(".png"));
    }

    // The camera dialog once it is the active modal window.
    static QWidget* cameraDialog() {
        QWidget* dialog = nullptr;
        [&] {
            QTRY_VERIFY(QApplication::activeModalWidget() &&
                        QApplication::activeModalWidget()->objectName() ==
                            QLatin1String("frm_Touxiang"));
            dialog = QApplication::activeModalWidget();
        }();
        return dialog;
    }
    // 拍 照, 捕 捉 and 确 认 in the camera dialog: a 225 x 300 crop.
    static void confirmCameraPhoto() {
        QWidget* dialog = cameraDialog();
        if (!dialog)
            return;
        QTest::qWait(300);
        for (const char* name : {"btn1", "btn2", "btn3"}) Child<QToolButton>(dialog, name)->click();
    }

private slots:
    void initTestCase() { QVERIFY2(StartHost(), qPrintable(HostError())); }

    void cleanupTestCase() { StopHost(); }

    void init() {
        QVERIFY(server.Exec(QStringLiteral("delete from Employee")));
        const QString insert = QStringLiteral(
            "insert into Employee(CardId,DepId,Name,Company,Photo,WXImg) values(?1,1,?2,?3,?4,?5)");
        QVERIFY(server.Exec(
            insert,
            {QStringLiteral("B001"), QStringLiteral("张三丰"), QStringLiteral("武当科技有限公司"),
             PhotoJpeg(300, 400, kPhotoColour), QrJpeg(QStringLiteral("B001"))}));
        // A photo and a QR image narrower than 120 pixels.
        QVERIFY(server.Exec(
            insert, {QStringLiteral("B002"), QStringLiteral("李四"), QStringLiteral("乙公司"),
                     PhotoJpeg(90, 120, Qt::green), QrJpeg(QStringLiteral("B002"), 3)}));
        QVERIFY(server.Exec(
            insert, {QStringLiteral("O'1"), QStringLiteral("欧阳"), QStringLiteral("戊公司"),
                     PhotoJpeg(300, 400, Qt::red), QByteArray()}));
        pdfDir = std::make_unique<QTemporaryDir>();
        qputenv("ROLLCALL_BADGE_PDF_DIR", pdfDir->path().toUtf8());
        boxes = std::make_unique<MessageBoxRecorder>();
        module = std::make_unique<ModuleUnderTest>(QStringLiteral("Badges"), connection.get());
        QVERIFY2(module->Mount(), qPrintable(module->Error()));
    }

    void cleanup() {
        QVERIFY(!module || !module->LeftOpen());
        module.reset();
        boxes.reset();
        qunsetenv("ROLLCALL_BADGE_PDF_DIR");
    }

    // The badge PDF: a 90 x 130 mm page, the photo at the left, the name and one line lower the
    // company to its right, and below them a QR image that reads back as the attendee number.
    void badgePdf() {
        QString name, company;
        QVERIFY(show(0, QStringLiteral("B001"), [&](QWidget* form) {
            name = Child<QLabel>(form, "lblName")->text();
            company = Child<QLabel>(form, "lblGroup")->text();
            click(form, "btn7");
            click(form, "btn5");
        }));
        QCOMPARE(name, QStringLiteral("张三丰"));
        QCOMPARE(company, QStringLiteral("武当科技有限公司"));
        QCOMPARE(boxes->count(), 0);
        QCOMPARE(pdfs().size(), 1);
        const QString pdf = pdfDir->filePath(pdfs().first());
        QVERIFY2(pdfs().first().startsWith(QLatin1String("B001_")), qPrintable(pdfs().first()));

        const QString info = RunTool(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\n"))),
                 qPrintable(info));
        // 90 x 130 mm is 255.1 x 368.5 points; the PDF holds whole points.
        const QRegularExpressionMatch size =
            QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts"))
                .match(info);
        QVERIFY2(size.hasMatch(), qPrintable(info));
        QVERIFY(qAbs(size.captured(1).toDouble() * 25.4 / 72 - 90.0) < 0.5);
        QVERIFY(qAbs(size.captured(2).toDouble() * 25.4 / 72 - 130.0) < 0.5);

        // At 96 dots per inch one pixel is one design unit of the badge.
        const QImage page = rendered(pdf, 96);
        QVERIFY2(qAbs(page.width() - 340) <= 1 && qAbs(page.height() - 491) <= 1,
                 "not 90 x 130 mm");
        QVERIFY(Near(page.pixelColor(89, 228), kPhotoColour));
        QVERIFY(Near(page.pixelColor(24, 140), kPhotoColour));
        QVERIFY(Near(page.pixelColor(153, 315), kPhotoColour));
        QVERIFY(Near(page.pixelColor(89, 325), Qt::white, 10));
        QVERIFY2(darkPixels(page, QRect(167, 149, 135, 22)) > 60, "no name in its box");
        QVERIFY2(darkPixels(page, QRect(167, 175, 148, 15)) > 30, "no company in its box");
        // The name is set larger than the company (bold 16 against regular 10 points, both
        // shrunk alike where the font's line is taller than its box): its characters stand
        // taller.
        QVERIFY(inkRows(page, QRect(167, 149, 135, 22)) >
                inkRows(page, QRect(167, 175, 148, 15)) + 3);
        // Nothing above the objects, between the name column and the page edge, or below them.
        QCOMPARE(inkPixels(page, QRect(0, 0, 340, 134)), 0);
        QCOMPARE(inkPixels(page, QRect(317, 0, 23, 491)), 0);
        QCOMPARE(inkPixels(page, QRect(0, 322, 340, 169)), 0);
        QVERIFY2(darkPixels(page, QRect(178, 206, 106, 106)) > 1000, "no QR image in its box");

        const QImage fine = rendered(pdf, 300);
        QVERIFY(!fine.isNull());
        const QString qrFile = pdfDir->filePath(QStringLiteral("qr.png"));
        QVERIFY(fine.save(qrFile));
        QCOMPARE(DecodeQrFile(qrFile), QStringLiteral("B001"));
    }

    // What each button answers the caller in each mode, and how many badges it printed.
    void buttons_data() {
        QTest::addColumn<QVariant>("mode");
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<bool>("checkInVisible");
        QTest::addColumn<int>("answer");  // -1: no "excute" goods at all
        QTest::addColumn<int>("printed");
        QTest::newRow("check-in: print") << QVariant(1) << QStringList{"btn7"} << true << 1 << 1;
        QTest::newRow("check-in: check in") << QVariant(1) << QStringList{"btn6"} << true << 1 << 0;
        QTest::newRow("check-in: close") << QVariant(1) << QStringList{"btn5"} << true << 0 << 0;
        QTest::newRow("check-in: close box")
            << QVariant(1) << QStringList{"window"} << true << -1 << 0;
        QTest::newRow("print only: print twice")
            << QVariant(0) << QStringList{"btn7", "btn7", "btn5"} << false << 0 << 2;
        QTest::newRow("print only: close box")
            << QVariant(0) << QStringList{"btn7", "window"} << false << -1 << 1;
        QTest::newRow("no mode: print only")
            << QVariant() << QStringList{"btn7", "btn5"} << false << 0 << 1;
        QTest::newRow("other mode: print stays")
            << QVariant(5) << QStringList{"btn7", "btn6"} << true << 1 << 1;
    }

    void buttons() {
        QFETCH(QVariant, mode);
        QFETCH(QStringList, clicks);
        QFETCH(bool, checkInVisible);
        QFETCH(int, answer);
        QFETCH(int, printed);
        bool visible = false;
        QStringList stillOpen;
        QVERIFY(show(mode, QStringLiteral("B001"), [&](QWidget* form) {
            visible = Child<QPushButton>(form, "btn6")->isVisible();
            for (const QString& name : clicks) {
                if (!form->isVisible())
                    break;
                if (name == QLatin1String("window"))
                    form->close();
                else
                    QTest::mouseClick(Child<QPushButton>(form, name.toLatin1().constData()),
                                      Qt::LeftButton);
                if (form->isVisible())
                    stillOpen << name;
            }
        }));
        QCOMPARE(visible, checkInVisible);
        QCOMPARE(stillOpen, clicks.mid(0, clicks.size() - 1));
        QCOMPARE(boxes->count(), 0);
        if (answer < 0) {
            QVERIFY(!out()->GoodsExists(QStringLiteral("excute")));
        } else {
            QCOMPARE(out()->GetGoodsType(QStringLiteral("excute")), GoodsType::Boolean);
            QCOMPARE(out()->GetBooleanGoods(QStringLiteral("excute")), answer == 1);
        }
        QCOMPARE(pdfs().size(), printed);
    }

    // With no PDF folder set and no printer installed, "打 印" says so and prints nothing: the
    // check-in mode answers nothing and the form stays open.
    void noPrinter() {
        if (HasDefaultPrinter())
            QSKIP("this machine has a printer");
        qunsetenv("ROLLCALL_BADGE_PDF_DIR");
        bool open = false;
        QVERIFY(show(1, QStringLiteral("B001"), [&](QWidget* form) {
            click(form, "btn7");
            open = form->isVisible();
            form->close();
        }));
        QVERIFY(open);
        QCOMPARE(boxes->count(), 1);
        QCOMPARE(boxes->last().text, kNoPrinter);
        QCOMPARE(boxes->last().caption, QStringLiteral("提示"));
        QVERIFY(!out()->GoodsExists(QStringLiteral("excute")));
        QCOMPARE(pdfs().size(), 0);
    }

    // A PDF folder that cannot be made: a box naming the file, nothing counts as printed.
    void pdfFolderUnwritable() {
        const QString blocker = pdfDir->filePath(QStringLiteral("file"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        qputenv("ROLLCALL_BADGE_PDF_DIR", (blocker + QStringLiteral("/badges")).toUtf8());
        bool open = false;
        QVERIFY(show(1, QStringLiteral("B001"), [&](QWidget* form) {
            click(form, "btn7");
            open = form->isVisible();
            form->close();
        }));
        QVERIFY(open);
        QCOMPARE(boxes->count(), 1);
        QVERIFY2(boxes->last().text.startsWith(
                     QStringLiteral("对不起，学员证文件保存失败，请检查输出文件夹！\n") + blocker),
                 qPrintable(boxes->last().text));
        // The reason in the operator's words.
        QVERIFY2(boxes->last().text.endsWith(QStringLiteral(
                     "\n无法创建这个文件夹：路径中有同名的文件，或没有创建文件夹的权限")),
                 qPrintable(boxes->last().text));
        QVERIFY(!out()->GoodsExists(QStringLiteral("excute")));
    }

    // The preview shows the badge in Qt's print preview; closing it prints nothing and, in the
    // check-in mode, checks nobody in.
    void preview() {
        bool previewed = false;
        QVERIFY(show(1, QStringLiteral("B001"), [&](QWidget* form) {
            QTimer::singleShot(50, [&] {
                auto* dialog =
                    qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
                previewed = dialog != nullptr;
                if (dialog)
                    dialog->reject();
            });
            click(form, "btn4");
            QVERIFY(form->isVisible());
            form->close();
        }));
        QVERIFY(previewed);
        QVERIFY(!out()->GoodsExists(QStringLiteral("excute")));
        QCOMPARE(pdfs().size(), 0);
    }

    // "保 存" right after opening (the stored photo shown) fails and changes nothing; after
    // "清 除" it empties the stored photo; for a number that no attendee has it says so.
    void storePhoto() {
        const QByteArray before =
            server.Scalar(QStringLiteral("select Photo from Employee where CardId='B001'"))
                .toByteArray();
        QVERIFY(!before.isEmpty());
        QVERIFY(show(0, QStringLiteral("B001"), [&](QWidget* form) {
            click(form, "btn3");
            form->close();
        }));
        QCOMPARE(boxes->count(), 1);
        QCOMPARE(boxes->last().text, kSaveFailed);
        QCOMPARE(boxes->last().caption, QStringLiteral("操作提示"));
        QCOMPARE(boxes->last().icon, MsgIcon::Error);
        QCOMPARE(server.Scalar(QStringLiteral("select Photo from Employee where CardId='B001'"))
                     .toByteArray(),
                 before);

        QVERIFY(show(0, QStringLiteral("B001"), [&](QWidget* form) {
            click(form, "btn2");
            QVERIFY(Child<QLabel>(form, "img1")->pixmap().isNull());
            click(form, "btn3");
            form->close();
        }));
        QCOMPARE(boxes->last().text, kSaved);
        QCOMPARE(boxes->last().caption, QStringLiteral("提示"));
        QCOMPARE(boxes->last().icon, MsgIcon::Information);
        QVERIFY(server
                    .Scalar(QStringLiteral(
                        "select length(ifnull(Photo,'')) from Employee where CardId='B001'"))
                    .toInt() == 0);
        // Only that attendee's photo.
        QVERIFY(!server.Scalar(QStringLiteral("select Photo from Employee where CardId='B002'"))
                     .toByteArray()
                     .isEmpty());
        // A number that no attendee has (none given, or deleted meanwhile).
        const QList<QVariantList> stored =
            server.Query(QStringLiteral("select CardId, Photo from Employee order by ID"));
        for (const QString& number : {QString(), QStringLiteral("Z999")}) {
            boxes->clear();
            QVERIFY(show(0, number, [&](QWidget* form) {
                click(form, "btn2");
                click(form, "btn3");
                form->close();
            }));
            QCOMPARE(boxes->count(), 1);
            QCOMPARE(boxes->last().text,
                     QStringLiteral("对不起，学员资料中没有这个编号，头像没有保存！"));
            QCOMPARE(boxes->last().caption, QStringLiteral("操作提示"));
            QCOMPARE(boxes->last().icon, MsgIcon::Error);
        }
        QCOMPARE(server.Query(QStringLiteral("select CardId, Photo from Employee order by ID")),
                 stored);
    }

    // How the two pictures and the labels show: a number without a row shows "(无)" in both
    // panels and empty labels; pictures from 120 pixels wide are stretched to their box, narrower
    // ones keep their size; a number with a quote finds its row.
    void shownInfo_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("photoCaption");
        QTest::addColumn<QString>("qrCaption");
        QTest::addColumn<bool>("photoStretched");
        QTest::addColumn<bool>("qrStretched");
        QTest::newRow("no row") << "X999"
                                << ""
                                << "(无)"
                                << "(无)" << false << false;
        QTest::newRow("wide pictures") << "B001"
                                       << "张三丰"
                                       << ""
                                       << "" << true << true;
        QTest::newRow("narrow pictures") << "B002"
                                         << "李四"
                                         << ""
                                         << "" << false << false;
        QTest::newRow("quote, no QR") << "O'1"
                                      << "欧阳"
                                      << ""
                                      << "(无)" << true << false;
    }

    void shownInfo() {
        QFETCH(QString, number);
        QFETCH(QString, name);
        QFETCH(QString, photoCaption);
        QFETCH(QString, qrCaption);
        QFETCH(bool, photoStretched);
        QFETCH(bool, qrStretched);
        QString shownName, company, pnl1, pnl3;
        bool photo = false, qr = false, img1Scaled = false, img2Scaled = false;
        QVERIFY(show(0, number, [&](QWidget* form) {
            shownName = Child<QLabel>(form, "lblName")->text();
            company = Child<QLabel>(form, "lblGroup")->text();
            pnl1 = Child<QLabel>(form, "pnl1")->text();
            pnl3 = Child<QLabel>(form, "pnl3")->text();
            photo = !Child<QLabel>(form, "img1")->pixmap().isNull();
            qr = !Child<QLabel>(form, "img2")->pixmap().isNull();
            img1Scaled = Child<QLabel>(form, "img1")->hasScaledContents();
            img2Scaled = Child<QLabel>(form, "img2")->hasScaledContents();
            form->close();
        }));
        QCOMPARE(boxes->count(), 0);
        QCOMPARE(shownName, name);
        QCOMPARE(company.isEmpty(), name.isEmpty());
        QCOMPARE(pnl1, photoCaption);
        QCOMPARE(pnl3, qrCaption);
        QCOMPARE(photo, photoCaption.isEmpty());
        QCOMPARE(qr, qrCaption.isEmpty());
        if (photo)
            QCOMPARE(img1Scaled, photoStretched);
        if (qr)
            QCOMPARE(img2Scaled, qrStretched);
    }

    // "拍 照" opens the camera dialog: a confirmed crop becomes the photo shown, "保 存" stores
    // exactly that file's bytes and the badge prints it; a dialog closed without confirming
    // leaves the stored photo shown, which "保 存" then refuses to store again.
    void cameraPhoto_data() {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirmed") << true;
        QTest::newRow("closed") << false;
    }

    void cameraPhoto() {
        QFETCH(bool, confirm);
        SetVideoSourceChoice(QStringLiteral("synthetic"));
        const QString video = programFile(QStringLiteral("video.jpg"));
        QFile::remove(video);
        const QByteArray before =
            server.Scalar(QStringLiteral("select Photo from Employee where CardId='B001'"))
                .toByteArray();
        bool dialogShown = false;
        QSize shownPhoto;
        QVERIFY(show(0, QStringLiteral("B001"), [&](QWidget* form) {
            QTimer::singleShot(0, [&] {
                QTRY_VERIFY(QApplication::activeModalWidget() &&
                            QApplication::activeModalWidget()->objectName() ==
                                QLatin1String("frm_Touxiang"));
                QWidget* dialog = QApplication::activeModalWidget();
                dialogShown = true;
                QTest::qWait(300);
                if (!confirm) {
                    dialog->close();
                    return;
                }
                for (const char* name : {"btn1", "btn2", "btn3"})
                    Child<QToolButton>(dialog, name)->click();
            });
            click(form, "btn1");
            shownPhoto = Child<QLabel>(form, "img1")->pixmap().size();
            click(form, "btn3");
            click(form, "btn7");
            click(form, "btn5");
        }));
        SetVideoSourceChoice(QString());
        QVERIFY(dialogShown);
        QCOMPARE(pdfs().size(), 1);
        const QImage page = rendered(pdfDir->filePath(pdfs().first()), 96);
        const QByteArray after =
            server.Scalar(QStringLiteral("select Photo from Employee where CardId='B001'"))
                .toByteArray();
        if (confirm) {
            QFile file(video);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray crop = file.readAll();
            QCOMPARE(QImage::fromData(crop, "JPEG").size(), QSize(225, 300));
            QCOMPARE(shownPhoto, QSize(225, 300));
            QCOMPARE(boxes->last().text, kSaved);
            QCOMPARE(after, crop);
            QVERIFY(!Near(page.pixelColor(89, 228), kPhotoColour, 20));
        } else {
            QCOMPARE(shownPhoto, QSize(300, 400));
            QCOMPARE(boxes->last().text, kSaveFailed);
            QCOMPARE(after, before);
            QVERIFY(Near(page.pixelColor(89, 228), kPhotoColour));
        }
    }

    // The module is unloaded after every use: a second load at other addresses prints again,
    // so nothing of the first load (a font family, say) was left in a process-wide cache.
    void secondLoadPrints() {
        QVERIFY(show(0, QStringLiteral("B001"), [&](QWidget* form) {
            click(form, "btn7");
            form->close();
        }));
        const auto ranges =
            MappedRanges(ModuleUnderTest::ProgramModuleFile(QStringLiteral("Badges")));
        QVERIFY(!ranges.isEmpty());
        module.reset();
        QVERIFY2(
            MappedRanges(ModuleUnderTest::ProgramModuleFile(QStringLiteral("Badges"))).isEmpty(),
            "the module stayed loaded");
        const ReservedRanges reserved(ranges);
#ifndef __SANITIZE_ADDRESS__
        // Under AddressSanitizer its own mappings may have taken some of those addresses.
        QVERIFY(reserved.AllHeld());
#endif
        module = std::make_unique<ModuleUnderTest>(QStringLiteral("Badges"), connection.get());
        QVERIFY2(module->Mount(), qPrintable(module->Error()));
        QVERIFY(show(0, QStringLiteral("B001"), [&](QWidget* form) {
            click(form, "btn7");
            form->close();
        }));
        module.reset();
        QCOMPARE(pdfs().size(), 2);
    }

    // The longest name and company the columns hold (50 and 100 GBK bytes), and texts a little
    // too wide for one line at the template's size: each stays inside its box, whole (shrunk,
    // then wrapped) where it fits at the readable minimum, else cut with "…" at the end.
    void longTexts_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("company");
        QTest::addColumn<bool>("nameWhole");
        QTest::addColumn<bool>("companyWhole");
        QTest::newRow("chinese, longest")
            << QStringLiteral("欧阳明月清风徐来水波不兴举酒属客诵明月之诗歌窈窕章")
            << QStringLiteral(
                   "北京市海淀区中关村科技园区人工智能与大数据应用技术联合研究院暨华北地区国"
                   "际会议会展服务股份有限总公司")
            << true << false;
        QTest::newRow("latin, longest")
            << QStringLiteral("Maximilian Alexander Konstantin von Hohenberg-Leed")
            << QStringLiteral(
                   "International Association of Conference Organisers and Event "
                   "Management Professionals (Asia Pacific)")
            << true << false;
        QTest::newRow("chinese, shrunk")
            << QStringLiteral("司马相如卓文君长卿琴心")
            << QStringLiteral("北京中关村国际会议会展服务有限公司") << true << true;
        QTest::newRow("latin, shrunk")
            << QStringLiteral("Konstantin Hohenberg")
            << QStringLiteral("Hohenberg Conference Services Limited") << true << true;
    }

    void longTexts() {
        QFETCH(QString, name);
        QFETCH(QString, company);
        QFETCH(bool, nameWhole);
        QFETCH(bool, companyWhole);
        QVERIFY(server.Exec(
            QStringLiteral(
                "insert into Employee(CardId,DepId,Name,Company) values('L001',1,?1,?2)"),
            {name, company}));
        const QString ellipsis(QChar(0x2026));
        QVERIFY(show(0, QStringLiteral("L001"), [&](QWidget* form) {
            // The form's labels show a text too long for them cut with "…", the whole text
            // in their tooltip; the badge takes the whole text.
            for (const char* name : {"lblName", "lblGroup"}) {
                auto* label = Child<QLabel>(form, name);
                QLabel reference(label->parentWidget());
                reference.setFont(label->font());
                reference.setPalette(label->palette());
                reference.setAlignment(label->alignment());
                reference.setGeometry(label->geometry());
                const QString cut = label->fontMetrics().elidedText(label->text(), Qt::ElideRight,
                                                                    label->contentsRect().width());
                reference.setText(cut);
                QVERIFY2(label->grab().toImage() == reference.grab().toImage(),
                         qPrintable(QStringLiteral("%1 does not show \"%2\"").arg(name, cut)));
            }
            QCOMPARE(Child<QLabel>(form, "lblName")->text(), name);
            QCOMPARE(Child<QLabel>(form, "lblGroup")->text(), company);
            click(form, "btn7");
            click(form, "btn5");
        }));
        QCOMPARE(pdfs().size(), 1);
        const QString pdf = pdfDir->filePath(pdfs().first());

        const Badges::TBadgeLayout layout = Badges::BadgeLayout();
        QString shownName, shownCompany;
        for (const TPdfWord& word : pdfWords(pdf)) {
            const char* where = layout.name.contains(word.box.center())      ? "name"
                                : layout.company.contains(word.box.center()) ? "company"
                                                                             : nullptr;
            QVERIFY2(where, qPrintable(word.text));
            const QRectF box = qstrcmp(where, "name") == 0 ? layout.name : layout.company;
            // pdftotext rounds to a tenth of a point.
            QVERIFY2(box.adjusted(-0.2, -0.2, 0.2, 0.2).contains(word.box),
                     qPrintable(QStringLiteral("%1 leaves the %2 box").arg(word.text, where)));
            (qstrcmp(where, "name") == 0 ? shownName : shownCompany) += word.text;
        }
        const auto check = [&](const QString& shown, const QString& full, bool whole) {
            if (whole) {
                QCOMPARE(withoutBlanks(shown), withoutBlanks(full));
            } else {
                QVERIFY2(shown.endsWith(ellipsis), qPrintable(shown));
                const QString kept = withoutBlanks(shown.chopped(1));
                QVERIFY2(kept.size() >= 10 && withoutBlanks(full).startsWith(kept),
                         qPrintable(shown));
            }
        };
        check(shownName, name, nameWhole);
        check(shownCompany, company, companyWhole);

        // No ink outside the two text boxes (the badge has no pictures).
        QImage page = rendered(pdf, 96);
        QPainter blank(&page);
        blank.fillRect(layout.name, Qt::white);
        blank.fillRect(layout.company, Qt::white);
        blank.end();
        QCOMPARE(inkPixels(page, page.rect()), 0);
    }

    // A number without a row still prints: a badge without name, company and pictures.
    void emptyBadge() {
        QVERIFY(show(1, QStringLiteral("X999"), [&](QWidget* form) { click(form, "btn7"); }));
        QVERIFY(out()->GetBooleanGoods(QStringLiteral("excute")));
        QCOMPARE(pdfs().size(), 1);
        const QImage page = rendered(pdfDir->filePath(pdfs().first()), 96);
        QVERIFY(qAbs(page.width() - 340) <= 1 && qAbs(page.height() - 491) <= 1);
        QCOMPARE(inkPixels(page, page.rect()), 0);
    }

    // The read fails (the table is gone): the box, and the design texts stay.
    void readFails() {
        QVERIFY(server.Exec(QStringLiteral("alter table Employee rename to EmployeeAway")));
        QString shownName;
        const bool shown = show(0, QStringLiteral("B001"), [&](QWidget* form) {
            shownName = Child<QLabel>(form, "lblName")->text();
            form->close();
        });
        QVERIFY(server.Exec(QStringLiteral("alter table EmployeeAway rename to Employee")));
        QVERIFY(shown);
        QCOMPARE(boxes->count(), 1);
        QCOMPARE(boxes->last().text, QStringLiteral("对不起，显示学员信息失败，请稍后再试！"));
        QCOMPARE(boxes->last().caption, QStringLiteral("提示"));
        QCOMPARE(shownName, QStringLiteral("lblName"));
    }

    // Badge file names never leave the folder and never overwrite an earlier badge.
    void pdfNames_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("stem");
        QTest::newRow("plain") << "A0001"
                               << "A0001";
        QTest::newRow("path") << "../../etc/x"
                              << "______etc_x";
        QTest::newRow("drive and backslash") << "c:\\a"
                                             << "c__a";
        QTest::newRow("blank") << "  "
                               << "badge";
        QTest::newRow("chinese") << "张三"
                                 << "张三";
    }

    void pdfNames() {
        QFETCH(QString, number);
        QFETCH(QString, stem);
        const QDateTime when(QDate(2026, 1, 2), QTime(3, 4, 5));
        QString first, second, why;
        QVERIFY(Badges::SaveNewBadgePdf(pdfDir->path(), number, when, "one", &first, &why));
        QCOMPARE(QFileInfo(first).absolutePath(), QFileInfo(pdfDir->path()).absoluteFilePath());
        QCOMPARE(QFileInfo(first).fileName(), stem + QStringLiteral("_20260102-030405.pdf"));
        QVERIFY(Badges::SaveNewBadgePdf(pdfDir->path(), number, when, "two", &second, &why));
        QCOMPARE(QFileInfo(second).fileName(), stem + QStringLiteral("_20260102-030405_2.pdf"));
        QFile one(first), two(second);
        QVERIFY(one.open(QIODevice::ReadOnly) && two.open(QIODevice::ReadOnly));
        QCOMPARE(one.readAll(), QByteArray("one"));
        QCOMPARE(two.readAll(), QByteArray("two"));
    }

    // A symbolic link under the next badge's name, pointing out of the folder, is never
    // followed: the badge takes the next free name and nothing appears where the link points.
    void pdfNameTakenByLink_data() {
        QTest::addColumn<bool>("dangling");
        QTest::newRow("dangling link") << true;
        QTest::newRow("link to a file") << false;
    }
    void pdfNameTakenByLink() {
        QFETCH(bool, dangling);
        QTemporaryDir outside;
        const QString target = outside.filePath(QStringLiteral("escaped.pdf"));
        if (!dangling) {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("kept");
        }
        const QDateTime when(QDate(2026, 1, 2), QTime(3, 4, 5));
        QVERIFY(QFile::link(target, pdfDir->filePath(QStringLiteral("B001_20260102-030405.pdf"))));
        QString file, why;
        QVERIFY(Badges::SaveNewBadgePdf(pdfDir->path(), QStringLiteral("B001"), when, "badge",
                                        &file, &why));
        QCOMPARE(QFileInfo(file).fileName(), QStringLiteral("B001_20260102-030405_2.pdf"));
        QVERIFY(!QFileInfo(file).isSymLink());
        QFile target1(target);
        if (dangling) {
            QVERIFY(!target1.exists());
        } else {
            QVERIFY(target1.open(QIODevice::ReadOnly));
            QCOMPARE(target1.readAll(), QByteArray("kept"));
        }
    }

    // A camera photo shows stretched to the 125 x 167 box, as a stored photo of its width does,
    // also for an attendee without a photo or with a narrow one.
    void cameraPhotoFillsTheBox_data() {
        QTest::addColumn<QString>("number");
        QTest::newRow("no stored photo") << "B003";
        QTest::newRow("narrow stored photo") << "B002";
    }
    void cameraPhotoFillsTheBox() {
        QFETCH(QString, number);
        QVERIFY(server.Exec(
            QStringLiteral("insert into Employee(CardId,DepId,Name) values('B003',1,'王五')")));
        SetVideoSourceChoice(QStringLiteral("synthetic"));
        bool scaled = false;
        QString caption;
        QVERIFY(show(0, number, [&](QWidget* form) {
            QTimer::singleShot(0, [&] { confirmCameraPhoto(); });
            click(form, "btn1");
            scaled = Child<QLabel>(form, "img1")->hasScaledContents();
            caption = Child<QLabel>(form, "pnl1")->text();
            form->close();
        }));
        SetVideoSourceChoice(QString());
        QVERIFY(scaled);
        QCOMPARE(caption, QString());
    }

    // "保 存" stores the photo shown: a later camera dialog closed without "确  认" has written
    // the whole frame to "video.jpg", but neither the shown nor the stored photo changes.
    void unconfirmedCameraKeepsShownPhoto() {
        SetVideoSourceChoice(QStringLiteral("synthetic"));
        const QString video = programFile(QStringLiteral("video.jpg"));
        QFile::remove(video);
        QByteArray confirmed;
        QSize shown;
        QVERIFY(show(0, QStringLiteral("B001"), [&](QWidget* form) {
            QTimer::singleShot(0, [&] { confirmCameraPhoto(); });
            click(form, "btn1");
            QFile file(video);
            QVERIFY(file.open(QIODevice::ReadOnly));
            confirmed = file.readAll();
            QTimer::singleShot(0, [&] {
                QWidget* dialog = cameraDialog();
                if (!dialog)
                    return;
                Child<QToolButton>(dialog, "btn1")->click();
                dialog->close();
            });
            click(form, "btn1");
            shown = Child<QLabel>(form, "img1")->pixmap().size();
            click(form, "btn3");
            form->close();
        }));
        SetVideoSourceChoice(QString());
        QFile file(video);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QImage::fromData(file.readAll(), "JPEG").size(), QSize(400, 300));
        QCOMPARE(shown, QSize(225, 300));
        QCOMPARE(boxes->last().text, kSaved);
        const QByteArray stored =
            server.Scalar(QStringLiteral("select Photo from Employee where CardId='B001'"))
                .toByteArray();
        QCOMPARE(QImage::fromData(stored, "JPEG").size(), QSize(225, 300));
        QCOMPARE(stored, confirmed);
    }
};

QTEST_MAIN(TestBadges)
#include "test_badges.moc"
