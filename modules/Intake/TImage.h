#pragma once
#include <QImage>
#include <QLabel>

// An image control as the editor uses it: a picture (none, or a bitmap), drawn stretched to the
// control or at its own size from the top left corner; transparent where it draws nothing, so
// the caption of the panel behind it shows while it holds no picture.
class TImage : public QLabel {
    Q_OBJECT
    Q_PROPERTY(bool stretch READ Stretch)
    Q_PROPERTY(QImage picture READ Picture)
public:
    explicit TImage(QWidget* parent = nullptr);

    bool HasPicture() const { return !picture_.isNull(); }
    const QImage& Picture() const { return picture_; }
    void SetPicture(const QImage& picture);
    void ClearPicture() { SetPicture(QImage()); }
    bool Stretch() const { return stretch_; }
    void SetStretch(bool stretch);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
    bool stretch_ = false;
};
