#pragma once
#include <QLabel>

namespace Outreach {

// A label drawn and used as a link: blue, underlined, hand cursor; a click runs clicked().
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLinkLabel(const QString& text, QWidget* parent = nullptr);
signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace Outreach
