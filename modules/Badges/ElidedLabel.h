#pragma once
#include <QLabel>

namespace Badges {

// A one-line label whose text may be longer than its width: it shows the text cut with "…" and
// the whole text as its tooltip, so a cut is never silent. text() stays the whole text, which
// the badge prints.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    // What the label shows: the text, or its cut with "…" when it does not fit.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};

}  // namespace Badges
