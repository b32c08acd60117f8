// The steps after the viewer, through the viewer's share sheet: the image
// saved, the scene mailed, the scene published to the community and found
// in the community tab.
#include "JourneyDriver.h"

#include "Engine/gl/OglEngine.h"
#include "Engine/view/OglView.h"
#include "Engine/view/OglViewController.h"
#include "app/Tamblin_IPadAppDelegate.h"
#include "browser/GalleryScreensAdapter.h"
#include "browser/MainTamblinView.h"
#include "browser/ThumbImageView.h"
#include "browser/ViewerScreenAdapter.h"
#include "gallery/CaptureInfoViewController.h"
#include "gallery/GalleryCategories.h"
#include "gallery/GalleryCommunity.h"
#include "gallery/GallerySaveViewController.h"
#include "gallery/kxMarketplace.h"
#include "platform/Paths.h"
#include "storage/MarketplaceAssetId.h"

#include <QImage>

#include <algorithm>
#include <filesystem>
#include <set>

namespace tamblin::app {

namespace {

namespace fs = std::filesystem;

// The browser's tabs: examples, captures, community.
constexpr int kCapturesTab = 1;
constexpr int kCommunityTab = 2;

// Full paths of regular files. A missing or unreadable folder yields an empty set rather than an
// exception.
std::set<std::string> filesIn(const std::string& folder)
{
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.is_regular_file(error)) {
            names.insert(entry.path().string());
        }
    }
    return names;
}

// The one file the folder gained since `before`; "" when it gained none or several.
std::string addedFile(const std::string& folder, const std::set<std::string>& before)
{
    // Compares full path strings, so a file rewritten under an existing name is not counted as
    // added.
    std::vector<std::string> added;
    for (const std::string& name : filesIn(folder)) {
        if (before.count(name) == 0) {
            added.push_back(name);
        }
    }
    return added.size() == 1 ? added.front() : std::string();
}

std::string fileSize(const std::string& path)
{
    std::error_code error;
    const auto bytes = fs::file_size(path, error);
    // A size that cannot be read shows as "?".
    return error ? std::string("?") : std::to_string(bytes);
}

} // namespace

engine::OglViewController* JourneyDriver::viewerController() const
{
    // Null unless the viewer screen is a ViewerScreenAdapter holding a viewer.
    auto* screen = dynamic_cast<browser::ViewerScreenAdapter*>(controller().viewerScreen());
    return screen ? screen->viewer() : nullptr;
}

bool JourneyDriver::chooseFromShareSheet(engine::OglViewController& viewer, const std::string& choice, std::string& summary)
{
    // Whatever still waits is answered first, so the sheet is the next one answered.
    while (m_alerts.answer(0)) { }
    // The count before Share tells whether exactly one new alert, the sheet, appeared.
    const std::size_t before = m_alerts.shown().size();
    viewer.Share();
    if (m_alerts.shown().size() != before + 1) {
        summary = "the Share button showed no sheet";
        return false;
    }
    const std::vector<std::string> choices = m_alerts.shown().back().alert.buttons;
    const auto found = std::find(choices.begin(), choices.end(), choice);
    if (found == choices.end()) {
        summary = "the share sheet offers " + joined(choices, ", ") + " but not " + choice;
        return false;
    }
    // The choice's position is the button index, so the third button is answered with 2.
    m_alerts.answer(static_cast<int>(found - choices.begin()));
    return true;
}

std::string JourneyDriver::shareSheetWrites(const std::string& choice, const std::string& folder, std::string& summary)
{
    engine::OglViewController* viewer = viewerController();
    if (!viewer) {
        summary = "the viewer is not open";
        return {};
    }
    // Snapshot taken before the choice so addedFile can single out the one file it wrote. On
    // success the summary is replaced by the outcome.
    const std::set<std::string> before = filesIn(folder);
    if (!chooseFromShareSheet(*viewer, choice, summary)) {
        return {};
    }
    const std::string written = addedFile(folder, before);
    summary = "Share > " + choice + (written.empty() ? " put nothing new into " + folder : " wrote " + written);
    return written;
}

bool JourneyDriver::saveImage(std::string& summary)
{
    const std::string saved = shareSheetWrites("Save Image", platform::paths::photoLibrary(), summary);
    if (saved.empty()) {
        return false;
    }
    const QImage image(QString::fromStdString(saved));
    // Dimensions are appended before the null check, so a file that is not a picture reports 0x0.
    summary += " (" + std::to_string(image.width()) + "x" + std::to_string(image.height()) + ")";
    if (image.isNull()) {
        summary += "; it is no picture";
        return false;
    }
    m_out << "journey: shot " << saved << std::endl;
    // The flash that tells the image was taken has passed when a person looks.
    engine::OglView* view = viewerController() ? viewerController()->oglView() : nullptr;
    engine::OglEngine* drawing = view ? view->engine() : nullptr;
    // Waits up to 5 s for the engine's flash countdown to reach 0. Without an engine it returns at
    // once, and a timeout does not fail the step.
    waitFor([drawing] { return !drawing || drawing->flashCountdown() == 0; }, 5000);
    return shot("image-saved", summary);
}

