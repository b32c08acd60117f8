#pragma once

#include "gallery/GalleryCategoryViewController.h"

#include <QPointer>
#include <QPushButton>

#include <functional>

namespace tamblin::gallery {

// The category picker as the edit screen and the capture form show it:
// without "All Categories", in a popover under the category button on
// tablets and over the whole screen on phones. The choice is shown on the
// button and handed on; the picker then closes.
class CategoryPopover final : public GalleryCategoryViewControllerDelegate {
public:
    explicit CategoryPopover(std::function<void(int index)> onChosen) : m_onChosen(std::move(onChosen)) { }
    ~CategoryPopover() override;

    void open(QPushButton* anchor, QWidget* screen);
    void close();
    bool isOpen() const { return m_picker != nullptr; }
    GalleryCategoryViewController* picker() const { return m_picker; }

    void galleryCategoryViewControllerDidSelectCategory(GalleryCategoryViewController& picker, const GalleryCategory& category,
                                                        int index) override;

private:
    std::function<void(int)> m_onChosen;
    QPointer<QPushButton> m_anchor;
    QPointer<GalleryCategoryViewController> m_picker;
};

} // namespace tamblin::gallery
