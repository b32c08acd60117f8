// The community tab and the gallery screens in `tamblin screenshot`, against
// the gallery the settings name (the stand-in of tamblin-services by default).
#include "browser/GalleryScreensAdapter.h"
#include "browser/MainTamblinView.h"
#include "browser/ScreenCatalogue.h"
#include "gallery/AssetDetails.h"
#include "gallery/CaptureInfoViewController.h"
#include "gallery/FormSheet.h"
#include "gallery/GallerySaveViewController.h"
#include "gallery/kxDownloadManager.h"
#include "gallery/kxMarketplace.h"
#include "gallery/kxMarketplaceSignInViewController.h"
#include "platform/Failure.h"
#include "platform/Paths.h"
#include "platform/WebView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

namespace tamblin::browser {

namespace {

// Reaches the community widget through the installed adapter, since only GalleryScreensAdapter
// exposes community(); it fails with a reason when the gallery seam is absent or is another
// GalleryScreens implementation.
gallery::GalleryCommunity* communityOf(MainTamblinView& controller, std::string* error)
{
    auto* adapter = dynamic_cast<GalleryScreensAdapter*>(controller.galleryScreens());
    if (!adapter) {
        platform::fail(error, "the gallery screens are not installed");
        return nullptr;
    }
    return adapter->community();
}

// Runs the loop until the gallery client and the thumbnail queue are idle.
bool waitForTheGallery(MainTamblinView& controller, std::string* error)
{
    // In the shown callers this runs only after communityOf found an adapter, which
    // makeGalleryScreens builds only when the controller has a marketplace.
    gallery::kxMarketplace& marketplace = *controller.services().marketplace;
    QElapsedTimer clock;
    clock.start();
    // Polls the client's pending request and the shared thumbnail download queue together, so a
    // page answer that queues thumbnails keeps the loop running until they finish too.
    while (marketplace.processingRequest() || gallery::kxDownloadManager::sharedInstance().queueLength() > 0) {
        // The 20000 ms limit covers the whole wait, measured from the first check, not each
        // request.
        if (clock.elapsed() > 20000) {
            return platform::fail(error, "the gallery does not answer (is tamblin-services running?)");
        }
        // Blocks at most 20 ms for events per pass, so the loop neither spins nor overshoots the
        // limit by more than one slice.
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// The community tab with its first page and thumbnails.
gallery::GalleryCommunity* showCommunity(MainTamblinView& controller, std::string* error)
{
    gallery::GalleryCommunity* community = communityOf(controller, error);
    if (!community) {
        return nullptr;
    }
    // Opens the tab through the controller's own click handler, then waits for the gallery to
    // settle before looking at the items.
    controller.ProjectClicked(2);
    if (!waitForTheGallery(controller, error)) {
        return nullptr;
    }
    // An empty gallery counts as a failure, because the callers go on to use the items (showEdit
    // takes front(), showItem selects a cell).
    if (community->galleryItems().empty()) {
        platform::fail(error, "the gallery has no items to show");
        return nullptr;
    }
    return community;
}

bool showItem(MainTamblinView& controller, std::string* error, bool likes)
{
    gallery::GalleryCommunity* community = showCommunity(controller, error);
    if (!community) {
        return false;
    }
    // Selects cell index 1 of the grid; whether an item screen opened is checked below rather than
    // assumed.
    community->gridViewDidSelectCellAtIndex(*community->galleryGridView(), 1);
    // A timed-out wait and a selection that opened no item screen both lead to false.
    if (!waitForTheGallery(controller, error) || !community->galleryItemViewController()) {
        // The wait's own reason, when it gave one, says more.
        if (error != nullptr && error->empty()) {
            *error = "the item screen did not open";
        }
        return false;
    }
    if (likes) {
        community->galleryItemViewController()->showLikes();
    }
    return true;
}

// The edit screen of an item, filled from the gallery's answer for it.
bool showEdit(MainTamblinView& controller, std::string* error)
{
    gallery::GalleryCommunity* community = showCommunity(controller, error);
    if (!community) {
        return false;
    }
    // front() relies on showCommunity having already failed on an empty item list.
    const QString id = community->galleryItems().front();
    const gallery::GalleryCommunity::Item* item = community->item(id);
    // The edit screen starts without a parent: it is deleted here on failure and otherwise handed
    // to FormSheet::present.
    auto* edit = new gallery::GalleryEditItemViewController(id, item->name, item->processing, nullptr);
    edit->setThumbnail(item->thumbnail);
    // A local delegate that captures the asset answer; it lives on the stack, so the client's
    // delegate must be switched back before this function returns.
    struct Details : gallery::kxMarketplaceDelegate {
        std::optional<gallery::AssetDetails> details;
        void marketplaceDidGetAsset(gallery::kxMarketplace&, const QJsonValue& results) override
        {
            details = gallery::AssetDetails::fromResults(results);
        }
    } answer;
    gallery::kxMarketplace& marketplace = *controller.services().marketplace;
    // Replaces the community as the client's delegate for just this request, so the asset answer
    // lands in answer.
    marketplace.setDelegate(&answer);
    marketplace.getAsset(id, true);
    const bool answered = waitForTheGallery(controller, error);
    // Restored before the result is checked, on success and failure alike, so the community hears
    // the client again and no pointer to the stack object remains.
    marketplace.setDelegate(community);
    if (!answered || !answer.details) {
        if (error != nullptr && error->empty()) {
            *error = "no details of the item";
        }
        delete edit;
        return false;
    }
    // Fills the edit screen from the fetched details before presenting it.
    answer.details->showOn(*edit);
    gallery::FormSheet::present(edit, &controller);
    return true;
}

// The sign-in screen waiting for the browser, or after the browser could
// not be started.
bool showSignIn(MainTamblinView& controller, bool failed)
{
    // Static so it outlives this call, because the sign-in screen receives it by reference; both
    // sign-in entries share this one web view.
    static platform::DrivenWebView webView;
    auto* screen = new gallery::kxMarketplaceSignInViewController(*controller.services().marketplace, webView);
    gallery::FormSheet::present(screen, &controller);
    // Fails the load after the screen is presented, so it shows in its failed state.
    if (failed) {
        webView.failLoad(-1, "no web browser could be started");
    }
    return true;
}

} // namespace

// Each entry is a name for `tamblin screenshot`, a description and a function that builds the
// screen on the controller and answers whether it showed. The gallery-bound entries can fail with
// a reason, while the form-only entries always answer true.
void registerGalleryScreens(ScreenCatalogue& catalogue)
{
    catalogue.add({"community", "the community tab with its thumbnails (needs tamblin-services)",
                   [](MainTamblinView& controller, std::string* error) { return showCommunity(controller, error) != nullptr; }});
    catalogue.add({"gallery-item", "a community item's screen",
                   [](MainTamblinView& controller, std::string* error) { return showItem(controller, error, false); }});
    catalogue.add({"gallery-likes", "the members who like an item",
                   [](MainTamblinView& controller, std::string* error) { return showItem(controller, error, true); }});
    catalogue.add({"gallery-edit", "the edit screen of an item", showEdit});
    catalogue.add(
        {"gallery-category", "the category picker of the community tab", [](MainTamblinView& controller, std::string* error) {
             gallery::GalleryCommunity* community = showCommunity(controller, error);
             if (community) {
                 community->showCategoryPicker();
             }
             return community != nullptr;
         }});
    // Reads the icon from the BestTrex project in the documents folder; a missing file gives a
    // null QImage, not a failure.
    catalogue.add({"gallery-capture-info", "the form filled in before a capture is published",
                   [](MainTamblinView& controller, std::string*) {
                       const std::string folder = platform::paths::join(platform::paths::documents(), "BestTrex");
                       const QImage icon(QString::fromStdString(platform::paths::join(folder, "icon.jpg")));
                       gallery::FormSheet::present(new gallery::CaptureInfoViewController("BestTrex", "ada", icon), &controller);
                       return true;
                   }});
    catalogue.add({"gallery-save", "the save-to-community prompt", [](MainTamblinView& controller, std::string*) {
                       gallery::FormSheet::present(new gallery::GallerySaveViewController, &controller);
                       return true;
                   }});
    catalogue.add({"gallery-sign-in", "the sign-in screen while the browser shows the sign-in page",
                   [](MainTamblinView& controller, std::string*) { return showSignIn(controller, false); }});
    catalogue.add({"gallery-sign-in-failed", "the sign-in screen when no browser could be started",
                   [](MainTamblinView& controller, std::string*) { return showSignIn(controller, true); }});
    catalogue.add({"gallery-sign-out", "the sign-out screen (phones)", [](MainTamblinView& controller, std::string*) {
                       gallery::FormSheet::present(new gallery::GallerySignOutViewController("ada"), &controller);
                       return true;
                   }});
}

} // namespace tamblin::browser
