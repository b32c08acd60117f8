/*
 * Declares the share prompt and the phone sign-out screen, each a widget with a delegate interface
 * that receives its button presses. The widget keeps a plain pointer to its delegate and does not
 * own it; with none set, presses are ignored.
 */
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace tamblin::gallery {

class GallerySaveViewController;

class GallerySaveViewControllerDelegate {
public:
    virtual ~GallerySaveViewControllerDelegate() = default;
    virtual void gallerySaveViewControllerDidClose(GallerySaveViewController& prompt) = 0;
    // share tells whether the capture should also be shared; the prompt always passes true.
    virtual void gallerySaveViewControllerDidSave(GallerySaveViewController& prompt, bool share) = 0;
};

// The prompt the viewer shows before a scene goes to the community
// ("GallerySaveView_iPad" / "_iPhone").
class GallerySaveViewController final : public QWidget {
public:
    explicit GallerySaveViewController(QWidget* parent = nullptr);

    // Replaces any earlier delegate, and nullptr stops the reports. The delegate must outlive the
    // widget or be cleared first.
    void setDelegate(GallerySaveViewControllerDelegate* delegate) { m_delegate = delegate; }
    void save();
    void close();
    QPushButton* saveButton() const { return m_saveButton; }
    QLabel* communityImg() const { return m_communityImg; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GallerySaveViewControllerDelegate* m_delegate = nullptr;
    QPushButton* m_saveButton;
    QPushButton* m_closeButton;
    QLabel* m_communityImg;
};

// The sign-out screen of phones ("GallerySignOutView_iPhone").
class GallerySignOutViewController;

class GallerySignOutViewControllerDelegate {
public:
    virtual ~GallerySignOutViewControllerDelegate() = default;
    virtual void gallerySignOutViewControllerDidClose(GallerySignOutViewController& screen) = 0;
    // Called when Sign Out is pressed; the signing out itself is up to the delegate.
    virtual void gallerySignOutViewControllerDidSignOut(GallerySignOutViewController& screen) = 0;
};

class GallerySignOutViewController final : public QWidget {
public:
    explicit GallerySignOutViewController(const QString& user, QWidget* parent = nullptr);

    void setDelegate(GallerySignOutViewControllerDelegate* delegate) { m_delegate = delegate; }
    void signOut();
    void close();
    QLabel* userLabel() const { return m_userLabel; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GallerySignOutViewControllerDelegate* m_delegate = nullptr;
    QLabel* m_userLabel;
};

} // namespace tamblin::gallery
