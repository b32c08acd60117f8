/*
 * Declares the likes screen and the delegate it tells which member was picked. The screen keeps
 * its own copies of the name, count and list it was built with.
 */
#pragma once

#include <QLabel>
#include <QListWidget>
#include <QStringList>
#include <QWidget>

namespace tamblin::gallery {

class GalleryItemLikesViewController;

class GalleryItemLikesViewControllerDelegate {
public:
    virtual ~GalleryItemLikesViewControllerDelegate() = default;
    // Called with the picked member's name, taken from the list given to the constructor.
    virtual void galleryItemLikesViewControllerDidSelectUser(GalleryItemLikesViewController& screen, const QString& user) = 0;
};

// The members who like an item ("GalleryItemLikesView_iPad" / "_iPhone").
class GalleryItemLikesViewController final : public QWidget {
public:
    GalleryItemLikesViewController(const QString& name, int likeCount, const QStringList& likedBy, QWidget* parent = nullptr);

    void setDelegate(GalleryItemLikesViewControllerDelegate* delegate) { m_delegate = delegate; }
    QLabel* likesLabel() const { return m_likesLabel; }
    QListWidget* likesTableView() const { return m_likesTableView; }
    const QString& name() const { return m_name; }
    // Also reached through a click; does nothing for a row outside the list or when no delegate is
    // set.
    void selectRow(int row);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    int m_likeCount;
    QStringList m_likedBy;
    QLabel* m_likesLabel;
    QListWidget* m_likesTableView;
    GalleryItemLikesViewControllerDelegate* m_delegate = nullptr;
};

} // namespace tamblin::gallery
