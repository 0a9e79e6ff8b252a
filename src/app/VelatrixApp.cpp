/*
 * Creates the documents and their windows, tracks which are open, and keeps the recent files and a
 * few options in the settings. New, Open and opening a copy go through createDocument, which
 * enters the document in m_documents, and createFrame, which gives it a view and a window. A
 * document leaves the list through its own signals. Changes to the recent files or options are
 * written back at once, and InitInstance reads them before it builds the main window.
 */
#include "app/VelatrixApp.h"

#include <QFileInfo>
#include <QMdiArea>
#include <QPageSetupDialog>
#include <QSettings>

#include "app/ChildFrame.h"
#include "app/Dialogs.h"
#include "app/MainFrame.h"
#include "app/MessageService.h"
#include "app/Strings.h"
#include "app/VelatrixDoc.h"
#include "app/VelatrixView.h"

namespace velatrix::app {

// QSettings cannot be copied or moved: the returned temporary is built directly in the caller's
// object, so it must not become a named local.
QSettings applicationSettings() {
    return QSettings(QString::fromLatin1(kSettingsOrganization), QString::fromLatin1(kAppName));
}

namespace {

// The slash is the group separator of QSettings, so this names the same entry as the bare key does
// inside beginGroup(kSettingsSection).
QString settingName(const char* key) {
    return QString::fromLatin1(kSettingsSection) + QLatin1Char('/') + QString::fromLatin1(key);
}

}  // namespace

QVariant appSetting(const char* key) { return applicationSettings().value(settingName(key)); }

void storeAppSetting(const char* key, const QVariant& value) {
    QSettings settings = applicationSettings();
    const QString name = settingName(key);
    if (value.isNull()) settings.remove(name);
    else settings.setValue(name, value);
}

CVelatrixApp::CVelatrixApp() = default;

// Members are destroyed in reverse order of declaration, which would take m_documents before
// m_mainFrame. The closed handlers set up in createDocument still write to that list while the
// views go.
CVelatrixApp::~CVelatrixApp() {
    // The windows go first: each view leaves its document on the way.
    m_mainFrame.reset();
}

// The first file that fails ends start-up with false, before the layout is restored and the window
// shown.
bool CVelatrixApp::InitInstance(const QStringList& files, bool asCopies) {
    LoadStdProfileSettings();
    m_mainFrame = std::make_unique<CMainFrame>(*this);
    if (files.isEmpty()) {
        OnFileNew();
    } else {
        for (const QString& file : files) {
            if ((asCopies ? OpenDocumentCopy(file) : OpenDocumentFile(file)) == nullptr) return false;
        }
    }
    m_mainFrame->restoreLayout();
    m_mainFrame->showMaximized();
    return true;
}

CVelatrixDoc* CVelatrixApp::createDocument() {
    auto* doc = new CVelatrixDoc(this);
    m_documents.append(doc);
    // The document is deleted only later, from the event loop, so it leaves the list as soon as
    // its last view has gone. The destroyed handler covers a document deleted without that signal;
    // there the pointer is only compared, never followed.
    connect(doc, &CVelatrixDoc::closed, this, [this, doc] { m_documents.removeAll(doc); });
    connect(doc, &QObject::destroyed, this, [this, doc] { m_documents.removeAll(doc); });
    connect(doc, &CVelatrixDoc::pathSaved, this, &CVelatrixApp::AddToRecentFileList);
    return doc;
}

CChildFrame* CVelatrixApp::createFrame(CVelatrixDoc* document) {
    // The view registers itself with the document in its constructor. The document lives until its
    // last view is removed.
    auto* view = new CVelatrixView(document, m_mainFrame->toolWindows());
    auto* frame = new CChildFrame(view);
    m_mainFrame->addChildFrame(frame);
    return frame;
}

CVelatrixDoc* CVelatrixApp::OnFileNew() {
    CVelatrixDoc* doc = createDocument();
    // The count only rises, so a number is not used twice in a run, even after its document is
    // closed. Copies opened by OpenDocumentCopy take numbers too.
    doc->setTitle(QString::fromLatin1(kDocTypeName) + QString::number(++m_untitledCount));
    createFrame(doc);
    return doc;
}

void CVelatrixApp::OnFileOpen() {
    const QString path = messageService().openFileName(m_mainFrame.get());
    if (!path.isEmpty()) OpenDocumentFile(path);
}

CVelatrixDoc* CVelatrixApp::OpenDocumentFile(const QString& path) {
    // Open documents store absolute paths, so a relative name must be made absolute before the
    // comparison: "a.s" given in /work matches an open /work/a.s.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    for (CVelatrixDoc* doc : m_documents) {
        if (doc->pathName() == absolute && doc->firstView() != nullptr) {
            if (auto* frame = qobject_cast<CChildFrame*>(doc->firstView()->parentWidget()))
                m_mainFrame->mdiArea()->setActiveSubWindow(frame);
            return doc;
        }
    }
    CVelatrixDoc* doc = createDocument();
    CChildFrame* frame = createFrame(doc);
    QString error;
    // The window exists before the file is read, so a failure has to close it again. The path also
    // leaves the recent files, and both are done before the message appears.
    if (!doc->onOpenDocument(absolute, &error)) {
        frame->close();
        removeFromRecentFileList(absolute);
        messageService().exclamation(m_mainFrame.get(), error);
        return nullptr;
    }
    AddToRecentFileList(absolute);
    return doc;
}

