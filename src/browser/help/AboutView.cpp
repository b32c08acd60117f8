/*
 * Builds the about screen on the shared help backdrop. It shows a centred column no wider than 560
 * pixels, holding the name, the version, a description and the data folder. A Done button at the
 * bottom calls the given callback.
 */
#include "browser/help/AboutView.h"

#include "browser/help/HelpStyle.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <utility>

namespace tamblin::browser {

namespace {
constexpr int kReadingWidth = 560;
} // namespace

AboutView::AboutView(const QString& version, const QString& dataFolder, std::function<void()> onDone, QWidget* parent)
    : QWidget(parent)
{
    help::paintBackdrop(this);
    // A column of reading width in the middle, however wide the screen.
    auto* centre = new QHBoxLayout(this);
    centre->setContentsMargins(24, 40, 24, 30);
    auto* content = new QWidget(this);
    content->setMaximumWidth(kReadingWidth);
    centre->addWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    // With a stretch of 1 above and 2 below, one third of the spare height goes above the text and
    // two thirds below it, so the text sits above the centre.
    column->addStretch(1);
    column->addWidget(help::title(QStringLiteral("Tamblin"), this));
    column->addWidget(help::body(QStringLiteral("Version %1").arg(version), this));
    column->addSpacing(16);
    column->addWidget(help::body(QStringLiteral("Photograph an object from all sides; the reconstruction service turns "
                                                "the photos into a textured 3D model that you can turn, share and "
                                                "publish to the community."),
                                 this));
    column->addSpacing(16);
    column->addWidget(help::body(QStringLiteral("Your projects are kept in\n%1").arg(dataFolder), this));
    column->addStretch(2);
    // The button sits under the second stretch, so it stays at the bottom of the column.
    QWidget* done = help::button(QStringLiteral("Done"), this);
    column->addWidget(done, 0, Qt::AlignHCenter);
    // onDone is moved into the lambda; an empty function would throw std::bad_function_call on the
    // first click. The cast is sound because help::button returns a QToolButton.
    connect(static_cast<QToolButton*>(done), &QToolButton::clicked, this, [onDone = std::move(onDone)] { onDone(); });
}

} // namespace tamblin::browser
