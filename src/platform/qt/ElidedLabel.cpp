#include "platform/qt/ElidedLabel.h"

#include <QEvent>
#include <QFontMetrics>

namespace tamblin::platform {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent), m_fullText(text)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setText(m_fullText);
}

void ElidedLabel::setFullText(const QString& text)
{
    m_fullText = text;
    updateGeometry();
    elide();
}

QSize ElidedLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(m_fullText) + margins.left() + margins.right(),
            metrics.height() + margins.top() + margins.bottom()};
}

// Room for an ellipsis and a letter either side of it.
QSize ElidedLabel::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(QStringLiteral("M\u2026M")) + margins.left() + margins.right(),
            metrics.height() + margins.top() + margins.bottom()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        updateGeometry();
        elide();
    }
}

void ElidedLabel::elide()
{
    const int room = contentsRect().width();
    const QString shown = QFontMetrics(font()).elidedText(m_fullText, Qt::ElideMiddle, room);
    if (shown != text()) {
        setText(shown);
    }
    setToolTip(isElided() ? m_fullText : QString());
}

} // namespace tamblin::platform