CVelatrixDoc* CVelatrixApp::OpenDocumentCopy(const QString& path) {
    QByteArray bytes;
    QString error;
    // Reading comes first, so that a failure leaves no empty window and uses up no untitled
    // number.
    if (!CVelatrixDoc::readFileBytes(path, &bytes, &error)) {
        messageService().exclamation(m_mainFrame.get(), error);
        return nullptr;
    }
    // The path is not passed on to the document: its pathName() stays empty, which is what makes
    // doSave ask for a name.
    CVelatrixDoc* doc = OnFileNew();
    doc->setTextBytes(bytes);
    doc->setModifiedFlag(false);
    return doc;
}

CChildFrame* CVelatrixApp::OnWindowNew(CVelatrixDoc* document) {
    if (document == nullptr) return nullptr;
    // The new window edits the document's text, with a simulator of its own.
    return createFrame(document);
}

void CVelatrixApp::OnFilePrintSetup() {
    // The dialog edits m_printer itself, the object printer() hands out, so the choices hold for
    // later printing until the program ends.
    QPageSetupDialog dialog(&m_printer, m_mainFrame.get());
    dialog.exec();
}

void CVelatrixApp::OnAppAbout() {
    CAboutDlg dialog(m_mainFrame.get());
    dialog.exec();
}

bool CVelatrixApp::SaveAllModified() {
    // No flag is cleared until every document has been asked. If the user answers No for the first
    // and cancels at the second, the first still counts as modified.
    for (CVelatrixDoc* doc : m_documents) {
        if (!doc->saveModified(m_mainFrame.get())) return false;
    }
    // Every question is answered: what the user chose not to save is dropped.
    for (CVelatrixDoc* doc : m_documents) doc->setModifiedFlag(false);
    return true;
}

void CVelatrixApp::AddToRecentFileList(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Removing the path first moves a known file to the front instead of listing it twice: a, b,
    // c, d becomes c, a, b, d when c is opened again.
    m_recentFiles.removeAll(absolute);
    m_recentFiles.prepend(absolute);
    while (m_recentFiles.size() > kRecentFileCount) m_recentFiles.removeLast();
    SaveStdProfileSettings();
    Q_EMIT recentFilesChanged();
}

void CVelatrixApp::removeFromRecentFileList(const QString& path) {
    // The path is compared as it stands, so callers must pass the absolute form that
    // AddToRecentFileList stores.
    if (m_recentFiles.removeAll(path) == 0) return;
    SaveStdProfileSettings();
    Q_EMIT recentFilesChanged();
}

void CVelatrixApp::LoadStdProfileSettings() {
    QSettings settings = applicationSettings();
    m_recentFiles.clear();
    settings.beginGroup(QString::fromLatin1(kRecentFileSection));
    for (int i = 1; i <= kRecentFileCount; ++i) {
        const QString file = settings.value(QString::fromLatin1(kRecentFileEntry).arg(i)).toString();
        // Empty and repeated entries are skipped and the rest close up: a, nothing, a, b loads as
        // a, b.
        if (!file.isEmpty() && !m_recentFiles.contains(file)) m_recentFiles.append(file);
    }
    settings.endGroup();
    settings.beginGroup(QString::fromLatin1(kSettingsSection));
    // Text that is no number converts to 0 and becomes 1; a stored 5 becomes 2.
    m_previewPages = qBound(1, settings.value(QString::fromLatin1(kPreviewPagesEntry), 1).toInt(), 2);
    const QString format = settings.value(QString::fromLatin1(kNumberFormatEntry)).toString();
    m_numberFormat =
        velatrix::parseNumberFormat(format.toStdString()).value_or(velatrix::NumberFormat::Binary);
    settings.endGroup();
    Q_EMIT recentFilesChanged();
}

void CVelatrixApp::SaveStdProfileSettings() const {
    QSettings settings = applicationSettings();
    settings.beginGroup(QString::fromLatin1(kRecentFileSection));
    for (int i = 1; i <= kRecentFileCount; ++i) {
        const QString key = QString::fromLatin1(kRecentFileEntry).arg(i);
        // Entries count from 1, the list from 0. Entries past the end are removed, or files
        // dropped from a shorter list would come back at the next start.
        if (i <= m_recentFiles.size()) {
            settings.setValue(key, m_recentFiles.at(i - 1));
        } else {
            settings.remove(key);
        }
    }
    settings.endGroup();
    settings.beginGroup(QString::fromLatin1(kSettingsSection));
    settings.setValue(QString::fromLatin1(kPreviewPagesEntry), m_previewPages);
    if (m_numberFormat == velatrix::NumberFormat::Binary) {
        settings.remove(QString::fromLatin1(kNumberFormatEntry));  // the default leaves no trace
    } else {
        const std::string_view format = velatrix::numberFormatName(m_numberFormat);
        // A string_view need not end in a null character, so its length is passed along.
        settings.setValue(QString::fromLatin1(kNumberFormatEntry),
                          QString::fromLatin1(format.data(), static_cast<qsizetype>(format.size())));
    }
    settings.endGroup();
}

// Stores the choice only. Each view has a number format of its own, changed through
// CVelatrixView::setNumberFormat.
void CVelatrixApp::setNumberFormat(velatrix::NumberFormat format) {
    m_numberFormat = format;
    SaveStdProfileSettings();
}

void CVelatrixApp::setPreviewPages(int pages) {
    m_previewPages = qBound(1, pages, 2);
    SaveStdProfileSettings();
}

}  // namespace velatrix::app
