// The camera dialog with the synthetic video source: the crop frame's sizes, places and clamps,
// the drag rules, the files it writes, the camera choice kept in the global block, and the
// dialog without a camera.
#include <QtTest>

#include <unistd.h>

#include <QComboBox>
#include <QImageReader>
#include <QLabel>
#include <QToolButton>

#include "MessageBoxRecorder.h"
#include "TApplication.h"
#include "UGlobalVar.h"
#include "UTouxiang.h"
#include "VideoSource.h"

Q_DECLARE_METATYPE(TCropRect)

namespace {

void mouse(QWidget* w, QEvent::Type type, QPoint at) {
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, held,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

void drag(Tfrm_Touxiang& d, QPoint from, QPoint to) {
    mouse(d.Image1, QEvent::MouseButtonPress, from);
    mouse(d.Image1, QEvent::MouseMove, to);
    mouse(d.Image1, QEvent::MouseButtonRelease, to);
}

void chooseSize(Tfrm_Touxiang& d, const QString& text) {
    const int i = d.ComboBox1->findText(text);
    QVERIFY(i >= 0);
    d.ComboBox1->setCurrentIndex(i);
    emit d.ComboBox1->activated(i);
}

bool isBlue(const QImage& image, int x, int y) {
    return image.pixelColor(x, y) == QColor(0, 0, 255);
}

QSize jpegSize(const QString& path) {
    QImageReader reader(path);
    return reader.format() == "jpeg" ? reader.size() : QSize();
}

}  // namespace

class TestTouxiang : public QObject {
    Q_OBJECT

    MessageBoxRecorder* boxes = nullptr;

private slots:
    void initTestCase() {
        OpenGlobalVar(ApplicationHandle());
        QVERIFY(GlobalVar);
    }
    void cleanupTestCase() {
        CloseGlobalVar();
        UnlinkGlobalVar(ApplicationHandle());
    }
    void init() {
        SetVideoSourceChoice(QStringLiteral("synthetic"));
        GlobalVar->CameraIndex = 0;
        QFile::remove(Tfrm_Touxiang::VideoFile());
        boxes = new MessageBoxRecorder;
    }
    void cleanup() {
        delete boxes;
        boxes = nullptr;
    }

    void designedControls() {
        Tfrm_Touxiang d;
        QCOMPARE(d.objectName(), QStringLiteral("frm_Touxiang"));
        QCOMPARE(d.windowTitle(), QStringLiteral("头像采集"));
        QCOMPARE(d.size(), QSize(684, 630));
        QCOMPARE(d.btn1->text(), QStringLiteral("拍  照"));
        QCOMPARE(d.btn2->text(), QStringLiteral("捕  捉"));
        QCOMPARE(d.btn3->text(), QStringLiteral("确  认"));
        QCOMPARE(d.btn4->text(), QStringLiteral("设定"));
        QStringList sizes;
        for (int i = 0; i < d.ComboBox1->count(); ++i) sizes << d.ComboBox1->itemText(i);
        QCOMPARE(sizes, QStringList({"160*120", "176*144", "300*225"}));
        QCOMPARE(d.ComboBox1->currentText(), QStringLiteral("300*225"));
        QCOMPARE(d.Image1->size(), QSize(400, 300));
        QCOMPARE(d.Image2->size(), QSize(225, 300));
        QCOMPARE(boxes->count(), 0);
    }

