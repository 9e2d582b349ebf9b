/*
 * Runs the dialog that edits the address book in a grid and, when SelectRecipients is set, also
 * fills three lists of recipients from it. Showing the dialog cuts the three recipient texts into
 * the lists, the arrow buttons append the name of the grid's current row, and OK joins the lists
 * back into the texts. Edits in the grid reach Book at once through Model, but the file only on
 * OK. insertedRow links the key handling to the grid's current row, so that Escape can take back a
 * row just added. The layout comes from layoutRecord at construction and returns to it at
 * destruction.
 */
#include "addressbook/gui/TAdresseDial.h"

#include "addressbook/gui/CarnetModel.h"
#include "platform/HelpViewer.h"
#include "platform/UserInterface.h"

#include <QAction>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <numeric>

// The destructor resets this when it points to the dialog being destroyed, so that it is not left
// dangling.
TAdresseDial* AdresseDial = nullptr;

namespace {

// Sizes of a dialog made while the layout record is not yet Known.
constexpr int DesignWidth = 757;
constexpr int DesignHeight = 488;
constexpr int DesignCarnetWidth = 420;
constexpr int DesignCol0 = 197;
constexpr int DesignCol1 = 198;
constexpr int DesignPanel1Height = 136;
constexpr int DesignPanel2Height = 157;
constexpr int RecipientsHelpContext = 200;
constexpr int BookHelpContext = 210;

} // namespace

TAdresseDial::TAdresseDial(UserInterface* userInterface, AddressBook& book,
                           AddressBookLayoutRecord& layout, QWidget* parent)
    : QDialog(parent), ui(userInterface), layoutRecord(layout), Book(book),
      carnetWidth(DesignCarnetWidth), panel1Height(DesignPanel1Height),
      panel2Height(DesignPanel2Height) {
    setObjectName(QStringLiteral("AdresseDial"));
    setWindowTitle(QStringLiteral("Carnet d'adresse"));
    // The order matters: buildControls() gives this model to the grid, and wireControls() connects
    // to the selection model the grid has only once its model is set.
    Model = new CarnetModel(Book, ui, this);
    buildControls();
    wireControls();
    resize(DesignWidth, DesignHeight);
    // Import asks for its file through this function, so another way of choosing can be put in its
    // place. An empty result means that nothing was chosen, and BitBtn2Click() then imports
    // nothing.
    chooseImportFile = [this] {
        if (OpenDialog1->exec() != QDialog::Accepted || OpenDialog1->selectedFiles().isEmpty()) {
            return QString();
        }
        return OpenDialog1->selectedFiles().constFirst();
    };

    Book.CarnetModified = true;
    // Loading here lets the lookups answer from the book before the dialog is first shown.
    LoadCarnet();
    // This comes last because it overrides the default size and needs the grid and splitters to
    // exist.
    if (layoutRecord.Known) {
        applyLayoutRecord();
    }
}

TAdresseDial::~TAdresseDial() {
    // A dialog already hidden had its sizes read by hideEvent(). One still visible must be read
    // here, because a hide during the base class destructor no longer reaches this class's
    // override.
    if (isVisible()) {
        capturePanelSizes();
    }
    // pos() counts the window frame as move() does, and width() and height() leave it out as
    // resize() does, so the window comes back where it stood.
    layoutRecord.Top = pos().y();
    layoutRecord.Left = pos().x();
    layoutRecord.Height = height();
    layoutRecord.Width = width();
    layoutRecord.CarnetWidth = carnetWidth;
    layoutRecord.Col0 = Carnet->columnWidth(0);
    layoutRecord.Panel1Height = panel1Height;
    layoutRecord.Panel2Height = panel2Height;
    layoutRecord.Known = true;
    // If the pointer already names another dialog, it is left alone.
    if (AdresseDial == this) {
        AdresseDial = nullptr;
    }
}

