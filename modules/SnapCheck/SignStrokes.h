#pragma once
// The strokes of a hand signature, kept on a transparent layer over the signature pad and the
// photo, so that a window passing over them does not wipe them. The layer lets the mouse through
// to the images below, which report the strokes.
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QWidget>

namespace SnapCheck {

class TSignStrokes : public QWidget {
    Q_OBJECT
public:
    explicit TSignStrokes(QWidget* parent = nullptr);

    // Points are in the layer's own coordinates; the layer spans the pad.
    void MoveTo(const QPoint& point);
    void LineTo(const QPoint& point, const QColor& colour, int width);
    void Clear();
    bool IsEmpty() const { return empty_; }
    const QImage& Strokes() const { return strokes_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QImage strokes_;
    QPoint pen_;
    bool empty_ = true;
};

}  // namespace SnapCheck
