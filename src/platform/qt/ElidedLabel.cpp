/*
 * A QLabel that keeps its full text apart from the text it shows. On every resize, font change or
 * style change it shows a copy elided in the middle so that it fits the content width. The size
 * hints measure the full text, so layouts give it its natural width whenever they can; only the
 * minimum hint is small.
 */
#include "platform/qt/ElidedLabel.h"

#include <QEvent>
#include <QFontMetrics>

namespace tamblin::platform {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent), m_fullText(text)
{
    // With plain text, text() compares directly with the elided string, which is what isElided
    // relies on.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setText(m_fullText);
}

QSize ElidedLabel::sizeFor(const QString& text) const
{
    const QMargins margins = contentsMargins();
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text) + margins.left() + margins.right(),
            metrics.height() + margins.top() + margins.bottom()};
}

QSize ElidedLabel::sizeHint() const { return sizeFor(m_fullText); }

// Room for an ellipsis and a letter either side of it.
QSize ElidedLabel::minimumSizeHint() const { return sizeFor(QStringLiteral("M\u2026M")); }

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    // The base handler runs first, so contentsRect already has the new width when the text is
    // elided again.
    elide();
}

void ElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // Both hints depend on the font, so the layout is told to ask for them again.
        updateGeometry();
        elide();
    }
}

void ElidedLabel::elide()
{
    const int room = contentsRect().width();
    const QString shown = QFontMetrics(font()).elidedText(m_fullText, Qt::ElideMiddle, room);
    // The label's text is set only when the elided form changes, so resizes that keep the same
    // text cause no update.
    if (shown != text()) {
        setText(shown);
    }
    // The tooltip is cleared once the whole text fits again.
    setToolTip(isElided() ? m_fullText : QString());
}

} // namespace tamblin::platform
