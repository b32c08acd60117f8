/*
 * Runs the community tab. A toolbar of filter, category and search controls edits a
 * CommunityQuery, and any change clears the grid and asks the gallery client for page 1. Each
 * reload bumps a generation counter so answers to an earlier query can be set apart, and a page
 * asked for while the client is busy is parked in m_pendingPage instead of sent. My Projects asks
 * for the member's own assets and needs a session.
 */
#include "gallery/GalleryCommunity.h"

#include "gallery/FormSheet.h"
#include "gallery/GalleryLook.h"
#include "gallery/MyNavigationViewController.h"
#include "gallery/kxDownloadManager.h"
#include "gallery/kxMarketplace.h"
#include "platform/Alerts.h"
#include "platform/AnalyticsEvent.h"
#include "platform/Paths.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tamblin::gallery {

namespace {

// Indexed by CommunityFilter, so the order must match kMyProjects to kLatest; the phone alert's
// button index is used directly as the filter.
const char* const kFilterTitles[] = {"My Projects", "Popular", "Featured", "Latest"};

// Builds one of the centred grey notices laid over the grid; each starts hidden until a state
// calls for it.
QLabel* notice(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet("color: #c9d1dc; font-size: 16px; background: rgba(28, 30, 34, 220); border-radius: 8px;");
    label->setContentsMargins(20, 12, 20, 12);
    label->setMaximumWidth(440);
    label->hide();
    return label;
}

} // namespace

GalleryCommunity::GalleryCommunity(kxMarketplace& marketplace, kxDownloadManager& downloads, QWidget* host, QWidget* parent)
    : QWidget(parent), m_marketplace(marketplace), m_downloads(downloads), m_host(host), m_documents(platform::paths::documents())
{
    setObjectName("communityTab");
    setAutoFillBackground(true);
    QPalette dark = palette();
    dark.setColor(QPalette::Window, QColor(28, 30, 34));
    setPalette(dark);
    // Phones fit fewer, smaller cells, so a page asks for 20 items there against 35 on tablets.
    m_query.pageSize = tabletLayout() ? 35 : 20;
    m_grid = new kxGridView(this);
    m_grid->setObjectName("galleryGridView");
    m_grid->setStyleSheet("QScrollArea { background: transparent; border: none; } QScrollArea > QWidget > QWidget "
                          "{ background: transparent; }");
    m_grid->setItemSpace(tabletLayout() ? 23 : 4);
    m_grid->setItemSize(tabletLayout() ? QSize(120, 120) : QSize(75, 75));
    m_grid->setDataSource(this);
    m_grid->setGridViewDelegate(this);
    m_noItemsLabel = notice("No items", this);
    m_myNookSignInLabel = notice("Sign In to see your captures in MyNook", this);
    m_activity = notice(QString::fromUtf8("\u25cc  Loading…"), this);
    // buildToolbar also creates the search toolbar and the search button, so it must run before
    // the layout adds m_searchToolbar and before updateFilterControl touches m_searchButton.
    QWidget* toolbar = buildToolbar();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar);
    layout->addWidget(m_searchToolbar);
    // The notices stand in the middle of the grid's room, over it.
    auto* room = new QGridLayout;
    room->addWidget(m_grid, 0, 0);
    // All three notices share the grid's cell and are raised so they paint above it; only their
    // own show and hide decide which is seen.
    for (QLabel* notice : {m_activity, m_noItemsLabel, m_myNookSignInLabel}) {
        room->addWidget(notice, 0, 0, Qt::AlignCenter);
        notice->raise();
    }
    layout->addLayout(room, 1);
    updateFilterControl();
}

GalleryCommunity::~GalleryCommunity()
{
    // The item, edit and capture screens are presented over the host rather than inside this
    // widget, so each one still open is dismissed here.
    if (m_itemScreen) {
        dismissScreen(m_itemScreen->navigation());
    }
    dismissScreen(m_editScreen);
    dismissScreen(m_captureInfo);
}

