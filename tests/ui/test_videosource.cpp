// The live camera picture: scaled into the preview in its own proportions and centred, black
// around it, whatever shape the camera's frames have.
#include <QtTest>

#include "VideoSource.h"

class TestVideoSource : public QObject {
    Q_OBJECT

private slots:
    void keepsProportions_data() {
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QRect>("picture");
        QTest::newRow("4:3 fills the 4:3 preview") << QSize(640, 480) << QRect(0, 0, 400, 300);
        // For 1280x720 into 400x300 the width limits: scale 400/1280 gives 400x225, leaving 75
        // rows, about 38 above; for 480x640 the height limits: 300/640 gives 225x300, about 88
        // columns each side.
        QTest::newRow("16:9 keeps bands above and below")
            << QSize(1280, 720) << QRect(0, 38, 400, 225);
        QTest::newRow("upright keeps bands at the sides")
            << QSize(480, 640) << QRect(88, 0, 225, 300);
    }
    void keepsProportions() {
        QFETCH(QSize, frame);
        QFETCH(QRect, picture);
        TVideoPreview preview;
        preview.resize(400, 300);
        QImage image(frame, QImage::Format_RGB32);
        // A solid red frame makes the picture's extent readable from the grabbed pixels.
        image.fill(Qt::red);
        preview.SetFrame(image);
        // The grab must come back at the preview's size, 400x300, not the frame's.
        const QImage shown = preview.Grab();
        QCOMPARE(shown.size(), QSize(400, 300));
        int red = 0, black = 0;
        QRect reds;
        // Each pixel is counted as red or dark; red ones widen the bounding rectangle reds.
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QColor c = shown.pixelColor(x, y);
                if (c.red() > 200 && c.green() < 50)
                    reds |= QRect(x, y, 1, 1), ++red;
                else if (c.red() < 50)
                    ++black;
            }
        // Red and black together must cover all 120000 pixels, so nothing but the picture and
        // black bands was drawn.
        QCOMPARE(red + black, 400 * 300);
        // Edges may round by a pixel.
        QVERIFY2(qAbs(reds.left() - picture.left()) <= 1 && qAbs(reds.top() - picture.top()) <= 1 &&
                     qAbs(reds.width() - picture.width()) <= 1 &&
                     qAbs(reds.height() - picture.height()) <= 1,
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(reds.left())
                                .arg(reds.top())
                                .arg(reds.width())
                                .arg(reds.height())));
    }
};

QTEST_MAIN(TestVideoSource)
#include "test_videosource.moc"
