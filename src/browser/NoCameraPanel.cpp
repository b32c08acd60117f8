/*
 * Builds the notice panel that the capture screen shows when it has no camera. The panel is a dark
 * rounded box with one word-wrapped label and two buttons, and each button calls the callback it
 * was given. The panel is returned hidden, its label text is set elsewhere, and the parent owns
 * it.
 */
#include "browser/NoCameraPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tamblin::browser {

QWidget* makeNoCameraPanel(QWidget& parent, std::function<void()> playSequence, std::function<void()> importVideo)
{
    auto* panel = new QWidget(&parent);
    panel->setObjectName(QStringLiteral("noCameraPanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QStringLiteral("#noCameraPanel { background: rgba(20, 20, 20, 215); border-radius: 10px; }"
                                        "QLabel { color: white; font-size: 15px; }"
                                        "QPushButton { padding: 6px 14px; }"));
    auto* label = new QLabel(panel);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // The label's width limit is taken from the parent once, at creation, and is never narrower
    // than 200: a parent 240 wide gives 200, one 800 wide gives 720. Later resizes of the parent
    // do not change it.
    label->setMaximumWidth(std::max(200, parent.width() - 80));
    auto* sequence = new QPushButton(QStringLiteral("Play a Recorded Sequence..."), panel);
    auto* video = new QPushButton(QStringLiteral("Import a Video..."), panel);
    // Each callback is moved into its lambda, and the connection has the panel as its context, so
    // it ends when the panel is destroyed.
    QObject::connect(sequence, &QPushButton::clicked, panel, [playSequence = std::move(playSequence)] { playSequence(); });
    QObject::connect(video, &QPushButton::clicked, panel, [importVideo = std::move(importVideo)] { importVideo(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(sequence);
    buttons->addWidget(video);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->setSpacing(14);
    layout->addWidget(label);
    layout->addLayout(buttons);
    panel->hide();
    return panel;
}

} // namespace tamblin::browser
