#pragma once

#include "Engine/view/OglViewController.h"
#include "browser/ChildScreens.h"
#include "gallery/ViewerGalleryDelegate.h"

#include <QPointer>

#include <memory>

namespace tamblin::browser {

class MainTamblinView;

// The viewer screen for the browser: an OglViewController per opened
// project, whose gallery requests go to the community of the gallery
// screens and whose way back goes to the controller.
class ViewerScreenAdapter final : public ViewerScreen {
public:
    explicit ViewerScreenAdapter(MainTamblinView& controller) : m_controller(controller) { }
    ~ViewerScreenAdapter() override;

    QWidget* open(const std::string& projectName, bool firstLaunch, QWidget* parent) override;
    void close() override;
    bool isOpen() const override { return m_viewer != nullptr; }
    void OglHome() override;
    void ToggleGyro() override;
    QMenu* windowMenu() const override { return m_viewer ? m_viewer->windowMenu() : nullptr; }

    engine::OglViewController* viewer() const { return m_viewer; }
    gallery::ViewerGalleryDelegate* galleryDelegate() const { return m_delegate.get(); }
    // What the viewer offers a project: samples, the user's own captures,
    // or scenes imported from mail or the gallery.
    static engine::OglViewController::ProjectKind kindOf(const storage::CoreObj& registry, const std::string& project);

private:
    std::string sceneLink(const std::string& project) const;

    MainTamblinView& m_controller;
    QPointer<engine::OglViewController> m_viewer;
    std::unique_ptr<gallery::ViewerGalleryDelegate> m_delegate;
};

std::unique_ptr<ViewerScreen> makeViewerScreen(MainTamblinView& controller);

} // namespace tamblin::browser
