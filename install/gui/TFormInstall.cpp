/*
 * Drives one Installer from a fixed-size window. The constructor builds and wires the controls,
 * attaches the loggers to the memos, and only then lets the Installer load folders and open
 * install.ini, so that what it reports meanwhile reaches the memos. Folder choices live in the two
 * line edits until the main button copies them into the Installer and starts the run. That
 * button's caption is the window's state: it names the run to start, and afterwards it says that
 * the next click closes the window.
 */
#include "install/gui/TFormInstall.h"

#include "console/TConsole.h"
#include "console/gui/PlainTextConsoleTarget.h"
#include "desktop/TVersion.h"
#include "desktop/gui/ApplicationIcon.h"
#include "desktop/gui/TAboutBox.h"
#include "desktop/gui/VersionLabels.h"
#include "install/Installer.h"
#include "install/SpecialFolders.h"
#include "install/SystemLanguage.h"
#include "install/gui/FolderBrowser.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QUrl>

// The constructor does not set this pointer; the destructor clears it, and only when it points to
// the window being destroyed.
TFormInstall* FormInstall = nullptr;

namespace {

// The colour of an active window's border, as the memos show before a run.
const QColor MemoColour(0xB4, 0xB4, 0xB4);

// A Windows colour value (0x00BBGGRR).
QColor fromColourValue(std::uint32_t value) {
    // The lowest byte is red: MemoRed, 0x0000FF, becomes QColor(255, 0, 0) and MemoGreen,
    // 0x00FF00, becomes QColor(0, 255, 0).
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

// Both memos get this same rectangle, so applyLanguage() must keep just one of them visible.
QPlainTextEdit* memo(QWidget* parent, const char* name) {
    auto* edit = new QPlainTextEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(8, 84, 528, 170);
    edit->setFrameShape(QFrame::NoFrame);
    edit->setReadOnly(true);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edit->setAutoFillBackground(true);
    return edit;
}

// Looks the caption up in the other language and gives its counterpart. "Installer" with french
// false becomes "Install"; with french true it matches nothing and comes back unchanged, so
// applying a language twice does no harm. A new state of the main button needs its pair here.
QString translatedCaption(const QString& caption, bool french) {
    static const std::pair<const char*, const char*> pairs[] = {
        {"Installer", "Install"}, {"Desinstaller", "Uninstall"}, {"Quitter", "Quit"}};
    for (const auto& [inFrench, inEnglish] : pairs) {
        const QString from = QString::fromLatin1(french ? inEnglish : inFrench);
        if (caption == from) {
            return QString::fromLatin1(french ? inFrench : inEnglish);
        }
    }
    return caption;
}

} // namespace

// The Installer is kept by reference and used again in the destructor, so it must outlive the
// window.
TFormInstall::TFormInstall(Installer& installerState, const QString& programPath, QWidget* parent)
    : QWidget(parent), installer(installerState) {
    setObjectName(QStringLiteral("FormInstall"));
    setWindowTitle(QStringLiteral("Installation"));
    setWindowIcon(ApplicationIcon::icon());
    buildControls();
    wireControls();
    // A cancelled dialog becomes an empty optional, which the browse handlers take as "keep the
    // present folder".
    browseForFolder = [this](const QString& title, const QString& root) -> std::optional<QString> {
        QString chosen;
        if (!FolderBrowser::BrowseForFolder(this, title, chosen, root)) {
            return std::nullopt;
        }
        return chosen;
    };
    openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };

    // The loggers get plain pointers to these targets, which the window owns; the destructor must
    // detach them before the targets go.
    frenchTarget = std::make_unique<PlainTextConsoleTarget>(MemoFrench);
    englishTarget = std::make_unique<PlainTextConsoleTarget>(MemoEnglish);
    ConsoleAttachPlain(installer.MainConsole, frenchTarget.get());
    ConsoleAttachPlain(installer.EnglishConsole, englishTarget.get());
    fillVersionLabels(programPath);
    applyLanguage(SystemLanguage::SystemIsFrench());

