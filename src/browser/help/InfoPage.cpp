/*
 * Shows a paged tutorial of four fixed pages, each with a picture, a title and a text, and page
 * dots painted under the text. showPage is the only place the page changes: it updates the labels,
 * the picture, the Back and Next buttons, and asks for a repaint of the dots. Close, and Next on
 * the last page, go through leave, which calls the capture callback when the tutorial precedes the
 * first capture and the done callback otherwise. resizeEvent pads the labels so wide screens keep
 * a 560-pixel text column.
 */
#include "browser/help/InfoPage.h"

#include "browser/help/HelpStyle.h"
#include "browser/help/TutorialPicture.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace tamblin::browser {

namespace {

struct Page {
    const char* title;
    const char* text;
};

// The array order is also the page index handed to the picture, so reordering pages changes which
// picture each text gets.
const std::array<Page, 4> kPages = {{
    {"Walk around your object",
     "Move slowly around the object, keeping it in the middle of the screen. On a tablet the photos are taken "
     "for you whenever you have moved far enough; on a phone tap the shutter or press a volume key."},
    {"Cover every side",
     "Go all the way around, then once more from a little higher. Twenty to forty photos make a good model; "
     "a project holds at most 40."},
    {"Light and texture",
     "Even light without hard shadows works best. Shiny, transparent and plain single-coloured surfaces are "
     "hard to rebuild: give them some texture or choose another object."},
    {"Submit and wait",
     "Tap the new project to send it for processing. When the model is ready the project shows it; tap it "
     "again to download and view it."},
}};

constexpr int kTextWidth = 560;

} // namespace

int InfoPage::pageCount() { return static_cast<int>(kPages.size()); }

InfoPage::InfoPage(bool forFirstCapture, std::function<void()> onDone, std::function<void()> onCapture, QWidget* parent)
    : QWidget(parent), m_forFirstCapture(forFirstCapture), m_onDone(std::move(onDone)), m_onCapture(std::move(onCapture))
{
    help::paintBackdrop(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 24);
    m_close = help::button(QStringLiteral("Close"), this);
    column->addWidget(m_close, 0, Qt::AlignRight);
    // The picture takes the room above the text; the text keeps to lines a
    // person reads at a glance.
    m_picture = new help::TutorialPicture(this);
    column->addWidget(m_picture, 3);
    column->addSpacing(16);
    m_title = help::title({}, this);
    m_text = help::body({}, this);
    column->addWidget(m_title);
    column->addSpacing(12);
    column->addWidget(m_text);
    column->addStretch(1);
    // Room for the page dots above the buttons.
    column->addSpacing(36);
    auto* row = new QHBoxLayout;
    m_back = help::button(QStringLiteral("Back"), this);
    m_next = help::button(QStringLiteral("Next"), this);
    row->addWidget(m_back);
    row->addStretch(1);
    row->addWidget(m_next);
    column->addLayout(row);
    connect(m_close, &QToolButton::clicked, this, [this] { leave(); });
    // Back is disabled on the first page, and showPage clamps the index anyway.
    connect(m_back, &QToolButton::clicked, this, [this] { showPage(m_page - 1); });
    // On the last page, Next leaves instead of moving on.
    connect(m_next, &QToolButton::clicked, this, [this] {
        if (m_page + 1 < pageCount()) {
            showPage(m_page + 1);
        } else {
            leave();
        }
    });
    // Showing page 0 here fills the labels and sets the buttons before the widget is first shown.
    showPage(0);
}

void InfoPage::leave()
{
    // Shown on the way to the first capture, the tutorial leads on to the
    // camera however it is closed.
    if (m_forFirstCapture) {
        m_onCapture();
    } else {
        m_onDone();
    }
}

void InfoPage::showPage(int page)
{
    // Out-of-range requests stick to the ends: -1 shows page 0 and 4 shows page 3.
    m_page = std::clamp(page, 0, pageCount() - 1);
    m_title->setText(QString::fromUtf8(kPages[static_cast<std::size_t>(m_page)].title));
    m_text->setText(QString::fromUtf8(kPages[static_cast<std::size_t>(m_page)].text));
    m_picture->setPage(m_page);
    m_back->setEnabled(m_page > 0);
    const bool last = m_page + 1 == pageCount();
    // The last page's button names where it leads: the camera, or back.
    m_next->setText(last ? (m_forFirstCapture ? QStringLiteral("Start Capture") : QStringLiteral("Done"))
                         : QStringLiteral("Next"));
    // The dots are drawn from m_page in paintEvent, so a repaint is needed after each change.
    update();
}

void InfoPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Wide screens keep the text in a column of readable lines, centred.
    const int inside = width() - layout()->contentsMargins().left() - layout()->contentsMargins().right();
    const int side = std::max(0, (inside - kTextWidth) / 2);
    for (QLabel* label : {m_title, m_text}) {
        label->setContentsMargins(side, 0, side, 0);
    }
}

// The page dots under the text.
void InfoPage::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const int count = pageCount();
    // The dots sit a fixed 90 pixels above the bottom edge.
    const qreal y = height() - 90;
    for (int i = 0; i < count; ++i) {
        painter.setBrush(i == m_page ? QColor(Qt::white) : QColor(255, 255, 255, 80));
        // The dots are 18 pixels apart and centred: with four pages the offsets are -1.5, -0.5,
        // 0.5 and 1.5 steps, that is -27, -9, 9 and 27 pixels.
        painter.drawEllipse(QPointF(width() / 2.0 + (i - (count - 1) / 2.0) * 18, y), 4, 4);
    }
}

} // namespace tamblin::browser
