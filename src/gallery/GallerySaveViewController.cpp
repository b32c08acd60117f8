/*
 * Builds the share prompt and the phone sign-out screen as laid-out widgets whose buttons only
 * report to a delegate. Each button press calls the matching method, which forwards to the
 * delegate if one is set and otherwise does nothing, so dismissing the screen is left to the
 * delegate. Both screens paint the same background image behind their layout.
 */
#include "gallery/GallerySaveViewController.h"

#include "gallery/GalleryLook.h"

#include <QVBoxLayout>

namespace tamblin::gallery {

GallerySaveViewController::GallerySaveViewController(QWidget* parent)
    : QWidget(parent)
    , m_saveButton(blueButton("Share to Community", this))
    , m_closeButton(smallButton("Close", this))
    , m_communityImg(new QLabel(this))
{
    setObjectName(layoutName("GallerySaveView"));
    m_communityImg->setPixmap(galleryImage("GalleryCommunity", QSize(160, 120)));
    m_communityImg->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 24);
    layout->addWidget(m_closeButton, 0, Qt::AlignLeft);
    layout->addStretch(1);
    layout->addWidget(m_communityImg);
    layout->addWidget(messageLabel("Share this capture with the Community?\nOther members will be able to view, like and "
                                   "download it.",
                                   this));
    layout->addStretch(1);
    layout->addWidget(m_saveButton);
    // The lambdas call this class's save and close, which hide QWidget::close, so Close reports to
    // the delegate instead of closing the widget.
    connect(m_saveButton, &QPushButton::clicked, this, [this] { save(); });
    connect(m_closeButton, &QPushButton::clicked, this, [this] { close(); });
}

void GallerySaveViewController::save()
{
    if (m_delegate) {
        // Always reports share as true, since this screen offers no way to save without sharing.
        m_delegate->gallerySaveViewControllerDidSave(*this, true);
    }
}

void GallerySaveViewController::close()
{
    if (m_delegate) {
        m_delegate->gallerySaveViewControllerDidClose(*this);
    }
}

void GallerySaveViewController::paintEvent(QPaintEvent*) { paintScreenBackground(this, "CaptureInfoBG.png"); }

GallerySignOutViewController::GallerySignOutViewController(const QString& user, QWidget* parent)
    : QWidget(parent), m_userLabel(messageLabel(user, this))
{
    setObjectName("GallerySignOutView_iPhone");
    // The user name is shown as plain text, so any markup in it is displayed rather than
    // interpreted.
    m_userLabel->setTextFormat(Qt::PlainText);
    m_userLabel->setStyleSheet("font-size: 18px; font-weight: bold; color: #1f2a38;");
    auto* close = smallButton("Close", this);
    auto* signOut = blueButton("Sign Out", this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 24);
    layout->addWidget(close, 0, Qt::AlignLeft);
    layout->addStretch(1);
    layout->addWidget(messageLabel("Signed in to the Community as", this));
    layout->addWidget(m_userLabel);
    layout->addStretch(1);
    layout->addWidget(signOut);
    // The local button named close hides the member inside the constructor, which is why the
    // lambdas call this->close().
    connect(close, &QPushButton::clicked, this, [this] { this->close(); });
    connect(signOut, &QPushButton::clicked, this, [this] { this->signOut(); });
}

void GallerySignOutViewController::signOut()
{
    if (m_delegate) {
        m_delegate->gallerySignOutViewControllerDidSignOut(*this);
    }
}

void GallerySignOutViewController::close()
{
    if (m_delegate) {
        m_delegate->gallerySignOutViewControllerDidClose(*this);
    }
}

void GallerySignOutViewController::paintEvent(QPaintEvent*) { paintScreenBackground(this, "CaptureInfoBG.png"); }

} // namespace tamblin::gallery
