/*
 * Tests of how the tablet capture screen writes photos, using the shared capture-screen fixture.
 * One test quits the screen while four photos are still queued, then checks that each one decodes
 * at full size and that no temporary file is left. The other removes the project folder between
 * two photos, then checks that the failed photo is reported and kept out of every count.
 */
#include "CaptureScreenFixture.h"

namespace tamblin::capture::test {
namespace {

namespace fs = std::filesystem;

using CaptureTablet = CaptureScreenTest;

TEST_F(CaptureTablet, QuittingWhilePhotosAreWrittenLeavesEveryPhotoWhole)
{
    open(true);
    for (int i = 0; i < 4; ++i) {
        takeFramePhoto(qRgb(40 * i, 120, 200));
    }
    const std::string project = folder();
    screen.reset(); // quits at once, photos still in the writer's queue
    const std::vector<std::string> names = photosIn(project);
    EXPECT_EQ(names.size(), 4u);
    for (const std::string& name : names) {
        EXPECT_EQ(decodedSize(project + "/" + name), QSize(1280, 720)) << name;
    }
    for (const auto& entry : fs::directory_iterator(project)) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << "no temporary file is left";
    }
}

TEST_F(CaptureTablet, APhotoThatCannotBeWrittenIsReportedAndLeavesTheCount)
{
    CameraView& view = open(true);
    takeFramePhoto(qRgb(10, 200, 10));
    view.waitForPhotos();
    fs::remove_all(folder()); // the disk refuses every further write
    takeFramePhoto(qRgb(200, 10, 10));
    view.waitForPhotos();
    // Only the first photo, written before the folder was removed, is counted.
    EXPECT_EQ(view.m_numberOfPictures, 1);
    EXPECT_EQ(view.m_allGyroData.size(), 1u);
    EXPECT_EQ(view.filePathArray.size(), 1u);
    EXPECT_EQ(alertTitles(), std::vector<std::string>{"Photo Not Saved"});
    EXPECT_FALSE(view.m_bIsCapturing);
}

} // namespace
} // namespace tamblin::capture::test