    // Where the frame stands after opening, choosing a size and dragging; the drawn outline.
    void cropFrame_data() {
        QTest::addColumn<QString>("size");
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<TCropRect>("rect");
        QTest::addColumn<bool>("dragged");
        const QPoint c(200, 150);
        QTest::newRow("opening: 224 wide")
            << "300*225" << c << c << TCropRect{88, 0, 312, 300} << true;
        QTest::newRow("160*120") << "160*120" << c << c << TCropRect{140, 70, 260, 230} << true;
        QTest::newRow("176*144") << "176*144" << c << c << TCropRect{128, 62, 272, 238} << true;
        QTest::newRow("300*225 right: clamped at 288")
            << "300*225" << c << QPoint(390, 150) << TCropRect{176, 0, 400, 300} << true;
        QTest::newRow("300*225 left: clamped at 112")
            << "300*225" << c << QPoint(-50, 150) << TCropRect{0, 0, 224, 300} << true;
        QTest::newRow("300*225 never moves vertically")
            << "300*225" << c << QPoint(200, 10) << TCropRect{88, 0, 312, 300} << true;
        QTest::newRow("300*225 sideways and down")
            << "300*225" << c << QPoint(230, 290) << TCropRect{118, 0, 342, 300} << true;
        QTest::newRow("160*120 to the corner")
            << "160*120" << c << QPoint(500, 400) << TCropRect{280, 140, 400, 300} << true;
        QTest::newRow("160*120 to the other corner")
            << "160*120" << QPoint(150, 80) << QPoint(-100, -100) << TCropRect{0, 0, 120, 160}
            << true;
        QTest::newRow("176*144 within the image")
            << "176*144" << c << QPoint(220, 170) << TCropRect{148, 82, 292, 258} << true;
        QTest::newRow("press on the right edge")
            << "300*225" << QPoint(312, 150) << QPoint(250, 150) << TCropRect{88, 0, 312, 300}
            << false;
        QTest::newRow("press on the bottom edge")
            << "160*120" << QPoint(200, 230) << QPoint(200, 200) << TCropRect{140, 70, 260, 230}
            << false;
        QTest::newRow("press outside") << "160*120" << QPoint(20, 20) << QPoint(200, 200)
                                       << TCropRect{140, 70, 260, 230} << false;
        QTest::newRow("press on the left edge") << "160*120" << QPoint(140, 70) << QPoint(150, 80)
                                                << TCropRect{150, 80, 270, 240} << true;
    }
    void cropFrame() {
        QFETCH(QString, size);
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(TCropRect, rect);
        QFETCH(bool, dragged);
        Tfrm_Touxiang d;
        if (size != d.ComboBox1->currentText())
            chooseSize(d, size);
        mouse(d.Image1, QEvent::MouseButtonPress, from);
        QCOMPARE(d.Dragging, dragged);
        mouse(d.Image1, QEvent::MouseMove, to);
        mouse(d.Image1, QEvent::MouseButtonRelease, to);
        QVERIFY(!d.Dragging);
        QCOMPARE(d.CropRect, rect);
        QCOMPARE(d.CropCentre, QPoint((rect.Left + rect.Right) / 2, (rect.Top + rect.Bottom) / 2));

        // The outline lies on the rectangle's lines of the shown image, 2 pixels wide, blue.
        const QImage shown = d.Image1->pixmap().toImage();
        QCOMPARE(shown.size(), QSize(400, 300));
        const int midY = (rect.Top + rect.Bottom) / 2, midX = (rect.Left + rect.Right) / 2;
        QVERIFY(isBlue(shown, qMax(rect.Left, 0), midY));
        QVERIFY(isBlue(shown, qMin(rect.Right - 1, 399), midY));
        QVERIFY(isBlue(shown, midX, qMax(rect.Top, 0)));
        QVERIFY(isBlue(shown, midX, qMin(rect.Bottom - 1, 299)));
        QVERIFY(!isBlue(shown, midX, midY));
        if (rect.Left >= 3)
            QVERIFY(!isBlue(shown, rect.Left - 3, midY));
        if (rect.Right <= 396)
            QVERIFY(!isBlue(shown, rect.Right + 2, midY));
    }

    // A drag after a size change starts from the centre, not from where the frame stood.
    void dragAfterSizeChange() {
        Tfrm_Touxiang d;
        drag(d, QPoint(200, 150), QPoint(400, 150));
        QCOMPARE(d.CropCentre, QPoint(288, 150));
        chooseSize(d, QStringLiteral("160*120"));
        QCOMPARE(d.CropCentre, QPoint(200, 150));
        drag(d, QPoint(200, 150), QPoint(230, 120));
        QCOMPARE(d.CropCentre, QPoint(230, 120));
        QCOMPARE(d.CropRect, (TCropRect{170, 40, 290, 200}));
    }

