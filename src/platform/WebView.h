#pragma once

#include <string>

namespace tamblin::platform {

class WebView;

class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    virtual void webViewDidStartLoad(WebView& /*view*/) { }
    // The page has loaded; its final address (after redirects).
    virtual void webViewDidFinishLoad(WebView& /*view*/, const std::string& /*address*/) { }
    // Loading failed; code -999 means the load was cancelled.
    virtual void webViewDidFailLoadWithError(WebView& /*view*/, int /*code*/, const std::string& /*message*/) { }
};

// A web page shown to the user. Implementations: the system browser with
// a loopback address for the page's final redirect, and a driven one for
// tests.
class WebView {
public:
    static constexpr int kCancelled = -999;

    virtual ~WebView() = default;
    void setDelegate(WebViewDelegate* delegate) { m_delegate = delegate; }
    WebViewDelegate* delegate() const { return m_delegate; }
    virtual void loadRequest(const std::string& address) = 0;
    virtual void stopLoading() { }

private:
    WebViewDelegate* m_delegate = nullptr;
};

// A web view whose page loads a test performs by hand.
class DrivenWebView final : public WebView {
public:
    void loadRequest(const std::string& address) override
    {
        m_requested = address;
        if (delegate() != nullptr) {
            delegate()->webViewDidStartLoad(*this);
        }
    }
    const std::string& requested() const { return m_requested; }
    void finishLoad(const std::string& address)
    {
        if (delegate() != nullptr) {
            delegate()->webViewDidFinishLoad(*this, address);
        }
    }
    void failLoad(int code, const std::string& message)
    {
        if (delegate() != nullptr) {
            delegate()->webViewDidFailLoadWithError(*this, code, message);
        }
    }

private:
    std::string m_requested;
};

} // namespace tamblin::platform
