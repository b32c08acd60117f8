/*
 * Connects the cloud ProjectWorkflow to the browser. One class serves as the browser's Workflow
 * seam, forwarding calls into the workflow, and also as the workflow's delegate, turning its
 * reports into calls on the MainTamblinView controller. Members are initialised in declaration
 * order, so the reachability exists before environment() passes its address to the workflow, which
 * gets *this as its delegate. The workflow speaks in registry indexes, while thumbnails carry the
 * index plus one in their tag.
 */
#include "browser/WorkflowAdapter.h"

#include "browser/MainTamblinView.h"
#include "browser/ThumbImageView.h"
#include "cloud/TamblinAPI.h"
#include "cloud/workflow/ProjectWorkflow.h"
#include "gallery/kxMarketplace.h"
#include "platform/Alerts.h"
#include "platform/Paths.h"
#include "platform/Reachability.h"
#include "platform/Settings.h"
#include "storage/CoreObj.h"
#include "storage/DeviceIdentifier.h"

#include <cstdio>

namespace tamblin::browser {

namespace {

class WorkflowAdapter final : public Workflow, public cloud::WorkflowDelegate {
public:
    explicit WorkflowAdapter(MainTamblinView& controller)
        : m_controller(controller)
        , m_reachability(platform::Reachability::Config::fromSettings())
        , m_workflow(environment(), *this)
    {
    }

    // --- the seam ---
    void LaunchApplication(const std::string&) override { m_workflow.startConnectivityProbe(); }
    // Thumbnail tags are index + 1, so tag 3 runs the activation of project 2, and an untagged
    // thumbnail (tag 0) passes -1.
    void thumbImageViewWasTapped(ThumbImageView& thumb) override { m_workflow.thumbImageViewWasTapped(thumb.tag - 1); }
    void presentCaptureView() override
    {
        // The camera opens only when the workflow allows a new capture; a refusal does nothing
        // here.
        if (m_workflow.CanContinue("CREATE", true)) {
            m_controller.GoToCameraView();
        }
    }
    int IsUpToDate() override { return m_workflow.IsUpToDate(); }
    void CreateLocalPhotoscene(const std::string& projectName, bool fromMail) override
    {
        // The workflow takes the mail flag as 1 or 0.
        m_workflow.CreateLocalPhotoscene(projectName, fromMail ? 1 : 0);
    }
    void OpenFromEmail(const std::vector<std::string>& projectAndFile) override
    {
        // Anything other than exactly two entries is dropped without notice.
        if (projectAndFile.size() == 2) {
            m_workflow.OpenFromEmail(projectAndFile[0], projectAndFile[1]);
        }
    }
    void OpenFromEmail2(const std::vector<std::string>& indexAndName) override
    {
        if (indexAndName.size() == 2) {
            m_workflow.OpenFromEmail2(indexAndName[0], indexAndName[1]);
        }
    }
    void ReceiveMailedFile(const std::string& fileName) override { m_workflow.ReceiveMailedFile(fileName); }
    void CancelPhotoscene(const std::string& photosceneId) override
    {
        // With no API object, the cancel request is dropped.
        if (cloud::TamblinAPI* api = m_workflow.tamblin()) {
            api->CancelPhotoscene(photosceneId);
        }
    }
    std::string isProcessingProject() override { return m_workflow.isProcessingProject(); }
    std::string lastprogress() override
    {
        char text[32];
        // "%f" always gives six decimals: 0.25 becomes "0.250000".
        std::snprintf(text, sizeof text, "%f", static_cast<double>(m_workflow.lastprogress()));
        return text;
    }
    std::string lastStatusLabelText() override { return m_workflow.lastStatusLabelText(); }

    // --- what the gallery hands over ---
    void marketplaceDidDownloadFile(const std::string& bytes) override { m_workflow.marketplaceDidDownloadFile(bytes); }
    void SendMyNookNotifier(const std::string& projectName, const std::string& assetID) override
    {
        // An unknown project or a missing API ends the call without sending anything.
        const int index = m_workflow.indexOf(projectName);
        cloud::TamblinAPI* api = m_workflow.tamblin();
        if (index < 0 || api == nullptr) {
            return;
        }
        // Samples, imports and projects never sent have no scene of their own
        // on the service (their identifiers are negative or empty).
        const std::string sceneId = m_controller.coreObj().projectIDList().at(static_cast<std::size_t>(index));
        if (sceneId.empty() || sceneId.front() == '-') {
            return;
        }
        // Only projects whose id is non-empty and not negative reach the service.
        api->SendMyNookNotifier(sceneId, assetID, "mobile", "done");
    }
    std::string GetPhotosceneLinkForPID(const std::string& sceneId) override
    {
        return m_workflow.GetPhotosceneLinkForPID(sceneId);
    }

