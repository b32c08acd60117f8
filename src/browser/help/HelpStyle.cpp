/*
 * Gives the help screens a shared look: a dark vertical gradient backdrop, white or light-grey
 * labels on a transparent background, and a blue rounded button. Each factory returns a new widget
 * owned by the parent it is given.
 */
#include "browser/help/HelpStyle.h"

namespace tamblin::browser::help {

void paintBackdrop(QWidget* screen)
{
    // Without WA_StyledBackground, a plain QWidget would not paint its style-sheet background.
    screen->setAttribute(Qt::WA_StyledBackground);
    // The object-name selector keeps the gradient on the screen itself, not on each child widget.
    screen->setObjectName(QStringLiteral("helpScreen"));
    screen->setStyleSheet(QStringLiteral("QWidget#helpScreen { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                         "stop:0 #2b3440, stop:1 #11151a); }"));
}

QLabel* title(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // A transparent background lets the backdrop gradient show through the label.
    label->setStyleSheet(QStringLiteral("color: white; font-size: 24px; font-weight: bold; background: transparent;"));
    return label;
}

QLabel* body(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #d7dce1; font-size: 15px; background: transparent;"));
    return label;
}

QToolButton* button(const QString& text, QWidget* parent)
{
    auto* control = new QToolButton(parent);
    control->setText(text);
    // The pressed state uses a darker blue as touch feedback.
    control->setStyleSheet(QStringLiteral("QToolButton { color: white; background: #1769d1; border-radius: 6px; "
                                          "padding: 6px 16px; font-size: 15px; } QToolButton:pressed { background: #0f4f9e; }"));
    return control;
}

} // namespace tamblin::browser::help
