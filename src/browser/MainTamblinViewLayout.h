#pragma once

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSize>
#include <QToolButton>
#include <QWidget>

#include <string>

namespace tamblin::browser {

class SegmentedControl;

// The interface objects of the browser's screen, made by the layout of the
// device class and placed again whenever the screen's size changes.
struct MainTamblinViewOutlets {
    QWidget* homePageToolbar = nullptr;
    SegmentedControl* projectSegmentControl = nullptr;
    SegmentedControl* filterControl = nullptr;
    QToolButton* infoPopoverButton = nullptr;
    QToolButton* editButton = nullptr;
    QToolButton* signInButton = nullptr;
    QLabel* userLabel = nullptr;
    QScrollArea* m_thumbScrollView = nullptr;
    QWidget* thumbContent = nullptr;
    // Over an empty captures tab: what to do to fill it.
    QLabel* emptyHint = nullptr;
    QToolButton* captureButton = nullptr;
    QWidget* deleteToolbar = nullptr;
    QToolButton* deleteButton = nullptr;
    QToolButton* deleteCancelButton = nullptr;
    QLabel* deleteLabel = nullptr;
    // Where the community tab's content goes (below the toolbar).
    QWidget* galleryArea = nullptr;
    QLabel* imageViewLoading = nullptr;
    QLabel* indicatorViewLoading = nullptr;
};

// A layout of the browser: makes the outlets over the view and places them
// for a size.
struct MainTamblinViewLayout {
    void (*build)(MainTamblinViewOutlets& outlets, QWidget* view);
    void (*place)(MainTamblinViewOutlets& outlets, QSize size);
};

// The layout of that name ("MainTamblinView" or "MainTamblinView-Iphone");
// the tablet's for an unknown name.
MainTamblinViewLayout mainTamblinViewLayout(const std::string& name);

// Pieces both layouts use.
namespace layout {
QWidget* toolbar(QWidget* parent);
QToolButton* barButton(const QString& title, QWidget* parent);
void buildCommon(MainTamblinViewOutlets& outlets, QWidget* view);
// Places the parts that sit the same way on both devices: scroll view and
// gallery area between the top toolbar and the bottom, the delete toolbar at
// the bottom, the capture button centred above the bottom edge, the loading
// indicator in the middle.
void placeCommon(MainTamblinViewOutlets& outlets, QSize size, int toolbarHeight, int captureSide);
} // namespace layout

} // namespace tamblin::browser
