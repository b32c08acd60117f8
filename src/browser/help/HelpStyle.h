#pragma once

#include <QLabel>
#include <QToolButton>
#include <QWidget>

namespace tamblin::browser::help {

// The look shared by the loading, tutorial, video and about screens.
void paintBackdrop(QWidget* screen);
QLabel* title(const QString& text, QWidget* parent);
QLabel* body(const QString& text, QWidget* parent);
QToolButton* button(const QString& text, QWidget* parent);

} // namespace tamblin::browser::help
