/*
 * Lays out a fixed-size About box and fills its labels once from the version values of an
 * executable. The constructor creates the controls first, then reads a TVersion and lets
 * VersionLabels copy its texts into them. Afterwards the box only reacts: the link goes through
 * openUrl, OK hides the window, and showing it centres it again.
 */
#include "desktop/gui/TAboutBox.h"

#include "desktop/TVersion.h"
#include "desktop/gui/ApplicationIcon.h"
#include "desktop/gui/VersionLabels.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

TAboutBox* AboutBox = nullptr;

// A reserved name: the maker has no site of its own yet.
const QString TAboutBox::WebAddress = QStringLiteral("https://www.brenix.example/tervane");
const QString TAboutBox::WebText = QStringLiteral("www.brenix.example");

namespace {

constexpr int ClientWidth = 287;
constexpr int ClientHeight = 194;

// Sizes are in pixels, not points, so that the text keeps to the fixed pixel layout whatever the
// screen's resolution.
QFont fontOf(const char* family, int pixels, bool bold) {
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

void colour(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

} // namespace

TAboutBox::TAboutBox(QWidget* parent, const QString& programPath) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("A propos"));
    setWindowIcon(ApplicationIcon::icon());
    buildControls();
    openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };

    const TVersion version(programPath.isEmpty() ? QCoreApplication::applicationFilePath()
                                                 : programPath);
    VersionLabels{ProductName, Version, Description, Societe, Copyright, TradeMark}.fill(version);
}

TAboutBox::~TAboutBox() {
    // Clears the global pointer only when it refers to this box, so destroying a second instance
    // leaves the program's own one reachable.
    if (AboutBox == this) {
        AboutBox = nullptr;
    }
}

void TAboutBox::buildControls() {
    setFixedSize(ClientWidth, ClientHeight);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setGeometry(8, 8, 271, 146);

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry(8, 8, 105, 129);
    ProgramIcon->setPixmap(ApplicationIcon::picture());
    // Shrinks the large picture to the label's 105 by 129 pixels.
    ProgramIcon->setScaledContents(true);
    ProgramIcon->setAccessibleName(QStringLiteral("Tervane"));

    // Each label starts at x 120 and is 145 wide, so it ends at 265, within the panel's 271.
    const auto label = [this](const char* name, int y, int height) {
        auto* control = new QLabel(Panel1);
        control->setObjectName(QString::fromLatin1(name));
        control->setGeometry(120, y, 145, height);
        return control;
    };
    ProductName = label("ProductName", 6, 22);
    ProductName->setFont(fontOf("Arial", 16, true));
    colour(ProductName, QColor(0x00, 0x00, 0x80));
    Version = label("Version", 28, 14);
    Version->setFont(fontOf("Times New Roman", 11, false));
    Description = label("Description", 43, 49);
    Description->setFixedWidth(121);
    Description->setFont(fontOf("Times New Roman", 11, false));
    Description->setAlignment(Qt::AlignCenter);
    Description->setWordWrap(true);
    Copyright = label("Copyright", 93, 14);
    Copyright->setFont(fontOf("Arial", 11, true));
    colour(Copyright, QColor(0x80, 0x00, 0x00));
    Societe = label("Societe", 107, 14);
    Societe->setFont(fontOf("Arial", 11, true));
    colour(Societe, QColor(0x80, 0x00, 0x00));
    TradeMark = label("TradeMark", 121, 12);
    TradeMark->setFont(fontOf("Times New Roman", 10, false));

    // A link, so that the keyboard reaches it too.
    Label2 = label("Label2", 133, 12);
    Label2->setFont(fontOf("Arial", 10, false));
    Label2->setTextFormat(Qt::RichText);
    Label2->setText(QStringLiteral("<a href=\"%1\" style=\"color:#0000ff; "
                                   "text-decoration:underline\">%2</a>")
                        .arg(WebAddress, WebText));
    Label2->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    Label2->setCursor(Qt::PointingHandCursor);
    // With this on, QLabel would open the link itself and not emit linkActivated, so openUrl would
    // be bypassed.
    Label2->setOpenExternalLinks(false);
    Label2->setAccessibleName(WebText);
    connect(Label2, &QLabel::linkActivated, this, [this] { Label2Click(); });

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    // Centred in the client width: 106 + 75 + 106 = 287.
    OKButton->setGeometry(106, 161, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);
}

void TAboutBox::OKButtonClick() {
    hide();
}

void TAboutBox::Label2Click() {
    // openUrl is public and may have been emptied; calling an empty std::function throws
    // std::bad_function_call.
    if (openUrl) {
        openUrl(QUrl(WebAddress));
    }
}

void TAboutBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Runs at every show event, so a position the user dragged the box to is not kept for the next
    // showing.
    VersionLabels::centreOnScreen(*this);
}
