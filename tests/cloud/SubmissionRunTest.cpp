// The submission followed to its end, as "tamblin submit --wait" does: it
// ends every time, whichever of the progress poll, a tap and the service's
// answers comes first, and a service that says nothing ends it too.
#include "cloud/workflow/SubmissionRun.h"
#include "PhotoSceneService.h"
#include "WorkflowHarness.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

namespace tamblin::cloud {
namespace {

using namespace std::chrono_literals;
using test::WorkflowHarness;

// Steps the loop, in virtual time, until the run ends; `between` runs before
// each step. False when it took more than the real-time limit.
bool runToEnd(WorkflowHarness& h, const SubmissionRun& run, const std::function<void()>& between = {},
              std::chrono::seconds realLimit = 120s)
{
    const auto giveUp = std::chrono::steady_clock::now() + realLimit;
    while (!run.finished()) {
        if (std::chrono::steady_clock::now() > giveUp) {
            return false;
        }
        h.loop.waitAndRun(2ms);
        if (between) {
            between();
        }
        h.loop.advance(100ms);
    }
    return true;
}

TEST(SubmissionRun, TheSubmitRoadEndsEveryTimeWhicheverAnswerComesFirst)
{
    WorkflowHarness h;
    // The scene's readiness is learnt either by the progress poll (every 5 s)
    // or by asking for the scene's state (every askEvery): both orders, and
    // readiness at different moments between them.
    const std::chrono::milliseconds askEvery[] = {1s, 3s, 5s, 10s};
    const std::chrono::milliseconds readyAfter[] = {0s, 2s, 5s, 7s, 11s};
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        char name[32];
        std::snprintf(name, sizeof name, "2026_12_13_04_00_%02d", round);
        h.capture(name, 3);
        SubmissionRun::Options options;
        options.wait = true;
        options.askEvery = askEvery[round % 4];
        options.timeLimit = 1h;
        SubmissionRun run(h.loop, *h.registry, name, options, h.delegate);
        h.rebuildWith(run);
        h.standIn.services().photoScene().setProcessingTime(24h);
        run.start(*h.workflow, {});

        std::optional<platform::RunLoop::Clock::time_point> processingSince;
        const bool ended = runToEnd(h, run, [&] {
            const int index = h.workflow->indexOf(name);
            if (!processingSince && h.status(index) == "processing") {
                processingSince = h.loop.now();
            }
            if (processingSince && h.loop.now() - *processingSince >= readyAfter[round % 5]) {
                h.standIn.finishProcessing();
            }
        });
        ASSERT_TRUE(ended) << "still " << h.status(h.workflow->indexOf(name));
        EXPECT_EQ(run.outcome()->end, SubmissionRun::End::Done) << run.outcome()->message;
        EXPECT_EQ(run.outcome()->status, "downloaded");
        h.rebuildWith(h.delegate); // the run goes; the next capture needs a workflow
    }
}

TEST(SubmissionRun, AServiceThatNeverAnswersEndsItWithTheMessage)
{
    // Takes connections (the kernel's backlog) and never says a word.
    const int silent = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(silent, 16), 0);
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);

    WorkflowHarness h;
    const int index = h.capture("2026_12_13_05_00_00", 2);
    TamblinAPI::Config config = h.standIn.clientConfig();
    config.baseUrl = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/API/2.0/";
    config.answerTimeout = 1s;
    h.api = std::make_unique<TamblinAPI>(config);
    SubmissionRun::Options options;
    options.wait = true;
    SubmissionRun run(h.loop, *h.registry, "2026_12_13_05_00_00", options, h.delegate);
    h.rebuildWith(run);
    run.start(*h.workflow, {});

    const auto began = std::chrono::steady_clock::now();
    ASSERT_TRUE(runToEnd(h, run, {}, 60s));
    EXPECT_LT(std::chrono::steady_clock::now() - began, 30s) << "each request gives up after its answer time";
    EXPECT_EQ(run.outcome()->end, SubmissionRun::End::Unreachable);
    EXPECT_EQ(static_cast<int>(run.outcome()->end), 4);
    EXPECT_EQ(run.outcome()->message.rfind("Failed to connect to server, please make sure you are connected to wifi.", 0), 0u)
        << run.outcome()->message;
    EXPECT_EQ(h.status(index), "to_create");
    h.workflow.reset();
    close(silent);
}

TEST(SubmissionRun, ProcessingThatNeverEndsMeetsTheTimeLimit)
{
    WorkflowHarness h;
    const int index = h.capture("2026_12_13_06_00_00", 2);
    h.standIn.services().photoScene().setProcessingTime(24h);
    SubmissionRun::Options options;
    options.wait = true;
    options.timeLimit = 2min;
    SubmissionRun run(h.loop, *h.registry, "2026_12_13_06_00_00", options, h.delegate);
    h.rebuildWith(run);
    run.start(*h.workflow, {});

    ASSERT_TRUE(runToEnd(h, run));
    EXPECT_EQ(run.outcome()->end, SubmissionRun::End::TimedOut);
    EXPECT_EQ(static_cast<int>(run.outcome()->end), 8);
    EXPECT_EQ(run.outcome()->message,
              "gave up after 120 s with the project still \"processing\"; submitting it again carries on "
              "from there");
    EXPECT_EQ(h.status(index), "processing");

    h.workflow.reset();
}

TEST(SubmissionRun, WithoutWaitingTheAcceptedProcessingRequestIsTheEnd)
{
    WorkflowHarness h;
    h.capture("2026_12_13_06_00_01", 2);
    h.standIn.services().photoScene().setProcessingTime(24h);
    SubmissionRun run(h.loop, *h.registry, "2026_12_13_06_00_01", SubmissionRun::Options{}, h.delegate);
    h.rebuildWith(run);
    run.start(*h.workflow, {});
    ASSERT_TRUE(runToEnd(h, run));
    EXPECT_EQ(run.outcome()->end, SubmissionRun::End::Done);
    EXPECT_EQ(run.outcome()->status, "processing");
    h.workflow.reset();
}

} // namespace
} // namespace tamblin::cloud
