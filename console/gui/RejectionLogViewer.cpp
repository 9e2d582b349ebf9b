/*
 * Builds a non-modal window around a read-only text pane and fills it from a log file on request.
 * The constructor only lays out the widgets; showLog does the reading, replaces the whole text and
 * brings the window forward, so it can be called again on a window that is already open.
 */
#include "console/gui/RejectionLogViewer.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr int DesignWidth = 600;
constexpr int DesignHeight = 420;

} // namespace

RejectionLogViewer::RejectionLogViewer(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("RejectionLogViewer"));
    setWindowTitle(QStringLiteral("Journal des rejets"));
    setModal(false);

    Texte = new QPlainTextEdit(this);
    Texte->setObjectName(QStringLiteral("Texte"));
    Texte->setReadOnly(true);
    Texte->setLineWrapMode(QPlainTextEdit::NoWrap);
    Texte->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Texte->setAccessibleName(QStringLiteral("Journal des rejets"));
    // Shows while the pane's text is empty, which is what showLog leaves for a missing or empty
    // file.
    Texte->setPlaceholderText(QStringLiteral("Aucun message rejeté"));

    BitBtnFermer = new QPushButton(QStringLiteral("Fermer"), this);
    BitBtnFermer->setObjectName(QStringLiteral("BitBtnFermer"));
    BitBtnFermer->setAccessibleName(BitBtnFermer->text());
    BitBtnFermer->setDefault(true);
    connect(BitBtnFermer, &QPushButton::clicked, this, &QDialog::close);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtnFermer);
    auto* column = new QVBoxLayout(this);
    column->addWidget(Texte, 1);
    column->addLayout(buttons);
    resize(DesignWidth, DesignHeight);
}

void RejectionLogViewer::showLog(const QString& path) {
    QFile file(path);
    QString text;
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            text = QStringLiteral("Impossible de lire ") + QDir::toNativeSeparators(path) +
                   QStringLiteral(" : ") + file.errorString();
        } else {
            // A file of 3,000,000 bytes is read from byte 902,848, MaxBytes before its end; one no
            // longer than MaxBytes is read from 0.
            const qint64 start = qMax<qint64>(0, file.size() - MaxBytes);
            QByteArray bytes;
            if (file.seek(start)) {
                bytes = file.readAll();
            }
            // A newline byte never occurs inside a multi-byte UTF-8 character, so the text can
            // start right after one. Without any newline, indexOf gives -1 and mid(0) keeps all
            // the bytes.
            if (start > 0) {
                // Cut at a record's line, not inside a character.
                bytes = bytes.mid(bytes.indexOf('\n') + 1);
                text = QStringLiteral("[… début du journal omis]\n");
            }
            text += QString::fromUtf8(bytes);
        }
    }
    Texte->setPlainText(text);
    Texte->moveCursor(QTextCursor::End);
    Texte->verticalScrollBar()->setValue(Texte->verticalScrollBar()->maximum());
    show();
    // show() changes nothing for a window already visible, perhaps behind others, so it is also
    // raised and activated.
    raise();
    activateWindow();
}