void TAdresseDial::buildControls() {
    Carnet = new QTableView(this);
    Carnet->setObjectName(QStringLiteral("Carnet"));
    Carnet->setModel(Model);
    Carnet->setToolTip(QStringLiteral("Utiliser flèche bas ou insert pour ajouter des lignes"));
    Carnet->setSelectionMode(QAbstractItemView::SingleSelection);
    // Typing on a cell opens its editor at once, so a new blank row can be filled without a double
    // click.
    Carnet->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    Carnet->verticalHeader()->hide();
    // The address column takes whatever the name column leaves, which is why the layout record
    // holds the width of the name column alone.
    Carnet->horizontalHeader()->setStretchLastSection(true);
    Carnet->setColumnWidth(CarnetModel::NameColumn, DesignCol0);
    Carnet->setColumnWidth(CarnetModel::AddressColumn, DesignCol1);

    struct SectionText {
        QString panel, button, caption, buttonTip, list, listTip;
    };
    // Makes one recipient panel, with its button to the left of its list, and hands both back
    // through the reference parameters so that they land in the members. The panel has no parent
    // until a splitter takes it in.
    auto makeSection = [](const SectionText& text, QPushButton*& button, QListWidget*& list) {
        auto* section = new QWidget;
        section->setObjectName(text.panel);
        button = new QPushButton(text.caption, section);
        button->setObjectName(text.button);
        button->setToolTip(text.buttonTip);
        // Push buttons in a dialog are auto-default unless told otherwise, and the one with the
        // focus would then take Enter away from OK.
        button->setAutoDefault(false);
        list = new QListWidget(section);
        list->setObjectName(text.list);
        list->setToolTip(text.listTip);
        // With this policy the list emits customContextMenuRequested, which wireControls() ties to
        // the shared menu.
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        auto* row = new QHBoxLayout(section);
        row->setContentsMargins(4, 4, 4, 4);
        row->addWidget(button, 0, Qt::AlignTop);
        row->addWidget(list, 1);
        return section;
    };
    PanelTRT =
        makeSection({QStringLiteral("PanelTRT"), QStringLiteral("ButtonTo"), QStringLiteral("A ->"),
                     QStringLiteral("Copier l'adresse sélectionnée à gauche dans les "
                                    "destinataires"),
                     QStringLiteral("ListBoxTo"), QStringLiteral("Destinataires")},
                    ButtonTo, ListBoxTo);
    PanelTRM = makeSection(
        {QStringLiteral("PanelTRM"), QStringLiteral("ButtonCopie"), QStringLiteral("Copie ->"),
         QStringLiteral("Copier l'adresse sélectionnée à gauche dans les "
                        "destinataires en copie"),
         QStringLiteral("ListBoxCopy"), QStringLiteral("Destinataires en copie")},
        ButtonCopie, ListBoxCopy);
    PanelTRB = makeSection({QStringLiteral("PanelTRB"), QStringLiteral("ButtonCopieCachee"),
                            QStringLiteral("Cachée ->"),
                            QStringLiteral("Copier l'adresse sélectionnée à gauche dans les "
                                           "destinataires en copie cachée"),
                            QStringLiteral("ListBoxCopyCachee"),
                            QStringLiteral("Destinataires en copie non indiqués aux autres "
                                           "destinataires")},
                           ButtonCopieCachee, ListBoxCopyCachee);

    // What a screen reader says of each: the buttons' arrows read badly.
    Carnet->setAccessibleName(QStringLiteral("Carnet d'adresses"));
    ButtonTo->setAccessibleName(QStringLiteral("Ajouter aux destinataires"));
    ListBoxTo->setAccessibleName(QStringLiteral("Destinataires"));
    ButtonCopie->setAccessibleName(QStringLiteral("Ajouter aux destinataires en copie"));
    ListBoxCopy->setAccessibleName(QStringLiteral("Destinataires en copie"));
    ButtonCopieCachee->setAccessibleName(
        QStringLiteral("Ajouter aux destinataires en copie cachée"));
    ListBoxCopyCachee->setAccessibleName(QStringLiteral("Destinataires en copie cachée"));

    // The three sections sit in one panel so that FormShow() can show or hide them together.
    PanelTR = new QWidget;
    PanelTR->setObjectName(QStringLiteral("PanelTR"));
    Splitter2 = new QSplitter(Qt::Vertical, PanelTR);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->setChildrenCollapsible(false);
    Splitter2->addWidget(PanelTRT);
    Splitter2->addWidget(PanelTRM);
    Splitter2->addWidget(PanelTRB);
    // The first two sections keep their height and the third takes the growth, which matches the
    // two heights that are remembered.
    Splitter2->setStretchFactor(0, 0);
    Splitter2->setStretchFactor(1, 0);
    Splitter2->setStretchFactor(2, 1);
    auto* right = new QVBoxLayout(PanelTR);
    right->setContentsMargins(0, 0, 0, 0);
    right->addWidget(Splitter2);

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    Splitter1->addWidget(Carnet);
    Splitter1->addWidget(PanelTR);
    // The grid keeps its width when the window grows; the lists take the rest.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);

    PopupMenuListe = new QMenu(this);
    PopupMenuListe->setObjectName(QStringLiteral("PopupMenuListe"));
    Supprimer1 = PopupMenuListe->addAction(QStringLiteral("Supprimer"));
    Supprimer1->setObjectName(QStringLiteral("Supprimer1"));

    auto makeButton = [this](const QString& name, const QString& caption, const QString& tip) {
        auto* button = new QPushButton(caption, this);
        button->setObjectName(name);
        button->setToolTip(tip);
        button->setAutoDefault(false);
        return button;
    };
    BitBtn2 = makeButton(QStringLiteral("BitBtn2"), QStringLiteral("&Importer"), QString());
    BitBtnOk = makeButton(QStringLiteral("BitBtnOk"), QStringLiteral("OK"),
                          QStringLiteral("Appliquer les modifications"));
    BitBtnOk->setDefault(true);
    BitBtn1 = makeButton(QStringLiteral("BitBtn1"), QStringLiteral("Annuler"),
                         QStringLiteral("Annuler les modifications"));
    BitBtnHelp = makeButton(QStringLiteral("BitBtnHelp"), QStringLiteral("Aide"), QString());

    OpenDialog1 = new QFileDialog(this, QStringLiteral("Sélectionnez le fichier à importer"));
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    OpenDialog1->setDefaultSuffix(QStringLiteral("csv"));
    OpenDialog1->setNameFilters({QStringLiteral("Fichier .csv (*.csv)"),
                                 QStringLiteral("Fichier .txt (*.txt)"),
                                 QStringLiteral("Tous (*)")});

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn2);
    buttons->addStretch(1);
    buttons->addWidget(BitBtnOk);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtnHelp);

    auto* whole = new QVBoxLayout(this);
    whole->addWidget(Splitter1, 1);
    whole->addLayout(buttons);

    // With the design values this asks for 420 and 337 across, then 136, 157 and 195 down.
    Splitter1->setSizes({carnetWidth, DesignWidth - carnetWidth});
    Splitter2->setSizes({panel1Height, panel2Height, DesignHeight - panel1Height - panel2Height});
}

