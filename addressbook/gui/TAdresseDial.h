#pragma once

#include "addressbook/AddressBook.h"
#include "addressbook/gui/AddressBookLayoutRecord.h"

#include <QDialog>
#include <QString>
#include <functional>

class CarnetModel;
class QAction;
class QFileDialog;
class QKeyEvent;
class QListWidget;
class QMenu;
class QMouseEvent;
class QPushButton;
class QSplitter;
class QTableView;
class UserInterface;

// The address book window, made once at start-up and kept for the whole run.
// It edits the core's book, whose lookups the mail code makes. In book
// mode it edits the book; in recipient mode it also fills the three recipient
// lists (to, copy, blind copy) from RecipientsTo, RecipientsCopy and
// RecipientsCopyCachee and writes them back on OK. Edits are saved to the file
// only by OK; after a Cancel they stay in memory, marked modified, and the
// next showing reloads the file over them. Its layout (position, size, grid
// width, first column, list heights) is taken from the layout record it is
// given when made, if the record is known, and stored there when destroyed.
class TAdresseDial : public QDialog {
    Q_OBJECT
public:
    // book and layoutRecord outlive the dialog.
    TAdresseDial(UserInterface* ui, AddressBook& book, AddressBookLayoutRecord& layoutRecord,
                 QWidget* parent = nullptr);
    ~TAdresseDial() override;

    QString RecipientsTo;
    QString RecipientsCopy;
    QString RecipientsCopyCachee;
    // Recipient mode when set, book mode otherwise; read at each showing.
    bool SelectRecipients = false;

    AddressBook& book() { return Book; }
    CarnetModel* carnetModel() const { return Model; }

    // Reloads the book from the file of the current store root, dropping
    // unsaved edits; a missing file gives an empty book.
    void LoadCarnet();
    // See AddressBook; names that resolve to no row are reported in boxes.
    bool ResolveRecipients(const QString& input, QString& output);
    bool IsKnownSender(const QString& from);

    // Asked by "&Importer" for the file to import; empty for none. Runs
    // OpenDialog1 unless replaced.
    std::function<QString()> chooseImportFile;

    void FormShow();
    void ButtonToClick();
    void ButtonCopieClick();
    void ButtonCopieCacheeClick();
    void BitBtn2Click();
    // Appends the contacts of path; an unreadable file changes nothing (the
    // console says so).
    void importChosenFile(const QString& path);
    // Saves a modified book (a failure is shown in a box and keeps the edits
    // marked modified), writes back the three recipient texts and closes with OK.
    void BitBtnOkClick();
    void BitBtn1Click();
    void BitBtnHelpClick();
    void Supprimer1Click();

    // The grid's editing keys; true when the key was used.
    bool CarnetKeyDown(QKeyEvent* event);
    bool ListBoxKeyDown(QListWidget* list, QKeyEvent* event);
    void ListBoxMouseDown(QListWidget* list, QMouseEvent* event);
    void ListBoxContextPopup(QListWidget* list, const QPoint& position);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void wireControls();
    void applyLayoutRecord();
    void applyPanelSizes();
    void capturePanelSizes();
    void CarnetCurrentRowChanged(int row);
    int currentCarnetRow() const;
    void setCurrentCarnetRow(int row);
    void appendCurrentName(QListWidget* list);
    void removeSelectedEntry(QListWidget* list);
    static QStringList entries(const QListWidget* list);

    UserInterface* ui;
    AddressBookLayoutRecord& layoutRecord;
    AddressBook& Book;
    CarnetModel* Model = nullptr;
    // A row made by Insert or Down that Escape may still take back.
    int insertedRow = -1;
    QListWidget* popupList = nullptr;
    int carnetWidth;
    int panel1Height;
    int panel2Height;

    QSplitter* Splitter1 = nullptr;
    QTableView* Carnet = nullptr;
    QWidget* PanelTR = nullptr;
    QSplitter* Splitter2 = nullptr;
    QWidget* PanelTRT = nullptr;
    QWidget* PanelTRM = nullptr;
    QWidget* PanelTRB = nullptr;
    QPushButton* ButtonTo = nullptr;
    QListWidget* ListBoxTo = nullptr;
    QPushButton* ButtonCopie = nullptr;
    QListWidget* ListBoxCopy = nullptr;
    QPushButton* ButtonCopieCachee = nullptr;
    QListWidget* ListBoxCopyCachee = nullptr;
    QMenu* PopupMenuListe = nullptr;
    QAction* Supprimer1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QPushButton* BitBtnOk = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtnHelp = nullptr;
    QFileDialog* OpenDialog1 = nullptr;
};

// The address book window of the running program; null until it is built.
extern TAdresseDial* AdresseDial;