    // --- what the workflow reports ---
    void workflowVerifyUser(cloud::ProjectWorkflow&, std::function<void(bool)> answer) override
    {
        // The gallery is asked who is signed in: a session it no longer knows
        // is no sign-in. Without the gallery screens the session alone says it.
        if (GalleryScreens* gallery = m_controller.galleryScreens()) {
            // The gallery answers through the callback, possibly later; returning here keeps
            // answer from being called twice.
            gallery->verifyUser(std::move(answer));
            return;
        }
        const gallery::kxMarketplace* marketplace = m_controller.services().marketplace;
        // Without the gallery screens, the user counts as signed in only with a marketplace whose
        // session id is non-empty.
        answer(marketplace != nullptr && !marketplace->sessionID().isEmpty());
    }
    // The notice of a gallery download. It has a button: a notice nobody can
    // dismiss would hold the window for good.
    void workflowNotice(cloud::ProjectWorkflow&, const std::string& text) override
    {
        if (platform::Alerts* alerts = platform::Alerts::shared()) {
            // Without shared alerts, the notice is dropped.
            alerts->show(platform::Alert{"", text, {"OK"}});
        }
    }
    void workflowOpenSignIn(cloud::ProjectWorkflow&) override { m_controller.SignInClicked(); }
    // The status text is ignored; the progress follows the same path as a processing label.
    void workflowStatusChanged(cloud::ProjectWorkflow&, int index, const std::string&, const std::string& progress) override
    {
        m_controller.projectProcessingProgress(index, progress);
    }
    void workflowUploadProgress(cloud::ProjectWorkflow&, int index, float fraction) override
    {
        m_controller.projectUploadProgress(index, fraction);
    }
    void workflowProcessingProgress(cloud::ProjectWorkflow&, int index, const std::string& label) override
    {
        m_controller.projectProcessingProgress(index, label);
    }
    void workflowProjectListChanged(cloud::ProjectWorkflow&) override { m_controller.UpdateProjectList(); }
    void workflowBigButtonChanged(cloud::ProjectWorkflow&, int state) override
    {
        // A negative state re-applies the controller's current button status.
        m_controller.ChangeBigButton(state >= 0 ? state : m_controller.m_currentButtonStatus);
    }
    void workflowShowLoading(cloud::ProjectWorkflow&) override { m_controller.GoToLoadingView(); }
    void workflowHideLoading(cloud::ProjectWorkflow&) override { m_controller.RemoveLoadingView(); }
    void workflowOpenProject(cloud::ProjectWorkflow&, int index) override
    {
        const auto& names = m_controller.coreObj().projectList();
        // Indexes outside the project list are ignored.
        if (index >= 0 && static_cast<std::size_t>(index) < names.size()) {
            m_controller.GoToOglView(names[static_cast<std::size_t>(index)]);
        }
    }
    void workflowReturnToBrowser(cloud::ProjectWorkflow&) override { m_controller.OglToGallery(); }
    void workflowLaunched(cloud::ProjectWorkflow&) override { m_controller.m_bLaunched = true; }

private:
    static std::string storeHost() { return platform::Settings::shared().text(platform::setting::kObjectStoreHost); }

    cloud::ProjectWorkflow::Environment environment()
    {
        // The workflow runs on the main run loop against the controller's registry.
        cloud::ProjectWorkflow::Environment environment(*platform::RunLoop::main(), m_controller.coreObj());
        environment.documents = platform::paths::documents();
        environment.storeHost = storeHost();
        environment.tablet = m_controller.isTablet();
        // Without a device identifier, the ID stays empty.
        environment.deviceID = storage::uniqueGlobalDeviceIdentifier().value_or("");
        // An empty version leaves the environment's own bundle version untouched.
        if (!m_controller.services().version.empty()) {
            environment.bundleVersion = m_controller.services().version;
        }
        // The API is looked up through the shared object each time it is needed, not stored.
        environment.sharedApi = []() -> cloud::TamblinAPI& { return cloud::TamblinAPI::sharedTamblinObj(); };
        environment.reachability = &m_reachability;
        return environment;
    }

    MainTamblinView& m_controller;
    platform::Reachability m_reachability;
    cloud::ProjectWorkflow m_workflow;
};

} // namespace

std::unique_ptr<Workflow> makeWorkflow(MainTamblinView& controller) { return std::make_unique<WorkflowAdapter>(controller); }

} // namespace tamblin::browser