void TAdresseDial::wireControls() {
    connect(ButtonTo, &QPushButton::clicked, this, &TAdresseDial::ButtonToClick);
    connect(ButtonCopie, &QPushButton::clicked, this, &TAdresseDial::ButtonCopieClick);
    connect(ButtonCopieCachee, &QPushButton::clicked, this, &TAdresseDial::ButtonCopieCacheeClick);
    connect(BitBtn2, &QPushButton::clicked, this, &TAdresseDial::BitBtn2Click);
    connect(BitBtnOk, &QPushButton::clicked, this, &TAdresseDial::BitBtnOkClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TAdresseDial::BitBtn1Click);
    connect(BitBtnHelp, &QPushButton::clicked, this, &TAdresseDial::BitBtnHelpClick);
    // F1 asks for the dialog's help, as its button does.
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, &TAdresseDial::BitBtnHelpClick);
    connect(Supprimer1, &QAction::triggered, this, &TAdresseDial::Supprimer1Click);
    // This selection model belongs to the model set in buildControls(); giving the grid another
    // model would replace it and lose this connection.
    connect(Carnet->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { CarnetCurrentRowChanged(current.row()); });
    // A drag is recorded as it happens, because the next showing for recipients applies the
    // remembered sizes again.
    connect(Splitter1, &QSplitter::splitterMoved, this, &TAdresseDial::capturePanelSizes);
    connect(Splitter2, &QSplitter::splitterMoved, this, &TAdresseDial::capturePanelSizes);
    for (QListWidget* list : {ListBoxTo, ListBoxCopy, ListBoxCopyCachee}) {
        connect(list, &QWidget::customContextMenuRequested, this,
                [this, list](const QPoint& position) { ListBoxContextPopup(list, position); });
        // Both filters are needed: key presses arrive at the list itself, mouse presses at its
        // viewport.
        list->installEventFilter(this);
        list->viewport()->installEventFilter(this);
    }
    Carnet->installEventFilter(this);
}