    // The Installer's folders are set by this call, so the two fields can be filled only after it.
    installer.loadPreviousInstallation();
    Repertoire->setText(installer.InstallFolder);
    Menu->setText(installer.MenuFolder);
    installer.openInstallFile(QDir::current().filePath(QStringLiteral("install.ini")));
    if (!installer.InstallMode) {
        setWindowTitle(QStringLiteral("Desinstallation"));
        // buildControls() gave the button its install caption, and applyLanguage() has already
        // run, so the uninstall caption is chosen here by the checked language. Later language
        // changes translate it through translatedCaption().
        ButtonInstaller->setText(RadioFrench->isChecked() ? QStringLiteral("Desinstaller")
                                                          : QStringLiteral("Uninstall"));
        ButtonParcourirRepertoire->hide();
        ButtonParcourirMenu->hide();
    }
    // Leaves the cursor of each memo after the texts written during construction.
    for (QPlainTextEdit* edit : {MemoFrench, MemoEnglish}) {
        edit->moveCursor(QTextCursor::End);
    }
}

// The body runs before the members and the child widgets are destroyed, so the loggers let go of
// the targets while targets and memos still exist.
TFormInstall::~TFormInstall() {
    ConsoleDetach(installer.MainConsole);
    ConsoleDetach(installer.EnglishConsole);
    if (FormInstall == this) {
        FormInstall = nullptr;
    }
}