    void confirmedSizes_data() {
        QTest::addColumn<QString>("size");
        QTest::addColumn<QSize>("jpeg");
        QTest::newRow("160*120") << "160*120" << QSize(120, 160);
        QTest::newRow("176*144") << "176*144" << QSize(144, 176);
        QTest::newRow("300*225") << "300*225" << QSize(225, 300);
    }
    void confirmedSizes() {
        QFETCH(QString, size);
        QFETCH(QSize, jpeg);
        Tfrm_Touxiang d;
        d.show();
        QTRY_VERIFY(!d.VideoWindow->LastFrame().isNull());
        if (size != d.ComboBox1->currentText())
            chooseSize(d, size);
        d.btn1->click();
        QCOMPARE(jpegSize(Tfrm_Touxiang::VideoFile()), QSize(400, 300));
        d.btn2->click();
        QCOMPARE(d.CropBitmap.size(), jpeg);
        QCOMPARE(d.Image2->pixmap().size(), QSize(225, 300));
        d.btn3->click();
        QCOMPARE(d.result(), 1);
        QVERIFY(!d.isVisible());
        QCOMPARE(jpegSize(Tfrm_Touxiang::VideoFile()), jpeg);
        QCOMPARE(boxes->count(), 0);
        // The preview is torn down on close.
        QVERIFY(!d.VideoWindow->IsOpen());
    }

    // The grab holds the synthetic picture, not a black panel; the crop carries its pixels.
    void grabHoldsThePicture() {
        Tfrm_Touxiang d;
        d.show();
        QTRY_VERIFY(!d.VideoWindow->LastFrame().isNull());
        d.btn1->click();
        const QImage frame = d.FrameBitmap;
        QCOMPARE(frame.size(), QSize(400, 300));
        int dark = 0;
        for (int y = 0; y < 300; y += 10)
            for (int x = 0; x < 400; x += 10) dark += qGray(frame.pixel(x, y)) < 16;
        QVERIFY2(dark < 120 * 0.2 * 10, "the grab is mostly black");
        QCOMPARE(QImage(Tfrm_Touxiang::VideoFile()).size(), QSize(400, 300));
        d.btn2->click();
        QCOMPARE(d.CropBitmap.pixelColor(112, 150), frame.pixelColor(200, 150));
    }

    // "拍  照" then the close box: video.jpg holds the whole frame and the result is no OK.
    void grabThenClose() {
        Tfrm_Touxiang d;
        d.show();
        d.btn1->click();
        d.close();
        QVERIFY(d.result() != 1);
        QCOMPARE(jpegSize(Tfrm_Touxiang::VideoFile()), QSize(400, 300));
    }

    // "video.jpg" is shared by every client started from the folder: each write puts a whole new
    // file in its place (written aside, then renamed), so a reader that holds the old file keeps
    // it whole and no half-written file is ever seen under the name. The confirmed photo is
    // handed to the caller as the very bytes written.
    void videoFileReplacedWhole() {
        const QString path = Tfrm_Touxiang::VideoFile();
        const QString held = QFileInfo(path).dir().filePath(QStringLiteral("held-by-a-reader.jpg"));
        QFile::remove(held);
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an earlier client's photo");
        old.close();
        // A second name for the same file, as a reader that has it open sees it.
        QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(held).constData()),
                 0);
        auto contents = [](const QString& file) {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        Tfrm_Touxiang d;
        d.show();
        d.btn1->click();
        QCOMPARE(contents(held), QByteArray("an earlier client's photo"));
        QCOMPARE(jpegSize(path), QSize(400, 300));
        d.btn2->click();
        d.btn3->click();
        QCOMPARE(d.result(), 1);
        QCOMPARE(jpegSize(path), QSize(225, 300));
        QCOMPARE(d.PhotoJpeg, contents(path));
        QCOMPARE(contents(held), QByteArray("an earlier client's photo"));
        QFile::remove(held);
        const QStringList left = QFileInfo(path).dir().entryList({QStringLiteral("video.jpg*")},
                                                                 QDir::Files | QDir::Hidden);
        QCOMPARE(left, QStringList({QStringLiteral("video.jpg")}));
    }

    // "捕  捉" before any grab crops the blank image with the outline on it.
    void captureBeforeGrab() {
        Tfrm_Touxiang d;
        d.btn2->click();
        QCOMPARE(d.CropBitmap.size(), QSize(225, 300));
        QCOMPARE(d.CropBitmap.pixelColor(112, 150), QColor(Qt::white));
        QVERIFY(d.CropBitmap.pixelColor(0, 150).blue() > 200);
    }

