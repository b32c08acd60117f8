/*
 * Routes the viewer's gallery requests. Browser actions go to the optional Browser callbacks, and
 * gallery actions go to the community or the marketplace. The save prompt is shown over the host,
 * and its answer is passed back to the viewer. Each callback and pointer is checked before use, so
 * a missing one turns the call into a no-op, except for asset creation.
 */
#include "gallery/ViewerGalleryDelegate.h"

#include "gallery/FormSheet.h"
#include "gallery/GalleryCommunity.h"
#include "gallery/kxMarketplace.h"
#include "platform/Notifications.h"

namespace tamblin::gallery {

ViewerGalleryDelegate::ViewerGalleryDelegate(GalleryCommunity* community, kxMarketplace* marketplace, QWidget* host,
                                             Browser browser)
    : m_community(community), m_marketplace(marketplace), m_host(host), m_browser(std::move(browser))
{
}

void ViewerGalleryDelegate::OglToGallery()
{
    if (m_browser.OglToGallery) {
        m_browser.OglToGallery();
    }
}

void ViewerGalleryDelegate::deleteFolderRedrawFlag(const std::string& project, bool redraw)
{
    if (m_browser.deleteFolder) {
        m_browser.deleteFolder(project, redraw);
    }
}

void ViewerGalleryDelegate::UpdateProjectList()
{
    if (m_browser.UpdateProjectList) {
        m_browser.UpdateProjectList();
    }
}

void ViewerGalleryDelegate::CreateMarketPlaceAssetId(const std::string& project)
{
    if (m_community) {
        m_community->CreateMarketPlaceAssetId(project);
    } else {
        // Without a community, the "Assetcreated" notification is posted at once, so its listeners
        // hear back straight away.
        platform::NotificationCenter::shared().post("Assetcreated");
    }
}

void ViewerGalleryDelegate::ShareToGallery(const std::string& project, bool share)
{
    if (m_community) {
        m_community->ShareToGallery(project, share);
    }
}

void ViewerGalleryDelegate::cancelGalleryRequest()
{
    if (m_marketplace && m_marketplace->processingRequest()) {
        m_marketplace->cancelRequest();
    }
}

void ViewerGalleryDelegate::presentGallerySaveView(engine::OglViewController& viewer)
{
    // Only one prompt shows at a time. m_prompt is a QPointer, so once the prompt is destroyed
    // another can be presented.
    if (m_prompt) {
        return;
    }
    m_viewer = &viewer;
    m_prompt = new GallerySaveViewController;
    m_prompt->setDelegate(this);
    FormSheet::present(m_prompt, m_host);
}

std::string ViewerGalleryDelegate::sceneLinkForProject(const std::string& project)
{
    return m_browser.sceneLink ? m_browser.sceneLink(project) : std::string();
}

void ViewerGalleryDelegate::gallerySaveViewControllerDidClose(GallerySaveViewController& prompt)
{
    // In both answers the prompt is dismissed before the viewer is told. m_viewer is a QPointer
    // and is null if the viewer is gone.
    FormSheet::dismiss(&prompt);
    if (m_viewer) {
        m_viewer->gallerySaveViewControllerDidClose();
    }
}

void ViewerGalleryDelegate::gallerySaveViewControllerDidSave(GallerySaveViewController& prompt, bool share)
{
    FormSheet::dismiss(&prompt);
    if (m_viewer) {
        m_viewer->gallerySaveViewControllerDidSave(share);
    }
}

} // namespace tamblin::gallery
