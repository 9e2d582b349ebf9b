/*
 * Builds the console window and puts a chain of targets between the logger and the text pane: the
 * buffered target is given the rich-text target, which writes into the QTextEdit. Attaching hands
 * the console the front of that chain. Clearing and reading the pane go through the buffered
 * target too, not straight to the widget.
 */
#include "console/gui/TconsoleDial.h"

#include "console/BufferedConsoleTarget.h"
#include "console/TConsole.h"
#include "console/gui/RichTextConsoleTarget.h"

#include <QFrame>
#include <QStyle>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

TconsoleDial* consoleDial = nullptr;

namespace {

constexpr int DesignWidth = 696;
constexpr int DesignHeight = 480;
constexpr int DesignLeft = 233;
constexpr int DesignTop = 114;
constexpr int PanelHeight = 41;

} // namespace

TconsoleDial::TconsoleDial(TConsole& console, QWidget* parent)
    : QDialog(parent), MainConsole(console) {
    setWindowTitle(QStringLiteral("Messages internes"));
    setModal(false);
    buildControls();
    wireControls();
    resize(DesignWidth, DesignHeight);
    move(DesignLeft, DesignTop);
    // Sortie exists only after buildControls(), and Buffered is given a plain pointer to
    // SortieTarget, so the order matters. Members are destroyed in reverse, which releases
    // Buffered first.
    SortieTarget = std::make_unique<RichTextConsoleTarget>(Sortie);
    Buffered = std::make_unique<BufferedConsoleTarget>(SortieTarget.get());
}

TconsoleDial::~TconsoleDial() {
    // Buffered is about to be destroyed, so the console must let go of it first. A console
    // attached to another target since then keeps that one.
    if (MainConsole.richTarget() == Buffered.get()) {
        MainConsole.detach();
    }
    if (consoleDial == this) {
        consoleDial = nullptr;
    }
}

void TconsoleDial::buildControls() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(PanelHeight);
    Panel1->setFrameShape(QFrame::StyledPanel);
    SpeedButtonEffacer = new QToolButton(Panel1);
    SpeedButtonEffacer->setObjectName(QStringLiteral("SpeedButtonEffacer"));
    SpeedButtonEffacer->setText(QStringLiteral("Effacer les message"));
    SpeedButtonEffacer->setIcon(QIcon::fromTheme(
        QStringLiteral("edit-clear"), style()->standardIcon(QStyle::SP_DialogResetButton)));
    SpeedButtonEffacer->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    SpeedButtonEffacer->setCheckable(true);
    SpeedButtonEffacer->setAutoRaise(true);
    SpeedButtonEffacer->setGeometry(11, 8, 150, 25);
    column->addWidget(Panel1);

    Sortie = new QTextEdit(this);
    Sortie->setObjectName(QStringLiteral("Sortie"));
    Sortie->setAccessibleName(QStringLiteral("Messages de la console"));
    Sortie->setReadOnly(true);
    // A log is never undone; the undo history would only grow with it.
    Sortie->setUndoRedoEnabled(false);
    Sortie->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Sortie->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The stretch of 1 gives the pane the height the fixed panel leaves: 480 - 41 = 439 pixels at
    // the design size.
    column->addWidget(Sortie, 1);
}

void TconsoleDial::wireControls() {
    connect(SpeedButtonEffacer, &QToolButton::clicked, this,
            &TconsoleDial::SpeedButtonEffacerClick);
}

void TconsoleDial::attachMainConsole() {
    ConsoleAttachRich(MainConsole, Buffered.get());
}

ConsoleTarget* TconsoleDial::richTarget() const {
    return Buffered.get();
}

QTextEdit* TconsoleDial::sortie() const {
    Buffered->flush();
    return Sortie;
}

void TconsoleDial::SpeedButtonEffacerClick() {
    Buffered->clear();
    // The button is checkable, so a click leaves it down. setChecked() emits no clicked signal, so
    // this slot does not run again.
    SpeedButtonEffacer->setChecked(false);
}
