// The sign-in button and the member's name beside it.
#include "browser/BrowserImage.h"
#include "browser/MainTamblinView.h"
#include "gallery/kxMarketplace.h"
#include "platform/UserDefaults.h"

#include <utility>

namespace tamblin::browser {

namespace {
// The user-defaults key under which the marketplace session id is stored.
const char* const kSessionID = "sessionID";
}

// Without a marketplace there is never a session.
bool MainTamblinView::hasSession() const { return m_services.marketplace && !m_services.marketplace->sessionID().isEmpty(); }

void MainTamblinView::_updateLoginStatus()
{
    // Signing in needs the gallery's screens.
    const bool offered = m_services.marketplace && m_gallery;
    // The button is offered only when both the marketplace and the gallery screens exist. Tablets
    // show text and the member's name; other devices show only an icon.
    m_outlets.signInButton->setVisible(offered);
    const bool signedIn = hasSession();
    if (m_services.tablet) {
        m_outlets.signInButton->setText(signedIn ? QStringLiteral("Sign Out") : QStringLiteral("Sign In"));
        m_outlets.userLabel->setText(signedIn ? m_services.marketplace->user() : QString());
        m_outlets.userLabel->setVisible(offered && signedIn);
    } else {
        m_outlets.signInButton->setIcon(
            browserImage(signedIn ? QStringLiteral("GallerySignedIn") : QStringLiteral("GallerySignedOut")));
    }
}

void MainTamblinView::restoreSession()
{
    if (!m_services.marketplace || !m_services.defaults) {
        return;
    }
    // A missing or empty stored id leaves the session as it is.
    const std::string stored = m_services.defaults->string(kSessionID).value_or("");
    if (stored.empty()) {
        return;
    }
    // The member request's answer decides: a stale session comes back as a
    // session reset (gallerySessionChanged).
    m_restoringSession = true;
    m_services.marketplace->setSessionID(QString::fromStdString(stored));
    m_services.marketplace->getUser();
}

void MainTamblinView::gallerySessionChanged()
{
    // Reads and clears the flag in one step, so only the first change after a restore counts as
    // restoring.
    const bool restoring = std::exchange(m_restoringSession, false);
    if (!hasSession()) {
        // A session the gallery refused is of no use on the next start either.
        if (m_services.defaults && m_services.defaults->string(kSessionID)) {
            m_services.defaults->remove(kSessionID);
            m_services.defaults->synchronize();
        }
        // A restore that the gallery refused falls back to the sign-in screen.
        if (restoring && m_gallery) {
            m_gallery->presentSignIn();
        }
    }
    _updateLoginStatus();
}

void MainTamblinView::SignInClicked()
{
    if (!m_services.marketplace) {
        return;
    }
    // When signed in, tablets sign out on the spot and drop the stored id; other devices hand over
    // to the gallery's sign-out screen.
    if (hasSession()) {
        if (m_services.tablet) {
            m_services.marketplace->signOut();
            if (m_services.defaults) {
                m_services.defaults->remove(kSessionID);
            }
            _updateLoginStatus();
        } else if (m_gallery) {
            m_gallery->presentSignOut();
        }
        return;
    }
    // A stored id is tried first. The sign-in screen is shown only when there is none.
    const bool stored = m_services.defaults && !m_services.defaults->string(kSessionID).value_or("").empty();
    if (stored) {
        restoreSession();
    } else if (m_gallery) {
        m_gallery->presentSignIn();
    }
}

} // namespace tamblin::browser
