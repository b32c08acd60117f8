// Becoming active: the version check, the launch event and counter, the
// analytics notice and keeping the analytics switch in step.
#include "app/Tamblin_IPadAppDelegate.h"

#include "browser/MainTamblinView.h"
#include "platform/FlurryManager.h"
#include "platform/Log.h"
#include "platform/Notifications.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"

#include <exception>
#include <typeinfo>

namespace tamblin::app {

namespace {

// These are the key names in user defaults.
const char* const kVersion = "version";
const char* const kSavedVersion = "savedVersion";
const char* const kLaunch = "Launch";

// This is set once the user accepts the analytics notice; while it is null, the handler reports
// nothing.
platform::FlurryManager* g_exceptionReporter = nullptr;
std::terminate_handler g_previousTerminate = nullptr;

// Reports an exception nobody caught, then lets the default termination
// follow.
[[noreturn]] void reportUncaughtException()
{
    if (g_exceptionReporter) {
        std::string name = "unknown";
        std::string what;
        // Rethrowing is the only way to learn the type and message of the exception in flight; a
        // non-standard exception keeps the name "unknown".
        if (const std::exception_ptr current = std::current_exception()) {
            try {
                std::rethrow_exception(current);
            } catch (const std::exception& exception) {
                name = typeid(exception).name();
                what = exception.what();
            } catch (...) {
            }
        }
        g_exceptionReporter->logError("Uncaught Expection", name, what);
    }
    // The handler chains to the one it replaced, and aborts if that returns or there was none.
    if (g_previousTerminate) {
        g_previousTerminate();
    }
    std::abort();
}

} // namespace

void Tamblin_IPadAppDelegate::applicationDidBecomeActive()
{
    browser::MainTamblinView* controller = m_tamblinView.get();
    // This runs only when IsUpToDate returns 0.
    if (controller && controller->IsUpToDate() == 0) {
        controller->ChangeBigButton(0);
    }
    if (m_services.flurry) {
        // Values 3 and 4 log the landscape event; anything else, including 1 when there is no
        // controller, logs the portrait event.
        const int orientation = controller ? controller->interfaceOrientation() : 1;
        m_services.flurry->logEvent(orientation == 3 || orientation == 4 ? "Launch in Landscape" : "Launch in Potrait");
    }
    platform::UserDefaults& defaults = *m_services.defaults;
    defaults.setString(kVersion, m_services.bundleVersion);
    // A new bundle version restarts the launch counter, so the notice is shown once per version.
    if (defaults.string(kSavedVersion).value_or("") != m_services.bundleVersion) {
        defaults.setInteger(kLaunch, 0);
        defaults.setString(kSavedVersion, m_services.bundleVersion);
    }
    const std::int64_t launch = defaults.integer(kLaunch).value_or(0);
    // The counter goes 0 to 1 to 2 on successive activations; the third sets 3 and shows the
    // notice, and later activations leave it at 3.
    if (launch == 0 || launch == 1) {
        defaults.setInteger(kLaunch, launch + 1);
    } else if (launch == 2) {
        defaults.setInteger(kLaunch, 3);
        showAlert("Analytics",
                  "In order to improve this application, we receive non-personal, aggregated product usage data.  You "
                  "can turn this off in your device application settings",
                  2);
    }
    defaults.synchronize();
    if (controller) {
        controller->applicationDidBecomeActive();
    }
    platform::NotificationCenter::shared().post(platform::kApplicationDidBecomeActive);
}

void Tamblin_IPadAppDelegate::alertViewClickedButtonAtIndex(int tag, int buttonIndex)
{
    // The session starts only from button 0 of the alert tagged 2, the analytics notice.
    if (tag != 2 || buttonIndex != 0 || !m_services.flurry) {
        return;
    }
    m_services.flurry->startSession();
    installUncaughtExceptionHandler();
    // This is set before the observer starts, so turning analytics off later logs one last event.
    bCanSendLastEvent = true;
    observeDefaults();
    m_services.flurry->logLastEvent("FlurryEnabled");
    platform::log::info("FlurryEnabled");
}

void Tamblin_IPadAppDelegate::installUncaughtExceptionHandler()
{
    // The terminate handler is installed only the first time; later calls replace just the
    // reporter, so the handler never chains to itself.
    if (g_exceptionReporter == nullptr) {
        g_previousTerminate = std::set_terminate(reportUncaughtException);
    }
    g_exceptionReporter = m_services.flurry;
}

void Tamblin_IPadAppDelegate::observeDefaults()
{
    // 0 means no observer has been registered yet, so repeat calls add none.
    if (m_defaultsObserver != 0) {
        return;
    }
    platform::RunLoop* loop = m_services.runLoop;
    m_defaultsObserver = m_services.defaults->addObserver([this, loop](const std::string&) {
        // Changes made on other threads are looked at on the main thread.
        if (loop && !loop->isLoopThread()) {
            loop->post([this] { defaultsChanged(); });
        } else {
            defaultsChanged();
        }
    });
}

void Tamblin_IPadAppDelegate::defaultsChanged()
{
    // A missing key reads as disabled.
    const bool enabled = m_services.defaults->boolean(platform::kIsFlurryEnabled).value_or(false);
    // The flag records whether the enabled state was last reported, so each switch logs one event
    // and a repeat of the same value logs nothing.
    if (bCanSendLastEvent && !enabled) {
        m_services.flurry->logLastEvent("FlurryDisabled");
        bCanSendLastEvent = false;
    }
    if (enabled) {
        if (!bCanSendLastEvent) {
            m_services.flurry->logEvent("FlurryEnabled");
        }
        bCanSendLastEvent = true;
    }
}

} // namespace tamblin::app