    // "确  认" with no crop: an error report, nothing written, the dialog stays open.
    void confirmWithoutCrop() {
        Tfrm_Touxiang d;
        d.show();
        d.btn3->click();
        QCOMPARE(boxes->count(), 1);
        QCOMPARE(boxes->last().icon, MsgIcon::Error);
        QVERIFY(!boxes->last().text.isEmpty());
        QVERIFY(d.isVisible());
        QVERIFY(!QFile::exists(Tfrm_Touxiang::VideoFile()));
    }

    void noCamera() {
        SetVideoSourceChoice(QStringLiteral("none"));
        Tfrm_Touxiang d;
        QCOMPARE(boxes->count(), 1);
        QCOMPARE(boxes->last().text, QStringLiteral("对不起，没有找到摄像头连接！"));
        QCOMPARE(boxes->last().caption, QStringLiteral("提示"));
        QCOMPARE(boxes->last().icon, MsgIcon::Information);
        QCOMPARE(d.cbb1->count(), 0);
        QVERIFY(!d.VideoWindow->IsOpen());
        // Still usable: a grab copies the empty (black) preview, and the crop is confirmed.
        d.show();
        d.btn1->click();
        QCOMPARE(d.FrameBitmap.pixelColor(200, 150), QColor(Qt::black));
        d.btn2->click();
        d.btn3->click();
        QCOMPARE(d.result(), 1);
        QCOMPARE(jpegSize(Tfrm_Touxiang::VideoFile()), QSize(225, 300));
        // "设定" with no camera stores -1, and the next dialog opens no device from it.
        Tfrm_Touxiang again;
        again.btn4->click();
        QCOMPARE(GlobalVar->CameraIndex, -1);
        QVERIFY(!again.VideoWindow->IsOpen());
    }

    // The stored camera is preselected; one outside the list falls back to the first camera
    // without changing what is stored; "设定" stores the choice and rebuilds the preview.
    void cameraIndex_data() {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("previewed");
        QTest::newRow("first") << 0 << 0;
        QTest::newRow("third") << 2 << 2;
        QTest::newRow("beyond the list") << 3 << 0;
        QTest::newRow("far beyond") << 99 << 0;
        QTest::newRow("negative") << -1 << 0;
    }
    void cameraIndex() {
        QFETCH(int, stored);
        QFETCH(int, previewed);
        SetVideoSourceChoice(QStringLiteral("synthetic:3"));
        GlobalVar->CameraIndex = stored;
        Tfrm_Touxiang d;
        QCOMPARE(d.cbb1->count(), 3);
        QCOMPARE(d.cbb1->currentIndex(), previewed);
        QCOMPARE(d.VideoWindow->OpenIndex(), previewed);
        QCOMPARE(GlobalVar->CameraIndex, stored);
        d.cbb1->setCurrentIndex(1);
        d.btn4->click();
        QCOMPARE(GlobalVar->CameraIndex, 1);
        QCOMPARE(d.VideoWindow->OpenIndex(), 1);
        d.reject();
        // The next dialog, in either module, starts with the camera chosen.
        Tfrm_Touxiang next;
        QCOMPARE(next.cbb1->currentIndex(), 1);
        QCOMPARE(next.VideoWindow->OpenIndex(), 1);
    }

    // A folder that cannot be written: the file error is reported and the dialog stays open.
    void unwritableFolder() {
        const QString path = Tfrm_Touxiang::VideoFile();
        QDir().mkpath(path);  // a folder in the file's place cannot be written as a file
        Tfrm_Touxiang d;
        d.show();
        d.btn2->click();
        d.btn3->click();
        QDir().rmdir(path);
        QCOMPARE(boxes->count(), 1);
        QCOMPARE(boxes->last().icon, MsgIcon::Error);
        QVERIFY(boxes->last().text.contains(QStringLiteral("video.jpg")));
        QVERIFY(d.isVisible());
        QVERIFY(d.result() != 1);
    }
};

QTEST_MAIN(TestTouxiang)
#include "test_touxiang.moc"
