#pragma once

#include <QString>
#include <memory>

class QLockFile;

// The temporary folder of one message window under the account's TempDir:
// "<TempKey>-<suffix>", the suffix chosen so that no other window (of this
// run or of another instance of the program) has the same folder, even for
// the same message. The window extracts the loaded message's attachments
// into it and exports its document into its "rtf" subfolder.
//
// While the object lives the folder holds a lock (QLockFile, in a subfolder
// of its own so that TCompte::CleanTempDir leaves it alone), which tells a
// folder in use from one left by an earlier run that ended without closing
// its windows; removeLeftFolders removes only the latter.
class MessageTempFolder {
public:
    // Creates the folder (and TempDir when missing). On failure isValid()
    // is false, path() empty, and nothing was created.
    MessageTempFolder(const QString& tempDir, const QString& tempKey);
    // Removes the folder and everything in it; a file still open elsewhere
    // may keep a part of it, without a word.
    ~MessageTempFolder();
    MessageTempFolder(const MessageTempFolder&) = delete;
    MessageTempFolder& operator=(const MessageTempFolder&) = delete;

    bool isValid() const { return !folderPath.isEmpty(); }
    // The folder's name under TempDir: the window's TempKey with its
    // suffix, as TCompte::CleanTempDir takes it.
    const QString& name() const { return folderName; }
    // MessageTempDir.
    const QString& path() const { return folderPath; }
    // ExportDir: path() + "/rtf" (not created here).
    QString exportDir() const;
    // The export folder's name under TempDir: name() + "/rtf".
    QString exportName() const;

    // Removes every folder directly under tempDir whose lock no living
    // window holds (folders of an earlier run, of a crashed instance, or
    // without a lock at all). Files lying directly in tempDir stay. Returns
    // the number of folders removed; failures are silent. For the main
    // window to call when an account is opened.
    static int removeLeftFolders(const QString& tempDir);

private:
    QString folderName;
    QString folderPath;
    std::unique_ptr<QLockFile> lock;
};