bool JourneyDriver::mail(std::string& summary)
{
    const std::string written = shareSheetWrites("Email Capture", platform::paths::outbox(), summary);
    if (written.empty()) {
        return false;
    }
    // The viewer is dereferenced again because shareSheetWrites only succeeds while one is open.
    summary += " (" + fileSize(written) + " bytes) with " + fs::path(viewerController()->sceneArchive()).filename().string();
    return shot("mailed", summary);
}

bool JourneyDriver::publish(std::string& summary)
{
    engine::OglViewController* viewer = viewerController();
    auto* screen = dynamic_cast<browser::ViewerScreenAdapter*>(controller().viewerScreen());
    auto* galleryScreens = dynamic_cast<browser::GalleryScreensAdapter*>(controller().galleryScreens());
    gallery::GalleryCommunity* community = galleryScreens ? galleryScreens->community() : nullptr;
    if (!viewer || !screen || !community) {
        // The summary names the viewer when it is missing, and the community otherwise.
        summary = !viewer ? "the viewer is not open" : "this program has no community gallery";
        return false;
    }
    if (!chooseFromShareSheet(*viewer, "Share to Community", summary)) {
        return false;
    }
    gallery::GallerySaveViewController* prompt = screen->galleryDelegate()->savePrompt();
    if (!prompt) {
        summary = "Share > Share to Community showed no prompt";
        return false;
    }
    if (!shot("gallery-save", summary)) {
        return false;
    }
    prompt->save();
    // A scene never described asks for its name, tags, description and category.
    const std::string folder = viewer->projectFolder();
    // Up to 20 s for either the description form to appear or saving to end, whichever comes
    // first.
    waitFor([&] { return community->captureInfoViewController() != nullptr || !viewer->savingToGallery(); }, 20000);
    std::string described;
    if (gallery::CaptureInfoViewController* form = community->captureInfoViewController()) {
        gallery::SceneFieldsForm& fields = *form->fields();
        fields.nameField()->setText("Patterned box");
        fields.tagsField()->setText("orbit journey");
        fields.descriptionField()->setDescriptionText("A box with patterned sides, captured on a synthetic orbit.");
        const auto& categories = gallery::galleryCategoryTable();
        const auto collection = std::find_if(categories.begin(), categories.end(),
                                             [](const gallery::GalleryCategory& c) { return c.label == "Collection"; });
        // The category is chosen by its position in the gallery's category table, found by its
        // label.
        fields.setSelectedCategory(static_cast<int>(collection - categories.begin()));
        described = " \"" + fields.nameField()->text().toStdString() + "\" in " + fields.categoryButton()->text().toStdString();
        if (!shot("capture-info", summary)) {
            return false;
        }
        form->upload();
    }
    gallery::kxMarketplace& marketplace = *controller().services().marketplace;
    // Success needs both the community's confirmation message and an asset identifier stored in
    // the project folder.
    const bool shared = waitFor([&] { return messageShown(kSharedToCommunity); }, 30000);
    const std::string assetID = storage::ReadMarketplaceAssetId(folder);
    summary = "Share > Share to Community saved it" + described + " as asset " + (assetID.empty() ? "(none)" : assetID);
    if (!shared || assetID.empty()) {
        summary += "; it was not shared to the community";
        return false;
    }
    // Back in the browser, the community tab lists the latest scenes first.
    viewer->Done();
    // Leaves the viewer for the community tab, then waits up to 30 s until the asset is listed and
    // the marketplace has no request in progress.
    controller().ProjectClicked(kCommunityTab);
    const auto listed = [&] {
        const auto& items = community->galleryItems();
        return std::find(items.begin(), items.end(), QString::fromStdString(assetID)) != items.end();
    };
    const bool seen = waitFor([&] { return listed() && !marketplace.processingRequest(); }, 30000);
    const auto& items = community->galleryItems();
    const auto place = std::find(items.begin(), items.end(), QString::fromStdString(assetID)) - items.begin();
    // Places count from 1, so an asset first in the list reads "place 1 of N".
    summary += seen ? "; the community tab lists it at place " + std::to_string(place + 1) + " of " + std::to_string(items.size())
                    : "; the community tab does not list it";
    // Its thumbnail comes after the list.
    waitFor([] { return false; }, 800);
    // shot is called first, so the community screenshot is taken even when the asset is not
    // listed.
    return shot("community", summary) && seen;
}

void JourneyDriver::endOnViewer()
{
    // Nothing to do without a project, or when the viewer is already open.
    if (m_project.empty() || viewerController()) {
        return;
    }
    controller().ProjectClicked(kCapturesTab);
    // Thumbnail tags count from 1 while registry indices count from 0, so the project at index 0
    // has tag 1.
    if (browser::ThumbImageView* thumb = controller().thumbnailWithTag(registryIndex(m_project) + 1)) {
        controller().thumbImageViewWasTapped(*thumb);
    }
}

} // namespace tamblin::app
