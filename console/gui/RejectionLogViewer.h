#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QPushButton;

// "Journal des rejets": the rejection log (rejets.log) shown read-only, the
// latest records at the bottom and in view. It reads the file each time it
// is shown, so that the rejections of a reception just made are there; the
// file itself is never written. Closing it only hides it.
class RejectionLogViewer : public QDialog {
    Q_OBJECT
public:
    explicit RejectionLogViewer(QWidget* parent = nullptr);

    // Reads the log at path into the pane and shows the window in front.
    void showLog(const QString& path);

    // The most of the file's end that is read: a log of years would make a
    // pane too slow to scroll, and its last records are the ones looked for.
    static constexpr qint64 MaxBytes = 2 * 1024 * 1024;

    QPlainTextEdit* pane() const { return Texte; }

private:
    QPlainTextEdit* Texte = nullptr;
    QPushButton* BitBtnFermer = nullptr;
};
