/*
 * Declares the public item screen, its delegate interface, and its role as delegate of the likes
 * screen it opens. The screen keeps the asset ID, name, artist, like count and likers it was last
 * given, and exposes its widgets through getters. Every action it takes is passed up through the
 * delegate calls below, each carrying the asset ID or the search text.
 */
#pragma once

#include "gallery/GalleryItemLikesViewController.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

namespace tamblin::gallery {

class GalleryItemViewController;
class MyNavigationViewController;

// Everything the item screen asks its owner to do; each call passes the screen itself, so one
// delegate can serve several screens.
class GalleryItemViewControllerDelegate {
public:
    virtual ~GalleryItemViewControllerDelegate() = default;
    virtual void galleryItemViewControllerDidCancel(GalleryItemViewController& screen) = 0;
    virtual void galleryItemViewControllerLikeAsset(GalleryItemViewController& screen, const QString& assetID) = 0;
    virtual void galleryItemViewControllerFlagAsset(GalleryItemViewController& screen, const QString& assetID) = 0;
    // Used both for the artist button and for a member picked in the likes list.
    virtual void galleryItemViewControllerSearchForArtist(GalleryItemViewController& screen, const QString& artist) = 0;
    // Receives the category button's text.
    virtual void galleryItemViewControllerSearchForCategory(GalleryItemViewController& screen, const QString& category) = 0;
    virtual void galleryItemViewControllerDownload(GalleryItemViewController& screen, const QString& assetID) = 0;
};

// A public gallery item ("GalleryItemView_iPad" / "_iPhone"), shown inside
// a navigation screen that also carries its likes list.
class GalleryItemViewController final : public QWidget, public GalleryItemLikesViewControllerDelegate {
public:
    GalleryItemViewController(const QString& assetID, const QString& name, const QString& artistName, QWidget* parent = nullptr);

    void setDelegate(GalleryItemViewControllerDelegate* delegate) { m_delegate = delegate; }
    // The navigation screen this one is shown in (made with it).
    MyNavigationViewController* navigation() const { return m_navigation; }

    void setThumbnail(const QImage& thumbnail);
    // Call this before setNumberOfPictures, because only that later call decides whether the likes
    // button is enabled.
    void setLikes(int likeCount, const QStringList& likedBy);
    void setDescription(const QString& description, const QString& keywords, const QString& category,
                        const QString& publishedDate, const QString& artistName);
    // Also enables the action buttons, marking the details as loaded.
    void setNumberOfPictures(int count);

    // The buttons' actions, as a tap runs them.
    void like();
    void showLikes();
    void flag();
    void download();
    void searchArtist();
    void searchCategory();
    void cancel();

    // Turns the picked member into an artist search through this screen's own delegate.
    void galleryItemLikesViewControllerDidSelectUser(GalleryItemLikesViewController& screen, const QString& user) override;

    const QString& assetID() const { return m_assetID; }
    const QString& name() const { return m_name; }
    int likeCount() const { return m_likeCount; }
    QPushButton* likeButton() const { return m_likeButton; }
    QPushButton* likesButton() const { return m_likesButton; }
    QPushButton* flagButton() const { return m_flagButton; }
    QPushButton* downloadButton() const { return m_downloadButton; }
    QPushButton* artistSearchButton() const { return m_artistSearchButton; }
    QPushButton* categorySearchButton() const { return m_categorySearchButton; }
    QLabel* nameLabel() const { return m_nameLabel; }
    QLabel* dateLabel() const { return m_dateLabel; }
    QLabel* picturesLabel() const { return m_picturesLabel; }
    QLabel* thumbnailView() const { return m_thumbnailView; }
    // False while the loading text is shown.
    bool showsThumbnail() const { return m_hasThumbnail; }
    QLineEdit* tagsField() const { return m_tagsField; }
    QPlainTextEdit* descriptionField() const { return m_descriptionField; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_assetID;
    QString m_name;
    QString m_artistName;
    // Stored by setDescription; the date label shows it through dateWithoutTime.
    QString m_publishedDate;
    // Starts at 0 and is changed by setLikes; showLikes and the likes button text read it.
    int m_likeCount = 0;
    QStringList m_likedBy;
    bool m_hasThumbnail = false;
    // Null until setDelegate is called; every delegate call checks it first and does nothing when
    // it is unset.
    GalleryItemViewControllerDelegate* m_delegate = nullptr;
    // Set at the end of the constructor.
    MyNavigationViewController* m_navigation;
    QLabel* m_nameLabel;
    QLabel* m_thumbnailView;
    QLabel* m_dateLabel;
    QLabel* m_picturesLabel;
    QPushButton* m_artistSearchButton;
    QPushButton* m_categorySearchButton;
    QPushButton* m_likeButton;
    QPushButton* m_likesButton;
    QPushButton* m_flagButton;
    QPushButton* m_downloadButton;
    QLineEdit* m_tagsField;
    QPlainTextEdit* m_descriptionField;
};

} // namespace tamblin::gallery