// Creates every control at fixed pixel positions; Qt's parent ownership deletes them with the
// window. It has to run before wireControls() and applyLanguage(), which use the control pointers
// without testing them.
void TFormInstall::buildControls() {
    setFixedSize(ClientWidth, ClientHeight);

    ProgramIcon = new QLabel(this);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry(8, 8, 64, 64);
    ProgramIcon->setPixmap(ApplicationIcon::picture());
    ProgramIcon->setScaledContents(true);
    ProgramIcon->setAccessibleName(QStringLiteral("Tervane"));

    const auto label = [this](const char* name, int x, int y, int width, int height) {
        auto* control = new QLabel(this);
        control->setObjectName(QString::fromLatin1(name));
        control->setGeometry(x, y, width, height);
        return control;
    };
    ProductName = label("ProductName", 80, 8, 200, 26);
    QFont large = ProductName->font();
    // The size is in pixels, like the label's height of 26, so the text does not grow with the
    // screen's resolution setting.
    large.setPixelSize(20);
    large.setBold(true);
    ProductName->setFont(large);
    Version = label("Version", 80, 36, 200, 16);
    Description = label("Description", 80, 54, 200, 16);
    Societe = label("Societe", 290, 8, 246, 16);
    Copyright = label("Copyright", 290, 26, 246, 16);
    TradeMark = label("TradeMark", 290, 44, 246, 16);
    Label2 = label("Label2", 290, 62, 246, 16);
    Label2->setTextFormat(Qt::RichText);
    Label2->setText(
        QStringLiteral("<a href=\"%1\">%2</a>").arg(TAboutBox::WebAddress, TAboutBox::WebText));
    // The label is not told to open links itself, so a click or key press emits linkActivated,
    // which wireControls() leads to Label2Click() and from there to openUrl.
    Label2->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    Label2->setCursor(Qt::PointingHandCursor);
    Label2->setAccessibleName(TAboutBox::WebText);

    MemoFrench = memo(this, "MemoFrench");
    MemoFrench->setAccessibleName(QStringLiteral("Compte rendu"));
    MemoEnglish = memo(this, "MemoEnglish");
    MemoEnglish->setAccessibleName(QStringLiteral("Report"));
    // Needs both memos, since setMemoColour() goes through the two of them.
    setMemoColour(MemoColour);

    RadioFrench = new QRadioButton(QStringLiteral("Français"), this);
    RadioFrench->setObjectName(QStringLiteral("RadioFrench"));
    RadioFrench->setGeometry(8, 262, 100, 20);
    RadioEnglish = new QRadioButton(QStringLiteral("English"), this);
    RadioEnglish->setObjectName(QStringLiteral("RadioEnglish"));
    RadioEnglish->setGeometry(110, 262, 100, 20);

    GroupBox1 = new QGroupBox(QStringLiteral("Répertoires"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(8, 286, 440, 88);
    LabelRepertoire = new QLabel(QStringLiteral("Répertoire d'installation :"), GroupBox1);
    LabelRepertoire->setObjectName(QStringLiteral("LabelRepertoire"));
    LabelRepertoire->setGeometry(8, 22, 166, 20);
    // Children of the group box are placed relative to it: (176, 22) in the box at (8, 286) is
    // (184, 308) in the window.
    Repertoire = new QLineEdit(GroupBox1);
    Repertoire->setObjectName(QStringLiteral("Repertoire"));
    Repertoire->setGeometry(176, 22, 224, 22);
    // The installation folder can be changed only through its browse button, while the menu folder
    // can also be typed.
    Repertoire->setReadOnly(true);
    LabelRepertoire->setBuddy(Repertoire);
    Label1 = new QLabel(QStringLiteral("Menu :"), GroupBox1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(8, 54, 166, 20);
    Menu = new QLineEdit(GroupBox1);
    Menu->setObjectName(QStringLiteral("Menu"));
    Menu->setGeometry(176, 54, 224, 22);
    Label1->setBuddy(Menu);
    const auto browseButton = [this](const char* name, int y) {
        auto* button = new QPushButton(QStringLiteral("..."), GroupBox1);
        button->setObjectName(QString::fromLatin1(name));
        button->setGeometry(404, y, 26, 22);
        button->setToolTip(QStringLiteral("Parcourir/Browser"));
        button->setAccessibleName(QStringLiteral("Parcourir/Browser"));
        return button;
    };
    ButtonParcourirRepertoire = browseButton("ButtonParcourirRepertoire", 22);
    ButtonParcourirMenu = browseButton("ButtonParcourirMenu", 54);

    ButtonInstaller = new QPushButton(QStringLiteral("Installer"), this);
    ButtonInstaller->setObjectName(QStringLiteral("ButtonInstaller"));
    ButtonInstaller->setGeometry(456, 300, 80, 25);
    ButtonInstaller->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("Annuler"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    ButtonCancel->setGeometry(456, 340, 80, 25);
    ButtonCancel->setShortcut(QKeySequence(Qt::Key_Escape));
}

void TFormInstall::wireControls() {
    // clicked comes from the user's action and not from setChecked(), so the check that
    // applyLanguage() sets does not call these handlers again.
    connect(RadioFrench, &QRadioButton::clicked, this, &TFormInstall::RadioFrenchClick);
    connect(RadioEnglish, &QRadioButton::clicked, this, &TFormInstall::RadioEnglishClick);
    connect(ButtonParcourirRepertoire, &QPushButton::clicked, this,
            &TFormInstall::ButtonParcourirRepertoireClick);
    connect(ButtonParcourirMenu, &QPushButton::clicked, this,
            &TFormInstall::ButtonParcourirMenuClick);
    connect(ButtonInstaller, &QPushButton::clicked, this, &TFormInstall::ButtonInstallerClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TFormInstall::ButtonCancelClick);
    connect(Label2, &QLabel::linkActivated, this, [this] { Label2Click(); });
}

// An empty path falls back to the running executable.
void TFormInstall::fillVersionLabels(const QString& programPath) {
    const TVersion version(programPath.isEmpty() ? QCoreApplication::applicationFilePath()
                                                 : programPath);
    VersionLabels{ProductName, Version, Description, Societe, Copyright, TradeMark}.fill(version);
    // Taken from the label, so it must follow fill(); the Installer then holds the same text as
    // the window shows.
    installer.VersionText = Version->text();
}

// Called once during construction and again for each click on a language button. It changes only
// what is shown: the hidden memo keeps its texts, so switching after a run shows the whole report
// in the other language.
void TFormInstall::applyLanguage(bool french) {
    MemoFrench->setVisible(french);
    MemoEnglish->setVisible(!french);
    LabelRepertoire->setText(french ? QStringLiteral("Répertoire d'installation :")
                                    : QStringLiteral("Installation folder"));
    ButtonCancel->setText(french ? QStringLiteral("Annuler") : QStringLiteral("Cancel"));
    GroupBox1->setTitle(french ? QStringLiteral("Répertoires") : QStringLiteral("Folders"));
    // The caption is translated from its present text, which keeps the button's state: "Quitter"
    // becomes "Quit", not "Install".
    ButtonInstaller->setText(translatedCaption(ButtonInstaller->text(), french));
    (french ? RadioFrench : RadioEnglish)->setChecked(true);
    // A screen reader names the two folders in the window's language.
    Repertoire->setAccessibleName(french ? QStringLiteral("Répertoire d'installation")
                                         : QStringLiteral("Installation folder"));
    Menu->setAccessibleName(french ? QStringLiteral("Répertoire du menu")
                                   : QStringLiteral("Menu folder"));
}

void TFormInstall::RadioFrenchClick() {
    applyLanguage(true);
}

void TFormInstall::RadioEnglishClick() {
    applyLanguage(false);
}

void TFormInstall::ButtonParcourirRepertoireClick() {
    const QString title = RadioFrench->isChecked()
                              ? QStringLiteral("Choisir où placer le sous-répertoire %1")
                              : QStringLiteral("Choose the folder for %1");
    if (const std::optional<QString> chosen =
            browseForFolder(title.arg(installer.ProductName), QString())) {
        // The user picks the parent folder and the product's name is added below it. Only the
        // field changes here; the Installer gets the value when the run starts.
        Repertoire->setText(*chosen + u'/' + installer.ProductName);
    }
}

void TFormInstall::ButtonParcourirMenuClick() {
    const QString title = RadioFrench->isChecked()
                              ? QStringLiteral("Choisir où placer le sous-menu %1")
                              : QStringLiteral("Choose the menu location for %1");
    // The dialog starts in the user's applications directory, but another place may be chosen.
    if (const std::optional<QString> chosen = browseForFolder(
            title.arg(installer.ProductName), SpecialFolders::ProgramsMenuFolder())) {
        Menu->setText(*chosen + u'/' + installer.ProductName);
    }
}

// The caption decides what a click does, so the texts compared here must stay equal to those set
// at the end of this method and to the last pair in translatedCaption().
void TFormInstall::ButtonInstallerClick() {
    const QString caption = ButtonInstaller->text();
    if (caption == QLatin1String("Quitter") || caption == QLatin1String("Quit")) {
        close();
        return;
    }
    const bool french = RadioFrench->isChecked();
    if (installer.InstallMode) {
        // The fields may have been edited since construction, so they are copied just before the
        // run.
        installer.InstallFolder = Repertoire->text();
        installer.MenuFolder = Menu->text();
        installer.French = french;
        const bool status = installer.RunInstall();
        setMemoColour(fromColourValue(status ? Installer::MemoGreen : Installer::MemoRed));
    } else {
        // Nothing is copied from the fields in this branch: the Installer keeps the folders it
        // loaded at construction, whatever was typed in Menu.
        Menu->setReadOnly(true);
        installer.RunUninstall();
        setMemoColour(fromColourValue(Installer::MemoGreen));
    }
    // Reached after a failed install too, so one window makes at most one run; the red memo is
    // what tells the failure.
    ButtonInstaller->setText(french ? QStringLiteral("Quitter") : QStringLiteral("Quit"));
}

void TFormInstall::ButtonCancelClick() {
    close();
}

void TFormInstall::Label2Click() {
    // Calling an empty std::function would throw.
    if (openUrl) {
        openUrl(QUrl(TAboutBox::WebAddress));
    }
}

// Both memos are coloured, so the status stays visible after a change of language. Each starts
// from its own palette, which keeps its other colours.
void TFormInstall::setMemoColour(const QColor& colour) {
    for (QPlainTextEdit* edit : {MemoFrench, MemoEnglish}) {
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, colour);
        palette.setColor(QPalette::Window, colour);
        edit->setPalette(palette);
    }
}

// Centres the window at every show event, not just the first.
void TFormInstall::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    VersionLabels::centreOnScreen(*this);
}
