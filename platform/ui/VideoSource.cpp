#include "VideoSource.h"

#include <QCamera>
#include <QCameraDevice>
#include <QElapsedTimer>
#include <QLinearGradient>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>
#include <QTime>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>

namespace {

QString& choiceOverride() {
    static QString choice;
    return choice;
}

constexpr int kMaxSyntheticSources = 8;

struct DeviceList {
    bool synthetic = false;
    QList<QCameraDevice> cameras;  // when not synthetic
    int syntheticCount = 0;        // when synthetic

    int count() const { return synthetic ? syntheticCount : int(cameras.size()); }
};

// "synthetic" or "synthetic:N"; -1 when the text is no synthetic choice.
int syntheticCountOf(const QString& choice) {
    if (choice == QLatin1String("synthetic"))
        return 1;
    if (!choice.startsWith(QLatin1String("synthetic:")))
        return -1;
    bool ok = false;
    const int n = choice.mid(10).toInt(&ok);
    return ok ? qBound(1, n, kMaxSyntheticSources) : 1;
}

DeviceList currentDevices() {
    const QString choice = VideoSourceChoice();
    DeviceList list;
    if (choice == QLatin1String("none"))
        return list;
    const int synthetic = syntheticCountOf(choice);
    if (synthetic > 0) {
        list.synthetic = true;
        list.syntheticCount = synthetic;
        return list;
    }
    list.cameras = QMediaDevices::videoInputs();
    if (list.cameras.isEmpty() && choice != QLatin1String("camera")) {
        list.synthetic = true;
        list.syntheticCount = 1;
    }
    return list;
}

QString syntheticName(int index) {
    return QStringLiteral("测试画面 %1").arg(index + 1);
}

}  // namespace

QString VideoSourceChoice() {
    if (!choiceOverride().isEmpty())
        return choiceOverride();
    return qEnvironmentVariable("ROLLCALL_VIDEO_SOURCE").trimmed().toLower();
}

void SetVideoSourceChoice(const QString& choice) {
    choiceOverride() = choice.trimmed().toLower();
}

QStringList VideoDeviceNames() {
    const DeviceList list = currentDevices();
    QStringList names;
    for (int i = 0; i < list.count(); ++i)
        names << (list.synthetic ? syntheticName(i) : list.cameras.at(i).description());
    return names;
}

// A running device that hands each new frame to onFrame.
class VideoFeed : public QObject {
public:
    std::function<void(const QImage&)> onFrame;
    ~VideoFeed() override = default;
};

namespace {

// A camera. Turning a frame into a picture costs 15 to 40 ms at 640 x 480 to 1920 x 1080, most
// of a frame's time at 30 frames a second, so it runs on a worker thread and the GUI thread only
// draws. Frames that arrive while one is converted, and pictures the GUI thread has not taken
// yet, are replaced by newer ones: the preview shows the newest and nothing piles up.
class CameraFeed : public VideoFeed {
public:
    explicit CameraFeed(const QCameraDevice& device) : camera_(device) {
        session_.setCamera(&camera_);
        session_.setVideoSink(&sink_);
        state_->feed = this;
        connect(
            &sink_, &QVideoSink::videoFrameChanged, this,
            [state = state_](const QVideoFrame& frame) { Converter::Offer(state, frame); },
            Qt::DirectConnection);
        camera_.start();
    }
    ~CameraFeed() override {
        {
            // After this no worker posts to the feed; pictures already posted go with it.
            const QMutexLocker lock(&state_->mutex);
            state_->feed = nullptr;
        }
        camera_.stop();
        session_.setVideoSink(nullptr);
        session_.setCamera(nullptr);
    }

private:
    struct Converter {
        QMutex mutex;
        CameraFeed* feed = nullptr;  // null once the feed is going
        QVideoFrame pending;         // the newest frame not yet converted
        QImage ready;                // the newest picture not yet shown
        bool converting = false;
        bool posted = false;

        static void Offer(const std::shared_ptr<Converter>& state, const QVideoFrame& frame) {
            const QMutexLocker lock(&state->mutex);
            if (!state->feed)
                return;
            state->pending = frame;
            if (state->converting)
                return;
            state->converting = true;
            QThreadPool::globalInstance()->start([state] { Run(state); });
        }

        static void Run(const std::shared_ptr<Converter>& state) {
            for (;;) {
                QVideoFrame frame;
                {
                    const QMutexLocker lock(&state->mutex);
                    if (!state->feed || !state->pending.isValid()) {
                        state->converting = false;
                        return;
                    }
                    frame = std::exchange(state->pending, QVideoFrame());
                }
                const QImage image = frame.toImage();
                const QMutexLocker lock(&state->mutex);
                if (!state->feed) {
                    state->converting = false;
                    return;
                }
                state->ready = image;
                if (!state->posted) {
                    state->posted = true;
                    CameraFeed* feed = state->feed;
                    QMetaObject::invokeMethod(
                        feed, [feed] { feed->show(); }, Qt::QueuedConnection);
                }
            }
        }
    };