QWidget* GalleryCommunity::buildToolbar()
{
    auto* toolbar = new QWidget(this);
    toolbar->setObjectName("galleryToolbar");
    toolbar->setFixedHeight(44);
    toolbar->setStyleSheet("#galleryToolbar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #5d6b7f,"
                           " stop:1 #39455a); }"
                           "QPushButton { color: white; border: 1px solid #252f3d; border-radius: 5px; background: #4b5a70;"
                           " padding: 4px 9px; }"
                           "QPushButton:checked { background: #2362c0; }");
    auto* row = new QHBoxLayout(toolbar);
    row->setContentsMargins(8, 4, 8, 4);
    // Tablets get four exclusive checkable segments whose button id is the filter value; phones
    // get one button that opens an alert listing the filters.
    if (tabletLayout()) {
        m_filterGroup = new QButtonGroup(this);
        m_filterGroup->setExclusive(true);
        for (int i = 0; i < 4; ++i) {
            auto* segment = new QPushButton(kFilterTitles[i], toolbar);
            segment->setCheckable(true);
            m_filterGroup->addButton(segment, i);
            row->addWidget(segment);
        }
        connect(m_filterGroup, &QButtonGroup::idClicked, this, [this](int id) { setFilter(id); });
    } else {
        m_filterButton = new QPushButton(toolbar);
        row->addWidget(m_filterButton);
        connect(m_filterButton, &QPushButton::clicked, this, [this] {
            platform::Alerts* alerts = platform::Alerts::shared();
            if (!alerts) {
                return;
            }
            // The alert answers later, so the guard keeps a reply from reaching a deleted tab;
            // button 4 is Cancel and falls outside the 0 to 3 check.
            QPointer<GalleryCommunity> self(this);
            alerts->show(
                platform::Alert{"", "", {kFilterTitles[0], kFilterTitles[1], kFilterTitles[2], kFilterTitles[3], "Cancel"}, 1},
                [self](int button) {
                    if (self && button >= 0 && button < 4) {
                        self->setFilter(button);
                    }
                });
        });
    }
    row->addStretch(1);
    m_categoryButton = new QPushButton(QString::fromStdString(galleryCategoryTable().front().label), toolbar);
    m_searchButton = new QPushButton("Search", toolbar);
    row->addWidget(m_categoryButton);
    row->addWidget(m_searchButton);
    connect(m_categoryButton, &QPushButton::clicked, this, [this] { showCategoryPicker(); });
    connect(m_searchButton, &QPushButton::clicked, this, [this] { showSearchToolbar(); });

    m_searchToolbar = new QWidget(this);
    m_searchToolbar->setObjectName("searchToolbar");
    m_searchToolbar->setStyleSheet("#searchToolbar { background: #39455a; }");
    auto* searchRow = new QHBoxLayout(m_searchToolbar);
    searchRow->setContentsMargins(8, 4, 8, 4);
    m_searchField = new QLineEdit(m_searchToolbar);
    m_searchField->setPlaceholderText("Search the Community");
    m_searchField->setMaxLength(200);
    auto* clear = new QPushButton("Clear", m_searchToolbar);
    clear->setStyleSheet("color: white; border: 1px solid #252f3d; border-radius: 5px; background: #4b5a70; padding: 4px 9px;");
    searchRow->addWidget(m_searchField, 1);
    searchRow->addWidget(clear);
    m_searchToolbar->hide();
    // Return runs the search with the field's text. Clear also resets the category, unlike
    // resetSearch.
    connect(m_searchField, &QLineEdit::returnPressed, this, [this] { runSearch(m_searchField->text()); });
    connect(clear, &QPushButton::clicked, this, [this] { clearSearch(); });
    return toolbar;
}

void GalleryCommunity::updateFilterControl()
{
    // Only one of the segment group and the phone button exists, chosen in buildToolbar by the
    // layout.
    if (m_filterGroup) {
        if (QAbstractButton* segment = m_filterGroup->button(m_query.filter)) {
            segment->setChecked(true);
        }
    }
    if (m_filterButton) {
        // The phone button shows the active filter's title followed by a small down triangle, for
        // example "Popular ▾".
        m_filterButton->setText(QString(kFilterTitles[m_query.filter]) + QString::fromUtf8(" \u25be"));
    }
    // MyNook lists the member's own items: no search there.
    m_searchButton->setEnabled(m_query.filter != kMyProjects);
}

void GalleryCommunity::showCommunityTab()
{
    platform::logAnalyticsEvent("Tab Community");
    updateFilterControl();
    reloadFromFirstPage();
}

void GalleryCommunity::resetList()
{
    _galleryItems.clear();
    _galleryDictionary.clear();
    m_noItemsLabel->hide();
    m_grid->reloadData();
}

void GalleryCommunity::reloadFromFirstPage()
{
    // Bumping the generation before the reset marks any answer still on its way as belonging to an
    // earlier query.
    ++m_queryGeneration;
    resetList();
    _getGalleryItems(1);
}

void GalleryCommunity::_getGalleryItems(int page)
{
    if (page == 1) {
        galleryPageCount_ = 1;
    }
    m_query.page = page;
    // The category is rebuilt from the index on every call. Index 0, all categories, leaves it
    // empty, so no category_id or name reaches the descriptor.
    m_query.category.reset();
    if (m_activeGalleryCategoryIndex > 0) {
        m_query.category = galleryCategoryTable()[std::size_t(m_activeGalleryCategoryIndex)];
    }
    const Descriptor descriptor = communityDescriptor(m_query);
    // While the client is busy only the page number is kept; the query's other fields stay in
    // m_query.
    if (m_marketplace.processingRequest()) {
        m_pendingPage = page;
        return;
    }
    m_pendingPage.reset();
    m_inFlightGeneration = m_queryGeneration;
    if (m_query.filter == kMyProjects) {
        // Without a session nothing is sent: the sign-in notice stays up and the delegate runs its
        // sign-in flow.
        if (!hasSession()) {
            m_myNookSignInLabel->show();
            if (m_delegate) {
                m_delegate->communitySignIn(*this);
            }
            return;
        }
        m_myNookSignInLabel->hide();
        m_marketplace.getMemberAssets(descriptor);
        return;
    }
    m_myNookSignInLabel->hide();
    m_marketplace.getAssets(descriptor);
}

