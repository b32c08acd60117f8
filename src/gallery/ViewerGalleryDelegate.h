#pragma once

#include "Engine/view/OglViewController.h"
#include "gallery/GallerySaveViewController.h"

#include <QPointer>

#include <functional>
#include <string>

namespace tamblin::gallery {

class GalleryCommunity;
class kxMarketplace;

// The viewer screen's delegate as the main controller gives it: the gallery
// requests go to the community (asset creation, publishing, the save
// prompt); leaving and deleting go back to the browser's own operations.
class ViewerGalleryDelegate final : public engine::OglViewControllerDelegate, public GallerySaveViewControllerDelegate {
public:
    struct Browser {
        std::function<void()> OglToGallery;
        std::function<void(const std::string& project, bool redraw)> deleteFolder;
        std::function<void()> UpdateProjectList;
        // The scene's file location on the photo-scene service.
        std::function<std::string(const std::string& project)> sceneLink;
    };

    // The save prompt is presented over `host`. Without a community (no
    // gallery client) a save is answered at once, unsaved.
    ViewerGalleryDelegate(GalleryCommunity* community, kxMarketplace* marketplace, QWidget* host, Browser browser);

    void OglToGallery() override;
    void deleteFolderRedrawFlag(const std::string& project, bool redraw) override;
    void UpdateProjectList() override;
    void CreateMarketPlaceAssetId(const std::string& project) override;
    void ShareToGallery(const std::string& project, bool share) override;
    void cancelGalleryRequest() override;
    void presentGallerySaveView(engine::OglViewController& viewer) override;
    std::string sceneLinkForProject(const std::string& project) override;

    void gallerySaveViewControllerDidClose(GallerySaveViewController& prompt) override;
    void gallerySaveViewControllerDidSave(GallerySaveViewController& prompt, bool share) override;
    GallerySaveViewController* savePrompt() const { return m_prompt; }

private:
    QPointer<GalleryCommunity> m_community;
    kxMarketplace* m_marketplace;
    QPointer<QWidget> m_host;
    Browser m_browser;
    QPointer<engine::OglViewController> m_viewer;
    QPointer<GallerySaveViewController> m_prompt;
};

} // namespace tamblin::gallery
