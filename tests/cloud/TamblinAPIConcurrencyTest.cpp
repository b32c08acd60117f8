#include "cloud/TamblinAPI.h"

#include "StandInServices.h"

#include <gtest/gtest.h>

#include <thread>

namespace tamblin::cloud {
namespace {

// Upload workers, the progress poll and the main thread use one client at
// once; its shared fields must stay whole (run under ThreadSanitizer).
TEST(TamblinAPIConcurrency, SharedFieldsUnderParallelRequests)
{
    test::StandInServices standIn;
    TamblinAPI api(standIn.clientConfig());
    ASSERT_TRUE(api.CreatePhotoscene2("scene", 4, "", "device", "token", "", "obj"));
    const std::string sceneId = api.photoSceneID();
    ASSERT_TRUE(api.ProcessPhotoscene(sceneId));

    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&api, &sceneId, t] {
            for (int i = 0; i < 10; ++i) {
                api.GetPhotoSceneWithFormat("3dp", sceneId, nullptr);
                api.setPhotoSceneID(t % 2 == 0 ? sceneId : "other");
                api.initFromAPI();
                (void)api.currentProgress();
                (void)api.photosceneFileLocation();
                (void)api.m_sSecret();
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_FALSE(api.m_sBucket().empty());
    const std::string last = api.photoSceneID();
    EXPECT_TRUE(last == sceneId || last == "other") << last;
}

} // namespace
} // namespace tamblin::cloud
