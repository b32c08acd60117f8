#pragma once

#include <QObject>
#include <QStringList>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace tamblin::browser {
class MainTamblinView;
}

namespace tamblin::app {

// The window's import of photos: File > Import Photos... and photos (or
// folders of them) dropped on the window. The import runs on a thread of
// its own behind a progress dialog that can cancel it; the finished project
// is handed to `done` on the main thread, which enters it in the browser.
// Files it skipped and photos it left out are listed in a message after.
class PhotoImportDialog : public QObject {
public:
    struct Setup {
        std::string documents;
        int iconSide = 0;
        int maxPhotos = 40;
        QWidget* parent = nullptr;
        std::function<void(const std::string& projectName)> done;
    };

    explicit PhotoImportDialog(Setup setup);
    // Cancels a running import and waits for its thread.
    ~PhotoImportDialog() override;

    // Starts an import of the paths unless one is running; the dialog
    // closes itself when it ends.
    void start(const QStringList& paths);
    bool running() const { return m_running; }

    // Whether a dropped or chosen file looks like a photo or a folder of them.
    static bool isPhotoOrFolder(const QString& path);
    // The file dialog's name filter for photos.
    static QString nameFilter();

private:
    Setup m_setup;
    bool m_running = false;
    std::atomic<bool> m_cancel{false};
    std::thread m_thread;
};

// The import as the window runs it: the photo limit of the settings, the
// device's icon size, and the finished project entered in the browser of the
// controller `current` answers at that moment (as a finished capture is).
PhotoImportDialog::Setup windowPhotoImportSetup(std::function<browser::MainTamblinView*()> current, QWidget* parent);

} // namespace tamblin::app