void TAdresseDial::applyLayoutRecord() {
    move(layoutRecord.Left, layoutRecord.Top);
    resize(layoutRecord.Width, layoutRecord.Height);
    carnetWidth = layoutRecord.CarnetWidth;
    Carnet->setColumnWidth(CarnetModel::NameColumn, layoutRecord.Col0);
    panel1Height = layoutRecord.Panel1Height;
    panel2Height = layoutRecord.Panel2Height;
    // This follows the resize because it shares out the space the splitters have; FormShow() does
    // it again once the lists are visible.
    applyPanelSizes();
}

// The splitters take the remembered sizes exactly; the last part of each
// gets whatever space is left.
void TAdresseDial::applyPanelSizes() {
    // The sum of the parts is the space to share, without the handles. If it is 400 down, heights
    // of 136 and 157 leave 107 for the third list; a sum too small leaves it 0 rather than a
    // negative size.
    const auto total = [](const QSplitter* splitter) {
        const QList<int> sizes = splitter->sizes();
        return std::accumulate(sizes.cbegin(), sizes.cend(), 0);
    };
    const int width = total(Splitter1);
    Splitter1->setSizes({carnetWidth, std::max(0, width - carnetWidth)});
    const int height = total(Splitter2);
    Splitter2->setSizes(
        {panel1Height, panel2Height, std::max(0, height - panel1Height - panel2Height)});
}

// What the user made of the splitters, while they can be read: the lists
// only have sizes while they are shown.
void TAdresseDial::capturePanelSizes() {
    // With the lists hidden the grid fills the whole width, and reading it then would replace a
    // remembered 420 with something like 757.
    if (PanelTR->isHidden()) {
        return;
    }
    const QList<int> across = Splitter1->sizes();
    const QList<int> down = Splitter2->sizes();
    // The second argument keeps the old value should a splitter report fewer parts than expected.
    carnetWidth = across.value(0, carnetWidth);
    panel1Height = down.value(0, panel1Height);
    panel2Height = down.value(1, panel2Height);
}

// Drops unsaved edits along with the old rows. insertedRow is cleared because a row number from
// before the reload may now point at another contact.
void TAdresseDial::LoadCarnet() {
    Model->replaceRows([this] { Book.LoadCarnet(); });
    insertedRow = -1;
}

bool TAdresseDial::ResolveRecipients(const QString& input, QString& output) {
    return Book.ResolveRecipients(input, output, ui);
}

bool TAdresseDial::IsKnownSender(const QString& from) {
    return Book.IsKnownSender(from);
}

void TAdresseDial::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TAdresseDial::hideEvent(QHideEvent* event) {
    // This is the last moment to read the splitters before the dialog disappears.
    capturePanelSizes();
    QDialog::hideEvent(event);
}

// Prepares a showing from SelectRecipients and the three recipient texts, which must therefore be
// set before the dialog is shown.
void TAdresseDial::FormShow() {
    // Edits left by a Cancel or a failed save are dropped here rather than
    // at once, so the lookups use them until then.
    if (Book.CarnetModified) {
        LoadCarnet();
    }
    const std::pair<QListWidget*, const QString*> lists[] = {
        {ListBoxTo, &RecipientsTo},
        {ListBoxCopy, &RecipientsCopy},
        {ListBoxCopyCachee, &RecipientsCopyCachee}};
    // Clearing first drops entries left by a cancelled showing. A text such as "Anna, ,Bob" gives
    // the two entries "Anna" and "Bob".
    for (const auto& [list, text] : lists) {
        QStringList entries;
        AddressBook::FillRecipientList(*text, entries);
        list->clear();
        list->addItems(entries);
    }
    PanelTR->setVisible(SelectRecipients);
    setWindowTitle(SelectRecipients ? QStringLiteral("Sélectionner les destinataires")
                                    : QStringLiteral("Carnet d'adresse"));
    // The sizes are applied only once the panel is visible again, as a splitter gives a hidden
    // part no space.
    if (SelectRecipients) {
        applyPanelSizes();
    }
    // A reload leaves no current cell, so the first row is taken; it exists even for an empty
    // book. Without a reload the row of the last showing stays current.
    if (!Carnet->currentIndex().isValid()) {
        setCurrentCarnetRow(0);
    }
    Carnet->setFocus();
}

