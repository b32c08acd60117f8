/*
 * Runs capture::importPhotos on a worker thread behind a window-modal progress dialog, one import
 * at a time. The worker polls the atomic m_cancel flag, which Cancel and the destructor set, and
 * sends progress and its final outcome to the main thread through QMetaObject::invokeMethod on
 * this object. On the main thread the final call closes the dialog and shows a warning or a
 * summary. It also calls Setup::done with the new project's name. windowPhotoImportSetup builds a
 * Setup whose done adds that project through the current controller.
 */
#include "app/desktop/PhotoImportDialog.h"

#include "browser/ChildScreens.h"
#include "browser/MainTamblinView.h"
#include "capture/PhotoFiles.h"
#include "capture/import/PhotoImport.h"
#include "platform/Device.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "storage/CoreObj.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>

#include <memory>

namespace tamblin::app {

namespace {

const char* stageText(capture::ImportProgress::Stage stage)
{
    switch (stage) {
    case capture::ImportProgress::Stage::Reading:
        return "Reading";
    case capture::ImportProgress::Stage::Choosing:
        return "Choosing among";
    case capture::ImportProgress::Stage::Writing:
        return "Importing";
    }
    // Reached only for a stage value outside the three listed.
    return "";
}

// Gives one line per skipped file (name: reason), then one line naming every left-out photo. It is
// empty when nothing was skipped or left out, and the callers then show no details.
QString summary(const capture::PhotoImportReport& report, int maxPhotos)
{
    QStringList lines;
    for (const capture::SkippedFile& skipped : report.skipped) {
        lines << QStringLiteral("%1: %2").arg(QFileInfo(QString::fromStdString(skipped.path)).fileName(),
                                              QString::fromStdString(skipped.reason));
    }
    if (!report.leftOut.empty()) {
        QStringList names;
        for (const std::string& left : report.leftOut) {
            names << QFileInfo(QString::fromStdString(left)).fileName();
        }
        lines << QStringLiteral("Left out (a project holds at most %1 photos; the sharpest of each stretch were kept): %2")
                     .arg(maxPhotos)
                     .arg(names.join(QStringLiteral(", ")));
    }
    return lines.join(QStringLiteral("\n"));
}

// What the import thread hands to the main thread.
struct Outcome {
    capture::PhotoImportReport report;
    std::string error;
    bool imported = false;
};

} // namespace

PhotoImportDialog::PhotoImportDialog(Setup setup) : m_setup(std::move(setup)) { }

PhotoImportDialog::~PhotoImportDialog()
{
    // Setting the flag makes the progress callback answer false, so importPhotos can stop before
    // the join waits for it.
    m_cancel = true;
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

// Any folder counts, whatever it holds. Files count by extension, in any case.
bool PhotoImportDialog::isPhotoOrFolder(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir()) {
        return true;
    }
    static const QStringList kinds{"jpg", "jpeg", "png", "heic", "heif"};
    return kinds.contains(info.suffix().toLower());
}

QString PhotoImportDialog::nameFilter()
{
    return QStringLiteral("Photos (*.jpg *.jpeg *.JPG *.JPEG *.png *.PNG *.heic *.HEIC *.heif *.HEIF)");
}

void PhotoImportDialog::start(const QStringList& paths)
{
    // A start while an import is running is ignored, not queued.
    if (m_running || paths.isEmpty()) {
        return;
    }
    if (m_thread.joinable()) {
        m_thread.join(); // the last import's thread, ended already
    }
    m_running = true;
    m_cancel = false;
    auto* progress = new QProgressDialog(QStringLiteral("Reading photos..."), QStringLiteral("Cancel"), 0, 0, m_setup.parent);
    progress->setWindowTitle(QStringLiteral("Import Photos"));
    progress->setWindowModality(Qt::WindowModal);
    progress->setMinimumDuration(0);
    // The dialog deletes itself when closed. The QPointer below then turns null, so later progress
    // calls skip it.
    progress->setAttribute(Qt::WA_DeleteOnClose);
    progress->show();

    // Cancel only sets the flag; the dialog stays until the worker's final call closes it.
    QObject::connect(progress, &QProgressDialog::canceled, this, [this] { m_cancel = true; });
    // Paths and settings are copied into the thread lambda, so nothing of the caller's is read
    // after start returns.
    std::vector<std::string> inputs;
    for (const QString& path : paths) {
        inputs.push_back(path.toStdString());
    }
    capture::PhotoImportSettings settings;
    settings.documents = m_setup.documents;
    settings.iconSide = m_setup.iconSide;
    settings.maxPhotos = m_setup.maxPhotos;
    QPointer<QProgressDialog> dialog(progress);
    // The thread reads only the cancel flag of this object; results go to
    // the main thread, in calls this object's destruction drops.
    m_thread = std::thread([this, inputs, settings, dialog] {
        // importPhotos calls this for each step, and an answer of false asks it to stop. Example:
        // with done 2 and total 10 while writing, the label reads "Importing photo 3 of 10", since
        // done counts from 0.
        const auto report = [&](const capture::ImportProgress& step) {
            const QString text = QStringLiteral("%1 photo %2 of %3\n%4")
                                     .arg(QLatin1String(stageText(step.stage)))
                                     .arg(step.done + 1)
                                     .arg(step.total)
                                     .arg(QFileInfo(QString::fromStdString(step.file)).fileName());
            const int done = int(step.done);
            const int total = int(step.total);
            // With the default connection type and this object living on the main thread, Qt
            // queues this call from the worker.
            QMetaObject::invokeMethod(this, [dialog, text, done, total] {
                if (dialog) {
                    dialog->setMaximum(total);
                    dialog->setValue(done);
                    dialog->setLabelText(text);
                }
            });
            return !m_cancel.load();
        };
        // Shared, so the queued lambda owns the outcome after the thread's locals are gone.
        auto outcome = std::make_shared<Outcome>();
        outcome->imported = capture::importPhotos(inputs, settings, outcome->report, report, &outcome->error);
        QMetaObject::invokeMethod(this, [this, outcome, dialog, settings] {
            // Closing the dialog reports a cancel of its own.
            const bool cancelled = m_cancel;
            if (dialog) {
                dialog->close();
            }
            m_running = false;
            QWidget* parent = m_setup.parent;
            const QString details = summary(outcome->report, settings.maxPhotos);
            // A failed import shows its error and any details, except after a cancel, which stays
            // silent.
            if (!outcome->imported) {
                if (!cancelled) {
                    QMessageBox::warning(parent, QStringLiteral("Photos Not Imported"),
                                         QString::fromStdString(outcome->error)
                                             + (details.isEmpty() ? QString() : "\n\n" + details));
                }
                return;
            }
            // On success the project is handed on. A message follows only when files were skipped
            // or left out.
            if (m_setup.done) {
                m_setup.done(outcome->report.projectName);
            }
            if (!details.isEmpty()) {
                QMessageBox::information(
                    parent, QStringLiteral("Photos Imported"),
                    QStringLiteral("%1 photos imported.\n\n%2").arg(outcome->report.photos.size()).arg(details));
            }
        });
    });
}

PhotoImportDialog::Setup windowPhotoImportSetup(std::function<browser::MainTamblinView*()> current, QWidget* parent)
{
    PhotoImportDialog::Setup setup;
    setup.documents = platform::paths::documents();
    // The icon side follows the device class as it is when the dialog is first made.
    setup.iconSide = platform::Device::shared().isTablet() ? capture::kTabletIconSide : capture::kHandsetIconSide;
    setup.maxPhotos = int(platform::Settings::shared().integer(platform::setting::kCaptureMaxPhotos));
    setup.parent = parent;
    // current is called each time an import finishes, so the controller in use at that moment gets
    // the project. Nothing is done when current answers null.
    setup.done = [current = std::move(current)](const std::string& projectName) {
        if (browser::MainTamblinView* view = current()) {
            view->coreObj().AddProjectFromUser(projectName);
            view->coreObj().SaveUserData();
            view->workflow()->CreateLocalPhotoscene(projectName, false);
            // The browser then shows the captures, the new one among them.
            constexpr int kCapturesTab = 1;
            if (view->activeProjectIndex != kCapturesTab) {
                view->ProjectClicked(kCapturesTab);
            }
        }
    };
    return setup;
}

} // namespace tamblin::app