    // On the GUI thread: the newest picture to the preview.
    void show() {
        QImage image;
        {
            const QMutexLocker lock(&state_->mutex);
            image = std::exchange(state_->ready, QImage());
            state_->posted = false;
        }
        if (onFrame && !image.isNull())
            onFrame(image);
    }

    std::shared_ptr<Converter> state_ = std::make_shared<Converter>();
    QCamera camera_;
    QMediaCaptureSession session_;
    QVideoSink sink_;
};

// A moving test picture: a sky, a figure that sways from side to side, colour bars and a
// running clock, 640 x 480 at about 15 frames a second.
class SyntheticFeed : public VideoFeed {
public:
    explicit SyntheticFeed(int index) : index_(index) {
        clock_.start();
        timer_.setInterval(66);
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (onFrame)
                onFrame(frame(clock_.elapsed()));
        });
        timer_.start();
        // The first frame comes at once, so a grab right after opening has a picture.
        QTimer::singleShot(0, this, [this] {
            if (onFrame)
                onFrame(frame(clock_.elapsed()));
        });
    }

    QImage frame(qint64 ms) const {
        QImage image(640, 480, QImage::Format_RGB32);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient sky(0, 0, 0, 480);
        const int hue = (index_ * 70) % 360;
        sky.setColorAt(0, QColor::fromHsv(hue + 200 > 359 ? hue - 160 : hue + 200, 90, 250));
        sky.setColorAt(1, QColor(245, 245, 240));
        p.fillRect(image.rect(), sky);

        const double t = double(ms) / 1000.0;
        const double x = 320 + 120 * std::sin(t * 0.9);
        const double y = 200 + 12 * std::sin(t * 2.1);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 70, 140));
        QPainterPath shoulders;
        shoulders.addRoundedRect(QRectF(x - 130, y + 110, 260, 220), 90, 90);
        p.drawPath(shoulders);
        p.setBrush(QColor(240, 200, 170));
        p.drawEllipse(QPointF(x, y), 70, 88);
        p.setBrush(QColor(50, 40, 30));
        p.drawEllipse(QPointF(x - 25, y - 10), 8, 10);
        p.drawEllipse(QPointF(x + 25, y - 10), 8, 10);
        p.setPen(QPen(QColor(160, 60, 60), 5, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(x - 30, y + 15, 60, 35), 200 * 16, 140 * 16);

        const QColor bars[] = {Qt::white,   Qt::yellow, Qt::cyan, Qt::green,
                               Qt::magenta, Qt::red,    Qt::blue};
        for (int i = 0; i < 7; ++i) p.fillRect(QRect(i * 92, 440, 92, 40), bars[i]);

        p.setPen(Qt::black);
        QFont f = p.font();
        f.setPixelSize(22);
        p.setFont(f);
        p.drawText(QRect(12, 8, 616, 30), Qt::AlignLeft | Qt::AlignVCenter, syntheticName(index_));
        p.drawText(QRect(12, 8, 616, 30), Qt::AlignRight | Qt::AlignVCenter,
                   QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")));
        return image;
    }

private:
    int index_;
    QElapsedTimer clock_;
    QTimer timer_;
};

}  // namespace

TVideoPreview::TVideoPreview(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TVideoPreview::~TVideoPreview() {
    Close();
}

bool TVideoPreview::Open(int index) {
    Close();
    const DeviceList list = currentDevices();
    if (index < 0 || index >= list.count())
        return false;
    if (list.synthetic)
        feed_ = std::make_unique<SyntheticFeed>(index);
    else
        feed_ = std::make_unique<CameraFeed>(list.cameras.at(index));
    feed_->onFrame = [this](const QImage& image) { SetFrame(image); };
    openIndex_ = index;
    return true;
}

void TVideoPreview::Close() {
    feed_.reset();
    frame_ = QImage();
    openIndex_ = -1;
    update();
}

void TVideoPreview::SetFrame(const QImage& frame) {
    frame_ = frame;
    update();
}

void TVideoPreview::paintFrame(QPainter& painter) const {
    painter.fillRect(rect(), Qt::black);
    if (frame_.isNull())
        return;
    // The whole frame in its own proportions, centred; black fills the rest.
    const QSize fitted = frame_.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                       fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, frame_);
}

QImage TVideoPreview::Grab() const {
    QImage image(size(), QImage::Format_RGB32);
    QPainter painter(&image);
    paintFrame(painter);
    return image;
}

void TVideoPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintFrame(painter);
}
