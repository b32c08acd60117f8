// Scene identifiers that come from outside never steer a signed request:
// only letters and digits name a scene, wherever the identifier came from.
#include "ObjectStore.h"
#include "PhotoSceneService.h"
#include "WorkflowHarness.h"
#include "cloud/SceneIdentifier.h"
#include "support/HeldWallClock.h"

#include <gtest/gtest.h>

namespace tamblin::cloud {
namespace {

using test::WorkflowHarness;

// Identifiers a package, a file or an answer might carry to reach another
// command, another scene or a path outside the API.
const char* const kSteeringIdentifiers[] = {
    "PS1123f76c73/cancel", "../../tmp/x", "PS1%2Fcancel", "PS1?format=obj", "PS1 2", "PS1\nX", "",
};

// The stand-in's packages are ASCII text in UTF-16 little-endian.
std::string asciiOfUtf16(const std::string& wide)
{
    // Keeps every even byte, the low byte of each UTF-16LE unit, so "A\0B\0" becomes "AB".
    std::string narrow;
    for (std::size_t i = 0; i < wide.size(); i += 2) {
        narrow += wide[i];
    }
    return narrow;
}

// Pairs each character with a zero high byte, the reverse of `asciiOfUtf16`.
std::string utf16OfAscii(const std::string& narrow)
{
    std::string wide;
    for (const char c : narrow) {
        wide += c;
        wide += '\0';
    }
    return wide;
}

// Every command the service received that is not about a scene of the
// form it gives.
std::vector<std::string> steeredCommands(WorkflowHarness& h)
{
    std::vector<std::string> steered;
    for (const auto& request : h.standIn.services().photoScene().received()) {
        const std::string& command = request.command;
        // The first path segment after "photoscene/" (11 characters) must pass
        // `isSceneIdentifier`.
        if (command.rfind("photoscene/", 0) == 0) {
            const std::string rest = command.substr(11);
            if (!isSceneIdentifier(rest.substr(0, rest.find('/')))) {
                steered.push_back(command);
            }
        }
        // Any ".." or "cancel" anywhere counts too, so one command can be listed twice.
        if (command.find("..") != std::string::npos || command.find("cancel") != std::string::npos) {
            steered.push_back(command);
        }
    }
    return steered;
}

TEST(OutsideIdentifier, OnlyLettersAndDigitsNameAScene)
{
    EXPECT_TRUE(isSceneIdentifier("PS1123f76c73"));
    // 64 characters is the longest identifier accepted; 65 is refused.
    EXPECT_TRUE(isSceneIdentifier(std::string(64, 'a')));
    EXPECT_FALSE(isSceneIdentifier(std::string(65, 'a')));
    for (const char* steering : kSteeringIdentifiers) {
        EXPECT_FALSE(isSceneIdentifier(steering)) << steering;
        EXPECT_FALSE(scenePath(steering, "progress").has_value()) << steering;
    }
    EXPECT_EQ(scenePath("PS12ab", "progress"), "photoscene/PS12ab/progress");
}

TEST(OutsideIdentifier, EveryClientCommandRefusesAnIdentifierThatIsNotOne)
{
    WorkflowHarness h;
    TamblinAPI& api = *h.api;
    // Counting beforehand leaves out requests made while the harness was set up.
    const std::size_t before = h.standIn.services().photoScene().received().size();
    for (const char* steering : kSteeringIdentifiers) {
        SCOPED_TRACE(steering);
        EXPECT_EQ(api.GetPhotoSceneWithFormat("3dp", steering, nullptr), kSceneFailed);
        EXPECT_FALSE(api.CancelPhotoscene(steering));
        EXPECT_FALSE(api.ProcessPhotoscene(steering));
        EXPECT_EQ(api.GetPolygonCount(steering), 0);
        EXPECT_FALSE(api.AddShot(steering, "local://x-1-1", "", 1, 1, 0, "1"));
        EXPECT_FALSE(api.SendMyNookNotifier(steering, "1", "gallery", "done"));
        EXPECT_EQ(h.workflow->GetPhotosceneLinkForPID(steering), "");
    }
    EXPECT_EQ(h.standIn.services().photoScene().received().size(), before) << "nothing was sent";
}

TEST(OutsideIdentifier, AMailedPackageWhoseIdentifierCarriesAPathSendsNothingWithIt)
{
    test::HeldWallClock clock;
    WorkflowHarness h;
    // A real result, its identifier then replaced by each steering text.
    const int index = h.readyProject("victim", 2);
    ASSERT_EQ(h.status(index), "to_download");
    const std::string victim = h.identifier(index);
    // The package is the stored result of the ready scene; `value()` throws if it is absent.
    const std::string package = asciiOfUtf16(h.standIn.services().store().get("RESULTS/" + victim + "/scene.3dp").value());
    for (const char* steering : kSteeringIdentifiers) {
        // The empty text is skipped here; the other two tests cover it.
        if (std::string(steering).empty()) {
            continue;
        }
        SCOPED_TRACE(steering);
        std::string forged = package;
        const std::string idAttribute = "id=\"" + victim + "\"";
        const auto at = forged.find(idAttribute);
        ASSERT_NE(at, std::string::npos);
        // Only the first id attribute is replaced.
        forged.replace(at, idAttribute.size(), "id=\"" + std::string(steering) + "\"");
        clock.advance();
        test::writeFile(h.documents + "/Inbox/forged.3dp", utf16OfAscii(forged));
        h.workflow->ReceiveMailedFile("forged.3dp");
        // All workers finish before the registry and the received commands are checked.
        ASSERT_TRUE(h.drainWorkers());
        for (const std::string& id : h.registry->projectIDList()) {
            EXPECT_NE(id, steering) << "a steering identifier was registered";
        }
    }
    EXPECT_EQ(steeredCommands(h), std::vector<std::string>{});
    // The victim scene keeps its status and still downloads, so none of the forged packages
    // reached it.
    EXPECT_EQ(h.status(index), "to_download") << "the scene it named is untouched";
    EXPECT_EQ(h.api->GetPhotoSceneWithFormat("3dp", victim, nullptr), kSceneReady);
}

} // namespace
} // namespace tamblin::cloud