// With no current cell the index gives row -1, which becomes row 0.
int TAdresseDial::currentCarnetRow() const {
    return std::max(0, Carnet->currentIndex().row());
}

// The column is kept, so adding or removing rows leaves the user in the column where they were.
void TAdresseDial::setCurrentCarnetRow(int row) {
    const int column = std::max(0, Carnet->currentIndex().column());
    Carnet->setCurrentIndex(Model->index(row, column));
}

// Moving off a row just inserted makes it an ordinary row: coming back to it later does not let
// Escape remove it.
void TAdresseDial::CarnetCurrentRowChanged(int row) {
    if (row != insertedRow) {
        insertedRow = -1;
    }
}

// Only the name is added, not the address; names without "@" are what ResolveRecipients()
// completes. Adding the same name twice gives two entries.
void TAdresseDial::appendCurrentName(QListWidget* list) {
    list->addItem(Model->index(currentCarnetRow(), CarnetModel::NameColumn).data().toString());
}

void TAdresseDial::ButtonToClick() {
    appendCurrentName(ListBoxTo);
}

void TAdresseDial::ButtonCopieClick() {
    appendCurrentName(ListBoxCopy);
}

void TAdresseDial::ButtonCopieCacheeClick() {
    appendCurrentName(ListBoxCopyCachee);
}

void TAdresseDial::BitBtn2Click() {
    const QString path = chooseImportFile ? chooseImportFile() : QString();
    if (!path.isEmpty()) {
        importChosenFile(path);
    }
}

// The import can append many rows at once, so it runs as a reset. The rows it adds mark the book
// as modified, which makes OK save them. If the file cannot be read, the book stays as it was.
void TAdresseDial::importChosenFile(const QString& path) {
    Model->replaceRows([this, &path] { Book.ImportFile(path); });
    insertedRow = -1;
}

QStringList TAdresseDial::entries(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        texts.append(list->item(i)->text());
    }
    return texts;
}

void TAdresseDial::BitBtnOkClick() {
    // An untouched book is not written, so OK leaves the file alone when only recipients were
    // chosen.
    if (Book.CarnetModified) {
        bool saved = false;
        QString error;
        // The save sorts the rows.
        Model->replaceRows([&] { saved = Book.SaveCarnet(&error); });
        insertedRow = -1;
        // A failed save is reported but does not keep the dialog open: the recipients are still
        // stored. CarnetModified stays set, so the next showing reloads the book from the file.
        if (!saved && ui) {
            ui->showMessage(error, QStringLiteral("Carnet d'adresse"), UserInterface::Icon::Error);
        }
    }
    // The texts are set before accept(), so they are ready for whoever waits for the dialog to
    // end. Entries "Anna" and "Bob" become "Anna,Bob".
    RecipientsTo = AddressBook::JoinRecipientList(entries(ListBoxTo));
    RecipientsCopy = AddressBook::JoinRecipientList(entries(ListBoxCopy));
    RecipientsCopyCachee = AddressBook::JoinRecipientList(entries(ListBoxCopyCachee));
    accept();
}

// The recipient texts keep their values from before the showing, since only OK writes them.
void TAdresseDial::BitBtn1Click() {
    reject();
}

void TAdresseDial::BitBtnHelpClick() {
    HelpViewer::showContext(SelectRecipients ? RecipientsHelpContext : BookHelpContext, ui);
}

void TAdresseDial::removeSelectedEntry(QListWidget* list) {
    const int row = list->currentRow();
    if (row >= 0) {
        // takeItem() hands the item over to the caller, so it has to be deleted here.
        delete list->takeItem(row);
    }
}