void GalleryCommunity::setFilter(int index)
{
    // Only 0 to 3 are filters; anything else, such as an alert's Cancel index, is ignored.
    if (index < 0 || index > kLatest) {
        return;
    }
    m_query.filter = index;
    // My Projects has no search, so the toolbar is hidden and any search text is dropped before
    // the reload.
    if (index == kMyProjects) {
        m_searchToolbar->hide();
        m_searchField->clear();
        m_query.searchText.clear();
    }
    updateFilterControl();
    reloadFromFirstPage();
}

void GalleryCommunity::setCategory(int index)
{
    const auto& table = galleryCategoryTable();
    // Index 0 is accepted and means all categories. The index is into the whole table, as the
    // picker reports it.
    if (index < 0 || index >= int(table.size())) {
        return;
    }
    m_activeGalleryCategoryIndex = index;
    m_categoryButton->setText(QString::fromStdString(table[std::size_t(index)].label));
    reloadFromFirstPage();
}

void GalleryCommunity::showCategoryPicker()
{
    // A picker still open is replaced; deleteLater lets it finish any click it is handling.
    if (m_categoryPicker) {
        m_categoryPicker->deleteLater();
    }
    m_categoryPicker = new GalleryCategoryViewController(true, galleryCategoryTable(), this);
    m_categoryPicker->setDelegate(this);
    // Tablets: a list hanging from the button. Phones: the list over the
    // grid's room, scrolling; eighteen choices do not fit an action sheet
    // on a 480-point screen.
    const QPoint below = m_categoryButton->mapTo(this, QPoint(0, m_categoryButton->height() + 4));
    if (tabletLayout()) {
        // The 260-wide list's right edge lines up with the button's. A button at x 600 that is 100
        // wide gives a list from x 440 to 700, as tall as 420 or the room left above an 8-point
        // margin.
        const QPoint corner(below.x() + m_categoryButton->width() - 260, below.y());
        m_categoryPicker->setGeometry(QRect(corner, QSize(260, std::min(420, height() - corner.y() - 8))));
    } else {
        m_categoryPicker->setGeometry(QRect(8, below.y(), width() - 16, height() - below.y() - 8));
    }
    m_categoryPicker->show();
    m_categoryPicker->raise();
}

void GalleryCommunity::galleryCategoryViewControllerDidSelectCategory(GalleryCategoryViewController& picker,
                                                                      const GalleryCategory&, int index)
{
    // The picker is deleted later because this call comes from inside its own click handler.
    picker.hide();
    picker.deleteLater();
    setCategory(index);
}

void GalleryCommunity::showSearchToolbar()
{
    m_searchToolbar->show();
    m_searchField->setFocus();
}

void GalleryCommunity::runSearch(const QString& text)
{
    // Surrounding spaces are dropped and written back, so "  boat " and "boat" are the same search
    // and the second does not reload.
    const QString search = text.trimmed();
    m_searchField->setText(search);
    // A changed search, or the clearing of one, starts the list again.
    if (search == m_query.searchText) {
        return;
    }
    m_query.searchText = search;
    reloadFromFirstPage();
}

void GalleryCommunity::resetSearch()
{
    m_searchToolbar->hide();
    m_searchField->clear();
    m_query.searchText.clear();
}

void GalleryCommunity::clearSearch()
{
    // Unlike a filter change, clearing also returns the category to all categories before starting
    // again.
    resetSearch();
    m_activeGalleryCategoryIndex = 0;
    m_categoryButton->setText(QString::fromStdString(galleryCategoryTable().front().label));
    reloadFromFirstPage();
}

const GalleryCommunity::Item* GalleryCommunity::item(const QString& assetID) const
{
    auto it = _galleryDictionary.find(assetID);
    return it == _galleryDictionary.end() ? nullptr : &it->second;
}

bool GalleryCommunity::hasSession() const { return !m_marketplace.sessionID().isEmpty(); }

void GalleryCommunity::alert(const std::string& message)
{
    if (platform::Alerts* alerts = platform::Alerts::shared()) {
        alerts->show(platform::Alert{"", message, {"OK"}});
    }
}

void GalleryCommunity::communicationError()
{
    if (platform::Alerts* alerts = platform::Alerts::shared()) {
        alerts->show(platform::Alert{"Communication Error",
                                     "Unable to communicate with the Community. Make sure you have an internet connection "
                                     "and try again.",
                                     {"OK"}});
    }
    // The alert only shows when the shared alert service exists; the empty-details step runs
    // either way.
    fillScreenWithEmptyDetails();
}

void GalleryCommunity::sessionReset()
{
    // The client's session is reset before the delegate is told, so the delegate's refresh runs
    // after the change.
    m_marketplace.resetSession();
    if (m_delegate) {
        m_delegate->communitySessionChanged(*this);
    }
}

std::string GalleryCommunity::projectFolder(const std::string& project) const
{
    return platform::paths::join(m_documents, project);
}

} // namespace tamblin::gallery
