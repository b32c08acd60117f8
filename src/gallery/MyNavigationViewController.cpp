/*
 * Implements a stack of screens under a title bar. m_stack holds the screens, while m_titles and
 * m_backTitles keep one entry per screen in the same order, so the last entry of each belongs to
 * the top screen. refreshBar redraws the bar from them after every push and pop.
 */
#include "gallery/MyNavigationViewController.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tamblin::gallery {

MyNavigationViewController::MyNavigationViewController(QWidget* root, const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_stack(new QStackedWidget(this))
    , m_title(new QLabel(this))
    , m_backButton(new QPushButton(this))
    , m_leftButton(new QPushButton(this))
{
    auto* bar = new QWidget(this);
    bar->setObjectName("navigationBar");
    bar->setFixedHeight(44);
    bar->setStyleSheet("#navigationBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #6f7f95, stop:1 #44536a); }"
                       "QLabel { color: white; font-weight: bold; font-size: 15px; }"
                       "QPushButton { color: white; border: 1px solid #2c394b; border-radius: 5px; background: #56667d;"
                       " padding: 3px 10px; }");
    m_title->setAlignment(Qt::AlignCenter);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(6, 0, 6, 0);
    barLayout->addWidget(m_backButton);
    barLayout->addWidget(m_leftButton);
    barLayout->addWidget(m_title, 1);
    // Keeps the title centred against the button on the left.
    barLayout->addSpacing(70);
    m_leftButton->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_stack, 1);
    connect(m_backButton, &QPushButton::clicked, this, [this] { popViewController(); });
    // The root gets an empty back title, which is never shown because the back button is hidden at
    // depth 1.
    m_stack->addWidget(root);
    m_titles.push_back(title);
    m_backTitles.push_back({});
    refreshBar();
}

void MyNavigationViewController::pushViewController(QWidget* screen, const QString& title, const QString& backTitle)
{
    m_stack->addWidget(screen);
    m_stack->setCurrentWidget(screen);
    m_titles.push_back(title);
    m_backTitles.push_back(backTitle);
    refreshBar();
}

void MyNavigationViewController::popViewController()
{
    // The root screen is never popped.
    if (m_stack->count() < 2) {
        return;
    }
    QWidget* top = m_stack->widget(m_stack->count() - 1);
    m_stack->removeWidget(top);
    // A popped screen is deleted, so callers must not keep using it after a pop.
    top->deleteLater();
    m_titles.pop_back();
    m_backTitles.pop_back();
    m_stack->setCurrentIndex(m_stack->count() - 1);
    refreshBar();
}

QWidget* MyNavigationViewController::topViewController() const { return m_stack->currentWidget(); }

void MyNavigationViewController::refreshBar()
{
    const bool pushed = m_stack->count() > 1;
    m_title->setText(m_titles.back());
    m_backButton->setVisible(pushed);
    // Example: a push with the default back title shows "‹ Back".
    m_backButton->setText(pushed ? "‹ " + m_backTitles.back() : QString());
    // The left button shows only at the root and only when it has text, and its visibility is
    // recomputed only here.
    m_leftButton->setVisible(!pushed && !m_leftButton->text().isEmpty());
}

} // namespace tamblin::gallery