void TAdresseDial::Supprimer1Click() {
    // One menu serves the three lists; popupList tells which of them it was opened on.
    if (popupList) {
        removeSelectedEntry(popupList);
    }
}

void TAdresseDial::ListBoxContextPopup(QListWidget* list, const QPoint& position) {
    // popup() returns before the user has chosen, so the list must be remembered for
    // Supprimer1Click(). The position is relative to the viewport, hence the mapping from there.
    popupList = list;
    PopupMenuListe->popup(list->viewport()->mapToGlobal(position));
}

void TAdresseDial::ListBoxMouseDown(QListWidget* list, QMouseEvent* event) {
    // A press of any button makes the entry under the pointer current, so the menu's "Supprimer"
    // acts on the entry that was right-clicked. A press on empty space keeps the current entry.
    if (QListWidgetItem* item = list->itemAt(event->position().toPoint())) {
        list->setCurrentItem(item);
    }
}

bool TAdresseDial::ListBoxKeyDown(QListWidget* list, QKeyEvent* event) {
    if (event->key() != Qt::Key_Delete) {
        return false;
    }
    removeSelectedEntry(list);
    return true;
}

// Returns true when the key has been dealt with, which keeps it from the grid; false leaves the
// grid its usual handling.
bool TAdresseDial::CarnetKeyDown(QKeyEvent* event) {
    const int row = currentCarnetRow();
    // The blank row of an empty book is already the row to type into.
    const bool bookRow = row < Book.count();
    // Some keyboards send the arrows and Insert from the keypad.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    switch (event->key()) {
    case Qt::Key_Down:
        // Down adds a row only from the last row of the book. From row 2 of 3, row 3 is inserted,
        // marked and made current; from any other row the key just moves.
        if (!plain || row != Model->rowCount() - 1 || !bookRow) {
            return false;
        }
        Model->insertRows(row + 1, 1);
        insertedRow = row + 1;
        setCurrentCarnetRow(row + 1);
        return true;
    case Qt::Key_Insert:
        if (!plain) {
            return false;
        }
        if (bookRow) {
            // The new row goes in before the current one and takes its number, so the same number
            // is marked and made current.
            Model->insertRows(row, 1);
            insertedRow = row;
            setCurrentCarnetRow(row);
        }
        return true;
    case Qt::Key_Delete:
        // Without Ctrl the key is left to the grid; a whole row goes only with Ctrl+Delete.
        if (!(event->modifiers() & Qt::ControlModifier)) {
            return false;
        }
        if (bookRow) {
            Model->removeRows(row, 1);
            insertedRow = -1;
            // After removing row 2 of 3, two rows are left and row 1 becomes current. After
            // removing the only row, the grid still shows its blank row 0.
            setCurrentCarnetRow(std::min(row, Model->rowCount() - 1));
        }
        return true;
    case Qt::Key_Escape:
        // Escape takes back a row only while it is the one just inserted, still current and still
        // empty. Otherwise the key goes on, and the dialog closes on it as on Cancel.
        if (insertedRow < 0 || insertedRow != row || !bookRow || !Model->isBlankRow(row)) {
            return false;
        }
        Model->removeRows(row, 1);
        insertedRow = -1;
        setCurrentCarnetRow(std::min(row, Model->rowCount() - 1));
        return true;
    default:
        return false;
    }
}

// Sees the keys of the grid and lists, and mouse presses on the lists, before those widgets do.
// Returning true stops the event there.
bool TAdresseDial::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == Carnet) {
            return CarnetKeyDown(key);
        }
        for (QListWidget* list : {ListBoxTo, ListBoxCopy, ListBoxCopyCachee}) {
            if (watched == list) {
                return ListBoxKeyDown(list, key);
            }
        }
    } else if (event->type() == QEvent::MouseButtonPress) {
        for (QListWidget* list : {ListBoxTo, ListBoxCopy, ListBoxCopyCachee}) {
            if (watched == list->viewport()) {
                // The event is not consumed, so the list goes on to handle the press in its own
                // way.
                ListBoxMouseDown(list, static_cast<QMouseEvent*>(event));
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
