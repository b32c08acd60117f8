#pragma once

#include <QLabel>

namespace tamblin::platform {

// A one-line label that gives up width before its neighbours do: when its
// text does not fit, the middle is replaced by an ellipsis and the whole
// text becomes the tooltip. Its size hint is the whole text, so it is shown
// unshortened wherever there is room.
class ElidedLabel final : public QLabel {
public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    bool isElided() const { return text() != m_fullText; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();
    // A size that holds `text` on one line, with the label's margins.
    QSize sizeFor(const QString& text) const;

    QString m_fullText;
};

} // namespace tamblin::platform
